#pragma once

#include <QByteArray>

#include <optional>

namespace Platform::AesGcmSeal {

constexpr int kKeyBytes = 32;

// AES-256-GCM with a fresh random IV; `aad` is authenticated, not stored.
// Blob layout: "KVP1" | IV (12) | tag (16) | cipher text.
std::optional<QByteArray> seal(const QByteArray &key, const QByteArray &plain, const QByteArray &aad);
std::optional<QByteArray> open(const QByteArray &key, const QByteArray &blob, const QByteArray &aad);
std::optional<QByteArray> randomBytes(int count);

} // namespace Platform::AesGcmSeal
