#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: fixed
// answers per path, with knobs for the faults a download can meet, and a
// record of every request.
class UpdateTestServer : public QObject
{
    Q_OBJECT

public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Send the body chunked while announcing this Content-Length (>= 0).
        qint64 announcedLength = -1;
        bool stall = false; // headers only, then silence
        bool chunkedWithoutLength = false; // chunked, no Content-Length at all
        QByteArray reason; // reason phrase; empty: the usual one for the status

        static Response ok(const QByteArray &body)
        {
            Response r;
            r.body = body;
            return r;
        }
        static Response withStatus(int code)
        {
            Response r;
            r.status = code;
            return r;
        }
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };

    explicit UpdateTestServer(QObject *parent = nullptr);
    ~UpdateTestServer() override;

    bool listen();
    QUrl url(const QString &path) const;
    void setResponse(const QString &path, const Response &response);
    // Serves the answers in turn; the last one stays.
    void setResponses(const QString &path, const QList<Response> &responses);

    // Served for every path without an answer of its own (else 404).
    void setFallback(const Response &response) { m_fallback = response; m_hasFallback = true; }

    QList<Request> requests() const { return m_requests; }
    int requestCount(const QString &path) const;

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);

    QTcpServer m_server;
    QHash<QString, QList<Response>> m_routes;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
    Response m_fallback;
    bool m_hasFallback = false;
};
