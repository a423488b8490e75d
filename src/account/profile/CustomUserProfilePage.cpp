/*
 * Builds the profile page in code and keeps its avatar in step with the last address it was given.
 * The constructor creates every widget through buildUi, after which the setters only change texts,
 * button states and the picture. For a remote avatar, control runs from setAvatarUrl through the
 * network reply to onAvatarFinished, then through decoding to keepAvatar. Both later steps compare
 * their address with avatarUrl, so a slow answer for an earlier address can't replace a newer
 * picture.
 */
#include "account/profile/CustomUserProfilePage.h"

#include "account/profile/AvatarSource.h"
#include "ui/text/ServiceText.h"
#include "net/BoundedNetworkAccessManager.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "ui/widgets/PaintHelpers.h"

#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The first arg call fills %1 and %2 in one pass, which leaves %3 for the font size. The disabled
// rules are appended last and repeat the hover and pressed states, so that those looks don't win
// on a greyed button.
QString modifyButtonStyle(bool withPadding, int fontSize, bool canDisable)
{
    QString s = QStringLiteral(
                    "QPushButton { border-radius: 6.66667px; border: 0.666667px solid rgba(101, 50, 203, 0.5); %1"
                    " font-family: %2; font-size: %3px; font-weight: 400; color: #E4E4E4; outline: none;"
                    " background: qlineargradient(x1:1, y1:0, x2:0, y2:1, stop:0.1471 #6532CB, stop:0.8934 #410290); }"
                    "QPushButton:hover { background: qlineargradient(x1:1, y1:0, x2:0, y2:1, stop:0.1471 #7542DB,"
                    " stop:0.8934 #5112A0); }"
                    "QPushButton:pressed { background: qlineargradient(x1:1, y1:0, x2:0, y2:1, stop:0.1471 #5A2DB5,"
                    " stop:0.8934 #39027F); }"
                    "QPushButton:focus { outline: none; }")
                    .arg(withPadding ? QStringLiteral("padding: 0 12px;") : QString(), uiFontFamilyList())
                    .arg(fontSize);
    if (canDisable)
        s += QStringLiteral("QPushButton:disabled, QPushButton:disabled:hover, QPushButton:disabled:pressed {"
                            " color: #666666; border: 0.666667px solid #444444; background: #353535; }");
    return s;
}

QString labelStyle(int weight, int size, const QString &color)
{
    return QStringLiteral("QLabel { font-family: %1; font-weight: %2; font-size: %3px; color: %4; }")
        .arg(uiFontFamilyList())
        .arg(weight)
        .arg(size)
        .arg(color);
}

// The fixed size is what the page's width is computed from: a change here also needs a change to
// the maximum width in buildUi.
QFrame *makeRowFrame(QWidget *parent)
{
    auto *row = new QFrame(parent);
    row->setFixedSize(414, 88);
    row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->setStyleSheet(QStringLiteral("QFrame { background-color: #1A1A1B; border-radius: 6.66667px; border: none; }"));
    return row;
}

} // namespace

CustomUserProfilePage::CustomUserProfilePage(QWidget *parent)
    : QWidget(parent)
{
    // The class name as selector keeps this background on the page itself; a bare declaration
    // would spread to the child widgets.
    setStyleSheet(QStringLiteral("CustomUserProfilePage { background-color: #222222; }"));
    // A plain widget subclass paints a style sheet background only when asked.
    setAttribute(Qt::WA_StyledBackground);
    avatarNetwork = new BoundedNetworkAccessManager(TransferKind::Picture, this);
    // The cache belongs to the network manager and goes with it. QNetworkDiskCache stores nothing
    // until it has a directory, so that is set before the cache is handed over.
    auto *cache = new QNetworkDiskCache(avatarNetwork);
    cache->setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                             + QStringLiteral("/avatar_http"));
    avatarNetwork->setCache(cache);
    buildUi();
}

