/*
 * Declares the surround page: setters for the state coming in, signals for the user's choices
 * going out, and accessors to the live child widgets. Mode and room size travel as indexes into
 * modeButtons and roomButtons, so the order of those two lists is part of the interface.
 */
#pragma once

#include <QList>
#include <QPixmap>
#include <QWidget>

class QFrame;
class QLabel;
class SurroundLayerStackWidget;
class WindowSwitchButton;

namespace AudioUi {
class ModeToggleButton;
}

// Virtual 7.1 on or off and the room size. The page only asks (signals);
// the headset's reported settings come back through setters that emit
// nothing.
class VirtualSurroundContent : public QWidget
{
    Q_OBJECT
public:
    explicit VirtualSurroundContent(QWidget *parent = nullptr);

    void setFeatureEnabled(bool enabled);
    // Indexes outside 0 to 2 are ignored, here and in setRoomSizeIndex.
    void setModeIndex(int index);
    void setRoomSizeIndex(int index);
    void setOuterImage(const QString &path);
    void setMiddleImage(const QString &path);
    void setInnerImage(const QString &path);

    // Returns the minimum size hint, so the page asks for no more than its minimum and grows
    // through its expanding size policy.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    WindowSwitchButton *masterSwitch() const { return m_masterSwitch; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *modeLabel() const { return m_modeLabel; }
    QLabel *roomSizeLabel() const { return m_roomSizeLabel; }
    // Indexes 0 music, 1 game, 2 7.1.
    QList<AudioUi::ModeToggleButton *> modeButtons() const;
    // Indexes 0 small, 1 medium, 2 large.
    QList<AudioUi::ModeToggleButton *> roomButtons() const;
    SurroundLayerStackWidget *layerStack() const { return m_layerStack; }

signals:
    void featureEnabledChanged(bool enabled);
    void modeIndexChanged(int index);
    void roomSizeIndexChanged(int index);

public slots:
    // Called directly, this changes the look and emits but does not move the switch;
    // setFeatureEnabled is the call that moves it.
    void onMasterSwitchToggled(bool checked);

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildUi();
    void applyEnabledLook(bool enabled);
    void retranslate();
    void pickMode(int index);
    void pickRoomSize(int index);

    QFrame *m_surroundCard = nullptr;
    QLabel *m_titleLabel = nullptr;
    WindowSwitchButton *m_masterSwitch = nullptr;
    QLabel *m_modeLabel = nullptr;
    QLabel *m_roomSizeLabel = nullptr;
    AudioUi::ModeToggleButton *m_musicModeButton = nullptr;
    AudioUi::ModeToggleButton *m_gameModeButton = nullptr;
    AudioUi::ModeToggleButton *m_surround71ModeButton = nullptr;
    AudioUi::ModeToggleButton *m_largeRoomButton = nullptr;
    AudioUi::ModeToggleButton *m_mediumRoomButton = nullptr;
    AudioUi::ModeToggleButton *m_smallRoomButton = nullptr;
    SurroundLayerStackWidget *m_layerStack = nullptr;
    // Copies of what the layer stack shows. QPixmap is implicitly shared, so they do not double
    // the image data.
    QPixmap m_outerPixmap;
    QPixmap m_middlePixmap;
    QPixmap m_innerPixmap;
};
