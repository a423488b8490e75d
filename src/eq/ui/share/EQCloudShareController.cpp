/*
 * Runs the dialog that shares a custom EQ to the cloud. openShareDialog checks device, slot and
 * login, resets the form and blocks in exec while signal handlers do the work; uploadToCloud
 * checks everything again, turns the bands into strings and hands them to the EQ client. Game
 * categories are fetched on demand and kept for one device and language, with a built-in list for
 * when there is no client or the service's list is empty. Each upload has a number, which ties its
 * answer to this controller and to the dialog, if that still waits for it.
 */
#include "eq/ui/share/EQCloudShareController.h"

#include "api/ApiErrorText.h"
#include "api/EqApi.h"
#include "ui/text/ServiceText.h"
#include "api/LoginController.h"
#include "ui/scaling/UiScale.h"
#include "ui/scaling/UiScaleHost.h"
#include "ui/widgets/PaintHelpers.h"
#include "eq/EQPresetDocument.h"
#include "eq/ui/share/CloudShareCategoryComboBox.h"
#include "eq/ui/share/CloudSharePopupDialog.h"
#include "eq/ui/share/CloudShareUploadButton.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

enum Mode { Music = 0, Game = 1, Other = 2 };

// In game mode the dialog grows from 542 to 602 and the mode panel from 56 to 116. Both differ by
// 60, so the rest of the layout keeps its spacing; change the two pairs together.
constexpr int kDialogWidth = 772;
constexpr int kDialogHeight = 542;
constexpr int kDialogGameHeight = 602;
constexpr int kPanelHeight = 56;
// The sum of the game-mode sizes in updateShareDialogLayout: 16 margin + 24 mode row + 16 spacer +
// 44 box + 16 margin = 116.
constexpr int kPanelGameHeight = 116;
// The dialog width less its two side margins of 28: 772 - 56 = 716.
constexpr int kFieldWidth = 716;
constexpr int kToastMs = 1000;
// The id of an upload, on its reply.
constexpr char kUploadIdProperty[] = "kavroUploadId";

// The dialog belongs to the custom EQ page: its texts are the page's.
QString tr(const char *text) { return QCoreApplication::translate("EQCustomContent", text); }

struct FallbackCategory
{
    const char *id;
    const char *name;
};

// Offered when there is no EQ client or the service sends an empty list. The table must keep at
// least one entry: in game mode fillCategoryCombo sends an empty list back to
// fillFallbackCategories, so an empty table would recurse without end.
const FallbackCategory kFallbackCategories[] = {
    {"demo_delta", QT_TRANSLATE_NOOP("EQCustomContent", "三角洲行动")},
    {"demo_valorant", QT_TRANSLATE_NOOP("EQCustomContent", "无畏契约")},
    {"demo_pubg", QT_TRANSLATE_NOOP("EQCustomContent", "PUBG")},
    {"demo_csgo", QT_TRANSLATE_NOOP("EQCustomContent", "CSGO")},
    {"demo_cf", QT_TRANSLATE_NOOP("EQCustomContent", "CF")},
    {"demo_apex", QT_TRANSLATE_NOOP("EQCustomContent", "APEX")},
    {"demo_other", QT_TRANSLATE_NOOP("EQCustomContent", "其他")},
};

const char *const kConsent = QT_TRANSLATE_NOOP(
    "EQCustomContent", "确认分享即表示您授权本平台在服务范围内使用该 EQ 设置，并可用于市场宣传等商业行为。");

// cls is the widget class used as the selector and padding a style sheet value, so one template
// serves both the title and the description editor. %1 occurs twice, and the first arg call fills
// both places.
QString editorStyle(const char *cls, const char *padding)
{
    return QStringLiteral("%1 {  background: #252638;  border: none;  border-radius: %2px;  padding: %3;  color: "
                          "#FFFFFF;  font-family: %4;  font-weight: 400;  font-size: 14px;  "
                          "selection-background-color: #6532CB;}%1::placeholder {  color: #888A9E;  font-size: 12px;}")
        .arg(QLatin1String(cls))
        .arg(16)
        .arg(QLatin1String(padding))
        .arg(uiFontFamilyList());
}

void setPlaceholderColour(QWidget *editor)
{
    QPalette pal = editor->palette();
    // All three colour groups are set, so the placeholder looks the same when the window loses
    // focus or the editor is disabled.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(g, QPalette::PlaceholderText, QColor(0x88, 0x8A, 0x9E));
    editor->setPalette(pal);
}

QWidget *fixedSpacer(QWidget *parent, int height)
{
    auto *w = new QWidget(parent);
    w->setFixedHeight(height);
    w->setStyleSheet(QStringLiteral("background: transparent;"));
    return w;
}

// The first `limit` UTF-16 units, one fewer when the cut would split a
// surrogate pair.
qsizetype cutPosition(const QString &text, qsizetype limit)
{
    // With limit 3, the text "ab" plus one emoji is four units long and the cut would fall between
    // the emoji's two halves, so 2 is returned. A limit at or past the end comes back unchanged.
    if (limit > 0 && limit < text.size() && text.at(limit - 1).isHighSurrogate() && text.at(limit).isLowSurrogate())
        return limit - 1;
    return limit;
}

// QString::number uses the C locale, so the decimal sign is a dot whatever the user's language:
// 0.707 becomes 0.71 and 1000 becomes 1000.00.
QString fixed2(double value) { return QString::number(value, 'f', 2); }

} // namespace

