/*
 * Declares a search row whose clicks and Return presses both come out as searchClicked().
 */
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// A search field with a search button; announces each search once.
class SearchWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SearchWidget(QWidget *parent = nullptr);

    // No method undoes this. It replaces the button and removes the icon, so fetch searchButton()
    // again afterwards; iconLabel() then returns null.
    void applyCloudSearchLayout();
    void setText(const QString &text);
    QString text() const;
    QLineEdit *lineEdit() const { return m_field; }
    QPushButton *searchButton() const { return m_button; }
    QLabel *iconLabel() const { return m_icon; }

signals:
    void searchClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    void keepPlaceholderColour();

    QLabel *m_icon = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_button = nullptr;
    // True from a Return press in the field until keyPressEvent() receives that key.
    bool m_returnFromField = false;
    bool m_compactPlaceholder = false;
};
