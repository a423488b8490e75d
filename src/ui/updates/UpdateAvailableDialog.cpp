/*
 * Builds a frameless two-button question whose height follows its wrapped texts. The constructor
 * sets up the narrow form; useWideLayout() may replace its sizes, and setContent() then measures
 * the texts against the widths in force and fixes the height. Each way out records an answer in
 * m_choice before the dialog finishes, so the caller can read it as soon as the modal run ends.
 * The rounded mask is cut again whenever the size changes.
 */
#include "ui/updates/UpdateAvailableDialog.h"

#include "ui/text/ServiceText.h"
#include "ui/widgets/PaintHelpers.h"
#include "ui/updates/UpdateFillGradientButton.h"
#include "ui/updates/UpdateOutlineGradientButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QString textStyle(int pixelSize, int lineHeight)
{
    return QStringLiteral("color: #FFFFFF; font-family: %1; font-weight: 400; font-size: %2px; line-height: %3px;")
        .arg(uiFontFamilyList())
        .arg(pixelSize)
        .arg(lineHeight);
}

} // namespace

UpdateAvailableDialog::UpdateAvailableDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setFixedWidth(m_designWidth);
    setMinimumHeight(m_minimumHeight);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QDialog { background: #141523; border-radius: 24px; }"));

    // The version in these texts is the service's: never read as markup.
    m_titleLabel = new QLabel(this);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setFixedWidth(316);
    m_titleLabel->setStyleSheet(textStyle(16, 22));

    m_messageLabel = new QLabel(this);
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setFixedWidth(316);
    m_messageLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
    m_messageLabel->setStyleSheet(textStyle(14, 20));

    m_cancelButton = new UpdateOutlineGradientButton(this);
    m_confirmButton = new UpdateFillGradientButton(this);
    const QString buttonStyle =
        QStringLiteral("QPushButton {  background: transparent;  border: none;  color: #FFFFFF;  font-family: %1;"
                       "  font-weight: 400;  font-size: 12px;  line-height: 17px;  padding: 8px 6px;}")
            .arg(uiFontFamilyList());
    for (QPushButton *b : {static_cast<QPushButton *>(m_cancelButton), static_cast<QPushButton *>(m_confirmButton)}) {
        b->setFixedSize(112, 33);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(buttonStyle);
    }
    // Cancel never takes the focus, so Enter goes to the default confirm button and declining
    // needs a click or Escape.
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    m_confirmButton->setFocusPolicy(Qt::StrongFocus);
    m_confirmButton->setDefault(true);
    m_confirmButton->setAutoDefault(true);
    // The choice is stored before accept(), because slots on the finished signals run inside that
    // call and may already read choice().
    connect(m_confirmButton, &QPushButton::clicked, this, [this] {
        m_choice = 1;
        accept();
    });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        m_choice = 2;
        QDialog::reject();
    });

    m_buttonBar = new QWidget(this);
    // Exactly two buttons and their gap: 112 + 16 + 112 = 240. The wide form keeps the same sum
    // with 116 + 24 + 116 = 256.
    m_buttonBar->setFixedWidth(240);
    m_buttonRow = new QHBoxLayout(m_buttonBar);
    m_buttonRow->setContentsMargins(0, 0, 0, 0);
    m_buttonRow->setSpacing(16);
    m_buttonRow->addWidget(m_cancelButton, 0, Qt::AlignCenter);
    m_buttonRow->addWidget(m_confirmButton, 0, Qt::AlignCenter);
    auto *barRow = new QHBoxLayout;
    barRow->addStretch();
    barRow->addWidget(m_buttonBar);
    barRow->addStretch();

    m_titleGap = new QWidget(this);
    m_titleGap->setFixedHeight(15);
    m_titleGap->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Takes up the height the texts leave over, which holds the buttons at the bottom edge when
    // the minimum height is larger than the content.
    m_bottomSpacer = new QWidget(this);
    m_bottomSpacer->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(24, 20, 24, 24);
    m_mainLayout->setSpacing(0);
    m_mainLayout->addWidget(m_titleLabel, 0, Qt::AlignHCenter);
    m_mainLayout->addWidget(m_titleGap);
    m_mainLayout->addWidget(m_messageLabel, 0, Qt::AlignHCenter);
    m_mainLayout->addWidget(m_bottomSpacer);
    m_mainLayout->addLayout(barRow);
    applyRoundedWindowMask(this);
}

void UpdateAvailableDialog::setContent(const QString &title, const QString &message, const QString &cancelText,
                                       const QString &confirmText)
{
    m_titleLabel->setText(ServiceText::shown(title));
    m_messageLabel->setText(ServiceText::shown(message));
    m_cancelButton->setText(cancelText);
    m_confirmButton->setText(confirmText);
    // Forgets an earlier answer, so one dialog can be filled and run again.
    m_choice = 0;

    // 48 is the left and right margin of 24 each: 364 - 48 = 316, or 388 - 48 = 340 in the wide
    // form, equal to the label's fixed width. The minimum height keeps the layout from squeezing
    // wrapped lines.
    const int titleHeight = m_titleLabel->heightForWidth(m_designWidth - 48);
    if (titleHeight > 0)
        m_titleLabel->setMinimumHeight(titleHeight);
    const int messageHeight = m_messageLabel->heightForWidth(m_messageWidth);
    if (messageHeight > 0)
        m_messageLabel->setMinimumHeight(messageHeight);

    // The layout must take in the new minimum heights first, or sizeHint() below could still
    // describe the previous texts.
    m_mainLayout->activate();
    adjustSize();
    // Short texts stay at the minimum, so a hint of 130 gives 154 in the narrow form; longer texts
    // make the dialog grow.
    setFixedHeight(qMax(m_minimumHeight, sizeHint().height()));
    applyRoundedWindowMask(this);
}

// Call this before setContent(). It pins the height to 218 without measuring any text, and it
// changes the widths and the message font that setContent() measures with.
void UpdateAvailableDialog::useWideLayout()
{
    m_designWidth = 388;
    m_minimumHeight = 218;
    m_messageWidth = 340;
    setFixedWidth(388);
    setMinimumHeight(218);
    setFixedHeight(218);
    m_titleLabel->setFixedWidth(340);
    m_messageLabel->setFixedWidth(340);
    m_messageLabel->setStyleSheet(textStyle(12, 17));
    m_cancelButton->setFixedSize(116, 44);
    m_confirmButton->setFixedSize(116, 44);
    m_buttonRow->setSpacing(24);
    m_buttonBar->setFixedWidth(256);
    m_mainLayout->setContentsMargins(24, 38, 24, 38);
    m_titleGap->setFixedHeight(28);
    m_bottomSpacer->setFixedHeight(28);
    m_mainLayout->invalidate();
    m_mainLayout->activate();
    applyRoundedWindowMask(this);
}

// Escape and closing the window arrive here through QDialog and count as declining. A choice that
// is already recorded is kept.
void UpdateAvailableDialog::reject()
{
    if (m_choice == 0)
        m_choice = 2;
    QDialog::reject();
}

void UpdateAvailableDialog::resizeEvent(QResizeEvent *event)
{
    // A window mask does not follow the widget's size, so an old one would clip the dialog or
    // leave square corners.
    QDialog::resizeEvent(event);
    applyRoundedWindowMask(this);
}
