#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

#include <future>

// The window's shared background picture, decoded on a worker thread while
// the widgets are built: a full-window PNG is the largest single cost before
// the first frame. The pixmap is made on the GUI thread at the first ask.
class BackgroundPicture
{
public:
    explicit BackgroundPicture(const QString &path);
    ~BackgroundPicture();

    QPixmap pixmap();

private:
    std::future<QImage> m_decoding;
    QPixmap m_pixmap;
    bool m_ready = false;
};
