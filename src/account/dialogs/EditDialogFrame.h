#pragma once

#include <QString>

class QBoxLayout;
class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The frame every profile edit dialog shares: frameless, modal, #141523,
// the title, 28 px margins, a centred Cancel/OK row and the rounded mask.
namespace EditDialogFrame {

// Sets up `dialog` at `width` x `height` and returns its main layout with the
// title and the 28 px below it already in place.
QVBoxLayout *setUp(QDialog *dialog, int width, int height, const QString &title);
QLabel *makeTitle(QWidget *parent, const QString &title);
// Adds the stretch, Cancel, OK, stretch row; Cancel rejects the dialog.
void addButtonRow(QVBoxLayout *layout, QDialog *dialog, QPushButton *cancel, QPushButton *ok);
// Adds the 28 px between the last field and the buttons with the error line
// inside it, so that showing an error moves no field.
void addErrorSlot(QVBoxLayout *layout, QLabel *errorLabel);
// Adds `widget` centred horizontally.
QWidget *addCentred(QBoxLayout *layout, QWidget *widget);

} // namespace EditDialogFrame
