/*
 * Keeps the state of one settings page: plain pointers to its controls, guarded pointers to an
 * equalizer page and an audio controller, and a by-value record of confirmed endpoint state. Mute,
 * volume and listening changes enter through slots of this class. Noise reduction takes another
 * path, as it is asked for by a signal and set through its own setters.
 */
#pragma once

#include "pages/WindowsAudioController.h"
#include "pages/controls/ConfirmedEndpointState.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QFrame;
class QLabel;
class QStackedWidget;

class WindowSlidingControl;
class WindowSwitchButton;

namespace AudioUi {
class ModeToggleButton;
}

// The microphone page: mute, volume and monitoring of the default capture
// endpoint beside the headset's picture and name. The audio controller is
// made on first need; until then the controls show their built-in values.
class MicrophoneConfigurationContent : public QWidget
{
    Q_OBJECT
public:
    explicit MicrophoneConfigurationContent(QWidget *parent = nullptr);

    void setEqualizerPage(QWidget *page);
    void showSubPage(bool equalizer);
    void setDeviceName(const QString &name);
    void setDeviceImage(const QString &path);
    void setNoiseReductionVisible(bool visible);
    void setNoiseReductionBusy(bool busy);
    void setNoiseReductionChecked(bool checked);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // These accessors hand out the members as they are, without a check or a change of ownership,
    // so a caller must not delete what it gets.
    WindowSwitchButton *volumeSwitch() const { return m_volumeSwitch; }
    WindowSlidingControl *volumeSlider() const { return m_volumeSlider; }
    WindowSwitchButton *monitoringSwitch() const { return m_monitoringSwitch; }
    WindowSwitchButton *noiseReductionSwitch() const { return m_noiseReductionSwitch; }
    QWidget *noiseReductionRow() const { return m_noiseReductionRow; }
    QLabel *deviceImageLabel() const { return m_deviceImageLabel; }
    QLabel *deviceNameLabel() const { return m_deviceNameLabel; }
    QStackedWidget *pageStack() const { return m_pageStack; }
    QWidget *equalizerPage() const { return m_equalizerPage; }
    // The list is returned by value: changing it does not touch the page's own list, but its
    // entries point to the same buttons.
    QList<AudioUi::ModeToggleButton *> voiceEffectButtons() const { return m_voiceEffectButtons; }
    // Gives null as long as no controller has been made, and again once it has been destroyed, so
    // test the result at each use.
    WindowsAudioController *audioController() const { return m_audioController; }

signals:
    void noiseReductionChangeRequested(bool enabled);

public slots:
    // Qt's connect-by-name expects on_object_signal. These names have no second underscore, so
    // they are not bound that way and need an explicit connect.
    void on_microphoneSwitchToggled(bool checked);
    void on_microphoneVolumeSliderValue(int value);
    void on_listenSwitchToggled(bool checked);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildUi();
    // The double pointers let one call hand back a label and a switch beside the row it returns.
    QWidget *switchRow(QWidget *parent, QLabel **label, WindowSwitchButton **sw, bool on);
    void buildVoicePane(QFrame *card);
    void ensureController();
    void reloadVolume();
    void reloadMonitoring();
    // The controls follow what the system really has; an unavailable
    // controller leaves them disabled.
    void applyAvailability();
    bool monitoringLoaded() const;
    void setSliderEnabled(bool enabled);
    void retranslate();

    // The null defaults make a read before assignment give null instead of an indeterminate
    // address.
    QFrame *m_deviceCard = nullptr;
    QLabel *m_deviceImageLabel = nullptr;
    QLabel *m_deviceNameLabel = nullptr;
    QStackedWidget *m_pageStack = nullptr;
    QWidget *m_settingsPage = nullptr;
    // QPointer turns null by itself when the widget is deleted elsewhere, so this member cannot be
    // left dangling.
    QPointer<QWidget> m_equalizerPage;
    QFrame *m_settingsCard = nullptr;
    QLabel *m_volumeTitleLabel = nullptr;
    WindowSwitchButton *m_volumeSwitch = nullptr;
    WindowSlidingControl *m_volumeSlider = nullptr;
    QLabel *m_noiseReductionLabel = nullptr;
    WindowSwitchButton *m_noiseReductionSwitch = nullptr;
    QWidget *m_noiseReductionRow = nullptr;
    QLabel *m_monitoringLabel = nullptr;
    WindowSwitchButton *m_monitoringSwitch = nullptr;
    QWidget *m_monitoringRow = nullptr;
    QLabel *m_voiceEffectLabel = nullptr;
    QWidget *m_voiceEffectBox = nullptr;
    QButtonGroup *m_voiceEffectGroup = nullptr;
    QList<AudioUi::ModeToggleButton *> m_voiceEffectButtons;
    QPointer<WindowsAudioController> m_audioController;
    ConfirmedEndpointState m_confirmed;
};
