/*
 * Draws a small fixed-size panel with a coloured dot, a heading and three number boxes, and
 * reports what is typed into them. Values enter through setValues, which fills the boxes with
 * their signals blocked, so a value set from outside does not come back as an edit. A change made
 * in a box runs through emitValues, which reads the boxes into the value fields and emits
 * valuesChanged with the stored filter type. setReadOnly decides whether the mouse and the
 * keyboard focus reach the panel, and the construction code starts it in the read-only state.
 */
#include "eq/ui/curve/FloatingPointEditor.h"

#include "ui/widgets/PaintHelpers.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace FloatingPointEditorDetail {

// With keyboard tracking on, valueChanged comes while the user types and not just after Enter or a
// loss of focus. The corner radius of 10 is half the height of 20, which makes the ends full half
// circles.
class ParamValueChip : public QDoubleSpinBox
{
public:
    explicit ParamValueChip(QWidget *parent)
        : QDoubleSpinBox(parent)
    {
        setFixedSize(52, 20);
        setButtonSymbols(QAbstractSpinBox::NoButtons);
        setAlignment(Qt::AlignCenter);
        setFrame(false);
        setKeyboardTracking(true);
        // The focused style adds a 1 px border and takes 1 px off the side padding (3 = 1 + 2), so
        // the digits do not shift when the box gains focus.
        setStyleSheet(QStringLiteral(
            "QDoubleSpinBox { border: none; border-radius: 10px; background-color: #4A476A; color: #FFFFFF; "
            "font-family: 'PingFang SC','Microsoft YaHei','Segoe UI',sans-serif; font-size: 8px; font-weight: 400; "
            "padding: 0 3px; selection-background-color: #165DFF; }"
            "QDoubleSpinBox:focus { border: 1px solid #FFFFFF; padding: 0 2px; }"));
    }
    ~ParamValueChip() override = default;

    // Restores the earlier blocking state instead of plainly unblocking, so a caller that had
    // already blocked the box keeps it blocked. The spin box still clamps to its range and rounds
    // to its decimals.
    void setValueSilently(double value)
    {
        const bool was = blockSignals(true);
        setValue(value);
        blockSignals(was);
    }
};

// The colour is a plain field without a setter: whoever changes it must call update() as well, or
// the old dot stays on screen.
class EqStatusDotChip : public QWidget
{
public:
    explicit EqStatusDotChip(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(8, 8);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    ~EqStatusDotChip() override = default;

    QColor colour{0xFF, 0xD7, 0x00};

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(0, 0, 8, 8));
    }
};

} // namespace FloatingPointEditorDetail

using FloatingPointEditorDetail::EqStatusDotChip;
using FloatingPointEditorDetail::ParamValueChip;

namespace {

const QColor kFallbackDot(0xFF, 0xD7, 0x00);

// Adding the box and the caption to this layout moves them from the panel to the column, which
// owns them from then on.
QWidget *valueColumn(QWidget *parent, ParamValueChip *box, QLabel *caption)
{
    auto *column = new QWidget(parent);
    column->setFixedWidth(52);
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box, 0, Qt::AlignHCenter);
    caption->setObjectName(QStringLiteral("fpCaptionLabel"));
    caption->setFixedSize(52, 16);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption, 0, Qt::AlignHCenter);
    return column;
}

} // namespace

