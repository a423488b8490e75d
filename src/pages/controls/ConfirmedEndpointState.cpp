/*
 * Remembers the last confirmed volume and mute state and writes them back into a switch and a
 * slider on request.
 */
#include "pages/controls/ConfirmedEndpointState.h"

#include "pages/controls/WindowSlidingControl.h"
#include "pages/controls/WindowSwitchButton.h"

#include <QSignalBlocker>

void ConfirmedEndpointState::confirmVolume(int percent)
{
    // A negative percent is dropped, so it cannot erase an earlier confirmation.
    if (percent >= 0)
        m_volume = percent;
}

void ConfirmedEndpointState::confirmMuted(bool muted)
{
    m_muted = muted;
}

void ConfirmedEndpointState::show(WindowSwitchButton *muteSwitch, WindowSlidingControl *slider) const
{
    if (m_volume >= 0 && slider) {
        // Only the outer control is silenced; its inner slider still signals, so the printed
        // number follows.
        const QSignalBlocker block(slider);
        slider->setValue(m_volume);
    }
    if (m_muted && muteSwitch) {
        const QSignalBlocker block(muteSwitch);
        muteSwitch->setChecked(!*m_muted);
    }
}
