/*
 * Asks a yes/no question and blocks in a nested event loop until it is answered. showConfirmDialog
 * builds the dialog on the stack, with two labels above two self-painted buttons wired to reject
 * and accept, and turns the result of exec into a bool. While the loop runs, g_open points at the
 * dialog so that other code can reach it through currentConfirmDialog.
 */
#include "eq/ui/ConfirmDialog.h"

#include "account/ProfileEditDialogStyle.h"
#include "ui/scaling/ModalDimScope.h"
#include "ui/widgets/PaintHelpers.h"
#include "ui/scaling/UiScale.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

class CancelButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    // The base class paints nothing here, so the text has to be drawn as well. At 116 by 44 the
    // outer rectangle is 115 by 43 with radius 21.5, and the inner height of 41 gives 19.5; qMax
    // keeps that value from going negative on a very low button.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QRectF inner = outer.adjusted(1, 1, -1, -1);
        ProfileEditDialogStyle::paintGradientOutlinePill(&p, outer, outer.height() / 2,
                                                         qMax(inner.height() / 2 - 1, 0.0));
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(outer, Qt::AlignCenter, text());
    }
};

class ConfirmButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *) override { ProfileEditDialogStyle::paintGradientFilledButton(this); }
};

// A QPointer, so it also turns null if the dialog is destroyed before it is reset.
QPointer<QDialog> g_open;

void styleButton(QPushButton *button)
{
    button->setFlat(true);
    // Neither a click nor the Tab key moves the keyboard focus to these buttons.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setAttribute(Qt::WA_TranslucentBackground);
    QFont f;
    f.setFamilies(uiFontFamilies());
    f.setPixelSize(16);
    f.setWeight(QFont::Normal);
    button->setFont(f);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; margin: 0; outline: none; }"));
    button->setFixedSize(116, 44);
}

QLabel *textLabel(QDialog *dialog, const QString &text, int height, Qt::Alignment align, int pixelSize)
{
    auto *label = new QLabel(text, dialog);
    label->setFixedHeight(height);
    label->setAlignment(align);
    QFont f;
    f.setFamilies(uiFontFamilies());
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Normal);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; background: transparent; border: none; }"));
    return label;
}

} // namespace

QDialog *currentConfirmDialog()
{
    return g_open;
}

bool showConfirmDialog(QWidget *parent, const QString &title, const QString &message, const QString &cancelText,
                       const QString &confirmText, bool dim)
{
    if (!parent)
        return false;

    QDialog dialog;
    prepareModalPopup(&dialog);
    dialog.setAttribute(Qt::WA_StyledBackground);
    dialog.setStyleSheet(QStringLiteral("QDialog { background: #141523; border: none; }"));
    // Release only the dim this call took: a caller's own use stays.
    std::optional<ModalDimScope> dimUse;
    if (dim && showModalDim())
        dimUse.emplace();

    QLabel *titleLabel = textLabel(&dialog, title, 30, Qt::AlignHCenter | Qt::AlignBottom, 16);
    QLabel *messageLabel = textLabel(&dialog, message, 16, Qt::AlignCenter, 12);
    // The label is only 16 high, room for a single line, so a long message must not wrap.
    messageLabel->setWordWrap(false);

    auto *cancel = new CancelButton(cancelText, &dialog);
    auto *confirm = new ConfirmButton(confirmText, &dialog);
    // The object names let code that holds the open dialog find its buttons.
    cancel->setObjectName(QStringLiteral("confirmDialogCancel"));
    confirm->setObjectName(QStringLiteral("confirmDialogConfirm"));
    styleButton(cancel);
    styleButton(confirm);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(confirm);
    row->addStretch();

    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(28, 28, 28, 44);
    layout->setSpacing(0);
    layout->addWidget(titleLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(28);
    layout->addWidget(messageLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(28);
    layout->addLayout(row);

    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, &dialog, &QDialog::accept);

    // The height is the exact sum of the column: margins 28 and 44, title 30, message 16, buttons
    // 44 and two gaps of 28 make 218. A change to one of them has to change this number too. In
    // the width, 388 less the margins leaves 332 for the 256 of the button row.
    applyPopupScale(&dialog, parent, 388, 218, 24.0);
    // Set before exec, which returns only once the dialog is closed; a timer firing in between
    // finds it here.
    g_open = &dialog;
    const int result = dialog.exec();
    g_open = nullptr;
    // Closing the dialog with Escape gives Rejected, the same as the cancel button.
    return result == QDialog::Accepted;
}
