#pragma once

#include <QImage>
#include <QString>
#include <QVector>

// One picture of the program: the resource name it is served under and
// the function that draws it.
struct Artwork
{
    QString resourceName; // e.g. "images/Group dongle.png"
    QString fileName;     // what the build writes, without spaces or '#'
    QImage (*draw)();
};

const QVector<Artwork> &allArtwork();

// The icon file: a single 256x256 PNG wrapped in an ICO container.
QByteArray iconFileFromPng(const QByteArray &png);
