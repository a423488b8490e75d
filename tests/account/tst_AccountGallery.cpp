// Pictures of the account pages for a person to look at, written to the
// build folder (gallery/account), each checked at a few sample pixels.

#include "account/dialogs/ChangePasswordDialog.h"
#include "account/dialogs/EditAvatarDialog.h"
#include "account/dialogs/EditEmailDialog.h"
#include "account/dialogs/EditNicknameDialog.h"
#include "account/dialogs/EditPhoneDialog.h"
#include "account/login/AuthGradientCapsuleButton.h"
#include "account/login/CustomLoginWindow.h"
#include "account/login/LoginAgreementCheck.h"
#include "account/login/LoginGradientButton.h"
#include "account/login/LoginTabButton.h"
#include "account/login/widgetForgotpassMoudle.h"
#include "account/login/widgetLoginMoudle.h"
#include "account/login/widgetRegisterMoudle.h"
#include "account/profile/CustomUserProfilePage.h"
#include "account/profile/UserAccountMenuPopup.h"
#include "ui/PixelCheck.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "standin/AvatarPictures.h"
#include "standin/StandinService.h"

#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Colours the samples are compared with; the number passed to near() beside them is the tolerance.
const QColor kPanel(0x14, 0x15, 0x23);
const QColor kField(0x25, 0x26, 0x38);
const QColor kBlue(0x16, 0x5D, 0xFF);
const QColor kRed(0xF5, 0x3F, 0x3F);

// Shows the widget, lets it paint for a moment, then grabs it and writes the picture as NAME.png.
// The widget stays shown, so a test can change it and shoot it again under another name. A null
// image means that the window never got exposed.
QImage shoot(QWidget *widget, const QString &name)
{
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget))
        return QImage();
    QTest::qWait(20);
    const QImage image = widget->grab().toImage();
    QDir().mkpath(QStringLiteral(KAVRO_GALLERY_DIR "/account"));
    image.save(QStringLiteral(KAVRO_GALLERY_DIR "/account/%1.png").arg(name));
    return image;
}

// `local` is in w's own coordinates and `image` must be a grab of `root`. The mapped point is used
// directly as a pixel index, so this relies on one image pixel per widget unit.
QColor at(const QImage &image, QWidget *root, QWidget *w, QPoint local)
{
    return image.pixelColor(w->mapTo(root, local));
}

// Whether some pixel of `w`'s rectangle is near `colour` (text samples).
bool anyNear(const QImage &image, QWidget *root, QWidget *w, QColor colour, int tolerance)
{
    // Where glyphs fall depends on the font, so the whole rectangle is searched instead of one
    // fixed point. QRect's bottom and right are inclusive, hence the <= in the loops.
    const QRect r(w->mapTo(root, QPoint(0, 0)), w->size());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (near(image.pixelColor(x, y), colour, tolerance))
                return true;
    return false;
}

} // namespace

// Each slot builds its own widgets and saves its pictures before checking their pixels; the slots
// share only the service and the temporary folder.
class TestAccountGallery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void loginPage_data();
    void loginPage();
    void registerAndForgotWithError();
    void profilePage();
    void accountMenu();
    void editDialogs();
    void avatarDialog();

private:
    Standin::StandinService m_service;
    // Holds the cache and the picture picked in avatarDialog; removed together with the test
    // object.
    QTemporaryDir m_dir;
};

void TestAccountGallery::initTestCase()
{
    // The labels are Chinese, so without such a font the pictures would be worthless. A failure in
    // initTestCase keeps the other slots from running.
    QVERIFY2(!QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty(), "no Chinese font");
    QVERIFY(m_service.start());
    // Set before any page exists, so that whatever is cached under this variable goes to the
    // temporary folder and not to the user's own cache.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.path()));
}

void TestAccountGallery::loginPage_data()
{
    // The number is an index into `tabs` in loginPage, and the row's name ends up in the picture's
    // file name, such as login_phone.png.
    QTest::addColumn<int>("tab");
    QTest::newRow("phone") << 0;
    QTest::newRow("email") << 1;
    QTest::newRow("guest") << 2;
}

