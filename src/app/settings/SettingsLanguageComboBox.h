#pragma once

#include <QComboBox>
#include <QPointer>

class LanguageComboPopupFrame;

// The language choice: a dark box whose list opens below it on a
// gradient-ringed frame; "popupOpen" swaps the arrow in the style sheet.
class SettingsLanguageComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit SettingsLanguageComboBox(QWidget *parent = nullptr);
    void showPopup() override;
    void hidePopup() override;
    bool isPopupOpen() const { return property("popupOpen").toBool(); }

private:
    void setPopupOpen(bool open);
    bool m_closing = false;
    QPointer<LanguageComboPopupFrame> m_frame;
};
