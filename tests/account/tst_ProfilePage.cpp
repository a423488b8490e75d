// The profile page: its setters and signals, and its avatar loading against
// the stand-in service (memory cache, size cap, cancelled downloads).

#include "account/profile/AvatarSource.h"
#include "account/profile/CustomUserProfilePage.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "standin/AvatarPictures.h"
#include "standin/StandinService.h"

#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// Tests build a fresh page and compare its labels, signals and avatar pixels with what is
// expected. setAvatarUrl either shows a picture at once or starts a download held in avatarReply;
// a finished picture lands in avatarCache, with avatarCacheOrder recording how recently each was
// used. The tests read these members directly, and use the service's request counts to tell a
// cached picture from a fetched one. The service and cache folder are shared by all tests, so each
// avatar is published under its own name.
class TestProfilePage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void passwordBullets_data();
    void passwordBullets();
    void settersAndSignals();
    void paintsItsOwnBackground();
    void avatarFetchedOnceThenCached();
    void schemeIsCaseInsensitive();
    void onlyRemoteOrBuiltInPictures_data();
    void onlyRemoteOrBuiltInPictures();
    void newerAddressAbortsOlder();
    void oversizedAvatarIsAborted();
    void leastRecentlyUsedIsEvicted();

private:
    QImage shown(const CustomUserProfilePage &page) const { return page.avatarLabel->pixmap().toImage(); }
    // A page that was never given an address shows the default picture, so a new one serves as the
    // reference for comparison.
    QImage defaultShown() const
    {
        CustomUserProfilePage page;
        return shown(page);
    }

    QTemporaryDir m_cacheDir;
    Standin::StandinService m_service;
};

void TestProfilePage::initTestCase()
{
    // The page's disk cache lives under the cache folder: a private one here.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cacheDir.path()));
    QVERIFY(m_service.start());
}

// The count follows the length but is held between 4 and 32: 0 still gives 4 bullets, 5 gives 5,
// and 40 gives 32.
void TestProfilePage::passwordBullets_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("bullets");
    QTest::newRow("0") << 0 << 4;
    QTest::newRow("4") << 4 << 4;
    QTest::newRow("5") << 5 << 5;
    QTest::newRow("32") << 32 << 32;
    QTest::newRow("40") << 40 << 32;
}

void TestProfilePage::passwordBullets()
{
    QFETCH(int, length);
    QFETCH(int, bullets);
    CustomUserProfilePage page;
    page.setPasswordLength(length);
    QCOMPARE(page.passwordValueLabel->text(), QString(bullets, QChar(0x2022)));
}

void TestProfilePage::settersAndSignals()
{
    CustomUserProfilePage page;
    // Blanks alone trim down to nothing, so the label ends up empty.
    page.setNickname("   ");
    QVERIFY(page.nicknameValueLabel->text().isEmpty());
    page.setNickname(" 小明 ");
    page.setEmail(" a@b.cn ");
    page.setPhone(" 13800138000 ");
    QCOMPARE(page.nicknameValueLabel->text(), QString("小明"));
    QCOMPARE(page.emailValueLabel->text(), QString("a@b.cn"));
    QCOMPARE(page.phoneValueLabel->text(), QString("13800138000"));

    page.setEmailEditable(false);
    QVERIFY(!page.emailModifyButton->isEnabled());
    // The cursor follows the enabled state, so a locked row does not look clickable.
    QCOMPARE(page.emailModifyButton->cursor().shape(), Qt::ArrowCursor);
    page.setEmailEditable(true);
    QCOMPARE(page.emailModifyButton->cursor().shape(), Qt::PointingHandCursor);

    QSignalSpy avatar(&page, &CustomUserProfilePage::editAvatarRequested);
    QSignalSpy nick(&page, &CustomUserProfilePage::editNickNameRequested);
    QSignalSpy password(&page, &CustomUserProfilePage::modifyPasswordRequested);
    QSignalSpy email(&page, &CustomUserProfilePage::modifyEmailRequested);
    QSignalSpy phone(&page, &CustomUserProfilePage::modifyPhoneRequested);
    QSignalSpy logout(&page, &CustomUserProfilePage::logoutRequested);
    // The order has to match the controls list below, since index i stands for the same row in
    // both.
    const QList<QSignalSpy *> spies{&avatar, &nick, &password, &email, &phone, &logout};
    page.resize(900, 600);
    page.show();
    // The clicks below go through windowHandle(), which exists only once the window has been
    // created, so the page has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Each control emits its own signal, once, and no other.
    const QList<QWidget *> controls{page.avatarLabel,         page.nicknameEditButton, page.passwordModifyButton,
                                    page.emailModifyButton,   page.phoneModifyButton,  page.logoutButton};
    QList<int> expected(spies.size(), 0);
    // Comparing the whole list also catches a control that fires a neighbour's signal. After the
    // third click it must be 1, 1, 1, 0, 0, 0.
    auto counts = [&] {
        QList<int> c;
        for (QSignalSpy *spy : spies)
            c << int(spy->count());
        return c;
    };
    for (int i = 0; i < controls.size(); ++i) {
        QWidget *w = controls.at(i);
        // The click is sent to the window at the control's centre, not to the control itself, so
        // Qt's own routing decides who gets it. A covered or misplaced control would fail here.
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, w->mapTo(&page, w->rect().center()));
        ++expected[i];
        QCOMPARE(counts(), expected);
    }
    // A row that may not be changed asks for nothing.
    page.setPhoneEditable(false);
    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {},
                      page.phoneModifyButton->mapTo(&page, page.phoneModifyButton->rect().center()));
    // The click lands on the same spot as before, yet all six counts stay at 1.
    QCOMPARE(counts(), expected);
}

