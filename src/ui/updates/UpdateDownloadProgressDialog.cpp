/*
 * Drives a modal update dialog through running, failed and succeeded, held in the two flags
 * m_failureShown and m_succeeded. Progress and status calls bring back the running look, but are
 * ignored while a failure is shown, so a late report cannot cover the error. A failure ends
 * through resetProgress(), which retry uses, through showSuccess() or through reject(). The cross,
 * Escape and closing the window all end in reject(), which acts only during a failure; after
 * success the action button accepts the dialog.
 */
#include "ui/updates/UpdateDownloadProgressDialog.h"

#include "ui/text/ServiceText.h"
#include "ui/widgets/PaintHelpers.h"
#include "ui/updates/UpdateDialogCloseButton.h"
#include "ui/updates/UpdateDownloadGradientBar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTextDocument>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>

namespace {

// A widget rather than layout spacing, so that a gap can be kept in a member and given another
// height later, as setFinalGaps() does.
QWidget *gap(QWidget *parent, int height)
{
    auto *w = new QWidget(parent);
    w->setFixedHeight(height);
    w->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return w;
}

QString textStyle(const QString &colour, int size, int lineHeight)
{
    return QStringLiteral("color: %1; font-family: %2; font-weight: 400; font-size: %3px; line-height: %4px;")
        .arg(colour, uiFontFamilyList())
        .arg(size)
        .arg(lineHeight);
}

} // namespace

UpdateDownloadProgressDialog::UpdateDownloadProgressDialog(const QString &title, const QString &availableVersion,
                                                           QWidget *parent)
    : QDialog(parent)
{
    build(title, availableVersion);
}

UpdateDownloadProgressDialog::UpdateDownloadProgressDialog(const QString &title, const QString &availableVersion,
                                                           const QString &, QWidget *parent)
    : QDialog(parent)
{
    build(title, availableVersion);
}

// Gives each version one leading lower-case v: "1.2.0" and "V1.2.0" both become "v1.2.0", and
// blank text becomes "-". Trimming comes first so that surrounding spaces neither hide the v nor
// use up the length bound.
QString UpdateDownloadProgressDialog::normalizeVersion(const QString &version)
{
    const QString t = ServiceText::shown(version.trimmed());
    if (t.isEmpty())
        return QStringLiteral("-");
    if (t.startsWith(QLatin1Char('v'), Qt::CaseInsensitive))
        return QLatin1Char('v') + t.mid(1);
    return QLatin1Char('v') + t;
}

