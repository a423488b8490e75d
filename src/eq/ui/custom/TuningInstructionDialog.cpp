/*
 * Shows one instruction picture in a modal dialog and blocks until it is closed. The constructor
 * lays out the title and the picture; the static run scales the dialog, places the close cross by
 * hand and executes it. The cross is outside the layout, so its position has to be set after
 * scaling, when the final width is known.
 */
#include "eq/ui/custom/TuningInstructionDialog.h"

#include "account/ProfileEditDialogStyle.h"
#include "ui/scaling/ModalDimScope.h"
#include "ui/scaling/UiScale.h"
#include "ui/widgets/PaintHelpers.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// Points at the dialog on run's stack and becomes null by itself when that dialog is destroyed.
QPointer<TuningInstructionDialog> g_current;

class TuningInstructionCloseButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, std::max(scaledLength(1.5), 1.5), Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        // The cross keeps 24 percent of the width free at each edge, but at least 3 pixels: a 20
        // pixel button gives 4.8, a 10 pixel one gives 3 instead of 2.4.
        const double d = std::max(0.24 * width(), 3.0);
        p.drawLine(QPointF(d, d), QPointF(width() - d, height() - d));
        p.drawLine(QPointF(width() - d, d), QPointF(d, height() - d));
    }
};

} // namespace

TuningInstructionDialog::TuningInstructionDialog(const QString &imagePath)
    : CloudSharePopupDialog(nullptr)
{
    setAttribute(Qt::WA_StyledBackground, false);
    prepareModalPopup(this);
    setStyleSheet(QStringLiteral("QDialog { background: #141523; border: none; }"));

    auto *title = new QLabel(tr("调音说明"), this);
    title->setFixedHeight(30);
    title->setAlignment(Qt::AlignCenter);
    QFont font;
    font.setFamilies(uiFontFamilies());
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; background: transparent; border: none; }"));

    m_picture = new QLabel(this);
    m_picture->setFixedSize(716, 327);
    m_picture->setAlignment(Qt::AlignCenter);
    // The picture is stretched to fill the label exactly, so an image of other proportions than
    // 716 by 327 is distorted.
    m_picture->setScaledContents(true);
    m_picture->setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
    if (!imagePath.isEmpty()) {
        const QPixmap picture(imagePath);
        // A file that cannot be loaded leaves the label empty at its fixed size, and the dialog
        // keeps its shape.
        if (!picture.isNull())
            m_picture->setPixmap(picture);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(0);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(28);
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);

    m_close = new TuningInstructionCloseButton(this);
    m_close->setFixedSize(20, 20);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFlat(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0; margin: 0; }"));
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

TuningInstructionDialog::~TuningInstructionDialog() = default;

TuningInstructionDialog *TuningInstructionDialog::current()
{
    return g_current;
}

void TuningInstructionDialog::run(QWidget *page, const QString &imagePath)
{
    TuningInstructionDialog dialog(imagePath);
    std::optional<ModalDimScope> dim;
    if (showModalDim())
        dim.emplace();
    // Width 28 + 716 + 28 = 772, height 28 + 30 + 28 + 327 + 28 = 441; these must follow the
    // layout when it changes.
    applyPopupScale(&dialog, page, 772, 441, 24.0);
    // At scale 1 the cross lies at x = 772 - 28 - 20 = 724, flush with the right margin. Its top
    // of 33 centers its 20 pixels in the 30 pixel title row that starts at 28.
    dialog.m_close->move(dialog.width() - scaledPixels(28) - dialog.m_close->width(), scaledPixels(33));
    dialog.m_close->raise();
    g_current = &dialog;
    dialog.exec();
}
