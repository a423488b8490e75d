#include "platform/AudioSystem.h"

#include "platform/PulseAudioSystem.h"

#include <mutex>

namespace Platform {

namespace {

std::mutex g_mutex;
AudioSystemFactory g_factory;
std::shared_ptr<AudioSystem> g_shared;

} // namespace

std::shared_ptr<AudioSystem> sharedAudioSystem()
{
    std::lock_guard lock(g_mutex);
    if (g_factory)
        return g_factory();
    // One connection for the process: it reconnects by itself, so the
    // controllers holding it follow a server that restarts or appears late.
    if (!g_shared)
        g_shared = std::make_shared<PulseAudioSystem>();
    return g_shared;
}

void setAudioSystemFactory(AudioSystemFactory factory)
{
    std::lock_guard lock(g_mutex);
    g_factory = std::move(factory);
    g_shared.reset();
}

} // namespace Platform
