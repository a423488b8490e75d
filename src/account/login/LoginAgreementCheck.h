/*
 * Declares a check box that keeps QCheckBox's behaviour but paints and sizes itself.
 */
#pragma once

#include <QCheckBox>

// The 10 px round agreement tick.
class LoginAgreementCheck : public QCheckBox
{
    Q_OBJECT
public:
    explicit LoginAgreementCheck(QWidget *parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
