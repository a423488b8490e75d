#pragma once

#include <QWidget>

class QLineEdit;

// The login and forgot pages' password field: the edit fills the wrap and
// the visibility toggle sits 20 px from its right edge.
class LoginPasswordFieldWrap : public QWidget
{
    Q_OBJECT
public:
    explicit LoginPasswordFieldWrap(QWidget *parent);

    QLineEdit *lineEdit = nullptr;
    QWidget *toggleButton = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
};
