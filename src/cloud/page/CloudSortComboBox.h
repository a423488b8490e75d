#pragma once

#include <QComboBox>
#include <QPointer>

class QLabel;
class CloudSortPopupFrame;
class CloudSortPopupLayoutFilter;

// The cloud page's sort chooser: a gradient pill with the current text and a
// chevron, opening a dark rounded list with a gradient ring.
class CloudSortComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CloudSortComboBox(QWidget *parent = nullptr);

    void showPopup() override;
    void hidePopup() override;

    // Shows the current text again (after a refill with signals blocked).
    void refreshLabels() { syncLabels(); }
    QLabel *textLabel() const { return m_text; }
    QLabel *arrowLabel() const { return m_arrow; }
    QWidget *popupWindow() const { return m_window; }
    QWidget *popupFrame() const;
    // Height of the popup list for `count` items.
    static int listHeight(int count);
    static int rowHeight(int row, int count);

public slots:
    void layoutPopupChrome();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void syncLabels();
    void removeFilter();

    QLabel *m_text = nullptr;
    QLabel *m_arrow = nullptr;
    QPointer<CloudSortPopupFrame> m_frame;
    QPointer<CloudSortPopupLayoutFilter> m_filter;
    QPointer<QWidget> m_window;
    bool m_hiding = false;
};
