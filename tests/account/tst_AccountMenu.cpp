// The account menu popup: its rows in both modes, presses on rows, and the
// outside press that dismisses it, also when the popup or its anchor goes.

#include "account/profile/UserAccountMenuPopup.h"
#include "app/titlebar/CustomTitleBar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Counts the presses that reach it.
class PressTarget : public QWidget
{
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        // The base class ignores the press, so it travels on to the parent as with a plain widget.
        QWidget::mousePressEvent(event);
    }
};

// Asks the popup for the band instead of repeating its geometry, so the presses still hit their
// row when the spacing changes.
QPoint bandCentre(const UserAccountMenuPopup &popup, int row)
{
    return popup.rowBand(row).center();
}

// A move without a button, as the tracking popup receives it.
void hover(QWidget *widget, QPoint local)
{
    // sendEvent() delivers at once and leaves the real cursor alone, so hoverIndex can be read
    // right after the call.
    QMouseEvent move(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

class TestAccountMenu : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void modesAndSizes();
    void rowPressEmits_data();
    void rowPressEmits();
    void disabledRowAndGaps();
    void disablingHoveredRowClearsIt();
    void outsidePressDismisses();
    void destroyedWhileShown();
    void placedUnderTheTitleBar();

private:
    // Owns the two widgets below as their parent; deleting it deletes them.
    QWidget *m_host = nullptr;
    PressTarget *m_outside = nullptr;
    QPushButton *m_anchor = nullptr;
};

// Runs before every test function and every data row. The outside target ends at x 219, far from
// the popup, which placedUnderTheTitleBar() finds at x 790 for this width.
void TestAccountMenu::init()
{
    m_host = new QWidget;
    m_host->resize(1280, 720);
    m_outside = new PressTarget(m_host);
    m_outside->setGeometry(20, 400, 200, 200);
    m_anchor = new QPushButton("account", m_host);
    m_anchor->setGeometry(800, 10, 80, 40);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
}

// Popups on a test's stack are gone by now, so the host does not delete them a second time.
void TestAccountMenu::cleanup()
{
    delete m_host;
    m_host = nullptr;
}

void TestAccountMenu::modesAndSizes()
{
    UserAccountMenuPopup popup(m_host);
    QCOMPARE(popup.size(), QSize(200, 225));
    QCOMPARE(popup.rowCount(), 6);
    QVERIFY(popup.isHidden());
    popup.setEditEmailEnabled(false); // a phone account
    QVERIFY(!popup.isRowEnabled(UserAccountMenuPopup::EditEmail));
    QVERIFY(popup.isRowEnabled(UserAccountMenuPopup::EditPhone));
    QCOMPARE(popup.rowText(3), QString("修改邮箱"));

    popup.setMode(UserAccountMenuPopup::Guest);
    // Rows are 37 apart: 40 + 5 * 37 = 225 for six rows and 40 + 37 = 77 for two. The mask has to
    // be renewed with the size, or it would keep the old height.
    QCOMPARE(popup.size(), QSize(200, 77));
    QCOMPARE(popup.rowCount(), 2);
    QCOMPARE(popup.mask().boundingRect(), QRect(0, 0, 200, 77));
    QCOMPARE(popup.rowText(0), QString("登录账号"));
    QCOMPARE(popup.rowText(1), QString("退出游客模式"));
    QVERIFY(popup.isRowEnabled(1));
}

void TestAccountMenu::rowPressEmits_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("signal");
    using P = UserAccountMenuPopup;
    // The signals are kept as SIGNAL() text so that one test body can spy on any of them. Mode 0
    // is the signed-in menu.
    QTest::newRow("avatar") << 0 << 0 << QByteArray(SIGNAL(editAvatarRequested()));
    QTest::newRow("nickname") << 0 << 1 << QByteArray(SIGNAL(editNicknameRequested()));
    QTest::newRow("phone") << 0 << 2 << QByteArray(SIGNAL(editPhoneRequested()));
    QTest::newRow("email") << 0 << 3 << QByteArray(SIGNAL(editEmailRequested()));
    QTest::newRow("password") << 0 << 4 << QByteArray(SIGNAL(editPasswordRequested()));
    QTest::newRow("logout") << 0 << 5 << QByteArray(SIGNAL(logoutRequested()));
    QTest::newRow("guest login") << int(P::Guest) << 0 << QByteArray(SIGNAL(loginAccountRequested()));
    QTest::newRow("guest leave") << int(P::Guest) << 1 << QByteArray(SIGNAL(logoutRequested()));
}

void TestAccountMenu::rowPressEmits()
{
    QFETCH(int, mode);
    QFETCH(int, row);
    QFETCH(QByteArray, signal);
    UserAccountMenuPopup popup(m_host);
    popup.setMode(UserAccountMenuPopup::Mode(mode));
    popup.popup(m_anchor);
    QSignalSpy spy(&popup, signal.constData());
    // Shows that a row other than the logout rows does not log out as well.
    QSignalSpy logout(&popup, &UserAccountMenuPopup::logoutRequested);
    // No release follows: a row acts on the press.
    QTest::mousePress(&popup, Qt::LeftButton, {}, bandCentre(popup, row));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(popup.pressedIndex, row);
    QVERIFY(popup.isVisible()); // the main window decides what follows
    if (!signal.contains("logout"))
        QCOMPARE(logout.count(), 0);
}

