/*
 * Fills an expandable entry with three sub-entries and supplies their texts by index. The slots
 * select by that same index.
 */
#include "app/sidebar/AudioSettingsMenuItem.h"

AudioSettingsMenuItem::AudioSettingsMenuItem(QWidget *parent, bool selected)
    : ExpandableSidebarMenuItem(parent, selected, 140, 152, 108)
{
    // The order of these calls fixes the indexes that subItemText and the slots rely on.
    addSubItem(subItemText(0), true);
    addSubItem(subItemText(1), false);
    addSubItem(subItemText(2), false);
    setIconPath(QStringLiteral(":/svgs/mixer.svg"));
}

void AudioSettingsMenuItem::onHeadphoneSubClicked() { selectSubItem(0); }
void AudioSettingsMenuItem::onEqualizerSubClicked() { selectSubItem(1); }
void AudioSettingsMenuItem::onSurroundSubClicked() { selectSubItem(2); }

QString AudioSettingsMenuItem::title() const
{
    return tr("音频设置");
}

QString AudioSettingsMenuItem::subItemText(int index) const
{
    switch (index) {
    case 0: return tr("耳机");
    case 1: return tr("均衡器");
    // An index other than 0 or 1 also ends up here.
    default: return tr("虚拟7.1音效");
    }
}
