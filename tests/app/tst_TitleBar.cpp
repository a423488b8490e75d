/*
 * Checks the title bar's mouse handling, layout, painting and avatar loading. Each test gets a new
 * bar and a new service that hands out pictures, can delay an answer and counts requests, while
 * the avatar's disk cache folder is shared by the whole run. An avatar address goes in through
 * setAvatar(); the tests then follow it from pending to cached. avatarShown and the button's icon
 * tell what is on display, while avatarSource() tells what was asked for, and the two differ when
 * a picture can't be used.
 */
#include "ui/widgets/CustomClickableLabel.h"
#include "app/titlebar/CustomTitleBar.h"
#include "ui/widgets/CustomizeWindowIconButton.h"
#include "standin/StandinService.h"

#include "ui/PixelCheck.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// PNG keeps colours exactly, so tests can compare pixels with the colour given here. The default
// 48 pixels are more than the 36 of the icon, so the picture has to be scaled down.
QByteArray pngOf(QColor colour, int size = 48)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// QImage's comparison also looks at the pixel format, so this function and defaultAvatarImage()
// both convert to ARGB32 before their results are compared.
QImage iconImage(const CustomTitleBar &bar)
{
    return bar.avatarButton()->icon().pixmap(36, 36).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Goes through the bar's own roundedAvatar() at the icon's size, which is why the tests can ask
// for equality with the icon instead of a tolerance.
QImage defaultAvatarImage()
{
    return CustomTitleBar::roundedAvatar(QPixmap(CustomTitleBar::defaultAvatarPath()), QSize(36, 36))
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}


} // namespace

class TestTitleBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaults();
    void blankAreaDoubleClick_data();
    void blankAreaDoubleClick();
    void buttonsEmitTheirSignals();
    void hiddenActionButtonsKeepTheirPlace();
    void leavingClearsHoverAndPress();
    void returnArrowStaysWhileTheTitleChanges();
    void grabs();

    void avatarOneRequestThenCached();
    void avatarCapitalSchemeIsRemote();
    void avatarLateAnswerIsCachedNotShown();
    void avatarFallsBackToDefault_data();
    void avatarFallsBackToDefault();
    void avatarCacheEvictsLeastRecentlyUsed();
    void pendingDownloadOutlivesTheBar();

private:
    QTemporaryDir m_cache;
    Standin::StandinService *m_service = nullptr;
    // Owned by the test, not by a parent widget. A test that gives it a parent or deletes it has
    // to leave a pointer that cleanup() can still delete.
    CustomTitleBar *m_bar = nullptr;
};

void TestTitleBar::initTestCase()
{
    QVERIFY(m_cache.isValid());
    // The avatar disk cache lives under the cache folder: keep it in a temporary one.
    qputenv("XDG_CACHE_HOME", m_cache.path().toLocal8Bit());
    // grabs() saves its pictures here, and QImage::save() does not create missing folders.
    QVERIFY(QDir().mkpath(QStringLiteral(KAVRO_GALLERY_DIR)));
}

void TestTitleBar::init()
{
    m_service = new Standin::StandinService;
    QVERIFY(m_service->start());
    m_bar = new CustomTitleBar;
    // Fixed positions in the tests, such as the blank point (500, 32), count on this size.
    m_bar->resize(1280, 64);
}

void TestTitleBar::cleanup()
{
    // The bar goes before the service that its downloads talk to. The pointer may be null here,
    // which delete accepts.
    delete m_bar;
    delete m_service;
}

void TestTitleBar::defaults()
{
    QCOMPARE(CustomTitleBar::barHeight(), 64);
    QCOMPARE(m_bar->height(), 64);
    QCOMPARE(m_bar->loginText(), QStringLiteral("点击登录"));
    QCOMPARE(m_bar->avatarSource(), CustomTitleBar::defaultAvatarPath());
    QCOMPARE(iconImage(*m_bar), defaultAvatarImage());
    QVERIFY(!m_bar->isReturnMode());
    QVERIFY(!m_bar->settingButton()->hasBadge());
    // An address of blanks only counts as none: avatarSource() gives the default path, not the
    // blanks. An address that merely fails to load is kept, as avatarFallsBackToDefault() checks.
    m_bar->setAvatar(QStringLiteral("   "));
    QCOMPARE(m_bar->avatarSource(), CustomTitleBar::defaultAvatarPath());
}