FloatingPointEditor::FloatingPointEditor(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FloatEditorPanel"));
    setAttribute(Qt::WA_StyledBackground, false);
    // The parts add up to this size. Width: 12 + 164 + 12 = 188, where 164 is both the divider and
    // three 52 px columns with two 4 px gaps. Height: 12 + 10 + 8 + 1 + 8 + 36 + 10 = 85. A change
    // to one part needs the sum redone.
    setFixedSize(188, 85);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_headerLabel = new QLabel(this);
    m_headerLabel->setObjectName(QStringLiteral("fpHeaderLabel"));
    m_gainCaption = new QLabel(this);
    m_frequencyCaption = new QLabel(this);
    m_qCaption = new QLabel(this);
    m_gainBox = new ParamValueChip(this);
    m_frequencyBox = new ParamValueChip(this);
    m_qBox = new ParamValueChip(this);
    m_dot = new EqStatusDotChip(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 10);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_headerLabel->setFixedHeight(10);
    m_headerLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->addWidget(m_headerLabel, 0, Qt::AlignVCenter);
    header->addStretch();
    layout->addLayout(header);
    layout->addSpacing(8);

    auto *divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("fpHeaderDivider"));
    divider->setFixedSize(164, 1);
    layout->addWidget(divider, 0, Qt::AlignHCenter);
    layout->addSpacing(8);

    auto *values = new QHBoxLayout;
    values->setSpacing(4);
    values->setContentsMargins(0, 0, 0, 0);
    values->addWidget(valueColumn(this, m_gainBox, m_gainCaption));
    values->addWidget(valueColumn(this, m_frequencyBox, m_frequencyCaption));
    values->addWidget(valueColumn(this, m_qBox, m_qCaption));
    layout->addLayout(values);

    setStyleSheet(QStringLiteral("#FloatEditorPanel {  background-color: transparent;  border: none;}"
                                 "QLabel#fpHeaderLabel {  font-family: %1;  font-size: 10px;  font-weight: 400;  "
                                 "color: #FFFFFF;  background: transparent;}"
                                 "QWidget#fpHeaderDivider {  background-color: #2A2B3F;  border: none;}"
                                 "QLabel#fpCaptionLabel {  font-family: %1;  font-size: 10px;  font-weight: 400;  "
                                 "color: #888A9E;  background: transparent;}")
                      .arg(QStringLiteral("'PingFang SC','Microsoft YaHei','Segoe UI',sans-serif")));

    // Ranges and decimals come before the first values. A new QDoubleSpinBox runs from 0 to 99.99,
    // so -3 dB would be clamped to 0 and 250 Hz to 99.99.
    m_gainBox->setRange(-12, 12);
    m_gainBox->setDecimals(1);
    m_gainBox->setSingleStep(0.1);
    m_gainBox->setSuffix(QStringLiteral("dB"));
    m_frequencyBox->setRange(20, 20000);
    m_frequencyBox->setDecimals(1);
    m_frequencyBox->setSingleStep(1);
    m_frequencyBox->setSuffix(QStringLiteral("Hz"));
    m_qBox->setRange(0.1, 10);
    m_qBox->setDecimals(1);
    m_qBox->setSingleStep(0.1);
    m_gainBox->setValueSilently(m_gain);
    m_frequencyBox->setValueSilently(m_frequency);
    m_qBox->setValueSilently(m_q);

    for (ParamValueChip *box : {m_gainBox, m_frequencyBox, m_qBox})
        connect(box, &QDoubleSpinBox::valueChanged, this, &FloatingPointEditor::emitValues);

    // m_readOnly starts as true, so setReadOnly(true) would return at once; the attribute and the
    // focus policy are therefore set here directly.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setFocusPolicy(Qt::NoFocus);
    retranslateUi();
}

FloatingPointEditor::~FloatingPointEditor() = default;

// The fields keep the numbers as given, while the boxes show them rounded and clamped. The type
// has no box; it is stored for the next valuesChanged.
void FloatingPointEditor::setValues(QPointF frequencyAndGain, double q, const QString &type, const QColor &colour)
{
    m_frequency = frequencyAndGain.x();
    m_gain = frequencyAndGain.y();
    m_q = q;
    m_type = type;
    m_dot->colour = colour.isValid() ? colour : kFallbackDot;
    m_dot->update();
    m_gainBox->setValueSilently(m_gain);
    m_frequencyBox->setValueSilently(m_frequency);
    m_qBox->setValueSilently(m_q);
}

// While read-only, the mouse attribute covers the child boxes too, so moves and clicks pass to the
// widget underneath the panel.
void FloatingPointEditor::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
    const Qt::FocusPolicy policy = readOnly ? Qt::NoFocus : Qt::StrongFocus;
    setFocusPolicy(policy);
    // The panel's focus policy does not carry over to its children, so each box is switched
    // separately.
    for (ParamValueChip *box : {m_gainBox, m_frequencyBox, m_qBox}) {
        box->setFocusPolicy(policy);
        box->setReadOnly(readOnly);
    }
}

void FloatingPointEditor::retranslateUi()
{
    m_headerLabel->setText(tr("当前参数"));
    m_gainCaption->setText(tr("增益"));
    m_frequencyCaption->setText(tr("频点"));
    m_qCaption->setText(tr("Q 值"));
}

QColor FloatingPointEditor::dotColour() const
{
    return m_dot->colour;
}

// The fields take the figures as displayed: a Q of 0.707 passed to setValues goes out as 0.7 after
// an edit of any box.
void FloatingPointEditor::emitValues()
{
    // All three from the boxes, whichever changed.
    m_frequency = m_frequencyBox->value();
    m_gain = m_gainBox->value();
    m_q = m_qBox->value();
    emit valuesChanged(QPointF(m_frequency, m_gain), m_q, m_type);
}

// The border is the gradient shape showing around a dark one inset by 1 px. The radii 16 and 15
// differ by the same pixel, which keeps the ring even at the corners.
void FloatingPointEditor::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(brandGradient(r));
    p.drawRoundedRect(r, 16, 16);
    p.setBrush(QColor(0x1A, 0x1B, 0x2F));
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 15, 15);
}

void FloatingPointEditor::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}
