/*
 * Builds the page for the surround effect and keeps its switch, two button groups and layered
 * picture in step. A user's click runs through a pick method or onMasterSwitchToggled, which
 * updates the widgets first and then emits a signal. State coming from outside enters through the
 * setters, which update the same widgets silently, so a reported value is not sent back as a new
 * request. The enabled state is not stored separately: the master switch holds it, and
 * applyEnabledLook spreads it to labels, buttons and picture.
 */
#include "pages/surround/VirtualSurroundContent.h"

#include "ui/scaling/ContentZoneRowHost.h"
#include "ui/widgets/ModeToggleButton.h"
#include "ui/widgets/PaintHelpers.h"
#include "pages/controls/WindowSwitchButton.h"
#include "pages/surround/SurroundLayerStackWidget.h"
#include "pages/surround/SurroundVisualAreaHost.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kTransparent = QStringLiteral("background: transparent; border: none;");

// White while the feature is on, grey while it is off. The colour has to be set here because the
// style sheet fixes it, so disabling the label would not change it.
QString titleStyle(bool enabled)
{
    return QStringLiteral("QLabel { font-family: %1; font-size: 18px; font-weight: 400; color: %2; "
                          "background: transparent; border: none; }")
        .arg(uiFontFamilyList(), enabled ? QStringLiteral("#FFFFFF") : QStringLiteral("#888A9E"));
}

// The text stays empty here; retranslate fills it in, so each caption is set in one place.
AudioUi::ModeToggleButton *makeButton(QWidget *parent)
{
    auto *b = new AudioUi::ModeToggleButton(QString(), parent);
    b->setFixedSize(108, 36);
    b->setStyleFlag(false);
    return b;
}

} // namespace

// The order matters: buildUi creates the widgets that retranslate and the connections use. The
// switch is turned on inside buildUi, before it is connected, so construction emits no
// featureEnabledChanged.
VirtualSurroundContent::VirtualSurroundContent(QWidget *parent) : QWidget(parent)
{
    setStyleSheet(QStringLiteral("VirtualSurroundContent { background-color: #141523; }"));
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(0, 0);
    buildUi();
    retranslate();

    connect(m_masterSwitch, &WindowSwitchButton::toggled, this, &VirtualSurroundContent::onMasterSwitchToggled);
    // Connected to clicked and not to toggled, because setChecked does not emit clicked; a change
    // of the checked state from code therefore does not reach pickMode. The position in the list
    // becomes the mode index.
    const QList<AudioUi::ModeToggleButton *> modes = modeButtons();
    for (int i = 0; i < modes.size(); ++i)
        connect(modes.at(i), &QAbstractButton::clicked, this, [this, i] { pickMode(i); });
    const QList<AudioUi::ModeToggleButton *> rooms = roomButtons();
    for (int i = 0; i < rooms.size(); ++i)
        connect(rooms.at(i), &QAbstractButton::clicked, this, [this, i] { pickRoomSize(i); });
    // The switch was checked before it was connected, so the matching look has to be applied once
    // by hand.
    applyEnabledLook(m_masterSwitch->isChecked());
}

