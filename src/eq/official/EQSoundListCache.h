#pragma once

#include "api/EQEffect.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The official list's files: one list per product id and language, the
// legacy list per product id, and the downloaded pictures. Every name part
// that comes from outside is reduced to safe characters first.
class EQSoundListCache
{
public:
    // The most a list file may take: well above the largest list the
    // service's reply limit lets through.
    static constexpr qint64 kMaxListBytes = 16 * 1024 * 1024;

    // `root` is the folder that holds the list files; empty means the
    // program's "cache" folder under its application data folder.
    explicit EQSoundListCache(const QString &root = QString());

    QString root() const { return m_root; }
    static QString defaultRoot();

    // Empty when no folder can be made. The folders are created on demand.
    QString listPath(const QString &pid, const QString &language) const;
    QString legacyListPath(const QString &pid) const;
    QString picturePath(const QString &pid, const QString &address) const;

    // The language file, else the legacy file; nullopt when neither reads.
    std::optional<QList<EarphoneApi::EQEffect>> readList(const QString &pid, const QString &language) const;
    // Atomic; the legacy file goes only after the new one was committed.
    // Blocks on the disk.
    bool writeList(const QString &pid, const QString &language, const QByteArray &text) const;
    // The same through the program's write queue, for the GUI thread; until
    // it is done, readList reads the list as written.
    void queueList(const QString &pid, const QString &language, const QByteArray &text) const;
    static bool writeFile(const QString &path, const QByteArray &bytes);

    static QString filePid(const QString &pid);
    static QString normalizedLanguage(const QString &language);
    static QString pictureExtension(const QUrl &address);

private:
    QString folder(const QString &sub) const;
    static std::optional<QList<EarphoneApi::EQEffect>> readFile(const QString &path);

    QString m_root;
};
