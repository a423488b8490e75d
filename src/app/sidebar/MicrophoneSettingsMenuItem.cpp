/*
 * Sets up an expandable entry with a single sub-entry that starts on. With one entry, the text
 * lookup can ignore its index.
 */
#include "app/sidebar/MicrophoneSettingsMenuItem.h"

MicrophoneSettingsMenuItem::MicrophoneSettingsMenuItem(QWidget *parent, bool selected)
    : ExpandableSidebarMenuItem(parent, selected, 72, 80, 36)
{
    addSubItem(subItemText(0), true);
    setIconPath(QStringLiteral(":/svgs/microphone.svg"));
}

void MicrophoneSettingsMenuItem::onMicrophoneSubClicked() { selectSubItem(0); }

QString MicrophoneSettingsMenuItem::title() const
{
    return tr("麦克风设置");
}

QString MicrophoneSettingsMenuItem::subItemText(int) const
{
    return tr("麦克风");
}
