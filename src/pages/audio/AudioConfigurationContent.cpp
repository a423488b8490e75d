/*
 * Builds the headphone volume page and ties its switch and slider to the system's playback
 * endpoint through a WindowsAudioController. User input goes to the controller as a write; values
 * the system reports are stored in m_confirmed, which puts them back on the widgets, also when a
 * write fails. The controller is made on the first show or first user action, and its signals and
 * each later show refresh the page. Texts are set apart from the layout code, so that a language
 * change can set them again.
 */
#include "pages/audio/AudioConfigurationContent.h"

#include "ui/scaling/ContentZoneRowHost.h"
#include "ui/widgets/ModeToggleButton.h"
#include "ui/widgets/PaintHelpers.h"
#include "ui/widgets/ResetButton.h"
#include "pages/WindowsAudioController.h"
#include "pages/audio/ScaleBarWidget.h"
#include "pages/controls/WindowSlidingControl.h"
#include "pages/controls/WindowSwitchButton.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Has no selector, so Qt applies it to child widgets as well; the labels carry a style sheet of
// their own.
const QString kTransparent = QStringLiteral("background: transparent; border: none;");

// The size is in pixels, like the fixed row sizes around the labels, so text and rows keep their
// proportions.
QString labelStyle(int pixelSize)
{
    return QStringLiteral("QLabel { font-family: %1; font-size: %2px; font-weight: 400; color: #FFFFFF; "
                          "background: transparent; border: none; }")
        .arg(uiFontFamilyList())
        .arg(pixelSize);
}

// The fixed size keeps the surrounding layouts from stretching or squeezing the row.
QWidget *transparentBox(QWidget *parent, int width, int height)
{
    auto *w = new QWidget(parent);
    w->setFixedSize(width, height);
    w->setStyleSheet(kTransparent);
    return w;
}

// Source texts of the pane's titles and the level caption, in pane order.
const char *const kPaneTitles[] = {
    QT_TRANSLATE_NOOP("AudioConfigurationContent", "音频明亮化"),
    QT_TRANSLATE_NOOP("AudioConfigurationContent", "智能音量"),
    QT_TRANSLATE_NOOP("AudioConfigurationContent", "动态低频"),
    QT_TRANSLATE_NOOP("AudioConfigurationContent", "频段"),
    QT_TRANSLATE_NOOP("AudioConfigurationContent", "人声清晰化"),
    QT_TRANSLATE_NOOP("AudioConfigurationContent", "噪声抑制"),
};
// The macro only marks the text for extraction; tr() in retranslate looks it up under the class
// name, so the context written here must stay equal to that name.
const char *const kLevel = QT_TRANSLATE_NOOP("AudioConfigurationContent", "级别");

} // namespace

AudioConfigurationContent::AudioConfigurationContent(QWidget *parent) : QWidget(parent)
{
    setStyleSheet(QStringLiteral("AudioConfigurationContent { background-color: #141523; }"));
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(0, 0);
    // Creates the labels and buttons without text, so retranslate must follow, and it cannot run
    // earlier because it uses their pointers.
    buildUi();
    retranslate();
    // Connected only after buildUi has set the switch on and the slider to 85, so that these
    // starting positions are not taken for user requests and written to the system.
    connect(m_volumeSwitch, &WindowSwitchButton::toggled, this, &AudioConfigurationContent::on_headphoneSwitchToggled);
    connect(m_volumeSlider, &WindowSlidingControl::onValue, this, &AudioConfigurationContent::on_headphoneSliderValue);
    setSliderEnabled(true);
}

// 452 is the fixed height of the card in buildUi and must change with it. Width 0 leaves the width
// to the parent's layout.
QSize AudioConfigurationContent::sizeHint() const
{
    return {0, 452};
}

QSize AudioConfigurationContent::minimumSizeHint() const
{
    return {0, 452};
}

// Hands the new label back through label, which must not be null; its text stays empty until
// retranslate. A null withSwitch gives a row without a switch.
QWidget *AudioConfigurationContent::titleRow(QWidget *parent, QLabel **label, WindowSwitchButton **withSwitch)
{
    QWidget *row = transparentBox(parent, 432, 24);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    *label = new QLabel(row);
    (*label)->setStyleSheet(labelStyle(18));
    h->addWidget(*label, 0, Qt::AlignVCenter);
    // Takes up the free width, which pushes a switch to the right edge of the row.
    h->addStretch();
    if (withSwitch) {
        auto *sw = new WindowSwitchButton(row);
        sw->setCornerRadius(10);
        sw->setChecked(true);
        h->addWidget(sw, 0, Qt::AlignVCenter);
        *withSwitch = sw;
    }
    return row;
}

