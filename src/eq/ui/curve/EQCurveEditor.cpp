/*
 * Shows the bands of an equaliser as draggable points on a chart and draws their combined
 * response, plus the response of the one band whose panel is open. Each band is a scatter series
 * holding a single point (log10 of Hz, dB), while its Q and filter type sit at the same index in
 * two parallel lists. Edits from the mouse, the panel or the menu change these lists and lead to
 * updateCurve(), which computes polylines in axis units; painting later maps them to scene pixels
 * and draws them through EQCurveColumns. Hover, drag, menu and panel each keep an index into the
 * points, with -1 for none, so a removal has to correct or clear them. One panel serves both
 * hovering (read-only) and a pinned point (editable), and the selected band's curve depends on
 * that panel being visible. The axes must exist before points are added.
 */
#include "eq/ui/curve/EQCurveEditor.h"

#include "eq/EQResponseMath.h"
#include "eq/ui/curve/EQCurveColumns.h"
#include "eq/ui/curve/FloatingPointEditor.h"

#include <QCategoryAxis>
#include <QChart>
#include <QContextMenuEvent>
#include <QCursor>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScatterSeries>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDesignWidth = 964;
constexpr int kDesignHeight = 362;
constexpr double kMinGain = -12.0;
constexpr double kMaxGain = 12.0;
constexpr double kMinQ = 0.1;
constexpr double kMaxQ = 10.0;
constexpr double kMinFrequency = 20.0;
constexpr double kMaxFrequency = 20000.0;
// The axis runs 2 dB past the gain limits at both ends, so a point at +12 or -12 dB still lies
// inside the plot.
constexpr double kAxisMinDb = -14.0;
constexpr double kAxisMaxDb = 14.0;
constexpr double kDefaultQ = 0.7;
constexpr int kMarkerSize = 8;
constexpr int kMarkerSizeLarge = 12;
// Tested on x and y separately, so the target is a square reaching 12 pixels each way, not a
// circle.
constexpr int kHitRadius = 12;
// Distance from a point's centre to the panel's lower edge above it and to the menu's upper edge
// below it.
constexpr int kPanelGap = 17;
const QString kPeaking = QStringLiteral("Peaking");
const QColor kPlotBackground(0x1A, 0x1B, 0x2F);
const QColor kLabelColour(0xA0, 0xA0, 0xA0);

// The limit is the first argument of std::min, so a NaN fails the comparison and comes out as the
// upper limit instead of spreading into the curve. The Q and frequency clamps below behave the
// same way.
double clampGain(double g)
{
    return std::max(kMinGain, std::min(kMaxGain, g));
}

double clampQ(double q)
{
    return std::max(kMinQ, std::min(kMaxQ, q));
}

// Takes plain Hz, not the log10 value that the series and the axis hold.
double clampFrequency(double f)
{
    return std::max(kMinFrequency, std::min(kMaxFrequency, f));
}

QFont labelFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC"), QStringLiteral("Segoe UI")});
    f.setPointSize(8);
    return f;
}

// Values are in natural units (Hz or dB). Users of the frequency table take log10 themselves
// before they place anything on the axis.
struct AxisLabel
{
    const char *text;
    double value;
};

// This table feeds both the axis labels and the vertical grid lines, so a new entry adds one of
// each.
const AxisLabel kFrequencyLabels[] = {
    {"20Hz", 20},   {"50Hz", 50},   {"100Hz", 100}, {"200Hz", 200},   {"500Hz", 500},
    {"1KHz", 1000}, {"2kHz", 2000}, {"5kHz", 5000}, {"10kHz", 10000}, {"20kHz", 20000},
};
const AxisLabel kGainLabels[] = {{"-12", -12}, {"-6", -6}, {"0", 0}, {"+6", 6}, {"+12", 12}};

// Frequencies that get a grid line but no label. They must not repeat a labelled one, or that
// antialiased line would be drawn twice and look stronger.
const QList<double> &minorFrequencies()
{
    static const QList<double> list{30,  40,  60,  70,  80,   90,   300,  400,  600,
                                    700, 800, 900, 3000, 4000, 6000, 7000, 8000, 9000};
    return list;
}

QPen gridPen(bool fixedMode)
{
    QPen pen(fixedMode ? QColor(0x3A, 0x3D, 0x66) : QColor(0x2E, 0x31, 0x55));
    pen.setWidth(1);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // A cosmetic pen keeps its width whatever the painter's transform is.
    pen.setCosmetic(true);
    return pen;
}

// Both ends lie at the same height, so the colour changes only from left to right. The rectangle
// must be in the coordinates of the painter that uses the gradient.
QLinearGradient brandLine(const QRectF &r)
{
    QLinearGradient g(r.left(), r.center().y(), r.right(), r.center().y());
    g.setColorAt(0, QColor(0x16, 0x5D, 0xFF));
    g.setColorAt(0.5, QColor(0x7B, 0x61, 0xFF));
    g.setColorAt(1, QColor(0xF5, 0x3F, 0x3F));
    return g;
}

// The context menu's body: a dark rounded panel in a gradient ring.
class EqCtxMenuPanel : public QWidget
{
public:
    using QWidget::QWidget;
    ~EqCtxMenuPanel() override = default;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QRectF inner = r.adjusted(1, 1, -1, -1);
        QPainterPath outerPath;
        outerPath.addRoundedRect(r, 16, 16);
        // The inner shape is one pixel smaller on each side and its radius one smaller too, so the
        // corner arcs share a centre and the ring is evenly one pixel wide. For a 92 by 57 panel
        // the outer shape is 91 by 56 and the inner one 89 by 54.
        QPainterPath innerPath;
        innerPath.addRoundedRect(inner, 15, 15);
        p.fillPath(innerPath, QColor(0x1A, 0x1A, 0x1B));
        // Only the difference of the two shapes gets the gradient; filling the whole outer path
        // would cover the dark body painted just before.
        p.fillPath(outerPath.subtracted(innerPath), brandLine(r));
    }
};

class EqCtxDivider : public QWidget
{
public:
    explicit EqCtxDivider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(68, 1);
    }
    ~EqCtxDivider() override = default;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x88, 0x8A, 0x9E));
    }
};

} // namespace

