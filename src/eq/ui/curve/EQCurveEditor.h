#pragma once

#include <QChartView>
#include <QColor>
#include <QPixmap>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QStringList>

#include <cstdint>

class FloatingPointEditor;
class QCategoryAxis;
class QLineSeries;
class QMenu;
class QPolygonF;
class QScatterSeries;
class EqCtxRowButton;

// The equalizer graph: up to ten points on a logarithmic frequency axis
// (17.5 Hz to 25 kHz) against -14..+14 dB, their combined biquad response
// as one gradient line and, for the point whose panel is open, that point's
// own response with a tinted fill. Points are dragged, edited in the
// floating panel and reset or deleted from a small context menu; every user
// change emits presetEdited, loading never does. Band slots enter through
// loadBands and leave through the band getters.
class EQCurveEditor : public QChartView
{
    Q_OBJECT
public:
    static constexpr int kBandSlotCount = 10;

    Q_INVOKABLE explicit EQCurveEditor(QWidget *parent = nullptr);
    ~EQCurveEditor() override;

    static QSize designSize();
    static QColor defaultBackgroundColor();
    // (frequency Hz, gain dB) of the ten default points.
    static const QList<QPointF> &defaultBandFrequencies();
    static QColor paletteColour(int entry);

    // Ten slots; a slot with frequency 0 and gain 0 is empty. Silent.
    void loadBands(const QList<double> &frequenciesHz, const QList<double> &qValues, const QList<double> &gainsDb,
                   const QStringList &filterTypes);
    // The default curve, then presetEdited once.
    void resetToDefault();
    // Ends every drag, hover, menu and panel state; silent.
    void clearSelection();
    // A small passive picture of the curve (fixed for the editor's life).
    void setFixedChartSize(int width, int height, const QColor &background);

    int bandSlotCount() const { return kBandSlotCount; }
    QPointF pointFreqGain(int slot) const;
    double pointQ(int slot) const;
    QString pointTypeName(int slot) const;

    // What a caller (or a test) can see of the editor's state.
    int pointCount() const { return int(m_points.size()); }
    QPointF pointViewportPosition(int index) const;
    int markerSize(int index) const;
    QColor pointColour(int index) const;
    FloatingPointEditor *panel() const;
    bool isPinned() const { return m_pinned; }
    int panelIndex() const { return m_panelIndex; }
    int hoverIndex() const { return m_hoverIndex; }
    int dragIndex() const { return m_dragIndex; }
    QMenu *pointMenu() const { return m_menu; }
    bool isFixedMode() const { return m_fixedMode; }
    QRect plotRect() const;

signals:
    void presetEdited();

public slots:
    void onRemovePoint(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    void buildAxes();
    void rebuildGrid();
    void paintGrid(QPainter *painter, QPointF offset) const;
    void buildMenu();
    void addPoint(QPointF frequencyAndGain, double q, const QString &type);
    void removePoint(int index);
    void removeAllPoints();
    void movePoint(int index, QPointF frequencyAndGain, bool fromEditing);
    void resetPoint();
    void rebuildSlotMap();
    void updateCurve();
    void updateSelectedBandCurve();
    int hitTest(QPoint position) const;
    void updateHoverAt(QPoint position);
    void setHoverIndex(int index);
    void showPanelForPoint(int index);
    void refreshPanelValues(int index);
    void attachPanelToWindow();
    void positionPanel(int index);
    QRect panelViewportRect() const;
    void updateMarkers(int hoverIndex);
    void layoutPlotArea();
    void endInteraction();
    void deferHoverCheck();
    void onPanelValuesChanged(QPointF pos, double q, const QString &type);
    bool atLayoutSize() const;
    QPointF valueToViewport(QPointF value) const;
    QPointF viewportToValue(QPointF position) const;
    QPointF valueToScene(QPointF value) const;
    // value -> scene: x' = a.x() + b.x() * x, y' = a.y() + b.y() * y
    void sceneMapping(QPointF *a, QPointF *b) const;
    // Values -> scene, without the points a path does not need; of the
    // first `head` values only (the last of them always kept).
    QPolygonF scenePolyline(const QList<QPointF> &values, qsizetype head = -1) const;
    QList<QPolygonF> scenePolylines(const QList<QList<QPointF>> &polylines) const;
    int pointForSlot(int slot) const;

    QList<int> m_slotMap;
    bool m_loading = false;
    // The curves are painted by the view itself, not as chart series: a
    // series recomputes an outline of every line on each change, which
    // costs more than a drag step may take.
    QList<QList<QPointF>> m_curvePolylines; // combined response, as shown
    QList<QList<QPointF>> m_bandPolylines;  // the panel's point alone
    QList<QPointF> m_bandFillOutline;       // its longest piece, filled down to -14 dB
    QColor m_bandColour;
    QPixmap m_plotCache;
    QRectF m_plotCacheBox;
    QRectF m_plotCacheArea;
    QColor m_plotCacheColour;
    QList<QScatterSeries *> m_points;
    QList<double> m_qValues;
    QStringList m_filterTypes;
    QCategoryAxis *m_axisX = nullptr;
    QCategoryAxis *m_axisY = nullptr;
    int m_dragIndex = -1;
    int m_hoverIndex = -1;
    int m_menuIndex = -1;
    QMenu *m_menu = nullptr;
    EqCtxRowButton *m_resetRow = nullptr;
    EqCtxRowButton *m_deleteRow = nullptr;
    QPointer<FloatingPointEditor> m_panel;
    bool m_pinned = false;
    int m_panelIndex = -1;
    std::uint8_t m_dragSteps = 0;
    int m_fixedWidth = 0;
    int m_fixedHeight = 0;
    bool m_fixedMode = false;
    QColor m_background;
};
