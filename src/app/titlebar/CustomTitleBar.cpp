/*
 * Builds the window's top bar and turns clicks on its controls into signals for the owner to act
 * on. It also loads the account picture: setAvatar records the wanted source, then shows a cached
 * picture or starts a download, which is decoded later and cached. Since answers can arrive after
 * the source has changed, each late step compares its address with m_avatarSource before touching
 * the icon. The pending map, the picture cache and its order list are keyed by the same address
 * string and must be kept in step.
 */
#include "app/titlebar/CustomTitleBar.h"

#include "net/BoundedNetworkAccessManager.h"
#include "ui/text/ServiceText.h"
#include "ui/net/ServicePicture.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "ui/widgets/CustomizeWindowIconButton.h"
#include "ui/widgets/PaintHelpers.h"
#include "ui/widgets/RoundedAvatar.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardPaths>

namespace {

const QSize kAvatarSize(36, 36);
const char *const kBarFamilies = "\"PingFang SC\",\"Microsoft YaHei\",\"Segoe UI\",sans-serif";

// Looks only at the prefix, in either letter case; the rest of the address is not checked.
bool isRemote(const QString &source)
{
    return source.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || source.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The row becomes the owner's layout and belongs to it. Margins are cleared because a style's
// default ones would not fit the tight fixed heights.
QHBoxLayout *bareRow(QWidget *owner, int spacing)
{
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

} // namespace

QString CustomTitleBar::defaultAvatarPath()
{
    return QStringLiteral(":/images/headPortrait.png");
}

CustomTitleBar::CustomTitleBar(QWidget *parent)
    : QWidget(parent)
    , m_loginText(tr("点击登录"))
    , m_avatarSource(defaultAvatarPath())
{
    setFixedHeight(barHeight());
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // Painting stays off while the children are built and styled; the last line of the constructor
    // turns it on again.
    setUpdatesEnabled(false);

    m_network = new BoundedNetworkAccessManager(TransferKind::Picture, this);
    // Keeps downloaded bytes on disk between runs. It sits beneath m_avatarCache, which holds
    // finished pixmaps in memory only.
    auto *diskCache = new QNetworkDiskCache(m_network);
    diskCache->setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                                 + QStringLiteral("/avatar_http"));
    m_network->setCache(diskCache);

    m_rootLayout = new QHBoxLayout(this);
    m_rootLayout->setContentsMargins(40, 0, 32, 0);
    m_rootLayout->setSpacing(0);
    m_rootLayout->setAlignment(Qt::AlignCenter);

    m_logoArea = new QWidget(this);
    auto *logoRow = bareRow(m_logoArea, 0);
    m_logoLabel = new QLabel(m_logoArea);
    // The fixed size holds the logo's place even when the picture fails to load.
    m_logoLabel->setFixedSize(93, 20);
    const QPixmap logo(QStringLiteral(":/images/kavroLogo.png"));
    if (!logo.isNull())
        m_logoLabel->setPixmap(logo);
    m_logoLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    logoRow->addWidget(m_logoLabel);

    m_returnArea = new QWidget(this);
    auto *returnRow = bareRow(m_returnArea, 20);
    // Pinned left: while the area still has the width of an earlier title,
    // the arrow stays where it is drawn rather than moving to the middle.
    returnRow->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_returnLabel = new CustomClickableLabel(m_returnArea, true);
    m_returnLabel->setObjectName(QStringLiteral("returnButton"));
    m_returnLabel->setFixedSize(32, 32);
    m_returnLabel->setAlignment(Qt::AlignCenter);
    m_returnLabel->setScaledContents(false);
    const QPixmap back(QStringLiteral(":/svgs/return.svg"));
    if (!back.isNull())
        m_returnLabel->setPixmap(back.scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_titleLabel = new QLabel(m_returnArea);
    m_titleLabel->setStyleSheet(
        QStringLiteral("color: #FFFFFF; font-size: %1px; font-weight: 400; font-family: %2; line-height: %3px;")
            .arg(16)
            .arg(QLatin1String(kBarFamilies))
            .arg(22));
    returnRow->addWidget(m_returnLabel);
    returnRow->addWidget(m_titleLabel);
    // The bar starts in logo mode; isReturnMode reads this hidden state, so no separate flag has
    // to be kept.
    m_returnArea->hide();

    auto *rightArea = new QWidget(this);
    rightArea->setMinimumSize(380, 36);
    auto *rightRow = bareRow(rightArea, 67);
    rightRow->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *account = new QWidget(rightArea);
    account->setFixedHeight(36);
    auto *accountRow = bareRow(account, 12);
    accountRow->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_loginButton = new QPushButton(m_loginText, account);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setFixedHeight(17);
    m_loginButton->setCursor(Qt::PointingHandCursor);
    m_loginButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_avatarButton = new QPushButton(account);
    m_avatarButton->setObjectName(QStringLiteral("avatarHeadButton"));
    m_avatarButton->setFixedSize(kAvatarSize);
    // Set directly and not through showIcon, so construction emits no avatarShown signal.
    m_avatarButton->setIcon(QIcon(defaultAvatar(m_avatarSource, kAvatarSize)));
    m_avatarButton->setIconSize(kAvatarSize);
    accountRow->addWidget(m_loginButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    accountRow->addWidget(m_avatarButton, 0, Qt::AlignVCenter);

    auto *buttons = new QWidget(rightArea);
    // 192 leaves 24 for the settings button once the spacing of 53 and the 115 of the window
    // buttons are taken off.
    buttons->setFixedSize(192, 24);
    auto *buttonRow = bareRow(buttons, 53);
    buttonRow->setAlignment(Qt::AlignCenter);
    m_settingButton = new CustomizeWindowIconButton(CustomizeWindowIconButton::Setting, buttons, false);
    auto *windowButtons = new QWidget(buttons);
    windowButtons->setFixedSize(115, 24);
    auto *windowRow = bareRow(windowButtons, 0);
    m_minButton = new CustomizeWindowIconButton(CustomizeWindowIconButton::Minimize, windowButtons);
    m_maxButton = new CustomizeWindowIconButton(CustomizeWindowIconButton::Maximize, windowButtons);
    m_closeButton = new CustomizeWindowIconButton(CustomizeWindowIconButton::Close, windowButtons);
    windowRow->addWidget(m_minButton);
    // The two stretches share the spare width, which puts equal gaps around the middle button.
    windowRow->addStretch();
    windowRow->addWidget(m_maxButton);
    windowRow->addStretch();
    windowRow->addWidget(m_closeButton);
    buttonRow->addWidget(m_settingButton);
    buttonRow->addWidget(windowButtons);

    rightRow->addStretch();
    rightRow->addWidget(account);
    rightRow->addWidget(buttons);

    m_rootLayout->addWidget(m_logoArea, 0, Qt::AlignVCenter);
    m_rootLayout->addWidget(m_returnArea, 0, Qt::AlignVCenter);
    m_rootLayout->addStretch(1);
    m_rootLayout->addWidget(rightArea, 0, Qt::AlignVCenter);

    connect(m_loginButton, &QPushButton::clicked, this, &CustomTitleBar::on_loginButton_clicked);
    connect(m_settingButton, &QPushButton::clicked, this, &CustomTitleBar::on_settingButton_clicked);
    connect(m_minButton, &QPushButton::clicked, this, &CustomTitleBar::on_minButton_clicked);
    connect(m_maxButton, &QPushButton::clicked, this, &CustomTitleBar::on_maxButton_clicked);
    connect(m_closeButton, &QPushButton::clicked, this, &CustomTitleBar::on_closeButton_clicked);
    connect(m_returnLabel, &CustomClickableLabel::clicked, this, &CustomTitleBar::on_return_clicked);

    // Contains no percent markers, so putting it in first cannot disturb the numbered arguments
    // that follow.
    const QString bare = QStringLiteral("border: none; background-color: transparent; padding: 0; margin: 0;");
    // Each arg call replaces every occurrence of the lowest marker left, so the values must stay
    // in marker order. The colour markers %6 to %8 appear twice and are filled in both rules at
    // once. The radius of 18 is half of the 36-pixel avatar, which makes it a circle.
    setStyleSheet(QStringLiteral(
                      "\n        CustomTitleBar { background-color: transparent; border: none; }\n"
                      "        QPushButton#avatarHeadButton { %1 border-radius: %2px; }\n"
                      "        QPushButton#avatarHeadButton:pressed { border: 2px solid rgba(255,255,255,0.5); "
                      "background-color: rgba(255,255,255,0.08); }\n"
                      "        QPushButton#avatarHeadButton:hover { border: 1px solid rgba(255,255,255,0.25); }\n"
                      "        QPushButton#loginButton {\n            %1\n            font-family: %3;\n"
                      "            font-size: %4px;\n            font-weight: %5;\n            font-style: normal;\n"
                      "            line-height: 17px;\n            color: rgb(%6,%7,%8);\n"
                      "            text-align: right;\n            padding-right: 2px;\n        }\n"
                      "        QPushButton#loginButton:hover { color: rgba(%6,%7,%8,%9); }\n    ")
                      .arg(bare)
                      .arg(18)
                      .arg(QLatin1String(kBarFamilies))
                      .arg(12)
                      .arg(400)
                      .arg(255)
                      .arg(255)
                      .arg(255)
                      .arg(179));
    setUpdatesEnabled(true);
}

CustomTitleBar::~CustomTitleBar()
{
    // Works on a copy, so the loop does not depend on the member staying unchanged. Entries
    // without a reply stand for pictures still being decoded, or for replies already deleted, and
    // are skipped.
    const auto pending = m_pendingAvatars;
    for (const QPointer<QNetworkReply> &reply : pending) {
        if (reply) {
            // Everything connected to a reply is the bar's: cut it all, so the
            // abort's finished signal reaches nothing half destroyed.
            reply->disconnect();
            reply->abort();
        }
    }
}

// These slots only pass the click on; the bar itself neither closes nor resizes the window.
void CustomTitleBar::on_loginButton_clicked() { emit loginClicked(); }
void CustomTitleBar::on_settingButton_clicked() { emit settingClicked(); }
void CustomTitleBar::on_minButton_clicked() { emit minimizeClicked(); }
void CustomTitleBar::on_maxButton_clicked() { emit maximizeClicked(); }
void CustomTitleBar::on_closeButton_clicked() { emit closeClicked(); }
void CustomTitleBar::on_return_clicked() { emit returnClicked(); }

QPixmap CustomTitleBar::roundedAvatar(const QPixmap &source, const QSize &size)
{
    // The leading :: is needed: without it the name would find this member function again and
    // recurse without end.
    return ::roundedAvatar(source, size);
}

QPixmap CustomTitleBar::defaultAvatar(const QString &path, const QSize &size)
{
    // Keeps the unrounded picture of the last path that loaded, so repeated use only costs the
    // rounding. A failed load returns a null pixmap and leaves the kept one as it was.
    if (path != m_defaultAvatarPath || m_defaultAvatarPixmap.isNull()) {
        const QPixmap loaded(path);
        if (loaded.isNull())
            return QPixmap();
        m_defaultAvatarPixmap = loaded;
        m_defaultAvatarPath = path;
    }
    return roundedAvatar(m_defaultAvatarPixmap, size);
}

// The avatarShown signal carries the source of the picture now visible, which may be the default
// while m_avatarSource names another address.
void CustomTitleBar::showIcon(const QPixmap &rounded, const QString &source)
{
    m_avatarButton->setIcon(QIcon(rounded));
    m_avatarButton->setIconSize(kAvatarSize);
    emit avatarShown(source);
}

void CustomTitleBar::setDefaultIcon()
{
    // Leaves m_avatarSource alone, so a download still under way can replace the default when it
    // arrives.
    showIcon(defaultAvatar(defaultAvatarPath(), kAvatarSize), defaultAvatarPath());
}

void CustomTitleBar::touchCache(const QString &url)
{
    // Removing before appending keeps each address in the list once, with the latest used at the
    // back. The eviction in onAvatarDecoded takes from the front.
    m_avatarCacheOrder.removeAll(url);
    m_avatarCacheOrder.append(url);
}

void CustomTitleBar::setAvatar(const QString &source)
{
    QString s = source.trimmed();
    if (s.isEmpty())
        s = defaultAvatarPath();
    // Recorded before any branch, because the download and decoding steps compare their address
    // with it to see whether their picture is still wanted.
    m_avatarSource = s;
    if (!m_avatarButton)
        return;

    if (isRemote(s)) {
        // A missing key yields a null pixmap, so one lookup serves as both test and fetch.
        const QPixmap cached = m_avatarCache.value(s);
        if (!cached.isNull()) {
            touchCache(s);
            showIcon(cached, s);
            return;
        }
        // No second request for the same address: the one under way will show its picture, since
        // m_avatarSource names that address again.
        if (m_pendingAvatars.contains(s))
            return;
        // Stands in until the download ends, so the previous account's picture does not remain.
        setDefaultIcon();
        requestAvatar(s);
        return;
    }

    // An address from the service that is not http(s) is never opened as a
    // file or resource: only the built-in default is read locally.
    if (s != defaultAvatarPath()) {
        setDefaultIcon();
        return;
    }
    const QPixmap rounded = defaultAvatar(s, kAvatarSize);
    // If the built-in picture cannot be loaded, the icon stays as it is and no signal is sent.
    if (!rounded.isNull())
        showIcon(rounded, s);
}

void CustomTitleBar::requestAvatar(const QString &url)
{
    QNetworkRequest request{QUrl(url)};
    // Redirects are followed, except from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(BoundedNetworkAccessManager::MaxBodyBytesAttribute, kAvatarByteLimit);
    QNetworkReply *reply = m_network->get(request);
    // The entry marks the address as busy for setAvatar and lets the destructor abort the
    // transfer.
    m_pendingAvatars.insert(url, reply);
    QPointer<CustomTitleBar> self(this);
    // The reply is the context object, so the connection lasts as long as the reply does. That is
    // why the bar is held through a QPointer: if it has gone, only the reply is left to release.
    connect(reply, &QNetworkReply::finished, reply, [self, reply, url] {
        if (!self) {
            reply->deleteLater();
            return;
        }
        self->onAvatarFinished(reply, url);
    });
}

void CustomTitleBar::onAvatarFinished(QNetworkReply *reply, const QString &url)
{
    // Removes the entry only if it still belongs to this reply, so a newer request for the same
    // address would keep its own.
    if (m_pendingAvatars.value(url) == reply)
        m_pendingAvatars.remove(url);
    // Deletion waits for the event loop, so error() and readAll() below can still use the reply.
    reply->deleteLater();

    if (reply->error() != QNetworkReply::NoError || !m_avatarButton) {
        // A failed download resets the icon only if its address is still the wanted one. The
        // failure is not remembered, so a later setAvatar with that address asks again.
        if (m_avatarButton && m_avatarSource == url)
            setDefaultIcon();
        return;
    }
    const QByteArray body = reply->readAll();
    // Still pending while it decodes, so the address is not asked for twice.
    m_pendingAvatars.insert(url, nullptr);
    // The decoder is asked for device pixels: at a ratio of 1.5 the target is 54 by 54. Expanding
    // covers the whole target, so a 200 by 100 picture comes to 108 by 54 and leaves no empty
    // edges.
    const qreal ratio = qMax<qreal>(1.0, devicePixelRatioF());
    ServicePicture::whenDecoded(this,
                                ServicePicture::decodeLater(body, kAvatarSize * ratio, Qt::KeepAspectRatioByExpanding),
                                [this, url](const QImage &image) { onAvatarDecoded(image, url); });
}

void CustomTitleBar::onAvatarDecoded(const QImage &image, const QString &url)
{
    // Done before the checks, so a failed decoding frees the address for a new request too.
    m_pendingAvatars.remove(url);
    if (!m_avatarButton)
        return;
    const QPixmap rounded = roundedAvatar(QPixmap::fromImage(image), kAvatarSize);
    if (rounded.isNull()) {
        if (m_avatarSource == url)
            setDefaultIcon();
        return;
    }
    // Cached even if another source is wanted by now, so going back to this address needs no
    // download.
    m_avatarCache.insert(url, rounded);
    touchCache(url);
    // Drops the least recently used pictures until the limit holds. The address just added is at
    // the back of the list and therefore the last to go.
    while (m_avatarCache.size() > kAvatarCacheLimit && !m_avatarCacheOrder.isEmpty())
        m_avatarCache.remove(m_avatarCacheOrder.takeFirst());
    if (m_avatarSource == url)
        showIcon(rounded, url);
}

void CustomTitleBar::setLoginButtonText(const QString &text)
{
    m_loginText = ServiceText::shown(text);
    // Tells changeEvent that this text was given from outside, so a language change does not
    // replace it with the login prompt.
    m_loginTextIsDefault = false;
    m_loginButton->setText(m_loginText);
}

bool CustomTitleBar::isReturnMode() const
{
    // isHidden reports an explicit hide and so is right even before the window is shown, when
    // isVisible would still be false for the area.
    return !m_returnArea->isHidden();
}

void CustomTitleBar::setReturnMode(bool on, const QString &title)
{
    // One area is hidden before the other is shown, so the two do not take up room in the row
    // together. The title is used only when turning the mode on.
    if (on) {
        m_logoArea->hide();
        m_titleLabel->setText(title);
        m_returnArea->show();
    } else {
        m_logoArea->show();
        m_returnArea->hide();
    }
    m_rootLayout->setContentsMargins(40, 0, 32, 0);
}

void CustomTitleBar::setUpdateBadgeVisible(bool visible)
{
    m_settingButton->setBadge(visible);
}

void CustomTitleBar::setBackground(bool enabled, const QPixmap &pixmap, const QSize &designSize)
{
    // Only stored here; paintEvent does the drawing, hence the update.
    m_background.set(enabled, pixmap, designSize);
    update();
}

void CustomTitleBar::setActionButtonsVisible(bool visible)
{
    for (QWidget *w : {static_cast<QWidget *>(m_avatarButton), static_cast<QWidget *>(m_loginButton),
                       static_cast<QWidget *>(m_settingButton)}) {
        // Keeping the size when hidden leaves their space in the layout, so the neighbouring
        // controls do not shift as these come and go.
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
        w->setVisible(visible);
        w->setEnabled(visible);
        w->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
        // Setting a null effect removes and deletes one installed earlier.
        w->setGraphicsEffect(nullptr);
    }
}

void CustomTitleBar::setMaximized(bool maximized)
{
    m_maxButton->setMaximizedState(maximized);
}

bool CustomTitleBar::isBlankArea(const QPoint &point) const
{
    // Climbs from the innermost child to the bar. A point in the gap between login text and avatar
    // hits a plain container, meets no button or label on the way up and counts as blank. childAt
    // passes over hidden children, so the place of a hidden button is blank as well.
    for (QWidget *w = childAt(point); w && w != this; w = w->parentWidget()) {
        if (qobject_cast<QPushButton *>(w) || qobject_cast<QLabel *>(w))
            return false; // also covers the clickable labels and window buttons
    }
    return true;
}

void CustomTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Double clicks with other buttons or on a control go to the base handler and raise no signal.
    if (event->button() != Qt::LeftButton || !isBlankArea(event->position().toPoint())) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    emit blankAreaDoubleClicked();
    event->accept();
}

void CustomTitleBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A false result means that no background was drawn, and the bar falls back to a faint dark
    // tint with an alpha of 26 out of 255.
    if (!m_background.paint(&p, rect(), QPoint(0, 0)))
        p.fillRect(rect(), QColor(20, 15, 29, 26));
    // Drawn last so that the bottom line lies over either background.
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor(74, 71, 106));
}

void CustomTitleBar::changeEvent(QEvent *event)
{
    // Only the built-in prompt is translated again. The return title came from the caller, who has
    // to set it anew.
    if (event->type() == QEvent::LanguageChange && m_loginTextIsDefault) {
        m_loginText = tr("点击登录");
        m_loginButton->setText(m_loginText);
    }
    QWidget::changeEvent(event);
}
