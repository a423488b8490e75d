/*
 * Builds the device page's pages in numbered parts, all at once in the constructor or, when
 * staged, one per buildNextPart() call. Both stacks are addressed by plain index, so the order in
 * which the parts add widgets decides what showPage() and showEqTab() bring up. The equalizer page
 * is spread over cases 1 to 3, which share m_eqPage, m_eqColumn and m_eqStack. One coordinator,
 * made in the constructor, is handed to the official, cloud and both custom equalizer contents.
 * Switching either stack first resets the transient state of the pages, and toasts of every kind
 * meet in showToast().
 */
#include "app/devicepage/EquipmentContentsBar.h"

#include "ui/scaling/ContentZoneRowHost.h"
#include "ui/widgets/PaintHelpers.h"
#include "ui/widgets/CloudToast.h"
#include "cloud/page/EQCloudSharingContent.h"
#include "eq/EQActiveProfileCoordinator.h"
#include "eq/ui/custom/EQCustomContent.h"
#include "eq/ui/official/EqPresetCardPanel.h" // completes the page header
#include "eq/ui/official/EQOfficialPresetContent.h"
#include "eq/ui/official/EqUnderlineTab.h"
#include "pages/audio/AudioConfigurationContent.h"
#include "pages/lighting/LightingConfigurationContent.h"
#include "pages/microphone/MicrophoneConfigurationContent.h"
#include "pages/more/MoreSettingsContent.h"
#include "pages/surround/VirtualSurroundContent.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The table keeps the source texts; tr() looks them up at each use, so a language change can
// translate them afresh. An entry's position is also its button id and its index in m_eqStack, so
// reordering the texts means reordering the stack as well.
const char *const kTabTexts[EquipmentContentsBar::kTabCount] = {
    QT_TRANSLATE_NOOP("EquipmentContentsBar", "音乐预设"),
    QT_TRANSLATE_NOOP("EquipmentContentsBar", "游戏预设"),
    QT_TRANSLATE_NOOP("EquipmentContentsBar", "云端共享"),
    QT_TRANSLATE_NOOP("EquipmentContentsBar", "自定义"),
};

} // namespace

