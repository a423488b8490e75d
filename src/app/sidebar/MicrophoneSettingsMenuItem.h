/*
 * Gives the expandable base its title and sub-entry text, and offers a slot that selects the
 * sub-entry.
 */
#pragma once

#include "app/sidebar/ExpandableSidebarMenuItem.h"

// "Mic settings" with its one sub-entry.
class MicrophoneSettingsMenuItem : public ExpandableSidebarMenuItem
{
    Q_OBJECT
public:
    explicit MicrophoneSettingsMenuItem(QWidget *parent = nullptr, bool selected = false);

public slots:
    void onMicrophoneSubClicked();

protected:
    QString title() const override;
    QString subItemText(int index) const override;
};
