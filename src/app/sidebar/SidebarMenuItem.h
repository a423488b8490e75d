#pragma once

#include <QFont>
#include <QWidget>

class QLabel;
class QPainter;

// The sidebar's item font and its pill (brand gradient when selected).
QFont sidebarItemFont();
void paintSidebarPill(QPainter *painter, const QRect &rect, bool selected);

// One entry of the device page's sidebar: a 44-pixel pill with an icon and a
// title. It keeps its own selected state and reports left presses.
class SidebarMenuItem : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarMenuItem(QWidget *parent = nullptr, bool selected = false);

    virtual void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setIconPath(const QString &path);
    QString iconPath() const { return m_iconPath; }
    QLabel *iconLabel() const { return m_iconLabel; }
    // The title's rectangle at the item's current width.
    QRect titleRect() const;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Pill, then the title in white.
    void paintTitled(QPainter &painter, const QString &title);

    bool m_selected = false;

private:
    void placeIcon();

    QLabel *m_iconLabel = nullptr;
    QString m_iconPath;
};
