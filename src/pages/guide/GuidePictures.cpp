/*
 * Finds the pictures a guide page refers to and decodes their bytes within the guide's limits.
 * Addresses are matched in the HTML text by a regular expression, resolved against the page's
 * address, then filtered by isGuideFetchable, which can also be used alone to check redirect
 * targets.
 */
#include "pages/guide/GuidePictures.h"

#include "pages/guide/GuideLimits.h"
#include "ui/net/ServicePicture.h"

#include <QRegularExpression>
#include <QSet>

bool isGuideFetchable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host(QUrl::FullyDecoded).isEmpty();
}

QList<QUrl> extractGuidePictureUrls(const QByteArray &html, const QUrl &base)
{
    static const QRegularExpression imgSrc(
        QStringLiteral(R"re(<img\b[^>]*\bsrc\s*=\s*(?:"([^"]+)"|'([^']+)'|([^>\s]+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(html);
    QList<QUrl> out;
    QSet<QString> seen;
    // The limit counts addresses kept, so duplicates and refused ones do not use it up.
    for (auto it = imgSrc.globalMatch(text); it.hasNext() && out.size() < GuideLimits::kMaxPictures;) {
        const QRegularExpressionMatch m = it.next();
        QString src;
        // Only one of the three quoting forms matches per element; the other groups come back
        // empty.
        for (int group = 1; group <= 3 && src.isEmpty(); ++group)
            src = m.captured(group).trimmed();
        if (src.isEmpty())
            continue;
        src.replace(QLatin1String("&amp;"), QLatin1String("&"));
        const QUrl url = base.resolved(QUrl(src, QUrl::TolerantMode));
        if (!url.isValid() || url.scheme().isEmpty() || !isGuideFetchable(url))
            continue;
        // Comparing the resolved form makes a relative and an absolute spelling of one address
        // count as the same picture.
        const QString key = url.toString(QUrl::FullyEncoded);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.append(url);
    }
    return out;
}

ServicePictureLimits guidePictureLimits()
{
    return {GuideLimits::kMaxPictureSide, GuideLimits::kMaxPicturePixels};
}

QImage readGuidePicture(const QByteArray &bytes)
{
    return ServicePicture::decode(bytes, {}, Qt::KeepAspectRatio, guidePictureLimits());
}
