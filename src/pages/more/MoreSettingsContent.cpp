/*
 * Builds a settings page of cards for firmware versions, factory reset and the usage guide, and
 * turns clicks into signals or dialogs. The page carries out no update or reset itself: it emits a
 * request and leaves the work to whoever is connected. Versions, dots and the guide address come
 * in through setters, which store them and refresh the labels or buttons concerned. Factory reset
 * is asked for in a blocking dialog, whereas the guide opens without blocking and is reused while
 * it exists.
 */
#include "pages/more/MoreSettingsContent.h"

#include "ui/scaling/ContentZoneRowHost.h"
#include "ui/scaling/ModalDimScope.h"
#include "ui/scaling/UiScale.h"
#include "ui/widgets/PaintHelpers.h"
#include "pages/guide/GuidePictures.h"
#include "pages/guide/InstructionGuideDialog.h"
#include "pages/more/FactoryConfirmFilledButton.h"
#include "pages/more/FactoryConfirmOutlineButton.h"
#include "pages/more/MoreSettingsActionButton.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <optional>

namespace {

QString cardStyle()
{
    return QStringLiteral("QFrame { background-color: %1; border: none; border-radius: %2px; }")
        .arg(QStringLiteral("#252638"))
        .arg(16);
}

QString titleStyle()
{
    return QStringLiteral("QLabel { font-family: %1; font-size: 18px; font-weight: 400; color: #FFFFFF; "
                          "background: transparent; border: none; }")
        .arg(uiFontFamilyList());
}

QString versionStyle()
{
    // The two-argument form of arg fills both places in one pass, so a percent sign in the font
    // list could not be taken for a placeholder.
    return QStringLiteral("QLabel { font-family: %1; font-size: 14px; font-weight: 400; color: %2; "
                          "background: transparent; border: none; }")
        .arg(uiFontFamilyList(), QStringLiteral("#888A9E"));
}

// The families are tried in order, so a system without the first falls back to the next. The size
// is in pixels, like the fixed sizes used for the rest of the page.
QFont dialogFont(int pixels)
{
    QFont f;
    f.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC"), QStringLiteral("Segoe UI")});
    f.setPixelSize(pixels);
    f.setWeight(QFont::Normal);
    return f;
}

// Names are stored on the headset in 31 bytes of UTF-8.
constexpr int kMaxDeviceNameBytes = 32;

} // namespace

MoreSettingsContent::MoreSettingsContent(QWidget *parent) : QWidget(parent)
{
    // The selector matches the class by name, so renaming the class without changing this string
    // loses the background. A QWidget subclass also needs WA_StyledBackground to have a style
    // sheet background painted.
    setStyleSheet(QStringLiteral("MoreSettingsContent { background-color: %1; }").arg(QStringLiteral("#141523")));
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // buildUi must come first, because retranslate and the connects below dereference the labels
    // and buttons it creates.
    buildUi();
    retranslate();
    // The three check buttons are connected signal to signal, so a click leaves the page at once.
    // The restore and guide buttons go through methods that first ask or test something.
    connect(m_headsetCheckButton, &QPushButton::clicked, this, &MoreSettingsContent::headphoneOtaUpgradeRequested);
    connect(m_receiverCheckButton, &QPushButton::clicked, this, &MoreSettingsContent::receiverOtaUpgradeRequested);
    connect(m_driverCheckButton, &QPushButton::clicked, this, &MoreSettingsContent::driverOtaUpgradeRequested);
    connect(m_restoreButton, &QPushButton::clicked, this, &MoreSettingsContent::confirmFactoryReset);
    connect(m_guideButton, &QPushButton::clicked, this, &MoreSettingsContent::openGuide);
}

