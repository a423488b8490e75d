#pragma once

#include "platform/DataProtection.h"

namespace Platform {

// AES-256-GCM under a random 32-byte key kept in a file of mode 0600 inside
// a folder of mode 0700. The key is created on first use; whatever stands
// at its name and is no key (empty, cut, a folder, a pipe, a link) is then
// renamed to "<name>.unusable" and replaced.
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
    // Reads the key, creating it when there is none; false when that fails.
    bool loadKey(bool create);

    QString m_path;
    QByteArray m_key;
};

} // namespace Platform