void TestAccountGallery::loginPage()
{
    QFETCH(int, tab);
    CustomLoginWindow window;
    widgetLoginMoudle *page = window.loginPage;
    QAbstractButton *tabs[] = {page->phoneTab, page->emailTab, page->guestTab};
    QTest::mouseClick(tabs[tab], Qt::LeftButton);
    const QImage image = shoot(&window, QStringLiteral("login_%1").arg(QTest::currentDataTag()));
    QVERIFY(!image.isNull());
    QVERIFY(near(image.pixelColor(12, 300), kPanel, 2));
    QCOMPARE(image.pixelColor(1, 1).alpha(), 0); // the rounded corner is see-through
    // The chosen tab's underline is blue, the others' dark.
    for (int i = 0; i < 3; ++i)
        QVERIFY(near(at(image, &window, tabs[i], QPoint(40, 29)), i == tab ? kBlue : QColor(0x2A2B3F), 10));
    // The button runs from blue to red. Both samples lie a little inside its ends, where the
    // gradient has already begun to mix, hence the wide tolerance.
    QVERIFY(near(at(image, &window, page->loginButton, QPoint(8, 22)), kBlue, 40));
    QVERIFY(near(at(image, &window, page->loginButton, QPoint(235, 22)), kRed, 40));
    // The guest tab shows a red hint and no agreement box, so the field checks below apply to the
    // phone and email tabs only.
    if (tab == 2) {
        QVERIFY(anyNear(image, &window, page->guestHintLabel, kRed, 30));
        QVERIFY(page->agreementCheck->isHidden());
        return;
    }
    // Sampled close to the right edge, to read the field's fill and not its text.
    QVERIFY(near(at(image, &window, page->accountEdit, QPoint(page->accountEdit->width() - 4, 22)), kField, 2));
    QVERIFY(near(at(image, &window, page->agreementCheck, QPoint(5, 2)), QColor(0x25, 0x80, 0xFF), 30));
    QCOMPARE(page->areaCodeLabel->isVisible(), tab == 0);
}

void TestAccountGallery::registerAndForgotWithError()
{
    CustomLoginWindow window;
    // Emitting the signal stands for a click on the link, whose place inside the label depends on
    // the font.
    emit window.loginPage->registerLink->linkActivated(" ");
    widgetRegisterMoudle *reg = window.registerPage;
    reg->accountEdit->setText("13800138000");
    // Puts the button into its counting state without a code being requested. The colour expected
    // of it below is 60 % kBlue over 40 % kPanel: red 0.6 * 22 + 0.4 * 20 = 21, green 64, blue
    // 167.
    window.onVerifyCodeSendSuccess(1);
    // The password is empty as well, so the text expected next also pins down that the code is
    // checked first.
    reg->registerButton->click(); // no code: its error
    QCOMPARE(reg->errorLabel->text(), QString("验证码不能为空"));
    QImage image = shoot(&window, "register_error");
    QVERIFY(anyNear(image, &window, reg->errorLabel, QColor(0xFF, 0x6B, 0x6B), 30));
    // The counting capsule shows the brand gradient at 60 % over the panel.
    QVERIFY(near(at(image, &window, reg->getCodeButton, QPoint(6, 22)), QColor(21, 64, 167), 30));
    QVERIFY(near(at(image, &window, reg->passwordEdit, QPoint(300, 22)), kField, 2));

    window.switchToForgotPasswordPage();
    widgetForgotpassMoudle *forgot = window.forgotPage;
    forgot->getCodeButton->click(); // no account: its error
    QCOMPARE(forgot->errorLabel->text(), QString("账号不能为空"));
    image = shoot(&window, "forgot_error");
    QVERIFY(anyNear(image, &window, forgot->errorLabel, QColor(0xFF, 0x6B, 0x6B), 30));
    QVERIFY(anyNear(image, &window, forgot->titleLabel, Qt::white, 20));
    // Full kBlue shows that the refused click started no countdown: the counting colour has 167 in
    // blue against 255 here, far beyond the tolerance.
    QVERIFY(near(at(image, &window, forgot->getCodeButton, QPoint(6, 22)), kBlue, 40));
}

