/*
 * Walks the artwork table, drawing each entry, encoding it as PNG in memory and writing it out;
 * the first failure ends the run with code 1 and leaves earlier files in place.
 */
#include "Artwork.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

// Renders the program's pictures into the folder given as the only argument.
// Run by the build; the pictures are compiled into the resources.
int main(int argc, char *argv[])
{
    // Qt reads this when the application object is constructed, so it must come first; it lets the
    // build run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: kavro_artwork <output folder>\n";
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        err << "cannot create " << out.path() << "\n";
        return 1;
    }
    for (const Artwork &art : allArtwork()) {
        const QImage image = art.draw();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, "PNG")) {
            err << "cannot render " << art.resourceName << "\n";
            return 1;
        }
        const QByteArray bytes = art.fileName.endsWith(QLatin1String(".ico")) ? iconFileFromPng(png) : png;
        QFile file(out.filePath(art.fileName));
        // A short write counts as a failure too, so a truncated picture stops the build.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            err << "cannot write " << file.fileName() << "\n";
            return 1;
        }
    }
    return 0;
}
