/*
 * Puts together the parts that the profile edit dialogs have in common. setUp() has to run first,
 * because it creates the main layout that the other helpers append to, so the order of their calls
 * is the order on screen from top to bottom. What they create belongs to the dialog through Qt's
 * parent tree and is deleted with it.
 */
#include "account/dialogs/EditDialogFrame.h"

#include "ui/widgets/PaintHelpers.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace EditDialogFrame {

QLabel *makeTitle(QWidget *parent, const QString &title)
{
    auto *label = new QLabel(title, parent);
    label->setFixedHeight(30);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #FFFFFF; font-family: %1; font-weight: 400; font-size: 16px;"
                                        " line-height: 22px;background: transparent; border: none;")
                             .arg(uiFontFamilyList()));
    return label;
}

QVBoxLayout *setUp(QDialog *dialog, int width, int height, const QString &title)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_StyledBackground);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: #141523; border: none; }"));
    dialog->setFixedSize(width, height);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(0);
    layout->addWidget(makeTitle(dialog, title), 0, Qt::AlignHCenter);
    layout->addSpacing(28);
    return layout;
}

void addButtonRow(QVBoxLayout *layout, QDialog *dialog, QPushButton *cancel, QPushButton *ok)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(ok);
    row->addStretch();
    layout->addLayout(row);
    // Only Cancel is connected here. OK is left to the caller, which has to check its input before
    // it submits or closes.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

void addErrorSlot(QVBoxLayout *layout, QLabel *errorLabel)
{
    // parentWidget() is the dialog because setUp() created the layout on it; for a layout not yet
    // installed on a widget it would be null.
    auto *slot = new QWidget(layout->parentWidget());
    slot->setFixedHeight(28);
    auto *inner = new QVBoxLayout(slot);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(errorLabel, 0, Qt::AlignCenter);
    layout->addWidget(slot);
}

QWidget *addCentred(QBoxLayout *layout, QWidget *widget)
{
    layout->addWidget(widget, 0, Qt::AlignHCenter);
    return widget;
}

} // namespace EditDialogFrame
