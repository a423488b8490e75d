/*
 * Paints a combo box as a gradient pill and reshapes Qt's own popup list into a dark rounded panel
 * with a one-pixel ring. Two child labels show the text and the chevron, because the native
 * drawing is replaced. showPopup lets Qt open the list, installs an event filter on the popup's
 * widgets and runs layoutPopupChrome several times; hidePopup removes the filter, masks and frame
 * again. Painting in the delegate and sizing in layoutPopupChrome both rest on rowHeight, so row
 * metrics must change there and in the delegate together.
 */
#include "cloud/page/CloudSortComboBox.h"

#include "ui/widgets/PaintHelpers.h"

#include <QAbstractItemView>
#include <QBitmap>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

// The list is two pixels narrower than the popup, one for the ring on either side. A 37-pixel row
// holds 20 of text, 8 of gap, a 1-pixel separator and 8 of gap; the last row has no separator and
// needs just the 20.
constexpr int kPopupWidth = 108;
constexpr int kListWidth = 106;
constexpr int kRow = 37;
constexpr int kLastRow = 20;
constexpr int kEdge = 12;

// Clips a widget to a 16-pixel rounded rectangle of its present size. The mask does not follow
// later resizing, so callers set the size first.
void roundMask(QWidget *widget)
{
    widget->setAttribute(Qt::WA_TranslucentBackground);
    widget->setAttribute(Qt::WA_NoSystemBackground);
    widget->setAutoFillBackground(false);
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is read; converting it while a painter
        // is still active is not allowed.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(0, 0, widget->width(), widget->height()), 16, 16);
    }
    widget->setMask(QBitmap::fromImage(image.createAlphaMask()));
}

} // namespace

// The painted background of the open list: dark fill in a gradient ring.
class CloudSortPopupFrame : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // A translucent widget keeps what was drawn before, so the area is wiped first; otherwise
        // repeated paints would pile up on the antialiased corners.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(r, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QPainterPath outer, inner;
        outer.addRoundedRect(r, 16, 16);
        // Inset by one pixel with a radius smaller by one, which keeps the ring equally thick
        // around the corners. Subtracting this path from the outer one leaves just that ring for
        // the gradient.
        inner.addRoundedRect(r.adjusted(1, 1, -1, -1), 15, 15);
        p.fillPath(inner, QColor(0x14, 0x15, 0x23));
        p.fillPath(outer.subtracted(inner), brandGradient(r));
    }
};

// Re-lays the popup out whenever the platform shows a part of it.
class CloudSortPopupLayoutFilter : public QObject
{
public:
    CloudSortPopupLayoutFilter(CloudSortComboBox *box, QObject *parent)
        : QObject(parent)
        , m_box(box)
    {
    }

protected:
    // The layout is queued rather than run here, so it happens after the show event has been
    // handled. Returning false lets the event go on to its widget.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show && m_box)
            QMetaObject::invokeMethod(m_box, "layoutPopupChrome", Qt::QueuedConnection);
        return false;
    }

private:
    // The filter belongs to the popup window, not to the box, so it holds a guarded pointer that
    // turns null if the box goes first.
    QPointer<CloudSortComboBox> m_box;
};

// Rows of the open list: white for the current item, grey otherwise, with a
// separator under every row but the last.
class CloudSortItemDelegate : public QStyledItemDelegate
{
public:
    CloudSortItemDelegate(CloudSortComboBox *box, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_box(box)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!painter || !index.isValid() || !index.model() || !m_box)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QColor colour = index.row() == m_box->currentIndex() ? QColor(Qt::white) : QColor(0x88, 0x8A, 0x9E);
        QFont f = option.font;
        f.setFamily(QStringLiteral("Microsoft YaHei"));
        f.setPixelSize(12);
        f.setWeight(QFont::Normal);
        painter->setFont(f);
        // The first row is taller by the edge margin, so its text starts 12 pixels lower; the
        // other rows start at their top.
        const int top = option.rect.top() + (index.row() == 0 ? kEdge : 0);
        const QRect text = QRect(option.rect.left(), top, option.rect.width(), 20).adjusted(12, 0, -12, 0);
        painter->setPen(colour);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        if (index.row() < index.model()->rowCount() - 1) {
            // 20 pixels of text plus 8 of gap. In a 37-pixel row the line lies at offset 28,
            // leaving 8 pixels before the next row's text.
            const int y = text.top() + 28;
            painter->setPen(QColor(0x88, 0x8A, 0x9E));
            painter->drawLine(option.rect.left() + 12, y, option.rect.right() - 12, y);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        if (!m_box)
            return {kPopupWidth, kLastRow};
        // Takes the height from the same function that layoutPopupChrome sums up, so the rows fill
        // the list exactly and no scrolling is needed.
        return {kListWidth, CloudSortComboBox::rowHeight(index.row(), m_box->count())};
    }

private:
    QPointer<CloudSortComboBox> m_box;
};

