#pragma once

#include "pages/PulseClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

// A PulseAudio daemon of one test alone: its own runtime, home and config
// folders and socket in a temporary folder, anonymous access, no autospawn
// and no session bus. A null sink "hs" carrying the headset's USB ids stands
// in for the headset's playback endpoint and a null source "mic" for a
// microphone; "other" is a second sink. A sink's monitor is no microphone.
class PrivatePulseDaemon
{
public:
    // `extraArgs` go to the daemon as they stand (e.g. a refusal knob).
    bool start(const QStringList &extraArgs = {})
    {
        if (!m_dir.isValid())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *var : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            env.insert(QLatin1String(var), m_dir.path());
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_dir.path());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // Dies with the test even when the test crashes.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QStringList args{"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-level=error",
                         "--log-target=stderr",
                         "-L", QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket()),
                         "-L",
                         "module-null-sink sink_name=hs sink_properties='device.description=Headset "
                         "device.vendor.id=0124 device.product.id=ef01 device.bus=usb'",
                         "-L", "module-null-sink sink_name=other",
                         "-L", "module-null-source source_name=mic description=Microphone"};
        m_process.start(QStringLiteral("pulseaudio"), args + extraArgs);
        if (!m_process.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            if (QFile::exists(socket()) && pactl({"info"}).contains("Server Name"))
                return true;
            if (m_process.state() != QProcess::Running)
                return false;
            QTest::qWait(50);
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        resume();
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    ~PrivatePulseDaemon() { stop(); }

    // The server stops answering (and answers again) while its socket stays
    // open: SIGSTOP, SIGCONT.
    void pause() { signalServer(SIGSTOP); }
    void resume() { signalServer(SIGCONT); }

    // Another microphone, as plugging one in adds it.
    bool addMicrophone(const QString &name)
    {
        return !pactl({"load-module", "module-null-source", QStringLiteral("source_name=%1").arg(name)})
                    .trimmed()
                    .isEmpty();
    }

    qint64 processId() const { return m_process.processId(); }
    QString socket() const { return m_dir.path() + QStringLiteral("/pa.sock"); }
    QString server() const { return QStringLiteral("unix:") + socket(); }
    QString folder() const { return m_dir.path(); }

    // Another client: pactl against this daemon only.
    QString pactl(const QStringList &args) const
    {
        return PulseClient::pactl(m_process.processEnvironment(), server(), args);
    }

    // Per-channel raw volumes of a sink or source.
    QList<int> volumes(const QString &kind, const QString &name) const
    {
        return PulseClient::rawVolumes(pactl({QStringLiteral("get-%1-volume").arg(kind), name}));
    }

private:
    void signalServer(int sig)
    {
        if (m_process.state() != QProcess::NotRunning)
            ::kill(pid_t(m_process.processId()), sig);
    }

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/kavro-pa-XXXXXX")};
    QProcess m_process;
};
