#pragma once

#include "platform/DataProtection.h"

#include <mutex>

namespace Platform {

// AES-256-GCM under a random 32-byte key kept in a file of mode 0600 inside
// a folder of mode 0700. The key is created on first use; whatever stands
// at its name and is no key (empty, cut, a folder, a pipe, a link) is then
// renamed to "<name>.unusable" and replaced. Safe to use from several
// threads at once; creating the key writes and syncs a file, so the first
// protect() belongs off the GUI thread, and an unprotect() meanwhile never
// waits for it.
class FileKeyDataProtection final : public DataProtection
{
public:
    explicit FileKeyDataProtection(const QString &keyFilePath = defaultKeyPath());

    std::optional<QByteArray> protect(const QByteArray &plain, const QString &description) override;
    std::optional<QByteArray> unprotect(const QByteArray &blob, const QString &description) override;

    // "<user data folder>/<organization>/<application>/protect/user.key"
    static QString defaultKeyPath();
    QString keyFilePath() const { return m_path; }

private:
    // The key, read once and then held; with `create`, made when there is
    // none. Empty when that fails.
    QByteArray loadKey(bool create);
    QByteArray createKey();

    QString m_path;
    // Held only to read or set m_key (and the small read of the file).
    std::mutex m_keyMutex;
    QByteArray m_key;
    // One creation at a time within the process; the link keeps other
    // processes apart.
    std::mutex m_createMutex;
};

} // namespace Platform
