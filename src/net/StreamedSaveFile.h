#pragma once

#include <QSaveFile>

// The save file a streamed body is written to. It is open and written
// before it reaches the atomic writer, which then takes it as it is and
// only finishes it: flush, sync and commit. Tests derive from it for a file
// that writes slowly or fails.
class StreamedSaveFile : public QSaveFile
{
public:
    using QSaveFile::QSaveFile;
    bool open(OpenMode mode) override { return isOpen() || QSaveFile::open(mode); }
};
