/*
 * Builds the lighting page and keeps its picker, three RGB fields and hex field on one colour,
 * m_currentColor. An edit in a field is filtered, parsed and, once it forms a full colour, passed
 * to syncColorInputs, which writes it to the picker and the other fields; a change in the picker
 * takes the same path without the push back. m_syncing is set during that write so that the echoes
 * are ignored. Buttons and sliders only forward their index or value as signals. The widgets must
 * be built before they are translated, connected or synchronised.
 */
#include "pages/lighting/LightingConfigurationContent.h"

#include "ui/scaling/ContentZoneRowHost.h"
#include "ui/widgets/ModeToggleButton.h"
#include "ui/widgets/PaintHelpers.h"
#include "pages/controls/WindowSlidingControl.h"
#include "pages/lighting/LightingColorInputHost.h"
#include "pages/lighting/LightingColorLineEdit.h"
#include "pages/lighting/LightingColorPickerPanel.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

const QString lightingFontFamily =
    QStringLiteral("'Microsoft YaHei UI', 'Microsoft YaHei', 'PingFang SC', 'Segoe UI', sans-serif");
const QString kTransparent = QStringLiteral("background: transparent; border: none;");

QString lightingCardStyle()
{
    return QStringLiteral("QFrame { background-color: %1; border: none; border-radius: 16px; }")
        .arg(QStringLiteral("#252638"));
}

QString colorInputLabelStyle()
{
    return QStringLiteral("QLabel { font-family: %1; font-size: 16px; font-weight: 400; color: #165DFF; "
                          "background: transparent; border: none; }")
        .arg(lightingFontFamily);
}

QString whiteLabelStyle()
{
    return QStringLiteral("QLabel { font-family: %1; font-size: 18px; font-weight: 400; color: #FFFFFF; "
                          "background: transparent; border: none; }")
        .arg(lightingFontFamily);
}

// Replaces the text without throwing the cursor to the end, as setText() alone would. Equal text
// is left untouched, which also keeps the selection and the undo history. If "1a2" is cut to "12"
// with the cursor at 3, the cursor goes to min(3, 2) = 2.
void setTextKeepingCursor(QLineEdit *edit, const QString &text)
{
    if (edit->text() == text)
        return;
    const int cursor = edit->cursorPosition();
    edit->setText(text);
    edit->setCursorPosition(qMin(cursor, int(text.size())));
}

// Passes a state to every button, not just the chosen one, so each is brought up to date; an index
// outside the list passes false to them all.
void checkButtonAt(const QList<QAbstractButton *> &buttons, int index)
{
    for (int j = 0; j < buttons.size(); ++j)
        setCheckedAndUpdate(buttons.at(j), j == index);
}

// The macro only marks the texts for extraction; retranslate() looks them up at run time. It
// indexes this table and the next by button position, so each needs at least as many entries as
// makeToggleRow creates buttons, in the same order.
const char *const kPresetTexts[] = {
    QT_TRANSLATE_NOOP("LightingConfigurationContent", "预设 1"),
    QT_TRANSLATE_NOOP("LightingConfigurationContent", "预设 2"),
    QT_TRANSLATE_NOOP("LightingConfigurationContent", "预设 3"),
};
const char *const kModeTexts[] = {
    QT_TRANSLATE_NOOP("LightingConfigurationContent", "常亮"),
    QT_TRANSLATE_NOOP("LightingConfigurationContent", "呼吸"),
    QT_TRANSLATE_NOOP("LightingConfigurationContent", "循环"),
};

} // namespace

// The order is fixed: retranslate() and connectControls() use the widgets that buildUi() creates,
// and connecting after the build keeps the default values from being announced. The last call
// fills the fields from the initial colour.
LightingConfigurationContent::LightingConfigurationContent(QWidget *parent) : QWidget(parent)
{
    setStyleSheet(QStringLiteral("LightingConfigurationContent { background-color: #141523; }"));
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    buildUi();
    retranslate();
    connectControls();
    syncColorInputs(m_currentColor, true, nullptr, true);
}

LightingConfigurationContent::~LightingConfigurationContent()
{
    // A field that loses the focus while the children are destroyed
    // finishes its edit; by then this page is gone.
    for (QLineEdit *field : {m_redField, m_greenField, m_blueField, m_hexField})
        disconnect(field, nullptr, this, nullptr);
}

QLabel *LightingConfigurationContent::makeSectionTitle(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setStyleSheet(whiteLabelStyle());
    label->setFixedHeight(22);
    return label;
}

