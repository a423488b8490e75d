/*
 * Seals and opens data with AES-GCM under one random key, drawn at construction and kept in
 * memory, so a blob is meant for the object that sealed it.
 */
#include "platform/InMemoryDataProtection.h"

#include "platform/AesGcmSeal.h"

namespace Platform {

InMemoryDataProtection::InMemoryDataProtection()
    : m_key(AesGcmSeal::randomBytes(AesGcmSeal::kKeyBytes).value_or(QByteArray()))
{
}

std::optional<QByteArray> InMemoryDataProtection::protect(const QByteArray &plain, const QString &description)
{
    return AesGcmSeal::seal(m_key, plain, description.toUtf8());
}

std::optional<QByteArray> InMemoryDataProtection::unprotect(const QByteArray &blob, const QString &description)
{
    return AesGcmSeal::open(m_key, blob, description.toUtf8());
}

} // namespace Platform
