/*
 * Carries out one HTTP/1.1 request as a QNetworkReply on a socket of its own, with caps on header,
 * body, framing, redirects and time. A queued start looks up the cache, obtains a connection slot
 * for the host, connects and sends; each slice that arrives then passes through readSlice, the
 * parse state machine and flushBody to the reader or the file. A transfer that ends, well or
 * badly, goes through settle, which acts once and gives up socket and slot before the final
 * signals. Slots may abort the reply, so m_done is looked at again after signals.
 */
#include "net/BoundedHttpReply.h"

#include "net/StreamedBodyFile.h"

#include <QAbstractNetworkCache>
#include <QSslSocket>
#include <QTcpSocket>

#include <cstring>
#include <memory>
#include <utility>

namespace {

// Bytes taken from the socket per event: parsing them is quick, so the
// thread stays free however fast the peer sends.
constexpr qint64 kSliceBytes = 64 * 1024;
// Chunk framing allowed beyond a quarter of the body.
constexpr qint64 kFramingSlackBytes = 16 * 1024;

// 304 is not among them: it refers to a kept copy and is handled separately in onHeadersDone.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Called for statuses from 400 up. Those without an entry fall into two groups: 502 becomes
// UnknownServerError and 418 becomes UnknownContentError.
QNetworkReply::NetworkError errorOfStatus(int status)
{
    switch (status) {
    case 400: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default: return status > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

QNetworkReply::NetworkError errorOfSocket(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

int defaultPort(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// The key that connection slots are counted by. The port is always written out, so an https
// address without a port and one with :443 share a key.
QString hostKey(const QUrl &url)
{
    return url.scheme().toLower() + QLatin1String("://") + url.host(QUrl::FullyEncoded).toLower() + QLatin1Char(':')
           + QString::number(url.port(defaultPort(url)));
}

} // namespace

BoundedHttpReply::BoundedHttpReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request,
                                   const QByteArray &verb, const QByteArray &body, const BoundedHttpLimits &limits,
                                   QObject *parent, QAbstractNetworkCache *cache)
    : QNetworkReply(parent), m_op(op), m_verb(verb), m_requestBody(body), m_limits(limits)
{
    const bool useCache =
        request.attribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork).toInt()
        != QNetworkRequest::AlwaysNetwork;
    // This one test switches the cache off for the whole reply: without m_cache no validators are
    // sent, no copy is collected and nothing is saved.
    if (cache && op == QNetworkAccessManager::GetOperation && useCache)
        m_cache = cache;
    setRequest(request);
    setOperation(op);
    setUrl(request.url());
    // Unbuffered keeps QIODevice from storing bytes itself, so the unread body lives in m_body
    // alone.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_idle.setSingleShot(true);
    m_idle.setTimerType(Qt::PreciseTimer);
    // An idle transfer ends as a cancelled one, while the overall deadline below reports
    // TimeoutError.
    connect(&m_idle, &QTimer::timeout, this, [this] { abort(); });
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        m_body.clear();
        fail(QNetworkReply::TimeoutError, QStringLiteral("The transfer took longer than allowed"));
    });
    // Started from the event loop, as Qt's replies are, so the caller can
    // connect its slots first.
    QMetaObject::invokeMethod(this, [this] {
        prepareRevalidation();
        openConnection(url());
    }, Qt::QueuedConnection);
}

// Turns the kept entry's ETag and Last-Modified into conditional headers, so that the peer can
// answer 304 instead of sending the body again. An entry with neither leaves the validators empty,
// and a plain request goes out.
void BoundedHttpReply::prepareRevalidation()
{
    if (!m_cache)
        return;
    const QNetworkCacheMetaData meta = m_cache->metaData(url());
    if (!meta.isValid())
        return;
    for (const auto &header : meta.rawHeaders()) {
        const QByteArray lower = header.first.toLower();
        if (lower == "etag")
            m_cacheValidators += "If-None-Match: " + header.second + "\r\n";
        else if (lower == "last-modified")
            m_cacheValidators += "If-Modified-Since: " + header.second + "\r\n";
    }
}

