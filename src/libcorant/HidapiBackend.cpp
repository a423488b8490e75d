#include "libcorant/HidapiBackend.h"

#include "platform/DevicePath.h"

#include <libudev.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Corant {

namespace {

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
        // poll() bounds only the wait for room: hidraw hands the report to
        // the device synchronously, so a write() that has begun can block
        // in the kernel for seconds and neither cancel() nor the time-out
        // reaches it. The task that sent it still gives up at its own time.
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

bool parseHidId(const char *text, unsigned &bus, std::uint16_t &vendorId, std::uint16_t &productId)
{
    // "BBBB:VVVVVVVV:PPPPPPPP", hexadecimal, as the kernel's hid bus writes it.
    if (!text)
        return false;
    unsigned b = 0, v = 0, p = 0;
    char tail = 0;
    if (std::sscanf(text, "%x:%x:%x%c", &b, &v, &p, &tail) != 3 || v > 0xFFFF || p > 0xFFFF)
        return false;
    bus = b;
    vendorId = static_cast<std::uint16_t>(v);
    productId = static_cast<std::uint16_t>(p);
    return true;
}

namespace {

constexpr unsigned kBusUsb = 0x03;

int interfaceNumberOf(udev_device *raw)
{
    udev_device *intf = udev_device_get_parent_with_subsystem_devtype(raw, "usb", "usb_interface");
    const char *n = intf ? udev_device_get_sysattr_value(intf, "bInterfaceNumber") : nullptr;
    return n ? static_cast<int>(std::strtol(n, nullptr, 16)) : -1;
}

std::string productNameOf(udev_device *raw, udev_device *hid, unsigned bus)
{
    if (bus == kBusUsb) {
        udev_device *usb = udev_device_get_parent_with_subsystem_devtype(raw, "usb", "usb_device");
        if (const char *product = usb ? udev_device_get_sysattr_value(usb, "product") : nullptr)
            return product;
    }
    const char *name = udev_device_get_property_value(hid, "HID_NAME");
    return name ? name : "";
}

std::optional<HidInterfaceRecord> recordOf(udev_device *raw)
{
    const char *node = udev_device_get_devnode(raw);
    udev_device *hid = udev_device_get_parent_with_subsystem_devtype(raw, "hid", nullptr);
    unsigned bus = 0;
    std::uint16_t vid = 0, pid = 0;
    if (!node || !hid || !parseHidId(udev_device_get_property_value(hid, "HID_ID"), bus, vid, pid))
        return std::nullopt;
    const int interfaceNumber = bus == kBusUsb ? interfaceNumberOf(raw) : -1;
    HidInterfaceRecord r;
    r.devicePath = Platform::makeHidDevicePath(node, vid, pid, interfaceNumber);
    char id[64];
    std::snprintf(id, sizeof id, "HID\\VID_%04X&PID_%04X", vid, pid);
    r.hardwareId = id;
    r.name = productNameOf(raw, hid, bus);
    if (r.name.empty())
        r.name = "HID device";
    return r;
}

} // namespace

// Through libudev rather than hidapi: the program around the library calls
// hidapi from its own threads, and hidapi's enumeration shares global state
// that no lock of ours could cover across the two.
std::vector<HidInterfaceRecord> HidapiBackend::enumerate()
{
    std::vector<HidInterfaceRecord> out;
    udev *u = udev_new();
    if (!u)
        return out;
    if (udev_enumerate *e = udev_enumerate_new(u)) {
        if (udev_enumerate_add_match_subsystem(e, "hidraw") >= 0 && udev_enumerate_scan_devices(e) >= 0) {
            udev_list_entry *entry = nullptr;
            udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
            {
                udev_device *raw = udev_device_new_from_syspath(u, udev_list_entry_get_name(entry));
                if (!raw)
                    continue;
                if (auto r = recordOf(raw))
                    out.push_back(std::move(*r));
                udev_device_unref(raw);
            }
        }
        udev_enumerate_unref(e);
    }
    udev_unref(u);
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
