#pragma once

#include <QPushButton>

// A gradient pill with white text and an optional red dot after the text.
class MoreSettingsActionButton : public QPushButton
{
public:
    explicit MoreSettingsActionButton(const QString &text, QWidget *parent = nullptr);

    bool hasBadge() const { return m_badge; }
    void setBadge(bool on);
    // Where the dot is painted (its 6x6 box), for the current text and font.
    QRectF badgeRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_badge = false;
};
