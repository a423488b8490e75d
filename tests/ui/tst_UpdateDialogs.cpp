/*
 * Drives the offer dialog and the download progress dialog through their public calls and
 * simulated input, then compares result codes, label texts, visibility, signals and pixels. Test
 * functions build their dialogs locally, so nothing carries over between data rows except the
 * application version and the gallery folder, both prepared once in initTestCase(). The choice,
 * rule and height tests mostly read a dialog that is not on screen, while the closing, retry and
 * grab tests show it and wait for exposure first. The grab tests also save their images, so a
 * person can look at what the pixel checks only sample.
 */
#include "ui/updates/UpdateAvailableDialog.h"
#include "ui/updates/UpdateDialogCloseButton.h"
#include "ui/updates/UpdateDownloadGradientBar.h"
#include "ui/updates/UpdateDownloadProgressDialog.h"
#include "ui/updates/UpdateFillGradientButton.h"
#include "ui/updates/UpdateOutlineGradientButton.h"

#include "ui/PixelCheck.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QTextDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {


// KAVRO_GALLERY_DIR has to expand to a string literal, because QStringLiteral pastes a prefix onto
// it. The name should be relative: QDir::filePath() returns an absolute one unchanged, outside the
// gallery.
QString galleryFile(const char *name)
{
    return QDir(QStringLiteral(KAVRO_GALLERY_DIR)).filePath(QLatin1String(name));
}

} // namespace

// Qt Test calls the private slots by name: initTestCase() once before the others, and a slot with
// a _data twin once for each row that twin adds. Renaming one half of a pair therefore detaches it
// from its rows.
class TestUpdateDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void offerChoice_data();
    void offerChoice();
    void offerHeights_data();
    void offerHeights();
    void offerGrabs();

    void versionNormalization_data();
    void versionNormalization();
    void progressRules_data();
    void progressRules();
    void statusRule_data();
    void statusRule();
    void closingRules_data();
    void closingRules();
    void retryFromFailure();
    void serviceTextsStayPlain();
    void successKeepsVersion();
    void progressGrabs();
};

void TestUpdateDialogs::initTestCase()
{
    // The progress dialog shows this number as its current version, so versionNormalization() and
    // successKeepsVersion() expect "v1.1.10". Change it together with them.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.10"));
    // QImage::save() does not create missing folders, so the grab tests would fail without this.
    // mkpath() also succeeds when the folder already exists.
    QVERIFY(QDir().mkpath(QStringLiteral(KAVRO_GALLERY_DIR)));
}

// choice() is 1 for an accepted offer and 2 for a declined one. Escape and closing the window
// count as declining, so a caller never gets 0 from a dialog that was dismissed in one of these
// ways.
void TestUpdateDialogs::offerChoice_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("result");
    QTest::newRow("confirm") << "confirm" << 1 << int(QDialog::Accepted);
    QTest::newRow("Enter") << "enter" << 1 << int(QDialog::Accepted);
    QTest::newRow("cancel") << "cancel" << 2 << int(QDialog::Rejected);
    QTest::newRow("Escape") << "escape" << 2 << int(QDialog::Rejected);
    QTest::newRow("closed by the system") << "close" << 2 << int(QDialog::Rejected);
}

void TestUpdateDialogs::offerChoice()
{
    QFETCH(QString, how);
    QFETCH(int, choice);
    QFETCH(int, result);
    UpdateAvailableDialog dialog;
    dialog.setContent(QStringLiteral("发现新版本"), QStringLiteral("是否立即升级？"), QStringLiteral("取消"),
                      QStringLiteral("立即升级"));
    // 0 means that no answer has been given yet.
    QCOMPARE(dialog.choice(), 0);
    // exec() blocks in its own event loop, so the input has to be queued before it. The zero timer
    // fires once that loop runs, and the captures by reference stay valid because exec() returns
    // within this scope.
    QTimer::singleShot(0, &dialog, [&] {
        if (how == QLatin1String("confirm"))
            dialog.confirmButton()->click();
        else if (how == QLatin1String("enter"))
            QTest::keyClick(&dialog, Qt::Key_Return);
        else if (how == QLatin1String("cancel"))
            dialog.cancelButton()->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
    });
    QCOMPARE(dialog.exec(), result);
    QCOMPARE(dialog.choice(), choice);
    // Setting new content forgets the old answer: after "confirm" the choice goes from 1 back to
    // 0, so a reused dialog cannot report the previous decision.
    dialog.setContent(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"));
    QCOMPARE(dialog.choice(), 0);
}

void TestUpdateDialogs::offerHeights_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("longMessage");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("minHeight"); // exact when the message is short
    QTest::newRow("short") << false << false << 364 << 154;
    // 155 is one more than the exact short height of 154, so this row only demands that the dialog
    // grew at the same width.
    QTest::newRow("long") << false << true << 364 << 155;
    QTest::newRow("wide, short") << true << false << 388 << 218;
}