// One row of the point menu: 0 reset, 1 delete.
class EqCtxRowButton : public QPushButton
{
public:
    EqCtxRowButton(int kind, QWidget *parent)
        : QPushButton(parent)
        , m_kind(kind)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(false);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        QFont f;
        f.setFamilies({QStringLiteral("PingFang SC"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Segoe UI")});
        f.setPixelSize(10);
        f.setWeight(QFont::Normal);
        setFont(f);
        setFixedSize(92, 16);
        applyColours();
    }
    ~EqCtxRowButton() override = default;

protected:
    // The hover state is kept by hand because paintEvent() draws the whole row itself and does not
    // use the button style.
    void enterEvent(QEnterEvent *event) override
    {
        m_hovered = true;
        update();
        QPushButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hovered = false;
        update();
        QPushButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Only an enabled reset row shows a hover background; the delete row looks the same with
        // and without the cursor.
        if (m_kind == 0 && isEnabled() && m_hovered)
            p.fillRect(rect(), QColor(255, 255, 255, 16));
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange) {
            // A row disabled under the cursor forgets the hover, so it does not come back
            // highlighted when it is enabled again.
            if (!isEnabled())
                m_hovered = false;
            applyColours();
            update();
        }
        QPushButton::changeEvent(event);
    }

private:
    // Writes one colour, chosen by kind and enabled state, to all three palette groups, so the
    // group that paintEvent() picks makes no difference. It has to run again on each enabled
    // change. setPalette() sends a change event of its own, but changeEvent() reacts only to
    // EnabledChange, so this does not loop.
    void applyColours()
    {
        QColor c;
        if (m_kind == 0)
            c = isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 97);
        else
            c = isEnabled() ? QColor(0xF5, 0x3F, 0x3F) : QColor(245, 63, 63, 89);
        QPalette pal = palette();
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            pal.setColor(g, QPalette::ButtonText, c);
            pal.setColor(g, QPalette::WindowText, c);
        }
        setPalette(pal);
    }

    int m_kind;
    bool m_hovered = false;
};

QSize EQCurveEditor::designSize()
{
    return QSize(kDesignWidth, kDesignHeight);
}

QColor EQCurveEditor::defaultBackgroundColor()
{
    return kPlotBackground;
}

// Each entry is (Hz, dB). resetPoint() looks up a point's default by its index, so the table must
// have an entry for every index below kBandSlotCount.
const QList<QPointF> &EQCurveEditor::defaultBandFrequencies()
{
    static const QList<QPointF> table{{31, 0},   {62, 0},   {125, 0},  {250, 0},  {500, 0},
                                      {1000, 0}, {2000, 0}, {4000, 0}, {8000, 0}, {16000, 0}};
    return table;
}

QColor EQCurveEditor::paletteColour(int entry)
{
    static const QColor palette[] = {
        QColor(0xF0, 0x11, 0x11), QColor(0x0B, 0xFE, 0x58), QColor(0x0E, 0xEC, 0xF8), QColor(0x16, 0x32, 0xED),
        QColor(0xEF, 0xE1, 0x1B), QColor(0x25, 0x79, 0xC3), QColor(0xEE, 0x0E, 0xD0), QColor(0xFD, 0x44, 0x72),
        QColor(0xFF, 0xD2, 0xA5), QColor(0x9E, 0xF1, 0x17),
    };
    // The double remainder keeps negative entries in range: -1 gives -1, then 9, then 9, and 23
    // gives 3. The tens must match the number of colours in the table.
    return palette[((entry % 10) + 10) % 10];
}

