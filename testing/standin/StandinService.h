#pragma once

// A stand-in of the maker's HTTP service for tests: a real HTTP/1.1 server on
// 127.0.0.1 (ephemeral port) that speaks the service's API below
// "/index.php/" and serves plain files beside it. It lives on the thread that
// creates it and answers while that thread runs an event loop (QSignalSpy
// waits, QTRY_*, QEventLoop all do).
//
//     Standin::StandinService service;
//     QVERIFY(service.start());
//     client->setBaseUrl(service.baseUrl().toString());   // ".../index.php/"
//     client->signingKey = service.signing().key;
//
//     // data
//     service.backend().addUser("a+b@example.com", "secret");
//     service.backend().addOfficialPreset("1", effectJson);
//
//     // (a) add or override any route; handlers see the decoded request
//     service.setRoute("POST", "/index.php/home/common/pcUpdate",
//         [](const Standin::HttpRequest &r) { return Standin::HttpResponse::ok(manifest); });
//     // (b) serve bytes or a file at a path, returns the full URL
//     QUrl url = service.serveBytes("/files/fw.bin", image, "application/octet-stream");
//     // (b') a large body made as it is sent, its length announced or chunked
//     QUrl big = service.serveGenerated("/files/setup.exe", {head, block, 256 << 20, true});
//     // (c) the base URLs
//     service.baseUrl();   // http://127.0.0.1:<port>/index.php/
//     service.rootUrl();   // http://127.0.0.1:<port>/
//     // (d) the request log
//     const Standin::RecordedRequest r = service.lastRequest("home/account/login");
//     r.field("userName"); r.header("token"); r.signatureValid; r.tokenStatus;
//
//     // faults, per endpoint ("home/user/logout") or file path, or "*" for all
//     service.setFault("home/account/login", Standin::Fault::serviceError(1003));
//     service.setFault("*", Standin::Fault::silence());         // never answer
//     service.setFault("home/cloud/cloudList", Standin::Fault::delay(500), 1); // once
//     service.setFault("home/user/editUserinfo", Standin::Fault::serviceError(2032).after(800)); // a slow refusal
//     service.setFault("home/user/logout", Standin::Fault::hold(), 1);   // answered on arrival, sent
//     service.release("home/user/logout");                              // ... only now
//     service.setFault("home/user/logout", Standin::Fault::httpStatus(503).heldBack(), 1);
//     service.setFault("/pictures/a.png", Standin::Fault::endlessBody()); // a picture that never ends
//     service.setFaultFor("home/account/login", "userName", "a@example.com", Standin::Fault::delay(800));
//                                                           // only requests with that form field
//     service.setFault("/pictures/b.png", Standin::Fault::endlessChunks());  // 1-byte chunks, forever
//     service.setFault("/pictures/c.png", Standin::Fault::endlessHeaders()); // header lines, forever
//     service.setFault("/pictures/d.png", Standin::Fault::trickle(5000)); // the answer, a byte every 5 s
//     service.mostConnectionsOpen();   // the most connections open at once, from the first
//     QTRY_COMPARE(service.openFloods(), 0);   // the client has closed every endless answer
//     service.stop();                                           // connections refused from now on
//
// Built-in API endpoints check the signature under `signing()` (1008, 1009,
// 1010 when it is missing or wrong) and, for the session endpoints, the
// "token" header (1002 empty, 1003 unknown, 1004 expired). Custom routes are
// not checked; their handlers may read `signatureValid` themselves.

#include "standin/GeneratedBodyStream.h"
#include "standin/HttpRequest.h"
#include "standin/HttpResponse.h"
#include "standin/SignScheme.h"
#include "standin/StandinBackend.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>

class QTcpSocket;

namespace Standin {

using RouteHandler = std::function<HttpResponse(const HttpRequest &)>;

// A knob that replaces or delays the normal answer.
struct Fault
{
    enum Kind {
        None,
        Delay,          // normal answer after `value` ms
        Silence,        // never answer; the connection stays open
        DropConnection, // close the connection without an answer
        HttpStatus,     // answer with HTTP status `value` and a short text body
        InvalidJson,    // 200 with a body that is not JSON
        TruncatedJson,  // 200 with the normal answer cut in half
        JsonArray,      // 200 with a JSON array instead of the envelope
        ServiceError,   // envelope with errorCode `value` and `message`
        EmptyBody,      // 200 with no body
        HugeBody,       // 200 with a valid envelope of `value` bytes
        RawBody,        // 200 with `body` as it stands
        EndlessBody,    // 200 whose body of filler never ends
        EndlessChunks,  // 200, chunked, with chunks of one byte that never end
        EndlessHeaders, // 200 followed by header lines that never end
        Trickle,        // the normal answer, one byte every `value` ms
    };
    Kind kind = None;
    int value = 0;
    QString message;
    QByteArray body;
    int afterMs = 0; // an answer of any kind sent this much later
    bool held = false; // the answer waits for `release`

    Fault after(int ms) const
    {
        Fault later = *this;
        later.afterMs = ms;
        return later;
    }
    Fault heldBack() const
    {
        Fault kept = *this;
        kept.held = true;
        return kept;
    }

