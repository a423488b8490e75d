/*
 * Scales widgets from design size to the current factor, and places and dims around modal popups.
 * A single shared record holds the registered host, its canvas and the dim overlay; the factor,
 * the centring and the dim all read it, so a host should register before they are used. Tree
 * scaling multiplies or divides fonts, pinned sizes and layout gaps in place and keeps no memory
 * of it, so a second call compounds the first. Only applyModalScale() remembers the factor it used
 * and can therefore be repeated.
 */
#include "ui/scaling/UiScale.h"

#include "ui/scaling/PopupScaleFilter.h"
#include "ui/scaling/UiScaleHost.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLayout>
#include <QPainterPath>
#include <QPointer>
#include <QPolygon>
#include <QRegion>
#include <QTextDocument>
#include <QVariant>

#include <cmath>

namespace {

struct Registration
{
    // These pointers turn null by themselves when their widget is destroyed, so readers need only
    // a null test.
    QPointer<UiScaleHost> host;
    QPointer<QWidget> canvas;
    QPointer<QWidget> pageStack;
    QPointer<QWidget> hostParent;
    QPointer<QWidget> dimOverlay;
    int dimUsers = 0;
    // Serves when there is no live host: 1.0 at first and after unregistering, or the factor seen
    // at registration if the host was destroyed without it.
    double cachedFactor = 1.0;
    bool filterInstalled = false;
};

Registration &reg()
{
    static Registration r;
    return r;
}

const char *const kModalScaled = "_uiModalScaled";
const char *const kModalScaleFactor = "_uiModalScaleFactor";

int roundedAtLeastOne(double v)
{
    return qMax(1, qRound(v));
}

// Dividing undoes a multiplication only as far as rounding allows: 13 at 1.25 gives 16, and 16 /
// 1.25 = 12.8 rounds back to 13. Very small values may not return.
double apply(double value, double factor, bool divide)
{
    return divide ? value / factor : value * factor;
}

// A font has its size either in pixels or in points, and the other reads as -1. The unit in use is
// kept.
QFont scaledFont(QFont font, double factor, bool divide)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(roundedAtLeastOne(apply(font.pixelSize(), factor, divide)));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(apply(font.pointSizeF(), factor, divide));
    return font;
}

bool sameFontSize(const QFont &a, const QFont &b)
{
    if (a.pixelSize() > 0 || b.pixelSize() > 0)
        return a.pixelSize() == b.pixelSize();
    return qFuzzyCompare(a.pointSizeF(), b.pointSizeF());
}

// Only a side pinned by equal minimum and maximum is scaled. A side with just a minimum, or with a
// free range, is left to the layout.
void scaleGeometry(QWidget *widget, double factor, bool divide)
{
    const bool fixedW = widget->minimumWidth() > 0 && widget->minimumWidth() == widget->maximumWidth();
    const bool fixedH = widget->minimumHeight() > 0 && widget->minimumHeight() == widget->maximumHeight();
    const int w = roundedAtLeastOne(apply(widget->minimumWidth(), factor, divide));
    const int h = roundedAtLeastOne(apply(widget->minimumHeight(), factor, divide));
    if (fixedW && fixedH)
        widget->setFixedSize(w, h);
    else if (fixedW)
        widget->setFixedWidth(w);
    else if (fixedH)
        widget->setFixedHeight(h);
}

void scaleLayoutBy(QLayout *layout, double factor, bool divide)
{
    if (!layout)
        return;
    auto scaled = [&](int v) {
        const int r = qRound(apply(v, factor, divide));
        // Zero and negative values end as 0, while a margin of 9 at 1.5 becomes 14.
        return r < 1 ? 0 : r;
    };
    const QMargins m = layout->contentsMargins();
    layout->setContentsMargins(scaled(m.left()), scaled(m.top()), scaled(m.right()), scaled(m.bottom()));
    layout->setSpacing(scaled(layout->spacing()));
}

// Parents come before their children, which scaleTree() relies on. Windows that are children of a
// widget are collected too.
void collectTree(QWidget *widget, QList<QWidget *> &out)
{
    out.append(widget);
    for (QObject *child : widget->children()) {
        if (auto *w = qobject_cast<QWidget *>(child))
            collectTree(w, out);
    }
}

