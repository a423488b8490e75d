/*
 * Decorates an inner sound system: calls pass straight through to it, and volume, mute and listen
 * writes are counted on the way. One Counters object is shared by the system and the endpoint
 * volumes it hands out, so writes made through different endpoints add up in one place. A write is
 * counted before the inner call, so a refused write counts too, while changes made directly on the
 * inner system are not counted.
 */
#pragma once

#include "platform/AudioSystem.h"

#include <atomic>
#include <functional>
#include <memory>

// Wraps a sound system (in memory or the real server) and counts the writes
// that reach it; a probe runs just before each mute write.
class RecordingAudioSystem final : public Platform::AudioSystem
{
public:
    // Held by shared pointer, so a volume object that outlives the system still has somewhere to
    // count. The counts are atomic, but beforeMute is a plain function: set it while no other
    // thread can be muting.
    struct Counters
    {
        std::atomic<int> volumeWrites{0};
        std::atomic<int> muteWrites{0};
        std::atomic<int> listenWrites{0};
        std::function<void(Platform::AudioFlow, bool)> beforeMute;
    };

    explicit RecordingAudioSystem(std::shared_ptr<Platform::AudioSystem> inner)
        : m_inner(std::move(inner)), m_counters(std::make_shared<Counters>())
    {
    }

    Counters &counters() { return *m_counters; }
    // Three separate atomic reads, not one snapshot; the sum is exact once no write is running.
    int writes() const { return m_counters->volumeWrites + m_counters->muteWrites + m_counters->listenWrites; }

    bool isAvailable() const override { return m_inner->isAvailable(); }
    QString defaultAudioEndpoint(Platform::AudioFlow flow, Platform::AudioRole role) const override
    {
        return m_inner->defaultAudioEndpoint(flow, role);
    }
    std::shared_ptr<Platform::AudioEndpointVolume> activateEndpointVolume(Platform::AudioFlow flow,
                                                                          const QString &endpointId) override
    {
        auto volume = m_inner->activateEndpointVolume(flow, endpointId);
        // A missing endpoint stays null, so callers see the same failure as without the wrapper. A
        // found one is wrapped with its flow, which the probe is later told.
        return volume ? std::make_shared<Volume>(std::move(volume), m_counters, flow) : nullptr;
    }
    void registerEndpointNotificationCallback(std::shared_ptr<Platform::AudioNotificationClient> client) override
    {
        m_inner->registerEndpointNotificationCallback(std::move(client));
    }
    void unregisterEndpointNotificationCallback(
        const std::shared_ptr<Platform::AudioNotificationClient> &client) override
    {
        m_inner->unregisterEndpointNotificationCallback(client);
    }
    std::optional<bool> listenToThisDevice() const override { return m_inner->listenToThisDevice(); }
    bool setListenToThisDevice(bool enabled) override
    {
        ++m_counters->listenWrites;
        return m_inner->setListenToThisDevice(enabled);
    }
    QList<Platform::AudioEndpointInfo> endpoints() const override { return m_inner->endpoints(); }

private:
    class Volume final : public Platform::AudioEndpointVolume
    {
    public:
        Volume(std::shared_ptr<Platform::AudioEndpointVolume> inner, std::shared_ptr<Counters> counters,
               Platform::AudioFlow flow)
            : m_inner(std::move(inner)), m_counters(std::move(counters)), m_flow(flow)
        {
        }
        std::optional<float> masterVolumeLevelScalar() const override { return m_inner->masterVolumeLevelScalar(); }
        std::optional<bool> mute() const override { return m_inner->mute(); }
        bool setMasterVolumeLevelScalar(float level) override
        {
            ++m_counters->volumeWrites;
            return m_inner->setMasterVolumeLevelScalar(level);
        }
        bool setMute(bool muted) override
        {
            // Called on the writing thread before the count and the inner call, so the probe still
            // sees the old mute state and the old count.
            if (m_counters->beforeMute)
                m_counters->beforeMute(m_flow, muted);
            ++m_counters->muteWrites;
            return m_inner->setMute(muted);
        }
        void registerControlChangeNotify(std::shared_ptr<Platform::AudioEndpointVolumeCallback> callback) override
        {
            // The callback goes to the inner volume itself, so notices bypass this wrapper;
            // unregistering passes the same pointer down.
            m_inner->registerControlChangeNotify(std::move(callback));
        }
        void unregisterControlChangeNotify(
            const std::shared_ptr<Platform::AudioEndpointVolumeCallback> &callback) override
        {
            m_inner->unregisterControlChangeNotify(callback);
        }

    private:
        std::shared_ptr<Platform::AudioEndpointVolume> m_inner;
        std::shared_ptr<Counters> m_counters;
        Platform::AudioFlow m_flow;
    };

    std::shared_ptr<Platform::AudioSystem> m_inner;
    std::shared_ptr<Counters> m_counters;
};
