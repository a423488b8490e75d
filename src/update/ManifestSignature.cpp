/*
 * Verifies an RSA signature with OpenSSL in stages: cut out the PEM block, decode it to DER,
 * import the key, then check the digest signature. A failing stage leaves through fail, which sets
 * the error text. RemoteUpdater decodes the signature with decodeSignatureBase64 first and passes
 * the text to be verified as message.
 */
#include "update/ManifestSignature.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace RemoteUpdate {

namespace {

bool fail(QString *error, const char *text)
{
    if (error)
        *error = QString::fromLatin1(text);
    // OpenSSL keeps its errors in a queue per thread; entries left there could be taken for those
    // of a later call.
    ERR_clear_error();
    return false;
}

struct PkeyFree
{
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

} // namespace

QByteArray decodeSignatureBase64(const QByteArray &text)
{
    const auto r = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding
                                                            | QByteArray::AbortOnBase64DecodingErrors);
    // Empty input gives an empty array too, so the caller cannot tell it from a decoding failure.
    return r ? r.decoded : QByteArray();
}

bool verifyRsaSha256Signature(const QByteArray &publicKeyPem, const QByteArray &message,
                              const QByteArray &signature, QString *error)
{
    static const QByteArray begin("-----BEGIN PUBLIC KEY-----");
    static const QByteArray end("-----END PUBLIC KEY-----");
    const qsizetype b = publicKeyPem.indexOf(begin);
    const qsizetype e = publicKeyPem.indexOf(end);
    // The last test refuses an end marker that stands before the begin marker, which would give a
    // negative length below.
    if (b < 0 || e < 0 || b >= e)
        return fail(error, "Invalid PEM format");

    QByteArray body = publicKeyPem.mid(b + begin.size(), e - b - begin.size());
    body.replace('\r', QByteArray()).replace('\n', QByteArray());
    const QByteArray der = QByteArray::fromBase64(body);
    if (der.isEmpty())
        return fail(error, "Failed to decode PEM public key");

    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509_PUBKEY *info = d2i_X509_PUBKEY(nullptr, &p, long(der.size()));
    if (!info)
        return fail(error, "Failed to decode public key info");
    // d2i_X509_PUBKEY moves p past the bytes it used. With three extra bytes after the key p stops
    // three short of the end, and the input is refused.
    const bool wholeInput = p == reinterpret_cast<const unsigned char *>(der.constData()) + der.size();
    // X509_PUBKEY_get returns a reference of its own, so info can be freed while key lives on.
    std::unique_ptr<EVP_PKEY, PkeyFree> key(wholeInput ? X509_PUBKEY_get(info) : nullptr);
    X509_PUBKEY_free(info);
    if (!wholeInput)
        return fail(error, "Failed to decode public key info");
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        return fail(error, "Failed to import public key");

    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // Belongs to ctx once set, so it is not freed here.
    EVP_PKEY_CTX *pctx = nullptr;
    if (!ctx || EVP_DigestVerifyInit_ex(ctx.get(), &pctx, "SHA256", nullptr, nullptr, key.get(), nullptr) != 1
        || EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) <= 0)
        return fail(error, "Signature verification failed");
    const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                                    size_t(signature.size()),
                                    reinterpret_cast<const unsigned char *>(message.constData()),
                                    size_t(message.size()));
    // EVP_DigestVerify gives 0 for a mismatch and may give a negative value on error, so only 1
    // may pass.
    if (ok != 1)
        return fail(error, "Signature verification failed");
    if (error)
        error->clear();
    return true;
}

} // namespace RemoteUpdate