void UpdateDownloadProgressDialog::build(const QString &title, const QString &availableVersion)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setFixedSize(388, 374);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QDialog { background: #191828; border-radius: 24px; }"));

    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(79, 100);
    m_iconLabel->setAlignment(Qt::AlignCenter);
    m_iconLabel->setAttribute(Qt::WA_TranslucentBackground);
    m_titleLabel = new QLabel(title.trimmed().isEmpty() ? tr("更新") : title.trimmed(), this);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    // Titles, versions and failure details come from the service or the
    // network: never rich text.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setStyleSheet(textStyle(QStringLiteral("#FFFFFF"), 16, 22));
    m_currentVersion = normalizeVersion(QCoreApplication::applicationVersion());
    m_availableVersion = normalizeVersion(availableVersion);
    m_versionsLabel = new QLabel(this);
    m_versionsLabel->setFixedSize(332, 44);
    m_versionsLabel->setAlignment(Qt::AlignCenter);
    m_versionsLabel->setWordWrap(true);
    m_versionsLabel->setTextFormat(Qt::PlainText);
    m_versionsLabel->setStyleSheet(textStyle(QStringLiteral("#FFFFFF"), 12, 18));
    // Reads both version members and writes to the label, so all three have to be set by this
    // point.
    refreshVersionText();
    m_bar = new UpdateDownloadGradientBar(this);
    m_actionButton = new QPushButton(tr("重试"), this);
    m_actionButton->setCursor(Qt::PointingHandCursor);
    m_actionButton->setFocusPolicy(Qt::StrongFocus);
    m_actionButton->setDefault(true);
    m_actionButton->setAutoDefault(true);
    m_actionButton->setFixedSize(240, 44);
    m_actionButton->hide();
    // Makes the first click connection; later calls replace it.
    setActionTo(true);
    m_actionButton->setStyleSheet(
        QStringLiteral("QPushButton {  background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #165DFF, stop:0.55 "
                       "#7B61FF, stop:1 #F53F3F);  border-radius: 22px;  border: none;  color: #FFFFFF;  font-family: "
                       "%1;  font-weight: 400;  font-size: 14px;  line-height: 20px;  padding: 8px 24px;}"
                       "QPushButton:hover {  background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #2D70FF, "
                       "stop:0.55 #8A70FF, stop:1 #FF5264);}"
                       "QPushButton:pressed {  background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #124BD0, "
                       "stop:0.55 #654FD0, stop:1 #D93545);}")
            .arg(uiFontFamilyList()));
    m_statusLabel = new QLabel(tr("更新中0%"), this);
    m_statusLabel->setFixedHeight(17);
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    setStatusColor("#FFFFFF");

    // Labels, bar and action button start as children of the dialog and move to this widget when
    // they are added to its column.
    auto *content = new QWidget(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_gapAboveBar = gap(content, 36);
    m_gapAboveStatus = gap(content, 20);
    // The stretches at both ends centre the column vertically in the fixed-height dialog.
    column->addStretch();
    column->addWidget(m_titleLabel, 0, Qt::AlignHCenter);
    column->addWidget(gap(content, 28));
    column->addWidget(m_iconLabel, 0, Qt::AlignHCenter);
    column->addWidget(gap(content, 36));
    column->addWidget(m_versionsLabel, 0, Qt::AlignHCenter);
    column->addWidget(m_gapAboveBar);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    column->addWidget(m_actionButton, 0, Qt::AlignHCenter);
    column->addWidget(m_gapAboveStatus);
    column->addWidget(m_statusLabel, 0, Qt::AlignHCenter);
    column->addStretch();

    // Stays outside the layouts: resizeEvent() places it in the corner, and raise() keeps it above
    // the content widget that fills the dialog.
    m_closeButton = new UpdateDialogCloseButton(this);
    m_closeButton->setObjectName(QStringLiteral("updateDialogCloseButton"));
    m_closeButton->setFixedSize(20, 20);
    m_closeButton->setFlat(true);
    m_closeButton->setAutoDefault(false);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0; }"));
    // Only a failure enables the cross; a running update cannot be dismissed.
    m_closeButton->setEnabled(false);
    connect(m_closeButton, &QPushButton::clicked, this, &UpdateDownloadProgressDialog::reject);
    m_closeButton->raise();
}

UpdateDownloadProgressDialog::State UpdateDownloadProgressDialog::state() const
{
    // Failure is tested first, so it wins over the success flag.
    if (m_failureShown)
        return State::Failure;
    return m_succeeded ? State::Success : State::Running;
}

void UpdateDownloadProgressDialog::setStatusColor(const char *colour)
{
    // The style sheet is replaced as a whole, so font and size are written again with each colour.
    m_statusColor = QString::fromLatin1(colour);
    m_statusLabel->setStyleSheet(textStyle(m_statusColor, 12, 17));
}

void UpdateDownloadProgressDialog::refreshVersionText()
{
    // After success the second line says the version is the latest instead of naming an available
    // one.
    if (m_succeeded)
        m_versionsLabel->setText(tr("当前版本： %1\n已是最新版本").arg(m_currentVersion));
    else
        m_versionsLabel->setText(tr("当前版本： %1\n可更新版本： %2").arg(m_currentVersion, m_availableVersion));
}

void UpdateDownloadProgressDialog::showStatus(const QString &text)
{
    // Repeated reports of the same text emit nothing, so statusChanged stands for a visible
    // change.
    if (m_statusLabel->text() == text)
        return;
    m_statusLabel->setText(text);
    emit statusChanged(text);
}

