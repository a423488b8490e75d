#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

// Another client of a private sound server: pactl with that server alone.
namespace PulseClient {

inline QString pactl(QProcessEnvironment env, const QString &server, const QStringList &args)
{
    QProcess p;
    env.insert(QStringLiteral("PULSE_SERVER"), server);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(5000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The per-channel raw volumes in the output of get-sink-volume / get-source-volume.
inline QList<int> rawVolumes(const QString &pactlOutput)
{
    QList<int> out;
    static const QRegularExpression re(QStringLiteral(":\\s*(\\d+)\\s*/"));
    for (auto it = re.globalMatch(pactlOutput); it.hasNext();)
        out.append(it.next().captured(1).toInt());
    return out;
}

} // namespace PulseClient
