/*
 * Replaces a combo box's look and its popup with hand-painted ones. The popup is a separate
 * top-level window, made at the first opening, and the combo's own list view is moved into it
 * while open and back to the box on closing. m_popupOpen tells the two states apart, and an
 * application-wide filter that closes the popup on outside presses is installed for just that
 * time. Row heights come from the delegate, which listHeight adds up to size the window, so layout
 * changes in one must suit the other.
 */
#include "eq/ui/share/CloudShareCategoryComboBox.h"

#include "account/ProfileEditDialogStyle.h"
#include "ui/scaling/UiScale.h"
#include "ui/widgets/PaintHelpers.h"

#include <QApplication>
#include <QBitmap>
#include <QFrame>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QSvgRenderer>

namespace {

constexpr int kPopupGap = 8;
constexpr int kPopupRadius = 24;
// A normal row is 20 pixels of text plus 17 around the separator. The last row has no separator
// and needs just the 20.
constexpr int kRowHeight = 37;
constexpr int kLastRowHeight = 20;
constexpr int kEdgePadding = 12;
constexpr int kTextInset = 20;
const QColor kMuted(0x88, 0x8A, 0x9E);
const QColor kPanel(0x14, 0x15, 0x23);

QStringList rowFontFamilies()
{
    return {QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC"), QStringLiteral("Segoe UI")};
}

// One-bit shape for setMask: pixels set to color1 belong to the window, and the corners left at
// color0 are cut off.
QBitmap roundedMask(QSize size)
{
    QBitmap mask(size);
    mask.fill(Qt::color0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::color1);
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kPopupRadius, kPopupRadius);
    return mask;
}

} // namespace

// The popup's background: a dark rounded panel with a gradient ring.
class CloudShareCategoryPopupFrame : public QFrame
{
public:
    using QFrame::QFrame;
    ~CloudShareCategoryPopupFrame() override = default;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Source mode overwrites the pixels, so filling with transparent really erases them; in
        // the normal mode it would change nothing.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath inside;
        inside.addRoundedRect(QRectF(rect()), kPopupRadius, kPopupRadius);
        p.fillPath(outside.subtracted(inside), Qt::transparent);
        // Back to normal blending for the panel itself.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintGradientBorderPanel(&p, QRectF(rect()), kPopupRadius, kPanel);
    }
};

// Closes the popup on a left press anywhere but the popup and the box; it
// never takes the press away from its target.
class CloudShareCategoryOutsideClickFilter : public QObject
{
public:
    // The popup is the parent, so the filter is deleted along with it.
    CloudShareCategoryOutsideClickFilter(CloudShareCategoryComboBox *box, QWidget *popup)
        : QObject(popup), m_box(box), m_popup(popup)
    {
    }
    ~CloudShareCategoryOutsideClickFilter() override = default;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Installed on the application, this sees the events of every widget, so the type is
        // tested first.
        if (event->type() != QEvent::MouseButtonPress || !m_box || !m_popup || !m_popup->isVisible())
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPoint global = mouse->globalPosition().toPoint();
        // The popup is a window, so its geometry is already in screen coordinates; the box has to
        // be mapped. Presses on the box are left out because showPopup itself closes an open
        // popup.
        const QRect boxRect(m_box->mapToGlobal(QPoint(0, 0)), m_box->size());
        if (!m_popup->geometry().contains(global) && !boxRect.contains(global))
            m_box->hidePopup();
        return false;
    }

private:
    QPointer<CloudShareCategoryComboBox> m_box;
    QPointer<QWidget> m_popup;
};

// Rows of the popup list: white for the current, hovered or selected row,
// grey otherwise, with a thin separator under every row but the last.
class ShareCategoryComboItemDelegate : public QStyledItemDelegate
{
public:
    explicit ShareCategoryComboItemDelegate(CloudShareCategoryComboBox *box) : QStyledItemDelegate(box), m_box(box) {}
    ~ShareCategoryComboItemDelegate() override = default;

