#pragma once

#include <QString>

class QDialog;
class QWidget;

// The yes/no question of the equalizer and cloud pages: a modal, frameless
// dialog centred on the window. True only when the confirm button was
// pressed; false for a null parent, which shows nothing. With `dim` set the
// dialog dims the window behind itself; a caller that has dimmed it already
// passes false and keeps its own use of the dim.
bool showConfirmDialog(QWidget *parent, const QString &title, const QString &message, const QString &cancelText,
                       const QString &confirmText, bool dim);

// The question being asked right now, so that it can be answered from a
// timer (tests); null when none is open.
QDialog *currentConfirmDialog();
