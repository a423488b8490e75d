#pragma once

class QPushButton;

// The set-up every painted button of the more-settings page shares: flat,
// no focus, pointing hand, translucent, 12-pixel UI font, no style of its own.
void setUpMoreSettingsFlatButton(QPushButton *button, int width, int height);