// The page is both the QObject parent and the widget the dialog is centred on. The dialog is built
// here at once, so the other methods use m_dialog without a null check.
EQCloudShareController::EQCloudShareController(QWidget *page) : QObject(page), m_page(page)
{
    buildShareDialog();
}

EQCloudShareController::~EQCloudShareController()
{
    // The request is dropped before the dialog goes, because the category handlers write to the
    // dialog's widgets.
    abortCategoryRequest();
    delete m_dialog;
}

QLabel *EQCloudShareController::makeCaption()
{
    auto *label = new QLabel(m_dialog);
    label->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; font-family: %1; font-size: 14px; font-weight: 400; "
                                        "background: transparent; border: none; }")
                             .arg(uiFontFamilyList()));
    return label;
}

void EQCloudShareController::buildShareDialog()
{
    // Created without a parent widget, so nothing else deletes it: the destructor has to.
    m_dialog = new CloudSharePopupDialog;
    m_dialog->setObjectName(QStringLiteral("cloudShareDialog"));
    m_dialog->setAttribute(Qt::WA_StyledBackground, false);
    prepareModalPopup(m_dialog);
    m_dialog->setFixedSize(kDialogWidth, kDialogHeight);
    // One dialog serves each openShareDialog call, so closing must only hide it.
    m_dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    m_dialog->setStyleSheet(QStringLiteral("QDialog { background: transparent; border: none; }"));
    m_dialog->hide();

    auto *layout = new QVBoxLayout(m_dialog);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    // An empty widget as wide as the close button. With equal widths at both ends, the two
    // stretches centre the title in the whole row and not just in the space beside the button.
    auto *balance = new QWidget(m_dialog);
    balance->setFixedSize(20, 20);
    m_titleLabel = new QLabel(m_dialog);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; font-family: %1; font-size: 16px; "
                                               "font-weight: 400; line-height: 22px; background: transparent; "
                                               "border: none; }")
                                    .arg(uiFontFamilyList()));
    m_closeButton = new QPushButton(m_dialog);
    m_closeButton->setObjectName(QStringLiteral("cloudShareClose"));
    m_closeButton->setFixedSize(20, 20);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; padding: 0; margin: 0; }"));
    const QPixmap cancel(QStringLiteral(":/images/cancel.png"));
    if (!cancel.isNull()) {
        m_closeButton->setIcon(QIcon(cancel));
        m_closeButton->setIconSize(QSize(20, 20));
    }
    // reject ends the exec call in openShareDialog but does not stop a running upload; the answer
    // to that one still arrives and becomes a toast.
    connect(m_closeButton, &QPushButton::clicked, m_dialog, &QDialog::reject);
    header->addWidget(balance);
    header->addStretch(1);
    header->addWidget(m_titleLabel, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    layout->addSpacing(28);
    m_titleCaption = makeCaption();
    layout->addWidget(m_titleCaption, 0, Qt::AlignLeft);
    layout->addSpacing(12);
    m_titleEdit = new QLineEdit(m_dialog);
    m_titleEdit->setFixedSize(kFieldWidth, 44);
    m_titleEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_titleEdit->setStyleSheet(editorStyle("QLineEdit", "0 20px"));
    setPlaceholderColour(m_titleEdit);
    layout->addWidget(m_titleEdit, 0, Qt::AlignHCenter);

    layout->addSpacing(20);
    m_modeCaption = makeCaption();
    layout->addWidget(m_modeCaption, 0, Qt::AlignLeft);
    layout->addSpacing(12);
    m_modePanel = new QWidget(m_dialog);
    m_modePanel->setObjectName(QStringLiteral("cloudShareModePanel"));
    m_modePanel->setFixedSize(kFieldWidth, kPanelHeight);
    m_modePanel->setStyleSheet(QStringLiteral("QWidget { background: #252638; border: none; border-radius: 16px; }"));
    auto *panelLayout = new QVBoxLayout(m_modePanel);
    panelLayout->setContentsMargins(20, 0, 20, 0);
    panelLayout->setSpacing(0);
    panelLayout->setAlignment(Qt::AlignVCenter);

    m_modeRow = new QWidget(m_modePanel);
    m_modeRow->setFixedHeight(kPanelHeight);
    auto *rowLayout = new QHBoxLayout(m_modeRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(40);
    rowLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QString radioStyle =
        QStringLiteral("QRadioButton {  color: #888A9E;  font-family: %1;  font-size: 14px;  font-weight: 400;  "
                       "background: transparent;  spacing: 8px;}QRadioButton:checked { color: #FFFFFF; }"
                       "QRadioButton::indicator { width: 16px; height: 16px; }QRadioButton::indicator:unchecked {  "
                       "border: 1px solid #EA1939;  border-radius: 4px;  background: transparent;}"
                       "QRadioButton::indicator:checked {  border: none;  border-radius: 4px;  background: #EA1939;  "
                       "image: url(%2);}")
            .arg(uiFontFamilyList(), QStringLiteral(":/images/Vector 30.png"));
    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->setExclusive(true);
    // Holds the addresses of the three members so that the loop can fill them. The group ids 0, 1
    // and 2 follow the order music, game, other.
    QRadioButton **buttons[] = {&m_musicButton, &m_gameButton, &m_otherButton};
    for (int id = 0; id < 3; ++id) {
        auto *b = new QRadioButton(m_modeRow);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(radioStyle);
        m_modeGroup->addButton(b, id);
        rowLayout->addWidget(b, 0, Qt::AlignVCenter);
        *buttons[id] = b;
    }
    rowLayout->addStretch();
    // Checked before the signals are connected further down, so no handler runs on a half-built
    // dialog.
    m_musicButton->setChecked(true);
    panelLayout->addWidget(m_modeRow);

    m_categoryRow = new QWidget(m_modePanel);
    m_categoryRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *categoryLayout = new QVBoxLayout(m_categoryRow);
    categoryLayout->setContentsMargins(0, 0, 0, 0);
    categoryLayout->setSpacing(0);
    m_categorySpacer = fixedSpacer(m_categoryRow, 16);
    categoryLayout->addWidget(m_categorySpacer);
    m_categoryBox = new CloudShareCategoryComboBox(m_categoryRow);
    m_categoryBox->setFixedSize(676, 44);
    m_categoryBox->setEditable(false);
    // Stays disabled until a list is filled in; in game mode uploadToCloud takes a disabled box as
    // no category chosen.
    m_categoryBox->setEnabled(false);
    m_categoryBox->setCursor(Qt::PointingHandCursor);
    categoryLayout->addWidget(m_categoryBox, 0, Qt::AlignHCenter);
    // The row starts hidden and outside the panel's layout. updateShareDialogLayout adds it in
    // game mode and takes it out in the others.
    m_categoryRow->hide();
    layout->addWidget(m_modePanel, 0, Qt::AlignHCenter);

    layout->addSpacing(20);
    m_descCaption = makeCaption();
    layout->addWidget(m_descCaption, 0, Qt::AlignLeft);
    layout->addSpacing(12);
    m_descEdit = new QPlainTextEdit(m_dialog);
    m_descEdit->setFixedSize(kFieldWidth, 104);
    m_descEdit->setStyleSheet(editorStyle("QPlainTextEdit", "14px 20px"));
    setPlaceholderColour(m_descEdit);
    layout->addWidget(m_descEdit, 0, Qt::AlignHCenter);

    // The gaps around the status area are widgets and not layout spacing, so that updateStatusArea
    // can change their heights and trade space with the message.
    m_spacerAboveStatus = fixedSpacer(m_dialog, 28);
    layout->addWidget(m_spacerAboveStatus);
    m_statusArea = new QWidget(m_dialog);
    m_statusArea->setFixedWidth(kFieldWidth);
    m_statusArea->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *statusLayout = new QVBoxLayout(m_statusArea);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(0);
    m_statusLabel = new QLabel(m_statusArea);
    m_statusLabel->setTextFormat(Qt::PlainText); // may carry the service's message
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_statusLabel->setFixedWidth(kFieldWidth);
    m_statusLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_statusLabel->hide();
    statusLayout->addWidget(m_statusLabel, 0, Qt::AlignTop);
    m_statusArea->hide();
    layout->addWidget(m_statusArea, 0, Qt::AlignHCenter);
    m_spacerBelowStatus = fixedSpacer(m_dialog, 8);
    layout->addWidget(m_spacerBelowStatus);

    m_uploadButton = new CloudShareUploadButton(QString(), m_dialog);
    m_uploadButton->setObjectName(QStringLiteral("cloudShareUpload"));
    layout->addWidget(m_uploadButton, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    m_consentLabel = new QLabel(m_dialog);
    m_consentLabel->setWordWrap(true);
    m_consentLabel->setFixedWidth(kFieldWidth);
    m_consentLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_consentLabel->setStyleSheet(QStringLiteral("QLabel { color: #888A9E; font-family: %1; font-size: 10px; "
                                                 "font-weight: 400; line-height: 140%; background: transparent; "
                                                 "border: none; }")
                                      .arg(uiFontFamilyList()));
    layout->addWidget(m_consentLabel, 0, Qt::AlignHCenter);

    // Needs the labels, editors and buttons to exist, as it writes to them without checks. The
    // upload button, created with an empty text, gets its caption here.
    retranslateShareDialog();

    connect(m_uploadButton, &QPushButton::clicked, this, &EQCloudShareController::uploadToCloud);
    connect(m_titleEdit, &QLineEdit::textChanged, this, &EQCloudShareController::clearStatusUnlessUploading);
    connect(m_descEdit, &QPlainTextEdit::textChanged, this, [this] {
        capDescription();
        clearStatusUnlessUploading();
    });
    connect(m_categoryBox, &QComboBox::currentIndexChanged, this, &EQCloudShareController::clearStatusUnlessUploading);
    // A change of mode toggles two buttons, one off and one on. Acting only on the one that goes
    // on clears the status once per change.
    for (QRadioButton *b : {m_musicButton, m_gameButton, m_otherButton})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                clearStatusUnlessUploading();
        });
    // idClicked comes from user clicks and not from setChecked. openShareDialog, which selects the
    // music mode in code, therefore calls the same two methods itself.
    connect(m_modeGroup, &QButtonGroup::idClicked, this, [this](int) {
        updateShareDialogLayout();
        ensureShareCategories();
    });
    if (UiScaleHost *host = currentUiScaleHost())
        connect(host, &UiScaleHost::scaleFactorChanged, this, [this] {
            // A hidden dialog can be skipped, because openShareDialog lays it out again before it
            // is shown.
            if (m_dialog->isVisible())
                updateShareDialogLayout();
        });
}

