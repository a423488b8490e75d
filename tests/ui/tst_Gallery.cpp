// The look gallery: lays out every shared widget, the confirmation dialog and
// a toast of each kind, writes them as PNGs into the build folder (Chinese and
// English) and checks sample pixels against the designed colours.
#include "account/CancelButton.h"
#include "account/ConfirmButton.h"
#include "account/ProfileEditDialogStyle.h"
#include "ui/widgets/BatteryIndicator.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "ui/widgets/CustomRadioButtons.h"
#include "ui/widgets/GradientButton.h"
#include "ui/widgets/ModeToggleButton.h"
#include "ui/widgets/ResetButton.h"
#include "ui/ScaledWindow.h"
#include "ui/widgets/SearchWidget.h"
#include "ui/widgets/TabItem.h"
#include "ui/widgets/CloudToast.h"
#include "eq/ui/ConfirmDialog.h"
#include "resources/KavroI18n.h"

#include "ui/PixelCheck.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

namespace {

QString galleryDir()
{
    // The macro must expand to a string literal, since QStringLiteral works at compile time.
    return QStringLiteral(KAVRO_GALLERY_DIR);
}


// The image must be a grab of root, and w must lie inside root, because mapTo() only maps to an
// ancestor. The result is used as a pixel position, which holds at a device pixel ratio of 1.
QColor at(const QImage &image, QWidget *root, QWidget *w, QPoint local)
{
    return image.pixelColor(w->mapTo(root, local));
}

// Captions the pages would pass, per language.
struct Captions
{
    // captions() fills these by position and they all have the same type, so a new or moved field
    // needs the same change in both language lists; the compiler would not notice a swap.
    QString mode, off, disabled, tab, tab2, cloud, latest, save, cancel, ok, chinese, english, link, title, question;
};

Captions captions(bool english)
{
    if (english)
        return {"Music", "Game", "Movie", "Official", "Custom", "Cloud", "Latest", "Save", "Cancel", "OK",
                "Chinese", "English", "Manual", "Delete", "Delete current EQ?"};
    return {"音乐", "游戏", "电影", "官方", "自定义", "云端", "最新", "保存", "取消", "确定",
            "简体中文", "English", "使用说明", "删除", "删除当前EQ？"};
}

} // namespace

// widgets() and confirmDialog() run once per language, toasts() once per language and kind. The
// translator is application-wide state, so the two tests that switch it go back to no translator
// at their end. toasts() picks its texts from its own lists and leaves the translator alone.
class TestGallery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void widgets_data();
    void widgets();
    void confirmDialog_data();
    void confirmDialog();
    void toasts_data();
    void toasts();

private:
    void setLanguage(bool english);
    // The application does not take ownership of an installed translator, so it lives here and
    // outlasts the single test.
    QTranslator m_translator;
    // True while m_translator is installed; setLanguage() uses it to remove the old one before
    // loading again.
    bool m_installed = false;
};

void TestGallery::initTestCase()
{
    // Runs once before the other tests: QImage::save() does not create folders, so every picture
    // depends on this one.
    QVERIFY(QDir().mkpath(galleryDir()));
}

void TestGallery::setLanguage(bool english)
{
    // Removing comes first in both directions, so asking for English twice does not install the
    // translator twice. Chinese needs no catalogue: it is what shows without a translator.
    if (m_installed) {
        QCoreApplication::removeTranslator(&m_translator);
        m_installed = false;
    }
    if (english) {
        QVERIFY(KavroI18n::loadCatalogue(m_translator, QStringLiteral("en_US")));
        QCoreApplication::installTranslator(&m_translator);
        m_installed = true;
    }
    // Lets widgets that already exist handle the language change before the caller looks at them.
    QCoreApplication::processEvents();
}

void TestGallery::widgets_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("zh_CN") << false;
    QTest::newRow("en_US") << true;
}

