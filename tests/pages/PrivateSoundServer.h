#pragma once

#include "pages/PrivatePipeWireDaemon.h"
#include "pages/PrivatePulseDaemon.h"

// The same tests against PulseAudio and, in a second build, against PipeWire's
// PulseAudio server: each build is its own process, with its own first reads.
#ifdef KAVRO_TEST_PIPEWIRE
using SoundServer = PrivatePipeWireDaemon;
#else
using SoundServer = PrivatePulseDaemon;
#endif
