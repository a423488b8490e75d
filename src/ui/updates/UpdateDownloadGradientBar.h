#pragma once

#include <QWidget>

// The update dialog's progress track: the gradient is fixed to the track and
// uncovered from left to right.
class UpdateDownloadGradientBar : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateDownloadGradientBar(QWidget *parent = nullptr);

    void setValue(int value);
    int value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_value = 0;
};
