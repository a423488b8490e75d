/*
 * Declares a page whose parts are reached through accessors and whose changes leave as signals.
 * Colour input from the picker and from the text fields meets in syncColorInputs, which updates
 * m_currentColor and the widgets; the handlers then emit colorChanged. The build helpers run from
 * the constructor only, so the widget pointers stay the same for the page's life.
 */
#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class LightingColorPickerPanel;
class QAbstractButton;
class QButtonGroup;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class WindowSlidingControl;

// The lighting page: preset, mode, speed, brightness and a colour picker
// beside the headset's picture. Its state lives in its widgets only; every
// change is announced, nothing is stored or sent.
class LightingConfigurationContent : public QWidget
{
    Q_OBJECT
public:
    explicit LightingConfigurationContent(QWidget *parent = nullptr);
    ~LightingConfigurationContent() override;

    void setDeviceImage(const QString &path);

    QColor currentColor() const { return m_currentColor; }
    // A button's position in this list is the index carried by presetChanged; modeButtons() and
    // modeChanged are paired in the same way.
    QList<QAbstractButton *> presetButtons() const { return m_presetButtons; }
    QList<QAbstractButton *> modeButtons() const { return m_modeButtons; }
    WindowSlidingControl *speedSlider() const { return m_speedSlider; }
    WindowSlidingControl *brightnessSlider() const { return m_brightnessSlider; }
    LightingColorPickerPanel *colorPicker() const { return m_colorPicker; }
    QLineEdit *redField() const { return m_redField; }
    QLineEdit *greenField() const { return m_greenField; }
    QLineEdit *blueField() const { return m_blueField; }
    QLineEdit *hexField() const { return m_hexField; }
    QLabel *deviceImageLabel() const { return m_deviceImage; }
    QLabel *deviceNameLabel() const { return m_deviceName; }

    // The hex field's text rule: hexadecimal digits upper-cased, at most
    // six, after a "#" only when the text began with one.
    static QString normalizeHexInput(const QString &text);

signals:
    void presetChanged(int index);
    void lightSpeedChanged(int value);
    void lightBrightnessChanged(int value);
    // Always carries an opaque colour, and may repeat the previous one when an edit ends.
    void colorChanged(QColor color);
    void modeChanged(int index);

public slots:
    // These slots announce just as the user's own action does, so a listener that calls one from
    // its handler for the same signal would loop.
    void onPresetButtonClicked(int index);
    void onModeButtonClicked(int index);
    void onSpeedSliderValue(int value);
    void onBrightnessSliderValue(int value);
    void onInternalColorChanged(QColor color);

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildUi();
    void connectControls();
    void retranslate();
    QLabel *makeSectionTitle(QWidget *parent);
    QWidget *makeToggleRow(QWidget *parent, QButtonGroup **group, QList<QAbstractButton *> *buttons);
    QWidget *makeColorInputRow(QWidget *parent);
    QLineEdit *addRgbField(QWidget *parent, QHBoxLayout *layout);
    WindowSlidingControl *makeSlider(QWidget *parent);
    // editBeingTyped may be null, in which case all fields are rewritten; it is spared only while
    // finished is false.
    void syncColorInputs(const QColor &color, bool pushToPicker, QLineEdit *editBeingTyped, bool finished);
    void onRgbFieldEdited(QLineEdit *field, bool finished);
    void onHexFieldEdited(bool finished);

    QFrame *m_controlCard = nullptr;
    QWidget *m_rightColumn = nullptr;
    QFrame *m_modeCard = nullptr;
    QLabel *m_effectsTitle = nullptr;
    QLabel *m_speedTitle = nullptr;
    QLabel *m_brightnessTitle = nullptr;
    QLabel *m_paletteTitle = nullptr;
    QLabel *m_modeTitle = nullptr;
    QButtonGroup *m_presetGroup = nullptr;
    QButtonGroup *m_modeGroup = nullptr;
    QList<QAbstractButton *> m_presetButtons;
    QList<QAbstractButton *> m_modeButtons;
    WindowSlidingControl *m_speedSlider = nullptr;
    WindowSlidingControl *m_brightnessSlider = nullptr;
    LightingColorPickerPanel *m_colorPicker = nullptr;
    QLineEdit *m_redField = nullptr;
    QLineEdit *m_greenField = nullptr;
    QLineEdit *m_blueField = nullptr;
    QLineEdit *m_hexField = nullptr;
    QLabel *m_deviceImage = nullptr;
    QLabel *m_deviceName = nullptr;
    // The last complete colour. Incomplete entries never reach it, which makes it the value to
    // fall back on when an edit ends halfway.
    QColor m_currentColor{255, 0, 0};
    // True only while syncColorInputs runs; the colour handlers return at once then.
    bool m_syncing = false;
};