    // The first row carries 12 extra pixels above and the last row 12 below. Three rows give 49,
    // 37 and 32; a single row is both first and last and gives 20 + 24 = 44.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const int rows = index.model() ? index.model()->rowCount(index.parent()) : 1;
        const bool first = index.row() == 0;
        const bool last = index.row() == rows - 1;
        int height = last ? kLastRowHeight : kRowHeight;
        if (first)
            height += kEdgePadding;
        if (last)
            height += kEdgePadding;
        // Two pixels less than the box, matching the one-pixel margin showPopup leaves on either
        // side of the view.
        return QSize(qMax(m_box ? m_box->width() - 2 : 1, 1), height);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!index.isValid())
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Taken from the box, so the chosen row stays white while the pointer lights another.
        const bool current = m_box && index.row() == m_box->currentIndex();
        const bool lit = current || (option.state & QStyle::State_MouseOver) || (option.state & QStyle::State_Selected);
        QFont font = option.font;
        font.setFamilies(rowFontFamilies());
        font.setPixelSize(14);
        font.setWeight(QFont::Normal);
        painter->setFont(font);
        painter->setPen(lit ? QColor(Qt::white) : kMuted);
        const QRect row = option.rect;
        // Skips the first row's extra padding, so the text sits at the same offset from the
        // separator in every row.
        const int top = row.top() + (index.row() == 0 ? kEdgePadding : 0);
        const QRect band(row.left(), top, row.width(), 20);
        painter->drawText(band.adjusted(kTextInset, 0, -kTextInset, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        const int rows = index.model()->rowCount(index.parent());
        // The insets take 20 pixels on each side, so 41 is the smallest width that leaves a line
        // to draw.
        if (index.row() < rows - 1 && row.width() >= 41) {
            painter->setPen(QPen(kMuted, 1));
            // Eight pixels below the 20-pixel text band, which leaves 9 more to the end of the
            // row.
            const int y = band.top() + 28;
            painter->drawLine(row.left() + kTextInset, y, row.right() - kTextInset, y);
        }
        painter->restore();
    }

private:
    QPointer<CloudShareCategoryComboBox> m_box;
};

CloudShareCategoryComboBox::CloudShareCategoryComboBox(QWidget *parent) : QComboBox(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_StyledBackground, false);
    setStyleSheet(QStringLiteral("CloudShareCategoryComboBox {  background: transparent;  border: none;  "
                                 "border-radius: %1px;  padding: 0 %2px;  color: #FFFFFF;  font-family: %3;  "
                                 "font-size: 14px;}CloudShareCategoryComboBox::drop-down { border: none; width: 24px; "
                                 "background: transparent; }CloudShareCategoryComboBox::down-arrow { image: "
                                 "url(:/svgs/arrowdown.svg); width: 16px; height: 16px; }"
                                 "CloudShareCategoryComboBox:disabled { color: #888A9E; }")
                      .arg(22)
                      .arg(20)
                      .arg(uiFontFamilyList()));
    connect(this, &QComboBox::activated, this, [this] {
        hidePopup();
        update();
    });
    // paintEvent draws the current text itself, so a change made in code needs a repaint too.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { update(); });
    prepareView();
}

CloudShareCategoryComboBox::~CloudShareCategoryComboBox()
{
    // The filter is on the application just while the popup is open.
    if (m_popupOpen && m_filter)
        qApp->removeEventFilter(m_filter);
    // The popup has no parent, so it is deleted here, taking the frame and the filter with it.
    delete m_popup;
}

void CloudShareCategoryComboBox::prepareView()
{
    QAbstractItemView *v = view();
    // A view does not own its delegate; the box is passed as its parent and deletes it.
    v->setItemDelegate(new ShareCategoryComboItemDelegate(this));
    // The viewport is a widget of its own and would paint its background over the transparent
    // view.
    for (QWidget *w : {static_cast<QWidget *>(v), v->viewport()}) {
        w->setAttribute(Qt::WA_TranslucentBackground);
        w->setAutoFillBackground(false);
    }
    if (auto *frame = qobject_cast<QFrame *>(v))
        frame->setFrameShape(QFrame::NoFrame);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette pal = v->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Base, Qt::transparent);
        pal.setColor(g, QPalette::Window, Qt::transparent);
        // The delegate marks a selected row by text colour alone, so the usual highlight is made
        // invisible.
        pal.setColor(g, QPalette::Highlight, Qt::transparent);
        pal.setColor(g, QPalette::HighlightedText, Qt::white);
    }
    v->setPalette(pal);
    v->setStyleSheet(QStringLiteral(
        "QAbstractItemView { background: transparent; border: none; outline: none; padding: 0; }"
        "QAbstractItemView::viewport { background: transparent; }QAbstractItemView::item { background: transparent; "
        "border: none; }QAbstractItemView::item:selected { background: transparent; }"));
    if (auto *list = qobject_cast<QListView *>(v)) {
        // First, middle and last rows differ in height; with uniform sizes the list would apply
        // one row's height to the rest.
        list->setUniformItemSizes(false);
        list->setSpacing(0);
        list->setMouseTracking(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    // Commits the choice made by mouse. setCurrentIndex emits currentIndexChanged but not
    // activated, so listeners should rely on the former.
    connect(v, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        setCurrentIndex(index.row());
        hidePopup();
        update();
    });
    v->hide();
}

