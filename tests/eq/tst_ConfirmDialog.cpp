/*
 * Exercises a blocking confirmation dialog through its return value, its geometry and its use of
 * the window dim. Since showConfirmDialog returns only once the dialog is answered, a test first
 * calls answerWith, whose queued callback finds the open dialog through currentConfirmDialog and
 * answers it from within. The dim and its user count are global state, so each test has to leave
 * them released for the next one.
 */
#include "ui/ScaledWindow.h"
#include "eq/ui/ConfirmDialog.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// Answers the dialog from inside its own event loop.
void answerWith(std::function<void(QDialog *)> answer, bool *dimmedWhileOpen = nullptr)
{
    // Both values are captured by copy because answerWith returns before the timer fires. The flag
    // behind the pointer belongs to the caller and must live until the dialog has been answered.
    QTimer::singleShot(0, [answer, dimmedWhileOpen] {
        QDialog *d = currentConfirmDialog();
        QVERIFY(d);
        // Sampled before answering, because the answer closes the dialog and the dim goes with it.
        if (dimmedWhileOpen)
            *dimmedWhileOpen = modalDimOverlay() && modalDimOverlay()->isVisible();
        answer(d);
    });
}

// Finds the button by object name, so renaming it in the dialog breaks these tests even if its
// caption stays the same.
void press(QDialog *d, const char *name)
{
    auto *button = d->findChild<QPushButton *>(QLatin1String(name));
    QVERIFY(button);
    button->click();
}

} // namespace

class TestConfirmDialog : public QObject
{
    Q_OBJECT
private slots:
    void nullParentShowsNothing();
    void answers_data();
    void answers();
    void look();
    void dimOwnedByItsTaker();
};

void TestConfirmDialog::nullParentShowsNothing()
{
    ScaledWindow w(QSize(1280, 720));
    // No answer is queued, so the call has to return false at once; entering an event loop here
    // would hang the test.
    QVERIFY(!showConfirmDialog(nullptr, QStringLiteral("删除"), QStringLiteral("删除当前EQ？"), QStringLiteral("取消"),
                               QStringLiteral("确定"), true));
    QVERIFY(!modalDimOverlay() || !modalDimOverlay()->isVisible());
    QCOMPARE(modalDimUsers(), 0);
}

// Only the confirm button yields true; cancelling, Escape and closing the window all count as a
// refusal.
void TestConfirmDialog::answers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("result");
    QTest::newRow("confirm") << "confirm" << true;
    QTest::newRow("cancel") << "cancel" << false;
    QTest::newRow("escape") << "escape" << false;
    QTest::newRow("closed") << "close" << false;
}

void TestConfirmDialog::answers()
{
    QFETCH(QString, how);
    QFETCH(bool, result);
    ScaledWindow w(QSize(1280, 720));
    bool dimmed = false;
    answerWith(
        [how](QDialog *d) {
            if (how == QLatin1String("confirm"))
                press(d, "confirmDialogConfirm");
            else if (how == QLatin1String("cancel"))
                press(d, "confirmDialogCancel");
            else if (how == QLatin1String("escape"))
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
        },
        &dimmed);
    QCOMPARE(showConfirmDialog(&w.window, QStringLiteral("重置"), QStringLiteral("确定重置？"), QStringLiteral("取消"),
                               QStringLiteral("确定"), true),
             result);
    QVERIFY(dimmed);
    QVERIFY(!modalDimOverlay()->isVisible());
    QCOMPARE(modalDimUsers(), 0);
    QVERIFY(!currentConfirmDialog());
}

void TestConfirmDialog::look()
{
    ScaledWindow w(QSize(1280, 720));
    QSize size;
    QSize buttonSize;
    QPoint pos;
    QString message;
    int messageHeight = 0;
    bool masked = false;
    // Sizes and position are copied out while the dialog is open, as it is not available once
    // showConfirmDialog has returned. The locals captured by reference outlive that call.
    answerWith([&](QDialog *d) {
        size = d->size();
        pos = d->pos();
        // The point (2, 2) must be cut away by the rounded corner. An unset mask is an empty
        // region that contains no point at all, so emptiness is ruled out first.
        masked = !d->mask().isEmpty() && !d->mask().contains(QPoint(2, 2));
        buttonSize = d->findChild<QPushButton *>(QStringLiteral("confirmDialogConfirm"))->size();
        for (QLabel *l : d->findChildren<QLabel *>()) {
            if (l->text().startsWith(QStringLiteral("一条")))
                message = l->text(), messageHeight = l->height();
        }
        d->reject();
    });
    const QString longMessage = QStringLiteral("一条很长很长的消息，") .repeated(8);
    showConfirmDialog(&w.window, QStringLiteral("标题"), longMessage, QStringLiteral("取消"), QStringLiteral("确定"),
                      false);
    QCOMPARE(size, QSize(388, 218));
    QCOMPARE(buttonSize, QSize(116, 44));
    QVERIFY(masked);
    const QPoint c = w.host->canvasRectGlobal().center();
    // Centred on the canvas: half of 388 is 194 and half of 218 is 109, so the top left corner
    // lies that far from the centre.
    QCOMPARE(pos, QPoint(c.x() - 194, c.y() - 109));
    QCOMPARE(message, longMessage);
    // Eight repetitions do not make the label grow: it keeps the full text at a height of 16.
    QCOMPARE(messageHeight, 16);
}

void TestConfirmDialog::dimOwnedByItsTaker()
{
    ScaledWindow w(QSize(1280, 720));
    // The caller dims the window itself and asks with dim = false: its use
    // of the dim outlives the question until the caller lets it go.
    QVERIFY(showModalDim());
    // Accepting the dialog directly gives true without going through the confirm button.
    answerWith([](QDialog *d) { d->accept(); });
    QVERIFY(showConfirmDialog(&w.window, QStringLiteral("删除"), QStringLiteral("删除当前EQ？"), QStringLiteral("取消"),
                              QStringLiteral("确定"), false));
    QVERIFY(modalDimOverlay()->isVisible());
    hideModalDim();
    QVERIFY(!modalDimOverlay()->isVisible());
}

QTEST_MAIN(TestConfirmDialog)
#include "tst_ConfirmDialog.moc"
