/*
 * Checks the page for device name, firmware versions, update requests, factory reset and the
 * instruction guide. Most tests set values on a fresh page and read back labels, signals and
 * badges. The factory-reset question blocks the click that opens it, so its answer is scheduled
 * beforehand through whenQuestionOpens. The question and the guide window share one dim overlay
 * with a user count, which must return to zero after they close. The guide tests load their pages
 * from a site on a service started once before the tests.
 */
#include "pages/guide/InstructionGuideContent.h"
#include "pages/guide/InstructionGuideDialog.h"
#include "pages/more/MoreSettingsActionButton.h"
#include "pages/more/MoreSettingsContent.h"

#include "ui/PixelCheck.h"
#include "ui/ScaledWindow.h"
#include "pages/PageGallery.h"
#include "standin/GuideSite.h"
#include "standin/StandinService.h"

#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs `answer` on the factory-reset question as soon as it is open.
void whenQuestionOpens(MoreSettingsContent *page, std::function<void(QDialog *)> answer)
{
    // The click that opens the question does not return until it is answered, so a timer has to
    // act from inside the question's event loop. It has no parent and deletes itself after
    // answering.
    auto *timer = new QTimer;
    timer->setInterval(10);
    // The answer is captured by copy because this function returns long before the timer fires.
    // The timer is also the context object, so the connection ends with it.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, page, answer] {
        // The pointer may be set before the dialog is on screen, so visibility is checked as well;
        // keys and size are meaningful from then on.
        if (QDialog *d = page->factoryConfirmDialog(); d && d->isVisible()) {
            // The timer stops before the answer runs, since an answer that processes events could
            // otherwise be started a second time. Deletion is deferred because the lambda still
            // running belongs to this timer's connection.
            timer->stop();
            timer->deleteLater();
            answer(d);
        }
    });
    timer->start();
}

// Finds a button by its exact label, and gives null when none matches. The callers click the
// result directly, so the text they pass must be a label the question really shows.
QPushButton *questionButton(QDialog *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class TestMoreSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void deviceNameRule_data();
    void deviceNameRule();
    void promptToneHasNoControl();
    void firmwareLabelsAndBadges();
    void requestButtons();
    void factoryReset_data();
    void factoryReset();
    void guideAddressRules_data();
    void guideAddressRules();
    void guideOpensOnceAndFollowsTheAddress();
    void grabs();

private:
    // Members are destroyed in reverse order, so the site, which is built on the service, goes
    // before the service does. Keep this order.
    Standin::StandinService m_service;
    std::unique_ptr<Standin::GuideSite> m_site;
};

void TestMoreSettings::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so none of them runs without the
    // service.
    QVERIFY(m_service.start());
    m_site = std::make_unique<Standin::GuideSite>(m_service);
}

void TestMoreSettings::deviceNameRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    // deviceNameRule sets this name first, so a refused name shows up as this one still being
    // stored.
    const QString before = QStringLiteral("Old");
    QTest::newRow("31 bytes") << QString(31, 'n') << QString(31, 'n');
    QTest::newRow("32 bytes") << QString(32, 'n') << before;
    // The limit is below 32 and counts bytes, not characters. This character takes three bytes in
    // UTF-8, so ten make 30 and fit, while eleven make 33 and are refused.
    QTest::newRow("ten Chinese, 30 bytes") << QString(10, QChar(0x8033)) << QString(10, QChar(0x8033));
    QTest::newRow("eleven Chinese, 33 bytes") << QString(11, QChar(0x8033)) << before;
    // Only 31 characters, but the last one takes two bytes, so the total is 32 and the name is
    // refused.
    QTest::newRow("30 bytes and a two-byte letter") << QString(30, 'n') + QChar(0xE9) << before;
    QTest::newRow("spaces only") << QStringLiteral("   \t ") << before;
    QTest::newRow("trimmed") << QStringLiteral("  Kavro 7  ") << QStringLiteral("Kavro 7");
    // The name is trimmed before it is measured: 35 characters with the spaces, 31 without them.
    QTest::newRow("surrounding spaces do not count") << QStringLiteral("  ") + QString(31, 'n') + "  "
                                                     << QString(31, 'n');
}

void TestMoreSettings::deviceNameRule()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    MoreSettingsContent page;
    QSignalSpy changed(&page, &MoreSettingsContent::deviceNameChanged);
    page.setDeviceName(QStringLiteral("Old"));
    page.setDeviceName(name);
    QCOMPARE(page.deviceName(), stored);
    page.setDeviceName(stored);
    // Neither accepted nor refused names set from code are announced, and setting the stored name
    // again is silent too.
    QCOMPARE(changed.count(), 0);
}

