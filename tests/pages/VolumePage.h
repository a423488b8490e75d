#pragma once

#include "pages/audio/AudioConfigurationContent.h"
#include "pages/controls/WindowSlidingControl.h"
#include "pages/controls/WindowSwitchButton.h"
#include "pages/microphone/MicrophoneConfigurationContent.h"

#include <QTest>

// The headphone or the microphone page, as a data row chooses: both have a
// mute switch and a volume slider that follow one endpoint.
struct VolumePage
{
    explicit VolumePage(bool microphone)
        : page(microphone ? static_cast<QWidget *>(&mic) : &audio),
          muteSwitch(microphone ? mic.volumeSwitch() : audio.volumeSwitch()),
          slider(microphone ? mic.volumeSlider() : audio.volumeSlider())
    {
    }

    bool showExposed()
    {
        page->show();
        return QTest::qWaitForWindowExposed(page);
    }

    AudioConfigurationContent audio;
    MicrophoneConfigurationContent mic;
    QWidget *page;
    WindowSwitchButton *muteSwitch;
    WindowSlidingControl *slider;
};
