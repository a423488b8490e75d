#pragma once

namespace EarphoneApi {

// Registers the service records for queued signals and QVariant; cheap to
// call more than once.
void registerApiMetaTypes();

} // namespace EarphoneApi
