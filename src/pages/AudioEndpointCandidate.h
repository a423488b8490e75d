#pragma once

#include <QList>
#include <QString>

// One audio endpoint offered to resolveTargetAudioEndpoint: its id as the
// audio device lists give it (the sound server's endpoint name), its
// description, and whether the caller still counts it (false: skipped).
struct AudioEndpointCandidate
{
    QString id;
    QString description;
    bool active = true;
};

using AudioEndpointCandidates = QList<AudioEndpointCandidate>;

// Records from Qt's audio device lists (QMediaDevices::audioOutputs() then
// audioInputs()); a template so that this code needs no Qt Multimedia.
template <typename AudioDeviceList>
AudioEndpointCandidates audioEndpointCandidatesFrom(const AudioDeviceList &devices)
{
    AudioEndpointCandidates out;
    for (const auto &device : devices)
        out.append({QString::fromUtf8(device.id()), device.description(), !device.isNull()});
    return out;
}
