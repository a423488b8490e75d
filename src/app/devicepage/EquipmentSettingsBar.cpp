/*
 * Lays out the sidebar entries and turns their clicks into the bar's own signals. Each click slot
 * first marks its entry through select() and then emits, so directly connected receivers already
 * find the new entry marked. Audio and microphone have sub-entries, and a click on the entry or on
 * a sub-entry ends in the same signal with an index. The device setters pass their values on to
 * the card at the foot.
 */
#include "app/devicepage/EquipmentSettingsBar.h"

#include "app/sidebar/AudioSettingsMenuItem.h"
#include "app/sidebar/DeviceInfoItem.h"
#include "app/sidebar/DeviceInfoWidget.h"
#include "app/sidebar/LightingSettingsMenuItem.h"
#include "app/sidebar/MicrophoneSettingsMenuItem.h"
#include "app/sidebar/MoreSettingsMenuItem.h"

#include <QVBoxLayout>

EquipmentSettingsBar::EquipmentSettingsBar(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->setContentsMargins(0, 24, 0, 0);
    m_audio = new AudioSettingsMenuItem(this, true);
    m_microphone = new MicrophoneSettingsMenuItem(this, false);
    m_lighting = new LightingSettingsMenuItem(this, false);
    m_more = new MoreSettingsMenuItem(this, false);
    m_card = new DeviceInfoItem(this);

    connect(m_audio, &SidebarMenuItem::clicked, this, &EquipmentSettingsBar::onAudioSettingsClicked);
    connect(m_audio, &ExpandableSidebarMenuItem::subItemClicked, this, &EquipmentSettingsBar::onAudioSubItemClicked);
    connect(m_microphone, &SidebarMenuItem::clicked, this, &EquipmentSettingsBar::onMicrophoneClicked);
    connect(m_microphone, &ExpandableSidebarMenuItem::subItemClicked, this,
            &EquipmentSettingsBar::onMicrophoneSubItemClicked);
    connect(m_lighting, &SidebarMenuItem::clicked, this, &EquipmentSettingsBar::onLightingClicked);
    connect(m_more, &SidebarMenuItem::clicked, this, &EquipmentSettingsBar::onMoreSettingsClicked);

    layout->addWidget(m_audio);
    layout->addWidget(m_microphone);
    layout->addWidget(m_more);
    // The stretch takes up the spare height, which keeps the entries at the top and the card at
    // the bottom.
    layout->addStretch();
    layout->addWidget(m_card, 0, Qt::AlignBottom);
    // The lighting entry stays out of the sidebar: the headsets have no lights to set.
    m_lighting->hide();

    setFixedWidth(200);
    setStyleSheet(QStringLiteral("EquipmentSettingsBar { background: #1A1B2F; border: none; border-radius: 0px; }"));
    setAttribute(Qt::WA_StyledBackground);
}

// Compares addresses, so passing one entry marks it and unmarks the other three. The hidden
// lighting entry is included to keep the four consistent.
void EquipmentSettingsBar::select(QWidget *item)
{
    m_audio->setSelected(item == m_audio);
    m_microphone->setSelected(item == m_microphone);
    m_lighting->setSelected(item == m_lighting);
    m_more->setSelected(item == m_more);
}

void EquipmentSettingsBar::onAudioSettingsClicked()
{
    select(m_audio);
    // The entry itself carries no index, so the current sub-entry's is sent; receivers need only
    // one handler for both kinds of click.
    emit audioSubItemClicked(m_audio->currentSubIndex());
}

void EquipmentSettingsBar::onAudioSubItemClicked(int index)
{
    select(m_audio);
    emit audioSubItemClicked(index);
}

void EquipmentSettingsBar::onMicrophoneClicked()
{
    select(m_microphone);
    // As with audio, a click on the entry reports the sub-entry that is current.
    emit microphoneSubItemClicked(m_microphone->currentSubIndex());
}

void EquipmentSettingsBar::onMicrophoneSubItemClicked(int index)
{
    select(m_microphone);
    emit microphoneSubItemClicked(index);
}

// Behaves like its sister slots, so lighting works the day its entry is shown.
void EquipmentSettingsBar::onLightingClicked()
{
    select(m_lighting);
    emit lightingClicked();
}

void EquipmentSettingsBar::onMoreSettingsClicked()
{
    select(m_more);
    emit moreSettingsClicked();
}

void EquipmentSettingsBar::setDeviceImage(const QString &path) { m_card->setDeviceImage(path); }

void EquipmentSettingsBar::setDeviceName(const QString &name) { m_card->setDeviceName(name); }

// The level goes one step deeper than image and name, to the info widget inside the card.
void EquipmentSettingsBar::setBatteryLevel(int level) { m_card->deviceInfo()->setBatteryLevel(level); }

bool EquipmentSettingsBar::isMoreSettingsBadgeVisible() const { return m_more->isBadgeVisible(); }

void EquipmentSettingsBar::setMoreSettingsBadgeVisible(bool visible)
{
    // Setting the state the badge already has is skipped, so callers may repeat the call freely.
    if (m_more->isBadgeVisible() != visible)
        m_more->setBadgeVisible(visible);
}
