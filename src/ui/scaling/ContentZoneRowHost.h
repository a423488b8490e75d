#pragma once

#include <QWidget>

class QHBoxLayout;

namespace AudioUi {

// Centres a fixed-width page inside a wider content area and pins it to
// the width it had when it was wrapped. Made only by wrapInContentZone().
class ContentZoneRowHost : public QWidget
{
    Q_OBJECT
public:
    ContentZoneRowHost(QWidget *page, QWidget *parent);

    QWidget *page() const { return m_page; }
    int pageWidth() const { return m_pageWidth; }
    void relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QHBoxLayout *m_layout = nullptr;
    QWidget *m_page = nullptr;
    int m_pageWidth = 0;
    int m_laidOutWidth = -1;
    bool m_laidOut = false;
};

} // namespace AudioUi

QWidget *wrapInContentZone(QWidget *page, QWidget *parent);