// Makes one card and hands its title, version label and button back through the out parameters,
// all of which must be non-null. The texts stay empty here, since retranslate fills them in.
QFrame *MoreSettingsContent::firmwareCard(QWidget *parent, QLabel **title, QLabel **version,
                                          MoreSettingsActionButton **button)
{
    auto *card = new QFrame(parent);
    card->setFixedSize(328, 176);
    card->setStyleSheet(cardStyle());
    card->setAttribute(Qt::WA_StyledBackground);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(36, 36, 36, 36);
    v->setSpacing(0);
    *title = new QLabel(card);
    (*title)->setStyleSheet(titleStyle());
    *version = new QLabel(card);
    (*version)->setStyleSheet(versionStyle());
    *button = new MoreSettingsActionButton(QString(), card);
    v->addWidget(*title, 0, Qt::AlignLeft | Qt::AlignTop);
    v->addSpacing(8);
    v->addWidget(*version, 0, Qt::AlignLeft | Qt::AlignTop);
    // The fixed 20 pixels are the least gap above the button, and the stretch takes up the
    // remaining height to keep the button at the bottom.
    v->addSpacing(20);
    v->addStretch();
    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(*button, 0, Qt::AlignRight | Qt::AlignBottom);
    v->addLayout(row);
    return card;
}

