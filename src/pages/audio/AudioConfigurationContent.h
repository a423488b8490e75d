#pragma once

#include "pages/WindowsAudioController.h"
#include "pages/controls/ConfirmedEndpointState.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QFrame;
class QLabel;

class WindowSlidingControl;
class WindowSwitchButton;

namespace AudioUi {
class ModeToggleButton;
class ResetButton;
} // namespace AudioUi

// The headphone page: mute and volume of the default playback endpoint.
// The audio controller is made on first need; until then the controls show
// their built-in values.
class AudioConfigurationContent : public QWidget
{
    Q_OBJECT
public:
    explicit AudioConfigurationContent(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QLabel *volumeTitleLabel() const { return m_volumeTitleLabel; }
    WindowSwitchButton *volumeSwitch() const { return m_volumeSwitch; }
    WindowSlidingControl *volumeSlider() const { return m_volumeSlider; }
    WindowsAudioController *audioController() const { return m_audioController; }
    QWidget *enhancementPane() const { return m_enhancementPane; }

public slots:
    void on_headphoneSwitchToggled(bool checked);
    void on_headphoneSliderValue(int value);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct LevelRow
    {
        WindowSlidingControl *slider;
        int startValue;
    };

    void buildUi();
    QWidget *buildEnhancementPane(QWidget *parent);
    // A 432x24 title with an optional switch (set on) at its right.
    QWidget *titleRow(QWidget *parent, QLabel **label, WindowSwitchButton **withSwitch);
    QWidget *sliderRow(QWidget *parent, QLabel **label, int labelWidth, int spacing, int minimum, int maximum,
                       int value, int step);
    void ensureController();
    void reloadFromSystem();
    // The controls follow what the system really has; an unavailable
    // controller leaves them disabled, showing the last confirmed state.
    void applyAvailability();
    void setSliderEnabled(bool enabled);
    void retranslate();

    QFrame *m_mainCard = nullptr;
    QLabel *m_volumeTitleLabel = nullptr;
    WindowSwitchButton *m_volumeSwitch = nullptr;
    WindowSlidingControl *m_volumeSlider = nullptr;
    QWidget *m_enhancementPane = nullptr;
    QList<QLabel *> m_paneTitles;
    QList<QLabel *> m_levelLabels;
    AudioUi::ModeToggleButton *m_musicModeButton = nullptr;
    AudioUi::ModeToggleButton *m_voiceModeButton = nullptr;
    QLabel *m_paneModeLabel = nullptr;
    QButtonGroup *m_modeGroup = nullptr;
    QPointer<WindowsAudioController> m_audioController;
    ConfirmedEndpointState m_confirmed;
};
