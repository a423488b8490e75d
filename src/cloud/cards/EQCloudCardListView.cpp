/*
 * Shows cards in a fixed grid, trims the viewport to whole rows and signals when more rows should
 * be loaded. Each resize restarts two timers: the shorter one lays the grid out and trims it, the
 * longer one then checks whether the rows fill the view. Until that check, scroll changes raise no
 * hint, because the range is still moving. Left presses go to the delegate first and reach the
 * list view only when the delegate declines them.
 */
#include "cloud/cards/EQCloudCardListView.h"

#include <QMouseEvent>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTimer>

#include <cmath>

namespace {

// A scroll bar handle of one fixed length whatever the range.
class FixedSliderStyle : public QProxyStyle
{
public:
    explicit FixedSliderStyle(QStyle *base)
        : QProxyStyle(base)
    {
    }

    // Only the slider rectangle is replaced; other parts, or a slider without a usable groove,
    // come from the base style.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override
    {
        if (control == CC_ScrollBar && sub == SC_ScrollBarSlider) {
            if (const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option)) {
                const QRect groove = QProxyStyle::subControlRect(control, option, SC_ScrollBarGroove, widget);
                if (groove.isValid()) {
                    // A range of 0 to 200 at position 50 gives 0.25. A span below 2 divides by 1,
                    // which keeps an empty range from dividing by zero.
                    const int span = slider->maximum - slider->minimum;
                    const double fraction =
                        std::clamp(double(slider->sliderPosition - slider->minimum) / (span < 2 ? 1 : span), 0.0, 1.0);
                    if (slider->orientation == Qt::Vertical) {
                        // The handle travels over the groove less its own length: a groove of 300
                        // leaves 272, so 0.25 puts it 68 below the top. A groove shorter than the
                        // handle leaves no travel and pins it to the start.
                        const int top = groove.top() + int(std::lround(std::max(groove.height() - m_length, 0) * fraction));
                        return QRect(groove.x(), top, groove.width(), m_length);
                    }
                    const int left = groove.left() + int(std::lround(std::max(groove.width() - m_length, 0) * fraction));
                    return QRect(left, groove.y(), m_length, groove.height());
                }
            }
        }
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }

private:
    int m_length = 28;
};

} // namespace

EQCloudCardListView::EQCloudCardListView(QWidget *parent)
    : QListView(parent)
    , m_underfillTimer(new QTimer(this))
    , m_relayoutTimer(new QTimer(this))
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    // Fixed keeps Qt from laying the items out on every resize; snapRows does it once the resizes
    // pause.
    setResizeMode(QListView::Fixed);
    setIconSize(QSize(328, 154));
    setMovement(QListView::Static);
    setSpacing(0);
    setGridSize(QSize(352, kRowHeight));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves arrive only while a button is held, and the hand cursor would not
    // follow the mouse.
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // The hidden bar still keeps its range and value, which both loading hints read.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Cells are 24 px wider and taller than the 328 x 154 icon size. The negative margins push the
    // viewport past the right and bottom edges by that much, so the gap after the last column and
    // row takes no room.
    setViewportMargins(0, 0, -24, -24);
    setAutoScrollMargin(0);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &EQCloudCardListView::onScrollValueChanged);
    m_underfillTimer->setSingleShot(true);
    connect(m_underfillTimer, &QTimer::timeout, this, [this] {
        // Cleared before the check, so that a scroll change caused by the layout in it is no
        // longer held back.
        m_resizePending = false;
        checkViewportUnderfilled();
    });
    m_relayoutTimer->setSingleShot(true);
    m_relayoutTimer->setInterval(kRelayoutDelayMs);
    connect(m_relayoutTimer, &QTimer::timeout, this, &EQCloudCardListView::snapRows);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    viewport()->setAutoFillBackground(false);
}

void EQCloudCardListView::onScrollValueChanged(int value)
{
    if (m_resizePending)
        return;
    // With a maximum of 1000 and the default threshold of 120, values from 880 on raise the hint.
    // It repeats on every change in that zone, so the receiver has to cope with repeats.
    if (m_threshold >= verticalScrollBar()->maximum() - value)
        emit nearBottom();
}

void EQCloudCardListView::checkViewportUnderfilled()
{
    // Rows inserted since the last turn of the event loop are not laid out
    // yet, and the scroll range still fits the rows before them: a hint due
    // now would pull one page too many.
    executeDelayedItemsLayout();
    QScrollBar *bar = verticalScrollBar();
    // When all rows fit there is nothing to scroll, so nearBottom could not ask for more. An empty
    // model gives no hint.
    if (bar && bar->maximum() <= 0 && model() && model()->rowCount() > 0)
        emit viewportUnderfilled();
}

