/*
 * Declares a passive observer of one QNetworkReply. Its handlers mirror the reply's progress,
 * header, redirect, TLS, error and finish signals, and a timer drives a periodic sample. The
 * counters carry state from one call to the next, so that a sample can be set against the one
 * before.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QTimer>
#include <QNetworkReply>

namespace Platform {
class MonotonicClock;
}

namespace RemoteUpdate {

// Follows one installer download request and logs what happens to it, one
// "[UpdateDownloadDiag] " line per event. A child of the reply it watches;
// it decides nothing.
class DownloadDiagnostics : public QObject
{
    Q_OBJECT

public:
    struct Timings
    {
        int sampleIntervalMs = 5000;
        int stallAfterMs = 10000;
    };

    // RemoteUpdater looks for this name among the reply's direct children on a timeout, and writes
    // it as the marker of its retry events.
    static constexpr const char *kObjectName = "UPDATE_DOWNLOAD_DIAGNOSTICS";

    DownloadDiagnostics(QNetworkReply *reply, int attempt, int maxAttempts, int idleTimeoutMs,
                        const Timings &timings, const Platform::MonotonicClock &clock);

    void logEvent(const QString &event, const QJsonObject &fields = {});

private:
    void onDownloadProgress(qint64 received, qint64 total);
    void onMetaDataChanged();
    void onRedirected(const QUrl &url);
    void onEncrypted();
    void onSslErrors(const QList<QSslError> &errors);
    void onErrorOccurred(QNetworkReply::NetworkError code);
    void onFinished();
    void onSampleTimer();
    qint64 elapsedMs() const;

    QNetworkReply *reply;
    // A reference, so the clock must outlive this object.
    const Platform::MonotonicClock &clock;
    qint64 startMs = 0;
    QTimer sampleTimer;
    int attempt = 1;
    int idleTimeoutMs = 0;
    int stallAfterMs = 10000;
    qint64 bytesReceived = 0;
    qint64 progressSignalBytes = 0;
    // Starts at -1, the value QNetworkReply gives for an unknown length.
    qint64 bytesTotal = -1;
    qint64 lastDataMs = 0;
    qint64 lastSampleMs = 0;
    qint64 bytesAtLastSample = 0;
};

} // namespace RemoteUpdate
