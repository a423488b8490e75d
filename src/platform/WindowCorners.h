#pragma once

class QWindow;

namespace Platform {

// Asks the window manager for rounded corners on a frameless window that
// is not maximized. Linux window managers offer no such request: the
// program draws its own border, so this does nothing here.
void setRoundedWindowCorners(QWindow *window, bool rounded);

} // namespace Platform