// Creates three exclusive buttons and hands them back through the two out-parameters. The list
// must arrive empty, since its positions serve as the preset or mode index and its first entry
// becomes the default. The texts stay empty until retranslate().
QWidget *LightingConfigurationContent::makeToggleRow(QWidget *parent, QButtonGroup **group,
                                                     QList<QAbstractButton *> *buttons)
{
    auto *row = new QWidget(parent);
    row->setFixedHeight(36);
    row->setStyleSheet(kTransparent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(24);
    *group = new QButtonGroup(this);
    (*group)->setExclusive(true);
    for (int i = 0; i < 3; ++i) {
        auto *b = new AudioUi::ModeToggleButton(QString(), row);
        b->setFixedSize(108, 36);
        b->setStyleFlag(false);
        (*group)->addButton(b, i);
        buttons->append(b);
        h->addWidget(b);
    }
    setCheckedAndUpdate(buttons->first(), true);
    h->addStretch();
    return row;
}

// Serves both speed and brightness. The starting value is set while nothing is connected yet, so
// it reaches no listener as a change.
WindowSlidingControl *LightingConfigurationContent::makeSlider(QWidget *parent)
{
    auto *slider = new WindowSlidingControl(parent);
    slider->setRange(0, 100);
    slider->setMetrics(404, 12, 22, 16, 10, 16);
    slider->setFixedSize(436, 16);
    slider->setValue(85);
    return slider;
}

// Adds one framed channel field and returns the inner edit, not the frame. The length limit counts
// characters only; digits are filtered and the range is clamped in onRgbFieldEdited, so "999" can
// be typed and is then taken as 255.
QLineEdit *LightingConfigurationContent::addRgbField(QWidget *parent, QHBoxLayout *layout)
{
    auto *host = new LightingColorInputHost(52, 32, parent);
    QLineEdit *edit = host->lineEdit();
    edit->setAlignment(Qt::AlignCenter);
    edit->setReadOnly(false);
    edit->setFocusPolicy(Qt::StrongFocus);
    edit->setCursor(Qt::IBeamCursor);
    edit->setMaxLength(3);
    layout->addWidget(host, 0, Qt::AlignVCenter);
    return edit;
}

// Builds the "RGB" and "HEX" groups and stores the four edits in their members. The two captions
// are fixed texts, which is why retranslate() has no part in them.
QWidget *LightingConfigurationContent::makeColorInputRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setFixedHeight(32);
    row->setStyleSheet(kTransparent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);

    auto caption = [](const QString &text, QWidget *owner) {
        auto *label = new QLabel(text, owner);
        label->setFixedHeight(32);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setStyleSheet(colorInputLabelStyle());
        return label;
    };
    auto *rgb = new QWidget(row);
    rgb->setStyleSheet(kTransparent);
    auto *rh = new QHBoxLayout(rgb);
    rh->setContentsMargins(0, 0, 0, 0);
    rh->setSpacing(0);
    rh->addWidget(caption(QStringLiteral("RGB"), rgb), 0, Qt::AlignVCenter);
    rh->addSpacing(4);
    m_redField = addRgbField(rgb, rh);
    rh->addSpacing(8);
    m_greenField = addRgbField(rgb, rh);
    rh->addSpacing(8);
    m_blueField = addRgbField(rgb, rh);

    auto *hex = new QWidget(row);
    hex->setStyleSheet(kTransparent);
    auto *xh = new QHBoxLayout(hex);
    xh->setContentsMargins(0, 0, 0, 0);
    xh->setSpacing(0);
    xh->addWidget(caption(QStringLiteral("HEX"), hex), 0, Qt::AlignVCenter);
    xh->addSpacing(4);
    auto *host = new LightingColorInputHost(164, 32, hex);
    m_hexField = host->lineEdit();
    m_hexField->setAlignment(Qt::AlignCenter);
    m_hexField->setReadOnly(false);
    m_hexField->setFocusPolicy(Qt::StrongFocus);
    m_hexField->setCursor(Qt::IBeamCursor);
    // Room for "#" and six digits.
    m_hexField->setMaxLength(7);
    m_hexField->setText(QStringLiteral("#FF0000"));
    xh->addWidget(host, 0, Qt::AlignVCenter);

    h->addWidget(rgb, 0, Qt::AlignVCenter);
    h->addSpacing(16);
    h->addWidget(hex, 0, Qt::AlignVCenter);
    h->addStretch();
    return row;
}

