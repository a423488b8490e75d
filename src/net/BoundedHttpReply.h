#pragma once

#include "net/ConnectionSlots.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

class QAbstractNetworkCache;
class QAbstractSocket;
class QSslError;
class StreamedBodyFile;

// What one bounded transfer accepts from its peer.
struct BoundedHttpLimits
{
    qint64 maxBodyBytes = 16 * 1024 * 1024;
    qint64 maxHeaderBytes = 64 * 1024;   // status line, header lines and trailers
    int maxHeaderLines = 128;
    int maxChunkLineBytes = 1024;        // a chunk size with its extensions
    int transferTimeoutMs = 0;           // no byte for this long ends it; 0: never
    int deadlineMs = 0;                  // the whole transfer, from the request on; 0: none
    int maxRedirects = 50;
    QNetworkRequest::RedirectPolicy redirectPolicy = QNetworkRequest::NoLessSafeRedirectPolicy;

    // Every byte the peer may send for one answer: the body, its header and
    // a margin for chunk framing.
    qint64 maxWireBytes() const { return maxBodyBytes + maxBodyBytes / 8 + maxHeaderBytes + 4096; }
};

// One HTTP/1.1 request on a connection of its own (Connection: close), read
// in slices on the thread that made it, once ConnectionSlots has room for it. The peer's bytes are counted and
// parsed as they come; passing a limit ends the transfer with an error, and
// abort(), an error, the time-out, the deadline or the reply's deletion
// closes the socket.
class BoundedHttpReply : public QNetworkReply
{
    Q_OBJECT

public:
    BoundedHttpReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request, const QByteArray &verb,
                     const QByteArray &body, const BoundedHttpLimits &limits, QObject *parent,
                     QAbstractNetworkCache *cache = nullptr);
    ~BoundedHttpReply() override;

    void abort() override;
    void close() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void ignoreSslErrors() override { m_ignoreSslErrors = true; }
    // A tighter body cap once the owner knows it; the peer's bytes are
    // bounded by it too.
    void setMaxBodyBytes(qint64 bytes);
    // Streaming: the body goes to `file` as it arrives instead of waiting
    // for read(), and the peer is read no faster than the file is written.
    // Set before the event loop runs; the file must outlive the transfer
    // (without it the transfer is aborted).
    void streamBodyTo(StreamedBodyFile *file);

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    enum class Stage { Status, Headers, FixedBody, BodyUntilClose, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };

    void openConnection(const QUrl &url);
    void releaseSlot();
    void connectTo(const QUrl &url);
    void sendRequest();
    void readSlice();
    void scheduleRead();
    int idleMs() const;
    void parse();
    bool takeLine(QByteArray *line, qint64 limit);
    bool parseStatus(const QByteArray &line);
    bool addHeader(const QByteArray &line);
    void onHeadersDone();
    bool followRedirect(const QUrl &target);
    void deliver(qint64 bytes);
    void flushBody();
    bool waitForFile();
    void onSocketError();
    void onDisconnected();
    void onSslErrors(const QList<QSslError> &errors);
    bool settle();
    void finishOk();
    void fail(QNetworkReply::NetworkError code, const QString &text);
    void report(QNetworkReply::NetworkError code, const QString &text);
    void dropSocket();
    bool countLineBytes(qint64 bytes);
    void prepareRevalidation();
    bool answerFromCache();
    void saveToCache();

    QNetworkAccessManager::Operation m_op;
    QByteArray m_verb;
    QByteArray m_requestBody;
    BoundedHttpLimits m_limits;
    QPointer<QAbstractSocket> m_socket;
    QTimer m_idle;
    QTimer m_deadline;
    ConnectionSlots::Ticket m_slot = 0; // asked for or held
    QString m_slotHost;
    QUrl m_current;
    QByteArray m_in;            // bytes from the peer not parsed yet
    qsizetype m_pos = 0;        // parsed prefix of m_in
    QByteArray m_body;          // body not read by the owner yet
    Stage m_stage = Stage::Status;
    int m_status = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    qint64 m_wireBytes = 0;
    qint64 m_framingBytes = 0; // chunk sizes and their line ends
    qint64 m_lineBytes = 0;
    int m_lines = 0;
    qint64 m_left = 0;          // of the fixed body or the current chunk
    qint64 m_contentLength = -1;
    qint64 m_bodyBytes = 0;
    qint64 m_reportedBytes = 0; // told to the owner
    int m_redirects = 0;
    QUrl m_pendingRedirect;
    bool m_readScheduled = false;
    bool m_requestSent = false;
    bool m_resent = false;      // once, after a connection closed before any answer
    bool m_done = false;
    bool m_ignoreSslErrors = false;
    bool m_streaming = false;
    bool m_waitingForFile = false;
    bool m_draining = false;    // the last buffered bytes after the peer closed
    QPointer<StreamedBodyFile> m_file;
    // A GET kept in the manager's cache: sent with its validators, and a
    // "not modified" answer is served from there.
    QPointer<QAbstractNetworkCache> m_cache;
    QByteArray m_cacheValidators;
    QByteArray m_cacheCopy;
};
