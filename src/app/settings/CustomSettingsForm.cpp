/*
 * Builds the settings page as a bottom-aligned stack of fixed-height panels, fills it from the
 * stored preferences and turns user input into signals. The constructor builds, sizes and loads
 * first and connects last, so the start values are not reported as changes. Later programmatic
 * changes use signal blockers for the same reason. A language choice leaves as a signal, and its
 * effect comes back as a LanguageChange event that renews every text. The legal buttons share one
 * busy flag and one fetch-and-show routine, with a text cache for each button.
 */
#include "app/settings/CustomSettingsForm.h"

#include "app/legal/LegalText.h"
#include "app/legal/SettingsLegalDialog.h"
#include "app/preferences/AppLanguageManager.h"
#include "app/preferences/StartupPreferences.h"
#include "app/settings/SettingsGradientButton.h"
#include "app/settings/SettingsLanguageComboBox.h"
#include "app/settings/SettingsSquareRadio.h"
#include "ui/widgets/PaintHelpers.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The %1 is the corner radius, which makePanel fills in.
const char *const kPanelStyle = "QFrame { background-color: #252638; border-radius: %1px; border: none; }";

// The flat form also removes margin and padding. The update title uses it because it sits directly
// above the version line, where the layout's 8 px alone should set the gap.
QString titleStyle(bool flat)
{
    QString s = QStringLiteral("QLabel { color: #FFFFFF; font-family: %1; font-size: %2px; border: none; "
                               "background: transparent;%3 }")
                    .arg(uiFontFamilyList())
                    .arg(18)
                    .arg(flat ? QStringLiteral(" margin: 0px; padding: 0px;") : QString());
    return s;
}

// The arrow depends on the dynamic property popupOpen. A style sheet does not re-evaluate such a
// selector when the property changes, so the combo box has to repolish itself each time.
QString comboStyle()
{
    return QStringLiteral(
               "QComboBox { background-color: #333448; color: #FFFFFF; font-family: %1; font-size: 12px; "
               "border: none; border-radius: 16px; padding: 0px 36px 0px 20px; }"
               "QComboBox:hover { background-color: #3A3B52; }"
               "QComboBox:disabled { color: #666666; background-color: #2A2B3F; }"
               "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; "
               "width: 20px; height: 20px; right: 16px; border: none; }"
               "QComboBox::down-arrow { image: url(:/svgs/arrowchevronright.svg); width: 16px; height: 16px; }"
               "QComboBox[popupOpen=\"true\"]::down-arrow { image: url(:/svgs/arrowchevrondown.svg); }")
        .arg(uiFontFamilyList());
}

} // namespace

CustomSettingsForm::CustomSettingsForm(QWidget *parent)
    : QWidget(parent)
{
    // A plain QWidget subclass ignores a style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setStyleSheet(QStringLiteral("CustomSettingsForm { background-color: #141523; }"));
    refreshLegalAddresses();
    setUpdatesEnabled(false);
    buildUi();
    layoutPanels();
    setUpdatesEnabled(true);
    // Must stay ahead of the connections below, so that loading cannot reach the slots.
    loadInitialValues();

    // toggled carries a bool that update() does not take; qOverload<> picks the version without
    // arguments.
    for (SettingsSquareRadio *option : {m_autoStart, m_startMinimized, m_exitOnClose, m_minimizeToTray})
        connect(option, &QAbstractButton::toggled, option, qOverload<>(&QWidget::update));
    connect(m_autoStart, &QAbstractButton::toggled, this, &CustomSettingsForm::onAutoStartCheckBoxStateChanged);
    connect(m_startMinimized, &QAbstractButton::toggled, this,
            &CustomSettingsForm::onMinimizeOnStartCheckBoxStateChanged);
    connect(m_exitOnClose, &QAbstractButton::toggled, this, &CustomSettingsForm::onExitOnCloseCheckBoxStateChanged);
    connect(m_minimizeToTray, &QAbstractButton::toggled, this,
            &CustomSettingsForm::onMinimizeToTrayCheckBoxStateChanged);
    connect(m_checkUpdate, &QPushButton::clicked, this, &CustomSettingsForm::onCheckUpdateButtonClicked);
    connect(m_privacy, &QPushButton::clicked, this, &CustomSettingsForm::onPrivacyPolicyButtonClicked);
    connect(m_agreement, &QPushButton::clicked, this, &CustomSettingsForm::onUserAgreementButtonClicked);
    connect(m_copyright, &QPushButton::clicked, this, &CustomSettingsForm::onCopyrightInfoButtonClicked);
    connect(m_language, &QComboBox::currentIndexChanged, this,
            &CustomSettingsForm::onLanguageComboBoxCurrentIndexChanged);
}

