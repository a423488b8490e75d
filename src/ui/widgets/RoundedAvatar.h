#pragma once

#include <QPixmap>
#include <QSize>

// `source` scaled to cover a square of the smaller side of `size`, cut to a
// circle; the title bar's avatar and the profile page's share it.
QPixmap roundedAvatar(const QPixmap &source, const QSize &size);
