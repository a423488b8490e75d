/*
 * Answers update requests by calling onStart, then onError with "not available", and ending with
 * false. The shared coroutine takes the callback table by value, because it starts suspended and
 * runs after the function that created it has returned.
 */
#include "libcorant/Procedures.h"

namespace Corant {

namespace {

Task notAvailable(OtaCallbacks cb)
{
    if (cb.onStart)
        cb.onStart(cb.userData);
    if (cb.onError)
        cb.onError(cb.userData, CORANT_ERROR_STEP, "not available");
    co_return false;
}

} // namespace

Task readOnlineDeviceTask(Executor &, ReadOnlineCallbacks)
{
    co_return false;
}

Task otaUpdateClientTask(Executor &, int, ImageView, bool, bool, OtaCallbacks callbacks)
{
    return notAvailable(callbacks);
}

Task otaUpdateDongleTask(Executor &, int, ImageView, bool, bool, OtaCallbacks callbacks, bool *)
{
    return notAvailable(callbacks);
}

Task otaDonglePostStageTask(Executor &, int, ImageView, bool, OtaCallbacks callbacks)
{
    return notAvailable(callbacks);
}

} // namespace Corant
