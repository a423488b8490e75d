/*
 * Stores sound lists as JSON files, one per pid and language, and derives the file names for their
 * pictures. Ids and languages are filtered before they enter a path, and an empty path means there
 * is no usable folder, which readers and writers treat as failure. Reading prefers bytes still
 * waiting in the shared write queue, then the disk, and falls back to a file named without a
 * language. Both ways of writing remove that fallback only after the new list is stored, so a
 * failed write leaves it readable.
 */
#include "eq/official/EQSoundListCache.h"

#include "platform/AtomicFileWriter.h"
#include "platform/BoundedFileReader.h"
#include "platform/FileWriteQueue.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

namespace {

constexpr int kLanguageMaxLength = 16;
constexpr int kExtensionMaxLength = 6;

// Dots and slashes are outside the set, so a filtered name can neither climb out of its folder nor
// add a suffix. Letters beyond ASCII are dropped as well.
bool isSafeNameChar(QChar c, bool allowUpper)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (allowUpper && u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
        || u == '-';
}

} // namespace

// The root can still be empty when there is no application data location; folder() then returns an
// empty path and nothing is read or written.
EQSoundListCache::EQSoundListCache(const QString &root) : m_root(root.isEmpty() ? defaultRoot() : root) {}

QString EQSoundListCache::defaultRoot()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/cache");
}

// For example "../12 a" becomes "12a", and an id with no usable character becomes "1".
QString EQSoundListCache::filePid(const QString &pid)
{
    // The id comes from the device and the service; it must not steer the path.
    QString out;
    for (const QChar c : pid.trimmed())
        if (isSafeNameChar(c, true))
            out.append(c);
    return out.isEmpty() ? QStringLiteral("1") : out;
}

// Lowercased before filtering, because the filter drops capitals here: "zh_CN" gives "zh_cn"
// rather than "zh_".
QString EQSoundListCache::normalizedLanguage(const QString &language)
{
    QString out;
    for (const QChar c : language.trimmed().toLower())
        if (isSafeNameChar(c, false))
            out.append(c);
    // Cut after filtering, so dropped characters do not count towards the limit.
    out.truncate(kLanguageMaxLength);
    return out.isEmpty() ? QStringLiteral("zh") : out;
}

// Only the path of the address is searched, so "/a/icon.PNG?v=2" gives "PNG" with its case kept.
// In "/a.b/icon" the last dot yields "b/icon", which passes the length check but is refused for
// its slash.
QString EQSoundListCache::pictureExtension(const QUrl &address)
{
    const QString path = address.path(QUrl::FullyDecoded);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral("img");
    const QString ext = path.mid(dot + 1).trimmed();
    if (ext.isEmpty() || ext.size() > kExtensionMaxLength)
        return QStringLiteral("img");
    for (const QChar c : ext) {
        const ushort u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')))
            return QStringLiteral("img");
    }
    return ext;
}

// Creates the folder on demand, so merely asking for a path, even to read, can touch the disk.
QString EQSoundListCache::folder(const QString &sub) const
{
    if (m_root.isEmpty())
        return QString();
    const QString path = sub.isEmpty() ? m_root : m_root + QLatin1Char('/') + sub;
    return QDir().mkpath(path) ? path : QString();
}

QString EQSoundListCache::listPath(const QString &pid, const QString &language) const
{
    const QString dir = folder(QString());
    if (dir.isEmpty())
        return QString();
    return dir + QStringLiteral("/eq_soundlist_pid_%1_lang_%2.json").arg(filePid(pid), normalizedLanguage(language));
}

QString EQSoundListCache::legacyListPath(const QString &pid) const
{
    const QString dir = folder(QString());
    if (dir.isEmpty())
        return QString();
    return dir + QStringLiteral("/eq_soundlist_pid_%1.json").arg(filePid(pid));
}

