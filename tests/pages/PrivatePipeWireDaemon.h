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
// sinks loaded through pactl. Stopped by the pids it started.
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
        QFile::remove(socket());
        if (!launch(QStringLiteral("dbus-daemon"),
                    {"--session", "--nofork", QStringLiteral("--address=unix:path=%1/bus").arg(m_dir.path())}))
            return false;
        if (!waitFor([this] { return QFile::exists(m_dir.path() + QStringLiteral("/bus")); }))
            return false;
        if (!launch(QStringLiteral("pipewire"), {}) || !launch(QStringLiteral("wireplumber"), {})
            || !launch(QStringLiteral("pipewire-pulse"), {}))
            return false;
        if (!waitFor([this] { return QFile::exists(socket()) && pactl({"info"}).contains("Server Name"); }))
            return false;
        pactl({"load-module", "module-null-sink", "sink_name=hs",
               "sink_properties=device.description=Headset device.vendor.id=0124 device.product.id=ef01 "
               "device.bus=usb"});
        pactl({"load-module", "module-null-sink", "sink_name=other"});
        return waitFor([this] {
            pactl({"set-default-sink", "hs"});
            return pactl({"info"}).contains("Default Sink: hs");
        });
    }

    void stop()
    {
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
