/*
 * Shows short messages in one reused frame over the middle of the page's window. showToast cleans
 * the text, drops quick repeats, builds or moves the frame, fills it, centres it and starts the
 * timer that hides it; the three named variants only choose the kind. The last text and its time
 * carry over between calls for the repeat check. The toast object is a child of the page while the
 * frame is a child of the window, so their lifetimes differ.
 */
#include "ui/widgets/CloudToast.h"

#include "ui/scaling/UiScale.h"
#include "ui/text/ServiceText.h"

#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Repeats of one text within this time are taken as one message.
constexpr qint64 kDuplicateWindowMs = 150;

// The information icon comes from the page's style, and any kind other than Success or Fail gets
// it as well.
QPixmap kindIcon(QWidget *page, int kind)
{
    switch (kind) {
    case CloudToast::Success:
        return QPixmap(QStringLiteral(":/images/succeed.png"));
    case CloudToast::Fail:
        return QPixmap(QStringLiteral(":/images/fail.png"));
    default:
        return page->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32);
    }
}

} // namespace

CloudToast::CloudToast(QWidget *page)
    : QObject(page)
    , m_page(page)
{
}

void CloudToast::buildFrame(QWidget *host)
{
    // The frame belongs to the host window, which may delete it. m_frame then turns null and the
    // next message builds a new one. The two labels are children of the frame but plain pointers,
    // so use them only while m_frame is set.
    m_frame = new QFrame(host);
    m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frame->setFixedSize(254, 80);
    // Scoped to the frame: unscoped, the icon label would draw the same
    // half-black box again behind the icon.
    m_frame->setObjectName(QStringLiteral("cloudToastFrame"));
    m_frame->setStyleSheet(
        QStringLiteral("QFrame#cloudToastFrame { background: rgba(0, 0, 0, 128);border-radius: 6.66667px; }"));
    auto *layout = new QVBoxLayout(m_frame);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(5);
    m_icon = new QLabel(m_frame);
    m_icon->setFixedSize(32, 32);
    m_icon->setAlignment(Qt::AlignCenter);
    m_text = new QLabel(m_frame);
    m_text->setTextFormat(Qt::PlainText); // may carry the service's message
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    // Whole pixels: a fractional font size (13.33 px) is dropped by style sheets.
    m_text->setStyleSheet(QStringLiteral(
        "background: transparent;color: #E4E4E4;font-family: 'Microsoft YaHei','PingFang SC','Segoe UI',sans-serif;"
        "font-style: normal;font-weight: 500;font-size: 13px;line-height: 19px;text-align: center;"));
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addWidget(m_text, 0, Qt::AlignHCenter);
}

void CloudToast::showToast(const QString &text, int kind, int durationMs)
{
    // Many toasts carry the service's own words: lay out a bounded prefix.
    const QString trimmed = ServiceText::shown(text.trimmed());
    if (trimmed.isEmpty() || !m_page)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A repeat 149 ms after the shown message is dropped, one after 150 ms is shown. A dropped
    // repeat does not renew m_lastTime, so a steady stream of equal messages still gets through
    // from time to time. The kind is not compared.
    if (trimmed == m_lastText && now - m_lastTime < kDuplicateWindowMs)
        return;
    m_lastText = trimmed;
    m_lastTime = now;

    QWidget *host = m_page->window() ? m_page->window() : m_page;
    if (!m_frame)
        buildFrame(host);
    else if (m_frame->parentWidget() != host)
        m_frame->setParent(host);

    const QPixmap icon = kindIcon(m_page, kind);
    if (!icon.isNull())
        m_icon->setPixmap(icon.scaled(m_icon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_text->setText(trimmed);
    // Directly connected slots run here, with the new text set but before the frame is fitted,
    // centred and shown.
    emit toastShown(trimmed, kind);
    fitToastToText(host, m_frame, m_text);
    // Centring reads the frame's size, so it has to follow the fitting. A frame 254 wide in a host
    // 800 wide lands at x = 273.
    m_frame->move((host->width() - m_frame->width()) / 2, (host->height() - m_frame->height()) / 2);
    m_frame->raise();
    m_frame->show();

    if (!m_hideTimer) {
        m_hideTimer = new QTimer(this);
        m_hideTimer->setSingleShot(true);
        // The timer outlives a frame deleted with its window, hence the check inside.
        connect(m_hideTimer, &QTimer::timeout, this, [this] {
            if (m_frame)
                m_frame->hide();
        });
    }
    m_hideTimer->stop();
    // Starting again replaces the time still left, so a new message gets its full duration. Zero
    // and negative durations become 1 ms.
    m_hideTimer->start(durationMs < 2 ? 1 : durationMs);
}

void CloudToast::showInfoToast(const QString &text, int durationMs)
{
    showToast(text, Info, durationMs);
}

void CloudToast::showSuccessToast(const QString &text, int durationMs)
{
    showToast(text, Success, durationMs);
}

void CloudToast::showFailToast(const QString &text, int durationMs)
{
    showToast(text, Fail, durationMs);
}
