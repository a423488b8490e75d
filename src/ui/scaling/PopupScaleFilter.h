#pragma once

#include <QObject>

// Enlarges combo-box lists, menus and tool tips by the current factor the
// first time each is shown. Never consumes an event.
class PopupScaleFilter : public QObject
{
    Q_OBJECT
public:
    explicit PopupScaleFilter(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