// Label width and spacing add up to 48 in the calls made here (36 + 12 or 42 + 6), so the sliders
// start at the same x and line up with the scale bars, which are given 48 as well.
QWidget *AudioConfigurationContent::sliderRow(QWidget *parent, QLabel **label, int labelWidth, int spacing,
                                              int minimum, int maximum, int value, int step)
{
    QWidget *row = transparentBox(parent, 432, 20);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    *label = new QLabel(row);
    (*label)->setFixedSize(labelWidth, 16);
    (*label)->setStyleSheet(labelStyle(10));
    auto *slider = new WindowSlidingControl(row);
    // Range and step go in first, so that the starting value is set against its final limits.
    slider->setRange(minimum, maximum);
    slider->setStep(step);
    slider->setMetrics(320, 12, 30, 20, 10, 20);
    slider->setValue(value);
    auto *reset = new AudioUi::ResetButton(row);
    reset->setIconPath(QStringLiteral(":/svgs/reset.svg"));
    // The starting value is copied into the lambda, so reset returns to it whatever the slider
    // shows. With the slider as context, the connection ends when the slider is destroyed.
    connect(reset, &AudioUi::ResetButton::resetRequested, slider, [slider, value] { slider->setValue(value); });
    h->addWidget(*label, 0, Qt::AlignVCenter);
    h->addSpacing(spacing);
    h->addWidget(slider, 0, Qt::AlignVCenter);
    h->addSpacing(4);
    h->addWidget(reset, 0, Qt::AlignVCenter);
    h->addStretch();
    return row;
}

// The calls to addTitle and addScaled append to m_paneTitles, and retranslate pairs that list with
// kPaneTitles by index. Moving, adding or removing a row here means changing the table in the same
// way, or titles land on the wrong rows.
QWidget *AudioConfigurationContent::buildEnhancementPane(QWidget *parent)
{
    auto *pane = new QWidget(parent);
    pane->setStyleSheet(kTransparent);
    auto *columns = new QHBoxLayout(pane);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(96);
    auto *left = new QVBoxLayout();
    left->setSpacing(0);
    auto *right = new QVBoxLayout();
    right->setSpacing(0);
    columns->addLayout(left);
    columns->addLayout(right);

    auto addTitle = [&](QVBoxLayout *column, bool withSwitch, int after) {
        QLabel *label = nullptr;
        WindowSwitchButton *sw = nullptr;
        column->addWidget(titleRow(pane, &label, withSwitch ? &sw : nullptr));
        column->addSpacing(after);
        m_paneTitles.append(label);
    };
    // These labels share one caption, so they go into a list of their own and do not shift the
    // title indexes.
    auto addLevel = [&](QVBoxLayout *column, int after) {
        QLabel *label = nullptr;
        column->addWidget(sliderRow(pane, &label, 36, 12, 0, 4, 3, 1));
        if (after)
            column->addSpacing(after);
        m_levelLabels.append(label);
    };
    // Stacks a slider row on a scale bar with the same minimum and maximum, so the marks fit the
    // slider's range. Its label has a text of its own and therefore counts as a title.
    auto addScaled = [&](QVBoxLayout *column, int labelWidth, int spacing, int minimum, int maximum, int value,
                         int step, int major, int minor, const QString &unit) {
        QWidget *box = transparentBox(pane, 432, 48);
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        QLabel *label = nullptr;
        v->addWidget(sliderRow(box, &label, labelWidth, spacing, minimum, maximum, value, step));
        v->addWidget(new ScaleBarWidget(48, minimum, maximum, major, minor, unit, box));
        column->addWidget(box);
        m_paneTitles.append(label);
    };

    addTitle(left, true, 24);  // brightness
    addLevel(left, 60);
    addTitle(left, true, 24);  // smart volume
    addLevel(left, 24);
    // The width is the exact sum of the parts: 36 for the label, 10, 112 for a button, 16 and 112
    // for the other, 286 in all. Change it together with them.
    QWidget *modeRow = transparentBox(pane, 286, 36);
    auto *mh = new QHBoxLayout(modeRow);
    mh->setContentsMargins(0, 0, 0, 0);
    mh->setSpacing(0);
    m_paneModeLabel = new QLabel(modeRow);
    m_paneModeLabel->setFixedSize(36, 16);
    m_paneModeLabel->setStyleSheet(labelStyle(10));
    m_musicModeButton = new AudioUi::ModeToggleButton(QString(), modeRow);
    m_voiceModeButton = new AudioUi::ModeToggleButton(QString(), modeRow);
    m_modeGroup = new QButtonGroup(this);
    // Checking one mode unchecks the other. With the music mode checked below, one of the two is
    // selected from the start.
    m_modeGroup->setExclusive(true);
    m_modeGroup->addButton(m_musicModeButton, 0);
    m_modeGroup->addButton(m_voiceModeButton, 1);
    for (auto *b : {m_musicModeButton, m_voiceModeButton})
        b->setFixedSize(112, 36);
    m_musicModeButton->setChecked(true);
    mh->addWidget(m_paneModeLabel, 0, Qt::AlignVCenter);
    mh->addSpacing(10);
    mh->addWidget(m_musicModeButton);
    mh->addSpacing(16);
    mh->addWidget(m_voiceModeButton);
    left->addWidget(modeRow);
    left->addStretch();

    addTitle(right, false, 24); // dynamic bass
    addLevel(right, 24);
    addScaled(right, 36, 12, 100, 400, 250, 10, 100, 6, QStringLiteral("(Hz)"));
    right->addSpacing(60);
    addTitle(right, true, 24);  // vocal clarity
    addLevel(right, 24);
    addScaled(right, 42, 6, 0, 20, 0, 1, 5, 0, QStringLiteral("(dB)"));
    right->addStretch();
    return pane;
}

