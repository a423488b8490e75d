/*
 * A small HTTP server on the loopback address that plays back scripted responses and records what
 * was asked. Bytes gather in a buffer per socket until a request is whole; it is then logged and
 * answered from the list set for its path. Everything runs through signals, so the owning thread
 * needs a running event loop.
 */
#include "UpdateTestServer.h"

#include <QTcpSocket>

UpdateTestServer::UpdateTestServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &UpdateTestServer::onNewConnection);
}

UpdateTestServer::~UpdateTestServer()
{
    // The sockets are the listener's children and outlive the buffers otherwise.
    const auto sockets = m_server.findChildren<QTcpSocket *>();
    for (QTcpSocket *s : sockets) {
        // Deleting a connected socket emits disconnected, whose handler would use the buffers and
        // the half-destroyed socket.
        disconnect(s, nullptr, this, nullptr);
        delete s;
    }
}

bool UpdateTestServer::listen()
{
    // Port 0 lets the system pick a free port, so url() gives a usable address only after this
    // call.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl UpdateTestServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void UpdateTestServer::setResponse(const QString &path, const Response &response)
{
    m_routes.insert(path, {response});
}

void UpdateTestServer::setResponses(const QString &path, const QList<Response> &responses)
{
    m_routes.insert(path, responses);
}

int UpdateTestServer::requestCount(const QString &path) const
{
    int n = 0;
    // The logged path keeps its query, so a request for "/a?x=1" is not counted under "/a",
    // although answer() finds its route there.
    for (const Request &r : m_requests)
        n += QString::fromUtf8(r.path) == path;
    return n;
}

void UpdateTestServer::onNewConnection()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            m_buffers.remove(s);
            s->deleteLater();
        });
    }
}

void UpdateTestServer::onReadyRead(QTcpSocket *socket)
{
    // A request may arrive in several pieces; each call appends and returns early until the
    // headers and the body are complete.
    QByteArray &buf = m_buffers[socket];
    buf += socket->readAll();
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Request r;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Names are stored in lower case so that the lookup of "content-length" works however the
        // client spelled it; trimming also drops the line's trailing CR.
        if (colon > 0)
            r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qint64 length = r.headers.value("content-length").toLongLong();
    // With the blank line at 100 and a length of 20, 124 bytes are needed; a missing length counts
    // as 0.
    if (buf.size() < end + 4 + length)
        return;
    r.body = buf.mid(end + 4, length);
    buf.clear();
    m_requests << r;
    answer(socket, r);
}

void UpdateTestServer::answer(QTcpSocket *socket, const Request &request)
{
    const QString path = QString::fromUtf8(request.path).section(QLatin1Char('?'), 0, 0);
    Response resp;
    auto it = m_routes.find(path);
    if ((it == m_routes.end() || it->isEmpty()) && m_hasFallback) {
        resp = m_fallback;
    } else if (it == m_routes.end() || it->isEmpty()) {
        resp.status = 404;
        resp.body = "not found";
    } else {
        // Responses are used up in order, but the last one stays: a list of A, B answers A, B, B
        // and so on.
        resp = it->size() > 1 ? it->takeFirst() : it->first();
    }
    const QByteArray reason = !resp.reason.isEmpty() ? resp.reason
        : resp.status == 200                         ? QByteArray("OK")
        : resp.status == 404                         ? QByteArray("Not Found")
                                                     : QByteArray("Error");
    QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + " " + reason + "\r\n";
    for (const auto &h : resp.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "Connection: close\r\n";
    if (resp.stall) {
        // Promises one byte more than the body's size, sends only the headers and leaves the
        // connection open, so the client keeps waiting.
        out += "Content-Length: " + QByteArray::number(resp.body.size() + 1) + "\r\n\r\n";
        socket->write(out);
        return;
    }
    if (resp.announcedLength >= 0 || resp.chunkedWithoutLength) {
        if (!resp.chunkedWithoutLength)
            out += "Content-Length: " + QByteArray::number(resp.announcedLength) + "\r\n";
        out += "Transfer-Encoding: chunked\r\n\r\n";
        // The chunk size is hexadecimal, so 26 bytes are announced as 1a. An empty body gets no
        // chunk of its own, as a zero size marks the end.
        if (!resp.body.isEmpty())
            out += QByteArray::number(resp.body.size(), 16) + "\r\n" + resp.body + "\r\n";
        out += "0\r\n\r\n";
    } else {
        out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\n\r\n" + resp.body;
    }
    socket->write(out);
    // The socket closes only after the pending bytes are written.
    socket->disconnectFromHost();
}