EQCurveEditor::EQCurveEditor(QWidget *parent)
    // Handing the chart to the base keeps it from making a default chart that
    // setChart() would release and nobody would delete.
    : QChartView(new QChart, parent)
{
    QChart *chart = this->chart();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setPlotAreaBackgroundPen(Qt::NoPen);
    // The axes do not exist yet at this call, which is why layoutPlotArea() checks them for null.
    layoutPlotArea();

    setRenderHint(QPainter::Antialiasing, true);
    setRubberBand(QChartView::NoRubberBand);
    setFrameShape(QFrame::NoFrame);
    setLineWidth(0);
    setMidLineWidth(0);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->installEventFilter(this);
    setStyleSheet(QStringLiteral("QChartView { background: transparent; border: none; }"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedSize(kDesignWidth, kDesignHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Has to come before the first addPoint(), which attaches each new series to both axes.
    buildAxes();
    rebuildGrid();

    m_loading = true;
    for (const QPointF &entry : defaultBandFrequencies())
        addPoint(entry, kDefaultQ, kPeaking);
    m_loading = false;
    updateCurve();
    // The map gets its size here once; rebuildSlotMap() and removeAllPoints() only overwrite the
    // entries that exist.
    m_slotMap = QList<int>(kBandSlotCount, -1);
    rebuildSlotMap();

    buildMenu();

    // Created after the points, so the updateCurve() calls above run without a panel;
    // updateSelectedBandCurve() tests m_panel first for that reason.
    m_panel = new FloatingPointEditor(this);
    m_panel->hide();
    m_panel->setAttribute(Qt::WA_TranslucentBackground, false);
    connect(m_panel, &FloatingPointEditor::valuesChanged, this, &EQCurveEditor::onPanelValuesChanged);
}

// A panel that is still a child of the editor goes with its other children. Only one that
// attachPanelToWindow() has moved needs deleting here.
EQCurveEditor::~EQCurveEditor()
{
    // The panel may live in the window rather than under the editor.
    if (m_panel && m_panel->parentWidget() != this)
        delete m_panel;
}

void EQCurveEditor::buildAxes()
{
    // The axis itself is linear and holds log10 of the frequency: 1000 Hz lies at 3, and the range
    // of 17.5 to 25000 Hz runs from about 1.24 to 4.40. Whatever is placed on it must be converted
    // first.
    m_axisX = new QCategoryAxis;
    m_axisX->setRange(std::log10(17.5), std::log10(25000.0));
    m_axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (const AxisLabel &l : kFrequencyLabels)
        m_axisX->append(QString::fromLatin1(l.text), std::log10(l.value));
    m_axisY = new QCategoryAxis;
    m_axisY->setRange(kAxisMinDb, kAxisMaxDb);
    m_axisY->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (const AxisLabel &l : kGainLabels)
        m_axisY->append(QString::fromLatin1(l.text), l.value);
    for (QCategoryAxis *axis : {m_axisX, m_axisY}) {
        axis->setLabelsColor(kLabelColour);
        axis->setLabelsFont(labelFont());
        axis->setLineVisible(false);
        axis->setGridLineVisible(false);
        axis->setMinorGridLineVisible(false);
    }
    // The chart takes ownership of both axes.
    chart()->addAxis(m_axisX, Qt::AlignBottom);
    chart()->addAxis(m_axisY, Qt::AlignLeft);
}

// Draws nothing itself: drawBackground() finds the picture null and paints it again. This is
// needed when something changes that the cache is not compared on, such as m_fixedMode, which
// selects the grid colour.
void EQCurveEditor::rebuildGrid()
{
    // The grid is drawn with the plot background into one cached picture
    // (as chart series every line would be one more item on each paint).
    m_plotCache = QPixmap();
    update();
}

// The offset is the scene position of the target's top left corner; subtracting it turns scene
// positions into positions inside the cached picture.
void EQCurveEditor::paintGrid(QPainter *painter, QPointF offset) const
{
    painter->setPen(gridPen(m_fixedMode));
    auto line = [&](QPointF from, QPointF to) {
        painter->drawLine(QLineF(valueToScene(from) - offset, valueToScene(to) - offset));
    };
    const double x0 = m_axisX->min();
    const double x1 = m_axisX->max();
    // Horizontal lines exist only at these three levels; the labels at +12 and -12 dB have none.
    for (double db : {-6.0, 0.0, 6.0})
        line({x0, db}, {x1, db});
    QList<double> frequencies;
    for (const AxisLabel &l : kFrequencyLabels)
        frequencies.append(l.value);
    // Labelled and unlabelled frequencies share one pen, which makes 10 + 18 = 28 equal vertical
    // lines.
    frequencies.append(minorFrequencies());
    for (double f : std::as_const(frequencies))
        line({std::log10(f), kAxisMinDb}, {std::log10(f), kAxisMaxDb});
}

void EQCurveEditor::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setWindowFlags(m_menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    m_menu->setAttribute(Qt::WA_TranslucentBackground);
    auto *body = new EqCtxMenuPanel;
    body->setAttribute(Qt::WA_TranslucentBackground, false);
    // The height is the exact sum of the layout: margins 8 + 8, two rows of 16, a divider of 1 and
    // two gaps of 4 make 57. A change to any of these needs a new height here.
    body->setFixedSize(92, 57);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(4);
    m_resetRow = new EqCtxRowButton(0, body);
    m_resetRow->setText(tr("重置"));
    m_deleteRow = new EqCtxRowButton(1, body);
    m_deleteRow->setText(tr("删除"));
    layout->addWidget(m_resetRow);
    layout->addWidget(new EqCtxDivider(body), 0, Qt::AlignHCenter);
    layout->addWidget(m_deleteRow);
    auto *action = new QWidgetAction(m_menu);
    // The action takes ownership of the body, which was created without a parent.
    action->setDefaultWidget(body);
    m_menu->addAction(action);
    connect(m_resetRow, &QPushButton::clicked, this, &EQCurveEditor::resetPoint);
    // A click on a button inside a widget action does not close the menu, so each handler closes
    // it itself. m_menuIndex is still set at this time because contextMenuEvent() clears it only
    // after exec() returns.
    connect(m_deleteRow, &QPushButton::clicked, this, [this] {
        if (m_menuIndex != -1)
            removePoint(m_menuIndex);
        m_menu->close();
    });
}

// ---- points ---------------------------------------------------------------

void EQCurveEditor::addPoint(QPointF frequencyAndGain, double q, const QString &type)
{
    // A full editor ignores the call without a signal; loadBands() compares the number of points
    // before and after to notice it.
    if (m_points.size() >= kBandSlotCount)
        return;
    auto *s = new QScatterSeries;
    s->setMarkerSize(kMarkerSize);
    // The colour is picked from the index at creation and stays with the point, even when a
    // removal later shifts its index.
    s->setColor(paletteColour(int(m_points.size())));
    s->setBorderColor(Qt::transparent);
    s->setPen(Qt::NoPen);
    // The gain is clamped here but the frequency is not. It must be above zero, as log10 has no
    // finite value otherwise.
    s->append(std::log10(frequencyAndGain.x()), clampGain(frequencyAndGain.y()));
    // The series has to be in the chart before it can be attached to the chart's axes.
    chart()->addSeries(s);
    s->attachAxis(m_axisX);
    s->attachAxis(m_axisY);
    // All three lists must grow before updateCurve() runs, since it reads them at the same index.
    m_points.append(s);
    m_qValues.append(clampQ(q));
    m_filterTypes.append(type);
    updateCurve();
}

void EQCurveEditor::removePoint(int index)
{
    if (index < 0 || index >= m_points.size())
        return;
    // Every stored index is either cleared, if it names the removed point, or moved down by one if
    // it lies behind it. With the panel on point 5, removing point 2 leaves the panel on index 4,
    // which is the same band as before.
    if (index == m_panelIndex) {
        m_panel->hide();
        m_panelIndex = -1;
        m_pinned = false;
    } else if (m_panelIndex > index) {
        --m_panelIndex;
    }
    if (index == m_hoverIndex)
        m_hoverIndex = -1;
    else if (m_hoverIndex > index)
        --m_hoverIndex;
    if (index == m_dragIndex)
        m_dragIndex = -1;
    else if (m_dragIndex > index)
        --m_dragIndex;

    QScatterSeries *s = m_points.takeAt(index);
    // removeSeries() hands ownership back to the caller, hence the delete that follows.
    chart()->removeSeries(s);
    delete s;
    m_qValues.removeAt(index);
    m_filterTypes.removeAt(index);
    updateCurve();
    // During a load the caller fills the slot map and decides about the signal. Otherwise the
    // slots are renumbered in point order, so the bands behind the removed one move down a slot.
    if (!m_loading) {
        rebuildSlotMap();
        emit presetEdited();
    }
}

void EQCurveEditor::removeAllPoints()
{
    // Going from the back means that no remaining point changes its index on the way.
    for (int i = int(m_points.size()) - 1; i >= 0; --i)
        removePoint(i);
    m_slotMap.fill(-1);
}

void EQCurveEditor::onRemovePoint(int index)
{
    removePoint(index);
}

// A true fromEditing says that the change comes from the panel or a drag, whose handlers look
// after the panel themselves; with false the open panel gets the new values here. The gain is
// clamped, but the frequency must already be positive and within range.
void EQCurveEditor::movePoint(int index, QPointF frequencyAndGain, bool fromEditing)
{
    if (index < 0 || index >= m_points.size())
        return;
    // Each series holds exactly one point, so index 0 is the band itself.
    m_points[index]->replace(0, QPointF(std::log10(frequencyAndGain.x()), clampGain(frequencyAndGain.y())));
    updateCurve();
    if (index == m_panelIndex && !fromEditing)
        refreshPanelValues(index);
    if (!m_loading)
        emit presetEdited();
}

void EQCurveEditor::resetPoint()
{
    const int i = m_menuIndex;
    if (i >= 0 && i < m_points.size() && i < kBandSlotCount) {
        // Q and type are set before movePoint(), so that the curve computed in there already uses
        // all the default values.
        m_qValues[i] = kDefaultQ;
        m_filterTypes[i] = kPeaking;
        movePoint(i, defaultBandFrequencies().at(i), false);
    }
    m_pinned = false;
    m_panelIndex = -1;
    m_panel->hide();
    m_hoverIndex = -1;
    updateMarkers(-1);
    update();
    updateSelectedBandCurve();
    m_menu->close();
    // Mouse moves went to the menu while it was open, so the hover state is taken afresh from the
    // real cursor position.
    updateHoverAt(viewport()->mapFromGlobal(QCursor::pos()));
}

// Maps slot k to point k and leaves slots without a point at -1. Gaps that loadBands() kept for
// empty slots are closed by this.
void EQCurveEditor::rebuildSlotMap()
{
    m_slotMap.fill(-1);
    for (int k = 0; k < m_points.size() && k < m_slotMap.size(); ++k)
        m_slotMap[k] = k;
}

// Drops all running interaction before the points are replaced. Markers, repaint and the selected
// band's curve are left to the caller, unlike in clearSelection().
void EQCurveEditor::endInteraction()
{
    m_dragIndex = -1;
    m_dragSteps = 0;
    m_hoverIndex = -1;
    m_menuIndex = -1;
    m_pinned = false;
    m_panelIndex = -1;
    if (m_menu->isVisible())
        m_menu->close();
    m_panel->hide();
}

void EQCurveEditor::resetToDefault()
{
    // A drag or menu still running would otherwise act on the new points.
    endInteraction();
    // Keeps each removePoint() below from emitting presetEdited(), so listeners hear of the reset
    // once, at the end.
    m_loading = true;
    removeAllPoints();
    for (const QPointF &entry : defaultBandFrequencies())
        addPoint(entry, kDefaultQ, kPeaking);
    updateCurve();
    rebuildSlotMap();
    updateMarkers(-1);
    m_loading = false;
    emit presetEdited();
}

void EQCurveEditor::loadBands(const QList<double> &frequenciesHz, const QList<double> &qValues,
                              const QList<double> &gainsDb, const QStringList &filterTypes)
{
    // Lists may be shorter than the number of slots. A slot past their ends gets the defaults and
    // becomes a flat band at 20 Hz, not an empty slot. Loading does not emit presetEdited().
    endInteraction();
    m_loading = true;
    removeAllPoints();
    for (int i = 0; i < kBandSlotCount; ++i) {
        double f = i < frequenciesHz.size() ? frequenciesHz.at(i) : 20.0;
        const double q = clampQ(i < qValues.size() ? qValues.at(i) : kDefaultQ);
        const double g = clampGain(i < gainsDb.size() ? gainsDb.at(i) : 0.0);
        const QString type = i < filterTypes.size() && !filterTypes.at(i).isEmpty() ? filterTypes.at(i) : kPeaking;
        // Zero frequency together with zero gain marks an empty slot, which gets no point and
        // stays at -1 in the map. If only slot 2 is empty, slot 3 holds point 2. Zero frequency
        // with a gain of 3 dB is kept and placed at 20 Hz.
        if (std::abs(f) < 1e-12 && std::abs(g) < 1e-12)
            continue;
        // On the axis: a frequency outside it could not be saved as shown
        // (1e-300 Hz is written as "0").
        f = f <= 0 ? kMinFrequency : clampFrequency(f);
        const int before = int(m_points.size());
        addPoint(QPointF(f, g), q, type);
        if (m_points.size() > before)
            m_slotMap[i] = before;
    }
    updateCurve();
    updateSelectedBandCurve();
    updateMarkers(-1);
    m_loading = false;
}

void EQCurveEditor::clearSelection()
{
    m_dragIndex = -1;
    m_hoverIndex = -1;
    m_menuIndex = -1;
    m_pinned = false;
    m_panelIndex = -1;
    if (m_menu->isVisible())
        m_menu->close();
    // The panel has to be hidden before updateSelectedBandCurve(), which clears the band's curve
    // only when it finds no visible panel.
    m_panel->hide();
    updateMarkers(-1);
    update();
    updateSelectedBandCurve();
}

// A slot is a band's place in the loaded lists, an index its place in m_points; the two differ
// once a slot was left empty. Returns -1 for an empty or invalid slot.
int EQCurveEditor::pointForSlot(int slot) const
{
    if (slot < 0 || slot >= kBandSlotCount || slot >= m_slotMap.size())
        return -1;
    const int index = m_slotMap.at(slot);
    return index >= 0 && index < m_points.size() ? index : -1;
}

QPointF EQCurveEditor::pointFreqGain(int slot) const
{
    const int index = pointForSlot(slot);
    // An empty slot reads as (0, 0), the same pair that loadBands() treats as empty, so the gap
    // survives a round trip.
    if (index < 0)
        return QPointF(0, 0);
    const QPointF v = m_points.at(index)->at(0);
    return QPointF(std::pow(10.0, v.x()), v.y());
}

double EQCurveEditor::pointQ(int slot) const
{
    const int index = pointForSlot(slot);
    return index < 0 ? kDefaultQ : m_qValues.at(index);
}

QString EQCurveEditor::pointTypeName(int slot) const
{
    const int index = pointForSlot(slot);
    return index < 0 ? kPeaking : m_filterTypes.at(index);
}

QPointF EQCurveEditor::pointViewportPosition(int index) const
{
    if (index < 0 || index >= m_points.size())
        return QPointF();
    return valueToViewport(m_points.at(index)->at(0));
}

FloatingPointEditor *EQCurveEditor::panel() const
{
    return m_panel;
}

int EQCurveEditor::markerSize(int index) const
{
    // Sizes can be fractional after setFixedChartSize() has scaled them, hence the rounding. An
    // invalid index gives 0.
    return index >= 0 && index < m_points.size() ? int(std::lround(m_points.at(index)->markerSize())) : 0;
}

QColor EQCurveEditor::pointColour(int index) const
{
    return index >= 0 && index < m_points.size() ? m_points.at(index)->color() : QColor();
}

// ---- curves ---------------------------------------------------------------

void EQCurveEditor::updateCurve()
{
    // Cleared first, so that an editor without points shows no curve.
    m_curvePolylines.clear();
    if (!m_points.isEmpty()) {
        QList<EQResponseBand> bands;
        bands.reserve(m_points.size());
        for (int i = 0; i < m_points.size(); ++i) {
            const QPointF v = m_points.at(i)->at(0);
            // The series stores log10 of the frequency, while the response maths is given Hz.
            bands.append({m_filterTypes.at(i), std::pow(10.0, v.x()), m_qValues.at(i), v.y()});
        }
        // The polylines stay in axis units, so a resize needs no new calculation, only a new
        // mapping when painting.
        m_curvePolylines = EQResponseMath::shownSegments(EQResponseMath::clippedResponse(bands));
    }
    updateSelectedBandCurve();
    update();
}

void EQCurveEditor::updateSelectedBandCurve()
{
    m_bandPolylines.clear();
    m_bandFillOutline.clear();
    // The band's curve is shown only while the panel is visible, so callers must show or hide the
    // panel before they call this.
    const bool show = m_panel && m_panel->isVisible() && m_panelIndex >= 0 && m_panelIndex < m_points.size();
    if (!show) {
        m_bandColour = QColor();
        return;
    }
    const QPointF v = m_points.at(m_panelIndex)->at(0);
    const EQResponseBand band{m_filterTypes.at(m_panelIndex), std::pow(10.0, v.x()), m_qValues.at(m_panelIndex), v.y()};
    m_bandPolylines = EQResponseMath::shownSegments(EQResponseMath::clippedResponse({band}));
    m_bandColour = m_points.at(m_panelIndex)->color();
    // The clipped response can consist of several pieces. All of them are stroked, but only the
    // longest gets the fill below it.
    const int longest = EQResponseMath::longestSegmentIndex(m_bandPolylines);
    if (longest >= 0)
        m_bandFillOutline = m_bandPolylines.at(longest);
}

// ---- geometry -------------------------------------------------------------

bool EQCurveEditor::atLayoutSize() const
{
    if (size() == designSize())
        return true;
    return m_fixedWidth > 0 && m_fixedHeight > 0 && size() == QSize(m_fixedWidth, m_fixedHeight);
}

QRect EQCurveEditor::plotRect() const
{
    // Fixed mode is tested first, so a fixed size equal to the design size still gets the full
    // area with a border of one pixel.
    if (m_fixedMode && m_fixedWidth > 0 && m_fixedHeight > 0 && size() == QSize(m_fixedWidth, m_fixedHeight))
        return QRect(1, 1, m_fixedWidth - 2, m_fixedHeight - 2);
    // These numbers agree with the margins in layoutPlotArea(): 36 + 920 + 8 = 964 wide and 4 +
    // 336 + 22 = 362 high.
    if (size() == designSize())
        return QRect(36, 4, 920, 336);
    return QRect();
}

void EQCurveEditor::layoutPlotArea()
{
    const QRect box = plotRect();
    const bool layout = atLayoutSize() && !box.isEmpty();
    if (layout) {
        chart()->setMargins(QMargins(0, 0, 0, 0));
        chart()->setPlotArea(QRectF(box));
    } else {
        chart()->setMargins(QMargins(36, 4, 8, 22));
        // An empty rectangle gives the layout back to the chart, which then uses the margins set
        // above.
        chart()->setPlotArea(QRectF());
    }
    // At the layout sizes the axis draws no gain labels; at the design size drawForeground()
    // paints them instead.
    if (m_axisY)
        m_axisY->setLabelsVisible(!atLayoutSize());
    if (m_axisX && m_fixedMode)
        m_axisX->setLabelsVisible(false);
}

// Gives the linear mapping scene = a + b * value for each axis, so that a whole polyline needs the
// chart geometry only once. b.y is negative because scene y grows downwards. With a plot 336 high
// over 28 dB it is -12 pixels per dB, which puts 0 dB 168 pixels above the lower edge.
void EQCurveEditor::sceneMapping(QPointF *a, QPointF *b) const
{
    const QRectF area = chart()->mapToScene(chart()->plotArea()).boundingRect();
    const double sx = area.width() / (m_axisX->max() - m_axisX->min());
    const double sy = -area.height() / (m_axisY->max() - m_axisY->min());
    *b = QPointF(sx, sy);
    *a = QPointF(area.left() - sx * m_axisX->min(), area.bottom() - sy * m_axisY->min());
}

QPointF EQCurveEditor::valueToScene(QPointF value) const
{
    QPointF a, b;
    sceneMapping(&a, &b);
    return QPointF(a.x() + b.x() * value.x(), a.y() + b.y() * value.y());
}

namespace {

// Marks the points of `line` (scene pixels) that a path needs so that no
// dropped point lies farther than `tolerance` from it. The samples are
// about one per pixel; stroking all of them costs several milliseconds
// while a flat stretch needs only its ends.
void keepNeeded(const QList<QPointF> &line, double tolerance, QList<bool> &keep)
{
    // Starts from the two ends and splits each stretch at its farthest point until all points
    // between lie within the tolerance. The line must not be empty, as first() and last() need an
    // element.
    keep.fill(false, line.size());
    keep.first() = true;
    keep.last() = true;
    // An explicit stack takes the place of recursion, so a long curve cannot use up the call
    // stack.
    QList<std::pair<qsizetype, qsizetype>> stack{{0, line.size() - 1}};
    const double limit = tolerance * tolerance;
    while (!stack.isEmpty()) {
        const auto [first, last] = stack.takeLast();
        const QPointF a = line.at(first);
        const QPointF d = line.at(last) - a;
        const double length2 = d.x() * d.x() + d.y() * d.y();
        double worst = -1.0;
        qsizetype worstAt = -1;
        for (qsizetype i = first + 1; i < last; ++i) {
            const QPointF v = line.at(i) - a;
            double dist2;
            // When both ends coincide there is no direction to measure against, so the plain
            // distance to that point is used and a division by zero is avoided.
            if (length2 <= 0.0) {
                dist2 = v.x() * v.x() + v.y() * v.y();
            } else {
                // The squared cross product over the squared length is the squared distance to the
                // line, without a square root. For (0,0), (1,1), (2,0) the cross product is -2, so
                // the result is 4 / 4 = 1; against the limit of 0.2 squared, 0.04, the middle
                // point is kept.
                const double cross = v.x() * d.y() - v.y() * d.x();
                dist2 = cross * cross / length2;
            }
            if (dist2 > worst) {
                worst = dist2;
                worstAt = i;
            }
        }
        if (worstAt >= 0 && worst > limit) {
            keep[worstAt] = true;
            stack.append({first, worstAt});
            stack.append({worstAt, last});
        }
    }
}

} // namespace

// Maps all values to the scene and simplifies them as one shape, but returns only points from the
// first `head` values. drawBackground() uses this to let the two lower corners take part without
// getting them back. A negative head means all values; a larger one than the list holds is not
// allowed.
QPolygonF EQCurveEditor::scenePolyline(const QList<QPointF> &values, qsizetype head) const
{
    if (head < 0)
        head = values.size();
    QPolygonF line;
    if (values.size() < 2 || head < 1)
        return line;
    QPointF a, b;
    sceneMapping(&a, &b);
    QList<QPointF> scene(values.size());
    for (qsizetype i = 0; i < values.size(); ++i)
        scene[i] = QPointF(a.x() + b.x() * values.at(i).x(), a.y() + b.y() * values.at(i).y());
    QList<bool> keep;
    keepNeeded(scene, 0.2, keep);
    // The last returned value need not be an end of the whole shape, so the simplification could
    // have dropped it and cut the line short.
    keep[head - 1] = true;
    for (qsizetype i = 0; i < head; ++i) {
        if (keep.at(i))
            line.append(scene.at(i));
    }
    return line;
}

QList<QPolygonF> EQCurveEditor::scenePolylines(const QList<QList<QPointF>> &polylines) const
{
    QList<QPolygonF> lines;
    for (const QList<QPointF> &values : polylines) {
        if (values.size() >= 2)
            lines.append(scenePolyline(values));
    }
    return lines;
}

QPointF EQCurveEditor::valueToViewport(QPointF value) const
{
    return mapFromScene(valueToScene(value));
}

// The reverse of valueToViewport(), except that the position is first rounded to a whole pixel.
// Positions outside the plot give values beyond the axes, so the caller has to clamp them.
QPointF EQCurveEditor::viewportToValue(QPointF position) const
{
    const QRectF area = chart()->plotArea();
    // plotArea() is in the chart's own coordinates, so the position goes from viewport to scene to
    // chart before it is compared.
    const QPointF c = chart()->mapFromScene(mapToScene(position.toPoint()));
    const double fx = (c.x() - area.left()) / area.width();
    const double fy = (area.bottom() - c.y()) / area.height();
    return QPointF(m_axisX->min() + fx * (m_axisX->max() - m_axisX->min()),
                   m_axisY->min() + fy * (m_axisY->max() - m_axisY->min()));
}

// Returns the nearest point whose square target contains the position, or -1. An offset of (12,
// 12) still hits while (13, 0) does not. At equal distance the lower index wins, because only a
// smaller distance replaces the best one.
int EQCurveEditor::hitTest(QPoint position) const
{
    int best = -1;
    qint64 bestDistance = 0;
    for (int i = 0; i < m_points.size(); ++i) {
        const QPoint c = valueToViewport(m_points.at(i)->at(0)).toPoint();
        const int dx = c.x() - position.x();
        const int dy = c.y() - position.y();
        if (std::abs(dx) > kHitRadius || std::abs(dy) > kHitRadius)
            continue;
        const qint64 d = qint64(dx) * dx + qint64(dy) * dy;
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// ---- hover and panel ------------------------------------------------------

void EQCurveEditor::updateMarkers(int hoverIndex)
{
    for (int i = 0; i < m_points.size(); ++i) {
        // A pinned point stays large while another one is hovered, so two markers can be large at
        // once.
        const bool large = (m_pinned && i == m_panelIndex) || (hoverIndex >= 0 && i == hoverIndex);
        QScatterSeries *s = m_points.at(i);
        s->setMarkerSize(large ? kMarkerSizeLarge : kMarkerSize);
        s->setBorderColor(Qt::transparent);
        s->setPen(Qt::NoPen);
    }
}

void EQCurveEditor::setHoverIndex(int index)
{
    m_hoverIndex = index;
    updateMarkers(index);
    update();
    // A pinned panel stays on its point whatever is hovered; an unpinned one follows the hover and
    // hides with it.
    if (!m_pinned) {
        if (index == -1) {
            m_panel->hide();
            m_panelIndex = -1;
        } else {
            showPanelForPoint(index);
        }
    }
    // Comes last because it depends on the panel's visibility, which may just have changed.
    updateSelectedBandCurve();
}

void EQCurveEditor::showPanelForPoint(int index)
{
    // A panel that appears by hovering only displays values; mousePressEvent() makes it editable.
    m_panel->setReadOnly(true);
    m_panelIndex = index;
    refreshPanelValues(index);
    attachPanelToWindow();
    positionPanel(index);
    m_panel->show();
    m_panel->raise();
}

void EQCurveEditor::refreshPanelValues(int index)
{
    if (index < 0 || index >= m_points.size())
        return;
    const QPointF v = m_points.at(index)->at(0);
    m_panel->setValues(QPointF(std::pow(10.0, v.x()), v.y()), m_qValues.at(index), m_filterTypes.at(index),
                       m_points.at(index)->color());
}

void EQCurveEditor::attachPanelToWindow()
{
    // As a child of the editor the panel would be clipped at the editor's edges, so it moves to
    // the window. setParent() hides a widget, which is why showPanelForPoint() and
    // mousePressEvent() call show() afterwards. If the editor is the window itself, the panel
    // stays where it is.
    QWidget *top = window();
    if (top != this && m_panel->parentWidget() != top)
        m_panel->setParent(top);
}

void EQCurveEditor::positionPanel(int index)
{
    if (index < 0 || index >= m_points.size())
        return;
    attachPanelToWindow();
    const QPoint p = valueToViewport(m_points.at(index)->at(0)).toPoint();
    // Centres the panel above the point. For a point at (200, 150) and a panel of 100 by 60 the
    // corner is (150, 73), so the lower edge lies 17 pixels above the point.
    const QPoint topLeft(p.x() - m_panel->width() / 2, p.y() - m_panel->height() - kPanelGap);
    // Goes through global coordinates because the panel's parent can be the window and not the
    // editor.
    const QPoint global = viewport()->mapToGlobal(topLeft);
    QWidget *parent = m_panel->parentWidget();
    m_panel->move(parent ? parent->mapFromGlobal(global) : global);
    m_panel->raise();
}

QRect EQCurveEditor::panelViewportRect() const
{
    // A hidden panel gives an empty rectangle, which contains no position.
    if (!m_panel->isVisible())
        return QRect();
    return QRect(viewport()->mapFromGlobal(m_panel->mapToGlobal(QPoint(0, 0))), m_panel->size());
}

void EQCurveEditor::updateHoverAt(QPoint position)
{
    if (m_dragIndex >= 0 || m_points.isEmpty())
        return;
    // While the cursor is over the panel of a hovered point the hover stays as it is; otherwise
    // the panel would vanish as soon as the cursor reached it.
    if (!m_pinned && m_panel->isVisible() && panelViewportRect().contains(position))
        return;
    const int h = hitTest(position);
    bool force = false;
    // Reaching another point releases the pinned one. `force` makes the panel change over even if
    // m_hoverIndex already names that point.
    if (m_pinned && h >= 0 && h != m_panelIndex) {
        m_pinned = false;
        force = true;
    }
    if (h != m_hoverIndex || force) {
        setHoverIndex(h);
        return;
    }
    if (h >= 0 && !m_pinned && m_panel->isVisible()) {
        refreshPanelValues(h);
        positionPanel(h);
    }
}

void EQCurveEditor::onPanelValuesChanged(QPointF pos, double q, const QString &type)
{
    if (m_panelIndex < 0 || m_panelIndex >= m_points.size())
        return;
    const double frequency = clampFrequency(pos.x());
    const double gain = clampGain(pos.y());
    // Q and type are stored first, since movePoint() computes the curve from the lists. It is told
    // that the change comes from editing, so the values are not written back into the panel that
    // sent them.
    m_qValues[m_panelIndex] = clampQ(q);
    m_filterTypes[m_panelIndex] = type;
    movePoint(m_panelIndex, QPointF(frequency, gain), true);
    if (m_panel->isVisible())
        positionPanel(m_panelIndex);
}

void EQCurveEditor::deferHoverCheck()
{
    // The check waits until the current event is done, and then uses the cursor's position at that
    // time. With the editor as context object, the timer does nothing once the editor is gone.
    QTimer::singleShot(0, this, [this] {
        if (!m_pinned && !m_points.isEmpty())
            updateHoverAt(viewport()->mapFromGlobal(QCursor::pos()));
    });
}

// ---- events ---------------------------------------------------------------

void EQCurveEditor::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_points.isEmpty()) {
        QChartView::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int h = hitTest(pos);
    if (h >= 0) {
        // Pinning comes before setHoverIndex(), which would otherwise open the panel as a hover
        // panel and make it read-only again.
        m_pinned = true;
        m_panelIndex = h;
        m_dragIndex = h;
        m_panel->setReadOnly(false);
        refreshPanelValues(h);
        setHoverIndex(h);
        attachPanelToWindow();
        positionPanel(h);
        m_panel->show();
        m_panel->raise();
        m_panel->setFocus();
        // The call inside setHoverIndex() may have run while the panel was still hidden and left
        // the band's curve empty, so it is computed again now that the panel is shown.
        updateSelectedBandCurve();
        event->accept();
        return;
    }
    // A press beside all points closes the panel, unless it falls inside the area of a pinned one.
    if (!(m_pinned && m_panel->isVisible() && panelViewportRect().contains(pos))) {
        m_pinned = false;
        m_panel->hide();
        m_panelIndex = -1;
        m_hoverIndex = -1;
        updateMarkers(-1);
        update();
        updateSelectedBandCurve();
    }
    m_dragIndex = -1;
    QChartView::mousePressEvent(event);
}

void EQCurveEditor::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_points.isEmpty() && m_dragIndex < 0)
        updateHoverAt(event->position().toPoint());
    if (m_dragIndex >= 0) {
        // Updates are held back so that moving the point, the curve and the panel leads to one
        // repaint of the editor per mouse move.
        setUpdatesEnabled(false);
        const QPointF value = viewportToValue(event->position());
        const double frequency = clampFrequency(std::pow(10.0, value.x()));
        const double gain = clampGain(value.y());
        movePoint(m_dragIndex, QPointF(frequency, gain), true);
        if (m_panelIndex >= 0 && m_panel->isVisible()) {
            positionPanel(m_panelIndex);
            // The panel's values are refreshed on every second move only (steps 1, 3, 5), while
            // its position follows each one. mouseReleaseEvent() refreshes them a last time, so
            // the final values are shown even after an even step.
            if (m_dragSteps % 2 == 1)
                refreshPanelValues(m_panelIndex);
        }
        ++m_dragSteps;
        setUpdatesEnabled(true);
    }
    QChartView::mouseMoveEvent(event);
}

void EQCurveEditor::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Remembered before the index is cleared, which itself must happen before updateHoverAt(),
        // as that returns at once during a drag.
        const bool dragged = m_dragIndex >= 0;
        m_dragIndex = -1;
        m_dragSteps = 0;
        const bool panelShown = m_panelIndex >= 0 && m_panel->isVisible();
        if (dragged && !m_points.isEmpty()) {
            setUpdatesEnabled(false);
            updateCurve();
            if (panelShown)
                refreshPanelValues(m_panelIndex);
            setUpdatesEnabled(true);
        } else if (panelShown) {
            refreshPanelValues(m_panelIndex);
        }
        updateHoverAt(event->position().toPoint());
    }
    QChartView::mouseReleaseEvent(event);
}

