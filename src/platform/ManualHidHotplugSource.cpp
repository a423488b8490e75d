/*
 * Reports device changes on demand and can be told to refuse starts. After failStarts(2), two
 * start() calls return false and the third succeeds; startCalls() then gives 3.
 */
#include "platform/ManualHidHotplugSource.h"

#include <QMetaObject>

namespace Platform {

ManualHidHotplugSource::ManualHidHotplugSource(QObject *parent)
    : HidHotplugSource(parent)
{
}

bool ManualHidHotplugSource::start()
{
    ++m_startCalls;
    if (m_failStarts > 0) {
        --m_failStarts;
        return false;
    }
    m_active = true;
    return true;
}

void ManualHidHotplugSource::stop()
{
    m_active = false;
}

void ManualHidHotplugSource::notify()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked on delivery, not in notify(): a stop() in between drops the signal.
            if (m_active)
                emit devicesChanged();
        },
        Qt::QueuedConnection);
}

} // namespace Platform