void TestMoreSettings::promptToneHasNoControl()
{
    MoreSettingsContent page;
    QSignalSpy changed(&page, &MoreSettingsContent::promptToneVolumeChanged);
    page.setPromptToneVolumeLevel(5);
    // Level 5 must read back as 3, and the setter emits nothing.
    QCOMPARE(page.promptToneVolumeLevel(), 3);
    QCOMPARE(changed.count(), 0);
}

void TestMoreSettings::firmwareLabelsAndBadges()
{
    MoreSettingsContent page;
    QCOMPARE(page.headsetVersionLabel()->text(), QStringLiteral("当前版本: v1.0.0.3"));
    // A version made of spaces is trimmed to nothing and shown as a dash, so the label does not
    // end in a blank.
    page.setHeadphoneFirmwareVersion(QStringLiteral("   "));
    QCOMPARE(page.headsetVersionLabel()->text(), QStringLiteral("当前版本: -"));
    page.setHeadphoneFirmwareVersion(QStringLiteral("  1.2.3 "));
    QCOMPARE(page.headsetVersionLabel()->text(), QStringLiteral("当前版本: 1.2.3"));
    // The second argument is the latest version. It is trimmed like the first but kept out of the
    // label.
    page.setReceiverFirmwareVersion(QStringLiteral(" 2.0.1"), QStringLiteral(" - "));
    QCOMPARE(page.receiverVersionLabel()->text(), QStringLiteral("当前版本: 2.0.1"));
    QCOMPARE(page.receiverLatestVersion(), QStringLiteral("-"));

    // Availability changes no text; only the badge shows it.
    page.setHeadphoneUpdateInfo(true, QStringLiteral(" 2.0 "));
    QCOMPARE(page.headsetVersionLabel()->text(), QStringLiteral("当前版本: 1.2.3"));
    QVERIFY(page.headphoneUpdateAvailable());
    QCOMPARE(page.headphoneLatestVersion(), QStringLiteral("2.0"));
    // Availability and badge are separate states: an available update alone leaves the badge off
    // until setHeadphoneUpdateBadge turns it on, and then for the headset button alone.
    QVERIFY(!page.headsetCheckButton()->hasBadge());
    page.setHeadphoneUpdateBadge(true);
    QVERIFY(page.headsetCheckButton()->hasBadge());
    QVERIFY(!page.receiverCheckButton()->hasBadge());

    MoreSettingsActionButton *button = page.headsetCheckButton();
    const QImage img = renderAlone(button);
    const QPointF dot = button->badgeRect().center();
    QVERIFY2(near(img.pixelColor(dot.toPoint()), QColor(0xEA, 0x19, 0x39), 12),
             qPrintable(img.pixelColor(dot.toPoint()).name()));
    // The badge must keep at least 6 pixels from the right edge of the button and 5 from the top.
    QVERIFY(button->badgeRect().right() <= button->width() - 6);
    QVERIFY(button->badgeRect().top() >= 5);
    page.setHeadphoneUpdateBadge(false);
    const QImage plain = renderAlone(button);
    // The same point without the badge must have another colour, which proves that the first match
    // came from the badge and not from the button's own painting.
    QVERIFY(!near(plain.pixelColor(dot.toPoint()), QColor(0xEA, 0x19, 0x39), 12));

    // The section is hidden as a whole (receiver key) and comes back.
    page.show();
    // isVisible() is true only when the parents are shown as well, so the page must be on screen
    // before these checks mean anything.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(page.headsetCheckButton()->isVisible());
    page.setFirmwareSectionVisible(false);
    QVERIFY(!page.headsetCheckButton()->isVisible());
    QVERIFY(!page.receiverCheckButton()->isVisible());
    page.setFirmwareSectionVisible(true);
    QVERIFY(page.receiverCheckButton()->isVisible());
    // Bringing the section back must not reveal the driver button, which stays hidden.
    QVERIFY(!page.driverCheckButton()->isVisible());
}

void TestMoreSettings::requestButtons()
{
    MoreSettingsContent page;
    QSignalSpy headset(&page, &MoreSettingsContent::headphoneOtaUpgradeRequested);
    QSignalSpy receiver(&page, &MoreSettingsContent::receiverOtaUpgradeRequested);
    QSignalSpy driver(&page, &MoreSettingsContent::driverOtaUpgradeRequested);
    // click() works on buttons that are not on screen, so the page need not be shown, and the
    // hidden driver button can be tested too. Two clicks on the receiver button give two requests;
    // they are not merged.
    page.headsetCheckButton()->click();
    page.receiverCheckButton()->click();
    page.receiverCheckButton()->click();
    page.driverCheckButton()->click();
    QCOMPARE(headset.count(), 1);
    QCOMPARE(receiver.count(), 2);
    QCOMPARE(driver.count(), 1);
}

