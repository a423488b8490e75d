/*
 * Runs an HTTP server on the loopback address that answers one request per connection and can
 * misbehave on demand. onNewConnection() collects bytes until readRequest() has a whole request;
 * dispatch() then checks its signature, looks for an armed fault and either starts a special
 * stream or asks answer() for a response. answer() tries custom routes first, then applies the
 * API's header, signature and token checks and passes the call to the backend. Every parsed
 * request is logged and signalled before its answer starts, with the outcome known so far. Held
 * answers wait in m_held until release() sends them.
 */
#include "standin/StandinService.h"

#include "standin/EndlessBodyStream.h"
#include "standin/FormDecoder.h"
#include "standin/TrickleStream.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

#include <cerrno>
#include <sys/socket.h>

namespace Standin {

namespace {

// readRequest() cuts this prefix off to get the endpoint: "/index.php/home/account/login" becomes
// "home/account/login".
const QString kApiBase = QStringLiteral("/index.php/");
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
// Allowed in both directions, so a clock that runs ahead is treated like one that lags.
constexpr qint64 kMaxTimestampSkewSeconds = 600;

// Codes that aren't listed, such as the 405 from answer(), go out with the word "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Gives -1 for a body that isn't a JSON object, has no errorCode or holds something other than a
// number there, so cut or replaced bodies don't look like success.
int envelopeCode(const QByteArray &body)
{
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    return o.contains("errorCode") ? o.value("errorCode").toInt(-1) : -1;
}

// Incremental request reader for one connection. Returns true once a whole
// request is in `out`; `bad` is set when the bytes are not HTTP.
bool readRequest(QByteArray &buffer, HttpRequest *out, bool *bad)
{
    // An incomplete request leaves the buffer untouched, and parsing starts over from the first
    // byte when more data arrives. The size limit applies only while the blank line that ends the
    // headers is still missing.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        *bad = buffer.size() > kMaxHeaderBytes;
        return false;
    }
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() < 3) {
        *bad = true;
        return false;
    }
    HttpRequest r;
    r.method = requestLine.at(0);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            r.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    qsizetype pos = headerEnd + 4;
    // Chunked coding takes precedence over a Content-Length.
    if (r.header("transfer-encoding").toLower().contains("chunked")) {
        QByteArray body;
        while (true) {
            const qsizetype eol = buffer.indexOf("\r\n", pos);
            if (eol < 0)
                return false;
            bool ok = false;
            // The size is hexadecimal, and anything after ';' is ignored. For
            // "5\r\nhello\r\n0\r\n\r\n" the line ends at 1, the data starts at 3 and pos moves to
            // 1 + 2 + 5 + 2 = 10, where the closing chunk begins.
            const qsizetype size = buffer.mid(pos, eol - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok) {
                *bad = true;
                return false;
            }
            if (buffer.size() < eol + 2 + size + 2)
                return false;
            body += buffer.mid(eol + 2, size);
            pos = eol + 2 + size + 2;
            if (size == 0)
                break;
        }
        r.body = body;
    } else {
        // Text that isn't a number reads as 0 and gives an empty body.
        const qsizetype length = r.header("content-length").toLongLong();
        if (buffer.size() < pos + length)
            return false;
        r.body = buffer.mid(pos, length);
        pos += length;
    }
    buffer.remove(0, pos);

    const QUrl url(QString::fromUtf8(requestLine.at(1)));
    r.path = url.path(QUrl::FullyDecoded);
    r.query = QUrlQuery(url);
    // The endpoint stays empty for paths outside the API base, which leaves them to custom routes
    // and generated bodies.
    if (r.path.startsWith(kApiBase))
        r.endpoint = r.path.mid(kApiBase.size());
    // Other content types, such as JSON, leave the parts empty and are read from the body. A
    // multipart body that fails to decode is only marked here, so that answer() can report
    // signature and token errors first.
    if (r.contentType().startsWith("application/x-www-form-urlencoded"))
        r.parts = FormDecoder::decodeUrlEncoded(r.body);
    else if (r.isMultipart())
        r.formDecodeFailed = !FormDecoder::decodeMultipart(r.contentType(), r.body, &r.parts);
    *out = r;
    return true;
}

} // namespace

