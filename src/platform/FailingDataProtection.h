/*
 * Stands in for a protector without encrypting: each direction either returns nullopt or hands its
 * bytes back unchanged, as chosen at construction.
 */
#pragma once

#include "platform/DataProtection.h"

namespace Platform {

// For tests: a protector that refuses to protect and/or to unprotect.
class FailingDataProtection final : public DataProtection
{
public:
    // By default both directions fail; pass false for the one that should work.
    explicit FailingDataProtection(bool failProtect = true, bool failUnprotect = true)
        : m_failProtect(failProtect), m_failUnprotect(failUnprotect)
    {
    }

    std::optional<QByteArray> protect(const QByteArray &plain, const QString &) override
    {
        if (m_failProtect)
            return std::nullopt;
        return plain;
    }
    std::optional<QByteArray> unprotect(const QByteArray &blob, const QString &) override
    {
        if (m_failUnprotect)
            return std::nullopt;
        // The description is ignored, so a different one still opens the blob.
        return blob;
    }

private:
    bool m_failProtect;
    bool m_failUnprotect;
};

} // namespace Platform
