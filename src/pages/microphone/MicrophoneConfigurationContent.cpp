/*
 * Shows the microphone's volume, mute and monitoring state and passes the user's changes to a
 * WindowsAudioController, which is created when first needed. Requests go out from the switch and
 * slider handlers; the controller's signals bring back the real state, which m_confirmed records
 * and puts on the widgets. When a request cannot be made or is refused, the control goes back to a
 * known state. Widgets are set with their signals blocked where a change would otherwise count as
 * a new request. applyAvailability decides last which controls can be used.
 */
#include "pages/microphone/MicrophoneConfigurationContent.h"

#include "ui/scaling/ContentZoneRowHost.h"
#include "ui/widgets/ModeToggleButton.h"
#include "ui/widgets/PaintHelpers.h"
#include "pages/WindowsAudioController.h"
#include "pages/controls/WindowSlidingControl.h"
#include "pages/controls/WindowSwitchButton.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kTransparent = QStringLiteral("background: transparent; border: none;");

QString titleStyle()
{
    return QStringLiteral("QLabel { font-family: %1; font-size: 18px; font-weight: 400; color: #FFFFFF; "
                          "background: transparent; border: none; }")
        .arg(uiFontFamilyList());
}

// Marked for extraction here and translated in retranslate(), which matches texts to buttons by
// position; buildVoicePane creates one button for each entry.
const char *const kVoiceEffects[] = {
    QT_TRANSLATE_NOOP("MicrophoneConfigurationContent", "女声"),
    QT_TRANSLATE_NOOP("MicrophoneConfigurationContent", "男声"),
    QT_TRANSLATE_NOOP("MicrophoneConfigurationContent", "电台"),
    QT_TRANSLATE_NOOP("MicrophoneConfigurationContent", "怪兽"),
    QT_TRANSLATE_NOOP("MicrophoneConfigurationContent", "卡通"),
    QT_TRANSLATE_NOOP("MicrophoneConfigurationContent", "广播员"),
};

} // namespace

// The switches get their starting states in buildUi(), before anything is connected, so those
// defaults send no request. The slider stays disabled until the real state has been read, which
// first happens when the page is shown or a control is used.
MicrophoneConfigurationContent::MicrophoneConfigurationContent(QWidget *parent) : QWidget(parent)
{
    setStyleSheet(QStringLiteral("MicrophoneConfigurationContent { background-color: #141523; }"));
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(0, 0);
    buildUi();
    retranslate();
    setDeviceImage(QStringLiteral(":/images/tessal-red.png"));
    connect(m_noiseReductionSwitch, &WindowSwitchButton::toggled, this,
            &MicrophoneConfigurationContent::noiseReductionChangeRequested);
    connect(m_volumeSwitch, &WindowSwitchButton::toggled, this,
            &MicrophoneConfigurationContent::on_microphoneSwitchToggled);
    connect(m_volumeSlider, &WindowSlidingControl::onValue, this,
            &MicrophoneConfigurationContent::on_microphoneVolumeSliderValue);
    connect(m_monitoringSwitch, &WindowSwitchButton::toggled, this,
            &MicrophoneConfigurationContent::on_listenSwitchToggled);
    setSliderEnabled(false);
}

// The height is that of the two fixed cards; a width of 0 leaves the width to the surrounding
// layout.
QSize MicrophoneConfigurationContent::sizeHint() const
{
    return {0, 504};
}

QSize MicrophoneConfigurationContent::minimumSizeHint() const
{
    return {0, 504};
}