// A "not modified" answer: the body kept from before, within the cap.
bool BoundedHttpReply::answerFromCache()
{
    // Without validators this class did not ask for a 304, so the answer is passed on as it came.
    if (!m_cache || m_cacheValidators.isEmpty())
        return false;
    const QNetworkCacheMetaData meta = m_cache->metaData(url());
    std::unique_ptr<QIODevice> kept(m_cache->data(url()));
    if (!meta.isValid() || !kept)
        return false;
    // One byte more than the cap is asked for, to tell a body that just fits from a longer one:
    // with a cap of 1000, reading 1001 bytes means it is too large.
    const QByteArray body = kept->read(m_limits.maxBodyBytes + 1);
    if (body.size() > m_limits.maxBodyBytes)
        return false;
    m_status = 200;
    m_reason = "OK";
    m_headers = meta.rawHeaders();
    setAttribute(QNetworkRequest::SourceIsFromCacheAttribute, true);
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(m_reason));
    for (const auto &h : std::as_const(m_headers))
        setRawHeader(h.first, h.second);
    m_contentLength = body.size();
    m_cache.clear(); // nothing new to keep
    emit metaDataChanged();
    // True even so: a slot has ended the reply, and the caller must not go on with the 304.
    if (m_done)
        return true;
    m_body += body;
    m_bodyBytes += body.size();
    finishOk();
    return true;
}

// Called from finishOk once the transfer is settled. Only a 200 is kept, and not one whose
// Cache-Control contains no-store.
void BoundedHttpReply::saveToCache()
{
    if (!m_cache || m_status != 200)
        return;
    QNetworkCacheMetaData meta;
    meta.setUrl(url());
    meta.setRawHeaders(m_headers);
    meta.setSaveToDisk(true);
    for (const auto &h : std::as_const(m_headers))
        if (h.first.compare("cache-control", Qt::CaseInsensitive) == 0 && h.second.toLower().contains("no-store"))
            return;
    // A device from prepare() has to be either inserted or dropped again; after a short write the
    // entry is removed, so that no partial body can be served later.
    if (QIODevice *device = m_cache->prepare(meta)) {
        if (device->write(m_cacheCopy) == m_cacheCopy.size())
            m_cache->insert(device);
        else
            m_cache->remove(url());
    }
}

// Ends without signals. The slot must go back even when the reply is deleted in mid-transfer, or
// it would stay taken for that host.
BoundedHttpReply::~BoundedHttpReply()
{
    dropSocket();
    releaseSlot();
}

// A connection to another host waits for a slot of its own; the same host
// keeps the slot it has.
void BoundedHttpReply::openConnection(const QUrl &target)
{
    if (m_done)
        return;
    const QString host = hostKey(target);
    if (m_slot && host == m_slotHost) {
        connectTo(target);
        return;
    }
    dropSocket();
    releaseSlot();
    bool granted = false;
    m_slotHost = host;
    // The slot is granted either at once, which `granted` tells, or later through the callback.
    // Comparing tickets drops a late grant for a request that this reply has given up since.
    m_slot = ConnectionSlots::instance().request(host, this, [this, target](ConnectionSlots::Ticket ticket) {
        if (ticket == m_slot && !m_done)
            connectTo(target);
    }, &granted);
    if (granted)
        connectTo(target);
}

void BoundedHttpReply::releaseSlot()
{
    if (!m_slot)
        return;
    // m_slot is zeroed before the release, so a call that gets back here meanwhile finds nothing
    // left to release.
    const ConnectionSlots::Ticket ticket = m_slot;
    m_slot = 0;
    ConnectionSlots::instance().release(ticket);
}

