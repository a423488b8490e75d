#pragma once

#include <QComboBox>
#include <QPointer>

class CloudShareCategoryPopupFrame;
class CloudShareCategoryOutsideClickFilter;

// The game-category chooser of the share dialog: a pill-shaped box whose
// list opens in a rounded popup window of its own just below it, and closes
// again on a click anywhere else. Item text is the category name, item data
// (Qt::UserRole) the category id.
class CloudShareCategoryComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CloudShareCategoryComboBox(QWidget *parent = nullptr);
    ~CloudShareCategoryComboBox() override;

    void showPopup() override;
    void hidePopup() override;

    bool isPopupOpen() const { return m_popupOpen; }
    QWidget *popupWindow() const { return m_popup; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void prepareView();
    void createPopup();
    int listHeight() const;

    QPointer<QWidget> m_popup;
    QPointer<CloudShareCategoryPopupFrame> m_frame;
    QPointer<CloudShareCategoryOutsideClickFilter> m_filter;
    bool m_popupOpen = false;
    int m_maskWidth = 0;
    int m_maskHeight = 0;
};
