/*
 * Wraps hidapi's C calls, turning its device lists into copied records and its handles into owning
 * objects. Listing, opening and reading the global error go through one lock, while calls on an
 * opened device skip it, so a blocking read does not hold up a scan. Opening works on the node and
 * then attaches a record, built from the published path or found by a scan, which the device
 * object hands back on request.
 */
#include "platform/HidapiBackend.h"

#include "platform/DevicePath.h"

#include <hidapi.h>

#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace Platform {

namespace {

// The mutex is not recursive: code that already holds it has to use enumerateLocked(), because
// enumerate() would lock it a second time and hang.
std::mutex &hidapiGlobalLock()
{
    static std::mutex lock;
    return lock;
}

std::wstring wideOrEmpty(const wchar_t *s)
{
    // hidapi owns the string and may give null; the copy stays valid whatever hidapi does with its
    // own next.
    return s ? std::wstring(s) : std::wstring();
}

HidDeviceRecord recordOf(const hid_device_info &info)
{
    HidDeviceRecord r;
    r.vendorId = info.vendor_id;
    r.productId = info.product_id;
    r.interfaceNumber = info.interface_number;
    r.path = makeHidDevicePath(info.path ? info.path : "", r.vendorId, r.productId, r.interfaceNumber);
    r.productString = wideOrEmpty(info.product_string);
    r.serialNumber = wideOrEmpty(info.serial_number);
    r.usagePage = info.usage_page;
    return r;
}

// Caller holds the global lock.
std::vector<HidDeviceRecord> enumerateLocked(std::uint16_t vendorId, std::uint16_t productId)
{
    std::vector<HidDeviceRecord> out;
    hid_device_info *chain = hid_enumerate(vendorId, productId);
    for (hid_device_info *it = chain; it; it = it->next)
        out.push_back(recordOf(*it));
    // Freed only now that the records hold their own copies of the strings; an empty bus gives a
    // null chain, which hidapi accepts here.
    hid_free_enumeration(chain);
    return out;
}

class HidapiDevice final : public HidDevice
{
public:
    HidapiDevice(hid_device *dev, std::optional<HidDeviceRecord> info)
        : m_dev(dev), m_info(std::move(info))
    {
    }
    // The object is the sole owner of the handle, so the handle must not be closed elsewhere.
    ~HidapiDevice() override { hid_close(m_dev); }

    int setNonBlocking(bool nonBlocking) override { return hid_set_nonblocking(m_dev, nonBlocking ? 1 : 0); }
    int write(const unsigned char *data, std::size_t length) override { return hid_write(m_dev, data, length); }
    int readTimeout(unsigned char *buffer, std::size_t length, int milliseconds) override
    {
        return hid_read_timeout(m_dev, buffer, length, milliseconds);
    }
    int read(unsigned char *buffer, std::size_t length) override { return hid_read(m_dev, buffer, length); }
    // hidapi 0.13 keeps read failures in the device's error as well.
    std::wstring lastError() override { return wideOrEmpty(hid_error(m_dev)); }
    std::optional<HidDeviceRecord> deviceInfo() override { return m_info; }

private:
    hid_device *m_dev;
    std::optional<HidDeviceRecord> m_info;
};

} // namespace

int HidapiBackend::init()
{
    std::lock_guard lock(hidapiGlobalLock());
    return hid_init();
}

int HidapiBackend::exit()
{
    std::lock_guard lock(hidapiGlobalLock());
    return hid_exit();
}

std::vector<HidDeviceRecord> HidapiBackend::enumerate(std::uint16_t vendorId, std::uint16_t productId)
{
    std::lock_guard lock(hidapiGlobalLock());
    return enumerateLocked(vendorId, productId);
}

std::unique_ptr<HidDevice> HidapiBackend::openPath(const std::string &path)
{
    return openPathWithReason(path, nullptr);
}

std::unique_ptr<HidDevice> HidapiBackend::openPathWithReason(const std::string &path, OpenFailure *failure)
{
    const std::string node = hidOpenPath(path);
    std::lock_guard lock(hidapiGlobalLock());
    hid_device *dev = hid_open_path(node.c_str());
    if (!dev) {
        // The errno test comes last so that it belongs to the second access(). A node of mode 0600
        // owned by another user exists but gives EACCES, so accessDenied becomes true; an
        // unplugged device already fails F_OK and leaves it false.
        if (failure) {
            failure->reason = wideOrEmpty(hid_error(nullptr));
            // Asked again rather than trusting errno after hidapi's own calls.
            failure->accessDenied = ::access(node.c_str(), F_OK) == 0 && ::access(node.c_str(), R_OK | W_OK) != 0
                && errno == EACCES;
        }
        return nullptr;
    }
    // hidapi 0.13 cannot describe an open device: take the record from the
    // published path, or from the bus when only a node was given.
    std::optional<HidDeviceRecord> info;
    if (const auto ids = parseHidPathIds(path)) {
        // The path yields just the ids and the interface number: the strings stay empty and
        // usagePage stays 0.
        HidDeviceRecord r;
        r.path = path;
        r.vendorId = ids->vendorId;
        r.productId = ids->productId;
        r.interfaceNumber = ids->interfaceNumber;
        info = r;
    } else {
        // Both sides are compared as nodes, since listed paths carry the ids as well. Without a
        // match info stays empty and deviceInfo() returns nothing.
        for (auto &r : enumerateLocked(0, 0)) {
            if (hidOpenPath(r.path) == node) {
                info = std::move(r);
                break;
            }
        }
    }
    return std::make_unique<HidapiDevice>(dev, std::move(info));
}

std::wstring HidapiBackend::lastError()
{
    std::lock_guard lock(hidapiGlobalLock());
    return wideOrEmpty(hid_error(nullptr));
}

std::shared_ptr<HidBackend> HidBackend::system()
{
    static const std::shared_ptr<HidBackend> backend = std::make_shared<HidapiBackend>();
    return backend;
}

} // namespace Platform