void EQCurveEditor::enterEvent(QEnterEvent *event)
{
    if (!m_points.isEmpty() && m_dragIndex < 0)
        updateHoverAt(viewport()->mapFromGlobal(QCursor::pos()));
    QChartView::enterEvent(event);
}

void EQCurveEditor::leaveEvent(QEvent *event)
{
    // The cursor may have left for the panel, whose place is checked once the event is over, so
    // nothing is hidden here directly.
    deferHoverCheck();
    QChartView::leaveEvent(event);
}

bool EQCurveEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport() && event->type() == QEvent::Leave && !m_pinned)
        deferHoverCheck();
    return QChartView::eventFilter(watched, event);
}

void EQCurveEditor::resizeEvent(QResizeEvent *event)
{
    // The chart is laid out first, then the plot area, and the panel last, because its place is
    // computed from the new mapping.
    QChartView::resizeEvent(event);
    layoutPlotArea();
    if (m_panel && m_panel->isVisible() && m_panelIndex >= 0)
        positionPanel(m_panelIndex);
}

void EQCurveEditor::contextMenuEvent(QContextMenuEvent *event)
{
    const int h = m_points.isEmpty() ? -1 : hitTest(event->pos());
    if (h < 0) {
        // An ignored event goes on to the parent widget, which can then show a menu of its own.
        event->ignore();
        return;
    }
    m_menuIndex = h;
    m_resetRow->setEnabled(true);
    m_deleteRow->setEnabled(true);
    // The menu needs its final size before its width is used to centre it below the point.
    m_menu->adjustSize();
    const QPointF p = valueToViewport(m_points.at(h)->at(0));
    const QPoint topLeft(int(std::lround(p.x())) - m_menu->width() / 2, int(std::lround(p.y())) + kPanelGap);
    // exec() returns only when the menu has closed. The row handlers run inside it and read
    // m_menuIndex, so the index is set before and cleared after.
    m_menu->exec(viewport()->mapToGlobal(topLeft));
    m_menuIndex = -1;
    event->accept();
}

