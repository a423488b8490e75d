/*
 * Makes the service records, some lists of them and the enums known to Qt's meta-type system, so
 * that signals carrying them can be queued between threads; the call belongs before the first such
 * delivery.
 */
#include "api/ApiMetaTypes.h"

#include "api/CloudEQItem.h"
#include "api/CloudEQOperation.h"
#include "api/EQCategory.h"
#include "api/EQEffect.h"
#include "api/FirmwareDownloadResult.h"
#include "api/LoginResponse.h"
#include "api/PcFirmwareInfoResult.h"
#include "api/SignAlgorithm.h"
#include "api/UserInfo.h"

#include <QList>

namespace EarphoneApi {

void registerApiMetaTypes()
{
    qRegisterMetaType<EarphoneApi::UserInfo>();
    qRegisterMetaType<EarphoneApi::LoginResponse>();
    qRegisterMetaType<EarphoneApi::EQEffect>();
    // A list is a separate type to Qt, so it is registered beside its element.
    qRegisterMetaType<QList<EarphoneApi::EQEffect>>();
    qRegisterMetaType<EarphoneApi::EQCategory>();
    qRegisterMetaType<QList<EarphoneApi::EQCategory>>();
    qRegisterMetaType<EarphoneApi::CloudEQItem>();
    qRegisterMetaType<QList<EarphoneApi::CloudEQItem>>();
    qRegisterMetaType<EarphoneApi::CloudEQOperation>();
    qRegisterMetaType<EarphoneApi::PcFirmwareInfoResult>();
    qRegisterMetaType<EarphoneApi::FirmwareDownloadResult>();
    qRegisterMetaType<EarphoneApi::SignAlgorithm>();
}

} // namespace EarphoneApi
