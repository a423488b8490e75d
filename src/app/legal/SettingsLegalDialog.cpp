/*
 * Builds a translucent dialog whose visible surface is one rounded panel, with a title row above a
 * text view that takes the remaining height. The constructor works in design pixels;
 * showLegalDialog() then prepares and scales the finished dialog and blocks in exec() until it is
 * closed. The text passes through LegalText::shownText() on its way into the view, and the
 * dialog's own shownText() reads back what the view holds.
 */
#include "app/legal/SettingsLegalDialog.h"

#include "app/legal/LegalText.h"
#include "app/legal/SettingsLegalPanelFrame.h"
#include "ui/scaling/ModalDimScope.h"
#include "ui/scaling/UiScale.h"
#include "ui/widgets/PaintHelpers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

SettingsLegalDialog::SettingsLegalDialog(const QString &title, const QString &text, QWidget *parent)
    : QDialog(parent)
{
    // The panel paints the rounded shape, so the window itself has to stay transparent or its
    // square corners would show.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new SettingsLegalPanelFrame(this, 24, 1);
    outer->addWidget(panel);

    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 28, 0, 32);
    panelLayout->setSpacing(0);

    auto *header = new QWidget(panel);
    auto *grid = new QGridLayout(header);
    grid->setContentsMargins(28, 0, 28, 0);
    grid->setSpacing(0);
    m_title = new QLabel(title, header);
    m_title->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; font-size: 16px; font-weight: 700; "
                                          "font-family: %1; background: transparent; }")
                               .arg(uiFontFamilyList()));
    m_title->setAlignment(Qt::AlignCenter);
    m_close = new QToolButton(header);
    m_close->setText(QStringLiteral("×"));
    m_close->setFixedSize(40, 40);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setStyleSheet(QStringLiteral(
        "QToolButton { background: transparent; border: none; color: #FFFFFF; font-size: 18px; "
        "font-weight: bold; border-radius: 20px; }"
        "QToolButton:hover { color: rgba(255, 255, 255, 0.75); }"));
    connect(m_close, &QToolButton::clicked, this, &QDialog::accept);
    // Title and close button share one grid cell. This centres the title on the whole row instead
    // of on the space left of the button.
    grid->addWidget(m_title, 0, 0, Qt::AlignCenter);
    grid->addWidget(m_close, 0, 0, Qt::AlignRight | Qt::AlignTop);
    panelLayout->addWidget(header);
    panelLayout->addSpacing(28);

    auto *body = new QWidget(panel);
    auto *bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(28, 0, 28, 0);
    bodyLayout->setSpacing(0);
    m_text = new QPlainTextEdit(body);
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setContextMenuPolicy(Qt::NoContextMenu);
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { color: #888A9E; font-size: 12px; font-weight: 400; "
                                         "background: transparent; border: none; }"));
    // The viewport is a separate child widget; its own fill would hide the panel colour behind the
    // text.
    m_text->viewport()->setAutoFillBackground(false);
    m_text->document()->setDocumentMargin(0);
    m_text->setPlainText(LegalText::shownText(text));
    bodyLayout->addWidget(m_text);
    // The stretch factor gives the text all the height that the header and the gap leave.
    panelLayout->addWidget(body, 1);
}

QString SettingsLegalDialog::shownText() const { return m_text->toPlainText(); }

void SettingsLegalDialog::showLegalDialog(QWidget *page, const QString &title, const QString &text,
                                          const QSize &designSize)
{
    SettingsLegalDialog dialog(title, text, nullptr);
    prepareModalPopup(&dialog);
    // The optional holds a dim only if showModalDim() returns true. It is destroyed when the
    // function returns, after exec() has ended, so the dim lasts as long as the dialog.
    std::optional<ModalDimScope> dim;
    if (showModalDim())
        dim.emplace();
    // Without a page the anchor stays null.
    QWidget *anchor = page ? page->window() : nullptr;
    applyPopupScale(&dialog, anchor, designSize.width(), designSize.height(), -1);
    dialog.exec();
}
