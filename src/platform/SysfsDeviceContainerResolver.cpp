/*
 * Gives a HID interface and an audio endpoint the same container id when both sit in the same USB
 * device, by reducing each to that device's sysfs path and hashing the path. A HID path goes
 * through hidInterfaceInstanceId first, and its result is what deviceInstanceContainerId takes. An
 * audio endpoint is looked up in the sound server's list on every call. The bool methods write
 * their output only on success, so a false return leaves the caller's variable as it was.
 */
#include "platform/SysfsDeviceContainerResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Platform {

namespace {

// Fixed namespace of the name-based container ids.
const QUuid kContainerNamespace(QStringLiteral("{6f1d2a4e-8c3b-4e71-9a0d-3c5b7e2f4a18}"));

QString readAttribute(const QString &dir, const char *name)
{
    QFile f(dir + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Sysfs ends an attribute with a newline, which is trimmed off; 64 bytes are ample for the
    // short ids read here.
    return QString::fromUtf8(f.read(64)).trimmed();
}

int hexAttribute(const QString &dir, const char *name)
{
    bool ok = false;
    // The ids are hex text without a prefix: "1a2b" gives 6699. A missing or unreadable file gives
    // -1, which no real id equals.
    const int v = readAttribute(dir, name).toInt(&ok, 16);
    return ok ? v : -1;
}

// A USB device (not one of its interfaces) carries its ids.
bool isUsbDevice(const QString &dir)
{
    return QFileInfo::exists(dir + QLatin1String("/idVendor")) && QFileInfo::exists(dir + QLatin1String("/idProduct"));
}

} // namespace

SysfsDeviceContainerResolver::SysfsDeviceContainerResolver(QString sysfsRoot, std::shared_ptr<AudioSystem> audio)
    : m_bus(sysfsRoot), m_audio(std::move(audio))
{
}

QUuid SysfsDeviceContainerResolver::containerIdForUsbDevice(const QString &devicePath)
{
    // The id depends on the path text alone, so both ways of finding a device must pass the same
    // form: canonical, without the root, with a leading slash.
    return QUuid::createUuidV5(kContainerNamespace, devicePath.toUtf8());
}

QString SysfsDeviceContainerResolver::usbDeviceWithIds(int vendorId, int productId) const
{
    const QString root = m_bus.root();
    if (root.isEmpty())
        return {};
    QDir bus(root + QLatin1String("/bus/usb/devices"));
    const QStringList entries = bus.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    QString found;
    for (const QString &entry : entries) {
        // The entries are links; resolving them gives the real device folder, the same path that
        // climbing up from a sound card or hidraw node reaches.
        const QString dir = m_bus.canonicalUnderRoot(bus.filePath(entry));
        if (dir.isEmpty() || !isUsbDevice(dir))
            continue;
        if (hexAttribute(dir, "idVendor") != vendorId || hexAttribute(dir, "idProduct") != productId)
            continue;
        // Two devices with the same ids (two receivers): the ids cannot tell
        // which one the endpoint belongs to, so none is guessed.
        if (!found.isEmpty() && found != dir)
            return {};
        found = dir;
    }
    return found.isEmpty() ? QString() : found.mid(root.size());
}

QString SysfsDeviceContainerResolver::hidInterfaceInstanceId(const QString &hidPath) const
{
    return m_bus.hidrawDevice(hidPath);
}

bool SysfsDeviceContainerResolver::deviceInstanceContainerId(const QString &instanceId, QUuid *container) const
{
    if (instanceId.isEmpty())
        return false;
    const QString usb = m_bus.usbDeviceHolding(instanceId);
    if (usb.isEmpty())
        return false;
    *container = containerIdForUsbDevice(usb);
    return true;
}

bool SysfsDeviceContainerResolver::isAudioEnumeratorAvailable() const
{
    return m_audio && m_audio->isAvailable();
}

bool SysfsDeviceContainerResolver::findEndpoint(const QString &endpointId, AudioEndpointInfo *info) const
{
    if (!m_audio)
        return false;
    for (const AudioEndpointInfo &e : m_audio->endpoints())
        if (e.id == endpointId) {
            *info = e;
            return true;
        }
    return false;
}

bool SysfsDeviceContainerResolver::audioEndpointState(const QString &endpointId, bool *active) const
{
    AudioEndpointInfo info;
    if (!findEndpoint(endpointId, &info))
        return false;
    *active = info.active;
    return true;
}

bool SysfsDeviceContainerResolver::audioEndpointContainerId(const QString &endpointId, QUuid *container) const
{
    AudioEndpointInfo info;
    if (!findEndpoint(endpointId, &info))
        return false;
    // A reported path that leads to no USB device is not final: the ids get their turn.
    if (!info.sysfsPath.isEmpty() && deviceInstanceContainerId(info.sysfsPath, container))
        return true;
    // Negative ids mean unknown. They must stop here, because hexAttribute also gives -1 for an
    // unreadable attribute and the two would match.
    if (info.vendorId < 0 || info.productId < 0)
        return false;
    const QString usb = usbDeviceWithIds(info.vendorId, info.productId);
    if (usb.isEmpty())
        return false;
    *container = containerIdForUsbDevice(usb);
    return true;
}

} // namespace Platform
