#pragma once

#include <QImage>

// The 40x40 icons of the equalizer's test-track player.
enum class TestTrack { Music, Game, Movie };

QImage testTrackIcon(TestTrack track, bool hover);
// The row whose track is playing.
QImage testTrackPlayingIcon();