// Starts an answer from scratch, for the first address, a redirect or a resend. The redirect
// count, the resend mark and the running deadline carry over, so their limits hold for the whole
// reply. The body counters need no reset: a redirect is followed straight from its headers, and a
// resend happens only before the first byte has arrived.
void BoundedHttpReply::connectTo(const QUrl &target)
{
    if (m_done)
        return;
    dropSocket();
    m_current = target;
    setUrl(target); // after a redirect, where the answer came from
    // After a redirect a parse() may still be running further up the stack; with the input emptied
    // and the stage set back, it finds no line and returns.
    m_in.clear();
    m_pos = 0;
    m_stage = Stage::Status;
    m_status = 0;
    m_reason.clear();
    m_headers.clear();
    m_lineBytes = 0;
    m_lines = 0;
    m_wireBytes = 0;
    m_framingBytes = 0;
    m_requestSent = false;
    const bool secure = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QAbstractSocket *socket = nullptr;
    if (secure) {
        auto *ssl = new QSslSocket(this);
        ssl->setSslConfiguration(request().sslConfiguration());
        // With TLS the request waits for `encrypted`, not `connected`, so nothing is written
        // before the handshake is complete.
        connect(ssl, &QSslSocket::encrypted, this, &BoundedHttpReply::sendRequest);
        connect(ssl, &QSslSocket::sslErrors, this, &BoundedHttpReply::onSslErrors);
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QAbstractSocket::connected, this, &BoundedHttpReply::sendRequest);
    }
    m_socket = socket;
    // Counted from the first connection on, redirects included: the wait
    // for a slot behind a slow transfer to the same host is not this one's.
    if (m_limits.deadlineMs > 0 && !m_deadline.isActive())
        m_deadline.start(m_limits.deadlineMs);
    // Kept small, so a fast peer waits in the kernel and not in our memory.
    socket->setReadBufferSize(4 * kSliceBytes);
    connect(socket, &QIODevice::readyRead, this, &BoundedHttpReply::readSlice);
    connect(socket, &QAbstractSocket::errorOccurred, this, &BoundedHttpReply::onSocketError);
    connect(socket, &QAbstractSocket::disconnected, this, &BoundedHttpReply::onDisconnected);
    // Already running while the connection is being made, so a host that never answers is covered
    // too; sendRequest starts it anew.
    if (m_limits.transferTimeoutMs > 0)
        m_idle.start(idleMs());
    const QString host = target.host(QUrl::FullyEncoded);
    const quint16 port = quint16(target.port(defaultPort(target)));
    if (secure)
        static_cast<QSslSocket *>(socket)->connectToHostEncrypted(host, port);
    else
        socket->connectToHost(host, port);
}

void BoundedHttpReply::sendRequest()
{
    if (!m_socket || m_done)
        return;
    QByteArray path = m_current.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (m_current.hasQuery())
        path += '?' + m_current.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = m_current.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 address needs brackets in the Host header, where a colon would otherwise introduce
    // the port: ::1 becomes [::1].
    if (host.contains(':'))
        host = '[' + host + ']';
    // The port is named only when it differs from the scheme's default.
    if (m_current.port() > 0 && m_current.port() != defaultPort(m_current))
        host += ':' + QByteArray::number(m_current.port());
    QByteArray out = m_verb + ' ' + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
    const QNetworkRequest &r = request();
    bool agent = false;
    for (const QByteArray &name : r.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        // These four are written by this method itself; copying the caller's as well would send
        // them twice.
        if (lower == "host" || lower == "connection" || lower == "content-length" || lower == "accept-encoding")
            continue;
        agent = agent || lower == "user-agent";
        out += name + ": " + r.rawHeader(name) + "\r\n";
    }
    if (!agent)
        out += "User-Agent: Mozilla/5.0\r\n";
    // POST and PUT announce a length even when their body is empty, as Content-Length: 0.
    const bool withBody = !m_requestBody.isEmpty() || m_op == QNetworkAccessManager::PostOperation
                          || m_op == QNetworkAccessManager::PutOperation;
    if (withBody)
        out += "Content-Length: " + QByteArray::number(m_requestBody.size()) + "\r\n";
    // The validators describe the copy kept for the first address, so they are left out once a
    // redirect has been followed. A resend of the first request carries them again.
    if (m_redirects == 0)
        out += m_cacheValidators;
    // The body is not decompressed here, so identity is asked for. Each connection serves one
    // request, which allows a body without a length to end with the connection.
    out += "Accept-Encoding: identity\r\nConnection: close\r\n\r\n";
    if (withBody)
        out += m_requestBody;
    m_socket->write(out);
    m_requestSent = true;
    // As Qt's replies do, the time-out counts from the sent request.
    if (m_limits.transferTimeoutMs > 0)
        m_idle.start(idleMs());
    emit uploadProgress(m_requestBody.size(), m_requestBody.size());
}