// Needs m_content to exist, because the panel becomes its child. The fixed vertical policy leaves
// the height to layoutPanels.
QFrame *CustomSettingsForm::makePanel()
{
    auto *panel = new QFrame(m_content);
    panel->setStyleSheet(QString::fromLatin1(kPanelStyle).arg(16));
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return panel;
}

QLabel *CustomSettingsForm::makeTitle(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setStyleSheet(titleStyle(false));
    return label;
}

void CustomSettingsForm::buildUi()
{
    m_outerLayout = new QVBoxLayout(this);
    m_outerLayout->setContentsMargins(24, 0, 24, 48);
    m_outerLayout->setSpacing(0);
    // The stretch takes all spare height, which pushes the content to the bottom of the page.
    m_outerLayout->addStretch();
    m_content = new QWidget(this);
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(24);
    m_outerLayout->addWidget(m_content, 0, Qt::AlignLeft | Qt::AlignBottom);

    // start-up and close panels side by side
    m_panelRow = new QWidget(m_content);
    auto *row = new QHBoxLayout(m_panelRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    // Builds one panel with a title and two options. The members come in as references to
    // pointers, so the same code fills either the start-up set or the close set.
    auto makeOptionPanel = [this, row](QLabel *&title, SettingsSquareRadio *&first, SettingsSquareRadio *&second) {
        QFrame *panel = makePanel();
        // makePanel made it a child of m_content, but these two panels belong to the row that
        // places them side by side.
        panel->setParent(m_panelRow);
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(36, 36, 24, 36);
        layout->setSpacing(0);
        title = makeTitle(panel);
        layout->addWidget(title);
        layout->addStretch();
        first = new SettingsSquareRadio(QString(), panel);
        second = new SettingsSquareRadio(QString(), panel);
        // With auto-exclusion on, buttons under the same parent would uncheck each other. The
        // button groups and the toggle slots decide that here instead.
        first->setAutoExclusive(false);
        second->setAutoExclusive(false);
        layout->addWidget(first);
        layout->addSpacing(12);
        layout->addWidget(second);
        row->addWidget(panel, 0, Qt::AlignLeft | Qt::AlignVCenter);
        return panel;
    };
    m_startupPanel = makeOptionPanel(m_startupTitle, m_autoStart, m_startMinimized);
    // While this option is hidden, loadInitialValues and onAutoStartCheckBoxStateChanged treat it
    // differently: both test isHidden().
    m_startMinimized->hide();
    m_closePanel = makeOptionPanel(m_closeTitle, m_exitOnClose, m_minimizeToTray);
    m_autoStart->setChecked(true);
    m_exitOnClose->setChecked(true);
    m_startupGroup = new QButtonGroup(this);
    // Not exclusive, because both options may be off. In an exclusive group the user could not
    // uncheck the last one. The two toggle slots make sure that checking one clears the other.
    m_startupGroup->setExclusive(false);
    m_startupGroup->addButton(m_autoStart, 0);
    m_startupGroup->addButton(m_startMinimized, 1);
    m_closeGroup = new QButtonGroup(this);
    // Exclusive, so one of the two close options stays checked.
    m_closeGroup->setExclusive(true);
    m_closeGroup->addButton(m_exitOnClose, 0);
    m_closeGroup->addButton(m_minimizeToTray, 1);
    m_contentLayout->addWidget(m_panelRow, 0, Qt::AlignLeft);

    // language
    m_languagePanel = makePanel();
    auto *lang = new QHBoxLayout(m_languagePanel);
    lang->setContentsMargins(36, 24, 36, 24);
    lang->setSpacing(0);
    m_languageTitle = makeTitle(m_languagePanel);
    lang->addWidget(m_languageTitle, 0, Qt::AlignVCenter);
    lang->addStretch();
    m_language = new SettingsLanguageComboBox(m_languagePanel);
    m_language->setFixedSize(240, 44);
    m_language->setCursor(Qt::PointingHandCursor);
    m_language->setStyleSheet(comboStyle());
    // Two empty rows as placeholders; retranslateUi names them. Their order is fixed: row 0 is
    // Chinese and row 1 English, both when loading and in the change slot.
    m_language->addItem(QString());
    m_language->addItem(QString());
    m_language->setCurrentIndex(0);
    lang->addWidget(m_language, 0, Qt::AlignVCenter);
    m_contentLayout->addWidget(m_languagePanel, 0, Qt::AlignLeft);

    // software update
    m_updatePanel = makePanel();
    auto *update = new QHBoxLayout(m_updatePanel);
    update->setContentsMargins(36, 24, 36, 24);
    update->setSpacing(0);
    auto *block = new QVBoxLayout;
    m_updateTitle = new QLabel(m_updatePanel);
    m_updateTitle->setStyleSheet(titleStyle(true));
    m_version = new QLabel(m_updatePanel);
    m_version->setStyleSheet(QStringLiteral("QLabel { color: #888A9E; font-family: %1; font-size: 14px; "
                                            "margin: 0px; padding: 0px; background: transparent; }")
                                 .arg(uiFontFamilyList()));
    block->addWidget(m_updateTitle);
    block->addSpacing(8);
    block->addWidget(m_version);
    update->addLayout(block);
    update->addStretch();
    auto *buttonHolder = new QWidget(m_updatePanel);
    auto *holderLayout = new QHBoxLayout(buttonHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_checkUpdate = new SettingsGradientButton(QString(), buttonHolder);
    holderLayout->addWidget(m_checkUpdate);
    update->addWidget(buttonHolder, 0, Qt::AlignVCenter);
    // A child of the button outside any layout, so it is placed by hand. The button is 108 px
    // wide, which puts the badge at x = 108 - 24 = 84.
    m_badge = new QLabel(m_checkUpdate);
    m_badge->setFixedSize(6, 6);
    m_badge->setStyleSheet(QStringLiteral("QLabel { background-color: #F53F3F; border-radius: %1px; }").arg(3));
    m_badge->move(m_checkUpdate->width() - 24, 8);
    // Lets a click on the badge reach the button underneath.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->hide();
    m_contentLayout->addWidget(m_updatePanel, 0, Qt::AlignLeft);

    // about
    m_aboutPanel = makePanel();
    auto *about = new QHBoxLayout(m_aboutPanel);
    about->setContentsMargins(36, 24, 36, 24);
    about->setSpacing(0);
    m_aboutTitle = makeTitle(m_aboutPanel);
    about->addWidget(m_aboutTitle, 0, Qt::AlignVCenter);
    about->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(24);
    m_privacy = new SettingsGradientButton(QString(), m_aboutPanel);
    m_agreement = new SettingsGradientButton(QString(), m_aboutPanel);
    m_copyright = new SettingsGradientButton(QString(), m_aboutPanel);
    buttons->addWidget(m_privacy);
    buttons->addWidget(m_agreement);
    buttons->addWidget(m_copyright);
    about->addLayout(buttons);
    m_contentLayout->addWidget(m_aboutPanel, 0, Qt::AlignLeft);

    // Last, because it writes to nearly every widget created above.
    retranslateUi();
}

// Copies the stored locale, start-up and close preferences into the controls. The blockers keep
// this silent even if it runs after the connections exist.
void CustomSettingsForm::loadInitialValues()
{
    {
        const QSignalBlocker blocker(m_language);
        m_language->setCurrentIndex(isEnglishTag(loadSavedLocale()) ? 1 : 0);
    }
    const StartupPreferences prefs = loadStartupPreferences();
    {
        const QSignalBlocker a(m_autoStart);
        const QSignalBlocker b(m_startMinimized);
        // With auto-run and start-minimized both stored, a visible second option takes the check
        // alone. If it is hidden, auto-start is checked as well, so the user still sees that
        // auto-run is on.
        m_autoStart->setChecked(prefs.autoRun && (m_startMinimized->isHidden() || !prefs.startMinimized));
        m_startMinimized->setChecked(prefs.autoRun && prefs.startMinimized);
    }
    const bool exitOnClose = loadExitOnClose();
    {
        const QSignalBlocker a(m_exitOnClose);
        const QSignalBlocker b(m_minimizeToTray);
        // The checked button of an exclusive group ignores setChecked(false). For a stored false
        // this line therefore changes nothing, and checking the other option below is what
        // releases this one. Both calls are needed.
        m_exitOnClose->setChecked(exitOnClose);
        m_minimizeToTray->setChecked(!exitOnClose);
    }
}

// Runs once at the end of buildUi and again on each LanguageChange event. A text that is set only
// in buildUi would stay in the old language.
void CustomSettingsForm::retranslateUi()
{
    refreshLegalAddresses();
    m_startupTitle->setText(tr("开机启动"));
    m_autoStart->setText(tr("开机自启动"));
    m_startMinimized->setText(tr("最小化到系统托盘，不退出程序"));
    m_closeTitle->setText(tr("关闭面板"));
    m_exitOnClose->setText(tr("关闭即退出程序"));
    m_minimizeToTray->setText(tr("最小化到系统托盘，不退出程序"));
    m_languageTitle->setText(tr("语言"));
    {
        // Renaming the rows and restoring the index must not look like a choice by the user.
        const QSignalBlocker blocker(m_language);
        const int index = m_language->currentIndex();
        m_language->setItemText(0, tr("简体中文"));
        m_language->setItemText(1, tr("English"));
        m_language->setCurrentIndex(index);
    }
    m_updateTitle->setText(tr("软件更新"));
    m_version->setText(tr("当前版本：%1").arg(versionText()));
    m_aboutTitle->setText(tr("关于我们"));
    m_privacy->setText(tr("隐私政策"));
    m_agreement->setText(tr("用户协议"));
    m_copyright->setText(tr("版权信息"));
    refreshUpdateButtonText();
}

QString CustomSettingsForm::versionText()
{
    QString v = QCoreApplication::applicationVersion().trimmed();
    if (v.isEmpty())
        v = QStringLiteral("1.0.0.3");
    if (!v.startsWith(QLatin1Char('v'), Qt::CaseInsensitive))
        v.prepend(QLatin1Char('v'));
    return v;
}

// Sizes everything from the form's width; 48 is the sum of the outer side margins. At 1000 px, w
// is 952 and each half is (952 - 24) / 2 = 464, so two halves and the gap fill the row. Below 48
// px the widths stop at 0 instead of going negative.
void CustomSettingsForm::layoutPanels()
{
    const int w = std::max(width() - 48, 0);
    const int half = std::max((w - 24) / 2, 0);
    // 560 is the sum of the four rows, 152 + 108 + 120 + 108 = 488, plus three gaps of 24. Change
    // it together with any row height or the spacing.
    m_content->setFixedSize(w, 560);
    m_startupPanel->setFixedSize(half, 152);
    m_closePanel->setFixedSize(half, 152);
    m_panelRow->setFixedSize(w, 152);
    m_languagePanel->setFixedSize(w, 108);
    m_updatePanel->setFixedSize(w, 120);
    m_aboutPanel->setFixedSize(w, 108);
}

// The order of the tests is the priority: with both flags set, the button says the version is too
// low, not that an update is required.
void CustomSettingsForm::refreshUpdateButtonText()
{
    m_checkUpdate->setEnabled(true);
    if (m_versionTooLow)
        m_checkUpdate->setText(tr("版本过低"));
    else if (m_forceUpdate)
        m_checkUpdate->setText(tr("需立即更新"));
    else
        m_checkUpdate->setText(tr("检测更新"));
}

// Drops a cached text only if its address has changed, so repeated calls with the same addresses
// cost no new fetch. It runs before each use of the two addresses.
void CustomSettingsForm::refreshLegalAddresses()
{
    const QString privacy = LegalText::legalPageUrl(QStringLiteral("privacy"));
    const QString agreement = LegalText::legalPageUrl(QStringLiteral("serviceAgree"));
    if (privacy != m_privacyAddress) {
        m_privacyAddress = privacy;
        m_privacyText.clear();
    }
    if (agreement != m_agreementAddress) {
        m_agreementAddress = agreement;
        m_agreementText.clear();
    }
}

bool CustomSettingsForm::isExitOnClose() const { return m_exitOnClose->isChecked(); }

// Start-minimized counts as auto-start too, because checking it clears the plain auto-start
// option.
bool CustomSettingsForm::isAutoStartEnabled() const
{
    return m_autoStart && m_startMinimized && (m_autoStart->isChecked() || m_startMinimized->isChecked());
}

bool CustomSettingsForm::isStartMinimized() const { return m_startMinimized->isChecked(); }

void CustomSettingsForm::setHasUpdate(bool on)
{
    m_hasUpdate = on;
    refreshUpdateButtonText();
}

void CustomSettingsForm::setForceUpdate(bool on)
{
    m_forceUpdate = on;
    refreshUpdateButtonText();
}

void CustomSettingsForm::setVersionTooLow(bool on)
{
    m_versionTooLow = on;
    refreshUpdateButtonText();
}

void CustomSettingsForm::setUpdateBadgeVisible(bool visible)
{
    m_badge->setVisible(visible);
    if (visible)
        m_badge->raise();
}

// Any index other than 1 gives zh_CN. Choosing the language that is already saved ends here
// without a signal.
void CustomSettingsForm::onLanguageComboBoxCurrentIndexChanged(int index)
{
    const QString tag = index == 1 ? QStringLiteral("en_US") : QStringLiteral("zh_CN");
    if (tag == loadSavedLocale())
        return;
    m_language->hidePopup();
    // Two turns, so the list has closed completely before the language changes.
    QPointer<CustomSettingsForm> self(this);
    // The form is the context object of both timers, so destroying it cancels a pending turn.
    QTimer::singleShot(0, this, [self, tag] {
        QTimer::singleShot(0, self, [self, tag] {
            if (!self || !self->m_language)
                return;
            const int wanted = tag == QLatin1String("en_US") ? 1 : 0;
            // The choice may be outdated by now. If the user picks English and goes back to
            // Chinese before this runs, wanted is 1 but the index is 0, and the English request is
            // dropped. A tag that has been saved in the meantime is dropped as well.
            if (self->m_language->currentIndex() != wanted || tag == loadSavedLocale())
                return;
            emit self->languageChanged(tag);
        });
    });
}

void CustomSettingsForm::onAutoStartCheckBoxStateChanged(bool state)
{
    // A hidden start-minimized option is cleared even when auto-start is switched off. Left
    // checked, it would keep isAutoStartEnabled() true, and the user would have no way to turn
    // auto-start off.
    if (state || m_startMinimized->isHidden()) {
        // Without the blocker the other slot would run too and send a second pair of signals.
        const QSignalBlocker blocker(m_startMinimized);
        m_startMinimized->setChecked(false);
    }
    // Sent after both buttons have settled, so the two signals describe the final state.
    emit autoStartChanged(isAutoStartEnabled());
    emit minimizeOnStartChanged(isStartMinimized());
}

// Mirror of the slot above. Checking this while auto-start is on clears auto-start, yet both
// signals carry true, since start-minimized alone counts as auto-start.
void CustomSettingsForm::onMinimizeOnStartCheckBoxStateChanged(bool state)
{
    if (state) {
        const QSignalBlocker blocker(m_autoStart);
        m_autoStart->setChecked(false);
    }
    emit autoStartChanged(isAutoStartEnabled());
    emit minimizeOnStartChanged(isStartMinimized());
}

void CustomSettingsForm::onExitOnCloseCheckBoxStateChanged(bool state)
{
    // Switching the close option toggles both buttons, one off and one on. Reacting only to the
    // one that turns on gives a single signal per switch.
    if (state)
        emit closeBehaviorPreferenceChanged();
}

void CustomSettingsForm::onMinimizeToTrayCheckBoxStateChanged(bool state)
{
    if (state)
        emit closeBehaviorPreferenceChanged();
}

void CustomSettingsForm::onCheckUpdateButtonClicked() { emit checkForUpdates(); }

// Fetches the text unless the cache serves, then shows it. The cache and, for two of the buttons,
// the address are references to members, so they can change or vanish while the fetch runs. That
// is why the work is done on local copies, and why the live address is compared with the copy
// afterwards.
void CustomSettingsForm::showLegal(const QString &title, QString &cache, const QString &address,
                                   const QSize &designSize)
{
    // One request and one dialog at a time: the fetch waits in a nested
    // loop, where a second click would otherwise start a second of each.
    m_legalBusy = true;
    QPointer<CustomSettingsForm> self(this);
    const QString wantedAddress = address;
    QString text = cache;
    LegalText::resolveLegalText(text, wantedAddress);
    if (!self)
        return; // the page went away during the fetch: `cache` is gone too
    // A language switch during the fetch changed the address: keep nothing.
    if (address == wantedAddress)
        cache = text;
    // The placeholder for a blank text is only shown, not stored, so the cache keeps what the
    // fetch returned.
    SettingsLegalDialog::showLegalDialog(this, title, text.trimmed().isEmpty() ? LegalText::noContentText() : text,
                                         designSize);
    // The form may also have been destroyed while the dialog was open; the flag is then gone with
    // it.
    if (self)
        m_legalBusy = false;
}

void CustomSettingsForm::onPrivacyPolicyButtonClicked()
{
    if (m_legalBusy)
        return;
    // Brings the address up to date first, which also empties the cache if it belonged to another
    // address.
    refreshLegalAddresses();
    emit privacyPolicy();
    showLegal(tr("隐私政策"), m_privacyText, m_privacyAddress, QSize(772, 377));
}

void CustomSettingsForm::onUserAgreementButtonClicked()
{
    if (m_legalBusy)
        return;
    refreshLegalAddresses();
    emit userAgreement();
    showLegal(tr("用户协议"), m_agreementText, m_agreementAddress, QSize(772, 377));
}

void CustomSettingsForm::onCopyrightInfoButtonClicked()
{
    if (m_legalBusy)
        return;
    emit copyrightInfo();
    // This text has no page address. The empty one cannot change during the fetch, so the result
    // is kept whenever the form survives.
    showLegal(tr("版权信息"), m_copyrightText, QString(), QSize(388, 284));
}

void CustomSettingsForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanels();
}

void CustomSettingsForm::hideEvent(QHideEvent *event)
{
    // The list is a window of its own and could stay on screen after the page is hidden.
    m_language->hidePopup();
    QWidget::hideEvent(event);
}

// Qt sends LanguageChange when a translator is installed or removed; this is how a new language
// reaches the open page.
void CustomSettingsForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}