void TestUpdateDialogs::offerHeights()
{
    QFETCH(bool, wide);
    QFETCH(bool, longMessage);
    QFETCH(int, width);
    QFETCH(int, minHeight);
    UpdateAvailableDialog dialog;
    // The layout is picked before setContent(), and the sizes are read without showing the dialog.
    // setContent() must therefore leave the final size behind, not wait for the first show.
    if (wide)
        dialog.useWideLayout();
    // The long text is 18 characters repeated 10 times, 180 in all and without a space, so
    // wrapping has to work between characters.
    const QString message = longMessage ? QStringLiteral("新版本修复了若干问题并改进了稳定性，").repeated(10)
                                        : QStringLiteral("更新至版本 1.2.0？");
    dialog.setContent(QStringLiteral("发现新版本"), message, QStringLiteral("取消"), QStringLiteral("确定"));
    QCOMPARE(dialog.width(), width);
    if (longMessage)
        QVERIFY(dialog.height() >= minHeight);
    else
        QCOMPARE(dialog.height(), minHeight);
    // The window mask has to cut the corner at (1, 1) but reach the second row from the bottom. A
    // mask left over from a lower height would fail the last of these three checks when the long
    // message makes the dialog grow.
    QVERIFY(!dialog.mask().isEmpty());
    QVERIFY(!dialog.mask().contains(QPoint(1, 1)));
    QVERIFY(dialog.mask().contains(QPoint(width / 2, dialog.height() - 2)));
    if (wide)
        QCOMPARE(dialog.confirmButton()->size(), QSize(116, 44));
    else
        QCOMPARE(dialog.confirmButton()->size(), QSize(112, 33));
}

void TestUpdateDialogs::offerGrabs()
{
    for (bool wide : {false, true}) {
        UpdateAvailableDialog dialog;
        if (wide) {
            dialog.useWideLayout();
            dialog.setContent(QStringLiteral("耳机固件更新"), QStringLiteral("更新至版本 2.0.3？"), QStringLiteral("取消"),
                              QStringLiteral("确定"));
        } else {
            dialog.setContent(QStringLiteral("发现新版本"), QStringLiteral("KAVRO 1.2.0 已发布，是否立即升级？"),
                              QStringLiteral("取消"), QStringLiteral("立即升级"));
        }
        dialog.show();
        // The window system exposes a window some time after show(), so the grab waits for it.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage image = dialog.grab().toImage();
        QVERIFY(image.save(galleryFile(wide ? "update_offer_wide.png" : "update_offer.png")));
        // This samples the background near the top edge. Widget coordinates are used as image
        // coordinates, which fits a device pixel ratio of 1; at 2 the grab would have twice as
        // many pixels each way.
        QVERIFY(near(image.pixelColor(dialog.width() / 2, 6), QColor(0x14, 0x15, 0x23), 2));
        QWidget *confirm = dialog.confirmButton();
        // The image covers the whole dialog, so a point inside the button has to be mapped to
        // dialog coordinates first. The sample lies near the button's left end, and the tolerance
        // of 45 leaves room for colour that changes across the button.
        const QPoint left = confirm->mapTo(&dialog, QPoint(8, confirm->height() / 2));
        QVERIFY(near(image.pixelColor(left), QColor(0x16, 0x5D, 0xFF), 45));
        QWidget *cancel = dialog.cancelButton();
        // Eight pixels below its top edge the cancel button shows the dialog's background colour,
        // which means that its inside is not filled.
        QVERIFY(near(image.pixelColor(cancel->mapTo(&dialog, QPoint(cancel->width() / 2, 8))), QColor(0x14, 0x15, 0x23),
                     3));
    }
}

// Blanks are trimmed, a leading v of either case becomes one lower-case v, and a missing version
// turns into a dash. So "  1.2 " gives "1.2" and then "v1.2", and "v1.2" does not become "vv1.2".
void TestUpdateDialogs::versionNormalization_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("plain") << "1.2" << "v1.2";
    QTest::newRow("capital V") << "V1.2" << "v1.2";
    QTest::newRow("lower v") << "v1.2" << "v1.2";
    QTest::newRow("blanks") << "  1.2 " << "v1.2";
    QTest::newRow("empty") << "" << "-";
}

