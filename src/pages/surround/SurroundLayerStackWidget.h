#pragma once

#include <QPixmap>
#include <QWidget>

// The layered picture of the surround effect: an outer image around a round
// middle one with a small inner image on top, dimmed as a whole.
class SurroundLayerStackWidget : public QWidget
{
public:
    explicit SurroundLayerStackWidget(QWidget *parent = nullptr);

    void setOuterPixmap(const QPixmap &pixmap);
    void setMiddlePixmap(const QPixmap &pixmap);
    void setInnerPixmap(const QPixmap &pixmap);
    QPixmap outerPixmap() const { return m_outer; }
    QPixmap middlePixmap() const { return m_middle; }
    QPixmap innerPixmap() const { return m_inner; }
    double opacity() const { return m_opacity; }
    // Clamped to 0..1; repaints only on a change.
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_outer;
    QPixmap m_middle;
    QPixmap m_inner;
    double m_opacity = 1.0;
};
