#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QUrl>

struct ServicePictureLimits;

// The picture addresses of a guide page's img elements, in document order
// without duplicates, resolved against the page's final address. Only http
// and https addresses are kept (a page never makes the program read local
// files or resources), at most GuideLimits::kMaxPictures of them.
QList<QUrl> extractGuidePictureUrls(const QByteArray &html, const QUrl &base);

// Whether an address may be fetched for the guide.
bool isGuideFetchable(const QUrl &url);

// The guide's bounds on a picture's header (GuideLimits).
ServicePictureLimits guidePictureLimits();
// Decodes one raster picture, refusing before any allocation a picture whose
// header promises more pixels than GuideLimits allows, or gives no size at
// all; see ServicePicture for the formats refused.
QImage readGuidePicture(const QByteArray &bytes);
