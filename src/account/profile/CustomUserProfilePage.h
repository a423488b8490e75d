/*
 * Declares a page that its owner feeds through setters and listens to through signals. All widgets
 * exist once the constructor returns, so the setters can be called in any order. The avatar
 * members form one shared state: the wanted address, the download in flight and the pictures kept
 * in memory.
 */
#pragma once

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class CustomClickableLabel;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QToolButton;

// The signed-in user's profile: avatar, nickname, password bullets, e-mail
// and phone, each with a button that asks for a change, and logout. It
// sends nothing: every button emits a signal. It loads the avatar itself,
// with a disk cache and a small in-memory one.
class CustomUserProfilePage : public QWidget
{
    Q_OBJECT
public:
    explicit CustomUserProfilePage(QWidget *parent = nullptr);

    // Counts pictures, not bytes.
    static constexpr int kAvatarCacheLimit = 32;

    void setNickname(const QString &text);
    void setEmail(const QString &text);
    void setPhone(const QString &text);
    void setPasswordLength(int n);
    void setEmailEditable(bool editable);
    void setPhoneEditable(bool editable);
    // An empty address, or one that is neither remote nor built in, shows the default avatar.
    void setAvatarUrl(const QString &text);
    void setAvatarPixmap(const QPixmap &picture);

    // The widgets are filled in by buildUi and owned by Qt's parent tree, so they must not be
    // deleted by hand.
    CustomClickableLabel *avatarLabel = nullptr;
    QLabel *nicknameTitleLabel = nullptr;
    QLabel *passwordTitleLabel = nullptr;
    QLabel *emailTitleLabel = nullptr;
    QLabel *phoneTitleLabel = nullptr;
    QLabel *nicknameValueLabel = nullptr;
    QLabel *emailValueLabel = nullptr;
    QLabel *phoneValueLabel = nullptr;
    QLabel *passwordValueLabel = nullptr;
    QToolButton *nicknameEditButton = nullptr;
    QPushButton *passwordModifyButton = nullptr;
    QPushButton *emailModifyButton = nullptr;
    QPushButton *phoneModifyButton = nullptr;
    QPushButton *logoutButton = nullptr;
    // The trimmed address last asked for; results for another address are dropped.
    QString avatarUrl;
    QNetworkAccessManager *avatarNetwork = nullptr;
    // Null when no download is running, and it turns null by itself if the reply is destroyed.
    QPointer<QNetworkReply> avatarReply;
    QHash<QString, QPixmap> avatarCache;
    // The keys of avatarCache, least recently used first. Change both together.
    QStringList avatarCacheOrder;

signals:
    void editNickNameRequested();
    void editAvatarRequested();
    void modifyPasswordRequested();
    void modifyEmailRequested();
    void modifyPhoneRequested();
    void logoutRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildUi();
    QWidget *buildNicknameRow();
    QWidget *buildModifyRow(QLabel **title, QLabel **value, QPushButton **button, const QString &valueStyle,
                            bool canDisable);
    void retranslateUi();
    void cancelAvatarDownload();
    void onAvatarFinished(QNetworkReply *reply, const QString &address);
    void keepAvatar(const QString &address, const QPixmap &picture);
};
