#pragma once

#include <QPointer>
#include <QWidget>

// The menu under the title bar's account button: six account actions for a
// signed-in user, two for a guest. It paints itself, emits one signal per
// row on the press, and closes on a left press outside it and its anchor.
class UserAccountMenuPopup : public QWidget
{
    Q_OBJECT
public:
    enum Item { EditAvatar = 0, EditNickname = 1, EditPhone = 2, EditEmail = 3, EditPassword = 4, Logout = 5 };
    Q_ENUM(Item)
    enum Mode { Account = 0, Guest = 1 };
    Q_ENUM(Mode)

    // Watches the application for the left press that dismisses the popup.
    // It holds both widgets guarded: either may go first.
    class DismissFilter : public QObject
    {
    public:
        DismissFilter(UserAccountMenuPopup *popup, QWidget *anchor);
        bool eventFilter(QObject *watched, QEvent *event) override;

        QPointer<UserAccountMenuPopup> popup;
        QPointer<QWidget> anchor;
    };

    explicit UserAccountMenuPopup(QWidget *parent = nullptr);
    ~UserAccountMenuPopup() override;

    static constexpr int kWidth = 200;
    static constexpr int kRowHeight = 37;

    void setMode(Mode mode);
    void setEditPhoneEnabled(bool enabled);
    void setEditEmailEnabled(bool enabled);
    void popup(QWidget *anchor);
    void dismiss();
    void reposition();
    // The bar the menu hangs under, handed in by the window.
    void setTitleBar(QWidget *bar);

    int rowCount() const;
    bool isRowEnabled(int row) const;
    QString rowText(int row) const;
    // The row whose text band holds `point`; -1 for none.
    int rowAt(const QPoint &point) const;
    QRect rowBand(int row) const;

    int pressedIndex = -1;
    int hoverIndex = -1;
    Mode mode = Account;
    bool editPhoneEnabled = true;
    bool editEmailEnabled = true;
    DismissFilter *dismissFilter = nullptr;
    QPointer<QWidget> titleBar;

signals:
    void editAvatarRequested();
    void editNicknameRequested();
    void editPhoneRequested();
    void editEmailRequested();
    void editPasswordRequested();
    void logoutRequested();
    void loginAccountRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applyMask();
    void removeFilter();
    void clearHighlight();
    void emitRow(int row);
};