// Runs at each change of the description and cuts it to kDescriptionLimit UTF-16 units, so typed
// and pasted text both stay within the limit that uploadToCloud checks.
void EQCloudShareController::capDescription()
{
    const QString text = m_descEdit->toPlainText();
    if (text.size() <= kDescriptionLimit)
        return;
    // setPlainText moves the cursor to the start, so its position is saved here and put back
    // below, held to the shortened text. With a cut at 500, a cursor at 510 goes to 500 and one at
    // 20 stays at 20.
    const int cursor = m_descEdit->textCursor().position();
    const qsizetype cut = cutPosition(text, kDescriptionLimit);
    {
        // Without the blocker setPlainText would emit textChanged and enter this method again. The
        // block ends with the inner scope, before the cursor is restored.
        const QSignalBlocker block(m_descEdit);
        m_descEdit->setPlainText(text.left(cut));
    }
    QTextCursor c = m_descEdit->textCursor();
    c.setPosition(int(qMin<qsizetype>(cursor, cut)));
    m_descEdit->setTextCursor(c);
}

// Can be called again at any time to renew the texts. The upload button's caption follows
// m_uploadInProgress, so a running upload keeps its label.
void EQCloudShareController::retranslateShareDialog()
{
    m_titleLabel->setText(tr("分享到云端"));
    m_titleCaption->setText(tr("标题"));
    m_modeCaption->setText(tr("模式选择"));
    m_descCaption->setText(tr("简介"));
    m_titleEdit->setPlaceholderText(tr("请输入分享到云端的 EQ 标题"));
    m_descEdit->setPlaceholderText(tr("请输入分享到云端的 EQ 简介"));
    m_musicButton->setText(tr("音乐"));
    m_gameButton->setText(tr("游戏"));
    m_otherButton->setText(tr("其他"));
    m_categoryBox->setPlaceholderText(tr("请选择分类"));
    m_consentLabel->setText(tr(kConsent));
    m_uploadButton->setText(m_uploadInProgress ? tr("上传中...") : tr("上传"));
}