void TestUpdateDialogs::versionNormalization()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(UpdateDownloadProgressDialog::normalizeVersion(in), out);
    // The same input goes through the constructor to prove that the label uses the normalized
    // form. A title made of blanks falls back to the default title.
    UpdateDownloadProgressDialog dialog(QStringLiteral("   "), in);
    QCOMPARE(dialog.titleLabel()->text(), QStringLiteral("更新"));
    QCOMPARE(dialog.versionsLabel()->text(), QStringLiteral("当前版本： v1.1.10\n可更新版本： %1").arg(out));
}

// Each row: a state to start from, one call, and what the dialog then shows.
void TestUpdateDialogs::progressRules_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("bar");
    QTest::addColumn<bool>("barVisible");
    QTest::addColumn<bool>("actionVisible");
    QTest::newRow("running, 40") << "running" << 40 << "更新中 40%" << 40 << true << false;
    // Values above 100 are clamped in the text and in the bar alike.
    QTest::newRow("running, 150") << "running" << 150 << "更新中 100%" << 100 << true << false;
    // A negative percent stands for unknown progress: the number disappears from the text and the
    // bar stays at 0.
    QTest::newRow("running, -1") << "running" << -1 << "更新中" << 0 << true << false;
    // A late progress report must not hide a failure, so the text, the hidden bar and the visible
    // action button stay as showFailure() left them.
    QTest::newRow("failure ignores it") << "failure" << 40 << "更新失败" << 0 << false << true;
    // Success is not final: a new report brings the bar back and hides the action button.
    QTest::newRow("success returns to running") << "success" << 30 << "更新中 30%" << 30 << true << false;
}

void TestUpdateDialogs::progressRules()
{
    QFETCH(QString, from);
    QFETCH(int, percent);
    QFETCH(QString, status);
    QFETCH(int, bar);
    QFETCH(bool, barVisible);
    QFETCH(bool, actionVisible);
    UpdateDownloadProgressDialog dialog(QStringLiteral("更新"), QStringLiteral("1.2.0"));
    // The initial text has no blank before the number, while setProgress() writes "更新中 40%" with
    // one. The comparisons are exact, so the two forms are not interchangeable.
    QCOMPARE(dialog.statusLabel()->text(), QStringLiteral("更新中0%"));
    QVERIFY(!dialog.closeButton()->isEnabled());
    if (from == QLatin1String("failure")) {
        dialog.showFailure(QStringLiteral("network"));
    } else if (from == QLatin1String("success")) {
        dialog.showSuccess(QString());
        // showSuccess() puts the bar at 100, as successKeepsVersion() checks. Emptying it makes
        // this row reach 30 from 0, like a fresh download.
        dialog.progressBar()->setValue(0);
    }
    dialog.setProgress(percent);
    QCOMPARE(dialog.statusLabel()->text(), status);
    QCOMPARE(dialog.progressBar()->value(), bar);
    // The dialog is never shown here, so isVisible() would be false for both widgets.
    // isVisibleTo() tells whether they would appear once the dialog is shown.
    QCOMPARE(dialog.progressBar()->isVisibleTo(&dialog), barVisible);
    QCOMPARE(dialog.actionButton()->isVisibleTo(&dialog), actionVisible);
}

// A title, a version or a failure detail that looks like markup is shown
// as the characters it is: a picture tag must never be loaded.
void TestUpdateDialogs::serviceTextsStayPlain()
{
    const QString hostile = QStringLiteral("<img src=\"/dev/zero\"><b>x</b>");
    UpdateDownloadProgressDialog dialog(hostile, hostile);
    dialog.showFailure(hostile);
    // With the PlainText format, a QLabel does not guess from the content whether it is markup.
    for (QLabel *label : {dialog.titleLabel(), dialog.versionsLabel(), dialog.statusLabel()})
        QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(dialog.titleLabel()->text(), hostile);
    // A tool tip has no text format to set, and Qt renders one that looks like markup as rich
    // text. The detail therefore has to be escaped, so "<img" arrives as "&lt;img".
    const QString tip = dialog.statusLabel()->toolTip();
    QVERIFY2(!tip.contains(QStringLiteral("<img")), qPrintable(tip));
    QVERIFY(tip.contains(QStringLiteral("&lt;img")));
}