// Nests the card in a wider box, the box in a content zone and the zone in the page. The stretches
// around the zone centre it vertically.
void AudioConfigurationContent::buildUi()
{
    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    m_mainCard = new QFrame(this);
    m_mainCard->setObjectName(QStringLiteral("audioMainCard"));
    m_mainCard->setFixedSize(1032, 452);
    // Selecting by object name keeps the card's colour and rounded corners off the widgets inside
    // it.
    m_mainCard->setStyleSheet(
        QStringLiteral("QFrame#audioMainCard { background-color: %1; border: none; border-radius: 16px; }")
            .arg(QStringLiteral("#252638")));
    m_mainCard->setAttribute(Qt::WA_StyledBackground);
    auto *cardLayout = new QHBoxLayout(m_mainCard);
    // The side margins leave 1032 - 72 = 960 pixels, just enough for two columns of 432 with the
    // 96 spacing between them.
    cardLayout->setContentsMargins(36, 40, 36, 40);
    cardLayout->setSpacing(96);

    auto *column = new QVBoxLayout();
    column->setSpacing(0);
    // Switched on before any connection exists.
    column->addWidget(titleRow(m_mainCard, &m_volumeTitleLabel, &m_volumeSwitch));
    column->addSpacing(24);
    QWidget *sliderBox = transparentBox(m_mainCard, 432, 16);
    auto *sh = new QHBoxLayout(sliderBox);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(0);
    m_volumeSlider = new WindowSlidingControl(sliderBox);
    m_volumeSlider->setRange(0, 100);
    m_volumeSlider->setMetrics(400, 12, 22, 16, 10, 16);
    // A starting position only; the first show loads the system's values.
    m_volumeSlider->setValue(85);
    sh->addWidget(m_volumeSlider, 0, Qt::AlignVCenter);
    column->addWidget(sliderBox);
    column->addStretch();
    cardLayout->addLayout(column);
    cardLayout->setAlignment(column, Qt::AlignLeft | Qt::AlignTop);
    cardLayout->addStretch();

    m_enhancementPane = buildEnhancementPane(m_mainCard);
    m_enhancementPane->setVisible(false);

    auto *outer = new QWidget(this);
    // The card is 1032 wide, so the stretches on both sides leave it 24 pixels of room left and
    // right.
    outer->setFixedSize(1080, 452);
    outer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *oh = new QHBoxLayout(outer);
    oh->setContentsMargins(0, 0, 0, 0);
    oh->addStretch();
    oh->addWidget(m_mainCard);
    oh->addStretch();
    QWidget *zone = wrapInContentZone(outer, this);
    zone->setMinimumSize(0, 0);
    pageLayout->addStretch();
    pageLayout->addWidget(zone);
    pageLayout->addStretch();
}

// Does not ask whether the endpoint is bound. Where it may be unbound, applyAvailability has to
// run afterwards, as it can still switch the slider off.
void AudioConfigurationContent::setSliderEnabled(bool enabled)
{
    // Removes any graphics effect still set; Qt deletes the old one.
    m_volumeSlider->setGraphicsEffect(nullptr);
    m_volumeSlider->setEnabled(enabled);
}

