#pragma once

#include <QFontMetricsF>
#include <QRadioButton>

// A radio button that paints its own round indicator and text.
class CustomRadioButtons : public QRadioButton
{
    Q_OBJECT
public:
    explicit CustomRadioButtons(const QString &text, QWidget *parent = nullptr);

    void setCheckedState(bool checked);
    void updateFont();
    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFontMetricsF m_metrics;
};
