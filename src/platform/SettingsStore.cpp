/*
 * Holds the settings in a map and saves whole copies of it on a writer thread. A change raises a
 * generation number and queues one submit on the store's thread; submit copies the map into the
 * pending slot and wakes the writer, which drafts, checks and writes it, then posts the outcome
 * back to finished for the signals. A flush submits directly and waits for the writer to catch up.
 * One mutex guards the map and its generations, another the hand-over to the writer; they are not
 * held together, so disk work does not block readers.
 */
#include "platform/SettingsStore.h"

#include "platform/BoundedFileReader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

using Values = QMap<QString, QVariant>;

// Returns false so that a failing step can fill the text and leave in one statement; error may be
// null.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Reads errno, so it has to run before another system call can change it.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// As QSettings: no leading or trailing slash, no empty group.
QString normalizedKey(const QString &key)
{
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        // A slash is skipped at the start and after another slash, so "/a//b/" becomes "a/b/" here
        // and "a/b" after the chop below. A key of slashes alone ends up empty.
        if (c == QLatin1Char('/') && (out.isEmpty() || out.endsWith(QLatin1Char('/'))))
            continue;
        out.append(c);
    }
    if (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

// What a value reads back as from an INI file: numbers and flags come back
// as text, a list of one as its element, an empty list as nothing.
QString readBackForm(const QVariant &v)
{
    if (!v.isValid())
        return QString();
    const int type = v.typeId();
    // The tag keeps bytes apart from text: the bytes "ab" give "@bytes:6162", which the plain text
    // "ab" does not match.
    if (type == QMetaType::QByteArray)
        return QStringLiteral("@bytes:") + QString::fromLatin1(v.toByteArray().toHex());
    if (type == QMetaType::QStringList || type == QMetaType::QVariantList) {
        const QVariantList list = v.toList();
        if (list.isEmpty())
            return QString();
        // A list holding only 5 and the text "5" it reads back as both give "5".
        if (list.size() == 1)
            return readBackForm(list.first());
        QStringList parts;
        for (const QVariant &item : list)
            parts.append(readBackForm(item));
        return QStringLiteral("@list:") + parts.join(QChar(0x1f));
    }
    if (v.canConvert<QString>())
        return v.toString();
    // A type without a text form is compared by its type name alone.
    return QStringLiteral("@type:") + QString::fromLatin1(v.metaType().name());
}

// A private scratch folder next to the settings file, else in the temporary
// folder (only for reading, when the settings folder does not take files).
std::unique_ptr<QTemporaryDir> scratchFolder(const QString &settingsPath, bool fallBackToTemp)
{
    const QFileInfo info(settingsPath);
    // For app.ini the folder is named like .app.ini-Ab12Cd. The sweep below looks for this same
    // pattern, so both must change together. The folder is deleted with its contents when the
    // returned object goes.
    auto dir = std::make_unique<QTemporaryDir>(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                               + QStringLiteral("-XXXXXX"));
    // The result can still be invalid, so callers check it before use.
    if (!dir->isValid() && fallBackToTemp)
        dir = std::make_unique<QTemporaryDir>();
    return dir;
}

// Scratch folders that a run ended mid-save (a crash, a power cut) left
// beside the settings file. One younger than this may be another copy's
// save under way.
constexpr qint64 kLeftScratchAgeSecs = 3600;

// On the writer thread: only a folder of the scratch name, owned by this
// user, old enough, and holding nothing but regular files is removed.
void sweepLeftScratch(const QString &settingsPath)
{
    const QFileInfo info(settingsPath);
    const QString prefix = QStringLiteral(".") + info.fileName() + QStringLiteral("-");
    QDir folder(info.absolutePath());
    const QStringList names =
        folder.entryList({prefix + QStringLiteral("??????")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat st {};
        // lstat does not follow a link, so a link to a folder is passed over. A folder changed
        // 3599 seconds ago is kept, and so is one whose time lies in the future, because the
        // difference is then negative.
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
            || now - qint64(st.st_mtime) < kLeftScratchAgeSecs)
            continue;
        QDir scratch(QString::fromLocal8Bit(path));
        bool onlyFiles = true;
        // The System flag also lists sockets, pipes and broken links, so that they count against
        // the removal instead of going unnoticed.
        const QFileInfoList entries = scratch.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                            | QDir::NoDotAndDotDot);
        // isFile follows links, hence the separate link test. An empty folder passes and goes
        // straight to rmdir, which refuses a folder that still has entries.
        for (const QFileInfo &entry : entries)
            onlyFiles = onlyFiles && entry.isFile() && !entry.isSymLink();
        if (!onlyFiles)
            continue;
        for (const QFileInfo &entry : entries)
            QFile::remove(entry.absoluteFilePath());
        ::rmdir(path.constData());
    }
}