StandinService::StandinService(QObject *parent) : QObject(parent)
{
    // Lets the record travel through queued signal connections.
    qRegisterMetaType<Standin::RecordedRequest>();
    connect(&m_server, &QTcpServer::newConnection, this, &StandinService::onNewConnection);
    // Connects avatar uploads to the route table: the backend hands over the bytes and gets back a
    // URL that this server answers.
    m_backend.setFilePublisher([this](const QString &path, const QByteArray &data, const QByteArray &type) {
        return serveBytes(path, data, type);
    });
}

StandinService::~StandinService() { stop(); }

// Port 0 lets the system choose a free port, which port() then reports.
bool StandinService::start(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

void StandinService::stop()
{
    m_server.close();
    // The entries are guarded pointers because sockets delete themselves after disconnecting.
    // abort() closes at once and drops unsent data.
    for (const QPointer<QTcpSocket> &s : std::as_const(m_sockets))
        if (s)
            s->abort();
    m_sockets.clear();
}

bool StandinService::isListening() const { return m_server.isListening(); }
quint16 StandinService::port() const { return m_server.serverPort(); }

// Uses the port of this moment, so call start() before building URLs or calling the serve methods;
// their returned URLs don't follow a later change.
QUrl StandinService::rootUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port())); }
QUrl StandinService::baseUrl() const { return rootUrl().resolved(QUrl(kApiBase)); }

// Replaces a route with the same method and path. An empty method matches any request method. New
// routes go to the front and answer() takes the first match, so if a general and a specific route
// share a path, the one set last wins.
void StandinService::setRoute(const QByteArray &method, const QString &path, RouteHandler handler)
{
    removeRoute(method, path);
    m_routes.prepend({method.toUpper(), path, std::move(handler)});
}

void StandinService::removeRoute(const QByteArray &method, const QString &path)
{
    // An empty method removes only the route registered for any method, not those for particular
    // ones.
    m_routes.removeIf([&](const Route &r) { return r.method == method.toUpper() && r.path == path; });
}

QUrl StandinService::serveBytes(const QString &path, const QByteArray &data, const QByteArray &contentType)
{
    // The path is compared with the decoded request path, so it needs its leading slash. The
    // handler holds its own copy of the data.
    setRoute(QByteArray(), path, [data, contentType](const HttpRequest &) {
        return HttpResponse::bytes(data, contentType);
    });
    return rootUrl().resolved(QUrl(path));
}

QUrl StandinService::serveFile(const QString &path, const QString &filePath, const QByteArray &contentType)
{
    setRoute(QByteArray(), path, [filePath, contentType](const HttpRequest &) {
        // Opened anew for each request, so changes to the file show up at once and a file that
        // can't be opened gives a 404.
        QFile f(filePath);
        if (!f.open(QIODevice::ReadOnly))
            return HttpResponse::plain(404, "not found");
        return HttpResponse::bytes(f.readAll(), contentType);
    });
    return rootUrl().resolved(QUrl(path));
}

QUrl StandinService::serveGenerated(const QString &path, const GeneratedBody &body)
{
    // This isn't a route: dispatch() looks here before it calls answer(), so a generated body wins
    // over a route on the same path.
    m_generated.insert(path, body);
    return rootUrl().resolved(QUrl(path));
}

void StandinService::setFault(const QString &endpointOrPath, const Fault &fault, int times)
{
    // There is one fault per key, and a new one replaces the old. With times above 0 it disarms
    // after that many hits; with 0 or less it stays until clearFaults().
    m_faults.insert(endpointOrPath, {fault, times});
}

void StandinService::setFaultFor(const QString &endpointOrPath, const QString &field, const QString &value,
                                 const Fault &fault, int times)
{
    // These add up instead of replacing each other. takeFault() tries them in the order they were
    // armed, before the faults set by key alone.
    m_fieldFaults.append({endpointOrPath, field, value, {fault, times}});
}

void StandinService::clearFaults()
{
    m_faults.clear();
    m_fieldFaults.clear();
}

