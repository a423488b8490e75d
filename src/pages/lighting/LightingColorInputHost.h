/*
 * Puts one LightingColorLineEdit inside a custom-painted widget; lineEdit() hands out the inner
 * field so that its owner can configure, read and connect it directly.
 */
#pragma once

#include <QWidget>

class LightingColorLineEdit;

// The gradient-ringed frame around one colour field.
class LightingColorInputHost : public QWidget
{
public:
    LightingColorInputHost(int width, int height, QWidget *parent = nullptr);

    LightingColorLineEdit *lineEdit() const { return m_lineEdit; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    LightingColorLineEdit *m_lineEdit = nullptr;
};