void EQCurveEditor::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_resetRow->setText(tr("重置"));
        m_deleteRow->setText(tr("删除"));
        if (m_panel)
            m_panel->retranslateUi();
    }
    QChartView::changeEvent(event);
}

// ---- fixed mode -----------------------------------------------------------

void EQCurveEditor::setFixedChartSize(int width, int height, const QColor &background)
{
    m_fixedMode = true;
    m_background = background;
    // The fixed size is stored before setFixedSize(), as a resize event can arrive from there and
    // plotRect() compares the widget with these numbers.
    m_fixedWidth = width;
    m_fixedHeight = height;
    setFixedSize(width, height);
    // The smaller of the two ratios counts. At 482 by 181 it is 0.5: the font would be 4 points
    // and is raised to 6, and the markers would be 4 pixels and are raised to 5.
    const double s = std::min(double(width) / kDesignWidth, double(height) / kDesignHeight);
    QFont f = labelFont();
    f.setPointSize(std::max(6, int(std::lround(8 * s))));
    for (QCategoryAxis *axis : {m_axisX, m_axisY}) {
        axis->setLabelsFont(f);
        axis->setLabelsColor(QColor(0x88, 0x8A, 0x9E));
    }
    for (QScatterSeries *point : std::as_const(m_points))
        point->setMarkerSize(std::max(kMarkerSize * s, 5.0));
    // Called directly as well, since setFixedSize() causes no resize event when the size stays the
    // same.
    layoutPlotArea();
    rebuildGrid();
    update();
}