QString UpdateDownloadProgressDialog::percentLine() const
{
    // A negative percentage means the amount is unknown, and the line then carries no number.
    return m_lastPercent < 0 ? tr("更新中") : tr("更新中 %1%").arg(m_lastPercent);
}

// The action button does one thing at a time: retry, or accept after success.
void UpdateDownloadProgressDialog::setActionTo(bool retry)
{
    // Progress reports come through here again and again. Without dropping the old connection,
    // each would add another, and one click would then retry several times or both retry and
    // accept.
    disconnect(m_actionConnection);
    if (retry) {
        m_actionButton->setText(tr("重试"));
        m_actionConnection = connect(m_actionButton, &QPushButton::clicked, this, &UpdateDownloadProgressDialog::onRetry);
    } else {
        m_actionButton->setText(tr("知道了"));
        m_actionConnection = connect(m_actionButton, &QPushButton::clicked, this, &QDialog::accept);
    }
}

// Keeps the column's height when the 44-pixel button takes the place of the 12-pixel bar: 36 + 12
// + 20 and 16 + 44 + 8 both make 68, so the parts above do not jump.
void UpdateDownloadProgressDialog::setFinalGaps(bool final)
{
    m_gapAboveBar->setFixedHeight(final ? 16 : 36);
    m_gapAboveStatus->setFixedHeight(final ? 8 : 20);
}

// Undoes the look of either outcome and clears the success flag. It leaves m_failureShown, the
// cross and the bar's value alone, so callers check or reset those themselves.
void UpdateDownloadProgressDialog::restoreRunningLayout()
{
    m_succeeded = false;
    m_bar->show();
    setFinalGaps(false);
    setActionTo(true);
    m_actionButton->hide();
    // Removes the failure detail, which would otherwise still appear over the running status.
    m_statusLabel->setToolTip(QString());
    setStatusColor("#FFFFFF");
    refreshVersionText();
}

