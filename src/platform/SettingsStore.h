#pragma once

#include "platform/AtomicFileWriter.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Platform {

// Prepares the program's settings store (the INI file QSettings uses for the
// current organization and application): its folder is created with mode
// 0700 and the file with mode 0600, because it holds the signing key. Call
// after QSettings::setDefaultFormat(QSettings::IniFormat) and before the
// first write. False, with `error` filled, when a step fails.
bool prepareSettingsStore(QString *error = nullptr);
// The same for the settings file at `path`.
bool prepareSettingsFile(const QString &path, QString *error = nullptr);

// The program's settings, held in memory. The file is read once, when the
// store opens, within a size cap; from then on every change is saved by one
// writer thread, so the thread that changes a setting never waits on the
// disk. Changes that come while a save runs are folded into the next one:
// the newest state wins. The file keeps Qt's INI format and keys, written to
// a scratch file, checked, then put in place through the atomic writer, so a
// failed save leaves the old file as it was and is reported once.
class SettingsStore : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // How the checked bytes reach the file; tests make it slow or failing.
        std::function<AtomicFileWriter::Result(const QString &path, const QByteArray &bytes)> writeFile;
    };

    // A settings file larger than this is not read.
    static constexpr qint64 maxFileBytes = 16 * 1024 * 1024;

    explicit SettingsStore(const QString &path, Options options = {}, QObject *parent = nullptr);
    // Writes the last state, then ends the writer.
    ~SettingsStore() override;

    // The program's store: the INI file of the current organization and
    // application (QSettings' user-scope INI path), opened on first use and
    // saved when the application object goes.
    static SettingsStore &global();
    // Saves and closes the program's store and opens it again at the current
    // path, with `options`; for a program or test that moves its settings.
    static SettingsStore &reopenGlobal(Options options = {});
    static QString defaultFileName();

    QString fileName() const { return m_path; }
    // Why the file could not be read at start; empty when it was read or
    // was not there.
    QString loadError() const { return m_loadError; }

    QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    bool contains(const QString &key) const;
    QStringList allKeys() const;
    void setValue(const QString &key, const QVariant &value);
    // The key and every key below it ("group/..."); an empty key clears all.
    void remove(const QString &key);
    void clear();

    // Waits until the newest state is on disk (or failed to get there): for
    // the end of the program, for a record that must be on disk before a
    // risky step (off the GUI thread), and for tests. True when it is saved.
    bool flush(QString *error = nullptr);
    bool lastSaveFailed() const { return m_failureTold; }

signals:
    // A save failed; the settings stay in memory and the next save that
    // works writes them all. Told once until a save works again.
    void saveFailed(const QString &error);
    // A save reached the disk.
    void saved();

private:
    struct Outcome
    {
        quint64 request = 0;
        quint64 generation = 0; // of the state it tried to save
        bool ok = false;
        QString error;
    };

    void changed();
    void submit(bool again);
    void runWriter();
    Outcome save(const QMap<QString, QVariant> &values) const;
    void finished(const Outcome &outcome);

    const QString m_path;
    Options m_options;
    QString m_loadError;

    mutable std::mutex m_valuesMutex;
    QMap<QString, QVariant> m_values;
    quint64 m_changeGeneration = 0;    // of m_values
    quint64 m_submittedGeneration = 0; // last handed to the writer
    quint64 m_handledRequest = 0;      // newest outcome seen on this thread
    bool m_submitQueued = false;
    bool m_failureTold = false;

    // Shared with the writer thread.
    std::mutex m_writerMutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QMap<QString, QVariant> m_pending;
    quint64 m_pendingGeneration = 0;
    quint64 m_requested = 0; // saves asked for
    quint64 m_taken = 0;     // saves the writer has started
    quint64 m_ended = 0;     // saves the writer has ended
    quint64 m_onDiskGeneration = 0;
    Outcome m_lastOutcome;
    bool m_stop = false;
    std::thread m_writer;
};

} // namespace Platform