// Qt's own INI reading, on a private copy of the bytes.
bool parseIni(const QByteArray &bytes, const QString &scratchPath, Values *out, QString *error)
{
    QFile copy(scratchPath);
    // Unbuffered, so a full disk shows in the write result itself; a short write counts as a
    // failure too.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || copy.write(bytes) != bytes.size() || !copy.flush())
        return fail(error, QStringLiteral("cannot copy the settings for reading: %1").arg(copy.errorString()));
    copy.close();
    QSettings ini(scratchPath, QSettings::IniFormat);
    const QStringList keys = ini.allKeys();
    for (const QString &key : keys)
        out->insert(key, ini.value(key));
    // Bad lines do not fail the load: the keys that did parse are kept and the result is still
    // true.
    if (ini.status() == QSettings::FormatError)
        qWarning() << "[Settings] the settings file has lines that do not parse; the rest is read";
    return true;
}

// Owned here and guarded by g_globalMutex, as is the flag that keeps the clean-up routine from
// being registered twice.
SettingsStore *g_global = nullptr;
bool g_globalRoutine = false;
std::mutex g_globalMutex;

// Runs when the application object is destroyed. Resetting the flag lets a later application
// object register the routine again.
void destroyGlobal()
{
    std::lock_guard<std::mutex> lock(g_globalMutex);
    delete g_global;
    g_global = nullptr;
    g_globalRoutine = false;
}

AtomicFileWriter::Result writeAtomically(const QString &path, const QByteArray &bytes)
{
    return AtomicFileWriter().write(path, bytes);
}

} // namespace

// Works on existing files as well as new ones and keeps their content. The folder directly holding
// the file is itself set to 0700, so the path should lie in a folder of the program's own.
bool prepareSettingsFile(const QString &path, QString *error)
{
    if (path.isEmpty())
        return fail(error, QStringLiteral("settings store has no file name"));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("cannot create settings folder %1").arg(folder));
    const QByteArray nativeFolder = QFile::encodeName(folder);
    if (::chmod(nativeFolder.constData(), S_IRWXU) != 0)
        return fail(error, QStringLiteral("cannot restrict settings folder %1: %2").arg(folder, systemError()));

    const QByteArray nativeFile = QFile::encodeName(path);
    // Without O_TRUNC the saved settings survive, and O_NOFOLLOW makes the open fail when the file
    // name is a symbolic link. The mode given here applies only to a new file, so fchmod sets it
    // for an existing one.
    const int fd = ::open(nativeFile.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return fail(error, QStringLiteral("cannot create settings file %1: %2").arg(path, systemError()));
    const bool restricted = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    // Taken before close, which may change errno.
    const QString chmodError = restricted ? QString() : systemError();
    ::close(fd);
    if (!restricted)
        return fail(error, QStringLiteral("cannot restrict settings file %1: %2").arg(path, chmodError));
    return true;
}

bool prepareSettingsStore(QString *error) { return prepareSettingsFile(SettingsStore::defaultFileName(), error); }

// --- the store ---------------------------------------------------------------

