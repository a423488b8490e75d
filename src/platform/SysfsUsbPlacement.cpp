/*
 * Finds the USB device behind a hidraw node by following the node's link in class/hidraw and then
 * climbing the parent folders to the first one that carries USB ids. placeOf chains the two steps.
 * Both steps return paths without the root, while canonicalUnderRoot returns the full path.
 */
#include "platform/SysfsUsbPlacement.h"

#include "platform/DevicePath.h"

#include <QDir>
#include <QFileInfo>

namespace Platform {

namespace {

// A USB device (not one of its interfaces) carries its ids.
bool isUsbDevice(const QString &dir)
{
    return QFileInfo::exists(dir + QLatin1String("/idVendor")) && QFileInfo::exists(dir + QLatin1String("/idProduct"));
}

} // namespace

// A root that does not exist becomes an empty string, and every lookup then comes back empty.
SysfsUsbPlacement::SysfsUsbPlacement(const QString &sysfsRoot)
    : m_root(QFileInfo(sysfsRoot).canonicalFilePath())
{
}

QString SysfsUsbPlacement::canonicalUnderRoot(const QString &path) const
{
    if (m_root.isEmpty())
        return {};
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The added slash keeps a sibling such as "/sys2/x" from passing as inside "/sys".
    if (canonical.isEmpty() || !canonical.startsWith(m_root + QLatin1Char('/')))
        return {};
    return canonical;
}

QString SysfsUsbPlacement::usbDeviceHolding(const QString &pathBelowRoot) const
{
    if (!pathBelowRoot.startsWith(QLatin1Char('/')))
        return {};
    const QString canonical = canonicalUnderRoot(m_root + QDir::cleanPath(pathBelowRoot));
    // From ".../1-2/1-2:1.0/..." the climb passes the interface folder and stops at "1-2". It ends
    // at the root, which lacks the trailing slash.
    for (QString dir = canonical; dir.startsWith(m_root + QLatin1Char('/')); dir = QFileInfo(dir).path()) {
        if (isUsbDevice(dir))
            return dir.mid(m_root.size());
    }
    return {};
}

QString SysfsUsbPlacement::hidrawDevice(const QString &hidPath) const
{
    const QString node = QString::fromStdString(hidOpenPath(hidPath.toStdString()));
    if (!node.startsWith(QLatin1String("/dev/")))
        return {};
    const QString name = node.mid(5);
    // Only a plain name may be appended below; a slash or ".." would lead out of class/hidraw.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return {};
    const QString canonical = canonicalUnderRoot(m_root + QLatin1String("/class/hidraw/") + name);
    return canonical.isEmpty() ? QString() : canonical.mid(m_root.size());
}

std::string SysfsUsbPlacement::placeOf(const std::string &hidPath) const
{
    const QString device = hidrawDevice(QString::fromStdString(hidPath));
    return device.isEmpty() ? std::string() : usbDeviceHolding(device).toStdString();
}

} // namespace Platform
