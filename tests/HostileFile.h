#pragma once

// What may stand where the program expects one of its own files: a named
// pipe (or a link to one), a link to an endless device, a folder, a file
// over the reader's cap. A data table names the kinds; make() puts one in
// place.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>

#include <sys/stat.h>

namespace HostileFile {

// One row per kind, in the column "kind".
inline void addRows(const QStringList &kinds)
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : kinds) {
        const char *name = kind == "fifo"        ? "named pipe"
                         : kind == "fifo-link"   ? "link to a named pipe"
                         : kind == "zero"        ? "link to /dev/zero"
                         : kind == "urandom"     ? "link to /dev/urandom"
                         : kind == "folder"      ? "folder"
                         : kind == "large"       ? "over the cap"
                                                 : "?";
        QTest::newRow(name) << kind;
    }
}

// Puts `kind` at `path`; a linked pipe lives beside it under another name,
// a file over the cap holds `largeBytes` zero bytes (sparse).
inline bool make(const QString &kind, const QString &path, qint64 largeBytes = 0)
{
    if (kind == "fifo")
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == "fifo-link") {
        const QString pipe = path + QStringLiteral(".pipe-target");
        return ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0 && QFile::link(pipe, path);
    }
    if (kind == "zero" || kind == "urandom")
        return QFile::link(QStringLiteral("/dev/") + kind, path);
    if (kind == "folder")
        return QDir().mkpath(path);
    if (kind == "large") {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.resize(largeBytes);
    }
    return false;
}

} // namespace HostileFile
