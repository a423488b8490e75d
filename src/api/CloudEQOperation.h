#pragma once

#include <QMetaType>

namespace EarphoneApi {

// The "operate" value of a cloud preset operation.
enum class CloudEQOperation : int {
    Download = 1,
    Like = 2,
    Collect = 3,
};

} // namespace EarphoneApi

Q_DECLARE_METATYPE(EarphoneApi::CloudEQOperation)
