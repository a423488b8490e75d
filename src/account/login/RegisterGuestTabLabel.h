#pragma once

#include <QWidget>

// The register page's "游客" place: drawn like an unselected tab, never chosen.
class RegisterGuestTabLabel : public QWidget
{
    Q_OBJECT
public:
    RegisterGuestTabLabel(const QString &text, QWidget *parent);

    QString labelText;

protected:
    void paintEvent(QPaintEvent *event) override;
};
