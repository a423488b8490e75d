/*
 * Registers a fixed set of guide pages and generated pictures on the service when constructed,
 * then hands out their URLs and request counts. Pages and pictures are tied together only by the
 * paths written into the HTML, so a path changed in one place must be changed in the other. The
 * slow pictures are the exception: they are registered when their page's URL is asked for.
 * Expected picture lists come from the same constants that are served.
 */
#include "standin/GuideSite.h"

#include "standin/StandinService.h"

namespace Standin {

namespace {

const GuideSite::Picture kA{QStringLiteral("a"), QSize(1432, 1000), 0xDC1E1E};
const GuideSite::Picture kB{QStringLiteral("b"), QSize(358, 100), 0x1EB43C};
const GuideSite::Picture kD{QStringLiteral("d"), QSize(716, 300), 0x1E3CDC};
const GuideSite::Picture kR1{QStringLiteral("r1"), QSize(716, 400), 0xC87814};
const GuideSite::Picture kR2{QStringLiteral("r2"), QSize(400, 100), 0x7814C8};

// The body is inserted as it stands, so callers pass finished markup.
QByteArray html(const QByteArray &body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>guide</title></head><body>" + body
        + "</body></html>";
}

} // namespace

// The text header is followed by three bytes per pixel, row after row; 358 x 100 makes 107400
// bytes of pixels.
QByteArray GuideSite::ppm(QSize size, quint32 rgb)
{
    QByteArray out = "P6\n" + QByteArray::number(size.width()) + ' ' + QByteArray::number(size.height()) + "\n255\n";
    // Red comes first: 0xDC1E1E becomes the bytes DC, 1E, 1E.
    const char pixel[3] = {char((rgb >> 16) & 0xFF), char((rgb >> 8) & 0xFF), char(rgb & 0xFF)};
    // The width is widened before multiplying so that the product is not computed in int.
    out.reserve(out.size() + qsizetype(size.width()) * size.height() * 3);
    for (qsizetype i = 0, n = qsizetype(size.width()) * size.height(); i < n; ++i)
        out.append(pixel, 3);
    return out;
}

GuideSite::GuideSite(StandinService &service) : m_service(service)
{
    for (const Picture &p : {kA, kB, kD})
        m_service.serveBytes(picturePath(p.name), ppm(p.size, p.rgb), "image/x-portable-pixmap");
    // These live below v2 so that "img/r1.ppm" resolves only against the redirect's target.
    // Against /guide/old.html it would become /guide/img/r1.ppm, which is not registered.
    for (const Picture &p : {kR1, kR2})
        m_service.serveBytes(QStringLiteral("/guide/v2/img/%1.ppm").arg(p.name), ppm(p.size, p.rgb),
                             "image/x-portable-pixmap");
    // Only the header of a giant: decoding it would need 14 GB.
    m_service.serveBytes(picturePath(QStringLiteral("giant")), "P6\n60000 60000\n255\n" + QByteArray(64, '\0'),
                         "image/x-portable-pixmap");

    // c.ppm is referenced but not registered, which makes it the missing picture. The last
    // reference is relative and spread over two lines; it resolves to /guide/img/d.ppm, the path
    // served above. Keep the order of a, b and d in step with mixedPictures().
    m_service.serveBytes(QStringLiteral("/guide/mixed.html"),
                         html("<p>Start</p>"
                              "<IMG SRC=\"/guide/img/a.ppm\" alt=\"first\">\n"
                              "<img class='x' src='/guide/img/b.ppm?w=716&amp;h=200'>\n"
                              "<img src=\"   \">\n"
                              "<img src=file:///etc/passwd>\n"
                              "<img src=\"qrc:/images/earphones.png\">\n"
                              "<img src=\"data:image/png;base64,iVBORw0KGgo=\">\n"
                              "<img width=10 src=/guide/img/c.ppm>\n"
                              "<img src=\"/guide/img/a.ppm\">\n"
                              "<img\n  src = 'img/d.ppm' />"),
                         "text/html; charset=utf-8");
    m_service.setRoute("GET", QStringLiteral("/guide/old.html"), [](const HttpRequest &) {
        HttpResponse r = HttpResponse::plain(302, "moved");
        r.headers.append(qMakePair(QByteArray("Location"), QByteArray("/guide/v2/index.html")));
        return r;
    });
    m_service.serveBytes(QStringLiteral("/guide/v2/index.html"),
                         html("<img src=\"img/r1.ppm\"><img src='./img/r2.ppm'>"), "text/html");
    // Neither of these two picture paths may ever be registered, or the page stops being the
    // all-missing case.
    m_service.serveBytes(QStringLiteral("/guide/missing.html"),
                         html("<img src=\"/guide/img/none1.ppm\"><img src=\"/guide/img/none2.ppm\">"), "text/html");
    m_service.serveBytes(QStringLiteral("/guide/empty.html"), html("<p>No pictures here.</p>"), "text/html");
    m_service.serveBytes(QStringLiteral("/guide/giant.html"),
                         html("<img src=\"/guide/img/giant.ppm\"><img src=\"/guide/img/d.ppm\">"), "text/html");
    m_service.serveBytes(QStringLiteral("/guide/silent.html"), html("<img src=\"/guide/img/a.ppm\">"), "text/html");
    m_service.setFault(QStringLiteral("/guide/silent.html"), Fault::silence());
    // This path gets only a fault and no served body, unlike the silent page.
    m_service.setFault(QStringLiteral("/guide/endless.html"), Fault::endlessBody());
    // The two pictures are registered in slowPicturesPage(), so take the address from there rather
    // than building it by hand.
    m_service.serveBytes(QStringLiteral("/guide/slow.html"),
                         html("<img src=\"/guide/slow/a.ppm\"><img src=\"/guide/slow/b.ppm\">"), "text/html");
}

QString GuideSite::picturePath(const QString &name) const
{
    return QStringLiteral("/guide/img/%1.ppm").arg(name);
}

// The path starts with a slash, so it replaces whatever path the root URL has.
QUrl GuideSite::pictureUrl(const QString &name) const
{
    return m_service.rootUrl().resolved(QUrl(picturePath(name)));
}

QUrl GuideSite::mixedPage() const { return m_service.rootUrl().resolved(QUrl("/guide/mixed.html")); }
QUrl GuideSite::redirectPage() const { return m_service.rootUrl().resolved(QUrl("/guide/old.html")); }
QUrl GuideSite::allMissingPage() const { return m_service.rootUrl().resolved(QUrl("/guide/missing.html")); }
QUrl GuideSite::noPicturesPage() const { return m_service.rootUrl().resolved(QUrl("/guide/empty.html")); }
QUrl GuideSite::giantPicturePage() const { return m_service.rootUrl().resolved(QUrl("/guide/giant.html")); }
QUrl GuideSite::silentPage() const { return m_service.rootUrl().resolved(QUrl("/guide/silent.html")); }
QUrl GuideSite::endlessPage() const { return m_service.rootUrl().resolved(QUrl("/guide/endless.html")); }

// Each call serves both pictures again and sets their delay again; the final argument of setFault
// limits it to one request per path.
QUrl GuideSite::slowPicturesPage(int delayMs)
{
    for (const Picture &p : {kA, kB}) {
        const QString path = QStringLiteral("/guide/slow/%1.ppm").arg(p.name);
        m_service.serveBytes(path, ppm(p.size, p.rgb), "image/x-portable-pixmap");
        m_service.setFault(path, Fault::delay(delayMs), 1);
    }
    return m_service.rootUrl().resolved(QUrl("/guide/slow.html"));
}

// Counts only paths below /guide/img, so fetches of the slow copies of a and b, or of r1 and r2,
// do not show up here.
int GuideSite::pictureRequests(const QString &name) const
{
    return m_service.requestCount(picturePath(name));
}

// Only the path is looked up; host and query of the given URL play no part.
int GuideSite::pageRequests(const QUrl &page) const
{
    return m_service.requestCount(page.path());
}

// Lists a once although the page refers to it twice, and leaves out c.
QList<GuideSite::Picture> GuideSite::mixedPictures()
{
    return {kA, kB, kD};
}

QList<GuideSite::Picture> GuideSite::redirectPictures()
{
    return {kR1, kR2};
}

} // namespace Standin
