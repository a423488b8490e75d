// The profile edit dialogs and the avatar dialog: what each accepts and
// emits, the pending flag, the code countdown and the avatar file rules.

#include "ModalRun.h"

#include "account/AccountInputRules.h"
#include "account/CancelButton.h"
#include "account/ConfirmButton.h"
#include "account/dialogs/AccountRequestDialog.h"
#include "account/dialogs/ChangePasswordDialog.h"
#include "account/dialogs/EditAvatarDialog.h"
#include "account/dialogs/EditEmailDialog.h"
#include "account/dialogs/EditNicknameDialog.h"
#include "account/dialogs/EditPhoneDialog.h"
#include "account/profile/AvatarSource.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "standin/AvatarPictures.h"
#include "standin/StandinService.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The unit is a string and no QChar because an emoji takes a surrogate pair, two QChars.
QString repeat(const QString &unit, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += unit;
    return s;
}

// Writes `image` in `format` to `name` in `dir`, padded with zeros to
// `size` bytes when that is given.
QString writePicture(const QTemporaryDir &dir, const QString &name, const char *format, qint64 size = -1)
{
    const QString path = dir.filePath(name);
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(QColor(0x10, 0xA0, 0x30));
    if (!image.save(path, format))
        return QString();
    if (size >= 0) {
        QFile f(path);
        // A picture already larger than `size` cannot be padded down. Like the other failures this
        // gives an empty path, which avatarFileRules() checks first.
        if (!f.open(QIODevice::Append) || f.size() > size)
            return QString();
        // The PNG reader stops at the end of the picture and ignores the zeros, so only the file
        // size changes and the picture still loads.
        f.write(QByteArray(size - f.size(), '\0'));
    }
    return path;
}

// Closes the next modal box and keeps its text.
void closeNextBox(QString *text)
{
    // Call this before the step that opens the box: that step blocks, and the timer fires in the
    // box's own event loop. If no box comes up, `text` stays empty and the caller's comparison
    // fails. The string must outlive the timer.
    QTimer::singleShot(0, [text] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            *text = box->text();
            box->accept();
        }
    });
}

} // namespace

class TestEditDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void nicknameWeight_data();
    void nicknameWeight();
    void nicknameSubmit();
    void passwordSentTrimmed();
    void passwordPolicyAndFocus();
    void secondOkWhileSubmitting();
    void errorHiddenByTyping();
    void errorKeepsTheFieldsSpacing_data();
    void errorKeepsTheFieldsSpacing();
    void placeholderAtTwelvePixels();
    void emailCodeCountdown();
    void codeFailureAndCancel();
    void phoneSentAsDigits();
    void avatarFileRules_data();
    void avatarFileRules();
    void avatarWarningKeepsSelection();
    void previewAtDevicePixelRatio();
    void currentAvatarFromService();

private:
    // Holds the pictures of several tests, so each file needs a name of its own. The folder is
    // removed with the test object.
    QTemporaryDir m_dir;
    Standin::StandinService m_service;
};

// When a check fails here, Qt Test runs none of the tests, so the others can rely on the folder
// and the service.
void TestEditDialogs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_service.start());
}

// The rows fit a limit of 120, where an ASCII character weighs 5 and a Chinese one 12: 24 * 5 and
// 10 * 12 both come to exactly 120.
void TestEditDialogs::nicknameWeight_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    const QString cjk = QStringLiteral("汉");
    const QString pair = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("30 ASCII keep 24") << repeat("a", 30) << repeat("a", 24);
    QTest::newRow("11 CJK keep 10") << repeat(cjk, 11) << repeat(cjk, 10);
    // 2 * 12 + 19 * 5 = 119 still fits; one more "b" would make 124.
    QTest::newRow("2 CJK then 30 ASCII") << repeat(cjk, 2) + repeat("b", 30) << repeat(cjk, 2) + repeat("b", 19);
    QTest::newRow("surrogate pair counts 12") << repeat(pair, 11) << repeat(pair, 10);
    // 22 * 5 = 110 leaves 10, too little for the pair's 12. Both halves must go, as half a
    // surrogate pair is no character.
    QTest::newRow("pair after 23 ASCII is cut whole") << repeat("c", 22) + pair << repeat("c", 22);
}