// Each widget ends with its own font size times the factor, once. A child
// that inherits its font already has the new size after its parent was set,
// so it is left alone; scaling it again would compound the factor.
void scaleTree(QWidget *root, double factor, bool divide)
{
    if (!root || sameScaleFactor(factor, 1.0) || factor <= 0)
        return;
    QList<QWidget *> all;
    collectTree(root, all);
    // All fonts are read before the first is set. Otherwise, at factor 2, a child inheriting 10
    // pixels would already read 20 after its parent's turn and end at 40.
    QList<QFont> originals;
    originals.reserve(all.size());
    for (QWidget *w : all)
        originals.append(w->font());
    for (int i = 0; i < all.size(); ++i) {
        QWidget *w = all.at(i);
        const QFont target = scaledFont(originals.at(i), factor, divide);
        // A child with its own 12-pixel font still reads 12 against a target of 24, so it is set.
        // One that inherited the new size already matches.
        if (i == 0 || !sameFontSize(w->font(), target))
            w->setFont(target);
        scaleGeometry(w, factor, divide);
        scaleLayoutBy(w->layout(), factor, divide);
    }
}

// Prefers the canvas as it lies on screen, then the anchor's window. With neither, the rectangle
// is invalid and the caller leaves the widget where it is.
QRect centringTarget(QWidget *anchor)
{
    if (UiScaleHost *host = reg().host) {
        const QRect r = host->canvasRectGlobal();
        if (r.isValid() && !r.isEmpty())
            return r;
    }
    if (anchor && anchor->window()) {
        QWidget *win = anchor->window();
        return QRect(win->mapToGlobal(QPoint(0, 0)), win->size());
    }
    return QRect();
}

} // namespace

bool sameScaleFactor(double a, double b)
{
    // The comparison is relative, so 0 matches nothing but 0. Code that may hold an unset factor
    // has to test for zero itself.
    return qFuzzyCompare(a, b);
}

void registerUiScaleHost(UiScaleHost *host, QWidget *designCanvas, QWidget *pageStack)
{
    Registration &r = reg();
    r.host = host;
    r.canvas = designCanvas;
    r.pageStack = pageStack;
    r.hostParent = host ? host->parentWidget() : nullptr;
    if (host)
        r.cachedFactor = host->scaleFactor();
}

void unregisterUiScaleHost(UiScaleHost *host)
{
    Registration &r = reg();
    // Only the host now registered can clear the record, so a late call from an earlier host does
    // not remove its successor.
    if (!host || r.host != host)
        return;
    r.host = nullptr;
    r.canvas = nullptr;
    r.pageStack = nullptr;
    r.hostParent = nullptr;
    // Dialogs still open may call hideModalDim() later; they then find zero and leave it there.
    r.dimUsers = 0;
    if (r.dimOverlay)
        r.dimOverlay->hide();
    r.cachedFactor = 1.0;
}

UiScaleHost *currentUiScaleHost()
{
    return reg().host;
}

QWidget *currentDesignCanvas()
{
    return reg().canvas;
}

QWidget *currentPageStack()
{
    return reg().pageStack;
}

double currentUiScaleFactor()
{
    const Registration &r = reg();
    return r.host ? r.host->scaleFactor() : r.cachedFactor;
}

int scaledPixels(int designLength)
{
    return roundedAtLeastOne(designLength * currentUiScaleFactor());
}

double scaledLength(double designLength)
{
    return designLength * currentUiScaleFactor();
}

QSize scaledSize(int width, int height)
{
    const double f = currentUiScaleFactor();
    return QSize(roundedAtLeastOne(width * f), roundedAtLeastOne(height * f));
}

void scaleWidgetTree(QWidget *widget, double factor)
{
    scaleTree(widget, factor, false);
}

void unscaleWidgetTree(QWidget *widget, double factor)
{
    scaleTree(widget, factor, true);
}

void scaleWidgetGeometry(QWidget *widget, double factor)
{
    if (widget && factor > 0)
        scaleGeometry(widget, factor, false);
}