void TestMoreSettings::factoryReset_data()
{
    // Holds the label of the button to press, or one of the words escape and close, which
    // factoryReset treats separately.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("requests");
    QTest::newRow("confirmed") << "确定" << 1;
    QTest::newRow("cancelled") << "取消" << 0;
    QTest::newRow("Escape") << "escape" << 0;
    QTest::newRow("closed") << "close" << 0;
}

void TestMoreSettings::factoryReset()
{
    QFETCH(QString, how);
    QFETCH(int, requests);
    ScaledWindow window(QSize(1280, 720));
    auto *page = new MoreSettingsContent(window.pageStack);
    QSignalSpy restore(page, &MoreSettingsContent::restoreFactoryRequested);
    bool dimmedWhileOpen = false;
    QSize questionSize;
    // The dim and the dialog's size can be read only while the question is open, so they are
    // stored here and checked afterwards. Capturing locals by reference works because click()
    // below returns after the answer.
    whenQuestionOpens(page, [&](QDialog *d) {
        dimmedWhileOpen = modalDimUsers() == 1 && modalDimOverlay() && modalDimOverlay()->isVisible();
        questionSize = d->size();
        if (how == "escape")
            QTest::keyClick(d, Qt::Key_Escape);
        else if (how == "close")
            d->close();
        else
            questionButton(d, how)->click();
    });
    // The answer must be scheduled before this click, which blocks until the question is closed.
    page->restoreButton()->click();
    QVERIFY(dimmedWhileOpen);
    QCOMPARE(questionSize, QSize(388, 218));
    QCOMPARE(restore.count(), requests);
    // Whichever way the question ends, its hold on the dim must be released. The overlay object
    // itself stays and is merely hidden.
    QCOMPARE(modalDimUsers(), 0);
    QVERIFY(!modalDimOverlay()->isVisible());
    QVERIFY(!page->factoryConfirmDialog());
}

void TestMoreSettings::guideAddressRules_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("http") << QUrl("http://guide.example/m1.html") << true;
    QTest::newRow("https") << QUrl("https://guide.example/m1.html") << true;
    // QUrl turns the scheme to lower case when it parses an address, so capitals make no
    // difference.
    QTest::newRow("upper-case scheme") << QUrl("HTTPS://guide.example/") << true;
    QTest::newRow("ftp") << QUrl("ftp://guide.example/m1.html") << false;
    QTest::newRow("file") << QUrl("file:///etc/passwd") << false;
    QTest::newRow("qrc") << QUrl("qrc:/images/earphones.png") << false;
    // The scheme is fine, but three slashes leave the host empty, and an address without a host is
    // refused.
    QTest::newRow("no host") << QUrl("http:///m1.html") << false;
    QTest::newRow("relative") << QUrl("guide/m1.html") << false;
    // A space is not allowed in a host name, so QUrl treats the address as invalid.
    QTest::newRow("invalid") << QUrl("http://exa mple.com/") << false;
    QTest::newRow("empty") << QUrl() << false;
}

void TestMoreSettings::guideAddressRules()
{
    QFETCH(QUrl, url);
    QFETCH(bool, accepted);
    MoreSettingsContent page;
    QSignalSpy faq(&page, &MoreSettingsContent::officialFaqRequested);
    // Without an address the button starts disabled, so a refused address leaves it as it was.
    QVERIFY(!page.guideButton()->isEnabled());
    page.setInstructionGuideUrl(url);
    QCOMPARE(page.guideButton()->isEnabled(), accepted);
    QCOMPARE(page.instructionGuideUrl().isEmpty(), !accepted);
    // A refused address also replaces an accepted one.
    page.setInstructionGuideUrl(QUrl("https://guide.example/ok.html"));
    // For a refused address this must disable the button again and not leave the earlier good
    // address in use.
    page.setInstructionGuideUrl(url);
    QCOMPARE(page.guideButton()->isEnabled(), accepted);
    if (!accepted) {
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTest::mouseClick(page.guideButton(), Qt::LeftButton);
        QCOMPARE(faq.count(), 0);
        QVERIFY(!page.guideDialog());
    }
}

