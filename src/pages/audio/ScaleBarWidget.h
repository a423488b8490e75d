#pragma once

#include <QString>
#include <QWidget>

// The tick scale under a slider of the audio page's enhancement pane.
class ScaleBarWidget : public QWidget
{
public:
    ScaleBarWidget(int leftOffset, int minimum, int maximum, int majorStep, int minorCount, const QString &unitText,
                   QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_leftOffset;
    int m_scaleWidth = 320;
    int m_minimum;
    int m_maximum;
    int m_majorStep;
    int m_minorCount;
    QString m_unitText;
};