void TestAccountMenu::disabledRowAndGaps()
{
    UserAccountMenuPopup popup(m_host);
    popup.setEditEmailEnabled(false);
    popup.popup(m_anchor);
    QSignalSpy email(&popup, &UserAccountMenuPopup::editEmailRequested);
    QSignalSpy phone(&popup, &UserAccountMenuPopup::editPhoneRequested);
    // A disabled row is still tracked as hovered, but it keeps the arrow cursor and takes no
    // press.
    hover(&popup, bandCentre(popup, 3));
    QCOMPARE(popup.hoverIndex, 3);
    QCOMPARE(popup.cursor().shape(), Qt::ArrowCursor);
    QTest::mousePress(&popup, Qt::LeftButton, {}, bandCentre(popup, 3));
    QCOMPARE(email.count(), 0);
    QCOMPARE(popup.pressedIndex, -1);
    // Between rows 2 and 3 (y 37*2+31 .. 37*3+9) there is no row.
    QCOMPARE(popup.rowAt(QPoint(100, 37 * 2 + 35)), -1);
    // y is 109, inside the gap from 105 to 120. The rows on both sides are phone and email, so
    // their signals are the ones to watch.
    QTest::mousePress(&popup, Qt::LeftButton, {}, QPoint(100, 37 * 2 + 35));
    QCOMPARE(phone.count() + email.count(), 0);
    hover(&popup, bandCentre(popup, 2));
    QCOMPARE(popup.cursor().shape(), Qt::PointingHandCursor);
}

void TestAccountMenu::disablingHoveredRowClearsIt()
{
    UserAccountMenuPopup popup(m_host);
    popup.popup(m_anchor);
    hover(&popup, bandCentre(popup, 2));
    QTest::mousePress(&popup, Qt::LeftButton, {}, bandCentre(popup, 2));
    QCOMPARE(popup.hoverIndex, 2);
    // The pointer rests on the row and sends no further move, so the call itself must reset hover,
    // press and cursor.
    popup.setEditPhoneEnabled(false);
    QCOMPARE(popup.hoverIndex, -1);
    QCOMPARE(popup.pressedIndex, -1);
    QCOMPARE(popup.cursor().shape(), Qt::ArrowCursor);
}

void TestAccountMenu::outsidePressDismisses()
{
    UserAccountMenuPopup popup(m_host);
    popup.popup(m_anchor);
    QVERIFY(popup.dismissFilter);
    // A QPointer turns null when its object is deleted, which lets the test watch the filter's end
    // after the popup has let go of it.
    QPointer<QObject> filter = popup.dismissFilter;
    popup.popup(m_anchor); // a second showing keeps the one filter
    QCOMPARE(popup.dismissFilter, filter.data());

    // A press on the anchor is exempt, and so is a right press outside.
    QTest::mousePress(m_anchor, Qt::LeftButton);
    QVERIFY(popup.isVisible());
    QTest::mouseRelease(m_anchor, Qt::LeftButton);
    QTest::mousePress(m_outside, Qt::RightButton);
    QVERIFY(popup.isVisible());
    // The first row begins at y 9, so this point is within the popup but on no row.
    QTest::mousePress(&popup, Qt::LeftButton, {}, QPoint(100, 1));
    QVERIFY(popup.isVisible());

    const int before = m_outside->presses;
    QTest::mousePress(m_outside, Qt::LeftButton);
    QVERIFY(popup.isHidden());
    QCOMPARE(m_outside->presses, before + 1); // not consumed
    QVERIFY(!popup.dismissFilter);
    // The popup drops its pointer at once, while the filter itself may live until the event loop
    // runs; hence the waiting check.
    QTRY_VERIFY(!filter);

    // Hiding by any other way removes the filter as well.
    popup.popup(m_anchor);
    popup.hide();
    QVERIFY(!popup.dismissFilter);
}

void TestAccountMenu::destroyedWhileShown()
{
    auto *popup = new UserAccountMenuPopup(m_host);
    popup->popup(m_anchor);
    QPointer<QObject> filter = popup->dismissFilter;
    delete popup;
    // The filter must not reach the deleted popup through this press, and it must go away itself.
    QTest::mousePress(m_outside, Qt::LeftButton);
    QTRY_VERIFY(!filter);

    // The anchor may go first too.
    auto *anchor = new QPushButton("gone", m_host);
    anchor->setGeometry(900, 10, 80, 40);
    anchor->show();
    UserAccountMenuPopup second(m_host);
    second.popup(anchor);
    delete anchor;
    // The filter still compares presses with the anchor, so it has to cope with one that no longer
    // exists.
    QTest::mousePress(m_outside, Qt::LeftButton);
    QVERIFY(second.isHidden());
}

void TestAccountMenu::placedUnderTheTitleBar()
{
    UserAccountMenuPopup popup(m_host);
    popup.reposition();
    // Without a title bar the popup falls back to y 64; x is the host's width less 490.
    QCOMPARE(popup.pos(), QPoint(1280 - 490, 64));
    auto *bar = new CustomTitleBar(m_host);
    Q_UNUSED(bar);
    m_host->resize(1000, 600);
    popup.setMode(UserAccountMenuPopup::Guest);
    // reposition() is not called after the resize, so the popup has to follow by itself. It finds
    // the bar through the host, as nothing hands it over.
    QCOMPARE(popup.pos(), QPoint(1000 - 490, CustomTitleBar::barHeight()));
    // With no parent there is nothing to align to, and the position stays as it was.
    UserAccountMenuPopup orphan;
    orphan.move(5, 5);
    orphan.reposition();
    QCOMPARE(orphan.pos(), QPoint(5, 5));
}

QTEST_MAIN(TestAccountMenu)
#include "tst_AccountMenu.moc"
