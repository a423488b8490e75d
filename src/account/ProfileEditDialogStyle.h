#pragma once

#include <QFont>
#include <QString>

class QAbstractButton;
class QColor;
class QDialog;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QRectF;
class QToolButton;
class QWidget;

// The painting and frame helpers shared by the account dialogs and by the
// other dialogs drawn in the same look. brandGradient, uiFontFamilyList and
// applyRoundedWindowMask come from app/PaintHelpers.h.
namespace ProfileEditDialogStyle {

void paintGradientOutlineButton(QAbstractButton *button);
void paintGradientFilledButton(QAbstractButton *button);

// The outline capsule's shape: an inner pill filled with #141523 and the
// one-pixel gradient ring between it and `outer`.
void paintGradientOutlinePill(QPainter *painter, const QRectF &outer, double outerRadius, double innerRadius);

QFont dialogFont(int pixelSize, bool bold);
void setupDialogButton(QPushButton *button, bool bold);
QString fieldLineEditStyle();
QString passwordLineEditStyle();
// The styles above on an edit, with the placeholder colour and its 12 px
// size while the edit is empty (the style string alone keeps 14 px).
void applyFieldLineEditStyle(QLineEdit *edit);
void applyPasswordLineEditStyle(QLineEdit *edit);
// Any edit style on an edit the same way; a style that ends with
// placeholderSizeRule() shows its placeholder at 12 px.
void applyLineEditStyle(QLineEdit *edit, const QString &style);
QString placeholderSizeRule();

QWidget *createPasswordField(QDialog *dialog, const QString &placeholder, QLineEdit **editOut);
QToolButton *createVisibilityToggleButton(QWidget *parent);
void connectVisibilityToggle(QLineEdit *edit, QToolButton *toggle);

// The request dialogs' error line: hidden until a non-blank text is set.
QLabel *createErrorLabel(QWidget *dialog);
void setErrorText(QLabel *errorLabel, const QString &text);

} // namespace ProfileEditDialogStyle

// Fills the rounded panel of `rect` with `fill` inside a one-pixel ring of
// the brand gradient.
void paintGradientBorderPanel(QPainter *painter, const QRectF &rect, int radius, const QColor &fill);
