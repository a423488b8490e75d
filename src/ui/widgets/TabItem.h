/*
 * Declares a tab that keeps its selection while switching between an underlined and a pill form.
 */
#pragma once

#include <QWidget>

class QFrame;
class QLabel;

// A text tab: an underlined label, or in the compact form a pill.
class TabItem : public QWidget
{
    Q_OBJECT
public:
    explicit TabItem(const QString &text, QWidget *parent = nullptr);

    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    bool isSelected() const { return m_selected; }
    void setText(const QString &text);
    QString text() const;
    QLabel *label() const { return m_label; }
    QFrame *underline() const { return m_underline; }
    bool isUnderlineShown() const;

public slots:
    // Does nothing when the value is unchanged; otherwise it restyles the tab and emits toggled().
    void setSelected(bool selected);

signals:
    // Emitted on a left press, before the selection flips.
    void clicked();
    void toggled(bool selected);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshStyle();

    QLabel *m_label = nullptr;
    QFrame *m_underline = nullptr;
    bool m_selected = false;
    // False in the compact form, which keeps the underline style transparent even when the tab is
    // selected.
    bool m_underlineEnabled = true;
    bool m_compact = false;
};
