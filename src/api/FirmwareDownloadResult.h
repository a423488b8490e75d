#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace EarphoneApi {

// Outcome of a blocking firmware download: the image, or why there is none.
struct FirmwareDownloadResult
{
    bool ok = false;
    QByteArray data;
    QString error;
};

} // namespace EarphoneApi

Q_DECLARE_METATYPE(EarphoneApi::FirmwareDownloadResult)
