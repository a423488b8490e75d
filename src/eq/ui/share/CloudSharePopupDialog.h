#pragma once

#include <QDialog>

// The window of the equalizer's modal panels: a dark rounded panel inside a
// one-pixel ring of the brand gradient, cut to its rounded shape.
class CloudSharePopupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CloudSharePopupDialog(QWidget *parent = nullptr);
    ~CloudSharePopupDialog() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