void TestProfilePage::paintsItsOwnBackground()
{
    // Inside a window of another colour, the page's own colour shows.
    QWidget window;
    QPalette red = window.palette();
    red.setColor(QPalette::Window, Qt::red);
    window.setPalette(red);
    window.setAutoFillBackground(true);
    // The window owns the page as its child and deletes it at the end of the test.
    auto *page = new CustomUserProfilePage(&window);
    window.resize(900, 600);
    page->setGeometry(window.rect());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage img = window.grab().toImage();
    // Sampled near two opposite corners. If the page left its background unpainted, the parent's
    // red would show through.
    QCOMPARE(img.pixelColor(4, 4), QColor(0x22, 0x22, 0x22));
    QCOMPARE(img.pixelColor(img.width() - 4, img.height() - 4), QColor(0x22, 0x22, 0x22));
}

void TestProfilePage::avatarFetchedOnceThenCached()
{
    const QUrl url = Standin::publishAvatar(m_service, "once", 64, 0xE02040);
    const QUrl other = Standin::publishAvatar(m_service, "other", 64, 0x20C040);
    CustomUserProfilePage page;
    page.setAvatarUrl(url.toString());
    // The download has started by the time setAvatarUrl returns, so the reply can be checked
    // without waiting.
    QVERIFY(page.avatarReply);
    QCOMPARE(shown(page), defaultShown()); // until the picture is there
    QTRY_VERIFY(page.avatarCache.contains(url.toString()));
    QCOMPARE(shown(page).pixelColor(60, 60), QColor(0xE02040));
    QCOMPARE(m_service.requestCount(url.path()), 1);

    // The blanks are trimmed before the address is stored, and the cache key is the trimmed form
    // too.
    page.setAvatarUrl(" " + other.toString() + " ");
    QCOMPARE(page.avatarUrl, other.toString());
    QTRY_VERIFY(page.avatarCache.contains(other.toString()));
    // Going back to the first address is served from memory: no reply is created, the picture is
    // there at once, the address moves to the end of the order, and the request count stays at 1.
    page.setAvatarUrl(url.toString());
    QVERIFY(!page.avatarReply);
    QCOMPARE(shown(page).pixelColor(60, 60), QColor(0xE02040));
    QCOMPARE(page.avatarCacheOrder.last(), url.toString());
    QCOMPARE(m_service.requestCount(url.path()), 1);
}

void TestProfilePage::schemeIsCaseInsensitive()
{
    const QUrl url = Standin::publishAvatar(m_service, "upper", 32, 0x3050F0);
    QString upper = url.toString();
    // Only the four letters of the scheme change. The cache keeps the address as it was given, so
    // the lookup below uses the upper-case form.
    upper.replace(0, 4, "HTTP");
    CustomUserProfilePage page;
    page.setAvatarUrl(upper);
    QTRY_VERIFY(page.avatarCache.contains(upper));
    QCOMPARE(shown(page).pixelColor(60, 60), QColor(0x3050F0));

    // An upper-case https address goes to the network too: nothing listens
    // on the port, so the refusal (not an unknown scheme) ends it.
    QTcpServer probe;
    // Port 0 lets the system choose a free port. Closing the listener then leaves a port that
    // refuses connections.
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    page.setAvatarUrl(QStringLiteral("HTTPS://127.0.0.1:%1/avatars/upper.png").arg(port));
    QNetworkReply *reply = page.avatarReply;
    QVERIFY(reply);
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // The error is copied while the reply is finishing, because the page lets go of avatarReply
    // afterwards and the pointer may no longer be valid.
    connect(reply, &QNetworkReply::finished, this, [&] { error = reply->error(); });
    QTRY_VERIFY(!page.avatarReply);
    QCOMPARE(error, QNetworkReply::ConnectionRefusedError);
    QCOMPARE(shown(page), defaultShown());
}

// Every row must stay off the network. Only the last one, another picture from the program's
// resources, may replace the default.
void TestProfilePage::onlyRemoteOrBuiltInPictures_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("isDefault");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("built-in picture") << AvatarSource::defaultAvatarPath() << true;
    QTest::newRow("ftp") << "ftp://127.0.0.1/a.png" << true;
    QTest::newRow("local file named by the service") << "/etc/hostname" << true;
    QTest::newRow("other built-in picture") << ":/images/succeed.png" << false;
}

