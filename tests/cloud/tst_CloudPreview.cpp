// The preview of one cloud preset: its bands, tags, share code, reuse of the
// popup and its lifetime.

#include "../ui/ScaledWindow.h"

#include "ui/widgets/CustomClickableLabel.h"
#include "ui/widgets/CloudToast.h"
#include "cloud/page/CloudPreviewBands.h"
#include "net/TransferLimits.h"
#include "cloud/page/CloudPreviewPopup.h"
#include "cloud/page/EQCloudSharingContent.h"
#include "eq/ui/curve/EQCurveEditor.h"
#include "eq/ui/curve/FloatingPointEditor.h"
#include "eq/ui/player/EQSoundEffectTestWidget.h"
#include "standin/CloudSeed.h"
#include "standin/StandinService.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using EarphoneApi::CloudEQItem;

namespace {

// Ten bands mixing plain values with awkward ones: a padded tag, an empty tag, a blank share code,
// a Q that is not a number, and types given as codes, as a name and as nothing. The popup test
// reads several of these back after display, so changing an entry here changes what it must
// expect.
CloudEQItem preset()
{
    CloudEQItem i;
    i.id = "7";
    i.name = "Preview";
    i.sc1_name = " FPS ";
    i.sc2_name = "";
    i.share_code = "  ";
    i.freq = {"31", "62", "125", "250", "500", "1000", "2000", "4000", "8000", "16000"};
    // The "x" at index 1 is what the popup test later finds as a Q of 0.7 on the curve's second
    // point.
    i.q = {"0.7", "x", "1", "1", "1", "1", "1", "1", "1", "1"};
    i.sound = {"3", "2", "1", "0", "-1", "-2", "0", "1", "2", "3"};
    // The codes at the two ends are checked by name in the popup test: "4" at index 0 shows as Low
    // Shelf, "5" at index 9 as High Shelf.
    i.type = {"4", "1", "Peaking", "", "1", "1", "1", "1", "1", "5"};
    return i;
}

} // namespace

class TestCloudPreview : public QObject
{
    Q_OBJECT

private slots:
    // Inputs are text, as in a cloud item, and the Out columns hold the values expected after
    // parsing. A bad Q or gain is replaced on its own, while an unusable frequency resets the
    // whole band.
    void bandsAreReadTolerantly_data()
    {
        QTest::addColumn<QString>("freq");
        QTest::addColumn<QString>("q");
        QTest::addColumn<QString>("gain");
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("freqOut");
        QTest::addColumn<double>("qOut");
        QTest::addColumn<double>("gainOut");
        QTest::addColumn<QString>("typeOut");
        QTest::newRow("plain") << "100" << "2" << "-3" << "Low Shelf" << 100.0 << 2.0 << -3.0 << "Low Shelf";
        QTest::newRow("q not a number") << "100" << "wide" << "1" << "" << 100.0 << 0.7 << 1.0 << "Peaking";
        QTest::newRow("device code") << "100" << "1" << "1" << "2" << 100.0 << 1.0 << 1.0 << "Low Pass";
        QTest::newRow("not finite gain") << "100" << "1" << "inf" << "5" << 100.0 << 1.0 << 0.0 << "High Shelf";
        // In this row and the next two the Q of 1 and gain of 4 are valid, yet they come out as
        // 0.7 and 0.0: without a usable frequency nothing else in the band is kept.
        QTest::newRow("nan frequency") << "nan" << "1" << "4" << "1" << 0.0 << 0.7 << 0.0 << "Peaking";
        QTest::newRow("negative frequency") << "-50" << "1" << "4" << "1" << 0.0 << 0.7 << 0.0 << "Peaking";
        QTest::newRow("zero frequency") << "0" << "1" << "4" << "1" << 0.0 << 0.7 << 0.0 << "Peaking";
    }
    void bandsAreReadTolerantly()
    {
        QFETCH(QString, freq);
        QFETCH(QString, q);
        QFETCH(QString, gain);
        QFETCH(QString, type);
        CloudEQItem item;
        // Each list gets a single entry, so slot 0 carries the row's values and slots 1 to 9 have
        // to be filled in by fromItem.
        item.freq = {freq};
        item.q = {q};
        item.sound = {gain};
        item.type = {type};
        const CloudPreviewBands b = CloudPreviewBands::fromItem(item);
        QCOMPARE(b.freqs.size(), 10);
        QTEST(b.freqs.at(0), "freqOut");
        QTEST(b.qs.at(0), "qOut");
        QTEST(b.gains.at(0), "gainOut");
        QTEST(b.types.at(0), "typeOut");
        QCOMPARE(b.freqs.at(9), 0.0); // missing entries: empty slots
        QCOMPARE(b.qs.at(9), 0.7);
    }

