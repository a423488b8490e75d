#pragma once

#include <optional>

class WindowSlidingControl;
class WindowSwitchButton;

// What the sound server last confirmed for one endpoint's mute switch and
// volume slider. A write that is refused, or whose server goes away before
// answering, leaves the controls showing this, never a value nothing was set
// to.
class ConfirmedEndpointState
{
public:
    void confirmVolume(int percent);
    void confirmMuted(bool muted);
    int volume() const { return m_volume; } // -1 before the first confirmation
    std::optional<bool> muted() const { return m_muted; }

    // The switch reads on for not muted. Signals are blocked; a value never
    // confirmed leaves its control as it is.
    void show(WindowSwitchButton *muteSwitch, WindowSlidingControl *slider) const;

private:
    int m_volume = -1;
    std::optional<bool> m_muted;
};
