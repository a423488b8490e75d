/*
 * Checks the rules for typed account data and the look of the small widgets that the account
 * dialogs share. Each rule test is a pair: the `_data` slot fills a table, and Qt Test runs the
 * slot of the same name once per row, so a column's name and type must match its QFETCH. Painting
 * is checked by rendering into a QImage and reading single pixels, which needs no visible window.
 * The placeholder test does show its dialog. Every test builds its own widgets, so no state passes
 * from one to the next.
 */
#include "account/AccountInputRules.h"
#include "account/CancelButton.h"
#include "account/ConfirmButton.h"
#include "account/PasswordFieldWrap.h"
#include "account/ProfileEditDialogStyle.h"
#include "ui/widgets/PaintHelpers.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QToolButton>

using namespace ProfileEditDialogStyle;

class TestAccountLook : public QObject
{
    Q_OBJECT
private slots:
    void passwordRule_data();
    void passwordRule();
    void emailRule_data();
    void emailRule();
    void phoneRule_data();
    void phoneRule();
    void errorText();
    void capsules();
    void flatCapsuleNeverNegativeRadius();
    void maskFollowsResize();
    void visibilityToggle();
    void placeholderIsSmallerThanText();
    void borderPanelRing();
};

void TestAccountLook::passwordRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // 5 against 6 and 16 against 17 characters stand on either side of the length limits; the
    // other refused rows with text have a permitted length, so only their characters can fail
    // them.
    QTest::newRow("5 chars") << "abc12" << false;
    QTest::newRow("6 chars") << "abc123" << true;
    QTest::newRow("16 chars") << "a234567890123456" << true;
    QTest::newRow("17 chars") << "a2345678901234567" << false;
    QTest::newRow("digit first") << "1abcdef" << false;
    QTest::newRow("underscore") << "abc_123" << false;
    QTest::newRow("blank inside") << "abc 123" << false;
    QTest::newRow("non-Latin letter") << QStringLiteral("abcé123") << false;
    // The rule judges the text without its outer blanks, while a blank inside is refused. Whoever
    // sends the password must therefore send it trimmed.
    QTest::newRow("blanks around") << "  abc123\t" << true;
    QTest::newRow("only blanks") << "   " << false;
}

void TestAccountLook::passwordRule()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isValidPassword(text), valid);
}

void TestAccountLook::emailRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "a@b.cn" << true;
    // There is a dot, but before the @; only one in the domain counts.
    QTest::newRow("no dot after @") << "a.b@cn" << false;
    QTest::newRow("two @") << "a@b@c.cn" << false;
    QTest::newRow("blank inside") << "a b@c.cn" << false;
    QTest::newRow("blanks around") << "  user@mail.example.com " << true;
    QTest::newRow("dot at end") << "a@b." << false;
    QTest::newRow("only blanks") << "  " << false;
}

void TestAccountLook::emailRule()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isValidEmail(text), valid);
}

// Two results are expected per row because normalizing does not judge: "1380013800" keeps its ten
// digits and is still no valid number.
void TestAccountLook::phoneRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("valid");
    QTest::newRow("spaces and dashes") << "138 0013-8000" << "13800138000" << true;
    QTest::newRow("brackets") << "(138)00138000" << "13800138000" << true;
    QTest::newRow("+86") << "+86 138 0013 8000" << "13800138000" << true;
    // The leading 86 goes only when a full number follows. "+86 138 0013 8000" has 13 digits and
    // loses it; these ten digits stay as they are.
    QTest::newRow("86 other length") << "8613800138" << "8613800138" << false;
    QTest::newRow("starts with 12") << "12800138000" << "12800138000" << false;
    QTest::newRow("ten digits") << "1380013800" << "1380013800" << false;
    QTest::newRow("twelve digits") << "138001380001" << "138001380001" << false;
    QTest::newRow("only blanks") << "   " << "" << false;
}

void TestAccountLook::phoneRule()
{
    QFETCH(QString, text);
    QFETCH(QString, digits);
    QFETCH(bool, valid);
    QCOMPARE(normalizePhoneDigits(text), digits);
    QCOMPARE(isValidPhone(text), valid);
}

void TestAccountLook::errorText()
{
    QDialog dialog;
    QLabel *label = createErrorLabel(&dialog);
    // isHidden() reads the label's own flag. isVisible() would be false throughout, since the
    // dialog is never shown.
    QVERIFY(label->isHidden());
    setErrorText(label, QStringLiteral("  验证码错误  "));
    QCOMPARE(label->text(), QStringLiteral("验证码错误"));
    QVERIFY(!label->isHidden());
    setErrorText(label, QStringLiteral("   "));
    QVERIFY(label->isHidden());
    QVERIFY(label->text().isEmpty());
    QVERIFY(!passwordPolicyMessage().isEmpty());
}

