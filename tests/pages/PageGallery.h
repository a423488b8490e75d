#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

// Grabs of the device pages go to build/gallery/pages for a person to look at.
inline QString pageGalleryFile(const QString &name)
{
    const QString dir = QStringLiteral(KAVRO_GALLERY_DIR) + QStringLiteral("/pages");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

inline QImage grabToGallery(QWidget *widget, const QString &name)
{
    const QImage image = widget->grab().toImage();
    image.save(pageGalleryFile(name));
    return image;
}

// The widget painted alone onto transparent pixels (no parent background).
inline QImage renderAlone(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
