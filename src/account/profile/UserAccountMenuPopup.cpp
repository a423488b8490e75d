/*
 * Draws a small menu by hand and turns mouse presses into signals. Rows are plain indexes whose
 * meaning depends on mode, and rowBand gives the geometry that both painting and hit testing use,
 * so the two can't drift apart. While the popup is open, a filter on the application watches for
 * presses elsewhere; popup() installs it and hiding or destroying the popup removes it. hoverIndex
 * and pressedIndex carry the highlight from the mouse handlers to paintEvent.
 */
#include "account/profile/UserAccountMenuPopup.h"

#include "account/ProfileEditDialogStyle.h"

#include <QApplication>
#include <QBitmap>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

UserAccountMenuPopup::DismissFilter::DismissFilter(UserAccountMenuPopup *popupWidget, QWidget *anchorWidget)
    : QObject(QCoreApplication::instance())
    , popup(popupWidget)
    , anchor(anchorWidget)
{
}

// Returns false on every path, so a press that closes the menu still reaches the widget under it.
bool UserAccountMenuPopup::DismissFilter::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress || !popup || !popup->isVisible())
        return false;
    auto *press = static_cast<QMouseEvent *>(event);
    if (press->button() != Qt::LeftButton)
        return false;
    const QPoint global = press->globalPosition().toPoint();
    if (popup->rect().contains(popup->mapFromGlobal(global)))
        return false;
    // A press on the anchor is left alone, so the menu is still visible when the anchor's own
    // handler sees it.
    if (anchor && anchor->isVisible() && anchor->rect().contains(anchor->mapFromGlobal(global)))
        return false;
    popup->dismiss();
    return false;
}

UserAccountMenuPopup::UserAccountMenuPopup(QWidget *parent)
    : QWidget(parent)
{
    // Fits the initial Account mode: 6 * 37 + 3 = 225 pixels high. setMode recomputes it for other
    // row counts.
    setFixedSize(kWidth, 6 * kRowHeight + 3);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, move events arrive only while a button is held and rows wouldn't light up
    // on hover.
    setAttribute(Qt::WA_MouseTracking);
    setAutoFillBackground(false);
    setCursor(Qt::ArrowCursor);
    applyMask();
    hide();
}

UserAccountMenuPopup::~UserAccountMenuPopup()
{
    // A popup destroyed while shown must not leave its filter behind.
    removeFilter();
}

int UserAccountMenuPopup::rowCount() const
{
    return mode == Guest ? 2 : 6;
}

bool UserAccountMenuPopup::isRowEnabled(int row) const
{
    // Also turns away the -1 that rowAt returns between rows, so callers can pass its result
    // straight in.
    if (row < 0 || row >= rowCount())
        return false;
    if (mode == Account && row == EditPhone)
        return editPhoneEnabled;
    if (mode == Account && row == EditEmail)
        return editEmailEnabled;
    return true;
}

QString UserAccountMenuPopup::rowText(int row) const
{
    if (mode == Guest)
        return row == 0 ? tr("登录账号") : tr("退出游客模式");
    switch (row) {
    case EditAvatar: return tr("修改头像");
    case EditNickname: return tr("修改昵称");
    case EditPhone: return tr("修改手机号");
    case EditEmail: return tr("修改邮箱");
    case EditPassword: return tr("修改密码");
    default: return tr("退出登录");
    }
}

QRect UserAccountMenuPopup::rowBand(int row) const
{
    // The band is 20 pixels high and starts 10 below the row's top: row 1 covers y 47 to 66. A
    // press in the gap between bands hits no row.
    return QRect(1, kRowHeight * row + 10, width() - 2, 20);
}

int UserAccountMenuPopup::rowAt(const QPoint &point) const
{
    for (int i = 0; i < rowCount(); ++i)
        if (rowBand(i).contains(point))
            return i;
    return -1;
}

// The mask is built from the current size, so it has to be rebuilt after each resize. It clips
// both drawing and mouse input to the rounded shape.
void UserAccountMenuPopup::applyMask()
{
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0, 0, width(), height()), 16, 16);
    p.end();
    setMask(QBitmap::fromImage(image.createAlphaMask()));
}

void UserAccountMenuPopup::clearHighlight()
{
    hoverIndex = -1;
    pressedIndex = -1;
    setCursor(Qt::ArrowCursor);
}

void UserAccountMenuPopup::setMode(Mode newMode)
{
    if (newMode == mode)
        return;
    mode = newMode;
    // The same index means another action in the other mode, so an old highlight can't be kept.
    // The resize to, for a guest, 2 * 37 + 3 = 77 pixels comes before applyMask, which reads it.
    clearHighlight();
    setFixedSize(kWidth, rowCount() * kRowHeight + 3);
    applyMask();
    reposition();
    update();
}