// Asks the delegate directly, so the height is known before the view is laid out: three rows give
// 49 + 37 + 32 = 118.
int CloudShareCategoryComboBox::listHeight() const
{
    int height = 0;
    auto *delegate = view()->itemDelegate();
    for (int row = 0; row < count(); ++row)
        height += delegate->sizeHint(QStyleOptionViewItem(), model()->index(row, modelColumn(), rootModelIndex())).height();
    return height;
}

void CloudShareCategoryComboBox::createPopup()
{
    m_popup = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    m_popup->setObjectName(QStringLiteral("cloudShareCategoryPopup"));
    m_popup->setAttribute(Qt::WA_TranslucentBackground);
    m_popup->setAttribute(Qt::WA_NoSystemBackground);
    m_frame = new CloudShareCategoryPopupFrame(m_popup);
    m_frame->setAttribute(Qt::WA_TranslucentBackground);
    m_frame->setAttribute(Qt::WA_NoSystemBackground);
    // The frame is mere background and must not catch clicks.
    m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frame->setFrameShape(QFrame::NoFrame);
    // Created idle; it sees no events until showPopup installs it.
    m_filter = new CloudShareCategoryOutsideClickFilter(this, m_popup);
}

void CloudShareCategoryComboBox::showPopup()
{
    // A second call while open acts as a toggle.
    if (m_popupOpen) {
        hidePopup();
        return;
    }
    if (!isEnabled() || count() == 0)
        return;
    if (!m_popup)
        createPopup();
    const int h = listHeight();
    // One extra pixel above and below the rows leaves the panel's ring visible around the view.
    // Three rows give 118 + 2 = 120.
    const QSize size(width(), h + 2);
    m_popup->setFixedSize(size);
    m_popup->move(mapToGlobal(QPoint(0, 0)) + QPoint(0, height() + kPopupGap));
    // The mask depends on size alone, so it is rebuilt just when the width or the row heights have
    // changed.
    if (size.width() != m_maskWidth || size.height() != m_maskHeight) {
        const QBitmap mask = roundedMask(size);
        m_popup->setMask(mask);
        m_frame->setMask(mask);
        m_maskWidth = size.width();
        m_maskHeight = size.height();
    }
    m_frame->setGeometry(QRect(QPoint(0, 0), size));
    m_frame->lower();
    m_frame->show();
    QAbstractItemView *v = view();
    // setParent hides a widget, so the view must be shown again afterwards. It is then raised
    // above the frame, which would otherwise cover the rows.
    v->setParent(m_popup);
    v->setGeometry(1, 1, size.width() - 2, h);
    v->clearMask();
    v->show();
    v->raise();
    v->setFocus();
    m_popup->show();
    m_popup->raise();
    m_popupOpen = true;
    qApp->installEventFilter(m_filter);
}

void CloudShareCategoryComboBox::hidePopup()
{
    // One choice can reach this through more than one handler; the later calls end here.
    if (!m_popupOpen)
        return;
    // Cleared before the hiding starts, so a nested call returns at once.
    m_popupOpen = false;
    if (m_filter)
        qApp->removeEventFilter(m_filter);
    if (m_popup)
        m_popup->hide();
    QAbstractItemView *v = view();
    v->hide();
    // Handed back to the box, so the view does not stay tied to the popup's lifetime between
    // openings.
    v->setParent(this);
}

void CloudShareCategoryComboBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 26));
    const QRectF r(rect());
    // A radius of half the height gives fully round ends.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);

    QFont f = font();
    f.setFamilies(rowFontFamilies());
    f.setPixelSize(scaledPixels(14));
    p.setFont(f);
    p.setPen(isEnabled() ? QColor(Qt::white) : kMuted);
    const QString text = currentText().isEmpty() ? placeholderText() : currentText();
    // The right inset of 36 covers the arrow, which starts 28 from the edge, plus a gap of 8,
    // before scaling.
    p.drawText(rect().adjusted(scaledPixels(20), 0, -scaledPixels(36), 0), Qt::AlignLeft | Qt::AlignVCenter, text);

    QSvgRenderer arrow(QStringLiteral(":/svgs/arrowdown.svg"));
    if (arrow.isValid()) {
        const int side = scaledPixels(16);
        QSizeF s = arrow.defaultSize();
        // Fits the arrow into a square without distorting it: a 24 by 12 image in a side of 16
        // becomes 16 by 8, then is centred vertically.
        s.scale(side, side, Qt::KeepAspectRatio);
        const QRectF target(rect().right() - scaledPixels(28), (height() - s.height()) / 2.0, s.width(), s.height());
        arrow.render(&p, target);
    }
}