void TestTitleBar::blankAreaDoubleClick_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("emitted");
    QTest::newRow("blank, left") << "blank" << int(Qt::LeftButton) << true;
    QTest::newRow("blank, right") << "blank" << int(Qt::RightButton) << false;
    QTest::newRow("logo") << "logo" << int(Qt::LeftButton) << false;
    QTest::newRow("login text") << "login" << int(Qt::LeftButton) << false;
    QTest::newRow("avatar") << "avatar" << int(Qt::LeftButton) << false;
    QTest::newRow("close") << "close" << int(Qt::LeftButton) << false;
}

// The event goes straight to the bar even when the point lies over a child, so it is the bar's own
// check of the position that must hold the signal back.
void TestTitleBar::blankAreaDoubleClick()
{
    QFETCH(QString, target);
    QFETCH(int, button);
    QFETCH(bool, emitted);
    m_bar->setLoginButtonText(QStringLiteral("已登录"));
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar));
    QWidget *w = nullptr;
    if (target == QLatin1String("logo"))
        w = m_bar->logoLabel();
    else if (target == QLatin1String("login"))
        w = m_bar->loginButton();
    else if (target == QLatin1String("avatar"))
        w = m_bar->avatarButton();
    else if (target == QLatin1String("close"))
        w = m_bar->closeButton();
    // No widget stands for the blank row: its point is at half the bar's height of 64. The others
    // take their widget's centre in the bar's coordinates, which is right only after the bar has
    // been shown and laid out.
    const QPoint at = w ? w->mapTo(m_bar, w->rect().center()) : QPoint(500, 32);
    QCOMPARE(m_bar->isBlankArea(at), !w);
    QSignalSpy spy(m_bar, &CustomTitleBar::blankAreaDoubleClicked);
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(at), m_bar->mapToGlobal(QPointF(at)), Qt::MouseButton(button),
                      Qt::MouseButton(button), Qt::NoModifier);
    QCoreApplication::sendEvent(m_bar, &event);
    QCOMPARE(spy.count(), emitted ? 1 : 0);
    if (emitted)
        QVERIFY(event.isAccepted());
}

void TestTitleBar::buttonsEmitTheirSignals()
{
    // The return label is clicked below, so the bar has to be in return mode first.
    m_bar->setReturnMode(true, QStringLiteral("设置"));
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar));
    QSignalSpy min(m_bar, &CustomTitleBar::minimizeClicked);
    QSignalSpy max(m_bar, &CustomTitleBar::maximizeClicked);
    QSignalSpy close(m_bar, &CustomTitleBar::closeClicked);
    QSignalSpy login(m_bar, &CustomTitleBar::loginClicked);
    QSignalSpy setting(m_bar, &CustomTitleBar::settingClicked);
    QSignalSpy back(m_bar, &CustomTitleBar::returnClicked);
    m_bar->minButton()->click();
    m_bar->maxButton()->click();
    m_bar->closeButton()->click();
    m_bar->loginButton()->click();
    m_bar->settingButton()->click();
    // Seven clicks, yet each of the six signals may count only 1: the avatar click must not add a
    // second loginClicked or settingClicked.
    m_bar->avatarButton()->click();
    QTest::mouseClick(m_bar->returnLabel(), Qt::LeftButton);
    for (QSignalSpy *spy : {&min, &max, &close, &login, &setting, &back})
        QCOMPARE(spy->count(), 1);
}