void UserAccountMenuPopup::setEditPhoneEnabled(bool enabled)
{
    if (enabled == editPhoneEnabled)
        return;
    editPhoneEnabled = enabled;
    // A row that gets disabled under the pointer loses its highlight and the hand cursor at once,
    // without waiting for a mouse move.
    if (!enabled && mode == Account && (hoverIndex == EditPhone || pressedIndex == EditPhone))
        clearHighlight();
    update();
}

void UserAccountMenuPopup::setEditEmailEnabled(bool enabled)
{
    if (enabled == editEmailEnabled)
        return;
    editEmailEnabled = enabled;
    if (!enabled && mode == Account && (hoverIndex == EditEmail || pressedIndex == EditEmail))
        clearHighlight();
    update();
}

void UserAccountMenuPopup::popup(QWidget *anchor)
{
    clearHighlight();
    update();
    reposition();
    show();
    raise();
    // One filter at most is installed; calling this again while the menu is open keeps the
    // existing filter and its anchor.
    if (!dismissFilter) {
        dismissFilter = new DismissFilter(this, anchor);
        qApp->installEventFilter(dismissFilter);
    }
}

void UserAccountMenuPopup::removeFilter()
{
    // Makes repeated calls harmless: dismiss() calls this, and the hide that follows calls it
    // again through hideEvent.
    if (!dismissFilter)
        return;
    qApp->removeEventFilter(dismissFilter);
    // The filter may be the caller, by way of dismiss() in its eventFilter, so it can't be deleted
    // on the spot.
    dismissFilter->deleteLater();
    dismissFilter = nullptr;
}

void UserAccountMenuPopup::dismiss()
{
    removeFilter();
    hide();
}

void UserAccountMenuPopup::reposition()
{
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    // In the parent's coordinates: a parent 1280 wide puts the left edge at 790. Without a title
    // bar the top falls back to 64.
    move(parent->width() - 490, titleBar ? titleBar->height() : 64);
}

void UserAccountMenuPopup::setTitleBar(QWidget *bar)
{
    titleBar = bar;
}

void UserAccountMenuPopup::emitRow(int row)
{
    if (mode == Guest) {
        if (row == 0)
            emit loginAccountRequested();
        else
            emit logoutRequested();
        return;
    }
    switch (row) {
    case EditAvatar: emit editAvatarRequested(); break;
    case EditNickname: emit editNicknameRequested(); break;
    case EditPhone: emit editPhoneRequested(); break;
    case EditEmail: emit editEmailRequested(); break;
    case EditPassword: emit editPasswordRequested(); break;
    default: emit logoutRequested(); break;
    }
}

void UserAccountMenuPopup::mousePressEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || row < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A disabled row swallows the press, so it doesn't travel on to the parent widget.
    if (!isRowEnabled(row)) {
        pressedIndex = -1;
        update();
        event->accept();
        return;
    }
    pressedIndex = row;
    update();
    event->accept();
    // Emitted last, since a connected slot may hide the menu or change its mode. The menu doesn't
    // close itself here.
    emitRow(row);
}

void UserAccountMenuPopup::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    // Repaints only when the pointer enters another row or a gap, not on every move.
    if (row != hoverIndex) {
        hoverIndex = row;
        setCursor(isRowEnabled(row) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void UserAccountMenuPopup::leaveEvent(QEvent *event)
{
    hoverIndex = -1;
    setCursor(Qt::ArrowCursor);
    update();
    QWidget::leaveEvent(event);
}

void UserAccountMenuPopup::hideEvent(QHideEvent *event)
{
    hoverIndex = -1;
    setCursor(Qt::ArrowCursor);
    // Covers hides that don't go through dismiss(), such as a direct hide() or the parent being
    // hidden.
    removeFilter();
    QWidget::hideEvent(event);
}

void UserAccountMenuPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGradientBorderPanel(&p, QRectF(rect()), 16, QColor(0x141523));
    QFont font = p.font();
    font.setFamily(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    p.setFont(font);
    const int rows = rowCount();
    for (int i = 0; i < rows; ++i) {
        QColor pen(0x4B4D5D);
        if (isRowEnabled(i))
            pen = (i == hoverIndex || i == pressedIndex) ? QColor(0xFFFFFF) : QColor(0x888A9E);
        p.setPen(pen);
        p.drawText(rowBand(i), Qt::AlignCenter, rowText(i));
        if (i < rows - 1) {
            // The divider is 168 wide and centred: (200 - 168) / 2 = 16, so it runs from x 16 to
            // 184. The last row has none.
            const int x0 = (width() - 168) / 2;
            const int y = kRowHeight * i + kRowHeight;
            p.setPen(QPen(QColor(0x2A2B3F), 1));
            p.drawLine(x0, y, x0 + 168, y);
        }
    }
}