void VirtualSurroundContent::buildUi()
{
    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    auto *column = new QWidget(this);
    column->setFixedWidth(1080);
    column->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    column->setMinimumSize(0, 0);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 24, 0, 24);
    columnLayout->setSpacing(24);

    auto *header = new QWidget(column);
    header->setStyleSheet(kTransparent);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(60, 0, 0, 0);
    headerLayout->setSpacing(0);
    auto *headerInner = new QWidget(header);
    headerInner->setFixedHeight(24);
    headerInner->setStyleSheet(kTransparent);
    auto *innerLayout = new QHBoxLayout(headerInner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->setSpacing(24);
    m_titleLabel = new QLabel(headerInner);
    m_titleLabel->setFixedHeight(24);
    m_masterSwitch = new WindowSwitchButton(headerInner);
    m_masterSwitch->setCornerRadius(10);
    m_masterSwitch->setChecked(true);
    innerLayout->addWidget(m_titleLabel, 0, Qt::AlignVCenter);
    innerLayout->addWidget(m_masterSwitch, 0, Qt::AlignVCenter);
    headerLayout->addWidget(headerInner, 0, Qt::AlignLeft);
    headerLayout->addStretch();
    columnLayout->addWidget(header);

    m_surroundCard = new QFrame(column);
    m_surroundCard->setObjectName(QStringLiteral("surroundCard"));
    m_surroundCard->setFixedSize(1032, 560);
    m_surroundCard->setStyleSheet(
        QStringLiteral("QFrame#surroundCard { background-color: %1; border: none; border-radius: 16px; }")
            .arg(QStringLiteral("#252638")));
    m_surroundCard->setAttribute(Qt::WA_StyledBackground);
    auto *cardLayout = new QVBoxLayout(m_surroundCard);
    cardLayout->setContentsMargins(36, 24, 24, 38);
    cardLayout->setSpacing(0);

    auto *strip = new QWidget(m_surroundCard);
    strip->setFixedSize(972, 76);
    strip->setStyleSheet(kTransparent);
    // Builds a label above a row of buttons. The size is exact: three buttons of 108 plus two gaps
    // of 24 give 372, and 24 for the label, 16 of spacing and 36 for the buttons give 76. The
    // strip has no layout, so both panes lie at the same spot and only one should be visible at a
    // time.
    auto makePane = [&](QLabel **label, QList<AudioUi::ModeToggleButton *> buttons) {
        auto *pane = new QWidget(strip);
        pane->setGeometry(0, 0, 372, 76);
        pane->setStyleSheet(kTransparent);
        auto *v = new QVBoxLayout(pane);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(16);
        *label = new QLabel(pane);
        v->addWidget(*label, 0, Qt::AlignLeft);
        auto *row = new QHBoxLayout();
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(24);
        for (AudioUi::ModeToggleButton *b : buttons) {
            b->setParent(pane);
            row->addWidget(b);
        }
        v->addLayout(row);
        v->setAlignment(row, Qt::AlignLeft);
        return pane;
    };
    m_musicModeButton = makeButton(strip);
    m_gameModeButton = makeButton(strip);
    m_surround71ModeButton = makeButton(strip);
    QWidget *modePane = makePane(&m_modeLabel, {m_musicModeButton, m_gameModeButton, m_surround71ModeButton});
    m_modeLabel->setFixedSize(218, 24);
    setCheckedAndUpdate(m_musicModeButton, true);
    // Hidden, not left out: the mode buttons still exist, so setModeIndex, retranslate and
    // applyEnabledLook can use them without null checks.
    modePane->hide();
    m_largeRoomButton = makeButton(strip);
    m_mediumRoomButton = makeButton(strip);
    m_smallRoomButton = makeButton(strip);
    makePane(&m_roomSizeLabel, {m_largeRoomButton, m_mediumRoomButton, m_smallRoomButton});
    m_roomSizeLabel->setFixedHeight(24);
    m_roomSizeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setCheckedAndUpdate(m_largeRoomButton, true);
    cardLayout->addWidget(strip);

    auto *visual = new SurroundVisualAreaHost(m_surroundCard);
    // Created without a parent; setLayerWidget reparents it to the host, which then owns and
    // deletes it.
    m_layerStack = new SurroundLayerStackWidget();
    visual->setLayerWidget(m_layerStack);
    // The stretch factor gives the picture all the height left below the strip: 560 less the
    // margins of 24 and 38 and the strip's 76 is 422.
    cardLayout->addWidget(visual, 1);

    auto *cardRow = new QHBoxLayout();
    cardRow->setContentsMargins(24, 0, 24, 0);
    cardRow->addWidget(m_surroundCard);
    columnLayout->addLayout(cardRow);
    columnLayout->addStretch();

    QWidget *zone = wrapInContentZone(column, this);
    zone->setMinimumSize(0, 0);
    // Equal stretches above and below keep the zone vertically centred when the page is taller
    // than its content.
    pageLayout->addStretch();
    pageLayout->addWidget(zone);
    pageLayout->addStretch();
}

QList<AudioUi::ModeToggleButton *> VirtualSurroundContent::modeButtons() const
{
    return {m_musicModeButton, m_gameModeButton, m_surround71ModeButton};
}

// The reverse of the order on screen, where large comes first: a click on the leftmost button
// reports index 2. Changing this order changes the meaning of the index in both setRoomSizeIndex
// and roomSizeIndexChanged.
QList<AudioUi::ModeToggleButton *> VirtualSurroundContent::roomButtons() const
{
    return {m_smallRoomButton, m_mediumRoomButton, m_largeRoomButton};
}

