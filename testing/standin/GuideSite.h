#pragma once

// Usage-guide pages and their pictures on a stand-in service. The pages
// reference pictures in every form a guide page may use; the pictures are
// binary PPM files written here byte by byte.
//
//     Standin::GuideSite site(service);
//     content.load(site.mixedPage());      // a, b, d shown; c missing
//     site.pictureRequests("a");           // how often "a" was fetched

#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>

namespace Standin {

class StandinService;

class GuideSite
{
public:
    struct Picture
    {
        QString name;
        QSize size;
        quint32 rgb; // 0xRRGGBB
    };

    explicit GuideSite(StandinService &service);

    // Double-quoted, single-quoted (with "&amp;"), bare and upper-case
    // references, a duplicate, a blank src, file:, qrc: and data: sources,
    // and one missing picture: the pictures a, b and d load.
    QUrl mixedPage() const;
    // Redirects to a page in another folder whose relative references only
    // resolve against the final address (pictures r1, r2).
    QUrl redirectPage() const;
    // Every picture missing.
    QUrl allMissingPage() const;
    // A page without any img element.
    QUrl noPicturesPage() const;
    // One normal picture and one whose header claims 60000 x 60000 pixels.
    QUrl giantPicturePage() const;
    // A page that never answers.
    QUrl silentPage() const;
    // A page whose body never ends.
    QUrl endlessPage() const;
    // Pictures a and b; their first requests are answered after `delayMs`,
    // later ones at once.
    QUrl slowPicturesPage(int delayMs);

    QUrl pictureUrl(const QString &name) const;
    int pictureRequests(const QString &name) const;
    int pageRequests(const QUrl &page) const;

    // The pictures a page shows, in order.
    static QList<Picture> mixedPictures();
    static QList<Picture> redirectPictures();

    // A binary PPM (P6) of one colour.
    static QByteArray ppm(QSize size, quint32 rgb);

private:
    QString picturePath(const QString &name) const;

    StandinService &m_service;
};

} // namespace Standin