void MoreSettingsContent::buildUi()
{
    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(24, 96, 24, 108);
    pageLayout->setSpacing(0);
    auto *column = new QWidget(this);
    column->setFixedWidth(1032);
    column->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(24);

    m_firmwareSection = new QWidget(column);
    m_firmwareSection->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    m_firmwareSection->setFixedWidth(1032);
    auto *section = new QHBoxLayout(m_firmwareSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(24);
    section->addWidget(firmwareCard(m_firmwareSection, &m_headsetFirmwareTitle, &m_headsetVersionLabel,
                                    &m_headsetCheckButton));
    section->addWidget(firmwareCard(m_firmwareSection, &m_receiverFirmwareTitle, &m_receiverVersionLabel,
                                    &m_receiverCheckButton));
    // Holds the room of a third card, so that the two shown stay at the left: three cards of 328
    // and two gaps of 24 make up the 1032 of the section.
    section->addSpacing(328);
    // The driver card is hidden and left out of the layout, yet it has to be made: the
    // constructor, retranslate and relabelCards use its label and button pointers without a null
    // test. The explicit hide also keeps it hidden when the whole section is shown again.
    firmwareCard(m_firmwareSection, &m_driverFirmwareTitle, &m_driverVersionLabel, &m_driverCheckButton)->hide();

    m_factoryResetCard = new QFrame(column);
    m_factoryResetCard->setFixedSize(1032, 120);
    m_factoryResetCard->setStyleSheet(cardStyle());
    m_factoryResetCard->setAttribute(Qt::WA_StyledBackground);
    auto *reset = new QHBoxLayout(m_factoryResetCard);
    reset->setContentsMargins(36, 36, 36, 36);
    reset->setSpacing(0);
    auto *texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(8);
    m_factoryResetTitle = new QLabel(m_factoryResetCard);
    m_factoryResetTitle->setStyleSheet(titleStyle());
    m_factoryResetText = new QLabel(m_factoryResetCard);
    m_factoryResetText->setStyleSheet(versionStyle());
    m_factoryResetText->setWordWrap(false);
    texts->addWidget(m_factoryResetTitle, 0, Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(m_factoryResetText, 0, Qt::AlignLeft | Qt::AlignTop);
    texts->addStretch();
    reset->addLayout(texts, 1);
    m_restoreButton = new MoreSettingsActionButton(QString(), m_factoryResetCard);
    reset->addWidget(m_restoreButton, 0, Qt::AlignRight | Qt::AlignVCenter);

    auto *usage = new QFrame(column);
    usage->setFixedSize(1032, 108);
    usage->setStyleSheet(cardStyle());
    usage->setAttribute(Qt::WA_StyledBackground);
    auto *usageLayout = new QHBoxLayout(usage);
    usageLayout->setContentsMargins(36, 42, 36, 42);
    usageLayout->setSpacing(0);
    m_productUsageLabel = new QLabel(usage);
    m_productUsageLabel->setStyleSheet(titleStyle());
    m_guideButton = new MoreSettingsActionButton(QString(), usage);
    // No guide address is known yet, so the button stays disabled until setInstructionGuideUrl
    // accepts one.
    m_guideButton->setEnabled(false);
    usageLayout->addWidget(m_productUsageLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    usageLayout->addStretch();
    usageLayout->addWidget(m_guideButton, 0, Qt::AlignRight | Qt::AlignVCenter);

    columnLayout->addWidget(m_firmwareSection);
    columnLayout->addWidget(m_factoryResetCard);
    columnLayout->addWidget(usage);
    pageLayout->addWidget(wrapInContentZone(column, this));
}

// Rebuilds the version lines from the stored strings, so it serves both a new version and a new
// language. A version of " 1.2 " is shown as 1.2, and an empty or blank one as a dash.
// Translations must keep the %1, or the version is lost.
void MoreSettingsContent::relabelCards()
{
    auto label = [](const QString &version) {
        const QString t = version.trimmed();
        return tr("当前版本: %1").arg(t.isEmpty() ? QStringLiteral("-") : t);
    };
    m_headsetVersionLabel->setText(label(m_headsetFirmwareVersion));
    m_receiverVersionLabel->setText(label(m_receiverFirmwareVersion));
    m_driverVersionLabel->setText(label(m_driverFirmwareVersion));
}

void MoreSettingsContent::retranslate()
{
    m_factoryResetTitle->setText(tr("恢复出厂设置"));
    m_factoryResetText->setText(tr("还原耳机全部设置至出厂状态，请谨慎操作。"));
    m_restoreButton->setText(tr("恢复"));
    m_headsetFirmwareTitle->setText(tr("耳机固件"));
    m_receiverFirmwareTitle->setText(tr("接收器固件"));
    m_driverFirmwareTitle->setText(tr("驱动固件"));
    for (MoreSettingsActionButton *b : {m_headsetCheckButton, m_receiverCheckButton, m_driverCheckButton})
        b->setText(tr("检测更新"));
    m_productUsageLabel->setText(tr("产品使用"));
    m_guideButton->setText(tr("官方 FAQ"));
    // The version lines mix translated text with stored values, so they are composed anew rather
    // than set here.
    relabelCards();
}

void MoreSettingsContent::changeEvent(QEvent *event)
{
    // Qt sends LanguageChange when a translator is installed or removed. The factory-reset
    // question needs no handling here, because it calls tr afresh each time it is opened.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void MoreSettingsContent::setHeadphoneFirmwareVersion(const QString &version)
{
    m_headsetFirmwareVersion = version.trimmed();
    relabelCards();
}

// Writes the same latest-version member as setReceiverUpdateInfo, so the later call wins and an
// empty value clears the earlier one.
void MoreSettingsContent::setReceiverFirmwareVersion(const QString &version, const QString &latest)
{
    m_receiverFirmwareVersion = version.trimmed();
    m_receiverLatestVersion = latest.trimmed();
    relabelCards();
}

// Storing an available update does not light the dot on the button, which is switched separately
// through setHeadphoneUpdateBadge.
void MoreSettingsContent::setHeadphoneUpdateInfo(bool available, const QString &latest)
{
    m_headsetUpdateAvailable = available;
    m_headsetLatestVersion = latest.trimmed();
    relabelCards();
}

void MoreSettingsContent::setReceiverUpdateInfo(bool available, const QString &latest)
{
    m_receiverUpdateAvailable = available;
    m_receiverLatestVersion = latest.trimmed();
    relabelCards();
}

void MoreSettingsContent::setHeadphoneUpdateBadge(bool on)
{
    m_headsetCheckButton->setBadge(on);
}

void MoreSettingsContent::setReceiverUpdateBadge(bool on)
{
    m_receiverCheckButton->setBadge(on);
}

void MoreSettingsContent::setFirmwareSectionVisible(bool visible)
{
    m_firmwareSection->setVisible(visible);
}

void MoreSettingsContent::setInstructionGuideUrl(const QUrl &url)
{
    // A refused address is treated as an empty one, so it closes an open guide and disables the
    // button just as clearing the address does. Setting the address already in use leaves an open
    // guide alone.
    const QUrl accepted = isGuideFetchable(url) ? url : QUrl();
    if (accepted == m_instructionGuideUrl)
        return;
    // An open guide was made with the old address, so it is closed before the new one is stored.
    if (m_guideDialog)
        m_guideDialog->close();
    m_instructionGuideUrl = accepted;
    m_guideButton->setEnabled(!m_instructionGuideUrl.isEmpty());
}

void MoreSettingsContent::setDeviceName(const QString &name)
{
    const QString t = name.trimmed();
    // The limit counts UTF-8 bytes, not characters. Ten Chinese characters of three bytes each
    // take 30 and pass, while eleven take 33 and are refused, leaving the old name in place.
    if (t.isEmpty() || t.toUtf8().size() >= kMaxDeviceNameBytes || t == m_deviceName)
        return;
    // Only a change made by the user is announced; this page has no control for one.
    m_deviceName = t;
}

void MoreSettingsContent::setPromptToneVolumeLevel(int)
{
}

int MoreSettingsContent::promptToneVolumeLevel() const
{
    return 3;
}

// Asks before a reset and blocks in exec until the question is answered. The dialog lives on the
// stack, so its labels, buttons and layout are destroyed with it when the method returns.
void MoreSettingsContent::confirmFactoryReset()
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("factoryResetConfirm"));
    prepareModalPopup(&dialog);
    // Set after prepareModalPopup so that these attributes have the last word over what the helper
    // may have chosen.
    dialog.setAttribute(Qt::WA_TranslucentBackground, false);
    dialog.setAttribute(Qt::WA_StyledBackground);
    dialog.setStyleSheet(QStringLiteral("QDialog { background-color: %1; border: none; }").arg("#141523"));
    // Held for every way out of the question.
    std::optional<ModalDimScope> dim;
    if (showModalDim())
        dim.emplace();

    const QString labelStyle = QStringLiteral("QLabel { color: #FFFFFF; background: transparent; border: none; }");
    auto *title = new QLabel(tr("提示"), &dialog);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(dialogFont(16));
    title->setStyleSheet(labelStyle);
    auto *message = new QLabel(tr("确定恢复出厂设置?"), &dialog);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setFont(dialogFont(12));
    message->setStyleSheet(labelStyle);
    auto *cancel = new FactoryConfirmOutlineButton(tr("取消"), &dialog);
    auto *confirm = new FactoryConfirmFilledButton(tr("确定"), &dialog);
    // A braced list needs a single element type, and the two buttons are of different classes,
    // hence the casts to their common base.
    for (QPushButton *b : {static_cast<QPushButton *>(cancel), static_cast<QPushButton *>(confirm)}) {
        QFont f = b->font();
        f.setPixelSize(16);
        b->setFont(f);
    }
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(32, 28, 32, 44);
    layout->setSpacing(0);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(28);
    layout->addWidget(message, 0, Qt::AlignHCenter);
    layout->addStretch();
    auto *buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(24);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, &dialog, &QDialog::accept);
    applyPopupScale(&dialog, this, 388, 218, 16);

    // The member points to a stack object, so it is set just for the time of exec and cleared
    // before the signal goes out.
    m_factoryDialog = &dialog;
    const int result = dialog.exec();
    m_factoryDialog.clear();
    // Cancelling, pressing Escape or closing the dialog gives Rejected, so nothing is emitted
    // unless the dialog was accepted.
    if (result == QDialog::Accepted)
        emit restoreFactoryRequested();
}

void MoreSettingsContent::openGuide()
{
    if (m_instructionGuideUrl.isEmpty() || !m_instructionGuideUrl.isValid())
        return;
    // Emitted for each click that passes the test above, whether a new guide is opened or the
    // existing one is brought forward.
    emit officialFaqRequested();
    if (m_guideDialog) {
        // Raising a minimized window does not restore it, so it is brought back to normal size
        // first.
        if (m_guideDialog->isMinimized())
            m_guideDialog->showNormal();
        m_guideDialog->holdDim();
        m_guideDialog->raise();
        m_guideDialog->activateWindow();
        return;
    }
    auto *dialog = new InstructionGuideDialog(m_instructionGuideUrl, this, m_guideTimings);
    m_guideDialog = dialog;
    // The comparison stops a late finished signal from an earlier dialog from clearing the pointer
    // to a newer one. With the page as context object, the connection ends when the page is
    // destroyed.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_guideDialog == dialog)
            m_guideDialog.clear();
    });
    // Unlike exec, open returns at once, so the dialog must outlive this method and is made on the
    // heap.
    dialog->open();
}