void UpdateDownloadProgressDialog::setIcon(const QPixmap &picture)
{
    if (picture.isNull()) {
        m_iconLabel->clear();
        return;
    }
    // Fitted inside 79 by 100 with its proportions kept: a 200 by 200 picture becomes 79 by 79.
    m_iconLabel->setPixmap(picture.scaled(m_iconLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void UpdateDownloadProgressDialog::setVersions(const QString &current, const QString &available)
{
    m_currentVersion = normalizeVersion(current);
    m_availableVersion = normalizeVersion(available);
    m_versionsLabel->setText(tr("当前版本： %1\n可更新版本： %2").arg(m_currentVersion, m_availableVersion));
}

// Leaves a failure or success and starts again from 0. Unlike setProgress() it also works while a
// failure is shown, because it clears that flag itself.
void UpdateDownloadProgressDialog::resetProgress()
{
    m_failureShown = false;
    m_closeButton->setEnabled(false);
    m_lastPercent = 0;
    restoreRunningLayout();
    m_bar->setValue(0);
    showStatus(tr("更新中 0%"));
}

// Negative means the amount is unknown and empties the bar; values above 100 count as 100. A
// report after success returns the dialog to running.
void UpdateDownloadProgressDialog::setProgress(int percent)
{
    if (m_failureShown)
        return;
    restoreRunningLayout();
    if (percent < 0) {
        m_lastPercent = -1;
        m_bar->setValue(0);
        showStatus(tr("更新中"));
        return;
    }
    m_lastPercent = qMin(percent, 100);
    m_bar->setValue(m_lastPercent);
    showStatus(percentLine());
}

void UpdateDownloadProgressDialog::setStatusText(const QString &text)
{
    if (m_failureShown)
        return;
    restoreRunningLayout();
    const QString t = text.trimmed();
    // Text with its own percentage is shown as it is. Empty or generic text is replaced by the
    // last known percentage: after setProgress(42), "升级中" shows "更新中 42%". Other text is shown
    // unchanged.
    if (t.contains(QLatin1Char('%')))
        showStatus(t);
    else if (t.isEmpty() || t == tr("升级中") || t == tr("更新中"))
        showStatus(percentLine());
    else
        showStatus(t);
}

void UpdateDownloadProgressDialog::onRetry()
{
    // Painting is held back so the reset appears in one step. The signal comes last, when the
    // dialog is already running again, so a slot may report progress or a new failure at once.
    setUpdatesEnabled(false);
    resetProgress();
    setUpdatesEnabled(true);
    emit retryRequested();
}

void UpdateDownloadProgressDialog::showFailure(const QString &detail)
{
    setUpdatesEnabled(false);
    // From here on progress and status calls return early, and reject() starts to work.
    m_failureShown = true;
    m_succeeded = false;
    m_closeButton->setEnabled(true);
    m_bar->hide();
    setActionTo(true);
    m_actionButton->show();
    setFinalGaps(true);
    setStatusColor("#FF0000");
    showStatus(tr("更新失败"));
    // The detail may carry a service's or a peer's own words.
    const QString d = ServiceText::shown(detail.trimmed());
    if (!d.isEmpty())
        // A tip that looks like markup would be shown as rich text.
        m_statusLabel->setToolTip(Qt::mightBeRichText(d) ? Qt::convertFromPlainText(d) : d);
    // Focus is set only after the button has been shown, so Enter retries without a click.
    m_actionButton->setFocus();
    setUpdatesEnabled(true);
}

// May follow a failure directly, since it clears that flag. With the cross disabled again and
// reject() inactive, the action button is the way out.
void UpdateDownloadProgressDialog::showSuccess(const QString &version)
{
    setUpdatesEnabled(false);
    m_failureShown = false;
    m_succeeded = true;
    m_closeButton->setEnabled(false);
    // A blank version keeps the current one on display instead of turning it into "-".
    if (!version.trimmed().isEmpty())
        m_currentVersion = normalizeVersion(version);
    m_bar->setValue(100);
    m_bar->hide();
    setActionTo(false);
    m_actionButton->show();
    m_actionButton->setFocus();
    setFinalGaps(true);
    // Has to follow the changes to m_succeeded and m_currentVersion, because the text is built
    // from both.
    refreshVersionText();
    setStatusColor("#FFFFFF");
    showStatus(tr("更新成功"));
    setUpdatesEnabled(true);
}

void UpdateDownloadProgressDialog::reject()
{
    // While running or after success a rejection does nothing, whichever way it was asked for.
    if (!m_failureShown)
        return;
    // Cleared before QDialog::reject(), so a nested call stops at the check above and
    // failureCancelled is emitted once per failure. The signal follows after the dialog has
    // finished.
    m_failureShown = false;
    m_closeButton->setEnabled(false);
    QDialog::reject();
    emit failureCancelled();
}

void UpdateDownloadProgressDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape is consumed in every state, though it dismisses the dialog only during a failure.
    if (event->key() == Qt::Key_Escape) {
        reject();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void UpdateDownloadProgressDialog::closeEvent(QCloseEvent *event)
{
    if (m_failureShown) {
        reject();
        event->accept();
        return;
    }
    // Refusing the event keeps the window open while the update runs, and after success until the
    // button is pressed.
    event->ignore();
}

void UpdateDownloadProgressDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Radius and margin grow with the width: at 582, which is 1.5 times 388, the radius is 36 and
    // the margin 30, so a cross 20 wide sits at x = 582 - 30 - 20 = 532.
    const qreal radius = qMax(24.0 * width() / 388.0, 1.0);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    const qreal f = width() / 388.0;
    const int m = qRound(f * 20);
    // build() fixes the dialog's size before the cross exists. Qt holds the resize event of a
    // hidden widget back until it is shown, so the pointer is set by then.
    m_closeButton->move(width() - m - m_closeButton->width(), m);
}

void UpdateDownloadProgressDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on each show over the parent's whole window, frame included, even if the parent is
    // only a small child of it. Without a parent the position is left as it is.
    if (QWidget *p = parentWidget()) {
        const QRect frame = p->window()->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
}