void unscaleWidgetGeometry(QWidget *widget, double factor)
{
    if (widget && factor > 0)
        scaleGeometry(widget, factor, true);
}

void scaleLayout(QLayout *layout, double factor)
{
    if (factor > 0)
        scaleLayoutBy(layout, factor, false);
}

void unscaleLayout(QLayout *layout, double factor)
{
    if (factor > 0)
        scaleLayoutBy(layout, factor, true);
}

void applyRoundedMask(QWidget *widget, double designRadius)
{
    if (!widget)
        return;
    // The radius is scaled here, so pass the design value. The mask is cut from the widget's
    // present size, so it must be applied after sizing and again after any later resize.
    const double r = qMax(designRadius * currentUiScaleFactor(), 1.0);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, widget->width(), widget->height()), r, r);
    widget->setMask(QRegion(path.toFillPolygon().toPolygon(), Qt::OddEvenFill));
}

void prepareModalPopup(QWidget *popup)
{
    if (!popup)
        return;
    // The popup has no parent from here on, so no parent will delete it. Changing parent or window
    // flags also hides a widget, so call this before showing it.
    popup->setParent(nullptr);
    popup->setWindowModality(Qt::ApplicationModal);
    popup->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
}

void applyPopupScale(QWidget *popup, QWidget *anchor, int designWidth, int designHeight, double cornerRadius)
{
    scaleAndCenterPopup(popup, designWidth, designHeight, cornerRadius, anchor);
}

void scaleAndCenterPopup(QWidget *popup, int designWidth, int designHeight, double cornerRadius, QWidget *anchor)
{
    if (!popup)
        return;
    const double f = currentUiScaleFactor();
    // Scales on every call with no record of earlier ones, so call it once per popup. A popup that
    // is shown repeatedly belongs with applyModalScale().
    if (!sameScaleFactor(f, 1.0))
        scaleWidgetTree(popup, f);
    popup->setFixedSize(scaledSize(designWidth, designHeight));
    if (cornerRadius >= 0)
        applyRoundedMask(popup, cornerRadius);
    centerOnDesignCanvas(popup, anchor);
}

void applyModalScale(QWidget *popup, int designWidth, int designHeight, double cornerRadius)
{
    if (!popup)
        return;
    const double c = currentUiScaleFactor();
    const double d = popup->property(kModalScaleFactor).toDouble();
    // A popup last scaled at 1.25 and now shown at 1.5 is first divided by 1.25, then multiplied
    // by 1.5 below. At an unchanged factor neither step runs.
    if (popup->property(kModalScaled).toBool() && d != 0.0 && !sameScaleFactor(d, c)) {
        if (!sameScaleFactor(d, 1.0))
            unscaleWidgetTree(popup, d);
        // Setting an invalid value removes the dynamic property, so the next test sees the popup
        // as unscaled.
        popup->setProperty(kModalScaled, QVariant());
        popup->setProperty(kModalScaleFactor, QVariant());
    }
    if (!popup->property(kModalScaled).toBool()) {
        if (!sameScaleFactor(c, 1.0))
            scaleWidgetTree(popup, c);
        popup->setProperty(kModalScaled, true);
        popup->setProperty(kModalScaleFactor, c);
    }
    // Worked out from the design size each time, so rounding does not build up over repeated
    // calls.
    popup->setFixedSize(scaledSize(designWidth, designHeight));
    if (cornerRadius >= 0)
        applyRoundedMask(popup, cornerRadius);
}

void centerOnDesignCanvas(QWidget *widget, QWidget *anchor)
{
    if (!widget)
        return;
    const QRect target = centringTarget(anchor);
    if (!target.isValid())
        return;
    // The target is in screen coordinates, which match move() for a top-level window.
    const QPoint c = target.center();
    widget->move(c.x() - widget->width() / 2, c.y() - widget->height() / 2);
}

QWidget *topLevelWindowOf(QWidget *widget)
{
    if (!widget)
        return nullptr;
    QWidget *win = widget->window();
    return win ? win : widget;
}