// Builds a line with a label on the left and a switch on the right and returns both through the
// out-parameters. The label has no text until retranslate(), and the initial state is set before
// the constructor connects the switch.
QWidget *MicrophoneConfigurationContent::switchRow(QWidget *parent, QLabel **label, WindowSwitchButton **sw, bool on)
{
    auto *row = new QWidget(parent);
    row->setFixedSize(432, 20);
    row->setStyleSheet(kTransparent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    *label = new QLabel(row);
    (*label)->setStyleSheet(titleStyle());
    *sw = new WindowSwitchButton(row);
    (*sw)->setCornerRadius(10);
    (*sw)->setChecked(on);
    h->addWidget(*label, 0, Qt::AlignVCenter);
    h->addStretch();
    h->addWidget(*sw, 0, Qt::AlignVCenter);
    return row;
}

// The pane is hidden and is not added to the card's layout, but it still has to be built:
// retranslate() writes to its label and buttons.
void MicrophoneConfigurationContent::buildVoicePane(QFrame *card)
{
    auto *pane = new QWidget(card);
    pane->setStyleSheet(kTransparent);
    pane->setVisible(false);
    auto *paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    m_voiceEffectBox = new QWidget(pane);
    auto *box = new QVBoxLayout(m_voiceEffectBox);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(24);
    m_voiceEffectLabel = new QLabel(m_voiceEffectBox);
    m_voiceEffectLabel->setStyleSheet(titleStyle());
    m_voiceEffectLabel->setFixedHeight(22);
    box->addWidget(m_voiceEffectLabel);
    auto *gridBox = new QWidget(m_voiceEffectBox);
    gridBox->setStyleSheet(kTransparent);
    gridBox->setFixedHeight(88);
    auto *grid = new QGridLayout(gridBox);
    grid->setContentsMargins(0, 0, 0, 2);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(16);
    m_voiceEffectGroup = new QButtonGroup(this);
    m_voiceEffectGroup->setExclusive(true);
    for (int i = 0; i < int(std::size(kVoiceEffects)); ++i) {
        auto *b = new AudioUi::ModeToggleButton(QString(), gridBox);
        b->setFixedSize(108, 36);
        b->setStyleFlag(false);
        // Three buttons to a row: index 4 goes to row 1, column 1.
        grid->addWidget(b, i / 3, i % 3);
        m_voiceEffectGroup->addButton(b, i);
        m_voiceEffectButtons.append(b);
        // A click only moves the check mark among the buttons; this handler sends nothing to the
        // controller.
        connect(b, &QAbstractButton::clicked, this, [this, b] {
            for (AudioUi::ModeToggleButton *other : std::as_const(m_voiceEffectButtons))
                setCheckedAndUpdate(other, other == b);
        });
    }
    setCheckedAndUpdate(m_voiceEffectButtons.first(), true);
    box->addWidget(gridBox);
    paneLayout->addWidget(m_voiceEffectBox);
}

// Creates every widget that the constructor goes on to translate and connect, so it has to run
// first. The settings page becomes index 0 of the stack, and showSubPage relies on that.
void MicrophoneConfigurationContent::buildUi()
{
    m_pageStack = new QStackedWidget(this);
    m_settingsPage = new QWidget(this);
    m_settingsPage->setStyleSheet(kTransparent);
    auto *settingsLayout = new QVBoxLayout(m_settingsPage);
    settingsLayout->setContentsMargins(24, 0, 0, 0);

    const QString cardStyle =
        QStringLiteral("QFrame { background-color: %1; border: none; border-radius: 16px; }").arg("#252638");
    // Both cards start without a parent; adding them to the row's layout further down gives them
    // one.
    m_deviceCard = new QFrame();
    m_deviceCard->setObjectName(QStringLiteral("micDeviceCard"));
    m_settingsCard = new QFrame();
    m_settingsCard->setObjectName(QStringLiteral("micSettingsCard"));
    for (QFrame *card : {m_deviceCard, m_settingsCard}) {
        card->setStyleSheet(cardStyle);
        card->setFixedSize(504, 504);
        card->setAttribute(Qt::WA_StyledBackground);
    }

    auto *deviceLayout = new QVBoxLayout(m_deviceCard);
    deviceLayout->setContentsMargins(24, 84, 24, 24);
    deviceLayout->setSpacing(0);
    m_deviceImageLabel = new QLabel(m_deviceCard);
    m_deviceImageLabel->setFixedSize(280, 280);
    m_deviceImageLabel->setAlignment(Qt::AlignCenter);
    m_deviceImageLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_deviceImageLabel->setStyleSheet(kTransparent);
    m_deviceNameLabel = new QLabel(QStringLiteral("TESSAL PRO -1"), m_deviceCard);
    m_deviceNameLabel->setStyleSheet(titleStyle());
    m_deviceNameLabel->setAlignment(Qt::AlignCenter);
    m_deviceNameLabel->setFixedHeight(22);
    deviceLayout->addWidget(m_deviceImageLabel, 0, Qt::AlignHCenter);
    deviceLayout->addSpacing(36);
    deviceLayout->addWidget(m_deviceNameLabel, 0, Qt::AlignHCenter);

    auto *settings = new QVBoxLayout(m_settingsCard);
    settings->setContentsMargins(36, 36, 36, 36);
    settings->setSpacing(0);
    settings->addWidget(switchRow(m_settingsCard, &m_volumeTitleLabel, &m_volumeSwitch, false));
    settings->addSpacing(24);
    m_volumeSlider = new WindowSlidingControl(m_settingsCard);
    m_volumeSlider->setRange(0, 100);
    m_volumeSlider->setMetrics(400, 12, 22, 16, 10, 16);
    m_volumeSlider->setFixedSize(432, 16);
    // A placeholder until the first confirmed volume arrives.
    m_volumeSlider->setValue(85);
    settings->addWidget(m_volumeSlider);
    settings->addSpacing(50);
    m_noiseReductionRow = new QWidget(m_settingsCard);
    auto *noiseLayout = new QVBoxLayout(m_noiseReductionRow);
    // The gap of 50 below belongs to the row itself, not to the card's layout, so it disappears
    // together with the row when that is hidden.
    noiseLayout->setContentsMargins(0, 0, 0, 50);
    noiseLayout->addWidget(switchRow(m_noiseReductionRow, &m_noiseReductionLabel, &m_noiseReductionSwitch, true));
    settings->addWidget(m_noiseReductionRow);
    m_noiseReductionRow->hide();
    m_monitoringRow = new QWidget(m_settingsCard);
    auto *monitorLayout = new QVBoxLayout(m_monitoringRow);
    monitorLayout->setContentsMargins(0, 0, 0, 0);
    monitorLayout->addWidget(switchRow(m_monitoringRow, &m_monitoringLabel, &m_monitoringSwitch, true));
    settings->addWidget(m_monitoringRow);
    settings->addStretch();
    buildVoicePane(m_settingsCard);

    auto *row = new QWidget();
    // Two cards of 504, the gap of 24 and the right margin of 24.
    row->setFixedWidth(1056);
    row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->setMinimumSize(0, 0);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 24, 0);
    rowLayout->setSpacing(24);
    rowLayout->addWidget(m_deviceCard);
    rowLayout->addWidget(m_settingsCard);
    QWidget *zone = wrapInContentZone(row, m_settingsPage);
    zone->setMinimumSize(0, 0);
    settingsLayout->addStretch();
    settingsLayout->addWidget(zone);
    settingsLayout->addStretch();

    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(m_pageStack, 1);
    m_pageStack->addWidget(m_settingsPage);
}

