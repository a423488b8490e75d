#include "libcorant/HidapiBackend.h"

#include "platform/DevicePath.h"

#include <hidapi.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Corant {

namespace {

std::string narrow(const wchar_t *w)
{
    std::string out;
    if (!w)
        return out;
    for (; *w; ++w) {
        const std::uint32_t c = static_cast<std::uint32_t>(*w);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x110000) {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class HidrawConnection final : public HidConnection
{
public:
    HidrawConnection(int fd, int wakeFd, int cancelFd) : m_fd(fd), m_wakeFd(wakeFd), m_cancelFd(cancelFd) {}
    ~HidrawConnection() override
    {
        ::close(m_fd);
        ::close(m_wakeFd);
        ::close(m_cancelFd);
    }

    int read(std::uint8_t *buffer, std::size_t capacity, int timeoutMs) override
    {
        if (capacity < 2)
            return Error;
        const int ready = waitFor(POLLIN, timeoutMs, true);
        if (ready <= 0)
            return ready;
        // hidraw leaves out the report id of devices without numbered
        // reports; put it back so that every report starts with its id.
        const ssize_t n = ::read(m_fd, buffer + 1, capacity - 1);
        if (n < 0)
            return (errno == EAGAIN || errno == EINTR) ? Timeout : Error;
        if (n == 0)
            return Error;
        buffer[0] = 0x00;
        return static_cast<int>(n) + 1;
    }

    int write(const std::uint8_t *report, std::size_t length, int timeoutMs) override
    {
        const int ready = waitFor(POLLOUT, timeoutMs, false);
        if (ready <= 0)
            return ready;
        const ssize_t n = ::write(m_fd, report, length);
        if (n < 0)
            return errno == EAGAIN ? Timeout : Error;
        return static_cast<int>(n);
    }

    void wakeRead() override { signal(m_wakeFd); }
    void cancel() override { signal(m_cancelFd); }

private:
    static void signal(int fd)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t r = ::write(fd, &one, sizeof one);
    }

    // 1 when the node is ready, else a Result.
    int waitFor(short events, int timeoutMs, bool wakeable)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            pollfd fds[3] = {{m_fd, events, 0}, {m_cancelFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            const int r = ::poll(fds, wakeable ? 3 : 2, left > 0 ? static_cast<int>(left) : 0);
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return Error;
            }
            if (fds[1].revents)
                return Cancelled; // the cancel counter stays set: every later call ends too
            if (wakeable && fds[2].revents) {
                std::uint64_t v;
                [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &v, sizeof v);
                return Woken;
            }
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                return Error;
            if (fds[0].revents & events)
                return 1;
            if (r == 0)
                return Timeout;
        }
    }

    int m_fd;
    int m_wakeFd;
    int m_cancelFd;
};

} // namespace

std::vector<HidInterfaceRecord> HidapiBackend::enumerate()
{
    std::vector<HidInterfaceRecord> out;
    static std::once_flag init;
    std::call_once(init, [] { hid_init(); });
    hid_device_info *list = hid_enumerate(0, 0);
    for (hid_device_info *d = list; d; d = d->next) {
        if (!d->path)
            continue;
        HidInterfaceRecord r;
        r.devicePath = Platform::makeHidDevicePath(d->path, d->vendor_id, d->product_id, d->interface_number);
        char id[64];
        std::snprintf(id, sizeof id, "HID\\VID_%04X&PID_%04X", d->vendor_id, d->product_id);
        r.hardwareId = id;
        r.name = narrow(d->product_string);
        if (r.name.empty())
            r.name = "HID device";
        out.push_back(std::move(r));
    }
    hid_free_enumeration(list);
    return out;
}

std::unique_ptr<HidConnection> HidapiBackend::open(const std::string &devicePath)
{
    const std::string node = Platform::hidOpenPath(devicePath);
    if (node.empty())
        return nullptr;
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int cancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0 || cancelFd < 0) {
        ::close(fd);
        if (wakeFd >= 0)
            ::close(wakeFd);
        if (cancelFd >= 0)
            ::close(cancelFd);
        return nullptr;
    }
    return std::make_unique<HidrawConnection>(fd, wakeFd, cancelFd);
}

} // namespace Corant
