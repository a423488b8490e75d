#pragma once

#include <QComboBox>
#include <QPointer>

// The band ruler's profile chooser: a small box whose text field stays
// empty, with a popup list placed with its right edge under the box's.
class EQXAxisProfileComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit EQXAxisProfileComboBox(QWidget *parent = nullptr);
    ~EQXAxisProfileComboBox() override;

    // The width the popup list needs for the widest name.
    int popupWidth() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showPopup() override;
    void hidePopup() override;

private:
    void placePopup();
    void clearTextLater();
    void stopTracking();

    QPointer<QWidget> m_popup;
    bool m_placing = false;
};