// Blank text and the two generic words are replaced by the dialog's own wording with the last
// percent, so "升级中" after 40 shows "更新中 40%". Other text is trimmed and shown as given, without an
// added number: the 55% in the first row wins over the stored 10.
void TestUpdateDialogs::statusRule_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("percent sign kept") << 10 << " 下载 55% " << "下载 55%";
    QTest::newRow("升级中 after 40") << 40 << "升级中" << "更新中 40%";
    QTest::newRow("更新中 after 40") << 40 << "更新中" << "更新中 40%";
    QTest::newRow("empty, unknown percent") << -1 << "  " << "更新中";
    QTest::newRow("other text") << 40 << "正在校验" << "正在校验";
}

void TestUpdateDialogs::statusRule()
{
    QFETCH(int, percent);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    UpdateDownloadProgressDialog dialog(QStringLiteral("更新"), QStringLiteral("1.2.0"));
    // The percent has to be set before the text, because the generic wording is built from the
    // stored value.
    dialog.setProgress(percent);
    dialog.setStatusText(text);
    QCOMPARE(dialog.statusLabel()->text(), shown);
    dialog.showFailure(QString());
    // Once a failure is shown, later status texts are dropped, just as progress reports are.
    dialog.setStatusText(QStringLiteral("忽略"));
    QCOMPARE(dialog.statusLabel()->text(), QStringLiteral("更新失败"));
}

void TestUpdateDialogs::closingRules_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("closes");
    // Three states times three ways of closing give nine rows, named like "failure, escape". A
    // download that runs or has succeeded cannot be dismissed by these routes; after success the
    // action button is the way out, as successKeepsVersion() shows.
    for (const char *state : {"running", "success", "failure"}) {
        for (const char *how : {"escape", "closeButton", "system"}) {
            const bool closes = QLatin1String(state) == QLatin1String("failure");
            QTest::addRow("%s, %s", state, how) << QString::fromLatin1(state) << QString::fromLatin1(how) << closes;
        }
    }
}

void TestUpdateDialogs::closingRules()
{
    QFETCH(QString, state);
    QFETCH(QString, how);
    QFETCH(bool, closes);
    UpdateDownloadProgressDialog dialog(QStringLiteral("更新"), QStringLiteral("1.2.0"));
    if (state == QLatin1String("failure"))
        dialog.showFailure(QStringLiteral("detail"));
    else if (state == QLatin1String("success"))
        dialog.showSuccess(QStringLiteral("1.2.0"));
    // The spies are attached after the state is set, so they count only what the attempt to close
    // emits.
    QSignalSpy cancelled(&dialog, &UpdateDownloadProgressDialog::failureCancelled);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.closeButton()->isEnabled(), closes);
    if (how == QLatin1String("escape"))
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else if (how == QLatin1String("closeButton"))
        QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
    else
        dialog.close();
    QCOMPARE(dialog.isVisible(), !closes);
    // Closing from a failure reports the cancellation once, whichever route was taken. In the
    // other states the attempt must stay silent.
    QCOMPARE(cancelled.count(), closes ? 1 : 0);
    if (closes) {
        // One close must end the dialog once, even though Escape, the button and the window system
        // enter through different events. The first argument of finished() is the result code.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
        // Closing also clears the failure state, so the dialog does not still claim a failure
        // afterwards.
        QVERIFY(!dialog.isFailureShown());
    }
}

void TestUpdateDialogs::retryFromFailure()
{
    UpdateDownloadProgressDialog dialog(QStringLiteral("更新"), QStringLiteral("1.2.0"));
    // Progress starts at 70 so that the 0% expected after the retry proves a reset.
    dialog.setProgress(70);
    dialog.showFailure(QStringLiteral("  Connection refused  "));
    QCOMPARE(dialog.statusColor(), QStringLiteral("#FF0000"));
    // The detail is shown as a tool tip with its outer blanks removed, while the status label
    // keeps the general failure text.
    QCOMPARE(dialog.statusLabel()->toolTip(), QStringLiteral("Connection refused"));
    QCOMPARE(dialog.actionButton()->text(), QStringLiteral("重试"));
    QSignalSpy retry(&dialog, &UpdateDownloadProgressDialog::retryRequested);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Only a spy listens to retryRequested(), so every change checked below is made by the dialog
    // itself. It stays open and returns to Running, ready for a new download to report progress.
    dialog.actionButton()->click();
    QCOMPARE(retry.count(), 1);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.actionButton()->isVisibleTo(&dialog));
    QVERIFY(!dialog.closeButton()->isEnabled());
    QCOMPARE(dialog.statusLabel()->text(), QStringLiteral("更新中 0%"));
    // The old failure detail must go too, or hovering over the running status would still show it.
    QCOMPARE(dialog.statusLabel()->toolTip(), QString());
    QCOMPARE(dialog.statusColor(), QStringLiteral("#FFFFFF"));
    QCOMPARE(dialog.state(), UpdateDownloadProgressDialog::State::Running);
}