void LightingConfigurationContent::buildUi()
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(24, 0, 0, 0);

    auto *content = new QWidget();
    // Two cards of 504, the gap of 24 between them and the right margin of 24 make 1056.
    content->setFixedWidth(1056);
    content->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    content->setMinimumSize(0, 0);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 24, 0);
    row->setSpacing(24);
    row->setAlignment(Qt::AlignTop);

    m_controlCard = new QFrame(content);
    m_controlCard->setObjectName(QStringLiteral("lightingControlCard"));
    // The margins, fixed rows and gaps inside add up to 604, so 4 pixels are left for the stretch
    // at the end. A taller row or a new one needs a greater height here.
    m_controlCard->setFixedSize(504, 608);
    m_controlCard->setStyleSheet(lightingCardStyle());
    m_controlCard->setAttribute(Qt::WA_StyledBackground);
    auto *card = new QVBoxLayout(m_controlCard);
    card->setContentsMargins(36, 36, 36, 36);
    card->setSpacing(0);
    card->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_effectsTitle = makeSectionTitle(m_controlCard);
    card->addWidget(m_effectsTitle);
    card->addSpacing(16);
    card->addWidget(makeToggleRow(m_controlCard, &m_presetGroup, &m_presetButtons));
    card->addSpacing(50);
    m_speedTitle = makeSectionTitle(m_controlCard);
    card->addWidget(m_speedTitle);
    card->addSpacing(16);
    m_speedSlider = makeSlider(m_controlCard);
    card->addWidget(m_speedSlider);
    card->addSpacing(50);
    m_brightnessTitle = makeSectionTitle(m_controlCard);
    card->addWidget(m_brightnessTitle);
    card->addSpacing(16);
    m_brightnessSlider = makeSlider(m_controlCard);
    card->addWidget(m_brightnessSlider);
    card->addSpacing(48);
    m_paletteTitle = makeSectionTitle(m_controlCard);
    card->addWidget(m_paletteTitle);
    card->addSpacing(16);
    m_colorPicker = new LightingColorPickerPanel(m_controlCard);
    card->addWidget(m_colorPicker);
    card->addSpacing(16);
    card->addWidget(makeColorInputRow(m_controlCard));
    card->addStretch();

    m_rightColumn = new QWidget(content);
    m_rightColumn->setObjectName(QStringLiteral("lightingRightColumn"));
    m_rightColumn->setFixedWidth(504);
    m_rightColumn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_rightColumn->setStyleSheet(kTransparent);
    auto *right = new QVBoxLayout(m_rightColumn);
    right->setContentsMargins(0, 84, 0, 24);
    right->setSpacing(0);
    m_deviceImage = new QLabel(m_rightColumn);
    m_deviceImage->setFixedSize(280, 280);
    m_deviceImage->setAlignment(Qt::AlignCenter);
    m_deviceImage->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_deviceImage->setStyleSheet(kTransparent);
    right->addWidget(m_deviceImage, 0, Qt::AlignHCenter);
    right->addSpacing(36);
    m_deviceName = new QLabel(QStringLiteral("TESSAL PRO -1"), m_rightColumn);
    m_deviceName->setStyleSheet(whiteLabelStyle());
    m_deviceName->setAlignment(Qt::AlignCenter);
    m_deviceName->setFixedHeight(22);
    right->addWidget(m_deviceName, 0, Qt::AlignHCenter);
    right->addSpacing(60);
    m_modeCard = new QFrame(m_rightColumn);
    m_modeCard->setObjectName(QStringLiteral("lightingModeCard"));
    m_modeCard->setStyleSheet(lightingCardStyle());
    m_modeCard->setAttribute(Qt::WA_StyledBackground);
    m_modeCard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *mode = new QVBoxLayout(m_modeCard);
    mode->setContentsMargins(36, 36, 36, 36);
    mode->setSpacing(0);
    m_modeTitle = makeSectionTitle(m_modeCard);
    mode->addWidget(m_modeTitle);
    mode->addSpacing(16);
    mode->addWidget(makeToggleRow(m_modeCard, &m_modeGroup, &m_modeButtons));
    right->addWidget(m_modeCard);

    row->addWidget(m_controlCard, 0, Qt::AlignTop);
    row->addWidget(m_rightColumn, 0, Qt::AlignTop);

    page->addSpacing(24);
    QWidget *zone = wrapInContentZone(content, this);
    zone->setMinimumSize(0, 0);
    page->addWidget(zone);
    page->addStretch();

    // Has to come after m_deviceImage has been created above, because the method writes to that
    // label at once.
    setDeviceImage(QStringLiteral(":/images/earphones.png"));
}