// The transfer time-out with the slack Qt's own timers have: an owner's
// timer of the same length, started at the request, fires first.
int BoundedHttpReply::idleMs() const
{
    // 5 percent is added, but at least 20 ms: 10000 becomes 10500, and 100 becomes 120.
    return m_limits.transferTimeoutMs + qMax(20, m_limits.transferTimeoutMs / 20);
}

// Keeps at most one read queued. The flag is cleared before the read, so that readSlice can queue
// the next one.
void BoundedHttpReply::scheduleRead()
{
    if (m_readScheduled)
        return;
    m_readScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        m_readScheduled = false;
        readSlice();
    }, Qt::QueuedConnection);
}

void BoundedHttpReply::readSlice()
{
    // waitForFile comes last because it can pause or fail the transfer, which makes sense only
    // while there is a live socket.
    if (m_done || !m_socket || waitForFile())
        return;
    const QByteArray slice = m_socket->read(kSliceBytes);
    if (slice.isEmpty())
        return;
    if (m_limits.transferTimeoutMs > 0)
        m_idle.start(idleMs());
    // Counts everything received on this connection, header and framing included, and is checked
    // before the slice joins m_in, so excess bytes are never parsed.
    m_wireBytes += slice.size();
    if (m_wireBytes > m_limits.maxWireBytes()) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer is larger than allowed"));
        return;
    }
    m_in += slice;
    parse();
    // Runs before the m_done test because the parsed bytes still have to be reported; it does
    // nothing if parse() has already ended the reply.
    flushBody();
    if (m_done)
        return;
    // The parser only moves m_pos. The used front is cut off once per slice, so that the remaining
    // bytes are not moved for every line or chunk.
    if (m_pos > 0) {
        m_in.remove(0, m_pos);
        m_pos = 0;
    }
    if (m_socket && m_socket->bytesAvailable() > 0)
        scheduleRead(); // the rest in a later event
}

bool BoundedHttpReply::countLineBytes(qint64 bytes)
{
    // Status, header and trailer lines share one budget. It starts anew only with a new
    // connection, so a long series of interim answers uses it up as well.
    m_lineBytes += bytes;
    if (m_lineBytes > m_limits.maxHeaderBytes || ++m_lines > m_limits.maxHeaderLines) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's header is larger than allowed"));
        return false;
    }
    return true;
}

// A line ending in LF (CR dropped); false when none is complete yet, or
// when the part seen is already longer than `limit` (then it has failed).
bool BoundedHttpReply::takeLine(QByteArray *line, qint64 limit)
{
    const qsizetype end = m_in.indexOf('\n', m_pos);
    if (end < 0) {
        // An unfinished line is measured too; otherwise a peer that never sends LF could make the
        // buffer grow up to the wire cap.
        if (m_in.size() - m_pos > limit)
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("A line of the answer is longer than allowed"));
        return false;
    }
    if (end - m_pos > limit) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("A line of the answer is longer than allowed"));
        return false;
    }
    *line = m_in.mid(m_pos, end - m_pos);
    if (line->endsWith('\r'))
        line->chop(1);
    m_pos = end + 1;
    return true;
}