QString EQSoundListCache::picturePath(const QString &pid, const QString &address) const
{
    const QString dir = folder(QStringLiteral("eq_soundlist_images"));
    if (dir.isEmpty())
        return QString();
    const QString trimmedPid = pid.trimmed().isEmpty() ? QStringLiteral("1") : pid.trimmed();
    // The pid is part of the key, so one address under two pids gets two files. It needs no
    // filtering, as only the hex digest reaches the name. Changing the key's form would make
    // pictures already stored unfindable.
    const QString key = trimmedPid + QLatin1Char('|') + address.trimmed();
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex();
    return dir + QLatin1Char('/') + QString::fromLatin1(digest) + QLatin1Char('.')
         + pictureExtension(QUrl(address.trimmed(), QUrl::TolerantMode));
}

std::optional<QList<EarphoneApi::EQEffect>> EQSoundListCache::readFile(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    std::optional<QByteArray> pending;
    // Without an application object the shared queue is not touched and only the disk is read.
    if (QCoreApplication::instance())
        pending = Platform::FileWriteQueue::shared().pendingBytes(path);
    Platform::BoundedFileReader::Result read;
    if (pending) {
        // Queued bytes are dressed as a finished read, so both sources go through the same checks
        // below.
        read.status = Platform::BoundedFileReader::Status::Read;
        read.bytes = *pending;
    } else {
        read = Platform::BoundedFileReader(kMaxListBytes).read(path);
    }
    if (!read.ok()) {
        // A missing file is an ordinary cache miss, so it is not logged.
        if (read.status != Platform::BoundedFileReader::Status::Missing)
            qWarning() << "[EQSoundListCache]" << read.error;
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(read.bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    const QJsonArray array = doc.array();
    QList<EarphoneApi::EQEffect> out;
    for (const QJsonValue &v : array)
        if (v.isObject())
            out.append(EarphoneApi::EQEffect::fromJson(v.toObject()));
    // "[]" is a valid empty list, but "[1, 2]" holds no object and counts as unreadable. "[1, {}]"
    // gives one effect, the number being skipped.
    if (!array.isEmpty() && out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<QList<EarphoneApi::EQEffect>> EQSoundListCache::readList(const QString &pid,
                                                                       const QString &language) const
{
    // Tests whether a list was read, not whether it has entries: a stored empty list is returned
    // without trying the fallback.
    if (auto list = readFile(listPath(pid, language)))
        return list;
    return readFile(legacyListPath(pid));
}

bool EQSoundListCache::writeFile(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return false;
    const Platform::AtomicFileWriter::Result written = Platform::AtomicFileWriter().write(path, bytes);
    if (!written)
        qWarning() << "[EQSoundListCache]" << written.error;
    return written.ok;
}

void EQSoundListCache::queueList(const QString &pid, const QString &language, const QByteArray &text) const
{
    const QString path = listPath(pid, language);
    if (path.isEmpty())
        return;
    QString legacy = legacyListPath(pid);
    // If both names led to one file, the callback would remove the list it had just stored.
    if (QFileInfo(legacy).absoluteFilePath() == QFileInfo(path).absoluteFilePath())
        legacy.clear();
    // The removal waits for the outcome, because until then the older file may be the only list on
    // disk that readList can find.
    Platform::FileWriteQueue::shared().write(path, text, nullptr, [legacy](const Platform::FileWriteQueue::Result &written) {
        if (!written) {
            qWarning() << "[EQSoundListCache]" << written.error;
            return;
        }
        if (!legacy.isEmpty())
            Platform::FileWriteQueue::shared().remove(legacy);
    });
}

// Writes at once on the calling thread, unlike queueList. The result speaks for the new list only:
// a fallback that cannot be removed does no harm to reading, since readList tries the new file
// first.
bool EQSoundListCache::writeList(const QString &pid, const QString &language, const QByteArray &text) const
{
    const QString path = listPath(pid, language);
    if (!writeFile(path, text))
        return false;
    const QString legacy = legacyListPath(pid);
    if (!legacy.isEmpty() && QFileInfo(legacy).absoluteFilePath() != QFileInfo(path).absoluteFilePath()
        && QFile::exists(legacy))
        QFile::remove(legacy);
    return true;
}