// --- setters the page forwards --------------------------------------------

void EQCloudShareController::setEqApi(EarphoneApi::EqApi *api)
{
    if (api == m_eqApi)
        return;
    // Must come before m_eqApi changes, because abortCategoryRequest disconnects the reply from
    // the client that m_eqApi points to.
    abortCategoryRequest();
    m_categoriesLoaded = false;
    m_loadedLanguage.clear();
    if (m_eqApi)
        disconnect(m_eqApi, nullptr, this, nullptr);
    m_uploadsAwaitingResult.clear();
    m_dialogUpload = 0;
    m_eqApi = api;
    if (!api)
        return;
    // Drops connections this controller may already have to the client; a second set would handle
    // each answer twice.
    disconnect(api, nullptr, this, nullptr);
    connect(api, &EarphoneApi::EqApi::gameTypesReceived, this, &EQCloudShareController::onGameTypesReceived);
    connect(api, &EarphoneApi::EqApi::gameTypesFailed, this, &EQCloudShareController::onGameTypesFailed);
    connect(api, &EarphoneApi::EqApi::cloudEQUploaded, this, &EQCloudShareController::onCloudEqUploaded);
    connect(api, &EarphoneApi::EqApi::cloudEQUploadFailed, this, &EQCloudShareController::onCloudEqUploadFailed);
}

void EQCloudShareController::setDevicePid(const QString &pid)
{
    const QString p = pid.trimmed();
    if (p == m_devicePid)
        return;
    // The dialog closes before the pid changes, so a form opened for one device is not sent for
    // another.
    if (m_dialog->isVisible())
        m_dialog->reject();
    clearStatus();
    m_devicePid = p;
    // The order matters: reloadShareCategories may save the current category in
    // m_chosenCategoryId, and the next line then drops it, so a choice made for one device is not
    // carried over to the next.
    reloadShareCategories();
    m_chosenCategoryId.clear();
}

// Closes the dialog and lets go of its upload. The upload's number stays in
// m_uploadsAwaitingResult, so its answer can still bring a toast.
void EQCloudShareController::dismiss()
{
    if (m_dialog->isVisible())
        m_dialog->reject();
    clearStatus();
}

// Gives -1 when the page has set no selectedSlot function. The range checks in openShareDialog and
// uploadToCloud turn that down like any other invalid slot.
int EQCloudShareController::selectedSlot() const { return m_source.selectedSlot ? m_source.selectedSlot() : -1; }

bool EQCloudShareController::isGameMode() const { return m_gameButton->isChecked(); }

bool EQCloudShareController::loggedIn() const { return m_login && m_login->isLoggedIn(); }

void EQCloudShareController::setLoginController(LoginController *controller)
{
    if (m_login == controller)
        return;
    // Without this, a session change in the previous controller would still close the dialog.
    if (m_login)
        disconnect(m_login, nullptr, this, nullptr);
    m_login = controller;
    if (!controller)
        return;
    // Uploads belong to the session that sent them: when it ends, their
    // answers toast nothing for the next account, and the dialog, which
    // needs a login, closes.
    connect(controller, &LoginController::sessionTokenChanged, this, [this] {
        m_uploadsAwaitingResult.clear();
        dismiss();
    });
}

// --- opening ----------------------------------------------------------------