// Works through the buffered input until an item is incomplete, then returns; stage and counters
// are members, so the next slice resumes at the same point. A chunk such as "4", four bytes and a
// line end passes through ChunkSize, ChunkData with m_left at 4 and ChunkEnd, then returns to
// ChunkSize.
void BoundedHttpReply::parse()
{
    QByteArray line;
    while (!m_done) {
        const qint64 available = m_in.size() - m_pos;
        switch (m_stage) {
        case Stage::Status:
        case Stage::Headers:
        case Stage::Trailers: {
            // The limit is what remains of the header budget, so a single line cannot exceed it
            // either.
            if (!takeLine(&line, m_limits.maxHeaderBytes - m_lineBytes))
                return;
            if (!countLineBytes(line.size() + 2))
                return;
            if (m_stage == Stage::Status) {
                if (!parseStatus(line))
                    return;
                m_stage = Stage::Headers;
            } else if (!line.isEmpty()) {
                // Trailer lines are counted but otherwise dropped; an empty line ends the answer.
                if (m_stage == Stage::Headers && !addHeader(line))
                    return;
            } else if (m_stage == Stage::Headers) {
                onHeadersDone();
            } else {
                finishOk();
            }
            break;
        }
        case Stage::ChunkSize: {
            if (!takeLine(&line, m_limits.maxChunkLineBytes))
                return;
            bool ok = false;
            // The size is hexadecimal and anything after a semicolon is ignored: "1A;x=1" means 26
            // bytes.
            const qint64 size = line.split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's chunk size is not valid"));
                return;
            }
            m_framingBytes += line.size() + 4; // the size line and the chunk's own line end
            // Chunks of one byte cost 5 framing bytes each and earn a quarter byte of allowance,
            // so the slack is used up after about 3450 of them. Larger chunks soon earn more than
            // they cost.
            if (m_framingBytes > kFramingSlackBytes + m_bodyBytes / 4) {
                // Mostly framing and hardly any body: a flood of tiny chunks.
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's chunks are too small"));
                return;
            }
            if (size == 0) {
                m_stage = Stage::Trailers;
            } else {
                m_left = size;
                m_stage = Stage::ChunkData;
            }
            break;
        }
        case Stage::ChunkEnd:
            // Two bytes of room are enough, as only the line end may follow the chunk's data.
            if (!takeLine(&line, 2))
                return;
            if (!line.isEmpty()) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's chunk is longer than its size"));
                return;
            }
            m_stage = Stage::ChunkSize;
            break;
        case Stage::FixedBody:
        case Stage::ChunkData: {
            if (available <= 0)
                return;
            // Takes what is there but never more than the body or chunk still lacks; bytes after a
            // chunk belong to the framing.
            const qint64 n = qMin(available, m_left);
            m_left -= n;
            deliver(n);
            if (m_done)
                return;
            if (m_left == 0) {
                // A fixed body ends exactly at its announced length, without waiting for the peer
                // to close.
                if (m_stage == Stage::FixedBody)
                    finishOk();
                else
                    m_stage = Stage::ChunkEnd;
            }
            break;
        }
        case Stage::BodyUntilClose:
            if (available <= 0)
                return;
            deliver(available);
            break;
        case Stage::Done:
            return;
        }
    }
}

bool BoundedHttpReply::parseStatus(const QByteArray &line)
{
    const QList<QByteArray> parts = line.split(' ');
    bool ok = false;
    // value(1) is empty when the line has no second word, so the conversion fails and the line is
    // refused.
    const int status = parts.value(1).toInt(&ok);
    if (!line.startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer is not HTTP"));
        return false;
    }
    m_status = status;
    // The two extra bytes are the spaces: "HTTP/1.1 404 Not Found" is cut at 8 + 3 + 2 = 13. The
    // minimum covers a line that ends after the status.
    m_reason = line.mid(qMin(line.size(), parts.value(0).size() + parts.value(1).size() + 2));
    return true;
}

bool BoundedHttpReply::addHeader(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("A header line of the answer is not valid"));
        return false;
    }
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    // A repeated header is joined to the first with a comma. Two Content-Length lines of 5 thus
    // become "5, 5", which onHeadersDone refuses as a length.
    for (auto &h : m_headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second += ", " + value;
            return true;
        }
    }
    m_headers.append({name, value});
    return true;
}

