/*
 * Opens a save file, writes the serialised document in one go and commits it, returning at the
 * first failing step with the reason in the result.
 */
#include "eq/EQAtomicJsonWriter.h"

#include <QJsonDocument>

EQAtomicJsonWriter::EQAtomicJsonWriter(SaveFileFactory factory)
    : m_factory(std::move(factory))
{
}

EQSaveResult EQAtomicJsonWriter::write(const QString &path, const QJsonObject &document) const
{
    EQSaveResult result;
    result.path = path;
    // A factory that is set has to return a file, since the pointer is used at once.
    std::unique_ptr<QSaveFile> file = m_factory ? m_factory(path) : std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) {
        result.error = QStringLiteral("cannot open %1 for writing: %2").arg(path, file->errorString());
        return result;
    }
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
    const qint64 written = file->write(bytes);
    // A failed write returns -1, which differs from the size too and lands here.
    if (written != bytes.size()) {
        result.error = QStringLiteral("short write to %1 (%2 of %3 bytes): %4")
                           .arg(path)
                           .arg(written)
                           .arg(bytes.size())
                           .arg(file->errorString());
        file->cancelWriting();
        return result;
    }
    // By default QSaveFile replaces the target only in commit().
    if (!file->commit()) {
        result.error = QStringLiteral("cannot commit %1: %2").arg(path, file->errorString());
        return result;
    }
    result.ok = true;
    return result;
}