void EQCloudShareController::openShareDialog()
{
    // A failed check answers with a toast, since the dialog's status line is not on screen yet.
    // uploadToCloud repeats the checks, because device, slot and login can change while the dialog
    // is open.
    if (m_devicePid.isEmpty()) {
        emit toastRequested(tr("正在识别设备"), 0, kToastMs);
        return;
    }
    const int slot = selectedSlot();
    if (slot < 0 || slot >= EQPresetDocument::kSlotCount) {
        emit toastRequested(tr("请先选择一个自定义按钮"), 0, kToastMs);
        return;
    }
    if (!loggedIn()) {
        emit toastRequested(tr("请先登录"), 2, kToastMs);
        return;
    }
    // A blank slot name, or a page without a slotName function, leads to the fixed title below.
    const QString name = m_source.slotName ? m_source.slotName(slot).trimmed() : QString();
    m_titleEdit->setText(name.isEmpty() ? QStringLiteral("EQCustomization") : name);
    m_descEdit->clear();
    // The exclusive group unchecks the other buttons, so each opening starts in music mode without
    // the category row.
    m_musicButton->setChecked(true);

    // Also lets go of an upload sent from an earlier opening: the button is ready again, and the
    // answer to that upload leaves this form alone.
    clearStatus();
    const bool dimmed = showModalDim();
    updateShareDialogLayout();
    ensureShareCategories();
    m_titleEdit->setFocus();
    // Needed here because updateShareDialogLayout centres the dialog only while it is visible.
    centerOnDesignCanvas(m_dialog, m_page);
    m_dialog->raise();
    // exec runs its own event loop until accept or reject. Uploads, category answers and device
    // changes are all handled while this call is still on the stack.
    m_dialog->exec();
    if (dimmed)
        hideModalDim();
}

// --- layout -----------------------------------------------------------------

void EQCloudShareController::updateShareDialogLayout()
{
    if (!m_modePanel || !m_categoryBox)
        return;
    // These casts rely on the layout types chosen in buildShareDialog: vertical for the panel,
    // horizontal for the mode row.
    auto *panelLayout = static_cast<QVBoxLayout *>(m_modePanel->layout());
    auto *rowLayout = static_cast<QHBoxLayout *>(m_modeRow->layout());
    const bool game = isGameMode();
    int dialogHeight = kDialogHeight;
    int panelHeight = kPanelHeight;
    if (game) {
        dialogHeight = kDialogGameHeight;
        panelHeight = kPanelGameHeight;
        // This method runs again at mode clicks and scale changes, so the row is added only when
        // the layout does not hold it yet.
        if (panelLayout->indexOf(m_categoryRow) < 0)
            panelLayout->addWidget(m_categoryRow);
        m_categoryRow->show();
        panelLayout->setContentsMargins(20, 16, 20, 16);
        panelLayout->setAlignment(Qt::AlignTop);
        m_modeRow->setFixedHeight(scaledPixels(24));
        rowLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        for (QRadioButton *b : {m_musicButton, m_gameButton, m_otherButton})
            rowLayout->setAlignment(b, Qt::AlignLeft | Qt::AlignTop);
        m_categorySpacer->setFixedHeight(scaledPixels(16));
        m_categoryBox->setFixedSize(scaledPixels(676), scaledPixels(44));
    } else {
        // The list is a window of its own and would not disappear with the row, so it is closed
        // first.
        m_categoryBox->hidePopup();
        panelLayout->removeWidget(m_categoryRow);
        m_categoryRow->hide();
        panelLayout->setContentsMargins(20, 0, 20, 0);
        panelLayout->setAlignment(Qt::AlignVCenter);
        m_modeRow->setFixedHeight(scaledPixels(kPanelHeight));
        rowLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        for (QRadioButton *b : {m_musicButton, m_gameButton, m_otherButton})
            rowLayout->setAlignment(b, Qt::AlignVCenter);
    }
    m_modePanel->setFixedSize(scaledPixels(kFieldWidth), scaledPixels(panelHeight));
    updateStatusArea();
    m_uploadButton->setFixedSize(scaledPixels(243), scaledPixels(44));
    // Makes the layout take up the sizes set above now and not at a later event, before the dialog
    // itself is scaled.
    m_dialog->layout()->activate();
    applyModalScale(m_dialog, kDialogWidth, dialogHeight, 24);
    m_uploadButton->update();
    if (m_dialog->isVisible())
        centerOnDesignCanvas(m_dialog, m_page);
}

void EQCloudShareController::updateStatusArea()
{
    if (!m_statusArea || !m_statusLabel)
        return;
    auto *layout = static_cast<QVBoxLayout *>(m_statusArea->layout());
    const bool hasText = !m_statusLabel->text().trimmed().isEmpty();
    // Without a message, both modes keep 28 + 8 design pixels above the button. In game mode the
    // status area takes the 28 and the upper spacer 0, so a short message appears without moving
    // the button. In the other modes the spacer keeps the 28 and the area opens below it, as tall
    // as the text.
    if (isGameMode()) {
        m_spacerAboveStatus->setFixedHeight(0);
        m_spacerBelowStatus->setFixedHeight(scaledPixels(8));
        // The stretch at index 0 pushes the label to the bottom of the area. The flag keeps
        // repeated calls from adding a second one.
        if (!m_statusStretch) {
            layout->insertStretch(0);
            m_statusStretch = true;
        }
        m_statusArea->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_statusArea->setFixedSize(scaledPixels(kFieldWidth), scaledPixels(28));
        m_statusArea->show();
        m_statusLabel->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        m_statusLabel->setVisible(hasText);
        return;
    }
    if (m_statusStretch) {
        // takeAt hands the item to the caller, so it is deleted here. Index 0 is the stretch only
        // while m_statusStretch is true; otherwise it is the label's item.
        delete layout->takeAt(0);
        m_statusStretch = false;
    }
    m_statusLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_spacerAboveStatus->setFixedHeight(scaledPixels(28));
    m_spacerBelowStatus->setFixedHeight(scaledPixels(8));
    if (hasText) {
        m_statusArea->setFixedWidth(scaledPixels(kFieldWidth));
        m_statusArea->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
        // Lifts the fixed height left by an earlier call, 28 from game mode or 0 from an empty
        // status. With that still in force, adjustSize could not make room for the text.
        m_statusArea->setMinimumHeight(0);
        m_statusArea->setMaximumHeight(QWIDGETSIZE_MAX);
        m_statusArea->show();
        m_statusLabel->show();
        m_statusArea->adjustSize();
    } else {
        m_statusLabel->clear();
        m_statusLabel->hide();
        m_statusArea->setFixedHeight(0);
        m_statusArea->hide();
    }
}