    void hiddenTestTrackPlayerGuard()
    {
        EQCloudSharingContent page;
        QVERIFY(page.testTrackPlayer()->isHidden());
        QCOMPARE(page.testTrackPlayer()->mode(), 1);
        QStringList toasts;
        connect(page.toast(), &CloudToast::toastShown, this, [&](const QString &t) { toasts << t; });
        QVERIFY(page.allowTestTrack(1));
        QVERIFY(!page.allowTestTrack(2));
        // Comparing the whole list also proves that the accepted call, allowTestTrack(1), raised
        // no toast; only the refused one did.
        QCOMPARE(toasts, QStringList{"请选择一个云端EQ"});
    }

    void popupShowsThePresetAndIsReused()
    {
        ScaledWindow window(QSize(1280, 720));
        auto page = std::make_unique<EQCloudSharingContent>(window.pageStack);
        QStringList toasts;
        connect(page->toast(), &CloudToast::toastShown, this, [&](const QString &t) { toasts << t; });
        // A known text goes in first, so that a copy attempted with a blank share code would show
        // up as a changed clipboard.
        QGuiApplication::clipboard()->setText("before");
        QDialog *first = nullptr;
        // openPreview does not return until the popup is closed, so the clicks are queued
        // beforehand and run inside its event loop. Queued after the call, they would come too
        // late to close it.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(page->previewPopup()->isVisible());
            first = qobject_cast<QDialog *>(page->previewPopup());
            auto *popup = page->findChild<CloudPreviewPopup *>();
            Q_UNUSED(popup)
            QTest::mouseClick(first->findChild<CustomClickableLabel *>(), Qt::LeftButton);
            // This click closes the popup and lets openPreview return; the checks below depend on
            // it.
            first->findChild<QPushButton *>()->click();
        });
        page->openPreview(preset());
        QVERIFY(first);
        // The share code is two spaces, which counts as empty: one toast appears and the clipboard
        // still holds "before".
        QCOMPARE(toasts, QStringList{"分享码为空，无法复制"});
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        auto *editor = first->findChild<EQCurveEditor *>();
        QVERIFY(editor);
        QVERIFY(editor->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(editor->pointQ(1), 0.7);
        QCOMPARE(editor->pointTypeName(0), QString("Low Shelf"));
        QCOMPARE(editor->pointTypeName(9), QString("High Shelf"));
        const QList<QLabel *> tags = {first->findChildren<QLabel *>()};
        int visibleTags = 0;
        // The popup is closed by now, so isVisible() would be false for its labels whatever their
        // state. isHidden() still tells a label hidden on its own account from one hidden with its
        // window. The text must also have lost the padding of " FPS ".
        for (QLabel *l : tags)
            if (l->text() == "FPS" && !l->isHidden())
                ++visibleTags;
        QCOMPARE(visibleTags, 1);

        CloudEQItem second = preset();
        second.sc1_name = "";
        second.share_code = "SC9";
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(page->previewPopup()->isVisible());
            // The same dialog object has to serve the second preset, which is why leftovers from
            // the first one are checked for below.
            QCOMPARE(qobject_cast<QDialog *>(page->previewPopup()), first);
            QTest::mouseClick(first->findChild<CustomClickableLabel *>(), Qt::LeftButton);
            first->findChild<QPushButton *>()->click();
        });
        page->openPreview(second);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("SC9"));
        QCOMPARE(toasts.last(), QString("分享码已复制。"));
        // A label may keep its old text as long as it is hidden, because the second preset has no
        // first tag.
        for (QLabel *l : first->findChildren<QLabel *>())
            QVERIFY(l->text() != "FPS" || l->isHidden());
        QCOMPARE(modalDimUsers(), 0);

        // The popup has no parent: it goes with the page.
        QPointer<QDialog> guard(first);
        // The QPointer turns null by itself when the dialog is destroyed, so a popup that outlived
        // its page would be caught here. The raw pointer in first must not be used after this
        // line.
        page.reset();
        QVERIFY(!guard);
    }

    // An avatar that never stops coming ends at the size cap while the popup
    // is shown; one still waiting for an answer ends when the popup closes.
    void avatarDownloadEndsAtTheCapAndWithThePopup()
    {
        // Declared first so that it is destroyed last, after the page and the window that may
        // still hold a transfer from it.
        Standin::StandinService service;
        QVERIFY(service.start());
        Standin::CloudSeed seed(service);
        seed.addOwners();
        const QUrl flood = service.serveBytes("/avatars/flood.png", QByteArray(), "image/png");
        service.setFault("/avatars/flood.png", Standin::Fault::endlessBody());
        ScaledWindow window(QSize(1280, 720));
        EQCloudSharingContent page(window.pageStack);
        // The popup has to exist before the first openPreview, because the watcher keeps a pointer
        // to it.
        page.ensurePreviewPopup();
        CloudPreviewPopup *popup = page.preview();
        QVERIFY(popup);

        // What the watcher saw during one preview. The defaults mean that nothing happened, so a
        // reply that never started fails the started check.
        struct Seen
        {
            bool started = false;
            bool endedWhileShown = false;
            QNetworkReply::NetworkError error = QNetworkReply::NoError;
            qint64 received = 0;
        };
        // Arms a single zero timer, so it must be called before each openPreview. The flag is
        // captured by copy because watch has returned when the timer fires; seen refers to the
        // caller's object, which has to outlive the reply's signals.
        auto watch = [&](Seen &seen, bool waitForTheEnd) {
            QTimer::singleShot(0, this, [&, waitForTheEnd] {
                if (QTest::qWaitFor([&] { return page.previewPopup()->isVisible(); }, 5000)) {
                    // The reply may be deleted while the test waits, so it is held by a QPointer,
                    // and a null pointer counts as ended in the wait below.
                    QPointer<QNetworkReply> reply = popup->avatarReply();
                    seen.started = reply;
                    if (reply) {
                        connect(reply, &QNetworkReply::downloadProgress, this,
                                [&](qint64 r, qint64) { seen.received = r; });
                        connect(reply, &QNetworkReply::finished, this, [&, reply] { seen.error = reply->error(); });
                    }
                    // The popup stays open for up to 30 seconds here, so an end seen in this wait
                    // was not caused by closing it. The other case waits only 100 ms and leaves
                    // the request pending for close() to end.
                    if (waitForTheEnd)
                        seen.endedWhileShown = QTest::qWaitFor([&] { return !reply || reply->isFinished(); }, 30000);
                    else
                        QTest::qWait(100);
                }
                // Runs even if the popup was never seen visible, since openPreview would otherwise
                // keep blocking.
                popup->close();
            });
        };

        Seen capped;
        watch(capped, true);
        CloudEQItem item = preset();
        item.iconUrl = flood.toString();
        page.openPreview(item);
        QVERIFY(capped.started);
        QVERIFY(capped.endedWhileShown);
        QCOMPARE(capped.error, QNetworkReply::ProtocolFailure);
        // Data arrives in chunks, so the count may pass the limit a little before the transfer
        // stops; 256 KiB, or 262144 bytes, is the overshoot allowed.
        QVERIFY(capped.received <= kMaxReplyBytes + 256 * 1024);

        Seen unanswered;
        watch(unanswered, false);
        item.iconUrl = seed.avatarUrl(Standin::CloudSeed::Endless).toString();
        page.openPreview(item);
        QVERIFY(unanswered.started);
        // Closing the popup must also make it let go of the reply, not just cancel it.
        QVERIFY(!popup->avatarReply());
        QTRY_COMPARE(unanswered.error, QNetworkReply::OperationCanceledError);
    }
};

QTEST_MAIN(TestCloudPreview)
#include "tst_CloudPreview.moc"