CloudSortComboBox::CloudSortComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(108, 36);
    m_text = new QLabel(this);
    m_text->setFixedSize(88, 18);
    // Clicks on either label have to reach the combo box below, or the popup would not open when
    // the text or chevron is hit.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setStyleSheet(QStringLiteral("QLabel {    color: #FFFFFF;    background: transparent;    border: none;    "
                                         "font-family: %1;    font-size: 14px;    font-weight: 400;}")
                              .arg(QStringLiteral("'Microsoft YaHei','PingFang SC','Segoe UI',sans-serif")));
    m_arrow = new QLabel(this);
    m_arrow->setFixedSize(20, 20);
    m_arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_arrow->setAlignment(Qt::AlignCenter);
    m_arrow->setScaledContents(false);
    const QPixmap chevron(QStringLiteral(":/svgs/arrowchevrondown.svg"));
    if (!chevron.isNull())
        m_arrow->setPixmap(chevron.scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    setStyleSheet(QStringLiteral(
        "CloudSortComboBox {    background: transparent;    color: transparent;    border: none;    padding: 0px;    "
        "margin: 0px;}CloudSortComboBox::drop-down {    width: 0px;    border: none;    background: transparent;}"
        "CloudSortComboBox::down-arrow {    image: none;    width: 0px;    height: 0px;}"
        "CloudSortComboBox QAbstractItemView {    background-color: transparent;    border: none;    outline: none;    "
        "padding: 0px;    selection-background-color: transparent;    selection-color: transparent;}"
        "CloudSortComboBox QAbstractItemView::viewport {    background-color: transparent;}"));
    QAbstractItemView *list = view();
    // Parented to the list, so the delegate goes away with the view that uses it.
    list->setItemDelegate(new CloudSortItemDelegate(this, list));
    for (QWidget *w : {static_cast<QWidget *>(list), list->viewport()}) {
        w->setAttribute(Qt::WA_TranslucentBackground);
        w->setAutoFillBackground(false);
    }
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport fills itself from the palette, whatever the translucent attributes say, so base
    // and window colours are cleared for the three groups. Otherwise the list would cover the
    // painted frame.
    QPalette pal = list->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, Qt::transparent);
        pal.setColor(group, QPalette::Window, Qt::transparent);
    }
    list->setPalette(pal);
    if (auto *lv = qobject_cast<QListView *>(list)) {
        // Row heights differ: four items give 49, 37, 37 and 32. With uniform sizes the view would
        // apply one height to them all.
        lv->setUniformItemSizes(false);
        lv->setSpacing(0);
    }
    syncLabels();
    connect(this, &QComboBox::currentIndexChanged, this, [this] { syncLabels(); });
}

// Height of one row, with the edge margin added to the first and to the last. A single item is
// both, so it gets 20 + 12 + 12 = 44.
int CloudSortComboBox::rowHeight(int row, int count)
{
    if (count <= 0)
        return 0;
    int h = row == count - 1 ? kLastRow : kRow;
    if (row == 0)
        h += kEdge;
    if (row == count - 1)
        h += kEdge;
    return h;
}

// Four items give 49 + 37 + 37 + 32 = 155; an empty list gives 0.
int CloudSortComboBox::listHeight(int count)
{
    int h = 0;
    for (int row = 0; row < count; ++row)
        h += rowHeight(row, count);
    return h;
}

QWidget *CloudSortComboBox::popupFrame() const
{
    return m_frame;
}

void CloudSortComboBox::syncLabels()
{
    m_text->setText(currentText());
    // At the fixed width of 108 the offset would be -8, so it is held at 0; the label then spans 0
    // to 88. The chevron starts at 80 and is raised last, so it stays on top where the two
    // overlap.
    m_text->move(qMax(width() - 116, 0), (height() - 18) / 2);
    m_text->raise();
    m_arrow->move(width() - 28, (height() - 20) / 2);
    m_arrow->raise();
}

void CloudSortComboBox::resizeEvent(QResizeEvent *event)
{
    QComboBox::resizeEvent(event);
    syncLabels();
}

void CloudSortComboBox::showEvent(QShowEvent *event)
{
    QComboBox::showEvent(event);
    syncLabels();
}

// The base class is not called, so Qt draws neither text nor arrow. The radius of 18 is half the
// fixed height and gives round ends.
void CloudSortComboBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(brandGradient(r));
    p.drawRoundedRect(r, 18, 18);
}