// Hiding must not take the widgets out of the layout, or the window buttons beside them would
// move. The test therefore looks at three effects: the avatar is not visible, the settings button
// is disabled, and the login text lets the mouse through.
void TestTitleBar::hiddenActionButtonsKeepTheirPlace()
{
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar));
    const QPoint closeAt = m_bar->closeButton()->mapTo(m_bar, QPoint());
    const QPoint minAt = m_bar->minButton()->mapTo(m_bar, QPoint());
    m_bar->setActionButtonsVisible(false);
    // Runs any layout that the call has put off; without this, the positions below could match
    // just because nothing had moved yet.
    QCoreApplication::processEvents();
    QVERIFY(!m_bar->avatarButton()->isVisible());
    QVERIFY(!m_bar->settingButton()->isEnabled());
    QVERIFY(m_bar->loginButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(m_bar->closeButton()->mapTo(m_bar, QPoint()), closeAt);
    QCOMPARE(m_bar->minButton()->mapTo(m_bar, QPoint()), minAt);
    m_bar->setActionButtonsVisible(true);
    QVERIFY(m_bar->settingButton()->isVisible());
    QVERIFY(!m_bar->loginButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// A language switch changes the title's width. The title bar's own layout
// and the return area's are asked for apart and may run a moment apart on a
// busy machine: in between, the arrow must not move away from where a press
// is already on its way.
void TestTitleBar::returnArrowStaysWhileTheTitleChanges()
{
    m_bar->setReturnMode(true, QStringLiteral("Settings"));
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar));
    QCoreApplication::processEvents();
    QWidget *arrow = m_bar->returnLabel();
    // The arrow's place under the longer title; both later checks must find it here.
    const QPoint at = arrow->mapTo(m_bar, QPoint());
    m_bar->setReturnMode(true, QStringLiteral("设置"));
    // Only the return area's own layout has run so far.
    QCoreApplication::sendPostedEvents(arrow->parentWidget(), QEvent::LayoutRequest);
    QCOMPARE(arrow->mapTo(m_bar, QPoint()), at);
    // A press 16 pixels into the old place must still land on the arrow itself, not on the bar or
    // the area around it.
    QCOMPARE(m_bar->childAt(at + QPoint(16, 16)), arrow);
    // Now the bar's own layout runs as well, and the arrow must end up where it was.
    QCoreApplication::processEvents();
    QCOMPARE(arrow->mapTo(m_bar, QPoint()), at);
}

void TestTitleBar::leavingClearsHoverAndPress()
{
    CustomizeWindowIconButton *close = m_bar->closeButton();
    // The events are sent directly, so the test needs neither a visible window nor the real
    // pointer.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(close, &enter);
    QTest::mousePress(close, Qt::LeftButton);
    QVERIFY(close->isHighlighted());
    QVERIFY(close->isPressedLook());
    QCOMPARE(close->glyphColor(), QColor(232, 80, 80));
    // The mouse button has not been released: leaving alone must clear both the hover and the
    // pressed look, or the button would stay red after the pointer has gone.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(close, &leave);
    QVERIFY(!close->isHighlighted());
    QVERIFY(!close->isPressedLook());
    QCOMPARE(close->glyphColor(), QColor(Qt::white));
    // Highlighting one button must leave its neighbour's glyph white.
    close->setHighlighted(true);
    QCOMPARE(m_bar->minButton()->glyphColor(), QColor(Qt::white));
}

