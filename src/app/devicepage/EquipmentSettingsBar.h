#pragma once

#include <QWidget>

class AudioSettingsMenuItem;
class DeviceInfoItem;
class LightingSettingsMenuItem;
class MicrophoneSettingsMenuItem;
class MoreSettingsMenuItem;

// The device page's 200 px sidebar: audio (with its sub-entries),
// microphone and more settings, and the device card at its foot. It only
// marks the chosen entry and says so; the main window switches the pages.
class EquipmentSettingsBar : public QWidget
{
    Q_OBJECT
public:
    explicit EquipmentSettingsBar(QWidget *parent = nullptr);

    void setDeviceImage(const QString &path);
    void setDeviceName(const QString &name);
    void setBatteryLevel(int level);
    void setMoreSettingsBadgeVisible(bool visible);
    bool isMoreSettingsBadgeVisible() const;

    AudioSettingsMenuItem *audioItem() const { return m_audio; }
    MicrophoneSettingsMenuItem *microphoneItem() const { return m_microphone; }
    LightingSettingsMenuItem *lightingItem() const { return m_lighting; }
    MoreSettingsMenuItem *moreSettingsItem() const { return m_more; }
    DeviceInfoItem *deviceCard() const { return m_card; }

signals:
    void audioSubItemClicked(int index);
    void microphoneSubItemClicked(int index);
    void lightingClicked();
    void moreSettingsClicked();

public slots:
    void onAudioSettingsClicked();
    void onAudioSubItemClicked(int index);
    void onMicrophoneSubItemClicked(int index);
    void onMicrophoneClicked();
    void onLightingClicked();
    void onMoreSettingsClicked();

private:
    void select(QWidget *item);

    AudioSettingsMenuItem *m_audio = nullptr;
    MicrophoneSettingsMenuItem *m_microphone = nullptr;
    LightingSettingsMenuItem *m_lighting = nullptr;
    MoreSettingsMenuItem *m_more = nullptr;
    DeviceInfoItem *m_card = nullptr;
};