// Takes the filter off the window, the list and the list's parent. It relies on m_window still
// naming the window it was installed on, so callers change m_window afterwards.
void CloudSortComboBox::removeFilter()
{
    if (!m_filter)
        return;
    QAbstractItemView *list = view();
    for (QObject *o : {static_cast<QObject *>(m_window.data()), static_cast<QObject *>(list),
                       static_cast<QObject *>(list ? list->parentWidget() : nullptr)})
        if (o)
            o->removeEventFilter(m_filter);
    m_filter->deleteLater();
    m_filter = nullptr;
}

void CloudSortComboBox::showPopup()
{
    QComboBox::showPopup();
    QAbstractItemView *list = view();
    QWidget *window = list ? list->window() : nullptr;
    // Skipped when this window already carries a living filter. For a new window the old filter is
    // removed before m_window is replaced.
    if (window && window != this && !(window == m_window && m_filter)) {
        removeFilter();
        m_window = window;
        m_filter = new CloudSortPopupLayoutFilter(this, window);
        window->installEventFilter(m_filter);
        list->installEventFilter(m_filter);
        if (list->parentWidget())
            list->parentWidget()->installEventFilter(m_filter);
    }
    // The base class has just placed the popup its own way. Laying it out now, again on the next
    // event loop pass and once more after 16 ms overrides geometry that the platform applies late.
    layoutPopupChrome();
    QTimer::singleShot(0, this, &CloudSortComboBox::layoutPopupChrome);
    QTimer::singleShot(16, this, &CloudSortComboBox::layoutPopupChrome);
    if (!property("popupOpen").toBool())
        setProperty("popupOpen", true);
}

// Can run repeatedly for one opening, from the timers and from the filter, so each step sets a
// final state instead of adding to the last. It does nothing while the popup is closing.
void CloudSortComboBox::layoutPopupChrome()
{
    QAbstractItemView *list = view();
    if (m_hiding || !isVisible() || !list)
        return;
    const int h = listHeight(count());
    // Eight pixels below the box: at a height of 36 the popup starts 44 pixels under the box's top
    // edge.
    const QPoint anchor = mapToGlobal(QPoint(0, height() + 8));
    QWidget *window = list->window();
    if (!window || window == this)
        return;
    QWidget *container = list->parentWidget() ? list->parentWidget() : window;
    for (QWidget *w : {window, container}) {
        w->setAttribute(Qt::WA_TranslucentBackground);
        w->setAttribute(Qt::WA_NoSystemBackground);
        w->setAutoFillBackground(false);
        // Setting a style sheet makes Qt polish the widget again, so an unchanged one is not set a
        // second time.
        if (w->styleSheet() != QLatin1String("background: transparent;"))
            w->setStyleSheet(QStringLiteral("background: transparent;"));
        w->setFixedSize(kPopupWidth, h + 2);
    }
    window->move(anchor);
    if (container != window)
        container->move(0, 0);
    roundMask(window);
    if (container != window)
        roundMask(container);
    // The frame has to be a sibling of the list to lie behind it, so it is made anew if the list
    // has moved to another container.
    if (!m_frame || m_frame->parentWidget() != container) {
        if (m_frame)
            m_frame->deleteLater();
        m_frame = new CloudSortPopupFrame(container);
        m_frame->setAttribute(Qt::WA_TranslucentBackground);
        m_frame->setAttribute(Qt::WA_NoSystemBackground);
        m_frame->setFrameShape(QFrame::NoFrame);
    }
    m_frame->setGeometry(0, 0, kPopupWidth, h + 2);
    roundMask(m_frame);
    m_frame->lower();
    m_frame->show();
    m_frame->update();
    list->setAttribute(Qt::WA_TranslucentBackground);
    list->setAutoFillBackground(false);
    // Placed at (1, 1) so the ring of the frame shows on the four sides. With four items the list
    // is 106 by 155 inside a popup of 108 by 157.
    list->setFixedSize(kListWidth, h);
    list->setGeometry(1, 1, kListWidth, h);
    list->clearMask();
    list->raise();
    list->viewport()->setAutoFillBackground(false);
    list->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    list->viewport()->update();
    // Repeats the first move, so the popup ends at the anchor even if the resizing in between
    // shifted it.
    window->move(anchor);
}

void CloudSortComboBox::hidePopup()
{
    // Blocks a nested call while the popup is closing; the same flag stops a layout from building
    // the frame again.
    if (m_hiding)
        return;
    m_hiding = true;
    QAbstractItemView *list = view();
    if (m_window)
        m_window->clearMask();
    if (list && list->parentWidget())
        list->parentWidget()->clearMask();
    if (m_frame) {
        m_frame->clearMask();
        // Not reused: the next opening makes its own, so none pile up.
        m_frame->deleteLater();
    }
    // Has to come before m_window is cleared, since it takes the filter off that window.
    removeFilter();
    m_window = nullptr;
    m_frame = nullptr;
    QComboBox::hidePopup();
    m_hiding = false;
    setProperty("popupOpen", false);
    update();
}