void CustomUserProfilePage::buildUi()
{
    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    auto *holder = new QWidget(this);
    pageLayout->addWidget(holder, 1);
    auto *holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget(holder);
    // Two rows of 414 and the gap of 16 between them: 414 + 16 + 414 = 844.
    content->setMaximumWidth(844);
    holderLayout->addStretch();
    holderLayout->addWidget(content, 0, Qt::AlignHCenter);
    holderLayout->addStretch();

    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(32);
    contentLayout->setAlignment(Qt::AlignHCenter);

    avatarLabel = new CustomClickableLabel(content, true);
    avatarLabel->setFixedSize(120, 120);
    avatarLabel->setAlignment(Qt::AlignCenter);
    // A null picture stands for the default avatar, so the label isn't blank before the first
    // setAvatarUrl.
    setAvatarPixmap(QPixmap());
    auto *avatarRow = new QHBoxLayout;
    avatarRow->addStretch();
    avatarRow->addWidget(avatarLabel);
    avatarRow->addStretch();
    contentLayout->addLayout(avatarRow);

    auto *rows = new QVBoxLayout;
    rows->setSpacing(16);
    auto *first = new QHBoxLayout;
    first->setSpacing(16);
    first->addWidget(buildNicknameRow());
    // The two value styles differ only in weight: 400 for the password bullets, 500 for e-mail and
    // phone.
    const QString mutedValue = labelStyle(400, 10, QStringLiteral("#999999"));
    const QString accountValue = labelStyle(500, 10, QStringLiteral("#999999"));
    first->addWidget(buildModifyRow(&passwordTitleLabel, &passwordValueLabel, &passwordModifyButton, mutedValue, false));
    auto *second = new QHBoxLayout;
    second->setSpacing(16);
    // E-mail and phone ask for the disabled look because setEmailEditable and setPhoneEditable can
    // switch their buttons off; the password button has no such setter.
    second->addWidget(buildModifyRow(&emailTitleLabel, &emailValueLabel, &emailModifyButton, accountValue, true));
    second->addWidget(buildModifyRow(&phoneTitleLabel, &phoneValueLabel, &phoneModifyButton, accountValue, true));
    rows->addLayout(first);
    rows->addLayout(second);
    contentLayout->addLayout(rows);

    logoutButton = new QPushButton(content);
    logoutButton->setFixedSize(180, 49);
    logoutButton->setCursor(Qt::PointingHandCursor);
    logoutButton->setFocusPolicy(Qt::NoFocus);
    logoutButton->setStyleSheet(modifyButtonStyle(false, 12, false));
    auto *logoutRow = new QHBoxLayout;
    logoutRow->addStretch();
    logoutRow->addWidget(logoutButton);
    logoutRow->addStretch();
    contentLayout->addLayout(logoutRow);

    // Eight bullets stand in until setPasswordLength is called. They need no translation, so they
    // are set here and not in retranslateUi.
    passwordValueLabel->setText(QString(8, QChar(0x2022)));
    // Must come after all rows and the logout button are built, since it uses their pointers
    // without a check.
    retranslateUi();

    connect(avatarLabel, &CustomClickableLabel::clicked, this, &CustomUserProfilePage::editAvatarRequested);
    connect(nicknameEditButton, &QToolButton::clicked, this, &CustomUserProfilePage::editNickNameRequested);
    connect(passwordModifyButton, &QPushButton::clicked, this, &CustomUserProfilePage::modifyPasswordRequested);
    connect(emailModifyButton, &QPushButton::clicked, this, &CustomUserProfilePage::modifyEmailRequested);
    connect(phoneModifyButton, &QPushButton::clicked, this, &CustomUserProfilePage::modifyPhoneRequested);
    connect(logoutButton, &QPushButton::clicked, this, &CustomUserProfilePage::logoutRequested);
}

