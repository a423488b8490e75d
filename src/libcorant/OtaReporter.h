#pragma once

#include "libcorant/corant.h"

#include <cstdint>
#include <cstdio>

namespace Corant {

// The update task's side of its callback table: null slots are skipped, and
// at most one final callback (finish or error) ever goes out.
class OtaReporter
{
public:
    explicit OtaReporter(const OtaCallbacks &callbacks) : m_cb(callbacks) {}

    void start()
    {
        if (m_cb.onStart)
            m_cb.onStart(m_cb.userData);
    }
    void progress(int percent)
    {
        if (m_cb.onProgress)
            m_cb.onProgress(m_cb.userData, percent, 100);
    }
    bool finish()
    {
        if (m_ended)
            return false;
        m_ended = true;
        if (m_cb.onFinish)
            m_cb.onFinish(m_cb.userData);
        return true;
    }
    bool error(int code, const char *message)
    {
        if (m_ended)
            return false;
        m_ended = true;
        if (m_cb.onError)
            m_cb.onError(m_cb.userData, code, message);
        return false;
    }
    // "update failed: status 0x.." with the given format for the status byte.
    bool statusError(const char *format, std::uint8_t status)
    {
        char message[512];
        std::snprintf(message, sizeof message, format, status);
        return error(CORANT_ERROR_STEP, message);
    }
    bool ended() const { return m_ended; }
    const OtaCallbacks &callbacks() const { return m_cb; }

private:
    OtaCallbacks m_cb;
    bool m_ended = false;
};

} // namespace Corant