void TestEditDialogs::nicknameWeight()
{
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    EditNicknameDialog dialog{QString()};
    // insert() puts the text in at the cursor, as a paste does, so the limit is tested on an edit
    // in the field.
    dialog.nicknameEdit->insert(pasted);
    QCOMPARE(dialog.nicknameEdit->text(), kept);
    // A name given at construction meets the same limit, but is trimmed first. Otherwise the
    // blanks would use up weight and fewer characters would remain.
    EditNicknameDialog initial("  " + pasted + "  ");
    QCOMPARE(initial.nicknameEdit->text(), kept);
}

void TestEditDialogs::nicknameSubmit()
{
    EditNicknameDialog dialog(" 旧名 ");
    QCOMPARE(dialog.nickname(), QString("旧名"));
    // The lambda drives the dialog while it is open. A failing QVERIFY inside returns from the
    // lambda only, not from the test.
    const int result = ModalRun::exec(dialog, [&] {
        dialog.nicknameEdit->setText("   ");
        // A name of blanks must not close the dialog; the next click, with a real name, does.
        dialog.confirmButton->click();
        QVERIFY(dialog.isVisible());
        dialog.nicknameEdit->setText(" 新名字 ");
        dialog.confirmButton->click();
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dialog.nickname(), QString("新名字"));
}

void TestEditDialogs::passwordSentTrimmed()
{
    ChangePasswordDialog dialog;
    QSignalSpy sent(&dialog, &ChangePasswordDialog::modifyPasswordSubmitted);
    dialog.oldPasswordEdit->setText(" old123 ");
    dialog.newPasswordEdit->setText("abc123 ");
    // click() also works on a button that was never shown, so this test needs no window.
    dialog.confirmButton->click();
    QCOMPARE(sent.count(), 1);
    // The text that passed the policy is the text sent.
    QCOMPARE(sent.at(0), (QList<QVariant>{"old123", "abc123"}));
}

void TestEditDialogs::passwordPolicyAndFocus()
{
    ChangePasswordDialog dialog;
    QSignalSpy sent(&dialog, &ChangePasswordDialog::modifyPasswordSubmitted);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // focusWidget() is null while no window of the application is active, and activation takes a
    // moment; hence the waiting comparisons below.
    dialog.activateWindow();
    dialog.newPasswordEdit->setText("abc123");
    dialog.confirmButton->click();
    // The checks run in order: first the old password, then the new one, each taking the focus
    // when blank, and the policy last.
    QTRY_COMPARE(QApplication::focusWidget(), dialog.oldPasswordEdit);
    dialog.oldPasswordEdit->setText("x");
    dialog.newPasswordEdit->setText("   ");
    dialog.confirmButton->click();
    QTRY_COMPARE(QApplication::focusWidget(), dialog.newPasswordEdit);
    // Both fields are filled now, so what stops this one is the policy: the password starts with a
    // digit.
    dialog.newPasswordEdit->setText("1abcdef");
    dialog.confirmButton->click();
    // Counts over all three clicks: none of them may send.
    QCOMPARE(sent.count(), 0);
    QVERIFY(!dialog.errorLabel->isHidden());
    QCOMPARE(dialog.errorLabel->text(), passwordPolicyMessage());
}

void TestEditDialogs::secondOkWhileSubmitting()
{
    ChangePasswordDialog password;
    EditEmailDialog email;
    EditPhoneDialog phone;
    QSignalSpy passwordSent(&password, &ChangePasswordDialog::modifyPasswordSubmitted);
    QSignalSpy emailSent(&email, &EditEmailDialog::modifyEmailSubmitted);
    QSignalSpy phoneSent(&phone, &EditPhoneDialog::modifyPhoneSubmitted);
    // All input is valid, so the pending flag alone can hold back the clicks that follow.
    password.oldPasswordEdit->setText("old123");
    password.newPasswordEdit->setText("new123");
    email.emailEdit->setText("a@b.cn");
    email.codeEdit->setText("1234");
    phone.phoneEdit->setText("13800138000");
    phone.codeEdit->setText("1234");

    for (QDialog *d : {static_cast<QDialog *>(&password), static_cast<QDialog *>(&email),
                       static_cast<QDialog *>(&phone)}) {
        // The downcast from QDialog holds because the three classes all derive from
        // AccountRequestDialog; a dialog of another base must not join this list.
        static_cast<AccountRequestDialog *>(d)->setSubmitting(true);
    }
    password.confirmButton->click();
    email.confirmButton->click();
    phone.confirmButton->click();
    QCOMPARE(passwordSent.count() + emailSent.count() + phoneSent.count(), 0);

    // The main window's answer ends the pending state; a retry goes out.
    password.setSubmitting(false);
    email.setSubmitting(false);
    phone.setSubmitting(false);
    password.confirmButton->click();
    email.confirmButton->click();
    phone.confirmButton->click();
    QCOMPARE(passwordSent.count(), 1);
    QCOMPARE(emailSent.at(0), (QList<QVariant>{"a@b.cn", "1234"}));
    QCOMPARE(phoneSent.count(), 1);

    // Cancel forgets a pending request.
    email.setSubmitting(true);
    email.reject();
    QVERIFY(!email.submitting);
}

void TestEditDialogs::errorHiddenByTyping()
{
    EditEmailDialog dialog;
    dialog.setErrorText("  验证码错误  ");
    QCOMPARE(dialog.errorLabel->text(), QString("验证码错误"));
    QVERIFY(!dialog.errorLabel->isHidden());
    // setText() emits textChanged but not textEdited, so a dialog listening to textEdited alone
    // would fail here. Each of the two fields has to clear the message.
    dialog.codeEdit->setText("1");
    QVERIFY(dialog.errorLabel->isHidden());
    dialog.setErrorText("x");
    dialog.emailEdit->setText("b");
    QVERIFY(dialog.errorLabel->isHidden());
    dialog.setErrorText("   ");
    QVERIFY(dialog.errorLabel->text().isEmpty());
}

void TestEditDialogs::errorKeepsTheFieldsSpacing_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("password") << 0;
    QTest::newRow("email") << 1;
    QTest::newRow("phone") << 2;
}