// ---- painting -------------------------------------------------------------

void EQCurveEditor::drawBackground(QPainter *painter, const QRectF &)
{
    QRectF box;
    if (atLayoutSize() && !plotRect().isEmpty())
        box = mapToScene(plotRect()).boundingRect();
    else
        box = chart()->mapToScene(chart()->plotArea()).boundingRect();
    if (box.width() < 2 || box.height() < 2)
        return;
    double r = 12;
    if (size() == designSize()) {
        box.adjust(1, 1, -1, -1);
    } else {
        r = 12 * std::min(double(width()) / kDesignWidth, double(height()) / kDesignHeight);
        if (r > 2)
            box.adjust(1, 1, -1, -1);
    }
    // The rounded plot and its grid are the same on every paint of a drag:
    // drawn once.
    const QColor colour = m_background.isValid() ? m_background : kPlotBackground;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QRectF area = chart()->mapToScene(chart()->plotArea()).boundingRect();
    // The picture covers the plot and the rounded box, is aligned to whole scene pixels so that it
    // is not resampled when drawn, and has one more pixel on each side for antialiased edges.
    const QRect aligned = area.united(box).toAlignedRect().adjusted(-1, -1, 1, 1);
    // The picture is painted again when the box, the plot area, the colour or the pixel ratio
    // differs from the last time. Anything else that affects it must go through rebuildGrid().
    if (m_plotCache.isNull() || m_plotCacheBox != box || m_plotCacheArea != area || m_plotCacheColour != colour
        || m_plotCache.devicePixelRatioF() != dpr) {
        // Allocated in device pixels; the ratio set next lets the drawing below go on in scene
        // units.
        m_plotCache = QPixmap(aligned.size() * dpr);
        m_plotCache.setDevicePixelRatio(dpr);
        m_plotCache.fill(Qt::transparent);
        QPainter cache(&m_plotCache);
        cache.setRenderHint(QPainter::Antialiasing);
        cache.setPen(Qt::NoPen);
        cache.setBrush(colour);
        cache.drawRoundedRect(box.translated(-aligned.topLeft()), r - 1, r - 1);
        cache.setClipRect(area.translated(-aligned.topLeft()));
        paintGrid(&cache, aligned.topLeft());
        m_plotCacheBox = box;
        m_plotCacheArea = area;
        m_plotCacheColour = colour;
    }
    painter->save();
    painter->drawPixmap(aligned.topLeft(), m_plotCache);

    // The selected point's fill lies over the grid and under the points.
    // Its outline is simplified with its two lower corners, as one shape,
    // and its gradient spans that shape's bounds.
    if (m_bandFillOutline.size() >= 2) {
        QList<QPointF> outline = m_bandFillOutline;
        // The corners follow the curve from its last point back below its first one, so the
        // outline runs round in one direction.
        outline.append(QPointF(m_bandFillOutline.last().x(), kAxisMinDb));
        outline.append(QPointF(m_bandFillOutline.first().x(), kAxisMinDb));
        const QPolygonF top = scenePolyline(outline, m_bandFillOutline.size());
        double bottom = valueToScene(QPointF(m_axisX->min(), kAxisMinDb)).y();
        // Removes floating point noise, so that for example 339.9999999 becomes 340 and the fill's
        // lower edge does not blend into a partly covered pixel row.
        if (std::abs(bottom - std::round(bottom)) < 1e-6)
            bottom = std::round(bottom);
        QPolygonF shape = top;
        shape << QPointF(top.last().x(), bottom) << QPointF(top.first().x(), bottom);
        const QRectF bounds = shape.boundingRect();
        // The gradient runs over a unit square from y = 1, the lower edge, up to y = 0, and the
        // brush transform stretches that square over the whole shape. fillUnder() needs this fixed
        // placement, because its columns are drawn separately and must all show the same gradient.
        QLinearGradient gradient(0, 1, 0, 0);
        QColor lower = m_bandColour.lighter(118);
        lower.setAlpha(48);
        // The tint is faint at the lower edge and changes to the opaque plot background at the
        // top.
        gradient.setColorAt(0, lower);
        gradient.setColorAt(1, kPlotBackground);
        QBrush fill(gradient);
        fill.setTransform(QTransform::fromTranslate(bounds.x(), bounds.y()).scale(bounds.width(), bounds.height()));
        EQCurveColumns::fillUnder(painter, top, bottom, fill);
    }
    painter->restore();
}