void BoundedHttpReply::onHeadersDone()
{
    if (m_status >= 100 && m_status < 200) {
        // An interim answer: the real one follows on the same connection.
        m_headers.clear();
        // The line budget is not given back here, so interim answers cannot go on without end.
        m_stage = Stage::Status;
        return;
    }
    QByteArray location;
    QByteArray encoding;
    // -1 stands for an unknown length, and downloadProgress passes it on as the total.
    m_contentLength = -1;
    for (const auto &h : std::as_const(m_headers)) {
        const QByteArray lower = h.first.toLower();
        if (lower == "location")
            location = h.second;
        else if (lower == "transfer-encoding")
            encoding = h.second.toLower();
        else if (lower == "content-length") {
            bool ok = false;
            m_contentLength = h.second.toLongLong(&ok);
            if (!ok || m_contentLength < 0) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's length is not valid"));
                return;
            }
        }
    }
    // Under the manual policy the redirect is treated like an ordinary answer, and its target is
    // offered as an attribute further down.
    if (isRedirect(m_status) && !location.isEmpty()
        && m_limits.redirectPolicy != QNetworkRequest::ManualRedirectPolicy) {
        followRedirect(m_current.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode)));
        return;
    }
    // When the cache cannot answer, the 304 itself is passed on and finishes without a body.
    if (m_status == 304 && answerFromCache())
        return;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(m_reason));
    if (isRedirect(m_status) && !location.isEmpty())
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(location, QUrl::TolerantMode));
    for (const auto &h : std::as_const(m_headers))
        setRawHeader(h.first, h.second);
    emit metaDataChanged();
    if (!m_done && m_contentLength > 0)
        emit downloadProgress(0, m_contentLength); // an owner's own cap sees the length first
    if (m_done)
        return;
    // Tested after the signals, so a cap that a slot has just set through setMaxBodyBytes already
    // counts.
    if (m_contentLength > m_limits.maxBodyBytes) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer is larger than allowed"));
        return;
    }
    // These answers have no body whatever their headers announce; waiting for one would last until
    // the connection closed.
    if (m_op == QNetworkAccessManager::HeadOperation || m_status == 204 || m_status == 304) {
        finishOk();
    } else if (encoding.contains("chunked")) {
        // Chunked framing takes precedence over a Content-Length sent with it.
        m_stage = Stage::ChunkSize;
    } else if (m_contentLength >= 0) {
        m_left = m_contentLength;
        m_stage = Stage::FixedBody;
        if (m_left == 0)
            finishOk();
    } else {
        m_stage = Stage::BodyUntilClose;
    }
}

bool BoundedHttpReply::followRedirect(const QUrl &target)
{
    // Counts over the whole reply, so a loop of redirects ends at the limit.
    if (++m_redirects > m_limits.maxRedirects) {
        fail(QNetworkReply::TooManyRedirectsError, QStringLiteral("Too many redirects"));
        return false;
    }
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        fail(QNetworkReply::ProtocolUnknownError, QStringLiteral("The redirect leads to an unsupported address"));
        return false;
    }
    const bool downgrade = m_current.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                           && scheme == QLatin1String("http");
    // Ports are compared with defaults filled in, so an http address without a port and one with
    // :80 are the same origin.
    const bool otherOrigin = scheme != m_current.scheme().toLower() || target.host() != m_current.host()
                             || target.port(defaultPort(target)) != m_current.port(defaultPort(m_current));
    if ((m_limits.redirectPolicy == QNetworkRequest::NoLessSafeRedirectPolicy && downgrade)
        || (m_limits.redirectPolicy == QNetworkRequest::SameOriginRedirectPolicy && otherOrigin)) {
        fail(QNetworkReply::InsecureRedirectError, QStringLiteral("The redirect is less safe than the request"));
        return false;
    }
    // A 303 turns into a GET, and so does a POST answered with 301 or 302; 307 and 308 repeat the
    // verb and the body.
    if (m_status == 303 || ((m_status == 301 || m_status == 302) && m_op == QNetworkAccessManager::PostOperation)) {
        m_op = QNetworkAccessManager::GetOperation;
        m_verb = "GET";
        m_requestBody.clear();
    }
    dropSocket();
    // Keeps the running parse() from reading on in the old answer while a slot or the owner's
    // consent is awaited; connectTo sets the stage back to Status.
    m_stage = Stage::Done;
    if (m_limits.redirectPolicy == QNetworkRequest::UserVerifiedRedirectPolicy) {
        m_pendingRedirect = target;
        connect(this, &QNetworkReply::redirectAllowed, this, [this] {
            const QUrl next = m_pendingRedirect;
            // Taken out before connecting, so that a further redirect can store its own target.
            m_pendingRedirect.clear();
            if (!m_done && next.isValid())
                openConnection(next);
        }, Qt::SingleShotConnection);
        emit redirected(target);
        return true;
    }
    emit redirected(target);
    if (!m_done)
        openConnection(target);
    return true;
}

