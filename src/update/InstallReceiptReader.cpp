/*
 * Turns the JSON receipt of the last installation into a message for the user. readAndRemove reads
 * the file up to a size limit, deletes it and hands the bytes to parse. There a status other than
 * "installer_started", a missing one included, counts as a failure. RemoteUpdater gives
 * defaultPath to the runner as its --receipt argument.
 */
#include "update/InstallReceiptReader.h"

#include "platform/BoundedFileReader.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace RemoteUpdate {

namespace {

// A receipt is a few hundred bytes of JSON.
constexpr qint64 kMaxReceiptBytes = 64 * 1024;

} // namespace

QString InstallReceiptReader::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/remoteupdate/last-install-receipt.json");
}

InstallReceiptReader::Result InstallReceiptReader::parse(const QByteArray &content)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(content, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    const QJsonObject o = doc.object();
    Result r;
    r.found = true;
    if (o.value(QStringLiteral("status")).toString() == QLatin1String("installer_started")) {
        r.message = tr("上次更新安装程序已成功启动。");
        return r;
    }
    const QJsonValue code = o.value(QStringLiteral("code"));
    // A missing, non-numeric or fractional code is shown as -1: 5 stays 5, while 5.5 makes toInt
    // fall back on its default.
    const int c = code.isDouble() ? code.toInt(-1) : -1;
    r.failed = true;
    r.message = tr("上次更新未完成（错误码 %1）。请重试更新。").arg(c);
    const QString installer = o.value(QStringLiteral("installer")).toString().trimmed();
    if (!installer.isEmpty())
        r.message += tr("\n安装包：%1").arg(installer);
    return r;
}

InstallReceiptReader::Result InstallReceiptReader::readAndRemove(const QString &path)
{
    const Platform::BoundedFileReader::Result read = Platform::BoundedFileReader(kMaxReceiptBytes).read(path);
    if (read.status == Platform::BoundedFileReader::Status::Missing)
        return {};
    // Removed before the read is judged, so an oversized or malformed receipt is not met again at
    // the next start.
    QFile::remove(path);
    if (!read.ok()) {
        qWarning().noquote() << "[Update] install receipt ignored:" << read.error;
        return {};
    }
    return parse(read.bytes);
}

} // namespace RemoteUpdate
