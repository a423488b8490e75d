#include "app/window/BackgroundPicture.h"

BackgroundPicture::BackgroundPicture(const QString &path)
    : m_decoding(std::async(std::launch::async, [path] {
        // Converted here, so that QPixmap::fromImage need not convert again.
        return QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }))
{
}

// Joins the worker (std::future from std::async waits in its destructor).
BackgroundPicture::~BackgroundPicture() = default;

QPixmap BackgroundPicture::pixmap()
{
    if (!m_ready) {
        m_ready = true;
        m_pixmap = QPixmap::fromImage(m_decoding.get());
    }
    return m_pixmap;
}
