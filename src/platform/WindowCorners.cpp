/*
 * Neither argument is looked at, so even a null window is accepted.
 */
#include "platform/WindowCorners.h"

namespace Platform {

void setRoundedWindowCorners(QWindow *, bool) {}

} // namespace Platform