void TestProfilePage::onlyRemoteOrBuiltInPictures()
{
    QFETCH(QString, address);
    QFETCH(bool, isDefault);
    // Earlier tests have already made requests to the shared service, so the total is compared
    // with its value at the start, not with zero.
    const int before = m_service.requestCount();
    CustomUserProfilePage page;
    page.setAvatarUrl(address);
    QVERIFY(!page.avatarReply);
    QCOMPARE(shown(page) == defaultShown(), isDefault);
    QCOMPARE(m_service.requestCount(), before);
}

void TestProfilePage::newerAddressAbortsOlder()
{
    const QUrl slow = Standin::publishAvatar(m_service, "slow", 32, 0xFF0000);
    const QUrl quick = Standin::publishAvatar(m_service, "quick", 32, 0x00FF00);
    // The delay keeps the first download unfinished while the address is set again.
    m_service.setFault(slow.path(), Standin::Fault::delay(800));
    CustomUserProfilePage page;
    page.setAvatarUrl(slow.toString());
    QNetworkReply *first = page.avatarReply;
    QVERIFY(first);
    QNetworkReply::NetworkError firstError = QNetworkReply::NoError;
    connect(first, &QNetworkReply::finished, this, [&] { firstError = first->error(); });

    // The same address again restarts the download.
    page.setAvatarUrl(slow.toString());
    // No wait is needed: aborting a reply emits finished at once, so the handler has run before
    // setAvatarUrl returns.
    QCOMPARE(firstError, QNetworkReply::OperationCanceledError);
    // The old pointer is only compared, never followed, since the aborted reply may already be on
    // its way to deletion.
    QVERIFY(page.avatarReply && page.avatarReply != first);

    page.setAvatarUrl(quick.toString());
    QTRY_VERIFY(page.avatarCache.contains(quick.toString()));
    // Longer than the 800 ms delay, so a late answer would have had time to replace the green
    // picture.
    QTest::qWait(1000); // the slow answers arrive and change nothing
    QVERIFY(!page.avatarCache.contains(slow.toString()));
    QCOMPARE(shown(page).pixelColor(60, 60), QColor(0x00FF00));
    // The service is shared, so the delay must not remain for later tests.
    m_service.clearFaults();
}

void TestProfilePage::oversizedAvatarIsAborted()
{
    // A valid picture padded past the cap: the size alone refuses it.
    const QByteArray big = Standin::avatarPng(16, 16, 0x123456) + QByteArray(AvatarSource::kMaxAvatarBytes, '\0');
    const QUrl url = m_service.serveBytes("/avatars/big.png", big, "image/png");
    CustomUserProfilePage page;
    page.setAvatarUrl(url.toString());
    QNetworkReply *reply = page.avatarReply;
    QVERIFY(reply);
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    qint64 received = 0;
    // Keeps the latest byte count, to show below that reading never went past the cap.
    connect(reply, &QNetworkReply::downloadProgress, this, [&](qint64 r, qint64) { received = r; });
    connect(reply, &QNetworkReply::finished, this, [&] { error = reply->error(); });
    QTRY_VERIFY(!page.avatarReply);
    // Refused by the reader, which stops at the cap.
    QCOMPARE(error, QNetworkReply::ProtocolFailure);
    QVERIFY(received <= AvatarSource::kMaxAvatarBytes);
    // A refused picture is not cached, and the label keeps the default.
    QVERIFY(page.avatarCache.isEmpty());
    QCOMPARE(shown(page), defaultShown());
}

// With a limit of L, addresses 0 to L-1 fill the cache, using 0 again puts it last, and adding L
// pushes out 1. The order is then 2, 3, up to L-1, 0, L, which is why urls[2] comes first.
void TestProfilePage::leastRecentlyUsedIsEvicted()
{
    CustomUserProfilePage page;
    QStringList urls;
    // The loop includes the limit itself, which gives one address more than fits. The factor runs
    // from 1 to 15, so the grey goes from 0x101010 to 0xF0F0F0 without overflowing a channel, then
    // repeats.
    for (int i = 0; i <= CustomUserProfilePage::kAvatarCacheLimit; ++i)
        urls << Standin::publishAvatar(m_service, QStringLiteral("lru-%1").arg(i), 8, 0x101010 * (i % 15 + 1))
                    .toString();
    for (int i = 0; i < CustomUserProfilePage::kAvatarCacheLimit; ++i) {
        page.setAvatarUrl(urls[i]);
        // Each picture has to arrive before the next address is set, because a newer address
        // aborts the download in progress.
        QTRY_VERIFY(page.avatarCache.contains(urls[i]));
    }
    page.setAvatarUrl(urls[0]); // the oldest becomes the most recent
    page.setAvatarUrl(urls.last());
    QTRY_VERIFY(page.avatarCache.contains(urls.last()));
    QCOMPARE(page.avatarCache.size(), CustomUserProfilePage::kAvatarCacheLimit);
    QVERIFY(page.avatarCache.contains(urls[0]));
    QVERIFY(!page.avatarCache.contains(urls[1]));
    QCOMPARE(page.avatarCacheOrder.size(), CustomUserProfilePage::kAvatarCacheLimit);
    QCOMPARE(page.avatarCacheOrder.first(), urls[2]);
}

QTEST_MAIN(TestProfilePage)
#include "tst_ProfilePage.moc"
