#pragma once

#include "net/BoundedNetworkAccessManager.h"
#include "net/StreamedBodyFile.h"
#include "update/UpdateInfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>

class QNetworkReply;

namespace Platform {
class MonotonicClock;
}

namespace RemoteUpdate {

// The time-outs and retry schedule; tests shorten them.
struct UpdaterTimings
{
    int checkTimeoutMs = 15000;
    int downloadIdleTimeoutMs = 120000;
    int maxRetries = 2;
    int retryBaseDelayMs = 1000;
    int diagnosticsSampleMs = 5000;
    int diagnosticsStallMs = 10000;
    // Ceilings on what the network may hand us: the manifest body, and the
    // installer, whether its length is announced or not.
    qint64 maxManifestBytes = 1 << 20;
    qint64 maxDownloadBytes = qint64(1) << 30;
};

// The program's self-update client: one operation at a time, either an
// update check or the download, check and hand-off of an installer. Every
// outcome is a signal.
class RemoteUpdater : public QObject
{
    Q_OBJECT

public:
    enum State { Idle = 0, Checking = 1, Downloading = 2, LaunchingInstaller = 3 };

    explicit RemoteUpdater(QObject *parent = nullptr);
    RemoteUpdater(const UpdaterTimings &timings, QObject *parent = nullptr,
                  const Platform::MonotonicClock *clock = nullptr);
    ~RemoteUpdater() override;

    void setManifestUrl(const QUrl &url);
    void setAllowInsecureHttp(bool allow);
    void setRequireManifestSignature(bool require);
    void setTrustedManifestPublicKeyPem(const QByteArray &pem);
    void setRequestSigningKey(const QByteArray &key);

    void checkForUpdates();
    void downloadAndInstall(const RemoteUpdate::UpdateInfo &info);

    State currentState() const { return state; }
    // The runner that is started beside the program ("Brimvester").
    static QString runnerPath();

signals:
    void checkStarted();
    void checkFinished();
    void updateAvailable(RemoteUpdate::UpdateInfo info);
    void upToDate();
    void checkFailed(QString message);
    void checkRetrying(QString message);
    void downloadStarted();
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void downloadFinished(QString localFilePath);
    void downloadFailed(QString message);
    void downloadRetrying(QString message);
    void hashVerificationFailed(QString message);
    void hashVerificationProgress(qlonglong bytesProcessed, qlonglong bytesTotal);
    void installerStarted(QString program, QStringList arguments);
    void installerLaunchFailed(QString message);
    void requestApplicationQuit();

private:
    bool recoverStaleBusyState();
    void restartOperationTimer();
    void onOperationTimeout();
    bool scheduleRetry(std::function<void()> retry, int &counter, const QString &kind, const QString &reason);
    void abortCheck();
    void abortDownload();
    void discardDownloadFile();
    QString userAgent() const;

    void failCheck(const QString &message, const QString &reason, const QJsonObject &extra = {});
    void onManifestFinished();
    void onManifestProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onCheckTimeout();
    bool verifyManifestSignature(const UpdateInfo &info, QString *error) const;

    void onDownloadReadyRead();
    void onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onDownloadFinished();
    void onDownloadTimeout();
    void onDownloadCommitted(const QString &path);
    void onDownloadFileFailed(StreamedBodyFile::Failure failure, const QString &error);
    void failDownloadWrite(const QString &message);
    void handOff(const QString &installerPath);

    BoundedNetworkAccessManager networkManager;
    QUrl manifestUrl;
    QString currentVersion;
    QStringList installerArguments;
    QPointer<QNetworkReply> checkReply;
    QPointer<QNetworkReply> downloadReply;
    // Written, hashed and committed on a worker thread as the body arrives.
    StreamedBodyFile *downloadFile = nullptr;
    QString downloadFilePath;
    QString expectedSha256;
    qint64 downloadBytesWritten = 0;
    qint64 downloadBytesTotal = -1; // announced, -1 while unknown
    State state = Idle;
    QTimer operationTimer;
    UpdaterTimings timings;
    const Platform::MonotonicClock *clock;
    QByteArray trustedManifestPublicKeyPem;
    bool requireManifestSignature = true;
    bool allowInsecureHttp = false;
    int checkRetryCount = 0;
    int downloadRetryCount = 0;
    UpdateInfo pendingUpdate;
    QByteArray requestSigningKey;
};

} // namespace RemoteUpdate