// Unlike the other rows, title and value share one line: the stretch between them pushes the value
// and the pencil to the right edge.
QWidget *CustomUserProfilePage::buildNicknameRow()
{
    QFrame *row = makeRowFrame(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    nicknameTitleLabel = new QLabel(row);
    nicknameTitleLabel->setStyleSheet(labelStyle(500, 14, QStringLiteral("#999999")));
    nicknameValueLabel = new QLabel(row);
    nicknameValueLabel->setTextFormat(Qt::PlainText); // the service's text, never markup
    nicknameValueLabel->setStyleSheet(labelStyle(400, 11, QStringLiteral("#E4E4E4")));
    nicknameEditButton = new QToolButton(row);
    nicknameEditButton->setFixedSize(22, 22);
    // If the image can't be loaded the button stays without an icon, but it keeps its size and
    // still reacts to clicks.
    const QPixmap pencil(QStringLiteral(":/images/headphone_rename_edit.png"));
    if (!pencil.isNull()) {
        nicknameEditButton->setIcon(QIcon(pencil.scaled(14, 14, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        nicknameEditButton->setIconSize(QSize(14, 14));
    }
    nicknameEditButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                                     "QToolButton::menu-indicator { image: none; }"));
    nicknameEditButton->setCursor(Qt::PointingHandCursor);
    layout->addWidget(nicknameTitleLabel, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(nicknameValueLabel, 0, Qt::AlignVCenter);
    layout->addSpacing(8);
    layout->addWidget(nicknameEditButton, 0, Qt::AlignVCenter);
    return row;
}

// Creates one row and hands its title, value and button back through the three pointers, so one
// builder can fill different members. The row starts as a child of the page and moves under the
// content widget when the layouts are joined in buildUi.
QWidget *CustomUserProfilePage::buildModifyRow(QLabel **title, QLabel **value, QPushButton **button,
                                               const QString &valueStyle, bool canDisable)
{
    QFrame *row = makeRowFrame(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(7);
    *title = new QLabel(row);
    (*title)->setStyleSheet(labelStyle(500, 14, QStringLiteral("#999999")));
    *value = new QLabel(row);
    (*value)->setTextFormat(Qt::PlainText); // the service's text, never markup
    (*value)->setStyleSheet(valueStyle);
    texts->addWidget(*title);
    texts->addWidget(*value);
    layout->addLayout(texts, 1);
    *button = new QPushButton(row);
    (*button)->setFixedSize(94, 25);
    (*button)->setCursor(Qt::PointingHandCursor);
    (*button)->setFocusPolicy(Qt::NoFocus);
    (*button)->setStyleSheet(modifyButtonStyle(true, 11, canDisable));
    layout->addWidget(*button, 0, Qt::AlignVCenter);
    return row;
}

// Sets just the fixed captions. The values given through the setters are left alone, so a language
// change doesn't lose them.
void CustomUserProfilePage::retranslateUi()
{
    nicknameTitleLabel->setText(tr("昵称"));
    passwordTitleLabel->setText(tr("密码"));
    emailTitleLabel->setText(tr("邮箱"));
    phoneTitleLabel->setText(tr("手机号"));
    for (QPushButton *b : {passwordModifyButton, emailModifyButton, phoneModifyButton})
        b->setText(tr("修改"));
    logoutButton->setText(tr("退出登录"));
}

void CustomUserProfilePage::changeEvent(QEvent *event)
{
    // Qt sends this event when a translator is installed or removed; without the call the captions
    // would keep the old language.
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void CustomUserProfilePage::setNickname(const QString &text)
{
    nicknameValueLabel->setText(ServiceText::shown(text.trimmed()));
}

void CustomUserProfilePage::setEmail(const QString &text)
{
    emailValueLabel->setText(ServiceText::shown(text.trimmed()));
}

void CustomUserProfilePage::setPhone(const QString &text)
{
    phoneValueLabel->setText(ServiceText::shown(text.trimmed()));
}

void CustomUserProfilePage::setPasswordLength(int n)
{
    // The count is clamped to 4 to 32, so 0 or a negative length shows 4 bullets, 8 shows 8 and 50
    // shows 32. The row is never empty and can't outgrow its frame through a long password.
    passwordValueLabel->setText(QString(qBound(4, n, 32), QChar(0x2022)));
}

void CustomUserProfilePage::setEmailEditable(bool editable)
{
    emailModifyButton->setEnabled(editable);
    // Disabling a button doesn't change its cursor, so the hand is swapped for the arrow by hand.
    emailModifyButton->setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CustomUserProfilePage::setPhoneEditable(bool editable)
{
    phoneModifyButton->setEnabled(editable);
    phoneModifyButton->setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Every avatar shown on the page passes through here. A null picture is replaced by the default
// one; if that can't be loaded either, the label gets a fully transparent canvas.
void CustomUserProfilePage::setAvatarPixmap(const QPixmap &picture)
{
    if (!avatarLabel)
        return;
    const QPixmap source = picture.isNull() ? QPixmap(AvatarSource::defaultAvatarPath()) : picture;
    const QPixmap circle = AvatarSource::makeRoundPixmap(source, 96, 1.0);
    // The 96 pixel circle sits in the middle of the 120 pixel label: (120 - 96) / 2 leaves the
    // margin of 12 used below.
    QImage canvas(120, 120, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    if (!circle.isNull())
        p.drawPixmap(12, 12, circle);
    // Painting has to end before the canvas is converted to a pixmap.
    p.end();
    avatarLabel->setPixmap(QPixmap::fromImage(canvas));
}

void CustomUserProfilePage::cancelAvatarDownload()
{
    if (!avatarReply)
        return;
    QNetworkReply *reply = avatarReply;
    // The order matters: abort() emits finished at once, so the field is cleared and the
    // connection cut first. Otherwise onAvatarFinished would run in the middle of the cancel. With
    // that handler cut off, the reply has to be released here.
    avatarReply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void CustomUserProfilePage::setAvatarUrl(const QString &text)
{
    // The wanted address is recorded first because late results are checked against it. The
    // running download is then cancelled before any branch, so switching to an empty, built-in or
    // cached avatar stops it too.
    avatarUrl = text.trimmed();
    cancelAvatarDownload();
    if (avatarUrl.isEmpty()) {
        setAvatarPixmap(QPixmap());
        return;
    }
    if (!AvatarSource::isRemote(avatarUrl)) {
        // loadLocal gives null for anything that isn't built in, which ends up as the default
        // avatar.
        setAvatarPixmap(AvatarSource::loadLocal(avatarUrl));
        return;
    }
    const QPixmap cached = avatarCache.value(avatarUrl);
    if (!cached.isNull()) {
        // Moving the address to the end marks it as most recently used, so it is the last to be
        // evicted.
        avatarCacheOrder.removeAll(avatarUrl);
        avatarCacheOrder.append(avatarUrl);
        setAvatarPixmap(cached);
        return;
    }
    // The default avatar shows during the download, so the previous address's picture doesn't
    // linger. It also stays if the download fails.
    setAvatarPixmap(QPixmap());
    QNetworkReply *reply = AvatarSource::fetch(avatarNetwork, avatarUrl);
    avatarReply = reply;
    // The lambda keeps its own copy, since avatarUrl may have changed by the time the reply
    // finishes.
    const QString address = avatarUrl;
    connect(reply, &QNetworkReply::finished, this, [this, reply, address] { onAvatarFinished(reply, address); });
}

void CustomUserProfilePage::onAvatarFinished(QNetworkReply *reply, const QString &address)
{
    // Cleared only if it still refers to this reply, so that a newer download isn't forgotten.
    if (avatarReply == reply)
        avatarReply = nullptr;
    // Deletion waits for the event loop, so readPicture below can still read the body.
    reply->deleteLater();
    if (address != avatarUrl)
        return;
    // Decoded at 192, twice the 96 pixels of the circle. The address is compared again because
    // decoding ends later and setAvatarUrl may have run meanwhile. A null picture isn't cached, so
    // asking for the same address again starts a new fetch.
    AvatarSource::readPicture(reply, QSize(192, 192), this, [this, address](const QPixmap &picture) {
        if (!picture.isNull() && address == avatarUrl)
            keepAvatar(address, picture);
    });
}

// Stores the picture as the most recently used one, then drops the oldest until the limit holds:
// with 32 stored, a 33rd address evicts the first in avatarCacheOrder. Removing the address before
// appending keeps it in the list once, so the list and the hash cover the same addresses.
void CustomUserProfilePage::keepAvatar(const QString &address, const QPixmap &picture)
{
    avatarCache.insert(address, picture);
    avatarCacheOrder.removeAll(address);
    avatarCacheOrder.append(address);
    while (avatarCache.size() > kAvatarCacheLimit && !avatarCacheOrder.isEmpty())
        avatarCache.remove(avatarCacheOrder.takeFirst());
    setAvatarPixmap(picture);
}