static bool matches(const RecordedRequest &r, const QString &key)
{
    return key == QLatin1String("*") || r.endpoint == key || r.path == key;
}

QList<RecordedRequest> StandinService::requestsTo(const QString &endpointOrPath) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : m_log)
        if (matches(r, endpointOrPath))
            out.append(r);
    return out;
}

RecordedRequest StandinService::lastRequest(const QString &endpointOrPath) const
{
    // Walks backwards to find the newest match. Without one, a default record is returned.
    for (auto it = m_log.crbegin(); it != m_log.crend(); ++it)
        if (matches(*it, endpointOrPath))
            return *it;
    return {};
}

int StandinService::requestCount(const QString &endpointOrPath) const
{
    return int(requestsTo(endpointOrPath).size());
}

int StandinService::openFloods() const
{
    // Trickle answers are counted too. A stream's guarded pointer turns null when the stream is
    // deleted, so this counts the ones still running.
    return int(std::count_if(m_floods.cbegin(), m_floods.cend(), [](const QPointer<QObject> &f) { return !f.isNull(); }));
}

int StandinService::openConnections() const
{
    int open = 0;
    for (const QPointer<QTcpSocket> &s : m_sockets) {
        if (!s || s->state() != QAbstractSocket::ConnectedState)
            continue;
        // The client's close may not have been read yet: ask the kernel.
        char c = 0;
        // Peeking leaves the byte in place for the socket to read. More than 0 means unread data
        // and EAGAIN an open but idle connection, both counted as open; 0 means the client has
        // closed.
        const ssize_t n = ::recv(int(s->socketDescriptor()), &c, 1, MSG_PEEK | MSG_DONTWAIT);
        open += n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ? 1 : 0;
    }
    return open;
}

void StandinService::onNewConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_sockets.removeIf([](const QPointer<QTcpSocket> &s) { return s.isNull(); });
        m_sockets.append(socket);
        ++m_accepted;
        // Measured after the socket is added, so the peak includes the new connection.
        m_mostOpen = qMax(m_mostOpen, openConnections());
        // Shared with the lambda below, so a request that arrives in pieces is kept between calls.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            HttpRequest request;
            bool bad = false;
            if (readRequest(*buffer, &request, &bad)) {
                // One request per connection: the answer closes it.
                disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
                dispatch(socket, std::move(request));
            } else if (bad) {
                send(socket, HttpResponse::plain(400, "bad request"));
            }
        });
    }
}

// Finds the fault for a request, the most specific first: field faults, then endpoint, path and
// "*". It uses up one hit, so call it once per request.
bool StandinService::takeFault(const RecordedRequest &r, Fault *fault)
{
    for (auto it = m_fieldFaults.begin(); it != m_fieldFaults.end(); ++it) {
        if (!matches(r, it->key) || r.field(it->field) != it->value)
            continue;
        *fault = it->armed.fault;
        // A count of 2 drops to 1 and stays armed; a count of 1 drops to 0 and is removed.
        // Returning right after the erase matters, because the iterator is no longer valid.
        if (it->armed.remaining > 0 && --it->armed.remaining == 0)
            m_fieldFaults.erase(it);
        return true;
    }
    for (const QString &key : {r.endpoint, r.path, QStringLiteral("*")}) {
        // Paths outside the API have no endpoint, and an empty key must not match a fault.
        if (key.isEmpty())
            continue;
        auto it = m_faults.find(key);
        if (it == m_faults.end())
            continue;
        *fault = it->fault;
        if (it->remaining > 0 && --it->remaining == 0)
            m_faults.erase(it);
        return true;
    }
    return false;
}

