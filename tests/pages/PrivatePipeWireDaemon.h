#pragma once

#include "pages/PulseClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <vector>

// The same stand-in as PrivatePulseDaemon, served by PipeWire through its
// PulseAudio server: a session bus, pipewire, the session manager and
// pipewire-pulse of one test alone, in a temporary folder, the two null
// sinks and the null source loaded through pactl. Stopped by the pids it
// started.
class PrivatePipeWireDaemon
{
public:
    static bool installed()
    {
        for (const char *tool : {"dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                return false;
        return true;
    }

    bool start(const QStringList & = {})
    {
        if (!m_dir.isValid() || !installed())
            return false;
        const QString conf = m_dir.path() + QStringLiteral("/pipewire/pipewire-pulse.conf.d");
        QDir().mkpath(conf);
        QFile f(conf + QStringLiteral("/socket.conf"));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QStringLiteral("pulse.properties = { server.address = [ \"%1\" ] }\n").arg(server()).toUtf8());
        f.close();
        // A restart in the same folder finds the sockets of the last run:
        // each one is waited for afresh, so that no client starts before
        // its server listens (the session manager gives up at once then).
        const QString bus = m_dir.path() + QStringLiteral("/bus");
        const QString core = m_dir.path() + QStringLiteral("/pipewire-0");
        for (const QString &stale : {socket(), bus, core})
            QFile::remove(stale);
        if (!launch(QStringLiteral("dbus-daemon"),
                    {"--session", "--nofork", QStringLiteral("--address=unix:path=%1").arg(bus)}))
            return fail("dbus-daemon did not start");
        if (!waitFor([&] { return QFile::exists(bus); }))
            return fail("no session bus");
        if (!launch(QStringLiteral("pipewire"), {}))
            return fail("pipewire did not start");
        if (!waitFor([&] { return QFile::exists(core); }))
            return fail("pipewire does not listen");
        if (!launch(QStringLiteral("wireplumber"), {}) || !launch(QStringLiteral("pipewire-pulse"), {}))
            return fail("wireplumber or pipewire-pulse did not start");
        if (!waitFor([this] { return QFile::exists(socket()) && pactl({"info"}).contains("Server Name"); }))
            return fail("pipewire-pulse does not answer");
        pactl({"load-module", "module-null-sink", "sink_name=hs",
               "sink_properties=device.description=Headset device.vendor.id=0124 device.product.id=ef01 "
               "device.bus=usb"});
        pactl({"load-module", "module-null-sink", "sink_name=other"});
        addMicrophone(QStringLiteral("mic"));
        // The session manager picks the default sink; one that quit early
        // (it does not wait for a slow server) is started again.
        return waitFor([this] {
                   if (!sessionManagerRunning())
                       launch(QStringLiteral("wireplumber"), {});
                   pactl({"set-default-sink", "hs"});
                   return pactl({"info"}).contains("Default Sink: hs");
               })
            || fail("the default sink stays unset");
    }

    // This server has no null source: a null node of the source class.
    bool addMicrophone(const QString &name)
    {
        return !pactl({"load-module", "module-null-sink", QStringLiteral("sink_name=%1").arg(name),
                       "media.class=Audio/Source/Virtual", "sink_properties=device.description=Microphone"})
                    .trimmed()
                    .isEmpty();
    }

    // The PulseAudio server stops answering (and answers again) while its
    // socket stays open: SIGSTOP, SIGCONT.
    void pause() { signalServer(SIGSTOP); }
    void resume() { signalServer(SIGCONT); }

    // The session manager alone, stopped and started again: without it the
    // server lists its sinks but new connections are told of no default.
    void stopSessionManager()
    {
        for (const auto &p : m_processes)
            if (p->program() == QLatin1String("wireplumber") && p->state() != QProcess::NotRunning) {
                ::kill(pid_t(p->processId()), SIGTERM);
                if (!p->waitForFinished(3000))
                    p->kill();
            }
    }
    bool startSessionManager()
    {
        return launch(QStringLiteral("wireplumber"), {}) && waitFor([this] {
                   pactl({"set-default-sink", "hs"});
                   return pactl({"info"}).contains("Default Sink: hs");
               });
    }

    // The server's indexes of the connections now open whose application
    // is `name`.
    QList<int> clients(const QString &name) const
    {
        QList<int> out;
        int index = -1;
        const QString property = QStringLiteral("application.name = \"%1\"").arg(name);
        for (const QString &line : pactl({"list", "clients"}).split('\n')) {
            if (line.startsWith(QLatin1String("Client #")))
                index = line.mid(8).toInt();
            else if (line.trimmed() == property && index >= 0)
                out << index;
        }
        return out;
    }

    void stop()
    {
        resume();
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
            QProcess &p = **it;
            if (p.state() == QProcess::NotRunning)
                continue;
            ::kill(pid_t(p.processId()), SIGTERM);
            if (!p.waitForFinished(3000)) {
                p.kill();
                p.waitForFinished(3000);
            }
        }
        m_processes.clear();
    }

    ~PrivatePipeWireDaemon() { stop(); }

    // The PulseAudio server's process, the one pause() stops.
    qint64 processId() const
    {
        for (const auto &p : m_processes)
            if (p->program() == QLatin1String("pipewire-pulse") && p->state() != QProcess::NotRunning)
                return p->processId();
        return 0;
    }
    QString socket() const { return m_dir.path() + QStringLiteral("/pw-pa.sock"); }
    QString server() const { return QStringLiteral("unix:") + socket(); }
    QString folder() const { return m_dir.path(); }

    QString pactl(const QStringList &args) const { return PulseClient::pactl(environment(), server(), args); }

    // Per-channel raw volumes of a sink or source.
    QList<int> volumes(const QString &kind, const QString &name) const
    {
        return PulseClient::rawVolumes(pactl({QStringLiteral("get-%1-volume").arg(kind), name}));
    }

private:
    void signalServer(int sig)
    {
        for (const auto &p : m_processes)
            if (p->program() == QLatin1String("pipewire-pulse") && p->state() != QProcess::NotRunning)
                ::kill(pid_t(p->processId()), sig);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *var : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            env.insert(QLatin1String(var), m_dir.path());
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=%1/bus").arg(m_dir.path()));
        return env;
    }

    bool launch(const QString &program, const QStringList &args)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->setWorkingDirectory(m_dir.path());
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        // Dies with the test even when the test crashes.
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        p->start(program, args);
        const bool started = p->waitForStarted(5000);
        m_processes.push_back(std::move(p));
        return started;
    }

    static bool fail(const char *why)
    {
        qWarning("private PipeWire: %s", why);
        return false;
    }

    bool sessionManagerRunning() const
    {
        for (const auto &p : m_processes)
            if (p->program() == QLatin1String("wireplumber") && p->state() != QProcess::NotRunning)
                return true;
        return false;
    }

    template <typename Pred>
    bool waitFor(Pred pred)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 15000) {
            if (pred())
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/kavro-pw-XXXXXX")};
    std::vector<std::unique_ptr<QProcess>> m_processes;
};