void TestTitleBar::grabs()
{
    const QUrl avatar = m_service->serveBytes(QStringLiteral("/avatars/me.png"), pngOf(QColor(0, 214, 139)), "image/png");
    QWidget window;
    // The window on the stack becomes the bar's parent and would delete it at the end, and
    // cleanup() would then delete it again. The guard is declared after the window, so it runs
    // before the window's destructor, also when a check returns early.
    const auto detach = qScopeGuard([this] { m_bar->setParent(nullptr); });
    window.setObjectName(QStringLiteral("canvas"));
    window.setAttribute(Qt::WA_StyledBackground);
    window.setStyleSheet(QStringLiteral("QWidget#canvas { background: #141523; }"));
    window.resize(1280, 64);
    m_bar->setParent(&window);
    m_bar->setGeometry(0, 0, 1280, 64);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString dir = QStringLiteral(KAVRO_GALLERY_DIR);
    const QPixmap background(QStringLiteral(":/images/background.png"));

    // Pending layout and paint events run first, so the picture shows the state just set. It is
    // saved for people to look at and returned for the pixel checks.
    auto grab = [&](const char *name) {
        QCoreApplication::processEvents();
        const QImage image = window.grab().toImage();
        image.save(QDir(dir).filePath(QStringLiteral("titlebar_%1.png").arg(QLatin1String(name))));
        return image;
    };
    // Takes a point in the button's own coordinates, so the checks hold wherever the layout puts
    // the button.
    auto glyphPixel = [&](const QImage &image, CustomizeWindowIconButton *b, QPoint p) {
        return image.pixelColor(b->mapTo(&window, p));
    };

    m_bar->setBackground(true, background, QSize(1280, 720));
    QImage normal = grab("normal");
    // Column 640 is the middle of the bar and row 63 its last. The exact colour pins down which
    // part of the background picture is drawn there.
    QCOMPARE(normal.pixelColor(640, 63), QColor(74, 71, 106));
    QVERIFY(!m_bar->logoLabel()->pixmap().isNull());
    // The close glyph's diagonal crosses the button's centre in white.
    QVERIFY(near(glyphPixel(normal, m_bar->closeButton(), QPoint(12, 12)), Qt::white, 40));

    m_bar->setReturnMode(true, QStringLiteral("设置"));
    m_bar->setBackground(false, QPixmap(), QSize());
    const QImage back = grab("return");
    QVERIFY(m_bar->isReturnMode());
    QVERIFY(!m_bar->logoLabel()->isVisible());
    QVERIFY(near(back.pixelColor(700, 30), QColor(20, 15, 29), 20));
    // Back to the first state, because the maximized picture is compared with `normal` and may
    // differ only in the glyph.
    m_bar->setReturnMode(false, QString());
    m_bar->setBackground(true, background, QSize(1280, 720));

    m_bar->setMaximized(true);
    const QImage maximized = grab("maximized");
    // The back square's top edge shows above the front one; the normal glyph has none there.
    QVERIFY(glyphPixel(maximized, m_bar->maxButton(), QPoint(14, 3)).lightness()
            > glyphPixel(normal, m_bar->maxButton(), QPoint(14, 3)).lightness() + 80);

    m_bar->setUpdateBadgeVisible(true);
    const QImage badge = grab("badge");
    QVERIFY(near(glyphPixel(badge, m_bar->settingButton(), QPoint(22, 2)), QColor(240, 31, 31), 50));

    QSignalSpy shown(m_bar, &CustomTitleBar::avatarShown);
    m_bar->setLoginButtonText(QStringLiteral("小明"));
    m_bar->setAvatar(avatar.toString());
    QTRY_VERIFY(m_bar->isAvatarCached(avatar.toString()));
    const QImage loggedIn = grab("logged_in");
    const QPoint centre = m_bar->avatarButton()->mapTo(&window, m_bar->avatarButton()->rect().center());
    // The picture has been scaled for the icon, so its centre gets a small tolerance.
    QVERIFY2(near(loggedIn.pixelColor(centre), QColor(0, 214, 139), 10), qPrintable(loggedIn.pixelColor(centre).name()));
    QVERIFY(qAlpha(iconImage(*m_bar).pixel(0, 0)) == 0); // round: the corner is clear
}