SettingsStore::SettingsStore(const QString &path, Options options, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_options(std::move(options))
{
    if (!m_options.writeFile)
        m_options.writeFile = writeAtomically;
    QString error;
    // A failure here is only logged; the read below is still tried.
    if (!prepareSettingsFile(m_path, &error))
        qWarning() << "[Settings]" << error;

    // No lock is needed while loading, because the writer has not started. The generations stay at
    // 0, so loading alone causes no save.
    const BoundedFileReader::Result read = BoundedFileReader(maxFileBytes).read(m_path);
    if (read.ok()) {
        const auto scratch = scratchFolder(m_path, true);
        if (!scratch->isValid())
            m_loadError = QStringLiteral("no scratch folder to read the settings in");
        else if (!parseIni(read.bytes, scratch->filePath(QStringLiteral("read.ini")), &m_values, &error))
            m_loadError = error;
    } else if (read.status != BoundedFileReader::Status::Missing) {
        m_loadError = read.error;
    }
    if (!m_loadError.isEmpty())
        qWarning() << "[Settings] starting without the saved settings:" << m_loadError;

    // Started last, since the writer uses the path and options at once.
    m_writer = std::thread([this] { runWriter(); });
}

SettingsStore::~SettingsStore()
{
    // Hands over changes whose queued submit has not run yet, and waits for them before the writer
    // is told to stop.
    flush();
    {
        std::lock_guard<std::mutex> lock(m_writerMutex);
        // Set under the mutex, so the writer cannot miss it between testing its condition and
        // going to sleep.
        m_stop = true;
    }
    m_wake.notify_one();
    m_writer.join();
}

SettingsStore &SettingsStore::global()
{
    std::lock_guard<std::mutex> lock(g_globalMutex);
    if (!g_global) {
        // The store belongs to the thread that makes this first call, and its queued saves and
        // signals run in that thread's event loop. Creating it under the lock gives callers racing
        // here the same store.
        g_global = new SettingsStore(defaultFileName());
        if (!g_globalRoutine && QCoreApplication::instance()) {
            qAddPostRoutine(destroyGlobal);
            g_globalRoutine = true;
        }
    }
    return *g_global;
}

SettingsStore &SettingsStore::reopenGlobal(Options options)
{
    std::unique_lock<std::mutex> lock(g_globalMutex);
    SettingsStore *old = g_global;
    g_global = nullptr;
    lock.unlock();
    // The old store writes its last state before the new one reads, so a store reopened at the
    // same path sees those values. References to the old store are dead from here on.
    delete old;
    lock.lock();
    g_global = new SettingsStore(defaultFileName(), std::move(options));
    if (!g_globalRoutine && QCoreApplication::instance()) {
        qAddPostRoutine(destroyGlobal);
        g_globalRoutine = true;
    }
    return *g_global;
}

QString SettingsStore::defaultFileName()
{
    // Built only to ask Qt for the path; no setting is read or written through it.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                     QCoreApplication::applicationName())
        .fileName();
}

QVariant SettingsStore::value(const QString &key, const QVariant &defaultValue) const
{
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    return m_values.value(normalizedKey(key), defaultValue);
}

bool SettingsStore::contains(const QString &key) const
{
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    return m_values.contains(normalizedKey(key));
}

QStringList SettingsStore::allKeys() const
{
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    return m_values.keys();
}

void SettingsStore::setValue(const QString &key, const QVariant &value)
{
    const QString k = normalizedKey(key);
    // A key such as "/" names nothing and is ignored.
    if (k.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_valuesMutex);
        const auto it = m_values.constFind(k);
        // The type is compared too, because a QVariant can equal one of another type after
        // conversion. A number 5 set over the text "5" loaded from the file therefore counts as a
        // change.
        if (it != m_values.constEnd() && it->metaType() == value.metaType() && *it == value)
            return;
        m_values.insert(k, value);
    }
    // Called after the lock is released, since changed takes the same mutex, which is not
    // recursive.
    changed();
}