void TestEditDialogs::errorKeepsTheFieldsSpacing()
{
    QFETCH(int, which);
    // The base class is enough, as the test uses only what the three dialogs share: setErrorText()
    // and errorLabel.
    std::unique_ptr<AccountRequestDialog> dialog;
    if (which == 0)
        dialog = std::make_unique<ChangePasswordDialog>();
    else if (which == 1)
        dialog = std::make_unique<EditEmailDialog>();
    else
        dialog = std::make_unique<EditPhoneDialog>();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // The fields and buttons, top to bottom, as laid out without an error.
    QList<QWidget *> parts;
    // Leaves out the error label and any container around it, since those are the parts allowed to
    // change.
    for (QWidget *w : dialog->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible() && w != dialog->errorLabel && !w->isAncestorOf(dialog->errorLabel))
            parts << w;
    // findChildren() follows the order of creation, not the place on screen, and the last check
    // below depends on the order from top to bottom.
    std::sort(parts.begin(), parts.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    QList<QRect> before;
    for (QWidget *w : parts)
        before << w->geometry();
    dialog->setErrorText(QStringLiteral("验证码错误"));
    QVERIFY(dialog->layout());
    // Recomputes the layout now. It would otherwise wait for an event, and the comparison would
    // see the old geometry whatever the error did.
    dialog->layout()->activate();
    QList<QRect> after;
    for (QWidget *w : parts)
        after << w->geometry();
    // Nothing moves; the error line sits between the last field and the
    // buttons, overlapping neither.
    QCOMPARE(after, before);
    // The label may sit inside a container, so its corner is mapped to the dialog, whose
    // coordinates the other rectangles use.
    const QRect error(dialog->errorLabel->mapTo(dialog.get(), QPoint(0, 0)), dialog->errorLabel->size());
    // At least one line of text must fit: a label squeezed flat would overlap nothing and still be
    // unreadable.
    QVERIFY(error.height() >= dialog->errorLabel->fontMetrics().height());
    for (const QRect &r : after)
        QVERIFY2(!r.intersects(error), qPrintable(QStringLiteral("%1 %2").arg(r.y()).arg(error.y())));
    // The two buttons are last in the sorted list, so size() - 3 is the lowest part above them.
    QVERIFY(error.top() > after.at(after.size() - 3).bottom());
}

void TestEditDialogs::placeholderAtTwelvePixels()
{
    EditEmailDialog email;
    EditPhoneDialog phone;
    EditNicknameDialog nickname{QString()};
    for (QLineEdit *edit : {email.emailEdit, email.codeEdit, phone.phoneEdit, nickname.nicknameEdit}) {
        QCOMPARE(edit->font().pixelSize(), 12);
        // QColor takes 0x888A9E as an opaque RGB value, the same grey that the test of the shared
        // styles expects.
        QCOMPARE(edit->palette().color(QPalette::PlaceholderText), QColor(0x888A9E));
        edit->setText("1");
        QCOMPARE(edit->font().pixelSize(), 14);
    }
}

void TestEditDialogs::emailCodeCountdown()
{
    EditEmailDialog dialog;
    QSignalSpy codes(&dialog, &EditEmailDialog::sendVerificationRequested);
    // No address has been typed yet, so there is nothing to send a code to.
    QVERIFY(!dialog.getCodeButton->isEnabled());
    dialog.emailEdit->setText(" new@mail.cn ");
    QVERIFY(dialog.getCodeButton->isEnabled());
    dialog.getCodeButton->click();
    QCOMPARE(codes.count(), 1);
    // The signal carries the trimmed address.
    QCOMPARE(codes.at(0).at(0).toString(), QString("new@mail.cn"));
    QVERIFY(dialog.getCodeButton->isEnabled()); // until the service answers

    // At 5 ms the 60 ticks take about 0.3 s instead of a minute. Starting the countdown must keep
    // this interval, or the wait of 10 s below runs out.
    dialog.countdownTimer->setInterval(5); // the ticks, not the seconds, matter here
    dialog.onSendCodeSucceeded();
    QVERIFY(!dialog.getCodeButton->isEnabled());
    QCOMPARE(dialog.getCodeButton->text(), QString("60s"));
    QCOMPARE(dialog.countdownRemaining, 60);
    // Editing the address re-evaluates the button, and even a valid address must not enable it
    // while the countdown runs.
    dialog.emailEdit->setText("other@mail.cn");
    QVERIFY(!dialog.getCodeButton->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(dialog.getCodeButton->text(), QString("获取验证码"), 10000);
    QCOMPARE(dialog.countdownRemaining, 0);
    // The button comes back because the address now in the field is valid.
    QVERIFY(dialog.getCodeButton->isEnabled());
    QVERIFY(!dialog.countdownTimer->isActive());
}

void TestEditDialogs::codeFailureAndCancel()
{
    EditPhoneDialog dialog;
    dialog.phoneEdit->setText("13800138000");
    dialog.onSendCodeSucceeded();
    // The failure ends the countdown at once, so the user can ask again without waiting out the 60
    // seconds.
    dialog.onSendCodeFailed(2009, "ignored");
    QVERIFY(!dialog.countdownTimer->isActive());
    QVERIFY(dialog.getCodeButton->isEnabled());
    QCOMPARE(dialog.getCodeButton->text(), QString("获取验证码"));
    QVERIFY(dialog.errorLabel->isHidden()); // the main window shows the text

    const int result = ModalRun::exec(dialog, [&] {
        dialog.onSendCodeSucceeded();
        dialog.setErrorText("失败");
        // Cancelling in the middle of a countdown with an error showing has to reset both, so that
        // the same dialog can be opened again in its initial state.
        dialog.cancelButton->click();
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(!dialog.countdownTimer->isActive());
    QCOMPARE(dialog.getCodeButton->text(), QString("获取验证码"));
    QVERIFY(dialog.getCodeButton->isEnabled());
    QVERIFY(dialog.errorLabel->isHidden());
}

void TestEditDialogs::phoneSentAsDigits()
{
    EditPhoneDialog dialog;
    QSignalSpy codes(&dialog, &EditPhoneDialog::sendVerificationRequested);
    QSignalSpy sent(&dialog, &EditPhoneDialog::modifyPhoneSubmitted);
    dialog.phoneEdit->setText("12800138000");
    // A number starting with 12 is refused, for the code request as well as for the submission.
    QVERIFY(!dialog.getCodeButton->isEnabled());
    dialog.confirmButton->click();
    QCOMPARE(sent.count(), 0);
    // The digits are 8613800138000; without the 86 they give 13800138000. Both signals must carry
    // this form, so that the code belongs to the number being submitted.
    dialog.phoneEdit->setText(" +86 138-0013-8000 ");
    dialog.getCodeButton->click();
    QCOMPARE(codes.at(0).at(0).toString(), QString("13800138000"));
    dialog.confirmButton->click();
    QCOMPARE(sent.count(), 0); // no code yet
    // The blanks around the code are dropped before it is sent.
    dialog.codeEdit->setText(" 654321 ");
    dialog.confirmButton->click();
    QCOMPARE(sent.at(0), (QList<QVariant>{"13800138000", "654321"}));
}

void TestEditDialogs::avatarFileRules_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    // The suffix is accepted but the content is no picture, so a check by name alone would let it
    // through.
    QFile text(m_dir.filePath("notes.png"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture\n");
    text.close();
    // The limit is inclusive: exactly kMaxFileBytes passes and one byte more fails.
    QTest::newRow("exactly 2 MB") << writePicture(m_dir, "exact.png", "PNG", EditAvatarDialog::kMaxFileBytes) << true;
    QTest::newRow("one byte more") << writePicture(m_dir, "over.png", "PNG", EditAvatarDialog::kMaxFileBytes + 1)
                                   << false;
    QTest::newRow("upper-case JPEG") << writePicture(m_dir, "X.JPEG", "JPEG") << true;
    QTest::newRow("jpg") << writePicture(m_dir, "small.jpg", "JPEG") << true;
    // The content is a PNG that loads, so it is the suffix that rules it out.
    QTest::newRow("gif suffix") << writePicture(m_dir, "picture.gif", "PNG") << false;
    QTest::newRow("text named .png") << text.fileName() << false;
    QTest::newRow("folder") << m_dir.path() << false;
    QTest::newRow("missing") << m_dir.filePath("missing.png") << false;
}

void TestEditDialogs::avatarFileRules()
{
    QFETCH(QString, path);
    QFETCH(bool, valid);
    // An empty path means the picture could not be written; rows that expect a refusal would then
    // pass for the wrong reason.
    QVERIFY(!path.isEmpty());
    QPixmap picture;
    QCOMPARE(validateImageFile(path, nullptr, &picture), valid);
    // The picture is handed out exactly when the file is accepted.
    QCOMPARE(!picture.isNull(), valid);
}

void TestEditDialogs::avatarWarningKeepsSelection()
{
    const QString good = writePicture(m_dir, "good.png", "PNG");
    const QString big = writePicture(m_dir, "big.png", "PNG", EditAvatarDialog::kMaxFileBytes + 1);
    EditAvatarDialog dialog{QString()};
    QVERIFY(!dialog.confirmButton->isEnabled());
    // A blank path is ignored without a warning box, which would block the test here.
    dialog.setSelectedFile("   ");
    QVERIFY(dialog.selectedFilePath().isEmpty());
    dialog.setSelectedFile(good);
    QCOMPARE(dialog.selectedFilePath(), good);
    QVERIFY(dialog.confirmButton->isEnabled());

    QString warning;
    // Queued first, because setSelectedFile() does not return until the warning box is closed.
    closeNextBox(&warning);
    dialog.setSelectedFile(big);
    QCOMPARE(warning, QString("文件大小不能超过 2MB"));
    QCOMPARE(dialog.selectedFilePath(), good);

    // A chooser cancelled from the preview keeps the selection too.
    QTimer::singleShot(200, [] {
        // The click below returns only after the chooser has closed, so closing it is left to a
        // timer that fires in the chooser's event loop.
        if (QWidget *chooser = QApplication::activeModalWidget())
            chooser->close();
    });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.previewLabel, Qt::LeftButton);
    QCOMPARE(dialog.selectedFilePath(), good);
}

void TestEditDialogs::previewAtDevicePixelRatio()
{
    const QPixmap source(AvatarSource::defaultAvatarPath());
    // The size is in logical pixels: 72 at a ratio of 2.0 makes 144 real ones.
    const QPixmap sharp = AvatarSource::makeRoundPixmap(source, 72, 2.0);
    QCOMPARE(sharp.size(), QSize(144, 144));
    QCOMPARE(sharp.devicePixelRatio(), 2.0);
    QCOMPARE(sharp.deviceIndependentSize(), QSizeF(72, 72));
    // A ratio below 1 counts as 1, so the result is 72 pixels and not 36.
    QCOMPARE(AvatarSource::makeRoundPixmap(source, 72, 0.5).size(), QSize(72, 72));
    QVERIFY(AvatarSource::makeRoundPixmap(source, 0, 1).isNull());
    QVERIFY(AvatarSource::makeRoundPixmap(QPixmap(), 72, 1).isNull());
    // Round: the corners stay transparent.
    QCOMPARE(sharp.toImage().pixelColor(2, 2).alpha(), 0);

    // Run once more under QT_SCALE_FACTOR=2 (ctest tst_editdialogs_dpr2).
    EditAvatarDialog dialog{QString()};
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Taken from the label once it is on screen, so the expected size follows the display: 72
    // pixels at 1.0, 90 at 1.25.
    const qreal ratio = dialog.previewLabel->devicePixelRatioF();
    if (qEnvironmentVariableIntValue("QT_SCALE_FACTOR") == 2)
        QCOMPARE(ratio, 2.0);
    dialog.setSelectedFile(writePicture(m_dir, "ratio.png", "PNG"));
    const QPixmap preview = dialog.previewLabel->pixmap();
    QCOMPARE(preview.size(), QSize(qRound(72 * ratio), qRound(72 * ratio)));
    QCOMPARE(preview.deviceIndependentSize(), QSizeF(72, 72));
}

void TestEditDialogs::currentAvatarFromService()
{
    const QUrl url = Standin::publishAvatar(m_service, "current", 64, 0xD02060);
    QString upper = url.toString();
    // The scheme of a URL ignores case, so the dialog must load this address like the lower-case
    // one.
    upper.replace(0, 4, "HTTP");
    {
        // The inner block ends this dialog before the second half starts counting requests.
        EditAvatarDialog dialog(upper);
        // The download is asynchronous, hence the wait. (36, 36) lies within the circle at a ratio
        // of 1 and also at 2, where the preview is 144 pixels wide.
        QTRY_COMPARE(dialog.previewLabel->pixmap().toImage().pixelColor(36, 36), QColor(0xD02060));
    }
    // A file picked while the old avatar is still coming keeps its preview.
    m_service.setFault(url.path(), Standin::Fault::delay(300), 1);
    // Read before the dialog exists, since its constructor may already send the request.
    const int before = m_service.requestCount(url.path());
    EditAvatarDialog dialog(url.toString());
    dialog.setSelectedFile(writePicture(m_dir, "picked.png", "PNG"));
    // Makes sure the old avatar was really requested; without a late answer on its way the final
    // comparison would prove nothing.
    QTRY_COMPARE(m_service.requestCount(url.path()), before + 1);
    // Twice the delay of 300 ms, so the old picture has had time to arrive and replace the picked
    // one if nothing prevents it.
    QTest::qWait(600);
    // The colour that writePicture() fills in. PNG is lossless, so an exact comparison works.
    QCOMPARE(dialog.previewLabel->pixmap().toImage().pixelColor(36, 36), QColor(0x10, 0xA0, 0x30));
}

QTEST_MAIN(TestEditDialogs)
#include "tst_EditDialogs.moc"