void BoundedHttpReply::deliver(qint64 bytes)
{
    // The cap is not checked here but in flushBody, after the whole slice has been parsed.
    m_body.append(m_in.constData() + m_pos, bytes);
    // A separate copy, because the reader empties m_body while the transfer is still going on.
    if (m_cache)
        m_cacheCopy.append(m_in.constData() + m_pos, bytes);
    m_pos += bytes;
    m_bodyBytes += bytes;
}

// Tells the owner about the body parsed from one slice at once: a flood of
// tiny chunks costs one signal per slice, not one per chunk.
void BoundedHttpReply::flushBody()
{
    if (m_done || m_bodyBytes == m_reportedBytes)
        return;
    m_reportedBytes = m_bodyBytes;
    if (m_streaming) {
        if (!m_file) {
            fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
            return;
        }
        // The collected bytes are handed to the file and m_body is left empty, so in streaming
        // mode readyRead announces progress, not bytes to read.
        m_file->append(std::exchange(m_body, QByteArray()));
    }
    emit readyRead();
    if (m_done)
        return;
    emit downloadProgress(m_bodyBytes, m_contentLength);
    // Catches bodies whose length was not announced. The excess is limited to what one slice
    // carried.
    if (!m_done && m_bodyBytes > m_limits.maxBodyBytes)
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer is larger than allowed"));
}

void BoundedHttpReply::onSocketError()
{
    if (m_done || !m_socket)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    if (error == QAbstractSocket::RemoteHostClosedError)
        return; // the end of the answer, or not: onDisconnected tells
    fail(errorOfSocket(error), m_socket->errorString());
}

void BoundedHttpReply::onDisconnected()
{
    if (m_done || !m_socket)
        return;
    // What is still buffered belongs to the answer: at most the socket's
    // small buffer, taken even while the file catches up.
    m_draining = true;
    // Several slices may be left, and a closed socket may send no further readyRead, so they are
    // all read here.
    while (!m_done && m_socket && m_socket->bytesAvailable() > 0)
        readSlice();
    m_draining = false;
    if (m_done)
        return;
    // Closing is the regular end only for a body without a length or chunks; in other stages the
    // answer is incomplete.
    if (m_stage == Stage::BodyUntilClose) {
        finishOk();
    } else if (m_requestSent && m_wireBytes == 0 && !m_resent) {
        // Closed before any answer: sent once more on a new connection, as
        // Qt's own stack does.
        m_resent = true;
        connectTo(m_current);
    } else
        fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("The connection closed before the answer ended"));
}

void BoundedHttpReply::onSslErrors(const QList<QSslError> &errors)
{
    // Runs inside the socket's own signal, the moment at which ignoring the errors still lets the
    // handshake go on. A slot may have ended the reply by now; the cast then gives null.
    emit sslErrors(errors);
    if (m_ignoreSslErrors)
        if (auto *ssl = qobject_cast<QSslSocket *>(m_socket.data()))
            ssl->ignoreSslErrors();
}

void BoundedHttpReply::dropSocket()
{
    if (!m_socket)
        return;
    QAbstractSocket *socket = m_socket.data();
    m_socket.clear();
    // Disconnected first, so that abort() does not lead back into onDisconnected. Deletion is
    // deferred because this can run within one of the socket's own signals.
    socket->disconnect(this);
    socket->abort(); // closes the connection now, whatever is still coming
    socket->deleteLater();
}