void SettingsStore::remove(const QString &key)
{
    const QString k = normalizedKey(key);
    {
        std::lock_guard<std::mutex> lock(m_valuesMutex);
        // With the slash added, removing "a" takes "a/b" but leaves "ab".
        const QString below = k + QLatin1Char('/');
        bool any = false;
        for (auto it = m_values.begin(); it != m_values.end();) {
            if (k.isEmpty() || it.key() == k || it.key().startsWith(below)) {
                it = m_values.erase(it);
                any = true;
            } else {
                ++it;
            }
        }
        // Removing what is not there causes no save.
        if (!any)
            return;
    }
    changed();
}

void SettingsStore::clear() { remove(QString()); }

// Every change of one turn of the event loop goes into one save.
void SettingsStore::changed()
{
    {
        std::lock_guard<std::mutex> lock(m_valuesMutex);
        ++m_changeGeneration;
        // Three changes in a row raise the generation three times but queue one submit, which then
        // copies the map with all three in it.
        if (m_submitQueued)
            return;
        m_submitQueued = true;
    }
    QMetaObject::invokeMethod(this, [this] { submit(false); }, Qt::QueuedConnection);
}

void SettingsStore::submit(bool again)
{
    Values snapshot;
    quint64 generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_valuesMutex);
        // Cleared before the early return; otherwise later changes would find it set and no longer
        // queue a save.
        m_submitQueued = false;
        // A submit still queued after a flush finds its generation already handed over and does
        // nothing. With again set, the same state is sent once more.
        if (!again && m_changeGeneration == m_submittedGeneration)
            return;
        snapshot = m_values;
        generation = m_changeGeneration;
        m_submittedGeneration = generation;
    }
    {
        std::lock_guard<std::mutex> lock(m_writerMutex);
        // Replaces a snapshot the writer has not taken yet.
        m_pending = snapshot;
        m_pendingGeneration = generation;
        ++m_requested;
    }
    m_wake.notify_one();
}

bool SettingsStore::flush(QString *error)
{
    submit(false);
    quint64 generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_valuesMutex);
        generation = m_changeGeneration;
    }
    std::unique_lock<std::mutex> lock(m_writerMutex);
    // Every request has ended, including those folded into a later save. With no change since
    // opening, both generations are 0 and the result is true without a write.
    m_idle.wait(lock, [this] { return m_ended == m_requested; });
    if (m_onDiskGeneration != generation) {
        // The last try failed: one more, now that the program ends.
        lock.unlock();
        submit(true);
        lock.lock();
        m_idle.wait(lock, [this] { return m_ended == m_requested; });
    }
    // Copied under the lock, so that the outcome and the generation on disk belong together.
    const Outcome outcome = m_lastOutcome;
    const bool ok = m_onDiskGeneration == generation;
    // Released before finished runs, because its signals may lead to slots that use the store.
    lock.unlock();
    // Off the store's thread the queued outcome tells it.
    if (outcome.request > 0 && QThread::currentThread() == thread())
        finished(outcome);
    if (!ok && error)
        *error = outcome.error;
    return ok;
}

void SettingsStore::runWriter()
{
    // Done before the mutex is taken, so submits are not held up; the first save starts after it.
    sweepLeftScratch(m_path);
    std::unique_lock<std::mutex> lock(m_writerMutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_taken < m_requested; });
        // A stop counts only when no request is open, so a save asked for before the stop is still
        // made.
        if (m_taken == m_requested)
            return;
        // Only the newest state: the ones asked for meanwhile are in it.
        const Values snapshot = m_pending;
        // If requests 2 and 3 arrive while 1 is being saved, the next turn takes 3, and 2 gets no
        // outcome of its own.
        m_taken = m_requested;
        Outcome outcome;
        outcome.request = m_taken;
        outcome.generation = m_pendingGeneration;
        // Unlocked during the save so that submits can go on; save uses only its snapshot and the
        // path and options, which stay as constructed.
        lock.unlock();
        const Outcome saved = save(snapshot);
        outcome.ok = saved.ok;
        outcome.error = saved.error;
        lock.lock();
        // A failed save leaves the old number, which is how flush sees that the newest state is
        // not on disk.
        if (outcome.ok)
            m_onDiskGeneration = outcome.generation;
        m_lastOutcome = outcome;
        m_ended = outcome.request;
        m_idle.notify_all();
        QMetaObject::invokeMethod(this, [this, outcome] { finished(outcome); }, Qt::QueuedConnection);
    }
}