// --- status -----------------------------------------------------------------

void EQCloudShareController::setStatusText(const QString &text)
{
    m_statusLabel->setStyleSheet(QStringLiteral(
        "color: #FF6B6B;font-family: 'Microsoft YaHei','PingFang SC','Segoe UI',sans-serif;font-size: 11px;"
        "font-weight: 400;line-height: 16px;text-align: center;"));
    // The text must be set before updateStatusArea, which reads the label to decide what to show.
    m_statusLabel->setText(text);
    updateStatusArea();
}

void EQCloudShareController::showShareStatus(const QString &text)
{
    // Blank text clears the status line, except during an upload, when the call does nothing.
    // Other text is shown in either case, but the button is enabled only if no upload holds it.
    if (text.trimmed().isEmpty()) {
        if (!m_uploadInProgress)
            clearStatusUnlessUploading();
        return;
    }
    setStatusText(text);
    if (!m_uploadInProgress)
        m_uploadButton->setEnabled(true);
}

void EQCloudShareController::clearStatusUnlessUploading()
{
    // Editing the form during an upload must not enable the button or reset its caption, or the
    // same form could be sent twice.
    if (m_uploadInProgress)
        return;
    m_statusLabel->clear();
    m_statusLabel->hide();
    updateStatusArea();
    m_uploadButton->setEnabled(true);
    m_uploadButton->setText(tr("上传"));
}

void EQCloudShareController::clearStatus()
{
    // Lowered first, because clearStatusUnlessUploading would otherwise return at once and leave
    // the button disabled.
    m_uploadInProgress = false;
    // An upload still running goes on; its answer is no longer this dialog's.
    m_dialogUpload = 0;
    clearStatusUnlessUploading();
}

// --- game categories ----------------------------------------------------------

void EQCloudShareController::clearCategoryBox()
{
    // Emptying the box can emit currentIndexChanged, whose handler clears the status; the blocker
    // keeps a message in place.
    const QSignalBlocker block(m_categoryBox);
    m_categoryBox->hidePopup();
    m_categoryBox->clear();
    m_categoryBox->setEnabled(false);
}

// Brings the category box in line with mode, device and language. In game mode it fills the box
// from the stored list, waits for a request already running in the right language, or sends a new
// one; in the other modes it empties the box.
void EQCloudShareController::ensureShareCategories()
{
    if (m_devicePid.isEmpty())
        return;
    if (!isGameMode()) {
        m_categoryBox->clear();
        m_categoryBox->setEnabled(false);
        updateShareDialogLayout();
        return;
    }
    updateShareDialogLayout();
    if (!m_eqApi) {
        fillFallbackCategories();
        return;
    }
    const QString language = m_eqApi->language;
    // After a change of language the old list is dropped and the code runs on to the new request
    // below. The refetch that reloadShareCategories schedules then finds that request pending and
    // returns.
    if (m_categoriesLoaded && m_loadedLanguage != language)
        reloadShareCategories();
    if (m_categoryRequestPending) {
        if (m_pendingLanguage == language)
            return;
        reloadShareCategories();
    }
    // An empty list from the service counts as loaded too: the built-in one is shown and no
    // further request is made for this device and language.
    if (m_categoriesLoaded && m_loadedLanguage == language) {
        if (m_serviceCategories.isEmpty())
            fillFallbackCategories();
        else
            fillCategoryCombo(m_serviceCategories);
        return;
    }
    clearCategoryBox();
    // Both are set before the call, so that isCurrentCategoryRequest accepts an answer even if it
    // comes before requestGameTypes returns.
    m_pendingLanguage = language;
    m_categoryRequestPending = true;
    m_categoryReply = m_eqApi->requestGameTypes(m_devicePid);
}

void EQCloudShareController::scheduleRefetch()
{
    // The flag folds several reloads into one refetch. The zero timer fires once the caller is
    // done, so setDevicePid has finished its changes by then; visibility and mode are read when it
    // fires.
    if (m_refetchScheduled)
        return;
    m_refetchScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_refetchScheduled = false;
        if (m_dialog->isVisible() && isGameMode())
            ensureShareCategories();
    });
}

