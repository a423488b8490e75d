#pragma once

#include <QWidget>

// A sub-entry under an expandable sidebar item: a marker dot and its text.
class EQSubMenuItem : public QWidget
{
    Q_OBJECT
public:
    EQSubMenuItem(QWidget *parent, const QString &text, bool selected, bool markerLit);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // Sets both flags; repaints only on a change. True when something changed.
    bool setState(bool selected, bool markerLit);
    bool isSelected() const { return m_selected; }
    bool isMarkerLit() const { return m_markerLit; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    bool m_selected = false;
    bool m_markerLit = false;
};
