#pragma once

#include "api/ApiManager.h"
#include "api/FirmwareDownloadResult.h"

#include <functional>
#include "api/FirmwareVersion.h"
#include "api/PcFirmwareInfoResult.h"

#include <QPointer>
#include <QUrl>

namespace EarphoneApi {

// Which firmware the service offers for a product, and the firmware download.
class FirmwareApi : public ApiManager
{
    Q_OBJECT

public:
    explicit FirmwareApi(QObject *parent = nullptr);

    QNetworkReply *requestPcFirmwareInfo(const QString &pid);

    // Blocks the caller in a local event loop (events keep running) until the
    // image is in, the time-out passes (timeoutMs < 1: 120000 ms) or the
    // application quits. Only http and https addresses are fetched.
    // `cancelled`, when given, is asked every few milliseconds; true ends
    // the download as interrupted.
    static FirmwareDownloadResult downloadFirmware(const QUrl &url, int timeoutMs,
                                                   const std::function<bool()> &cancelled = {});

signals:
    void pcFirmwareInfoReceived(const EarphoneApi::PcFirmwareInfoResult &result);
    void pcFirmwareInfoFailed(int errorCode, const QString &message, const QString &requestPid);

private:
    void handlePcFirmwareInfoResponse();

    QPointer<QNetworkReply> m_infoReply;
};

} // namespace EarphoneApi