// Tries the checks in a fixed order, so a request with several problems gets the first error. It
// also fills in the token and signature fields of the record that dispatch() logs.
HttpResponse StandinService::answer(RecordedRequest &r)
{
    // Custom routes come before everything else, so they can replace a built-in endpoint and are
    // answered without a signature or token.
    for (const Route &route : std::as_const(m_routes))
        if ((route.method.isEmpty() || route.method == r.method) && route.path == r.path)
            return route.handler(r);

    if (r.endpoint.isEmpty() || !StandinBackend::isEndpoint(r.endpoint))
        return HttpResponse::plain(404, "not found");
    if (r.method != "POST")
        return HttpResponse::plain(405, "method not allowed");

    // Tells dispatch() that this request reached the API checks, so an errorCode is worth
    // recording.
    r.signatureChecked = true;
    bool tsOk = false;
    const qint64 ts = r.header("timestamp").toLongLong(&tsOk);
    if (!r.hasHeader("timestamp") || !tsOk
        || qAbs(QDateTime::currentSecsSinceEpoch() - ts) > kMaxTimestampSkewSeconds)
        return HttpResponse::envelope(1008, QStringLiteral("header时间戳不能为空"));
    if (!r.hasHeader("sign"))
        return HttpResponse::envelope(1009, QStringLiteral("header sign不能为空"));
    if (!r.signatureValid)
        return HttpResponse::envelope(1010, QStringLiteral("sign签名错误"));

    if (StandinBackend::requiresToken(r.endpoint)) {
        r.tokenStatus = m_backend.checkToken(r.header("token"), &r.tokenUid);
        switch (r.tokenStatus) {
        case TokenStatus::Missing:
            return HttpResponse::envelope(1002, QStringLiteral("token不能为空"));
        case TokenStatus::Unknown:
            return HttpResponse::envelope(1003, QStringLiteral("token无效，请重新登录"));
        case TokenStatus::Expired:
            return HttpResponse::envelope(1004, QStringLiteral("token已经过期，请重新登录"));
        default:
            break;
        }
    }
    if (r.formDecodeFailed)
        return HttpResponse::plain(400, "malformed multipart body");
    return m_backend.handle(r.endpoint, r, r.tokenUid);
}

// Works on an answer that has already been produced, so the backend has carried out the request
// even though the client sees a failure. Kinds without a case here keep the normal answer.
HttpResponse StandinService::applyFault(const Fault &fault, const HttpResponse &normal)
{
    switch (fault.kind) {
    case Fault::HttpStatus:
        return HttpResponse::plain(fault.value, "stand-in fault");
    case Fault::InvalidJson:
        return HttpResponse::bytes("<html>not json</html>", "text/html");
    case Fault::TruncatedJson:
        // The Content-Length is worked out later from the shortened body, so the client gets a
        // complete transfer of broken JSON.
        return HttpResponse::bytes(normal.body.left(normal.body.size() / 2), "application/json");
    case Fault::JsonArray:
        return HttpResponse::json(QJsonArray{1, 2, 3});
    case Fault::ServiceError:
        return HttpResponse::envelope(fault.value, fault.message);
    case Fault::EmptyBody:
        return HttpResponse::bytes(QByteArray(), "application/json");
    case Fault::HugeBody: {
        const QByteArray head = R"({"errorCode":0,"message":"ok","data":")";
        const QByteArray tail = R"("})";
        // fault.value is the size of the whole body. The frame takes 38 + 2 bytes, so 1000 gives
        // 960 fill characters, and anything below 40 gives the bare frame.
        const qsizetype fill = qMax<qsizetype>(0, fault.value - head.size() - tail.size());
        return HttpResponse::bytes(head + QByteArray(fill, 'x') + tail, "application/json");
    }
    case Fault::RawBody:
        return HttpResponse::bytes(fault.body, "application/json");
    default:
        return normal;
    }
}

