/*
 * Asks a modal question with two exclusive choices and turns the result into 0, 1 or 2. The
 * widgets paint themselves and derive their shapes from their current size, so they can follow the
 * popup's scaling. showDownloadModeDialog builds them on a dialog in its own stack frame, runs the
 * nested event loop and reads the chosen button before that dialog is destroyed. While the loop
 * runs, g_open gives other code access to the dialog.
 */
#include "cloud/page/DownloadModeDialog.h"

#include "ui/scaling/UiScale.h"
#include "ui/widgets/PaintHelpers.h"
#include "cloud/page/EQCloudSharingContent.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Points at a dialog on the stack of showDownloadModeDialog, so it is not owned here and is null
// outside the nested loop.
QPointer<QDialog> g_open;

// Looks the text up under the context "QObject", because these free functions have no class
// context of their own. Translation entries have to be filed under that name.
QString tx(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

QFont popupFont(int pixels)
{
    QFont f;
    f.setFamilies(uiFontFamilies());
    f.setPixelSize(pixels);
    return f;
}

// A square tick box in the accent red with its text beside it.
class ModeRadioButton : public QRadioButton
{
public:
    ModeRadioButton(const QString &text, QWidget *parent)
        : QRadioButton(text, parent)
    {
        setFont(popupFont(14));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(16);
        setStyleSheet(QStringLiteral("QRadioButton { border: none; background: transparent; padding: 0; margin: 0; }"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One design unit. At the height of 16 it is one pixel; at 24 it is 1.5, so the box
        // becomes 22.5 wide and the text starts at 36.
        const double u = height() / 16.0;
        // The half-unit offset puts the one-unit outline on whole pixels at normal size, which
        // keeps its straight edges sharp.
        const QRectF box(0.5 * u, 0.5 * u, 15 * u, 15 * u);
        const QColor accent(0xEA, 0x19, 0x39);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawRoundedRect(box, 3.5 * u, 3.5 * u);
            QPainterPath tick;
            tick.moveTo(4.2 * u, 8.2 * u);
            tick.lineTo(7 * u, 11 * u);
            tick.lineTo(12 * u, 5.3 * u);
            p.setPen(QPen(Qt::white, 1.6 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        } else {
            p.setPen(QPen(accent, u, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 3.5 * u, 3.5 * u);
        }
        p.setFont(font());
        p.setPen(isChecked() ? QColor(Qt::white) : QColor(0x88, 0x8A, 0x9E));
        // The text begins 24 units in: 16 for the box and 8 for the gap.
        p.drawText(QRectF(24 * u, 0, width() - 24 * u, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

class RoundedPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x14, 0x15, 0x23));
        // Keeps the corner in proportion to the design width: 24 at a width of 388, 36 at 582.
        const double r = width() * 24.0 / 388.0;
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
};

// Shared by both buttons. The style sheet removes the native border and background, and the two
// paintEvent overrides draw the whole button, with the same look when pressed or hovered.
void styleButton(QPushButton *b)
{
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setAttribute(Qt::WA_TranslucentBackground);
    b->setFixedSize(116, 44);
    b->setFont(popupFont(16));
    b->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; margin: 0; outline: none; }"));
}

class CancelButton : public QPushButton
{
public:
    CancelButton(const QString &text, QWidget *parent)
        : QPushButton(text, parent)
    {
        styleButton(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // One pixel inside the outer pill. Both radii are half their own height, 21.5 and 20.5 for
        // a 44-pixel button, so the ring keeps its width around the ends.
        const QRectF inner = outer.adjusted(1, 1, -1, -1);
        QPainterPath o, i;
        o.addRoundedRect(outer, outer.height() / 2, outer.height() / 2);
        i.addRoundedRect(inner, inner.height() / 2, inner.height() / 2);
        p.setPen(Qt::NoPen);
        p.fillPath(o.subtracted(i), brandGradient(outer));
        p.fillPath(i, QColor(0x14, 0x15, 0x23));
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(outer, Qt::AlignCenter, text());
    }
};

class ConfirmButton : public QPushButton
{
public:
    ConfirmButton(const QString &text, QWidget *parent)
        : QPushButton(text, parent)
    {
        styleButton(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(brandGradient(r));
        // Half the height as radius gives fully round ends at whatever size the button has.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(r, Qt::AlignCenter, text());
    }
};

} // namespace

QDialog *currentDownloadModeDialog()
{
    return g_open;
}

// Returns only after the dialog is closed. Events go on being handled in the meantime, so callers
// should check their own state again afterwards.
int showDownloadModeDialog(EQCloudSharingContent *page, bool dimBackground)
{
    if (!page)
        return 0;
    QDialog dialog;
    prepareModalPopup(&dialog);
    dialog.setAttribute(Qt::WA_TranslucentBackground);
    dialog.setStyleSheet(QStringLiteral("QDialog { background: transparent; border: none; }"));
    dialog.setObjectName(QStringLiteral("downloadModeDialog"));
    // Remembers whether this call did the dimming. showModalDim is not called at all unless
    // dimming was asked for, and only a successful call is undone at the end.
    const bool dimmed = dimBackground && showModalDim();

    auto *panel = new RoundedPanel(&dialog);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    auto *title = new QLabel(tx("下载"), panel);
    title->setFixedHeight(30);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; background: transparent; border: none; "
                                        "font-family: %1; font-size: 16px; font-weight: 400; }")
                             .arg(uiFontFamilyList()));
    // The group makes the choices exclude each other, so testing one button after the dialog
    // closes is enough.
    auto *group = new QButtonGroup(panel);
    group->setExclusive(true);
    auto *only = new ModeRadioButton(tx("仅下载"), panel);
    auto *andApply = new ModeRadioButton(tx("下载并应用"), panel);
    only->setObjectName(QStringLiteral("downloadOnly"));
    andApply->setObjectName(QStringLiteral("downloadAndApply"));
    // Preselected, so confirming at once gives 1 and there is no state without a choice.
    only->setChecked(true);
    group->addButton(only);
    group->addButton(andApply);
    auto *cancel = new CancelButton(tx("取消"), panel);
    auto *confirm = new ConfirmButton(tx("确定"), panel);
    cancel->setObjectName(QStringLiteral("cancel"));
    confirm->setObjectName(QStringLiteral("confirm"));

    auto *choices = new QVBoxLayout;
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(12);
    choices->addWidget(only);
    choices->addWidget(andApply);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(24);
    // Equal stretches on both sides centre the pair: 116 + 24 + 116 = 256 pixels within the 332
    // between the margins.
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    buttons->addStretch();
    auto *panelBox = new QVBoxLayout(panel);
    panelBox->setContentsMargins(28, 28, 28, 28);
    panelBox->setSpacing(0);
    panelBox->addWidget(title);
    panelBox->addSpacing(28);
    panelBox->addLayout(choices);
    panelBox->addSpacing(28);
    panelBox->addLayout(buttons);
    auto *box = new QVBoxLayout(&dialog);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(panel);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Called once the layout is complete. The design height of 230 is the sum of its parts: 28 +
    // 30 + 28 + 16 + 12 + 16 + 28 + 44 + 28, so a new row needs a new figure.
    applyPopupScale(&dialog, page, 388, 230, -1);

    // Set just around exec, so that code running in the nested loop finds the dialog and later
    // code does not get a dangling pointer.
    g_open = &dialog;
    const int code = dialog.exec();
    g_open = nullptr;
    // Anything but acceptance counts as cancelled, whichever choice is ticked. The button is read
    // here because it is destroyed with the dialog on return.
    const int answer = code == QDialog::Accepted ? (andApply->isChecked() ? 2 : 1) : 0;
    // Callers that dimmed the window themselves keep their own use of it.
    if (dimmed)
        hideModalDim();
    return answer;
}