void TestAccountGallery::profilePage()
{
    // The picture is a single colour, so one sample in the middle of the avatar is enough to
    // recognise it.
    const QUrl avatar = Standin::publishAvatar(m_service, "gallery", 200, 0xF0A020);
    CustomUserProfilePage page;
    page.resize(1000, 620);
    page.setNickname("星河旅人");
    page.setPhone("13800138000");
    page.setEmail("");
    page.setEmailEditable(false); // a phone account
    page.setAvatarUrl(avatar.toString());
    // The avatar arrives through the event loop; a shot taken before it is in the cache could miss
    // it.
    QTRY_VERIFY(page.avatarCache.contains(avatar.toString()));
    const QImage image = shoot(&page, "profile_logged_in");
    QVERIFY(near(image.pixelColor(5, 5), QColor(0x22, 0x22, 0x22), 2));
    QVERIFY(near(at(image, &page, page.avatarLabel, QPoint(60, 60)), QColor(0xF0A020), 4));
    // The label's corner shows the page's background, which proves that the avatar is clipped to a
    // round shape.
    QCOMPARE(at(image, &page, page.avatarLabel, QPoint(3, 3)), QColor(0x22, 0x22, 0x22));
    // The row's background belongs to the label's parent; y = 4 keeps the sample near the row's
    // top edge, away from the text.
    QWidget *row = page.nicknameValueLabel->parentWidget();
    QVERIFY(near(at(image, &page, row, QPoint(200, 4)), QColor(0x1A, 0x1A, 0x1B), 2));
    // The email button must have the grey disabled look after setEmailEditable(false), while the
    // phone button at the same spot must not.
    QVERIFY(near(at(image, &page, page.emailModifyButton, QPoint(47, 3)), QColor(0x35, 0x35, 0x35), 6));
    QVERIFY(!near(at(image, &page, page.phoneModifyButton, QPoint(47, 3)), QColor(0x35, 0x35, 0x35), 6));
    QVERIFY(anyNear(image, &page, page.nicknameValueLabel, QColor(0xE4, 0xE4, 0xE4), 12));
}

void TestAccountGallery::accountMenu()
{
    QWidget host;
    host.resize(700, 400);
    host.setStyleSheet("background: #2A2A2A;");
    // Declared after its parent so that it is destroyed first; otherwise the host would delete an
    // object that lives on the stack.
    UserAccountMenuPopup popup(&host);
    popup.setEditEmailEnabled(false);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    popup.popup(nullptr);
    QImage image = shoot(&popup, "menu_account");
    QCOMPARE(image.size(), QSize(200, 225));
    QVERIFY(near(image.pixelColor(20, 5), kPanel, 2));
    // The one-pixel separator at y = 37 lies across two pixel rows.
    const QColor halfLine(0x1F, 0x20, 0x31);
    // Each row is half covered, so the expected colour is midway between kPanel (20, 21, 35) and
    // (42, 43, 63), the dark line colour also used on the login page: (31, 32, 49).
    QVERIFY(near(image.pixelColor(100, 36), halfLine, 6) && near(image.pixelColor(100, 37), halfLine, 6));
    // The outline is sampled at half height, 225 / 2 = 112, on the outermost columns. Edge pixels
    // are blended, so the tolerance is wide.
    QVERIFY(near(image.pixelColor(0, 112), kBlue, 60));
    QVERIFY(near(image.pixelColor(199, 112), kRed, 60));
    // Row 3 is the email entry switched off above. Its text must contain the dim colour and
    // nowhere the bright one, so a row painted partly as enabled fails too.
    const QRect disabled = popup.rowBand(3);
    bool dim = false, bright = false;
    for (int x = disabled.left(); x < disabled.right(); ++x)
        for (int y = disabled.top(); y < disabled.bottom(); ++y) {
            dim = dim || near(image.pixelColor(x, y), QColor(0x4B, 0x4D, 0x5D), 8);
            bright = bright || near(image.pixelColor(x, y), QColor(0x88, 0x8A, 0x9E), 8);
        }
    QVERIFY(dim && !bright);

    // The mode changes while the popup is open, and the new height shows that it resized itself.
    popup.setMode(UserAccountMenuPopup::Guest);
    image = shoot(&popup, "menu_guest");
    QCOMPARE(image.size(), QSize(200, 77));
    QVERIFY(near(image.pixelColor(100, 37), halfLine, 6));
    QVERIFY(near(image.pixelColor(20, 60), kPanel, 2));
    popup.dismiss();
}