void TestTitleBar::avatarOneRequestThenCached()
{
    const QString path = QStringLiteral("/avatars/one.png");
    const QString url = m_service->serveBytes(path, pngOf(Qt::red), "image/png").toString();
    QSignalSpy shown(m_bar, &CustomTitleBar::avatarShown);
    m_bar->setAvatar(url);
    // The same address again while the first request is still out: it must join that download,
    // which the count of 1 below confirms.
    m_bar->setAvatar(url);
    QVERIFY(m_bar->isAvatarPending(url));
    // Until the picture arrives, the default one is on display.
    QCOMPARE(iconImage(*m_bar), defaultAvatarImage());
    QTRY_VERIFY(m_bar->isAvatarCached(url));
    QCOMPARE(m_service->requestCount(path), 1);
    QCOMPARE(shown.last().at(0).toString(), url);
    QVERIFY(near(iconImage(*m_bar).pixelColor(18, 18), Qt::red, 4));

    m_bar->setAvatar(CustomTitleBar::defaultAvatarPath());
    m_bar->setAvatar(url);
    // No event loop has run since the call, so the cached picture must be shown at once. The 20 ms
    // after it give a needless second request time to reach the service before the count is read.
    QCOMPARE(shown.last().at(0).toString(), url);
    QTest::qWait(20);
    QCOMPARE(m_service->requestCount(path), 1);
}

void TestTitleBar::avatarCapitalSchemeIsRemote()
{
    const QString path = QStringLiteral("/avatars/caps.png");
    QString url = m_service->serveBytes(path, pngOf(Qt::blue), "image/png").toString();
    // Turns "http" into "HTTP". URL schemes ignore case, so the address must still be fetched, and
    // it is found in the cache under the spelling it was given in.
    url.replace(0, 4, QStringLiteral("HTTP"));
    m_bar->setAvatar(url);
    QTRY_VERIFY(m_bar->isAvatarCached(url));
    QCOMPARE(m_service->requestCount(path), 1);
}

void TestTitleBar::avatarLateAnswerIsCachedNotShown()
{
    const QString a = m_service->serveBytes(QStringLiteral("/avatars/a.png"), pngOf(Qt::red), "image/png").toString();
    const QString b = m_service->serveBytes(QStringLiteral("/avatars/b.png"), pngOf(Qt::blue), "image/png").toString();
    // The first address is answered about 300 ms late, after the second. Its picture may enter the
    // cache but must not replace the one asked for last.
    m_service->setFault(QStringLiteral("/avatars/a.png"), Standin::Fault::delay(300), 1);
    m_bar->setAvatar(a);
    m_bar->setAvatar(b);
    QTRY_VERIFY(m_bar->isAvatarCached(b));
    QTRY_VERIFY(m_bar->isAvatarCached(a));
    QCOMPARE(m_bar->avatarSource(), b);
    QVERIFY(near(iconImage(*m_bar).pixelColor(18, 18), Qt::blue, 4));
}

void TestTitleBar::avatarFallsBackToDefault_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("body is not an image") << "text";
    QTest::newRow("HTTP error") << "404";
    QTest::newRow("body above the size cap") << "huge";
    QTest::newRow("local file path") << "file";
    QTest::newRow("file URL") << "fileurl";
    QTest::newRow("other resource") << "resource";
    QTest::newRow("ftp address") << "ftp";
}

// The remote kinds fail only after an answer, so they are waited for. The local and ftp ones must
// be refused within setAvatar() itself: nothing runs the event loop before their checks.
void TestTitleBar::avatarFallsBackToDefault()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString localPng = dir.filePath(QStringLiteral("local.png"));
    {
        QFile f(localPng);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pngOf(Qt::red));
    }
    QString source;
    bool remote = true;
    if (kind == QLatin1String("text")) {
        // The address ends in .png but the body is HTML, so the content has to decide, not the
        // name.
        source = m_service->serveBytes(QStringLiteral("/avatars/x.png"), "<html>not here</html>", "text/html").toString();
    } else if (kind == QLatin1String("404")) {
        source = m_service->rootUrl().toString() + QStringLiteral("avatars/missing.png");
    } else if (kind == QLatin1String("huge")) {
        // A valid picture that would decode, padded past the cap.
        QByteArray body = pngOf(Qt::red);
        // A PNG reader stops at the picture's end mark and would ignore the added zeros; only the
        // size, 1024 bytes and more over the limit, can rule this one out.
        body.append(QByteArray(int(CustomTitleBar::kAvatarByteLimit) + 1024, '\0'));
        source = m_service->serveBytes(QStringLiteral("/avatars/huge.png"), body, "image/png").toString();
    } else {
        remote = false;
        if (kind == QLatin1String("file"))
            source = localPng;
        else if (kind == QLatin1String("fileurl"))
            source = QUrl::fromLocalFile(localPng).toString();
        else if (kind == QLatin1String("resource"))
            source = QStringLiteral(":/images/kavroLogo.png");
        else
            source = QStringLiteral("ftp://127.0.0.1/a.png");
    }
    // Show something else first, so the fallback is visible as a change.
    const QString other =
        m_service->serveBytes(QStringLiteral("/avatars/other.png"), pngOf(Qt::blue), "image/png").toString();
    m_bar->setAvatar(other);
    QTRY_VERIFY(m_bar->isAvatarCached(other));

    // Created after the other picture has been shown, so it records only what `source` causes.
    QSignalSpy shown(m_bar, &CustomTitleBar::avatarShown);
    m_bar->setAvatar(source);
    if (remote) {
        QTRY_VERIFY(!m_bar->isAvatarPending(source));
        QVERIFY(!m_bar->isAvatarCached(source));
    }
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.last().at(0).toString(), CustomTitleBar::defaultAvatarPath());
    QCOMPARE(iconImage(*m_bar), defaultAvatarImage());
    // The failed address stays the bar's source although the default picture is on display.
    QCOMPARE(m_bar->avatarSource(), source);
}