// Does nothing after the first call. The controller is a child of the page and ends with it. It
// posts its first values for the next turn of the event loop, so the connections made here are in
// place by then.
void AudioConfigurationContent::ensureController()
{
    if (m_audioController)
        return;
    m_audioController = new WindowsAudioController(this);
    connect(m_audioController, &WindowsAudioController::systemVolumeChanged, this, [this](int volume) {
        m_confirmed.confirmVolume(volume);
        m_confirmed.show(nullptr, m_volumeSlider);
    });
    connect(m_audioController, &WindowsAudioController::systemMuteChanged, this, [this](bool muted) {
        // The switch shows sound on, the opposite of muted, and the slider is usable only while
        // sound is on. Availability comes last so that an unbound endpoint overrides this.
        m_confirmed.confirmMuted(muted);
        m_confirmed.show(m_volumeSwitch, nullptr);
        setSliderEnabled(!muted);
        applyAvailability();
    });
    // Covers both directions: a lost endpoint disables the controls, a returning one loads its
    // values and enables them.
    connect(m_audioController, &WindowsAudioController::availabilityChanged, this,
            &AudioConfigurationContent::reloadFromSystem);
    reloadFromSystem();
}

// Can take the slider's enabled state away but does not give it back, because that also depends on
// mute. Callers settle the mute part first.
void AudioConfigurationContent::applyAvailability()
{
    // The page acts on the playback side only.
    const bool available = m_audioController && m_audioController->isSystemAvailable();
    m_volumeSwitch->setEnabled(available);
    if (!available)
        setSliderEnabled(false);
}

void AudioConfigurationContent::reloadFromSystem()
{
    if (!m_audioController || !m_audioController->isSystemAvailable()) {
        // A value asked for while the server went away was never set.
        m_confirmed.show(m_volumeSwitch, m_volumeSlider);
        applyAvailability();
        return;
    }
    m_confirmed.confirmVolume(m_audioController->systemVolume());
    m_confirmed.confirmMuted(m_audioController->isSystemMuted());
    m_confirmed.show(m_volumeSwitch, m_volumeSlider);
    // Reads the switch that the line above has just updated, so it must stay after it.
    setSliderEnabled(m_volumeSwitch->isChecked());
    applyAvailability();
}

// Checked means sound on, hence the negation where mute is written.
void AudioConfigurationContent::on_headphoneSwitchToggled(bool checked)
{
    // Off disables the slider before the system is asked to mute.
    setSliderEnabled(checked);
    ensureController();
    if (!m_audioController->isSystemAvailable()) {
        // Nothing was asked of the system: the switch stays where it is.
        const QSignalBlocker block(m_volumeSwitch);
        m_volumeSwitch->setChecked(!checked);
        applyAvailability();
        return;
    }
    // A true result is not the final word: the system's answer arrives later as systemMuteChanged
    // and settles both controls.
    if (!m_audioController->setSystemMuted(!checked)) {
        // Show what the system really has, not what was asked for.
        m_confirmed.show(m_volumeSwitch, nullptr);
        setSliderEnabled(m_volumeSwitch->isChecked());
        return;
    }
    // On unmuting, the slider takes the level the system has now. A result of -1 means there is no
    // reading, and the slider stays where it is.
    if (checked) {
        const int volume = m_audioController->systemVolume();
        if (volume >= 0)
            m_volumeSlider->setValue(volume);
    }
}

void AudioConfigurationContent::on_headphoneSliderValue(int value)
{
    ensureController();
    // With the endpoint unbound, the second test is skipped and no write is tried. In both failing
    // cases the slider returns to the confirmed value; after a success nothing is done here, since
    // systemVolumeChanged brings the outcome.
    if (!m_audioController->isSystemAvailable() || !m_audioController->setSystemVolume(value))
        m_confirmed.show(nullptr, m_volumeSlider);
}

void AudioConfigurationContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ensureController();
    // On the first show ensureController has already loaded the values; on later ones it returns
    // at once, and this call picks up the current state.
    reloadFromSystem();
}

void AudioConfigurationContent::retranslate()
{
    m_volumeTitleLabel->setText(tr("耳机音量"));
    // Pairs labels and texts by position; the double bound keeps the loop inside both if their
    // lengths ever differ.
    for (int i = 0; i < m_paneTitles.size() && i < int(std::size(kPaneTitles)); ++i)
        m_paneTitles.at(i)->setText(tr(kPaneTitles[i]));
    // The const view keeps the loop from detaching the shared Qt list.
    for (QLabel *label : std::as_const(m_levelLabels))
        label->setText(tr(kLevel));
    m_paneModeLabel->setText(tr("模式"));
    m_musicModeButton->setText(tr("音乐模式"));
    m_voiceModeButton->setText(tr("语言模式"));
}

// Qt sends LanguageChange when a translator is installed or removed. The event goes on to the base
// class whatever its type.
void AudioConfigurationContent::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