void EQCurveEditor::drawForeground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawForeground(painter, rect);
    if (m_points.isEmpty())
        return;
    const QRectF area = chart()->mapToScene(chart()->plotArea()).boundingRect();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    // The single band is stroked first, so the combined curve lies on top of it.
    if (!m_bandPolylines.isEmpty()) {
        QPen bandPen(m_bandColour, 1.15);
        bandPen.setCosmetic(true);
        painter->setPen(bandPen);
        EQCurveColumns::strokeLines(painter, scenePolylines(m_bandPolylines));
    }
    // The gradient spans the plot area and not the curve, so a given frequency has the same colour
    // whatever the curve's shape is.
    QPen pen(QBrush(brandLine(area)), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setCosmetic(true);
    painter->setPen(pen);
    EQCurveColumns::strokeLines(painter, scenePolylines(m_curvePolylines));

    // Matches layoutPlotArea(), which switches the axis's own gain labels off at this size. In
    // fixed mode the plot fills the widget and leaves no room for them at the side.
    if (size() == designSize() && !m_fixedMode) {
        const QFont font = labelFont();
        const QFontMetrics fm(font);
        painter->setFont(font);
        painter->setPen(kLabelColour);
        // The zero is centred in the width of a signed label, while the others are left-aligned
        // from the same x.
        const int zeroWidth = std::max(fm.horizontalAdvance(QStringLiteral("+6")), fm.horizontalAdvance(QStringLiteral("-6")));
        for (const AxisLabel &l : kGainLabels) {
            const QString text = QString::fromLatin1(l.text);
            const double y = valueToScene(QPointF(m_axisX->min(), l.value)).y();
            // Centres the text on its gain level: with y at 172 and a text height of 14 the box
            // starts at 165.
            const int top = int(std::lround(y - fm.height() / 2.0));
            if (l.value == 0)
                painter->drawText(QRect(8, top, zeroWidth, fm.height()), Qt::AlignCenter, text);
            else
                painter->drawText(QRect(8, top, 26, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    }
    painter->restore();
}
