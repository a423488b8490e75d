/*
 * Frames the guide content in a borderless window and ties the dim behind it to the window's
 * state. open() takes the dim, fixes the size and shows the window; minimising, closing or
 * finishing gives the dim back, and restoring takes it again. A resize runs fit() and then
 * applyCornerMask(), which reads m_maximized, so that flag must be right before the size changes.
 * The window deletes itself on close, so a plain pointer to it must not be used afterwards.
 */
#include "pages/guide/InstructionGuideDialog.h"

#include "ui/scaling/UiScale.h"
#include "ui/widgets/CustomizeWindowIconButton.h"
#include "pages/guide/InstructionGuideContent.h"
#include "pages/guide/InstructionGuidePanel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

InstructionGuideDialog::InstructionGuideDialog(const QUrl &url, QWidget *owner, InstructionGuideTimings timings)
    : QDialog(nullptr), m_owner(owner)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setModal(false);
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("QDialog { background-color: %1; border: none; }").arg(QStringLiteral("#141523")));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_panel = new InstructionGuidePanel(this);
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    m_content = new InstructionGuideContent(url, this, timings);
    panelLayout->addWidget(m_content);
    layout->addWidget(m_panel);

    connect(m_content->minimizeButton(), &QAbstractButton::clicked, this, [this] {
        releaseDim();
        showMinimized();
    });
    connect(m_content->maximizeButton(), &QAbstractButton::clicked, this, [this] { toggleMaximized(); });
    // Escape and other calls to done() end the dialog without a close event, so the dim is given
    // back here as well; m_dimHeld turns a second release into a no-op.
    connect(this, &QDialog::finished, this, [this] { releaseDim(); });
}

void InstructionGuideDialog::open()
{
    holdDim();
    setFixedSize(772, 636);
    // Centring needs the final size, and the geometry saved next is the one toggleMaximized()
    // restores.
    centerOnDesignCanvas(this, m_owner);
    m_normalGeometry = geometry();
    fit();
    applyCornerMask();
    show();
    raise();
    activateWindow();
}

void InstructionGuideDialog::holdDim()
{
    // If showModalDim() returns false the flag stays clear, so no unmatched hideModalDim() follows
    // and a later call may try again.
    if (!m_dimHeld && showModalDim())
        m_dimHeld = true;
}

void InstructionGuideDialog::releaseDim()
{
    if (!m_dimHeld)
        return;
    m_dimHeld = false;
    hideModalDim();
}

void InstructionGuideDialog::done(int result)
{
    // Downloads stop before the base class hides the window and emits finished.
    if (m_content)
        m_content->abortAll();
    QDialog::done(result);
}

void InstructionGuideDialog::fit()
{
    // Activating the layout first applies pending geometry before the content is fitted to the
    // height.
    if (layout())
        layout()->activate();
    if (m_content)
        m_content->fitToHeight(height());
}

void InstructionGuideDialog::applyCornerMask()
{
    if (m_maximized) {
        clearMask();
        return;
    }
    const double radius = qMax(1.0, scaledLength(16));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void InstructionGuideDialog::toggleMaximized()
{
    if (m_maximized) {
        if (!m_normalGeometry.isValid() || m_normalGeometry.isEmpty())
            return;
        // The flag changes before the size, because the resize event calls applyCornerMask(),
        // which would otherwise still skip the rounding.
        m_maximized = false;
        m_content->maximizeButton()->setHighlighted(false);
        setFixedSize(m_normalGeometry.size());
        setGeometry(m_normalGeometry);
        fit();
        applyCornerMask();
        return;
    }
    m_normalGeometry = geometry();
    QScreen *screen = this->screen();
    if (!screen)
        screen = QGuiApplication::screenAt(frameGeometry().center());
    if (!screen && m_owner)
        screen = m_owner->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_maximized = true;
    m_content->maximizeButton()->setHighlighted(true);
    clearMask();
    const QRect available = screen->availableGeometry();
    // The old fixed size would clamp setGeometry(), so the new limits go in first.
    setFixedSize(available.size());
    setGeometry(available);
    fit();
}

void InstructionGuideDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    fit();
    applyCornerMask();
}

void InstructionGuideDialog::closeEvent(QCloseEvent *event)
{
    releaseDim();
    QDialog::closeEvent(event);
}

void InstructionGuideDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (windowState() & Qt::WindowMinimized)
        releaseDim();
    else if (isVisible())
        holdDim();
    fit();
    applyCornerMask();
}
