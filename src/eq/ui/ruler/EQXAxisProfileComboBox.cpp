/*
 * Keeps a combo box's text blank and takes over the placing of its popup list. showPopup lets the
 * base class open the list, parks it off screen, then has placePopup align it with the box. From
 * then until hidePopup, an event filter on the popup puts it back whenever it is moved or resized.
 * m_popup marks that tracked period, and delayed placements do nothing once it is null.
 */
#include "eq/ui/ruler/EQXAxisProfileComboBox.h"

#include "eq/ui/ruler/EQXAxisProfileItemDelegate.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>

EQXAxisProfileComboBox::EQXAxisProfileComboBox(QWidget *parent)
    : QComboBox(parent)
{
    auto *list = new QListView(this);
    list->setAttribute(Qt::WA_StyledBackground);
    list->setAlternatingRowColors(false);
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    list->setUniformItemSizes(true);
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        // QWidget::setStyle takes no ownership, so the list is made the parent that deletes the
        // style.
        fusion->setParent(list);
        list->setStyle(fusion);
    }
    setView(list);
    setItemDelegate(new EQXAxisProfileItemDelegate(this));
    list->setStyleSheet(QStringLiteral(
        "QAbstractItemView {background-color: #1A1A1B;color: #999999;border: 1px solid rgba(165, 115, 237, 0.35);"
        "border-radius: 7px;outline: none;padding: 6px 4px;selection-background-color: transparent;"
        "selection-color: transparent;}QAbstractItemView::viewport {background-color: #1A1A1B;border-radius: 6px;}"
        "QListView::item, QAbstractItemView::item {padding: 0px;border: none;background: transparent;}"));

    // A read-only line edit covers the text area, which lets the text be blanked while an item
    // stays selected.
    setEditable(true);
    QLineEdit *edit = lineEdit();
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setPlaceholderText(QString());
    edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; color: #A8A8A8; padding: 0px; margin: 0px; }"));
    edit->clear();
    connect(this, &QComboBox::currentIndexChanged, this, &EQXAxisProfileComboBox::clearTextLater);
    connect(this, &QComboBox::highlighted, this, &EQXAxisProfileComboBox::clearTextLater);
}

EQXAxisProfileComboBox::~EQXAxisProfileComboBox() = default;

void EQXAxisProfileComboBox::clearTextLater()
{
    // The zero timer runs after the current signal handling, once the base class has written the
    // item's text into the line edit.
    QTimer::singleShot(0, this, [this] {
        if (lineEdit())
            lineEdit()->clear();
    });
}

int EQXAxisProfileComboBox::popupWidth() const
{
    const QFontMetrics fm(EQXAxisProfileItemDelegate::itemFont());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(itemText(i)));
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // A widest name of 80 pixels with a frame of 1 gives 80 + 2 + 44 = 126.
    return widest + 2 * frame + 44;
}

void EQXAxisProfileComboBox::showPopup()
{
    const int width = popupWidth();
    view()->setMinimumWidth(std::max(width, this->width()));
    // The effect setting belongs to the whole application, so it is put back right after the base
    // call. Without the animation the popup can be moved at once.
    const bool animate = QApplication::isEffectEnabled(Qt::UI_AnimateCombo);
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    QComboBox::showPopup();
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, animate);
    QWidget *popup = view()->window();
    // A view that sits in the box's own window has no separate popup to move.
    if (!popup || popup == window())
        return;
    stopTracking();
    view()->setMinimumWidth(std::max(width, this->width()));
    // Out of sight first, so it never flashes at the base class's place.
    QScreen *screen = QApplication::screenAt(mapToGlobal(rect().center()));
    if (!screen)
        screen = this->screen();
    const QRect area = screen ? screen->geometry() : QRect(-20000, -20000, 40000, 40000);
    // For a screen starting at 0 and a popup 200 wide this gives x = -320.
    popup->move(area.left() - 120 - popup->width(), popup->y());
    m_popup = popup;
    placePopup();
    popup->installEventFilter(this);
    // Later passes catch size or position changes made after showPopup returns.
    QTimer::singleShot(0, this, &EQXAxisProfileComboBox::placePopup);
    QTimer::singleShot(40, this, &EQXAxisProfileComboBox::placePopup);
}

void EQXAxisProfileComboBox::placePopup()
{
    if (!m_popup || m_placing)
        return;
    // move() sends a Move event straight back through eventFilter; the flag stops that from
    // recursing.
    m_placing = true;
    QWidget *popup = m_popup;
    const int popupWidth = popup->width();
    int x = mapToGlobal(QPoint(width(), 0)).x() - popupWidth;
    const QRect win = window()->frameGeometry();
    // With the box's right edge at 500, a popup 200 wide goes to 300; if the window ends at pixel
    // 479 it is pulled back to 280. The left limit is applied last, so it wins when the popup is
    // wider than the window.
    x = std::min(x, win.right() + 1 - popupWidth);
    x = std::max(x, win.left());
    const int y = popup->y();
    if (std::abs(popup->x() - x) > 1)
        popup->move(x, y);
    m_placing = false;
}

bool EQXAxisProfileComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popup && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placePopup();
    return QComboBox::eventFilter(watched, event);
}

void EQXAxisProfileComboBox::stopTracking()
{
    if (m_popup)
        m_popup->removeEventFilter(this);
    m_popup = nullptr;
}

void EQXAxisProfileComboBox::hidePopup()
{
    // Tracking ends first, so hiding cannot trigger another placement.
    stopTracking();
    QComboBox::hidePopup();
    if (lineEdit())
        lineEdit()->clear();
}