// On the writer thread. Qt writes its INI form into a scratch file; that
// file is read back and compared with the state, because Qt's own save
// reports no failed write; only then do the bytes go to the settings file
// through the checked writer.
SettingsStore::Outcome SettingsStore::save(const Values &values) const
{
    Outcome outcome;
    const auto scratch = scratchFolder(m_path, false);
    if (!scratch->isValid()) {
        outcome.error = QStringLiteral("cannot write in the settings folder %1: %2")
                            .arg(QFileInfo(m_path).absolutePath(), scratch->errorString());
        return outcome;
    }
    const QString draft = scratch->filePath(QStringLiteral("draft.ini"));
    {
        // The inner block closes Qt's settings object before the draft is read. The explicit sync
        // makes Qt write now, so that its status can be tested.
        QSettings ini(draft, QSettings::IniFormat);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            ini.setValue(it.key(), it.value());
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            outcome.error = QStringLiteral("cannot write the settings draft in %1").arg(scratch->path());
            return outcome;
        }
    }
    // Uses the same size cap as opening, so a state too large to be loaded again is refused here
    // and the settings file stays as it was.
    const BoundedFileReader::Result read = BoundedFileReader(maxFileBytes).read(draft);
    QByteArray bytes;
    // With no values Qt may create no draft at all; that is a valid empty state, and the settings
    // file is then written empty.
    if (read.ok())
        bytes = read.bytes;
    else if (!(read.status == BoundedFileReader::Status::Missing && values.isEmpty())) {
        outcome.error = QStringLiteral("cannot read the settings draft back: %1").arg(read.error);
        return outcome;
    }

    Values check;
    QString error;
    if (!parseIni(bytes, scratch->filePath(QStringLiteral("check.ini")), &check, &error)) {
        outcome.error = error;
        return outcome;
    }
    // Equal counts, with each key found below, mean the draft has neither lost nor gained a key.
    if (check.size() != values.size()) {
        outcome.error = QStringLiteral("the settings draft holds %1 of %2 keys").arg(check.size()).arg(values.size());
        return outcome;
    }
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const auto found = check.constFind(it.key());
        // Compared in read-back form because types are lost in the file: a number 5 returns as the
        // text "5" and must still match.
        if (found == check.constEnd() || readBackForm(*found) != readBackForm(it.value())) {
            outcome.error = QStringLiteral("the settings draft does not hold %1 as set").arg(it.key());
            return outcome;
        }
    }

    const AtomicFileWriter::Result written = m_options.writeFile(m_path, bytes);
    if (!written.ok) {
        outcome.error = written.error.isEmpty() ? QStringLiteral("cannot write %1").arg(m_path) : written.error;
        return outcome;
    }
    // A new file gets the mode of the user's umask: the signing key is in it.
    ::chmod(QFile::encodeName(m_path).constData(), S_IRUSR | S_IWUSR);
    outcome.ok = true;
    return outcome;
}

void SettingsStore::finished(const Outcome &outcome)
{
    // After a flush on the store's thread the same outcome arrives again from the queue; its
    // request number is no longer higher, so it is dropped. Requests count from 1, so the first
    // one passes.
    if (outcome.request <= m_handledRequest)
        return;
    m_handledRequest = outcome.request;
    if (outcome.ok) {
        m_failureTold = false;
        emit saved();
        return;
    }
    qWarning() << "[Settings] save failed:" << outcome.error;
    if (m_failureTold)
        return;
    // Set before the signal, so a slot that triggers another failing save is not told again; a
    // save that works resets it.
    m_failureTold = true;
    emit saveFailed(outcome.error);
}

} // namespace Platform
