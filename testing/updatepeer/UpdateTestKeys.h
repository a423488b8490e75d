#pragma once

#include <QByteArray>
#include <QString>

#include "update/UpdateInfo.h"

// Signing keys made at test time with the openssl command, in a folder the
// test owns.
class UpdateTestKeys
{
public:
    explicit UpdateTestKeys(const QString &folder);

    // "rsa" (2048 bit) or "ec" (P-256); returns the private key's path.
    QString generate(const QString &name, const QString &kind = QStringLiteral("rsa"));
    QString publicKeyPath(const QString &name) const;
    QByteArray publicKeyPem(const QString &name) const;
    // Base64 of an RSASSA-PKCS1-v1_5 / SHA-256 signature over data.
    QByteArray sign(const QString &name, const QByteArray &data) const;
    // Sets info.signature over the manifest's signed text.
    void signManifest(const QString &name, RemoteUpdate::UpdateInfo &info) const;

    QString lastError() const { return m_error; }

private:
    bool run(const QStringList &args, const QByteArray &input = {}, QByteArray *output = nullptr) const;

    QString m_folder;
    mutable QString m_error;
};
