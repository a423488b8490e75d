/*
 * Paints a modal dialog's rounded panel and cuts the window to the same outline.
 */
#include "eq/ui/share/CloudSharePopupDialog.h"

#include "ui/scaling/UiScale.h"
#include "ui/widgets/PaintHelpers.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace {
constexpr double kDesignRadius = 24.0;
const QColor kPanel(20, 21, 35);
} // namespace

CloudSharePopupDialog::CloudSharePopupDialog(QWidget *parent) : QDialog(parent) {}

CloudSharePopupDialog::~CloudSharePopupDialog() = default;

void CloudSharePopupDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The second rectangle leaves one pixel of the gradient visible on each side; its radius is
    // one less, so the two curves stay concentric.
    const QRectF inner = outer.adjusted(1, 1, -1, -1);
    const double r = qMax(scaledLength(kDesignRadius), 1.0);
    p.setBrush(brandGradient(outer));
    p.drawRoundedRect(outer, r, r);
    p.setBrush(kPanel);
    p.drawRoundedRect(inner, qMax(r - 1, 0.0), qMax(r - 1, 0.0));
}

void CloudSharePopupDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const double r = qMax(scaledLength(kDesignRadius), 1.0);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), r, r);
    // A mask is an integer region, so the curve is flattened to a polygon. It depends on the size
    // and must be rebuilt at each resize.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}
