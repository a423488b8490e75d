#pragma once

#include "eq/EQSaveResult.h"

#include <QJsonObject>
#include <QSaveFile>

#include <functional>
#include <memory>

// Writes a JSON document as indented UTF-8 through QSaveFile, checking
// every step, so a failed write leaves the previous file as it was.
class EQAtomicJsonWriter
{
public:
    // Tests hand in a save file that fails part way.
    using SaveFileFactory = std::function<std::unique_ptr<QSaveFile>(const QString &path)>;

    explicit EQAtomicJsonWriter(SaveFileFactory factory = {});

    EQSaveResult write(const QString &path, const QJsonObject &document) const;

private:
    SaveFileFactory m_factory;
};