void TestMoreSettings::guideOpensOnceAndFollowsTheAddress()
{
    ScaledWindow window(QSize(1280, 720));
    auto *page = new MoreSettingsContent(window.pageStack);
    QSignalSpy faq(page, &MoreSettingsContent::officialFaqRequested);
    page->setInstructionGuideUrl(m_site->mixedPage());
    page->guideButton()->click();
    QCOMPARE(faq.count(), 1);
    // A QPointer turns null when the dialog is deleted, which lets the test see the deletion
    // without touching a dangling pointer.
    QPointer<InstructionGuideDialog> first = page->guideDialog();
    QVERIFY(first);
    QVERIFY(QTest::qWaitForWindowExposed(first));
    QCOMPARE(modalDimUsers(), 1);
    // The page loads asynchronously, so its state is polled for up to ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(first->content()->state(), InstructionGuideContent::State::Shown, 10000);

    // A second click raises the same window; the dim is not taken twice.
    page->guideButton()->click();
    // Every click is announced, even when it merely raises the open window.
    QCOMPARE(faq.count(), 2);
    QCOMPARE(page->guideDialog(), first.data());
    QCOMPARE(modalDimUsers(), 1);

    // The same address keeps it; another one closes it.
    page->setInstructionGuideUrl(m_site->mixedPage());
    QVERIFY(first && first->isVisible());
    page->setInstructionGuideUrl(m_site->redirectPage());
    // The old window goes away through the event loop, so the test waits for it instead of
    // checking at once.
    QTRY_VERIFY(first.isNull());
    QVERIFY(!page->guideDialog());
    QCOMPARE(modalDimUsers(), 0);

    // A fresh window for the new address; closing it clears the page's pointer.
    page->guideButton()->click();
    QPointer<InstructionGuideDialog> second = page->guideDialog();
    QVERIFY(second && second != first);
    // Closing from the user's side must release the dim and clear the page's pointer just as a
    // change of address does.
    second->reject();
    QTRY_VERIFY(second.isNull());
    QVERIFY(!page->guideDialog());
    QCOMPARE(modalDimUsers(), 0);
}

void TestMoreSettings::grabs()
{
    ScaledWindow window(QSize(1280, 720));
    auto *page = new MoreSettingsContent(window.pageStack);
    page->setGeometry(0, 0, 1280, 720);
    page->setHeadphoneFirmwareVersion(QStringLiteral("1.2.3"));
    page->setReceiverFirmwareVersion(QStringLiteral("2.0.1"), QStringLiteral("-"));
    page->setHeadphoneUpdateBadge(true);
    page->setReceiverUpdateBadge(true);
    page->setInstructionGuideUrl(m_site->mixedPage());
    page->show();
    // Gives layout and painting a moment to settle before the picture is taken.
    QTest::qWait(50);
    const QImage img = grabToGallery(page, QStringLiteral("more_settings.png"));
    for (MoreSettingsActionButton *b : {page->headsetCheckButton(), page->receiverCheckButton()}) {
        const QPoint dot = b->mapTo(page, b->badgeRect().center().toPoint());
        QVERIFY2(near(img.pixelColor(dot), QColor(0xEA, 0x19, 0x39), 12), qPrintable(img.pixelColor(dot).name()));
    }
    // Twelve pixels above the version label lies bare card, and twenty above the section lies the
    // page background, so both probes avoid text.
    const QPoint card = page->headsetVersionLabel()->mapTo(page, QPoint(0, -12));
    QVERIFY(near(img.pixelColor(card), QColor(0x25, 0x26, 0x38), 3));
    const QPoint background = page->firmwareSection()->mapTo(page, QPoint(0, -20));
    QVERIFY(near(img.pixelColor(background), QColor(0x14, 0x15, 0x23), 3));

    // The question over the dimmed window, drawn together.
    QImage composed;
    whenQuestionOpens(page, [&](QDialog *d) {
        // The question is a window of its own and is missing from a grab of the main window. It is
        // drawn on top at its offset from that window's corner.
        composed = window.window.grab().toImage();
        QPainter p(&composed);
        p.drawImage(d->geometry().topLeft() - window.window.geometry().topLeft(), d->grab().toImage());
        p.end();
        questionButton(d, QStringLiteral("取消"))->click();
    });
    page->restoreButton()->click();
    // The picture is saved before the check, so it can be looked at even when the check fails.
    composed.save(pageGalleryFile(QStringLiteral("factory_confirm.png")));
    // Dimmed page outside the question: the background at half brightness.
    const QColor dimmed = composed.pixelColor(5, 5);
    // Half of the background 14 15 23 in hexadecimal is 0A 0A 11, rounded down. The tolerance of 3
    // covers other rounding.
    QVERIFY2(near(dimmed, QColor(0x0A, 0x0A, 0x11), 3), qPrintable(dimmed.name()));

}

QTEST_MAIN(TestMoreSettings)
#include "tst_MoreSettings.moc"