void TestAccountGallery::editDialogs()
{
    EditNicknameDialog nickname("星河旅人");
    ChangePasswordDialog password;
    // Set before the shots, so the error is in the saved picture and in the separate grab at the
    // end.
    password.setErrorText("原始密码输入错误");
    EditEmailDialog email;
    email.emailEdit->setText("new@mail.cn");
    EditPhoneDialog phone;
    phone.phoneEdit->setText("13800138000");
    // Calls the success handler directly, which starts the countdown without a request to the
    // service.
    phone.onSendCodeSucceeded();
    // What the shared checks need from each dialog. The pointers only borrow widgets of the
    // dialogs above. For the phone dialog the field is the edit's parent, which is the widget that
    // paints the fill.
    struct Shot
    {
        QDialog *dialog;
        const char *name;
        QPushButton *cancel, *ok;
        QWidget *field;
    } shots[] = {
        {&nickname, "edit_nickname", nickname.cancelButton, nickname.confirmButton, nickname.nicknameEdit},
        {&password, "edit_password", password.cancelButton, password.confirmButton, password.oldPasswordEdit},
        {&email, "edit_email", email.cancelButton, email.confirmButton, email.emailEdit},
        {&phone, "edit_phone", phone.cancelButton, phone.confirmButton, phone.phoneEdit->parentWidget()},
    };
    for (const Shot &s : shots) {
        const QImage image = shoot(s.dialog, s.name);
        // The dialog's name is the failure message, since the loop shares these lines. A failed
        // check leaves the slot, so the dialogs after it get no picture.
        QVERIFY2(near(image.pixelColor(10, 150), kPanel, 2), s.name);
        QVERIFY2(near(at(image, s.dialog, s.ok, QPoint(10, 22)), kBlue, 40), s.name);
        QVERIFY2(near(at(image, s.dialog, s.cancel, QPoint(58, 22)), kPanel, 4), s.name);
        // The outline ring: blue at its left end, red at its right.
        const QColor left = at(image, s.dialog, s.cancel, QPoint(1, 22));
        const QColor right = at(image, s.dialog, s.cancel, QPoint(s.cancel->width() - 2, 22));
        // The thin ring blends with the panel, so the channels are compared with each other
        // instead of with a fixed colour. Bare panel would fail both: its blue leads its red by
        // only 35 - 20 = 15.
        QVERIFY2(left.blue() > left.red() + 40 && right.red() > right.blue() + 20, s.name);
        QVERIFY2(near(at(image, s.dialog, s.field, QPoint(s.field->width() - 6, 22)), kField, 2), s.name);
    }
    // The phone dialog's counting button is the pale disabled capsule.
    QVERIFY(!phone.getCodeButton->isEnabled());
    QVERIFY(anyNear(phone.grab().toImage(), &phone, phone.getCodeButton, QColor(0x2C, 0x2D, 0x39), 8));
    const QImage withError = password.grab().toImage();
    QVERIFY(anyNear(withError, &password, password.errorLabel, QColor(0xFF, 0x6B, 0x6B), 30));
}

void TestAccountGallery::avatarDialog()
{
    const QString file = m_dir.filePath("mine.png");
    // Wider than high and of one colour, so the preview's middle has the same colour however the
    // picture is scaled or cropped.
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0xB0, 0xE0));
    QVERIFY(picture.save(file));
    // The braces matter: with parentheses this line would declare a function.
    EditAvatarDialog dialog{QString()};
    QImage image = shoot(&dialog, "edit_avatar_empty");
    QVERIFY(near(image.pixelColor(10, 120), Qt::black, 2));
    // With no picture chosen the confirm button is grey; the last check samples the same point to
    // show that choosing one changes it.
    QVERIFY(near(at(image, &dialog, dialog.confirmButton, QPoint(56, 4)), QColor(0x3A, 0x3A, 0x3A), 3));
    // Hands over the path directly, so no file chooser has to be driven.
    dialog.setSelectedFile(file);
    image = shoot(&dialog, "edit_avatar_picked");
    QVERIFY(near(at(image, &dialog, dialog.previewLabel, QPoint(36, 36)), QColor(0x20, 0xB0, 0xE0), 4));
    // The preview is round too: its corner keeps the dialog's black.
    QCOMPARE(at(image, &dialog, dialog.previewLabel, QPoint(1, 1)), QColor(Qt::black));
    QVERIFY(!near(at(image, &dialog, dialog.confirmButton, QPoint(56, 4)), QColor(0x3A, 0x3A, 0x3A), 3));
}

// Supplies main() with a QApplication, which widgets need. The moc include has to follow the
// class, because Q_OBJECT is used in a .cpp file.
QTEST_MAIN(TestAccountGallery)
#include "tst_AccountGallery.moc"