// Each call that returns true adds one user and must be matched by one hideModalDim(). A false
// result adds none, so it must not be matched.
bool showModalDim()
{
    Registration &r = reg();
    if (r.pageStack)
        r.pageStack->setGraphicsEffect(nullptr);
    if (!r.hostParent)
        return false;
    if (!r.dimOverlay) {
        auto *overlay = new QWidget(r.hostParent);
        overlay->setObjectName(QStringLiteral("uiModalDimOverlay"));
        // The overlay takes the mouse itself, so clicks do not reach the widgets beneath it.
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        overlay->setAttribute(Qt::WA_StyledBackground);
        overlay->setStyleSheet(QStringLiteral("QWidget#uiModalDimOverlay { background-color: rgba(0, 0, 0, 128); border: none; }"));
        overlay->hide();
        r.dimOverlay = overlay;
    } else if (r.dimOverlay->parentWidget() != r.hostParent) {
        // Changing the parent hides the overlay, so the geometry, raise and show below are needed
        // in this case as well.
        r.dimOverlay->setParent(r.hostParent);
    }
    r.dimOverlay->setGeometry(r.hostParent->rect());
    r.dimOverlay->raise();
    r.dimOverlay->show();
    ++r.dimUsers;
    return true;
}

void hideModalDim()
{
    Registration &r = reg();
    // With two dialogs open the first release goes from 2 to 1 and the overlay stays; the second
    // hides it. Extra calls stop at zero.
    if (r.dimUsers > 0)
        --r.dimUsers;
    if (r.dimUsers == 0) {
        if (r.dimOverlay)
            r.dimOverlay->hide();
        if (r.pageStack)
            r.pageStack->setGraphicsEffect(nullptr);
    }
}

int modalDimUsers()
{
    return reg().dimUsers;
}

QWidget *modalDimOverlay()
{
    return reg().dimOverlay;
}

void installPopupScaleFilter()
{
    Registration &r = reg();
    // Before the application object exists this does nothing and leaves the flag clear, so it can
    // be called again later.
    if (r.filterInstalled || !qApp)
        return;
    auto *filter = new PopupScaleFilter(qApp);
    qApp->installEventFilter(filter);
    r.filterInstalled = true;
}

void fitToastToText(QWidget *reference, QWidget *toast, QLabel *label)
{
    if (!reference || !toast || !label)
        return;
    // Polishing applies the style sheet, which may change the font; measuring earlier could use
    // the wrong one.
    reference->ensurePolished();
    toast->ensurePolished();
    label->ensurePolished();
    // The raw text is what gets measured below, so it must also be drawn raw and not as markup.
    label->setTextFormat(Qt::PlainText);

    // The bounds keep the room for text between 1 and 366 once 54 is taken off for the sides.
    const int available = qBound(55, reference->width() - 48, 420);
    const int room = available - 54;
    const QFontMetrics fm(label->font());
    const int advance = fm.horizontalAdvance(label->text());
    // A reference 800 wide gives room 366, so text 300 wide gets a label of 304 and a toast of
    // 358. Short text still gets 200, or all the room if that is less.
    const int labelWidth = qMax(qMin(room, 200), qMin(room, advance + 4));

    // Releases the height fixed by an earlier call, so the label can be measured afresh for its
    // new text.
    label->setMinimumHeight(0);
    label->setMaximumHeight(QWIDGETSIZE_MAX);
    label->setFixedWidth(labelWidth);

    // The very tall rectangle lets the text wrap to as many lines as it needs.
    const QRect bounds = fm.boundingRect(QRect(0, 0, labelWidth, 1000000),
                                         Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, label->text());
    // Takes the larger of the two measurements, which also covers a label that reports -1 for its
    // height.
    const int labelHeight = qMax(qMax(bounds.height(), label->heightForWidth(labelWidth)) + 2, 19);
    label->setFixedHeight(labelHeight);

    toast->setFixedSize(qMax(qMin(available, 254), labelWidth + 54), qMax(labelHeight + 61, 80));
    if (QLayout *layout = toast->layout()) {
        // Drops the cached size hints and lays out now, so the toast is right before it is next
        // shown.
        layout->invalidate();
        layout->activate();
    }
}