    static Fault delay(int ms) { return {Delay, ms, {}, {}, 0}; }
    static Fault silence() { return {Silence, 0, {}, {}, 0}; }
    static Fault dropConnection() { return {DropConnection, 0, {}, {}, 0}; }
    static Fault httpStatus(int status) { return {HttpStatus, status, {}, {}, 0}; }
    static Fault invalidJson() { return {InvalidJson, 0, {}, {}, 0}; }
    static Fault truncatedJson() { return {TruncatedJson, 0, {}, {}, 0}; }
    static Fault jsonArray() { return {JsonArray, 0, {}, {}, 0}; }
    static Fault serviceError(int code, const QString &message = QStringLiteral("service error"))
    {
        return {ServiceError, code, message, {}, 0};
    }
    static Fault emptyBody() { return {EmptyBody, 0, {}, {}, 0}; }
    static Fault hugeBody(int bytes) { return {HugeBody, bytes, {}, {}, 0}; }
    static Fault rawBody(const QByteArray &body) { return {RawBody, 0, {}, body, 0}; }
    static Fault endlessBody() { return {EndlessBody, 0, {}, {}, 0}; }
    static Fault endlessChunks() { return {EndlessChunks, 0, {}, {}, 0}; }
    static Fault endlessHeaders() { return {EndlessHeaders, 0, {}, {}, 0}; }
    // The normal answer, made on arrival and sent on `release`.
    static Fault hold() { return Fault().heldBack(); }
    static Fault trickle(int intervalMs) { return {Trickle, intervalMs, {}, {}, 0}; }
};

// One received request with what the stand-in made of it.
struct RecordedRequest : HttpRequest
{
    bool signatureChecked = false; // a built-in endpoint
    bool signatureValid = false;   // recomputed "sign" matched (also for custom routes)
    TokenStatus tokenStatus = TokenStatus::NotRequired;
    QString tokenUid;              // user of a valid token
    int responseStatus = 0;        // 0 when no answer was sent (silence, drop)
    int errorCode = -1;            // envelope code of a built-in answer, -1 otherwise
    qint64 receivedMs = 0;         // when it was read whole: monotonic ms, for gaps between requests
};

class StandinService : public QObject
{
    Q_OBJECT

public:
    explicit StandinService(QObject *parent = nullptr);
    ~StandinService() override;

    bool start(quint16 port = 0);
    // Closes the listener and every open connection; later requests are refused.
    void stop();
    bool isListening() const;
    quint16 port() const;

    QUrl rootUrl() const; // http://127.0.0.1:<port>/
    QUrl baseUrl() const; // http://127.0.0.1:<port>/index.php/

    SigningConfig &signing() { return m_backend.signing(); }
    StandinBackend &backend() { return m_backend; }

    // Routes match the method (empty: any) and the exact decoded path.
    void setRoute(const QByteArray &method, const QString &path, RouteHandler handler);
    void removeRoute(const QByteArray &method, const QString &path);
    QUrl serveBytes(const QString &path, const QByteArray &data,
                    const QByteArray &contentType = "application/octet-stream");
    QUrl serveFile(const QString &path, const QString &filePath,
                   const QByteArray &contentType = "application/octet-stream");
    QUrl serveGenerated(const QString &path, const GeneratedBody &body);

    // `times` < 0: until cleared; otherwise for that many requests.
    void setFault(const QString &endpointOrPath, const Fault &fault, int times = -1);
    // As setFault, for the requests whose form field `field` is `value`;
    // these come before the faults of the whole endpoint.
    void setFaultFor(const QString &endpointOrPath, const QString &field, const QString &value, const Fault &fault,
                     int times = -1);
    void clearFaults();
    // Sends the held answers of the endpoint or path; the number sent.
    int release(const QString &endpointOrPath);
    int heldCount() const;

    QList<RecordedRequest> requests() const { return m_log; }
    QList<RecordedRequest> requestsTo(const QString &endpointOrPath) const;
    RecordedRequest lastRequest(const QString &endpointOrPath) const;
    int requestCount(const QString &endpointOrPath = QStringLiteral("*")) const;
    // Endless answers whose connection is still open: the client has not
    // closed them (yet).
    int openFloods() const;
    int floodsStarted() const { return m_floodsStarted; }
    // Connections the client holds open now (those it has closed are not
    // counted, even before their end is read), and the most at once.
    int openConnections() const;
    int mostConnectionsOpen() const { return m_mostOpen; }
    int connectionsAccepted() const { return m_accepted; }
    void clearRequests() { m_log.clear(); }

signals:
    void requestReceived(const Standin::RecordedRequest &request);

private:
    struct Route { QByteArray method; QString path; RouteHandler handler; };
    struct ArmedFault { Fault fault; int remaining; };
    struct FieldFault { QString key; QString field; QString value; ArmedFault armed; };
    struct HeldAnswer { QString endpoint; QString path; QPointer<QTcpSocket> socket; HttpResponse response; };
    class Connection;

    void onNewConnection();
    void dispatch(QTcpSocket *socket, HttpRequest request);
    bool takeFault(const RecordedRequest &r, Fault *fault);
    HttpResponse answer(RecordedRequest &r);
    HttpResponse applyFault(const Fault &fault, const HttpResponse &normal);
    static QByteArray wire(const HttpResponse &response);
    static void send(QTcpSocket *socket, const HttpResponse &response);

    QTcpServer m_server;
    StandinBackend m_backend;
    QList<Route> m_routes;
    QHash<QString, ArmedFault> m_faults;
    QList<FieldFault> m_fieldFaults;
    QList<RecordedRequest> m_log;
    QList<QPointer<QTcpSocket>> m_sockets;
    QList<QPointer<QObject>> m_floods;
    QHash<QString, GeneratedBody> m_generated;
    QList<HeldAnswer> m_held;
    int m_floodsStarted = 0;
    int m_accepted = 0;
    int m_mostOpen = 0;
};

} // namespace Standin

Q_DECLARE_METATYPE(Standin::RecordedRequest)