// Places the first page that is not null at index 1 of the stack, inside its own scaling zone.
// Once the stack has two entries, a further call changes only m_equalizerPage.
void MicrophoneConfigurationContent::setEqualizerPage(QWidget *page)
{
    m_equalizerPage = page;
    if (!m_pageStack || !page || m_pageStack->count() > 1)
        return;
    auto *container = new QWidget(m_pageStack);
    container->setStyleSheet(kTransparent);
    auto *v = new QVBoxLayout(container);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    QWidget *zone = wrapInContentZone(page, container);
    zone->setMinimumSize(0, 0);
    v->addWidget(zone);
    m_pageStack->addWidget(container);
}

void MicrophoneConfigurationContent::showSubPage(bool)
{
    // The microphone item always opens the settings.
    m_pageStack->setCurrentIndex(0);
}

void MicrophoneConfigurationContent::setDeviceName(const QString &name)
{
    m_deviceNameLabel->setText(name);
}

// Only shrinks: a picture larger than 280 in either direction is fitted with its proportions kept,
// so 560 x 280 becomes 280 x 140, and a smaller one is shown in its own size. An empty path or a
// picture that fails to load clears the label.
void MicrophoneConfigurationContent::setDeviceImage(const QString &path)
{
    m_deviceImageLabel->setFixedSize(280, 280);
    const QPixmap picture = path.isEmpty() ? QPixmap() : QPixmap(path);
    if (picture.isNull()) {
        m_deviceImageLabel->clear();
        return;
    }
    if (picture.width() > 280 || picture.height() > 280)
        m_deviceImageLabel->setPixmap(picture.scaled(280, 280, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        m_deviceImageLabel->setPixmap(picture);
}

void MicrophoneConfigurationContent::setNoiseReductionVisible(bool)
{
    // The row is never offered.
    m_noiseReductionRow->hide();
}

// Locks the switch while a change is under way, so that no second request can be started from it.
void MicrophoneConfigurationContent::setNoiseReductionBusy(bool busy)
{
    m_noiseReductionSwitch->setEnabled(!busy);
}

void MicrophoneConfigurationContent::setNoiseReductionChecked(bool checked)
{
    // toggled() is forwarded as noiseReductionChangeRequested; unblocked, showing a reported state
    // would ask for that same change again.
    const QSignalBlocker block(m_noiseReductionSwitch);
    m_noiseReductionSwitch->setChecked(checked);
}

void MicrophoneConfigurationContent::setSliderEnabled(bool enabled)
{
    m_volumeSlider->setGraphicsEffect(nullptr);
    m_volumeSlider->setEnabled(enabled);
}

// Creates the controller on the first call and does nothing afterwards. The handlers call it
// before they use m_audioController without a null check. The connections are in place before the
// first reading, so a change reported from then on is not missed.
void MicrophoneConfigurationContent::ensureController()
{
    if (m_audioController)
        return;
    m_audioController = new WindowsAudioController(this);
    // Reports are recorded first and shown second, because show() works from the confirmed values.
    connect(m_audioController, &WindowsAudioController::microphoneVolumeChanged, this, [this](int volume) {
        m_confirmed.confirmVolume(volume);
        m_confirmed.show(nullptr, m_volumeSlider);
    });
    connect(m_audioController, &WindowsAudioController::microphoneMuteChanged, this, [this](bool muted) {
        m_confirmed.confirmMuted(muted);
        m_confirmed.show(m_volumeSwitch, nullptr);
        // The order counts: this may enable the slider, and applyAvailability then takes that back
        // if there is no microphone.
        setSliderEnabled(!muted);
        applyAvailability();
    });
    // Covers both directions: with the microphone or server gone the reloads fall back to the
    // confirmed state, and with it back they read afresh.
    connect(m_audioController, &WindowsAudioController::availabilityChanged, this, [this] {
        reloadVolume();
        reloadMonitoring();
    });
    // Loaded or unloaded by this page, another program, a source that left
    // or a server that came back.
    connect(m_audioController, &WindowsAudioController::microphoneMonitoringChanged, this, [this](bool enabled) {
        // Without the blocker the reported state would arrive in on_listenSwitchToggled and be
        // requested once more.
        const QSignalBlocker block(m_monitoringSwitch);
        m_monitoringSwitch->setChecked(enabled);
        applyAvailability();
    });
    reloadVolume();
}

// Brings the controls into line with what can be used right now. It can disable the slider but
// does not enable it, since that also depends on the mute state; callers set the slider first and
// call this afterwards. A controller that does not exist yet counts as no microphone.
void MicrophoneConfigurationContent::applyAvailability()
{
    // The page acts on the recording side only: a playback endpoint alone
    // leaves it without a microphone.
    const bool available = m_audioController && m_audioController->isMicrophoneAvailable();
    m_volumeSwitch->setEnabled(available);
    // A loopback of ours still playing into the speakers can always be
    // switched off; only switching on needs a microphone.
    m_monitoringSwitch->setEnabled(available || monitoringLoaded());
    if (!available)
        setSliderEnabled(false);
    // A server without a microphone (its input a speaker's monitor, or none):
    // the page is off. A server that went away leaves the last confirmed state.
    if (!available && m_audioController && m_audioController->isAvailable()) {
        // Blocked because switching off here only displays a state; the handler would take it as a
        // request to mute.
        const QSignalBlocker block(m_volumeSwitch);
        m_volumeSwitch->setChecked(false);
    }
}

// Reads volume and mute state and shows them together. Without a microphone the last confirmed
// values are shown and the controls are locked as needed.
void MicrophoneConfigurationContent::reloadVolume()
{
    if (!m_audioController || !m_audioController->isMicrophoneAvailable()) {
        // A value asked for while the server went away was never set.
        m_confirmed.show(m_volumeSwitch, m_volumeSlider);
        applyAvailability();
        return;
    }
    // A negative volume means there is no reading; the widgets and the confirmed values then stay
    // as they are.
    const int volume = m_audioController->microphoneVolume();
    if (volume < 0)
        return;
    m_confirmed.confirmVolume(volume);
    m_confirmed.confirmMuted(m_audioController->isMicrophoneMuted());
    m_confirmed.show(m_volumeSwitch, m_volumeSlider);
    // Has to follow show(), which has just set the switch: the slider is usable only while the
    // microphone is on.
    setSliderEnabled(m_volumeSwitch->isChecked());
    applyAvailability();
}

// Copies the system's monitoring state to the switch. It asks for the server only, not for a
// microphone, and leaves the switch alone if the server is away.
void MicrophoneConfigurationContent::reloadMonitoring()
{
    // The loopbacks are the server's whether a microphone is there or not.
    if (!m_audioController || !m_audioController->isAvailable())
        return;
    const QSignalBlocker block(m_monitoringSwitch);
    m_monitoringSwitch->setChecked(m_audioController->isMicrophoneMonitoringEnabled());
    applyAvailability();
}

// False also when there is no controller or no server, so applyAvailability can call it at any
// time.
bool MicrophoneConfigurationContent::monitoringLoaded() const
{
    return m_audioController && m_audioController->isAvailable()
           && m_audioController->isMicrophoneMonitoringEnabled();
}

// Reads everything again each time the page appears, as the system may have changed while it was
// hidden. The last call is needed because both reloads can return before they reach their own
// applyAvailability.
void MicrophoneConfigurationContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ensureController();
    reloadVolume();
    reloadMonitoring();
    applyAvailability();
}

// Checked means the microphone is on, hence the negation when the controller is asked to mute.
// There are three outcomes: no microphone puts the switch back, a refusal shows the confirmed
// state, and success leaves the switch as the user set it.
void MicrophoneConfigurationContent::on_microphoneSwitchToggled(bool checked)
{
    // Off disables the slider before the system is asked to mute.
    setSliderEnabled(checked);
    ensureController();
    if (!m_audioController->isMicrophoneAvailable()) {
        // Nothing was asked of the system: the switch stays where it is.
        const QSignalBlocker block(m_volumeSwitch);
        m_volumeSwitch->setChecked(!checked);
        applyAvailability();
        return;
    }
    if (!m_audioController->setMicrophoneMuted(!checked)) {
        // Show what the system really has, not what was asked for.
        m_confirmed.show(m_volumeSwitch, nullptr);
        setSliderEnabled(m_volumeSwitch->isChecked());
        return;
    }
    // After switching on, the slider takes the system's current volume; a negative reading leaves
    // it where it is.
    if (checked) {
        const int volume = m_audioController->microphoneVolume();
        if (volume >= 0)
            m_volumeSlider->setValue(volume);
    }
}

void MicrophoneConfigurationContent::on_microphoneVolumeSliderValue(int value)
{
    ensureController();
    // The test stops at the first failure, so no volume is requested without a microphone. In both
    // cases the slider returns to the last confirmed value instead of staying where it was
    // dragged.
    if (!m_audioController->isMicrophoneAvailable() || !m_audioController->setMicrophoneVolume(value))
        m_confirmed.show(nullptr, m_volumeSlider);
}

void MicrophoneConfigurationContent::on_listenSwitchToggled(bool checked)
{
    ensureController();
    // The two directions need different things: switching on takes a microphone, switching off
    // only a server. With the server running and the microphone unplugged, off still goes through
    // while on is put back.
    if (checked ? !m_audioController->isMicrophoneAvailable() : !m_audioController->isAvailable()) {
        const QSignalBlocker block(m_monitoringSwitch);
        m_monitoringSwitch->setChecked(!checked);
        applyAvailability();
        return;
    }
    // Refused (a monitor as the input, or the server said no): the switch
    // shows what the system has.
    if (!m_audioController->setMicrophoneMonitoringEnabled(checked))
        reloadMonitoring();
}

// Writes to widgets from both cards' build steps, including the hidden voice pane, so it may run
// only after buildUi(). Switch and slider states are not affected.
void MicrophoneConfigurationContent::retranslate()
{
    m_volumeTitleLabel->setText(tr("麦克风音量"));
    m_noiseReductionLabel->setText(tr("麦克风降噪"));
    m_monitoringLabel->setText(tr("麦克风监听"));
    m_voiceEffectLabel->setText(tr("麦克风变音音效"));
    for (int i = 0; i < m_voiceEffectButtons.size(); ++i)
        m_voiceEffectButtons.at(i)->setText(tr(kVoiceEffects[i]));
}

void MicrophoneConfigurationContent::changeEvent(QEvent *event)
{
    // Arrives when a translator is installed or removed, so the page changes its language while it
    // is open.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