void TestUpdateDialogs::successKeepsVersion()
{
    UpdateDownloadProgressDialog dialog(QStringLiteral("更新"), QStringLiteral("1.2.0"));
    // Without a version, success keeps the current one and only changes the second line to say
    // that it is the latest.
    dialog.showSuccess(QString());
    QCOMPARE(dialog.versionsLabel()->text(), QStringLiteral("当前版本： v1.1.10\n已是最新版本"));
    QCOMPARE(dialog.actionButton()->text(), QStringLiteral("知道了"));
    QCOMPARE(dialog.statusLabel()->text(), QStringLiteral("更新成功"));
    // The bar is filled although it is hidden, so its value agrees with the state.
    QCOMPARE(dialog.progressBar()->value(), 100);
    QVERIFY(!dialog.progressBar()->isVisibleTo(&dialog));
    // A second call in the success state still updates the version, and normalizes "V1.2.0" to
    // "v1.2.0".
    dialog.showSuccess(QStringLiteral("V1.2.0"));
    QCOMPARE(dialog.currentVersion(), QStringLiteral("v1.2.0"));
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The same button that retries after a failure accepts the dialog after success.
    dialog.actionButton()->click();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
}

void TestUpdateDialogs::progressGrabs()
{
    // Pairs an output file with the calls that bring a new dialog into the state to be pictured.
    struct Shot
    {
        const char *file;
        std::function<void(UpdateDownloadProgressDialog &)> setUp;
    };
    const Shot shots[] = {
        {"update_progress_40.png", [](UpdateDownloadProgressDialog &d) { d.setProgress(40); }},
        {"update_progress_failed.png", [](UpdateDownloadProgressDialog &d) { d.showFailure(QStringLiteral("HTTP 500")); }},
        {"update_progress_succeeded.png", [](UpdateDownloadProgressDialog &d) { d.showSuccess(QStringLiteral("1.2.0")); }},
    };
    for (const Shot &shot : shots) {
        UpdateDownloadProgressDialog dialog(QStringLiteral("更新"), QStringLiteral("1.2.0"));
        dialog.setIcon(QPixmap(QStringLiteral(":/svgs/OTAupdate.svg")));
        // A QPixmap that cannot load its file is null and raises no error, so a missing resource
        // or SVG image plugin would otherwise only show as an empty spot in the pictures.
        QVERIFY(!dialog.iconLabel()->pixmap().isNull());
        shot.setUp(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Handles events still pending after exposure, so they cannot change the dialog between
        // the grab and the position checks.
        QCoreApplication::processEvents();
        const QImage image = dialog.grab().toImage();
        QVERIFY(image.save(galleryFile(shot.file)));
        // The size is the same in all three states, and it makes the fixed x of 194 below the
        // middle of the 388 pixels.
        QCOMPARE(image.size(), QSize(388, 374));
        QVERIFY(near(image.pixelColor(194, 6), QColor(0x19, 0x18, 0x28), 2));
        QCOMPARE(dialog.closeButton()->pos(), QPoint(388 - 20 - 20, 20));
        // The running state has a bar to sample, the other two an action button. At 40 percent
        // even a bar as wide as the dialog would be filled only to about x = 155, so x = 8 is
        // filled and x = 300 is track.
        if (QLatin1String(shot.file) == QLatin1String("update_progress_40.png")) {
            UpdateDownloadGradientBar *bar = dialog.progressBar();
            // Filled part from the left: blue; the rest is the faint track.
            QVERIFY(near(image.pixelColor(bar->mapTo(&dialog, QPoint(8, 6))), QColor(0x1F, 0xA2, 0xFF), 50));
            QVERIFY(near(image.pixelColor(bar->mapTo(&dialog, QPoint(300, 6))), QColor(44, 43, 58), 12));
        } else {
            QPushButton *action = dialog.actionButton();
            QVERIFY(action->isVisible());
            QVERIFY(near(image.pixelColor(action->mapTo(&dialog, QPoint(20, 22))), QColor(0x16, 0x5D, 0xFF), 60));
        }
    }
}

// Widgets need a full QApplication, which this macro sets up. The moc file is included because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestUpdateDialogs)
#include "tst_UpdateDialogs.moc"
