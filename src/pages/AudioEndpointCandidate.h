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
