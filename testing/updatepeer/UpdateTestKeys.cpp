/*
 * Makes key pairs and signatures by running the openssl command line, with the key files kept in
 * one folder and found again by name. A pair has to be generated before its name can be used to
 * sign or to read the public key. A failed openssl run leaves its reason in the shared error text
 * and gives the caller an empty result.
 */
#include "UpdateTestKeys.h"

#include "update/UpdateManifest.h"

#include <QFile>
#include <QProcess>

UpdateTestKeys::UpdateTestKeys(const QString &folder)
    : m_folder(folder)
{
}

bool UpdateTestKeys::run(const QStringList &args, const QByteArray &input, QByteArray *output) const
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForStarted()) {
        m_error = QStringLiteral("openssl did not start");
        return false;
    }
    p.write(input);
    // openssl reads the data to sign from standard input until it ends; left open, it would wait
    // for more until the timeout.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (output)
        *output = p.readAllStandardOutput();
    // The output was copied before this check, so callers must go by the return value.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    return true;
}

QString UpdateTestKeys::generate(const QString &name, const QString &kind)
{
    const QString key = m_folder + QLatin1Char('/') + name + QStringLiteral(".key");
    const QStringList gen = kind == QLatin1String("ec")
        ? QStringList{QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"),
                      QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-out"), key}
        : QStringList{QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                      QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:2048"), QStringLiteral("-out"), key};
    if (!run(gen))
        return {};
    // The public half is derived from the private key file just written, so the name "a" gives a
    // matching a.key and a.pub.pem.
    if (!run({QStringLiteral("pkey"), QStringLiteral("-in"), key, QStringLiteral("-pubout"), QStringLiteral("-out"),
              publicKeyPath(name)}))
        return {};
    return key;
}

QString UpdateTestKeys::publicKeyPath(const QString &name) const
{
    return m_folder + QLatin1Char('/') + name + QStringLiteral(".pub.pem");
}

QByteArray UpdateTestKeys::publicKeyPem(const QString &name) const
{
    QFile f(publicKeyPath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray UpdateTestKeys::sign(const QString &name, const QByteArray &data) const
{
    QByteArray sig;
    if (!run({QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-sign"),
              m_folder + QLatin1Char('/') + name + QStringLiteral(".key")},
             data, &sig))
        return {};
    return sig.toBase64();
}

void UpdateTestKeys::signManifest(const QString &name, RemoteUpdate::UpdateInfo &info) const
{
    // The signature covers the text built from info at this moment, so fill in the signed fields
    // first and sign again after changing one.
    info.signature = QString::fromLatin1(sign(name, RemoteUpdate::manifestSigningText(info)));
}
