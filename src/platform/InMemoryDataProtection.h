#pragma once

#include "platform/DataProtection.h"

namespace Platform {

// For tests: the same sealing under a key that lives only in this object.
class InMemoryDataProtection final : public DataProtection
{
public:
    InMemoryDataProtection();

    std::optional<QByteArray> protect(const QByteArray &plain, const QString &description) override;
    std::optional<QByteArray> unprotect(const QByteArray &blob, const QString &description) override;

private:
    QByteArray m_key;
};

} // namespace Platform
