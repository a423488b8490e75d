/*
 * Supplies the title and sub-entry texts that the expandable base asks for, so a language change
 * can fetch them again, and offers a slot per sub-entry to select it.
 */
#pragma once

#include "app/sidebar/ExpandableSidebarMenuItem.h"

// "Audio settings" with its sub-entries headset, equalizer and virtual 7.1.
class AudioSettingsMenuItem : public ExpandableSidebarMenuItem
{
    Q_OBJECT
public:
    explicit AudioSettingsMenuItem(QWidget *parent = nullptr, bool selected = false);

public slots:
    void onHeadphoneSubClicked();
    void onEqualizerSubClicked();
    void onSurroundSubClicked();

protected:
    QString title() const override;
    QString subItemText(int index) const override;
};