void EQCloudCardListView::resizeEvent(QResizeEvent *event)
{
    // Set before the base class runs, since its handling can move the scroll value and raise a
    // false hint.
    m_resizePending = true;
    m_underfillTimer->start(kUnderfillDelayMs);
    QListView::resizeEvent(event);
    // The margin change in snapRows resizes the viewport and comes back here; without this test
    // each snap could schedule another.
    if (!m_inRelayout)
        m_relayoutTimer->start();
}

void EQCloudCardListView::snapRows()
{
    m_inRelayout = true;
    doItemsLayout();
    if (viewport()) {
        // Adding back the current trim gives the untrimmed height, so the result does not depend
        // on the last pass. A height of 600 gives 600 % 178 = 66 and a viewport of 534; the next
        // pass again gets 534 + 66 = 600 and changes nothing. Below one row nothing is trimmed, or
        // the viewport would vanish.
        const int full = viewport()->height() + m_bottomTrim;
        const int trim = full >= kRowHeight ? full % kRowHeight : 0;
        if (trim != m_bottomTrim) {
            m_bottomTrim = trim;
            setViewportMargins(0, 0, -24, trim - 24);
            // The viewport height has just changed, so the first layout no longer fits it.
            doItemsLayout();
        }
        viewport()->update();
    }
    m_inRelayout = false;
}

void EQCloudCardListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && model()) {
        // Events of a scroll area arrive in viewport coordinates.
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            // The delegate subtracts this rectangle's corner to place the click inside the card.
            option.rect = visualRect(index);
            if (QAbstractItemDelegate *delegate = itemDelegateForIndex(index)) {
                if (delegate->editorEvent(event, model(), option, index)) {
                    event->accept();
                    return;
                }
            }
        }
    }
    QListView::mousePressEvent(event);
}

void EQCloudCardListView::mouseMoveEvent(QMouseEvent *event)
{
    viewport()->setCursor(indexAt(event->position().toPoint()).isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

void EQCloudCardListView::leaveEvent(QEvent *event)
{
    viewport()->setCursor(Qt::ArrowCursor);
    QListView::leaveEvent(event);
}

void EQCloudCardListView::polishVerticalScrollBarStyle()
{
    QScrollBar *bar = verticalScrollBar();
    if (!bar)
        return;
    if (!dynamic_cast<FixedSliderStyle *>(bar->style())) {
        auto *style = new FixedSliderStyle(bar->style());
        // setStyle does not take ownership, so the bar is made the parent and deletes the style
        // with itself.
        style->setParent(bar);
        bar->setStyle(style);
    }
    bar->setFixedWidth(8);
    // The style sheet below selects by this name, so the two must change together. Its 28 px
    // handle height likewise matches the length in FixedSliderStyle.
    bar->setObjectName(QStringLiteral("EQCloudCardListVScrollBar"));
    bar->setStyleSheet(QStringLiteral(
        "QScrollBar#EQCloudCardListVScrollBar:vertical {  background: #222222;  width: 8px;  min-width: 8px;  "
        "max-width: 8px;  margin: 0;  border: none;  border-radius: 4px;}"
        "QScrollBar#EQCloudCardListVScrollBar::handle:vertical {  background: qlineargradient(x1:0,y1:0,x2:0,y2:1, "
        "stop:0 #6532CB, stop:1 #410290);  min-height: 28px;  height: 28px;  max-height: 28px;  border-radius: 4px;  "
        "margin: 2px;}"
        "QScrollBar#EQCloudCardListVScrollBar::handle:vertical:hover {  background: qlineargradient(x1:0,y1:0,x2:0,"
        "y2:1, stop:0 #7A4CD5, stop:1 #5213B3);}"
        "QScrollBar#EQCloudCardListVScrollBar::handle:vertical:pressed {  background: qlineargradient(x1:0,y1:0,"
        "x2:0,y2:1, stop:0 #5A2DB2, stop:1 #380180);}"
        "QScrollBar#EQCloudCardListVScrollBar::add-line:vertical,QScrollBar#EQCloudCardListVScrollBar::sub-line:"
        "vertical {  height: 0; width: 0; subcontrol-origin: margin;}"
        "QScrollBar#EQCloudCardListVScrollBar::add-page:vertical,QScrollBar#EQCloudCardListVScrollBar::sub-page:"
        "vertical {  background: transparent;}"));
}
