#pragma once

#include <QPushButton>

namespace AudioUi {

// The pill-shaped mode button of the settings pages: filled with the brand
// gradient when checked, outlined with it when not.
class ModeToggleButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ModeToggleButton(const QString &text, QWidget *parent = nullptr);

    void setStyleFlag(bool boldWhenChecked);
    bool styleFlag() const { return m_boldWhenChecked; }
    void setCornerRadius(double radius);
    double cornerRadius() const { return m_cornerRadius; }
    // The radius painted now: the stored one, or half the inset height.
    double effectiveCornerRadius() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    double m_cornerRadius = -1.0;
    bool m_boldWhenChecked = true;
};

} // namespace AudioUi