void TestGallery::widgets()
{
    QFETCH(bool, english);
    const Captions c = captions(english);
    QWidget page;
    page.setObjectName(QStringLiteral("galleryPage"));
    page.setAttribute(Qt::WA_StyledBackground);
    // The selector names the page, so the child widgets do not inherit this background.
    page.setStyleSheet(QStringLiteral("QWidget#galleryPage { background: #141523; }"));
    auto *grid = new QGridLayout(&page);
    grid->setContentsMargins(32, 32, 32, 32);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(24);

    auto *modeOn = new AudioUi::ModeToggleButton(c.mode, &page);
    modeOn->setChecked(true);
    auto *modeOff = new AudioUi::ModeToggleButton(c.off, &page);
    auto *modeDisabled = new AudioUi::ModeToggleButton(c.disabled, &page);
    modeDisabled->setChecked(true);
    modeDisabled->setEnabled(false);
    auto *reset = new AudioUi::ResetButton(&page);
    reset->setIconPath(QStringLiteral(":/svgs/moreSettings.svg"));
    grid->addWidget(modeOn, 0, 0);
    grid->addWidget(modeOff, 0, 1);
    grid->addWidget(modeDisabled, 0, 2);
    grid->addWidget(reset, 0, 3);

    auto *tabOn = new TabItem(c.tab, &page);
    tabOn->setSelected(true);
    auto *tabOff = new TabItem(c.tab2, &page);
    auto *compactOn = new TabItem(c.cloud, &page);
    compactOn->setCompact(true);
    compactOn->setSelected(true);
    auto *compactOff = new TabItem(c.latest, &page);
    compactOff->setCompact(true);
    grid->addWidget(tabOn, 1, 0);
    grid->addWidget(tabOff, 1, 1);
    grid->addWidget(compactOn, 1, 2);
    grid->addWidget(compactOff, 1, 3);

    auto *search = new SearchWidget(&page);
    auto *cloudSearch = new SearchWidget(&page);
    cloudSearch->applyCloudSearchLayout();
    grid->addWidget(search, 2, 0, 1, 2);
    grid->addWidget(cloudSearch, 2, 2, 1, 2);

    auto *gradOn = new GradientButton(c.save, &page);
    gradOn->setSelected(true);
    auto *gradOff = new GradientButton(c.save, &page);
    auto *radioOn = new CustomRadioButtons(c.chinese, &page);
    radioOn->setChecked(true);
    auto *radioOff = new CustomRadioButtons(c.english, &page);
    // Radio buttons with the same parent exclude each other by default; this one is taken out, so
    // its state does not depend on radioOn.
    radioOff->setAutoExclusive(false);
    grid->addWidget(gradOn, 3, 0);
    grid->addWidget(gradOff, 3, 1);
    grid->addWidget(radioOn, 3, 2);
    grid->addWidget(radioOff, 3, 3);

    auto *full = new BatteryIndicator(&page, 16);
    full->setState(90, false);
    auto *half = new BatteryIndicator(&page, 16);
    half->setState(50, false);
    auto *low = new BatteryIndicator(&page, 8);
    low->setState(10, true);
    auto *link = new CustomClickableLabel(&page, true);
    link->setText(c.link);
    link->setStyleSheet(QStringLiteral("color: #888A9E; font-size: 12px;"));
    grid->addWidget(full, 4, 0);
    grid->addWidget(half, 4, 1);
    grid->addWidget(low, 4, 2);
    grid->addWidget(link, 4, 3);

    auto *cancel = new ProfileEditDialogStyle::CancelButton(c.cancel, &page);
    auto *confirm = new ProfileEditDialogStyle::ConfirmButton(c.ok, &page);
    // Only serves as the dialog that createPasswordField() asks for and is not shown itself. The
    // field moves to the page, so that it appears in the grab.
    auto *dialogHost = new QDialog(&page);
    QLineEdit *edit = nullptr;
    QWidget *password = ProfileEditDialogStyle::createPasswordField(dialogHost, QString(), &edit);
    password->setParent(&page);
    edit->setPlaceholderText(english ? QStringLiteral("Password") : QStringLiteral("请输入密码"));
    grid->addWidget(cancel, 5, 0);
    grid->addWidget(confirm, 5, 1);
    grid->addWidget(password, 5, 2, 1, 2);

    page.resize(1100, 520);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The language changes after the widgets are built and shown, so the check below proves that
    // an existing search button is translated again. The captions were passed in as finished texts
    // and do not depend on this.
    setLanguage(english);
    QCOMPARE(search->searchButton()->text(), english ? QStringLiteral("Search") : QStringLiteral("搜索"));
    QCoreApplication::processEvents();

    const QImage image = page.grab().toImage();
    QVERIFY(image.save(QDir(galleryDir()).filePath(QStringLiteral("widgets_%1.png").arg(english ? "en_US" : "zh_CN"))));

    QVERIFY(near(image.pixelColor(4, 4), QColor(0x14, 0x15, 0x23), 2));
    // Near the left end the gradient is blue and near the right end red. Ten pixels in, the
    // colours are already a little mixed, hence the wide tolerance. The right sample uses width()
    // because the layout decides the button's size.
    QVERIFY(near(at(image, &page, modeOn, QPoint(10, 18)), QColor(0x16, 0x5D, 0xFF), 45));
    QVERIFY(near(at(image, &page, modeOn, QPoint(modeOn->width() - 10, 18)), QColor(0xF5, 0x3F, 0x3F), 45));
    // (20, 21, 35) is #141523 in decimal, the page colour: an unselected compact tab does not
    // stand out from the page.
    QVERIFY(near(at(image, &page, compactOff, QPoint(20, 18)), QColor(20, 21, 35), 4));
    QVERIFY(near(at(image, &page, cloudSearch, QPoint(200, 18)), QColor(37, 38, 56), 4));
    QVERIFY(near(at(image, &page, search, QPoint(8, 23)), QColor(0x1A, 0x1A, 0x1B), 3));
    // Sampled close to the left edge, where both levels are filled, so the colour depends on the
    // charge: green at 90, amber at 50.
    QVERIFY(near(at(image, &page, full, QPoint(4, 10)), QColor(0, 214, 139), 45));
    QVERIFY(near(at(image, &page, half, QPoint(4, 10)), QColor(255, 184, 0), 45));
    QVERIFY(near(at(image, &page, cancel, QPoint(58, 8)), QColor(0x14, 0x15, 0x23), 2));
    QVERIFY(near(at(image, &page, tabOn->underline(), QPoint(20, 1)), QColor(0xE4, 0xE4, 0xE4), 6));
    setLanguage(false);
}

