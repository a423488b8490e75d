/*
 * Checks a toast: where it appears, how long it stays, which repeated texts it drops and that
 * clicks pass through it. Qt Test calls init() before each test, which builds a new window, page
 * and toast, and cleanup() afterwards. The toast is created for the page, but its frame is a child
 * of the window, and frame() is null until a text has been shown. Several tests read the interval
 * of the hide timer to learn which call took effect.
 */
#include "ui/widgets/CloudToast.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestCloudToast : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsCentredAndHides();
    void duplicateWithin150ms();
    void sameTextLaterShowsAgain();
    void differentTextReplacesAtOnce();
    void blankTextShowsNothing();
    void shortDurationHidesOnNextTick();
    void clicksPassThrough();
    void kindsHaveIcons();
    void noSecondBoxBehindIcon();

private:
    QWidget *window = nullptr;
    QWidget *page = nullptr;
    CloudToast *toast = nullptr;
};

void TestCloudToast::init()
{
    window = new QWidget;
    window->resize(1280, 720);
    page = new QWidget(window);
    // The page is offset and smaller than the window, so centring on the page would put the frame
    // at (613, 352) instead of the expected (513, 320).
    page->setGeometry(200, 64, 1080, 656);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    toast = new CloudToast(page);
}

void TestCloudToast::cleanup()
{
    // The page goes with its parent window; the next init() sets all three pointers again.
    delete window;
    window = nullptr;
}

void TestCloudToast::showsCentredAndHides()
{
    toast->showSuccessToast(QStringLiteral("  下载成功  "), 100);
    QFrame *frame = toast->frame();
    QVERIFY(frame);
    QCOMPARE(frame->parentWidget(), window);
    QVERIFY(frame->isVisible());
    QCOMPARE(toast->textLabel()->text(), QStringLiteral("下载成功"));
    QCOMPARE(toast->textLabel()->font().pixelSize(), 13);
    QCOMPARE(frame->size(), QSize(254, 80));
    QCOMPARE(frame->pos(), QPoint((1280 - 254) / 2, (720 - 80) / 2));
    QTRY_VERIFY(!frame->isVisible());
}

void TestCloudToast::duplicateWithin150ms()
{
    toast->showInfoToast(QStringLiteral("已复制"), 1000);
    QTimer *timer = toast->hideTimer();
    QVERIFY(timer->isActive());
    // At once again, with another duration: not refreshed, so the first one stands.
    toast->showInfoToast(QStringLiteral(" 已复制 "), 5000);
    QCOMPARE(timer->interval(), 1000);
}

void TestCloudToast::sameTextLaterShowsAgain()
{
    toast->showInfoToast(QStringLiteral("已复制"), 1000);
    // 20 ms more than the 150 ms during which an equal text is dropped.
    QTest::qWait(170);
    toast->showInfoToast(QStringLiteral("已复制"), 5000);
    QCOMPARE(toast->hideTimer()->interval(), 5000);
    QVERIFY(toast->hideTimer()->isActive());
}

void TestCloudToast::differentTextReplacesAtOnce()
{
    toast->showInfoToast(QStringLiteral("第一条"), 1000);
    toast->showFailToast(QStringLiteral("第二条"), 1000);
    QCOMPARE(toast->textLabel()->text(), QStringLiteral("第二条"));
}

void TestCloudToast::blankTextShowsNothing()
{
    toast->showInfoToast(QStringLiteral("   "), 1000);
    QVERIFY(!toast->frame());
}

void TestCloudToast::shortDurationHidesOnNextTick()
{
    toast->showInfoToast(QStringLiteral("提示"), 0);
    QCOMPARE(toast->hideTimer()->interval(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!toast->frame()->isVisible(), 2000);
    // Another text, so that the call cannot be dropped as a duplicate. Zero and negative durations
    // both become 1 ms.
    toast->showInfoToast(QStringLiteral("另一条"), -5);
    QCOMPARE(toast->hideTimer()->interval(), 1);
}

void TestCloudToast::clicksPassThrough()
{
    auto *button = new QPushButton(window);
    button->setGeometry(600, 340, 80, 40);
    button->show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    toast->showInfoToast(QStringLiteral("盖在按钮上"), 1000);
    QVERIFY(toast->frame()->geometry().contains(button->geometry().center()));
    QVERIFY(toast->frame()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // childAt() skips widgets that are transparent for mouse events, so it finds the button under
    // the toast. Without that attribute the click would not reach the button.
    QTest::mouseClick(window->childAt(button->geometry().center()), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

void TestCloudToast::kindsHaveIcons()
{
    // 7 is a kind the other tests never use, and it must still get an icon. The number in the text
    // keeps each call from repeating the one before.
    for (int kind : {0, 1, 2, 7}) {
        toast->showToast(QStringLiteral("种类 %1").arg(kind), kind, 1000);
        QVERIFY(!toast->iconLabel()->pixmap().isNull());
        QCOMPARE(toast->iconLabel()->pixmap().size(), QSize(32, 32));
    }
}

void TestCloudToast::noSecondBoxBehindIcon()
{
    toast->showInfoToast(QStringLiteral("提示"), 1000);
    QFrame *frame = toast->frame();
    QLabel *icon = toast->iconLabel();
    QTRY_VERIFY(icon->isVisible());
    const QImage shot = window->grab().toImage();
    // Near its corner the label is outside the round icon: it must show the
    // frame's own shade, as the frame does left of the icon.
    const QPoint corner = icon->mapTo(window, QPoint(3, 3));
    // Taken at the same height as the corner sample, so a shade that changes from top to bottom
    // cannot make the two differ.
    const QPoint beside = frame->mapTo(window, QPoint(40, icon->y() + 3));
    const QColor a = shot.pixelColor(corner);
    const QColor b = shot.pixelColor(beside);
    QVERIFY2(qAbs(a.red() - b.red()) <= 6 && qAbs(a.green() - b.green()) <= 6 && qAbs(a.blue() - b.blue()) <= 6,
             qPrintable(a.name() + QLatin1Char(' ') + b.name()));
}

QTEST_MAIN(TestCloudToast)
#include "tst_CloudToast.moc"