// Must run exactly once, after buildUi(): a second run would connect everything again and announce
// each change twice.
void LightingConfigurationContent::connectControls()
{
    // clicked() comes from a press or click(), not from setChecked(), so checkButtonAt can set the
    // buttons without causing further signals. Clicking the button that is already chosen
    // announces its index again.
    for (int i = 0; i < m_presetButtons.size(); ++i)
        connect(m_presetButtons.at(i), &QAbstractButton::clicked, this, [this, i] {
            checkButtonAt(m_presetButtons, i);
            emit presetChanged(i);
        });
    for (int i = 0; i < m_modeButtons.size(); ++i)
        connect(m_modeButtons.at(i), &QAbstractButton::clicked, this, [this, i] {
            checkButtonAt(m_modeButtons, i);
            emit modeChanged(i);
        });
    connect(m_speedSlider, &WindowSlidingControl::onValue, this, &LightingConfigurationContent::onSpeedSliderValue);
    connect(m_brightnessSlider, &WindowSlidingControl::onValue, this,
            &LightingConfigurationContent::onBrightnessSliderValue);
    connect(m_colorPicker, &LightingColorPickerPanel::colorChanged, this,
            &LightingConfigurationContent::onInternalColorChanged);
    // textEdited() follows the user's typing but not setText(), so the values written by
    // syncColorInputs do not come back this way. editingFinished() comes with Return or the loss
    // of focus and marks the moment when an incomplete entry is replaced.
    for (QLineEdit *field : {m_redField, m_greenField, m_blueField}) {
        connect(field, &QLineEdit::textEdited, this, [this, field] { onRgbFieldEdited(field, false); });
        connect(field, &QLineEdit::editingFinished, this, [this, field] { onRgbFieldEdited(field, true); });
    }
    connect(m_hexField, &QLineEdit::textEdited, this, [this] { onHexFieldEdited(false); });
    connect(m_hexField, &QLineEdit::editingFinished, this, [this] { onHexFieldEdited(true); });
}

