#pragma once

#include <QMetaType>

namespace EarphoneApi {

// How the "sign" header of a request is computed.
enum class SignAlgorithm : int {
    HmacSha1 = 0,
    KeyPlusTimestampHmac = 1,
    Md5Timestamp = 2,
    CustomFormula = 3,
    FixedValue = 4,
    None = 5,
};

} // namespace EarphoneApi

Q_DECLARE_METATYPE(EarphoneApi::SignAlgorithm)