QSize VirtualSurroundContent::sizeHint() const
{
    return minimumSizeHint();
}

// The height equals the top margin 24, header 24, spacing 24 and card 560. A width of 0 lets the
// surroundings shrink the page freely.
QSize VirtualSurroundContent::minimumSizeHint() const
{
    return {0, 632};
}

void VirtualSurroundContent::onMasterSwitchToggled(bool checked)
{
    applyEnabledLook(checked);
    emit featureEnabledChanged(checked);
}

// Signals are blocked so that the switch does not call onMasterSwitchToggled and emit. That also
// skips the look, hence the direct call at the end. The former blocking state is restored, not
// simply cleared, in case a caller had already blocked the switch.
void VirtualSurroundContent::setFeatureEnabled(bool enabled)
{
    const bool blocked = m_masterSwitch->blockSignals(true);
    m_masterSwitch->setChecked(enabled);
    m_masterSwitch->blockSignals(blocked);
    applyEnabledLook(enabled);
}

// An index outside 0 to 2 leaves the current choice alone. The loop itself makes the choice
// exclusive: index 1 checks the second button and unchecks the other two.
void VirtualSurroundContent::setModeIndex(int index)
{
    if (index < 0 || index > 2)
        return;
    const QList<AudioUi::ModeToggleButton *> buttons = modeButtons();
    for (int i = 0; i < buttons.size(); ++i)
        setCheckedAndUpdate(buttons.at(i), i == index);
}

void VirtualSurroundContent::setRoomSizeIndex(int index)
{
    if (index < 0 || index > 2)
        return;
    const QList<AudioUi::ModeToggleButton *> buttons = roomButtons();
    for (int i = 0; i < buttons.size(); ++i)
        setCheckedAndUpdate(buttons.at(i), i == index);
}

// The buttons are updated before the signal, so a listener that looks at the page sees the new
// choice. The signal also goes out when the chosen mode is clicked again.
void VirtualSurroundContent::pickMode(int index)
{
    setModeIndex(index);
    emit modeIndexChanged(index);
}

void VirtualSurroundContent::pickRoomSize(int index)
{
    setRoomSizeIndex(index);
    emit roomSizeIndexChanged(index);
}

// A path that cannot be loaded gives a null pixmap; the layer then shows only its background
// colour.
void VirtualSurroundContent::setOuterImage(const QString &path)
{
    m_outerPixmap = QPixmap(path);
    if (m_layerStack)
        m_layerStack->setOuterPixmap(m_outerPixmap);
}

void VirtualSurroundContent::setMiddleImage(const QString &path)
{
    m_middlePixmap = QPixmap(path);
    if (m_layerStack)
        m_layerStack->setMiddlePixmap(m_middlePixmap);
}

void VirtualSurroundContent::setInnerImage(const QString &path)
{
    m_innerPixmap = QPixmap(path);
    if (m_layerStack)
        m_layerStack->setInnerPixmap(m_innerPixmap);
}

void VirtualSurroundContent::applyEnabledLook(bool enabled)
{
    for (QLabel *label : {m_titleLabel, m_modeLabel, m_roomSizeLabel})
        label->setStyleSheet(titleStyle(enabled));
    // Disabled buttons deliver no clicks, so no mode or room size can be picked while the feature
    // is off. The master switch is not in the list and stays usable to turn it on again.
    for (AudioUi::ModeToggleButton *b : modeButtons() + roomButtons())
        b->setEnabled(enabled);
    if (m_layerStack)
        m_layerStack->setOpacity(enabled ? 1.0 : 0.3);
}

// Dereferences the labels and buttons without checks, so it may run only after buildUi.
void VirtualSurroundContent::retranslate()
{
    m_titleLabel->setText(tr("虚拟 7.1 音效"));
    m_modeLabel->setText(tr("模式"));
    m_roomSizeLabel->setText(tr("环绕范围模式"));
    m_musicModeButton->setText(tr("音乐模式"));
    m_gameModeButton->setText(tr("游戏模式"));
    m_surround71ModeButton->setText(tr("7.1 模式"));
    m_largeRoomButton->setText(tr("大"));
    m_mediumRoomButton->setText(tr("中"));
    m_smallRoomButton->setText(tr("小"));
}

void VirtualSurroundContent::changeEvent(QEvent *event)
{
    // Qt sends this event when a translator is installed or removed; the texts have to be fetched
    // again because tr() is evaluated once per call.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