// Decides how a request is answered. Silence, endless streams, generated bodies and dropped
// connections return before answer() is called, so they leave the backend unchanged; the other
// paths run the request in full.
void StandinService::dispatch(QTcpSocket *socket, HttpRequest request)
{
    RecordedRequest r;
    static_cast<HttpRequest &>(r) = std::move(request);
    // Started by the first request and shared by all instances in the process, so receivedMs is
    // useful for comparing requests, not as a time of day.
    static const QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    r.receivedMs = since.elapsed();
    // Outside the API base the signature covers the path without its leading slash. The result is
    // recorded for every request, but only answer() acts on it.
    const QString signedPath = r.endpoint.isEmpty() ? r.path.mid(1) : r.endpoint;
    r.signatureValid = r.hasHeader("timestamp") && r.hasHeader("sign")
                       && QString::fromUtf8(r.header("sign"))
                              == expectedSignature(m_backend.signing(), signedPath,
                                                   QString::fromUtf8(r.header("timestamp")));
    Fault fault;
    const bool faulted = takeFault(r, &fault);
    // The socket stays open without an answer, so the client has to give up by itself.
    if (faulted && fault.kind == Fault::Silence) {
        m_log.append(r);
        emit requestReceived(r);
        return;
    }
    if (faulted
        && (fault.kind == Fault::EndlessBody || fault.kind == Fault::EndlessChunks
            || fault.kind == Fault::EndlessHeaders)) {
        r.responseStatus = 200;
        m_log.append(r);
        emit requestReceived(r);
        const EndlessBodyStream::Kind kind = fault.kind == Fault::EndlessChunks ? EndlessBodyStream::Kind::OneByteChunks
                                             : fault.kind == Fault::EndlessHeaders
                                                 ? EndlessBodyStream::Kind::HeaderLines
                                                 : EndlessBodyStream::Kind::Body;
        m_floods.removeIf([](const QPointer<QObject> &f) { return f.isNull(); });
        m_floods.append(EndlessBodyStream::start(socket, "application/octet-stream", kind));
        ++m_floodsStarted;
        return;
    }
    // A fault comes first, even on a path with a generated body.
    if (!faulted && m_generated.contains(r.path)) {
        r.responseStatus = 200;
        m_log.append(r);
        emit requestReceived(r);
        GeneratedBodyStream::start(socket, m_generated.value(r.path));
        return;
    }
    if (faulted && fault.kind == Fault::Trickle) {
        // The real answer is produced here; only its sending is slowed down.
        const HttpResponse response = answer(r);
        r.responseStatus = response.status;
        m_log.append(r);
        emit requestReceived(r);
        m_floods.removeIf([](const QPointer<QObject> &f) { return f.isNull(); });
        m_floods.append(TrickleStream::start(socket, wire(response), fault.value));
        ++m_floodsStarted;
        return;
    }
    if (faulted && fault.kind == Fault::DropConnection) {
        m_log.append(r);
        emit requestReceived(r);
        socket->abort();
        return;
    }
    HttpResponse response = answer(r);
    if (faulted)
        response = applyFault(fault, response);
    r.responseStatus = response.status;
    // Taken from the body after the fault was applied, so the log shows what the client gets.
    r.errorCode = r.signatureChecked ? envelopeCode(response.body) : -1;
    m_log.append(r);
    emit requestReceived(r);
    // Tested before the delay, so a held answer ignores afterMs and waits for release().
    if (faulted && fault.held) {
        m_held.append({r.endpoint, r.path, socket, response});
        return;
    }
    const int laterMs = !faulted ? 0 : fault.kind == Fault::Delay ? fault.value : fault.afterMs;
    if (laterMs > 0) {
        // The client may leave during the wait and the socket be deleted; the guard then turns
        // null and nothing is sent.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(laterMs, this, [guard, response] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                send(guard, response);
        });
        return;
    }
    send(socket, response);
}

// Sends the matching answers in the order they were held and returns how many went out. Those
// whose client has gone are dropped without being counted. "*" has no special meaning here.
int StandinService::release(const QString &endpointOrPath)
{
    int sent = 0;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (it->endpoint != endpointOrPath && it->path != endpointOrPath) {
            ++it;
            continue;
        }
        // Copied first because erase() destroys the entry.
        const HeldAnswer held = *it;
        it = m_held.erase(it);
        if (held.socket && held.socket->state() == QAbstractSocket::ConnectedState) {
            send(held.socket, held.response);
            ++sent;
        }
    }
    return sent;
}

int StandinService::heldCount() const { return int(m_held.size()); }

QByteArray StandinService::wire(const HttpResponse &response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    // The length and the closing header are added here for each response, so handlers don't set
    // them.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    return out;
}

void StandinService::send(QTcpSocket *socket, const HttpResponse &response)
{
    socket->write(wire(response));
    // Waits until the written bytes have gone out before closing, which abort() would not do.
    socket->disconnectFromHost();
}

} // namespace Standin