void TestGallery::confirmDialog_data()
{
    // Adds the same column and rows to this test's table, so both tests cover the same languages.
    widgets_data();
}

void TestGallery::confirmDialog()
{
    QFETCH(bool, english);
    const Captions c = captions(english);
    setLanguage(english);
    ScaledWindow w(QSize(1280, 720));
    QImage grabbed;
    // showConfirmDialog() returns only once the dialog is closed, so the grab is queued beforehand
    // and runs in the dialog's event loop. It must come before accept(), which ends the dialog and
    // makes the call return true.
    QTimer::singleShot(0, [&] {
        QDialog *d = currentConfirmDialog();
        QVERIFY(d);
        grabbed = d->grab().toImage();
        d->accept();
    });
    QVERIFY(showConfirmDialog(&w.window, c.title, c.question, c.cancel, c.ok, true));
    QVERIFY(!grabbed.isNull());
    QVERIFY(grabbed.save(QDir(galleryDir()).filePath(QStringLiteral("confirm_%1.png").arg(english ? "en_US" : "zh_CN"))));
    QCOMPARE(grabbed.size(), QSize(388, 218));
    QVERIFY(near(grabbed.pixelColor(194, 10), QColor(0x14, 0x15, 0x23), 2));
    // The confirm button, right of centre in the button row: gradient filled.
    const QColor fill = grabbed.pixelColor(194 + 12 + 58, 218 - 44 - 22);
    // The sample lies at (264, 152), where 194 is half the width of 388. The dialog background has
    // a blue value of only 35, so a button without its fill fails, while the exact shade of the
    // gradient is left open.
    QVERIFY2(fill.blue() > 150, qPrintable(fill.name()));
    setLanguage(false);
}

void TestGallery::toasts_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QColor>("iconColour");
    for (bool english : {false, true}) {
        const char *lang = english ? "en_US" : "zh_CN";
        // The invalid colour tells toasts() to skip the icon check for this kind.
        QTest::addRow("info %s", lang) << english << 0 << QColor();
        QTest::addRow("success %s", lang) << english << 1 << QColor(0, 214, 139);
        QTest::addRow("fail %s", lang) << english << 2 << QColor(234, 25, 57);
    }
}

void TestGallery::toasts()
{
    QFETCH(bool, english);
    QFETCH(int, kind);
    QFETCH(QColor, iconColour);
    // kind is the index into both lists and into names below, so their order must stay info,
    // success, fail.
    const QStringList zh = {QStringLiteral("已复制分享码"), QStringLiteral("下载成功"), QStringLiteral("网络异常，请稍后重试")};
    const QStringList en = {QStringLiteral("Share code copied"), QStringLiteral("Downloaded"),
                            QStringLiteral("Network error, please try again later")};
    QWidget window;
    window.setObjectName(QStringLiteral("toastHost"));
    window.setAttribute(Qt::WA_StyledBackground);
    window.setStyleSheet(QStringLiteral("QWidget#toastHost { background: #141523; }"));
    window.resize(480, 240);
    auto *page = new QWidget(&window);
    page->setGeometry(window.rect());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Declared after window and so destroyed before it, while the page it was given still exists.
    CloudToast toast(page);
    // Five seconds, so that the toast is still up when the window is grabbed.
    toast.showToast((english ? en : zh).at(kind), kind, 5000);
    QCoreApplication::processEvents();
    // Grabbing the window rather than the frame shows the translucent box blended with the page:
    // half of (20, 21, 35) gives the (10, 10, 17) expected at the end.
    const QImage image = window.grab().toImage();
    const char *names[] = {"info", "success", "fail"};
    QVERIFY(image.save(QDir(galleryDir()).filePath(
        QStringLiteral("toast_%1_%2.png").arg(QLatin1String(names[kind]), english ? "en_US" : "zh_CN"))));
    QFrame *frame = toast.frame();
    // These are lower bounds, as a longer text may need a larger frame.
    QVERIFY(frame->width() >= 254 && frame->height() >= 80);
    if (iconColour.isValid()) {
        // Halfway across the 32 pixel icon but only 6 pixels from its top, so not the centre in
        // height.
        const QPoint iconCentre = toast.iconLabel()->mapTo(&window, QPoint(16, 6));
        QVERIFY2(near(image.pixelColor(iconCentre), iconColour, 30), qPrintable(image.pixelColor(iconCentre).name()));
    }
    // The half-transparent black box over the page colour.
    QVERIFY(near(image.pixelColor(frame->mapTo(&window, QPoint(6, frame->height() / 2))), QColor(10, 10, 17), 6));
}

QTEST_MAIN(TestGallery)
#include "tst_Gallery.moc"