// An empty path or a picture that cannot be loaded clears the label. Any other picture is scaled
// up or down to fit the square with its proportions kept: 560 x 280 becomes 280 x 140.
void LightingConfigurationContent::setDeviceImage(const QString &path)
{
    m_deviceImage->setFixedSize(280, 280);
    const QPixmap picture = path.isEmpty() ? QPixmap() : QPixmap(path);
    if (picture.isNull()) {
        m_deviceImage->clear();
        return;
    }
    m_deviceImage->setPixmap(picture.scaled(280, 280, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Gives a caller the same effect as a click on that preset. The index is announced as it was
// passed, so it should be 0 to 2.
void LightingConfigurationContent::onPresetButtonClicked(int index)
{
    checkButtonAt(m_presetButtons, index);
    emit presetChanged(index);
}

void LightingConfigurationContent::onModeButtonClicked(int index)
{
    checkButtonAt(m_modeButtons, index);
    emit modeChanged(index);
}

void LightingConfigurationContent::onSpeedSliderValue(int value)
{
    emit lightSpeedChanged(value);
}

void LightingConfigurationContent::onBrightnessSliderValue(int value)
{
    emit lightBrightnessChanged(value);
}

// Handles a colour chosen in the picker. While syncColorInputs pushes a typed colour into the
// picker, the picker's own signal arrives here before that call returns; without the guard the
// colour would be announced twice and the field being typed in would be overwritten. The picker
// already shows the colour, so it is not pushed back.
void LightingConfigurationContent::onInternalColorChanged(QColor color)
{
    if (m_syncing)
        return;
    syncColorInputs(color, false, nullptr, true);
    emit colorChanged(m_currentColor);
}

// Makes the given colour, clamped and opaque, the current one and writes it to the fields. Until
// the edit is finished, editBeingTyped is left alone: someone typing "007" keeps that text while
// the hex field already follows, and sees "7" once the edit ends. Emits no signal of the page;
// callers announce the colour themselves.
void LightingConfigurationContent::syncColorInputs(const QColor &color, bool pushToPicker, QLineEdit *editBeingTyped,
                                                   bool finished)
{
    m_syncing = true;
    m_currentColor =
        QColor(qBound(0, color.red(), 255), qBound(0, color.green(), 255), qBound(0, color.blue(), 255), 255);
    if (pushToPicker)
        m_colorPicker->setColor(m_currentColor);
    // name() gives "#rrggbb", so 255, 102, 0 appears as "#FF6600" in the hex field.
    const QList<std::pair<QLineEdit *, QString>> values{
        {m_redField, QString::number(m_currentColor.red())},
        {m_greenField, QString::number(m_currentColor.green())},
        {m_blueField, QString::number(m_currentColor.blue())},
        {m_hexField, m_currentColor.name().toUpper()},
    };
    for (const auto &[field, text] : values)
        if (finished || field != editBeingTyped)
            field->setText(text);
    // Reached on every path. An early return added above would leave the flag set, and the page
    // would then ignore all later colour input.
    m_syncing = false;
}

// Reduces the edited field to digits, then reads all three fields together, since a colour needs
// every channel. An empty field fails to parse: during typing nothing happens and the last colour
// stays, and at the end of the edit the fields are filled from it again.
void LightingConfigurationContent::onRgbFieldEdited(QLineEdit *field, bool finished)
{
    if (m_syncing)
        return;
    // isDigit() also accepts the digits of other scripts, hence the additional ASCII test.
    QString digits;
    for (const QChar c : field->text())
        if (c.isDigit() && c.unicode() < 128 && digits.size() < 3)
            digits.append(c);
    setTextKeepingCursor(field, digits);

    bool okRed = false, okGreen = false, okBlue = false;
    const int red = m_redField->text().trimmed().toInt(&okRed);
    const int green = m_greenField->text().trimmed().toInt(&okGreen);
    const int blue = m_blueField->text().trimmed().toInt(&okBlue);
    // Every valid edit is announced, and so is its end, even if the colour is still the same;
    // listeners must accept repeats.
    if (okRed && okGreen && okBlue) {
        syncColorInputs(QColor(qBound(0, red, 255), qBound(0, green, 255), qBound(0, blue, 255)), true, field,
                        finished);
        emit colorChanged(m_currentColor);
    } else if (finished) {
        // Puts the last valid colour back. It has not changed, so nothing is announced.
        syncColorInputs(m_currentColor, true, nullptr, finished);
    }
}

// Drops foreign characters wherever they stand and ignores spaces before the "#": " #12gh" becomes
// "#12", while "x#ab" becomes "AB", because there the sign is not in front.
QString LightingConfigurationContent::normalizeHexInput(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (hex && digits.size() < 6)
            digits.append(c.toUpper());
    }
    return text.trimmed().startsWith(QLatin1Char('#')) ? QStringLiteral("#") + digits : digits;
}

// Cleans the field, then tests a local copy with "#" put in front if needed. So "FF6600" is
// accepted while it is typed, and the field itself gains the sign only when the edit is finished.
void LightingConfigurationContent::onHexFieldEdited(bool finished)
{
    if (m_syncing)
        return;
    setTextKeepingCursor(m_hexField, normalizeHexInput(m_hexField->text()));
    QString text = m_hexField->text().trimmed();
    if (!text.startsWith(QLatin1Char('#')))
        text.prepend(QLatin1Char('#'));
    // Exactly six digits are required because QColor would also read the short form: on the way to
    // "#F60A1B", "#F60" would otherwise flash up as a colour of its own.
    static const QRegularExpression full(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (full.match(text).hasMatch()) {
        syncColorInputs(QColor(text), true, m_hexField, finished);
        emit colorChanged(m_currentColor);
    } else if (finished) {
        syncColorInputs(m_currentColor, true, nullptr, finished);
    }
}

// Sets texts only, so it can run at any time after buildUi() without touching the choice of
// buttons or the colour. The context has to match the one in the QT_TRANSLATE_NOOP tables, or the
// lookup finds no translation.
void LightingConfigurationContent::retranslate()
{
    const char *context = "LightingConfigurationContent";
    m_effectsTitle->setText(QCoreApplication::translate(context, "灯光效果"));
    m_speedTitle->setText(QCoreApplication::translate(context, "灯光速度"));
    m_brightnessTitle->setText(QCoreApplication::translate(context, "灯光亮度"));
    m_paletteTitle->setText(QCoreApplication::translate(context, "调色板"));
    m_modeTitle->setText(QCoreApplication::translate(context, "模式"));
    for (int i = 0; i < m_presetButtons.size(); ++i)
        m_presetButtons.at(i)->setText(QCoreApplication::translate(context, kPresetTexts[i]));
    for (int i = 0; i < m_modeButtons.size(); ++i)
        m_modeButtons.at(i)->setText(QCoreApplication::translate(context, kModeTexts[i]));
}

void LightingConfigurationContent::changeEvent(QEvent *event)
{
    // Sent when a translator is installed or removed; the texts set in code have to be fetched
    // again then.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