// Ends the transfer, once: nothing more is read from the peer.
bool BoundedHttpReply::settle()
{
    // Only the first caller gets true, which is what limits the final signals to one set per
    // reply.
    if (m_done)
        return false;
    m_done = true;
    m_stage = Stage::Done;
    m_idle.stop();
    m_deadline.stop();
    dropSocket();
    releaseSlot();
    return true;
}

void BoundedHttpReply::finishOk()
{
    // Has to come before settle, since flushBody does nothing once m_done is set. It can itself
    // fail the reply over the body cap; settle then gives false and no second ending is reported.
    flushBody();
    if (!settle())
        return;
    saveToCache();
    // The body of an error answer has been handed over by now, so the owner can still read the
    // server's explanation.
    if (m_status >= 400) {
        report(errorOfStatus(m_status), QStringLiteral("Error transferring %1 - server replied: %2")
                                            .arg(url().toString(), QString::fromLatin1(m_reason)));
        return;
    }
    setFinished(true);
    emit finished();
}

void BoundedHttpReply::fail(QNetworkReply::NetworkError code, const QString &text)
{
    if (settle())
        report(code, text);
}

void BoundedHttpReply::report(QNetworkReply::NetworkError code, const QString &text)
{
    // Error and finished state are set before either signal, so that slots see the final state.
    setError(code, text);
    setFinished(true);
    emit errorOccurred(code);
    emit finished();
}

void BoundedHttpReply::setMaxBodyBytes(qint64 bytes)
{
    // Zero or less leaves the cap as it was.
    if (bytes > 0)
        m_limits.maxBodyBytes = bytes;
}

// Takes effect once per reply. Bytes that are already waiting in m_body go to the file with the
// next flush.
void BoundedHttpReply::streamBodyTo(StreamedBodyFile *file)
{
    if (m_done || m_streaming || !file)
        return;
    m_streaming = true;
    m_file = file;
    m_cache.clear(); // a body that is not kept in memory is not kept in the cache either
    connect(file, &StreamedBodyFile::drained, this, [this] {
        // Matters only if reading was paused. The read is queued by hand because bytes that
        // already sit in the socket cause no new readyRead.
        if (!m_waitingForFile || m_done)
            return;
        m_waitingForFile = false;
        if (m_limits.transferTimeoutMs > 0)
            m_idle.start(idleMs());
        scheduleRead();
    });
}

// While the file is behind, the peer's bytes wait in the socket and the
// kernel; the idle time-out waits too, as the peer is not the one late.
bool BoundedHttpReply::waitForFile()
{
    // While onDisconnected drains the socket the backlog is ignored; its loop would otherwise turn
    // without reading anything.
    if (!m_streaming || m_draining)
        return false;
    // If the file is gone there is nowhere to put the body, so the transfer is cancelled.
    if (!m_file) {
        fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
        return true;
    }
    if (!m_file->isBacklogged())
        return false;
    m_waitingForFile = true;
    m_idle.stop();
    return true;
}

void BoundedHttpReply::abort()
{
    if (m_done)
        return;
    // Unread bytes are dropped before the signals, so slots find no partial body; the device is
    // closed only after they have run.
    m_body.clear();
    fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    QNetworkReply::close();
}

void BoundedHttpReply::close()
{
    // Closing before the end counts as cancelling, signals included.
    if (!m_done)
        abort();
    QNetworkReply::close();
}

qint64 BoundedHttpReply::bytesAvailable() const
{
    return QNetworkReply::bytesAvailable() + m_body.size();
}

qint64 BoundedHttpReply::readData(char *data, qint64 maxSize)
{
    // 0 means that more may come, -1 that the reply has ended and everything has been read.
    if (m_body.isEmpty())
        return m_done ? -1 : 0;
    const qint64 n = qMin<qint64>(maxSize, m_body.size());
    std::memcpy(data, m_body.constData(), size_t(n));
    m_body.remove(0, n);
    return n;
}
