#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Platform {

// Protects small secrets (the session token, the stored user record) for
// the current user. A blob is bound to its description: opening it needs the
// same text again. Failures are values (nullopt), never exceptions. Both
// calls may come from several threads at once.
class DataProtection
{
public:
    virtual ~DataProtection() = default;

    virtual std::optional<QByteArray> protect(const QByteArray &plain, const QString &description) = 0;
    virtual std::optional<QByteArray> unprotect(const QByteArray &blob, const QString &description) = 0;

    // The per-user protector of this machine (a key file under the user's
    // data folder), shared by the whole process.
    static DataProtection &userDefault();
};

} // namespace Platform
