#pragma once

#include <QLineEdit>

// A colour field whose whole value is selected by a click.
class LightingColorLineEdit : public QLineEdit
{
public:
    explicit LightingColorLineEdit(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
};