void TestTitleBar::avatarCacheEvictsLeastRecentlyUsed()
{
    const QByteArray body = pngOf(Qt::green, 8);
    QStringList urls;
    // The loop runs up to and including the limit, which makes one address more than the cache
    // holds.
    for (int i = 0; i <= CustomTitleBar::kAvatarCacheLimit; ++i)
        urls << m_service->serveBytes(QStringLiteral("/avatars/%1.png").arg(i), body, "image/png").toString();
    auto load = [&](const QString &url) {
        m_bar->setAvatar(url);
        QTRY_VERIFY(m_bar->isAvatarCached(url));
    };
    // The first two are loaded one after the other, so that their order in the cache is certain: 0
    // is older than 1.
    load(urls.at(0));
    load(urls.at(1));
    // The rest in one go: their order among themselves does not matter here.
    for (int i = 2; i < CustomTitleBar::kAvatarCacheLimit; ++i)
        m_bar->setAvatar(urls.at(i));
    // The cache must be full before the next steps; with a free place, the last address would push
    // nothing out.
    QTRY_COMPARE(m_bar->avatarCacheSize(), CustomTitleBar::kAvatarCacheLimit);
    // Showing the first again counts as a use: the second is now the oldest.
    m_bar->setAvatar(urls.at(0));
    // With a limit of 4, say, the order is now 1, 2, 3, 0, give or take 2 and 3. Loading address 4
    // drops 1 and keeps 0.
    load(urls.last());
    QCOMPARE(m_bar->avatarCacheSize(), CustomTitleBar::kAvatarCacheLimit);
    QVERIFY(m_bar->isAvatarCached(urls.at(0)));
    QVERIFY(!m_bar->isAvatarCached(urls.at(1)));
    // The order runs from the oldest use to the newest, so the address just loaded stands last.
    QCOMPARE(m_bar->avatarCacheOrder().last(), urls.last());
}

void TestTitleBar::pendingDownloadOutlivesTheBar()
{
    const QString path = QStringLiteral("/avatars/slow.png");
    const QString url = m_service->serveBytes(path, pngOf(Qt::red), "image/png").toString();
    m_service->setFault(path, Standin::Fault::delay(200), 1);
    m_bar->setAvatar(url);
    // Waits until the request has reached the service, so that the bar is deleted with a download
    // really under way, not one still to be sent.
    QTRY_COMPARE(m_service->requestCount(path), 1);
    QVERIFY(m_bar->isAvatarPending(url));
    delete m_bar;
    // cleanup() deletes m_bar again, which does nothing for a null pointer.
    m_bar = nullptr;
    QTest::qWait(300); // the late answer finds no bar and nothing breaks
}

QTEST_MAIN(TestTitleBar)
#include "tst_TitleBar.moc"
