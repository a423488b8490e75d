// The sort box with its popup, the download mode question and the bottom bar.

#include "../ui/PixelCheck.h"
#include "../ui/ScaledWindow.h"

#include "ui/widgets/ClickableLabel.h"
#include "cloud/page/CloudDownloadBottomBar.h"
#include "cloud/page/CloudSortComboBox.h"
#include "cloud/page/DownloadModeDialog.h"
#include "cloud/page/EQCloudSharingContent.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// The macro has to be a string literal, since it is joined with "/cloud" at compile time. mkpath()
// creates missing parent folders and accepts an existing one, so this can be called before each
// picture is saved.
QString grabDir()
{
    const QString dir = QStringLiteral(KAVRO_GALLERY_DIR "/cloud");
    QDir().mkpath(dir);
    return dir;
}

// Answers the next download question from the event loop.
void answerNext(std::function<void(QDialog *)> act)
{
    // showDownloadModeDialog() returns only once it is answered, so the answer has to be queued
    // before the call and run in the dialog's own event loop. The lambda copies act because it
    // runs after this function has returned.
    QTimer::singleShot(0, [act] {
        QTRY_VERIFY(currentDownloadModeDialog() != nullptr);
        act(currentDownloadModeDialog());
    });
}

} // namespace

class TestCloudDialogs : public QObject
{
    Q_OBJECT

private slots:
    void sortPopupGeometry()
    {
        QWidget host;
        host.resize(300, 300);
        auto *box = new CloudSortComboBox(&host);
        for (const char *t : {"下载最多", "收藏最多", "点赞最多", "最新"})
            box->addItem(QString::fromUtf8(t));
        box->move(20, 20);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(box->textLabel()->pos(), QPoint(0, 9));
        QCOMPARE(box->arrowLabel()->pos(), QPoint(80, 8));
        // The second round proves that a popup opened again has the same geometry as the first
        // time; the picture is taken of that one.
        for (int round = 0; round < 2; ++round) {
            box->showPopup();
            QTRY_VERIFY(box->popupWindow() && box->popupWindow()->isVisible());
            // The list of 106 by 155 px sits inside a 1 px ring, which adds 2 px to both the width
            // and the height.
            QTRY_COMPARE(box->popupWindow()->size(), QSize(108, 157));
            QTRY_COMPARE(box->view()->geometry(), QRect(1, 1, 106, 155));
            QVERIFY(box->property("popupOpen").toBool());
            if (round == 1) {
                QImage shot = box->popupWindow()->grab().toImage();
                QVERIFY(shot.save(grabDir() + "/sort_popup.png"));
                QVERIFY(near(shot.pixelColor(5, 80), QColor(0x14, 0x15, 0x23), 8)); // dark inside the ring
                bool separator = false; // grey line under the first item, antialiased over two rows
                for (int y = 38; y <= 42; ++y)
                    separator = separator || shot.pixelColor(54, y).red() > 0x40;
                QVERIFY(separator);
            }
            box->hidePopup();
            QVERIFY(!box->property("popupOpen").toBool());
        }
        // Handles deletions still queued from closing the popup, so that frames left over from the
        // two rounds would show up as more than one child.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(box->view()->parentWidget()->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly).size() <= 1);
        box->setCurrentIndex(3);
        QCOMPARE(box->textLabel()->text(), QString("最新"));
        QCOMPARE(CloudSortComboBox::listHeight(1), 44);
        // One entry takes 44 px and each further one 37: 44 + 3 * 37 = 155, the height the open
        // list had above.
        QCOMPARE(CloudSortComboBox::listHeight(4), 155);
    }

    void downloadModeAnswers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");
        // Answer 1 downloads only, 2 also applies, and 0 means do nothing. Cancel and escape give
        // 0 even though an option was chosen before.
        QTest::newRow("confirm the default") << "confirm" << 1;
        QTest::newRow("download and apply") << "apply" << 2;
        QTest::newRow("cancel after choosing") << "cancel" << 0;
        QTest::newRow("escape") << "escape" << 0;
    }
    void downloadModeAnswers()
    {
        QFETCH(QString, action);
        ScaledWindow window(QSize(1280, 720));
        auto *page = new EQCloudSharingContent(window.pageStack);
        answerNext([action](QDialog *d) {
            auto *apply = d->findChild<QRadioButton *>("downloadAndApply");
            auto *only = d->findChild<QRadioButton *>("downloadOnly");
            if (action != "confirm") {
                QTest::mouseClick(apply, Qt::LeftButton);
                QVERIFY(apply->isChecked() && !only->isChecked());
                // A second click on the chosen option must not clear it, or the question could be
                // confirmed with no option selected.
                QTest::mouseClick(apply, Qt::LeftButton); // stays checked
                QVERIFY(apply->isChecked());
            }
            if (action == "apply") {
                QImage shot = d->grab().toImage();
                QVERIFY(shot.save(grabDir() + "/download_mode.png"));
                QVERIFY(near(shot.pixelColor(shot.width() / 2, 10), QColor(0x14, 0x15, 0x23), 8));
            }
            // "apply" names the option chosen above, so it is confirmed with the same button as
            // the default.
            if (action == "escape")
                QTest::keyClick(d, Qt::Key_Escape);
            else
                QTest::mouseClick(d->findChild<QPushButton *>(action == "cancel" ? "cancel" : "confirm"),
                                  Qt::LeftButton);
        });
        QTEST(showDownloadModeDialog(page, true), "answer");
        // The dimming behind the dialog is counted by its users, so a dialog that closed without
        // giving up its share would leave this above 0.
        QCOMPARE(modalDimUsers(), 0);
        QVERIFY(!currentDownloadModeDialog());
    }

    // No answer is queued here: without a page the call has to return 0 at once, as opening the
    // question would block the test.
    void downloadModeWithoutPage() { QCOMPARE(showDownloadModeDialog(nullptr, true), 0); }

    void bottomBarSignals()
    {
        CloudDownloadBottomBar bar;
        QSignalSpy preview(&bar, &CloudDownloadBottomBar::previewRequested);
        QSignalSpy share(&bar, &CloudDownloadBottomBar::shareCodeRequested);
        QSignalSpy apply(&bar, &CloudDownloadBottomBar::applyRequested);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Three clicks on three parts, with one signal expected in each spy, also show that no
        // part triggers another's action.
        QTest::mouseClick(bar.previewText(), Qt::LeftButton);
        QTest::mouseClick(bar.shareText(), Qt::LeftButton);
        QTest::mouseClick(bar.applyButton(), Qt::LeftButton);
        QCOMPARE(preview.size(), 1);
        QCOMPARE(share.size(), 1);
        QCOMPARE(apply.size(), 1);
        QCOMPARE(apply.at(0).at(0).toInt(), 0);
        QCOMPARE(bar.applyButton()->text(), QString("应用"));
        QCOMPARE(bar.height(), 16);
    }
};

// Creates the QApplication that the dialogs and popups need, then runs the private slots as tests.
QTEST_MAIN(TestCloudDialogs)
#include "tst_CloudDialogs.moc"
