#pragma once

#include <QListView>

class QTimer;

// The scrolling grid of cloud cards: fixed 352 x 178 cells, clicks handed to
// the card delegate, whole rows of cards in the viewport, and the two hints
// the page loads more rows on.
class EQCloudCardListView : public QListView
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 178;
    static constexpr int kUnderfillDelayMs = 250;
    static constexpr int kRelayoutDelayMs = 70;

    explicit EQCloudCardListView(QWidget *parent = nullptr);

    void setNearBottomThreshold(int pixels) { m_threshold = qMax(0, pixels); }
    int nearBottomThreshold() const { return m_threshold; }
    void checkViewportUnderfilled();
    void polishVerticalScrollBarStyle();
    int bottomTrim() const { return m_bottomTrim; }
    bool isResizePending() const { return m_resizePending; }

signals:
    void nearBottom();
    void viewportUnderfilled();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onScrollValueChanged(int value);
    void snapRows();

    int m_threshold = 120;
    bool m_resizePending = false;
    QTimer *m_underfillTimer = nullptr;
    QTimer *m_relayoutTimer = nullptr;
    bool m_inRelayout = false;
    int m_bottomTrim = 0;
};