void EQCloudShareController::reloadShareCategories()
{
    // The choice is saved by id, as names and positions can change with the new list, and
    // fillCategoryCombo selects it again. An empty id does not overwrite an earlier one, so two
    // reloads in a row keep the choice.
    if (m_categoriesLoaded) {
        const QString current = m_categoryBox->currentData(Qt::UserRole).toString();
        if (!current.isEmpty())
            m_chosenCategoryId = current;
    }
    abortCategoryRequest();
    m_categoriesLoaded = false;
    m_loadedLanguage.clear();
    m_serviceCategories.clear();
    clearCategoryBox();
    scheduleRefetch();
}

void EQCloudShareController::abortCategoryRequest()
{
    // Flag and pointer are cleared before abort, because abort makes the reply emit finished at
    // once, and code reached from there must see no request. The client's finished connection is
    // cut so that it does not report the abort as an answer.
    m_categoryRequestPending = false;
    if (QNetworkReply *reply = m_categoryReply.data()) {
        m_categoryReply.clear();
        if (m_eqApi)
            disconnect(reply, &QNetworkReply::finished, m_eqApi, nullptr);
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
}

bool EQCloudShareController::isCurrentCategoryRequest() const
{
    // The signals do not say which request they answer. One of this controller's must be pending
    // in the client's present language, and a reply still running means the answer is for someone
    // else, such as the other page. A null reply passes, since an answer may come before
    // requestGameTypes has returned.
    if (!m_eqApi || !m_categoryRequestPending || m_eqApi->language != m_pendingLanguage)
        return false;
    return !m_categoryReply || m_categoryReply->isFinished();
}

void EQCloudShareController::onGameTypesReceived(const QList<EarphoneApi::EQCategory> &categories)
{
    if (!isCurrentCategoryRequest())
        return;
    m_categoryRequestPending = false;
    m_categoryReply.clear();
    // Stored even if the user has left game mode meanwhile; on return ensureShareCategories fills
    // the box from it without a new request.
    m_serviceCategories = categories;
    m_categoriesLoaded = true;
    m_loadedLanguage = m_pendingLanguage;
    if (isGameMode())
        fillCategoryCombo(categories);
    if (m_dialog->isVisible())
        clearStatusUnlessUploading();
}

void EQCloudShareController::onGameTypesFailed(int code, const QString &)
{
    if (!isCurrentCategoryRequest())
        return;
    m_categoryRequestPending = false;
    m_categoryReply.clear();
    // With nothing loaded and nothing pending, the next ensureShareCategories call asks the
    // service again, for example after another click on the game mode.
    m_categoriesLoaded = false;
    if (!isGameMode())
        return;
    const QString text = apiErrorMessage(code);
    if (m_dialog->isVisible())
        showShareStatus(text);
    else
        emit toastRequested(text, 2, kToastMs);
}

void EQCloudShareController::fillCategoryCombo(const QList<EarphoneApi::EQCategory> &categories)
{
    const QSignalBlocker block(m_categoryBox);
    // Read before clear, which would lose the current entry. An id saved by reloadShareCategories
    // takes precedence over the one in the box.
    const QString wanted =
        m_chosenCategoryId.isEmpty() ? m_categoryBox->currentData(Qt::UserRole).toString() : m_chosenCategoryId;
    m_categoryBox->clear();
    for (const EarphoneApi::EQCategory &c : categories) {
        const QString name = c.name.trimmed();
        m_categoryBox->addItem(ServiceText::shown(name.isEmpty() ? c.id : name), c.id);
    }
    m_categoryBox->setEnabled(m_categoryBox->count() > 0);
    // In game mode an empty list leads to the built-in one, which enters this method again with
    // seven entries. m_chosenCategoryId is left alone on this path, so the second pass can still
    // look for it.
    if (m_categoryBox->count() == 0) {
        if (isGameMode())
            fillFallbackCategories();
        return;
    }
    // If the wanted id is empty or not in the new list, the first entry is selected, so a filled
    // box has a current category.
    const int found = m_categoryBox->findData(wanted, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_categoryBox->setCurrentIndex(found >= 0 ? found : 0);
    m_chosenCategoryId.clear();
    m_categoryBox->update();
}

void EQCloudShareController::fillFallbackCategories()
{
    QList<EarphoneApi::EQCategory> list;
    for (const FallbackCategory &f : kFallbackCategories) {
        EarphoneApi::EQCategory c;
        c.id = QLatin1String(f.id);
        c.name = tr(f.name);
        list.append(c);
    }
    fillCategoryCombo(list);
}

// --- upload -----------------------------------------------------------------

void EQCloudShareController::uploadToCloud()
{
    // The input is gathered before the checks. bands holds no value if the page has set no
    // bandSlots function or that function returns none, and uid stays empty without a login.
    const int slot = selectedSlot();
    const std::optional<QList<EQBandSlot>> bands =
        m_source.bandSlots ? m_source.bandSlots() : std::optional<QList<EQBandSlot>>();
    const QString title = m_titleEdit->text().trimmed();
    const QString desc = m_descEdit->toPlainText().trimmed();
    const QString categoryId = m_categoryBox->currentData(Qt::UserRole).toString().trimmed();
    const QString uid = loggedIn() ? m_login->loadStoredUserInfo().uid.trimmed() : QString();

    // The first check that fails supplies the message. Device, client, slot, login and bands come
    // before the form's own fields, so the user is not asked to mend the form while something
    // outside it stands in the way.
    QString refusal;
    if (m_devicePid.isEmpty())
        refusal = tr("正在识别设备");
    else if (!m_eqApi)
        refusal = tr("云端服务未就绪");
    else if (slot < 0 || slot >= EQPresetDocument::kSlotCount)
        refusal = tr("请先选择一个自定义按钮");
    else if (!loggedIn())
        refusal = tr("请先登录");
    else if (!bands)
        refusal = tr("EQ 未就绪");
    else if (title.isEmpty())
        refusal = tr("请输入标题");
    else if (desc.size() > kDescriptionLimit)
        refusal = tr("简介不能超过 %1 个字符").arg(kDescriptionLimit);
    else if (isGameMode() && (!m_categoryBox->isEnabled() || categoryId.isEmpty()))
        refusal = tr("请选择分类");
    else if (uid.isEmpty())
        refusal = tr("登录信息异常");
    if (!refusal.isEmpty()) {
        showShareStatus(refusal);
        return;
    }

    // Mode and category share one argument: music sends 1, other sends 2, and game sends the
    // chosen id, which the checks above have found not to be empty.
    const QString cateId = m_musicButton->isChecked() ? QStringLiteral("1")
                         : m_otherButton->isChecked() ? QStringLiteral("2")
                                                      : categoryId;
    // Four parallel lists of kBandCount entries, where one index means the same band in each.
    // Bands missing from the page's list are sent as a default EQBandSlot, and surplus ones are
    // left out.
    QStringList freq, q, sound, type;
    for (int i = 0; i < EQPresetDocument::kBandCount; ++i) {
        const EQBandSlot band = i < bands->size() ? bands->at(i) : EQBandSlot();
        freq << fixed2(band.frequencyHz);
        q << fixed2(band.q);
        sound << fixed2(band.gainDb);
        type << QString::number(EQPresetDocument::filterTypeCodeFromName(band.typeName));
    }
    // From here on the edit handlers leave status and button alone. The old message is therefore
    // cleared by hand, as clearStatusUnlessUploading would now do nothing.
    m_uploadInProgress = true;
    m_statusLabel->clear();
    m_statusLabel->hide();
    updateStatusArea();
    m_uploadButton->setText(tr("上传中..."));
    m_uploadButton->setEnabled(false);
    // Static, so the controllers of both pages draw from one counter and their uploads get
    // different numbers. It is raised before use: the first id is 1, and 0 stays free to mean
    // none.
    static quint64 lastUpload = 0;
    const quint64 id = ++lastUpload;
    // The bookkeeping is complete before the call, in case the client answers before uploadCloudEQ
    // returns. The reply carries no id at that point, so answeredUpload reads m_sendingUpload
    // instead.
    m_uploadsAwaitingResult.insert(id);
    m_dialogUpload = id;
    m_sendingUpload = id;
    QNetworkReply *reply = m_eqApi->uploadCloudEQ(title, desc, uid, m_devicePid, cateId, freq, q, sound, type, 0);
    m_sendingUpload = 0;
    if (reply)
        reply->setProperty(kUploadIdProperty, id);
}

// The id of the upload whose answer the EQ client is giving now; 0 when it
// is none of this controller's.
quint64 EQCloudShareController::answeredUpload() const
{
    if (m_sendingUpload)
        return m_sendingUpload;
    const QNetworkReply *reply = m_eqApi ? m_eqApi->answeredUploadRequest() : nullptr;
    return reply ? reply->property(kUploadIdProperty).toULongLong() : 0;
}

// Both custom EQ pages listen to the one EQ client, and one page can have
// several uploads running: each answer is taken by the upload it belongs to.
quint64 EQCloudShareController::takeUploadResult()
{
    // remove succeeds once per id. A repeated answer, one for the other page or one from an ended
    // session gives 0, and the callers ignore it.
    const quint64 id = answeredUpload();
    return id && m_uploadsAwaitingResult.remove(id) ? id : 0;
}

void EQCloudShareController::onCloudEqUploaded()
{
    const quint64 id = takeUploadResult();
    if (!id)
        return;
    // Each upload of this controller gets its toast, but the dialog closes only for its own. If
    // upload 4 is sent, the dialog reopened and upload 5 sent, the answer to 4 leaves the form
    // open for 5.
    emit toastRequested(tr("上传成功"), 1, kToastMs);
    if (id != m_dialogUpload)
        return;
    m_dialogUpload = 0;
    m_uploadInProgress = false;
    m_dialog->accept();
}

void EQCloudShareController::onCloudEqUploadFailed(int code, const QString &)
{
    const quint64 id = takeUploadResult();
    if (!id)
        return;
    if (id == m_dialogUpload) {
        m_dialogUpload = 0;
        showUploadError(code);
    } else {
        // The dialog open now, if any, waits for another upload.
        emit toastRequested(apiErrorMessage(code), 2, kToastMs);
    }
}

void EQCloudShareController::showUploadError(int code)
{
    // The upload is over, so the button comes back and the user can send the same form again.
    m_uploadInProgress = false;
    const QString text = apiErrorMessage(code);
    m_uploadButton->setEnabled(true);
    m_uploadButton->setText(tr("上传"));
    // Closing the dialog with its button does not give up the upload. The status line cannot be
    // seen then, so the error becomes a toast.
    if (!m_dialog->isVisible()) {
        emit toastRequested(text, 2, kToastMs);
        return;
    }
    if (!text.trimmed().isEmpty()) {
        setStatusText(text);
    } else {
        // An error without a text shows no message; the label is emptied and the area laid out
        // again.
        m_statusLabel->clear();
        m_statusLabel->hide();
        updateStatusArea();
    }
}
