/*
 * Declares the bar that shows the account, the window buttons and the return area. The main window
 * pushes state in through the setters, and clicks come back as signals that HeadphonesDevice
 * connects to its own slots. Avatar pictures are kept by address next to a list that holds their
 * order, while running downloads sit in a separate map. The picture behind the bar is held by a
 * SharedBackground, as the bar shows a slice of what the page below it shows.
 */
#pragma once

#include <QHash>
#include "net/TransferLimits.h"
#include "app/titlebar/SharedBackground.h"

#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

class CustomClickableLabel;
class CustomizeWindowIconButton;
class QHBoxLayout;
class QLabel;
class QImage;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;

// The 64-pixel title bar of the frameless main window. It decides nothing:
// every button only emits a signal. It loads and rounds the user's avatar.
class CustomTitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit CustomTitleBar(QWidget *parent = nullptr);
    ~CustomTitleBar() override;

    static constexpr int kAvatarCacheLimit = 200;
    // A body larger than this is not an avatar: the download is aborted.
    static constexpr qint64 kAvatarByteLimit = kMaxReplyBytes;
    static QString defaultAvatarPath();

    void setAvatar(const QString &source);
    void setLoginButtonText(const QString &text);
    void setReturnMode(bool on, const QString &title);
    void setUpdateBadgeVisible(bool visible);
    // HeadphonesDevice calls this on page and scale changes. `enabled` is true for the boot and
    // connection pages; for other pages it comes with a null pixmap.
    void setBackground(bool enabled, const QPixmap &pixmap, const QSize &designSize);
    void setActionButtonsVisible(bool visible);
    void setMaximized(bool maximized);
    // Design units, before the canvas is scaled. GlobalBackgroundWidget repeats the 64 for its
    // separating line, so the two must change together.
    static int barHeight() { return 64; }
    bool isBlankArea(const QPoint &point) const;

    // Rounds `source` to a circle of the smaller side of `size`.
    static QPixmap roundedAvatar(const QPixmap &source, const QSize &size);

    QString avatarSource() const { return m_avatarSource; }
    QString loginText() const { return m_loginText; }
    bool isAvatarCached(const QString &url) const { return m_avatarCache.contains(url); }
    int avatarCacheSize() const { return int(m_avatarCache.size()); }
    QStringList avatarCacheOrder() const { return m_avatarCacheOrder; }
    // Tests the key alone: an entry whose reply has been destroyed still counts as pending until
    // it is removed.
    bool isAvatarPending(const QString &url) const { return m_pendingAvatars.contains(url); }
    bool isBackgroundEnabled() const { return m_background.isEnabled(); }
    bool isReturnMode() const;
    QNetworkAccessManager *networkManager() const { return m_network; }
    QPushButton *avatarButton() const { return m_avatarButton; }
    QPushButton *loginButton() const { return m_loginButton; }
    CustomizeWindowIconButton *settingButton() const { return m_settingButton; }
    CustomizeWindowIconButton *minButton() const { return m_minButton; }
    CustomizeWindowIconButton *maxButton() const { return m_maxButton; }
    CustomizeWindowIconButton *closeButton() const { return m_closeButton; }
    CustomClickableLabel *returnLabel() const { return m_returnLabel; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *logoLabel() const { return m_logoLabel; }

signals:
    void minimizeClicked();
    void maximizeClicked();
    void closeClicked();
    void loginClicked();
    void settingClicked();
    void returnClicked();
    // The main window answers this with the same toggle as the maximize button.
    void blankAreaDoubleClicked();
    // The avatar button's icon was replaced (default, cached or downloaded).
    void avatarShown(const QString &source);

public slots:
    void on_loginButton_clicked();
    void on_settingButton_clicked();
    void on_minButton_clicked();
    void on_maxButton_clicked();
    void on_closeButton_clicked();
    void on_return_clicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QPixmap defaultAvatar(const QString &path, const QSize &size);
    void setDefaultIcon();
    void showIcon(const QPixmap &rounded, const QString &source);
    void touchCache(const QString &url);
    void requestAvatar(const QString &url);
    void onAvatarFinished(QNetworkReply *reply, const QString &url);
    void onAvatarDecoded(const QImage &image, const QString &url);

    QString m_loginText;
    bool m_loginTextIsDefault = true;
    QString m_avatarSource;
    QPixmap m_defaultAvatarPixmap;
    QString m_defaultAvatarPath;
    QHash<QString, QPixmap> m_avatarCache;
    // QHash keeps no order, so this list carries it. An address put into or taken out of one must
    // be treated alike in the other, or isAvatarCached() and avatarCacheOrder() disagree.
    QStringList m_avatarCacheOrder;
    // A QPointer turns null when its reply is deleted, so test the pointer before use even when
    // the key is found.
    QHash<QString, QPointer<QNetworkReply>> m_pendingAvatars;
    QNetworkAccessManager *m_network = nullptr;
    CustomClickableLabel *m_returnLabel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_logoLabel = nullptr;
    QPushButton *m_avatarButton = nullptr;
    QPushButton *m_loginButton = nullptr;
    CustomizeWindowIconButton *m_settingButton = nullptr;
    CustomizeWindowIconButton *m_minButton = nullptr;
    CustomizeWindowIconButton *m_maxButton = nullptr;
    CustomizeWindowIconButton *m_closeButton = nullptr;
    // QPixmap shares its data between copies, so holding the picture here does not duplicate the
    // pixels.
    SharedBackground m_background;
    QHBoxLayout *m_rootLayout = nullptr;
    QWidget *m_logoArea = nullptr;
    QWidget *m_returnArea = nullptr;
};
