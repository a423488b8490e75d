#pragma once

#include <QWidget>

// A 14x14 status dot: purple when active, grey when not.
class SoundEffectIcon : public QWidget
{
    Q_OBJECT
public:
    explicit SoundEffectIcon(QWidget *parent = nullptr, bool active = false);

    bool isActive() const { return m_active; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_active = false;
    QSize m_iconSize{14, 14};
};