void TestAccountLook::capsules()
{
    CancelButton cancel(QStringLiteral("取消"));
    ConfirmButton confirm(QStringLiteral("确定"));
    QCOMPARE(cancel.size(), QSize(116, 44));
    QCOMPARE(confirm.size(), QSize(116, 44));
    QCOMPARE(cancel.font().weight(), QFont::Normal);
    QCOMPARE(confirm.font().weight(), QFont::Bold);
    QCOMPARE(cancel.focusPolicy(), Qt::NoFocus);

    QImage outline(cancel.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it gets a known ground before the button is drawn on
    // it.
    outline.fill(Qt::black);
    cancel.render(&outline);
    // Inside: #141523; the left end of the ring is blue.
    QCOMPARE(outline.pixelColor(58, 6), QColor(0x14, 0x15, 0x23));
    // Half of the height of 44 is 22, where the rounded end reaches furthest left. Antialiasing
    // blends the colour there, hence a range and no exact value.
    const QColor ring = outline.pixelColor(1, 22);
    QVERIFY2(ring.blue() > 80 && ring.blue() > ring.red() + 40, qPrintable(ring.name()));

    QImage filled(confirm.size(), QImage::Format_ARGB32_Premultiplied);
    filled.fill(Qt::black);
    confirm.render(&filled);
    const QColor middle = filled.pixelColor(58, 6);
    // Red may differ from 0x7B (123) by less than 30, so 94 to 152 passes.
    QVERIFY2(qAbs(middle.red() - 0x7B) < 30 && middle.blue() > 200, qPrintable(middle.name()));
}

void TestAccountLook::flatCapsuleNeverNegativeRadius()
{
    CancelButton thin{QString()};
    thin.setFixedSize(40, 3);
    QImage image(thin.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    thin.render(&image);
    QCOMPARE(image.size(), QSize(40, 3));
}

void TestAccountLook::maskFollowsResize()
{
    QWidget w;
    w.resize(200, 100);
    applyRoundedWindowMask(&w);
    QVERIFY(!w.mask().contains(QPoint(1, 1)));
    QVERIFY(w.mask().contains(QPoint(100, 50)));
    w.resize(300, 150);
    // A widget mask is a fixed region and does not grow with the widget, so it is applied again
    // after the resize. (250, 75) lies outside the old 200 by 100 and is covered only if the new
    // size was used.
    applyRoundedWindowMask(&w);
    QVERIFY(!w.mask().contains(QPoint(298, 148)));
    QVERIFY(w.mask().contains(QPoint(250, 75)));
    applyRoundedWindowMask(nullptr);
}

void TestAccountLook::visibilityToggle()
{
    QDialog dialog;
    QLineEdit *edit = nullptr;
    QWidget *field = createPasswordField(&dialog, QStringLiteral("请输入密码"), &edit);
    QVERIFY(edit);
    auto *wrap = qobject_cast<PasswordFieldWrap *>(field);
    QVERIFY(wrap);
    QCOMPARE(wrap->size(), QSize(332, 44));
    QCOMPARE(wrap->lineEdit, edit);
    auto *toggle = qobject_cast<QToolButton *>(wrap->toggleButton);
    QVERIFY(toggle);
    // This gives x = 288, so the toggle starts 44 pixels from the right edge; the right padding of
    // 50 checked below keeps typed text clear of it.
    QCOMPARE(toggle->pos(), QPoint(332 - 24 - 20, 10));
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QCOMPARE(edit->placeholderText(), QStringLiteral("请输入密码"));
    toggle->click();
    QCOMPARE(edit->echoMode(), QLineEdit::Normal);
    toggle->click();
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QVERIFY(!toggle->icon().isNull());
    QVERIFY(passwordLineEditStyle().contains(QLatin1String("0 50px 0 20px")));
    QVERIFY(fieldLineEditStyle().contains(QLatin1String("#252638")));
}

void TestAccountLook::placeholderIsSmallerThanText()
{
    QDialog dialog;
    QLineEdit *password = nullptr;
    createPasswordField(&dialog, QStringLiteral("请输入密码"), &password);
    auto *field = new QLineEdit(&dialog);
    field->setPlaceholderText(QStringLiteral("请输入邮箱"));
    applyFieldLineEditStyle(field);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Both ways to get a styled field must behave alike. QLineEdit draws its placeholder in its
    // own font, so the size has to switch between 12 when empty and 14 with text.
    for (QLineEdit *edit : {password, field}) {
        QCOMPARE(edit->font().pixelSize(), 12);
        QCOMPARE(edit->palette().color(QPalette::PlaceholderText), QColor(0x88, 0x8A, 0x9E));
        edit->setText(QStringLiteral("abc"));
        QCOMPARE(edit->font().pixelSize(), 14);
        edit->clear();
        QCOMPARE(edit->font().pixelSize(), 12);
    }
}

void TestAccountLook::borderPanelRing()
{
    QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paintGradientBorderPanel(&p, QRectF(0, 0, 100, 60), 16, QColor(0x14, 0x15, 0x23));
    p.end();
    QCOMPARE(image.pixelColor(50, 30), QColor(0x14, 0x15, 0x23));
    // Row 30 is half of the height, clear of the corners of radius 16. The ring is blue at the
    // left end and has turned reddish at the right.
    QVERIFY(image.pixelColor(0, 30).blue() > 100);
    QVERIFY(image.pixelColor(99, 30).red() > 100);
}

QTEST_MAIN(TestAccountLook)
#include "tst_AccountLook.moc"
