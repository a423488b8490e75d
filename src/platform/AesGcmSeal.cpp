/*
 * Encrypts and authenticates byte arrays with OpenSSL's EVP interface and packs everything open
 * needs, except the key and the associated data, into one blob. The two functions mirror each
 * other and must agree on the sizes and the order of the fields. Each failing step ends in
 * nullopt, so callers get a complete result or none.
 */
#include "platform/AesGcmSeal.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace Platform::AesGcmSeal {

namespace {

constexpr char kMagic[] = "KVP1";
// Leaves out the terminating zero that the array also holds.
constexpr int kMagicBytes = 4;
constexpr int kIvBytes = 12;
constexpr int kTagBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

auto *bytes(QByteArray &a) { return reinterpret_cast<unsigned char *>(a.data()); }
auto *bytes(const QByteArray &a) { return reinterpret_cast<const unsigned char *>(a.constData()); }

} // namespace

std::optional<QByteArray> randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(bytes(out), count) != 1)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> seal(const QByteArray &key, const QByteArray &plain, const QByteArray &aad)
{
    if (key.size() != kKeyBytes)
        return std::nullopt;
    const auto iv = randomBytes(kIvBytes);
    if (!iv)
        return std::nullopt;
    // The smart pointer frees the context on every early return.
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // Two init calls, because the IV length has to be set after the cipher is chosen and before
    // the IV itself is handed over.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(*iv)) != 1)
        return std::nullopt;
    int len = 0;
    // A null output pointer tells OpenSSL that this is associated data, which enters the tag but
    // yields no cipher text.
    if (!aad.isEmpty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(aad), int(aad.size())) != 1)
        return std::nullopt;
    QByteArray cipher(plain.size() + 16, Qt::Uninitialized);
    int written = 0;
    if (!plain.isEmpty() && EVP_EncryptUpdate(ctx.get(), bytes(cipher), &written, bytes(plain), int(plain.size())) != 1)
        return std::nullopt;
    int tail = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), bytes(cipher) + written, &tail) != 1)
        return std::nullopt;
    cipher.resize(written + tail);
    QByteArray tag(kTagBytes, Qt::Uninitialized);
    // The tag exists only after the final call has succeeded.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1)
        return std::nullopt;
    // Five bytes of plain text give a blob of 4 + 12 + 16 + 5 = 37 bytes.
    return QByteArray(kMagic, kMagicBytes) + *iv + tag + cipher;
}

std::optional<QByteArray> open(const QByteArray &key, const QByteArray &blob, const QByteArray &aad)
{
    // A blob of exactly 32 bytes passes the length test: it is a sealed empty text.
    if (key.size() != kKeyBytes || blob.size() < kMagicBytes + kIvBytes + kTagBytes
        || !blob.startsWith(QByteArray(kMagic, kMagicBytes)))
        return std::nullopt;
    const QByteArray iv = blob.mid(kMagicBytes, kIvBytes);
    QByteArray tag = blob.mid(kMagicBytes + kIvBytes, kTagBytes);
    const QByteArray cipher = blob.mid(kMagicBytes + kIvBytes + kTagBytes);
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(iv)) != 1)
        return std::nullopt;
    int len = 0;
    if (!aad.isEmpty() && EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(aad), int(aad.size())) != 1)
        return std::nullopt;
    QByteArray plain(cipher.size() + 16, Qt::Uninitialized);
    int written = 0;
    if (!cipher.isEmpty()
        && EVP_DecryptUpdate(ctx.get(), bytes(plain), &written, bytes(cipher), int(cipher.size())) != 1)
        return std::nullopt;
    // The expected tag must be in place before the final call, which compares it. Until that call
    // succeeds the decrypted bytes are unverified, which is why plain is returned only after it.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1)
        return std::nullopt;
    int tail = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + written, &tail) != 1)
        return std::nullopt; // wrong key, wrong description or a changed blob
    plain.resize(written + tail);
    return plain;
}

} // namespace Platform::AesGcmSeal