EquipmentContentsBar::EquipmentContentsBar(QWidget *parent, bool staged)
    : QWidget(parent)
{
    // Set before the pages exist: set afterwards, it re-polishes every one.
    setStyleSheet(QStringLiteral("EquipmentContentsBar { background: #141523; border: none; }"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    m_pages->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pages->setStyleSheet(QStringLiteral("background: #141523; border: none;"));
    layout->addWidget(m_pages, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Made even for a staged bar, because the parts pass it to their contents as they are built.
    m_coordinator = new EQActiveProfileCoordinator(this);
    if (!staged)
        buildAll();
}

// Also completes a bar that was built in part: the counter carries on where it stands, and on a
// finished bar the single call falls to the default case and builds nothing.
void EquipmentContentsBar::buildAll()
{
    while (buildNextPart()) {
    }
}

// The pages join the stacks in their index order, whichever part adds them.
bool EquipmentContentsBar::buildNextPart()
{
    // The cases depend on their order. Case 1 makes the equalizer page and stack that cases 2 and
    // 3 fill, and case 5 makes the microphone page that is the parent in case 6.
    switch (m_builtParts) {
    case 0:
        m_headphone = new AudioConfigurationContent(m_pages);
        m_pages->addWidget(m_headphone);
        break;
    case 1:
        beginEqualizerPage();
        m_official = new EQOfficialPresetContent(m_eqPage);
        m_official->setActiveProfileCoordinator(m_coordinator);
        // One content object supplies two stack entries, music at 0 and game at 1. That puts the
        // cloud page at 2 and the custom page at 3, matching the tabs.
        m_eqStack->addWidget(m_official->musicSection());
        m_eqStack->addWidget(m_official->gameSection());
        break;
    case 2:
        m_cloud = new EQCloudSharingContent(m_eqPage);
        m_cloud->setActiveProfileCoordinator(m_coordinator);
        m_eqStack->addWidget(m_cloud);
        break;
    case 3:
        m_headsetEq = new EQCustomContent(m_eqPage, 0);
        m_headsetEq->setActiveProfileCoordinator(m_coordinator);
        m_headsetEq->setTuningImage(QStringLiteral(":/images/tiaoyin.png"));
        m_headsetEq->setTuningInstructionImage(QStringLiteral(":/images/shuoming.png"));
        m_eqStack->addWidget(m_headsetEq);
        finishEqualizerPage();
        break;
    case 4:
        m_surround = new VirtualSurroundContent(m_pages);
        m_pages->addWidget(m_surround);
        break;
    case 5:
        m_microphone = new MicrophoneConfigurationContent(m_pages);
        m_pages->addWidget(m_microphone);
        break;
    case 6:
        m_microphoneEq = new EQCustomContent(m_microphone, 1);
        m_microphoneEq->setActiveProfileCoordinator(m_coordinator);
        // Handed to the microphone page instead of being added to m_pages, so it takes no page
        // index and lighting still lands at 4.
        m_microphone->setEqualizerPage(m_microphoneEq);
        break;
    case 7:
        m_lighting = new LightingConfigurationContent(m_pages);
        m_pages->addWidget(m_lighting);
        m_more = new MoreSettingsContent(this);
        m_pages->addWidget(m_more);
        connect(m_more, &MoreSettingsContent::settingsTopToastFailRequested, this,
                [this](const QString &message) { showFailToast(message, 1000); });
        // Last, so it is drawn over every page.
        m_toast = new CloudToast(this);
        break;
    default:
        return false;
    }
    // The call that builds the last part already returns false: the counter goes from 7 to 8, and
    // 8 < 8 fails. False therefore does not mean that the call did nothing.
    ++m_builtParts;
    return m_builtParts < kParts;
}

// Joins the page to m_pages at once, which reserves index 1 before the surround page comes. The
// sub-page stack is only created here; finishEqualizerPage() lays it out when all four sub-pages
// are in it.
void EquipmentContentsBar::beginEqualizerPage()
{
    m_eqPage = new QWidget(m_pages);
    m_eqPage->setStyleSheet(QStringLiteral("background-color: #141523;"));
    m_eqPage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_eqPage->setMinimumSize(0, 0);
    m_pages->addWidget(m_eqPage);
    auto *pageLayout = new QVBoxLayout(m_eqPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    m_eqColumn = new QWidget(m_eqPage);
    QWidget *column = m_eqColumn;
    column->setFixedWidth(1080);
    column->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    column->setMinimumSize(0, 0);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 24, 0, 24);
    columnLayout->setSpacing(24);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(24, 0, 0, 0);
    row->setSpacing(12);
    m_tabs = new QButtonGroup(m_eqPage);
    m_tabs->setExclusive(true);
    for (int i = 0; i < kTabCount; ++i) {
        auto *tab = new AudioUi::EqUnderlineTab(tr(kTabTexts[i]), column);
        // A QStackedWidget shows the first widget it receives, so the first tab starts checked to
        // agree with it.
        tab->setChecked(i == 0);
        m_tabs->addButton(tab, i);
        row->addWidget(tab);
        // clicked comes from a click and not from setChecked(), so marking a tab in code does not
        // lead back into showEqTab().
        connect(tab, &QPushButton::clicked, this, [this, i] { showEqTab(i); });
    }
    row->addStretch();
    columnLayout->addLayout(row);

    m_eqStack = new QStackedWidget(column);
    m_eqStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_eqStack->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
}

void EquipmentContentsBar::finishEqualizerPage()
{
    // layout() returns a plain QLayout, whose addWidget() takes no stretch. The cast holds because
    // beginEqualizerPage() gave the column a QVBoxLayout. With stretch 1 the stack takes the
    // height left under the tabs.
    static_cast<QVBoxLayout *>(m_eqColumn->layout())->addWidget(m_eqStack, 1);
    QWidget *host = wrapInContentZone(m_eqColumn, m_eqPage);
    host->setMinimumSize(0, 0);
    m_eqPage->layout()->addWidget(host);
}

// QStackedWidget ignores an index it has no widget for, so asking a staged bar for a page not yet
// built leaves the current one showing.
void EquipmentContentsBar::showPage(int index)
{
    resetTransientState();
    m_pages->setCurrentIndex(index);
}

// Can be called from case 1 onwards, which creates the tabs and the stack. It marks the tabs
// itself, so a call from code gives the same result as a click.
void EquipmentContentsBar::showEqTab(int index)
{
    resetTransientState();
    m_eqStack->setCurrentIndex(index);
    for (QAbstractButton *button : m_tabs->buttons()) {
        if (qobject_cast<AudioUi::EqUnderlineTab *>(button))
            setCheckedAndUpdate(button, m_tabs->id(button) == index);
    }
    // Index 2 is the cloud page. It is activated after it has become current, and again on each
    // further click on its tab.
    if (index == 2 && m_cloud)
        m_cloud->activateCloudSharingTab();
}

// The pointers are null until cases 2, 3 and 6 have run, so the checks let a staged bar switch
// pages while it is still being built.
void EquipmentContentsBar::resetTransientState()
{
    if (m_cloud)
        m_cloud->closePreviewPopup();
    if (m_headsetEq)
        m_headsetEq->dismissTransientUi();
    if (m_microphoneEq)
        m_microphoneEq->dismissTransientUi();
}

void EquipmentContentsBar::resetMicrophonePage()
{
    if (m_microphone)
        m_microphone->showSubPage(false);
}

// Blank text shows nothing. Before case 2 has made the cloud page, the message appears as a tool
// tip at the bar's centre.
void EquipmentContentsBar::showToast(const QString &text, int kind, int durationMs)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    // The cloud page's toast is the page toast of the whole device area.
    if (m_cloud) {
        m_cloud->showToast(trimmed, kind, durationMs);
        return;
    }
    if (m_toast) {
        m_toast->showToast(trimmed, kind, durationMs);
        return;
    }
    // A tool tip reads markup; the text may be the service's.
    QToolTip::showText(mapToGlobal(rect().center()), Qt::convertFromPlainText(trimmed), this);
}

void EquipmentContentsBar::showInfoToast(const QString &text, int durationMs)
{
    showToast(text, CloudToast::Info, durationMs);
}

void EquipmentContentsBar::showFailToast(const QString &text, int durationMs)
{
    showToast(text, CloudToast::Fail, durationMs);
}

void EquipmentContentsBar::showSuccessToast(const QString &text, int durationMs)
{
    showToast(text, CloudToast::Success, durationMs);
}

void EquipmentContentsBar::retranslateTabs()
{
    for (int i = 0; i < kTabCount; ++i) {
        if (QAbstractButton *tab = m_tabs->button(i))
            tab->setText(tr(kTabTexts[i]));
    }
}

void EquipmentContentsBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateTabs();
    QWidget::changeEvent(event);
}
