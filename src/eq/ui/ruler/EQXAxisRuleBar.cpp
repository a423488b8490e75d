/*
 * Draws named frequency bands along a logarithmic axis and lets a drop-down choose which set is
 * shown. The built-in table is parsed and translated into m_profiles, whose order matches the
 * drop-down's items, so one index serves both. Choosing an index runs that profile through
 * normalizeBands into m_currentBands, which paintEvent draws. frequencyToX is the one mapping from
 * hertz to pixels, shared by the bands, the dividers and the drop-down's place. A language change
 * rebuilds the profiles and keeps the chosen index.
 */
#include "eq/ui/ruler/EQXAxisRuleBar.h"

#include "eq/ui/ruler/EQXAxisProfileComboBox.h"

#include <QEvent>
#include <QPainter>
#include <QLineEdit>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The axis reaches a little past the bands on both sides: bands are cut to 20 to 20000 Hz, and the
// stretch above that is left for the drop-down.
constexpr double kAxisMin = 17.5;
constexpr double kAxisMax = 25000.0;
constexpr double kBandMin = 20.0;
constexpr double kBandMax = 20000.0;
constexpr int kBarHeight = 22;

struct BuiltInBand
{
    const char *name;
    const char *range;
};

struct BuiltInProfile
{
    const char *name;
    QList<BuiltInBand> bands;
};

// The macro only marks the text for translation; tr() looks it up when the profiles are loaded, so
// the same constants serve every language.
const char *const kAmbience = QT_TRANSLATE_NOOP("EQXAxisRuleBar", "环境氛围");
const char *const kFootsteps = QT_TRANSLATE_NOOP("EQXAxisRuleBar", "脚步声");
const char *const kTactical = QT_TRANSLATE_NOOP("EQXAxisRuleBar", "战术交互");
const char *const kTacticalInfo = QT_TRANSLATE_NOOP("EQXAxisRuleBar", "战术信息");
const char *const kDetails = QT_TRANSLATE_NOOP("EQXAxisRuleBar", "微细节");

const QList<BuiltInProfile> &builtInProfiles()
{
    // Built once at the first call. Ranges are kept as text and go through parseRange; they may
    // leave gaps, which normalizeBands fills.
    static const QList<BuiltInProfile> list{
        {QT_TRANSLATE_NOOP("EQXAxisRuleBar", "默认"),
         {{QT_TRANSLATE_NOOP("EQXAxisRuleBar", "超低频"), "20-60"},
          {QT_TRANSLATE_NOOP("EQXAxisRuleBar", "低频"), "60-250"},
          {QT_TRANSLATE_NOOP("EQXAxisRuleBar", "中低频"), "250-500"},
          {QT_TRANSLATE_NOOP("EQXAxisRuleBar", "中频"), "500-2000"},
          {QT_TRANSLATE_NOOP("EQXAxisRuleBar", "中高频"), "2000-6000"},
          {QT_TRANSLATE_NOOP("EQXAxisRuleBar", "极高频"), "6000-20000"}}},
        {QT_TRANSLATE_NOOP("EQXAxisRuleBar", "APEX英雄"),
         {{kAmbience, "20-100"}, {kFootsteps, "100-300"}, {kTactical, "1000-3000"}, {kDetails, "3000-6000"}}},
        {QT_TRANSLATE_NOOP("EQXAxisRuleBar", "无畏契约"),
         {{kAmbience, "20-150"}, {kFootsteps, "150-350"}, {kTactical, "2500-3500"}, {kDetails, "3500-6000"}}},
        {QT_TRANSLATE_NOOP("EQXAxisRuleBar", "三角洲行动"),
         {{kAmbience, "30-150"}, {kFootsteps, "150-350"}, {kTactical, "3500-6000"}, {kDetails, "6000-9000"}}},
        {QT_TRANSLATE_NOOP("EQXAxisRuleBar", "CS2"),
         {{kAmbience, "20-150"}, {kFootsteps, "150-400"}, {kTacticalInfo, "5000-8000"}}},
        {QT_TRANSLATE_NOOP("EQXAxisRuleBar", "使命召唤:现代战争"),
         {{kAmbience, "20-100"}, {kFootsteps, "100-350"}, {kTacticalInfo, "2000-4000"}, {kDetails, "4000-8000"}}},
        {QT_TRANSLATE_NOOP("EQXAxisRuleBar", "绝地求生"),
         {{kAmbience, "20-100"}, {kFootsteps, "100-350"}, {kTactical, "3000-6500"}}},
        {QT_TRANSLATE_NOOP("EQXAxisRuleBar", "和平精英"),
         {{kAmbience, "20-80"}, {kFootsteps, "100-200"}, {kTactical, "3000-5000"}}},
        {QT_TRANSLATE_NOOP("EQXAxisRuleBar", "彩虹六号：围攻"),
         {{kAmbience, "20-150"}, {kFootsteps, "150-800"}, {kTacticalInfo, "3000-5000"}}},
    };
    return list;
}

QFont rulerFont()
{
    QFont f(QStringLiteral("Microsoft YaHei"));
    f.setPointSize(8);
    return f;
}

const QString kComboStyle = QStringLiteral(
    "QComboBox {background-color: #2A292D;color: #A8A8A8;border: 1px solid #2D2E33;border-radius: 3.33px;"
    "padding: 0px 20px 0px 4px;min-height: 0px;font-family: 'Microsoft YaHei','PingFang SC','Segoe UI',sans-serif;"
    "font-size: 10px;}QComboBox:hover { background-color: #353438; }QComboBox:pressed, QComboBox:open { "
    "background-color: #2A292D; }QComboBox::drop-down {subcontrol-origin: padding;subcontrol-position: top right;"
    "width: 16px;height: 16px;top: 3px;right: 2px;border: none;background: transparent;}QComboBox::down-arrow "
    "{image: url(:/svgs/arrowdown.svg);width: 16px;height: 16px;}QComboBox::down-arrow:open { image: "
    "url(:/svgs/arrowup.svg); }");

} // namespace

bool EQXAxisRuleBar::parseRange(const QString &text, double *low, double *high)
{
    QString compact = text.trimmed();
    compact.remove(QRegularExpression(QStringLiteral("\\s")));
    // Empty parts are dropped, so "20--60" still reads as 20 and 60, while "20" or "20-60-100"
    // fails on the count.
    const QStringList parts = compact.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return false;
    bool okLow = false;
    bool okHigh = false;
    *low = parts[0].toDouble(&okLow);
    *high = parts[1].toDouble(&okHigh);
    // The outputs may already have been written when this returns false, so callers must go by the
    // result.
    return okLow && okHigh && std::isfinite(*low) && std::isfinite(*high) && *low < *high;
}

EQXAxisRuleBar::EQXAxisRuleBar(QWidget *parent)
    : QWidget(parent)
{
    m_combo = new EQXAxisProfileComboBox(this);
    setFixedHeight(24);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("background: transparent;"));
    m_combo->setStyleSheet(kComboStyle);
    // Connected before the first load, but loading blocks the box's signals, so construction emits
    // no profileChanged.
    connect(m_combo, &QComboBox::currentIndexChanged, this, &EQXAxisRuleBar::applyProfileIndex);
    loadBuiltInProfiles();
    layoutProfileCombo();
}

EQXAxisRuleBar::~EQXAxisRuleBar() = default;

void EQXAxisRuleBar::loadBuiltInProfiles()
{
    // Kept across a reload, so a language change does not alter the selection; an empty box starts
    // at 0.
    const int remembered = m_combo->count() > 0 ? m_combo->currentIndex() : 0;
    m_profiles.clear();
    for (const BuiltInProfile &builtIn : builtInProfiles()) {
        RuleProfile profile;
        profile.name = tr(builtIn.name).trimmed();
        if (profile.name.isEmpty())
            profile.name = tr("未命名规则");
        for (const BuiltInBand &band : builtIn.bands) {
            double low = 0;
            double high = 0;
            if (parseRange(QString::fromLatin1(band.range), &low, &high))
                profile.bands.append({low, high, tr(band.name)});
        }
        // A profile left without bands gets no entry here or in the box, which keeps the two lists
        // aligned.
        if (!profile.bands.isEmpty())
            m_profiles.append(profile);
    }
    {
        // Clearing and refilling moves the current index; unblocked, that would run
        // applyProfileIndex and emit profileChanged for choices nobody made.
        const QSignalBlocker block(m_combo);
        m_combo->clear();
        for (const RuleProfile &p : std::as_const(m_profiles))
            m_combo->addItem(p.name.trimmed().isEmpty() ? tr("未命名规则") : p.name.trimmed());
        m_combo->setCurrentIndex(std::clamp(remembered, 0, std::max(0, int(m_combo->count()) - 1)));
    }
    // The blocked signals also drive the box's own text clearing, so it is done here by hand.
    if (m_combo->lineEdit())
        m_combo->lineEdit()->clear();
    // Takes the place of the blocked applyProfileIndex call, without announcing a change.
    if (!m_profiles.isEmpty())
        m_currentBands = normalizeBands(m_profiles.at(std::max(0, m_combo->currentIndex())).bands);
    m_ready = true;
    update();
}

// Turns bands in whatever order into a list that covers the whole axis from 17.5 to 25000 Hz, with
// unnamed fillers in the gaps. For 20-150, 150-400 and 5000-8000 the result is 17.5-150, 150-400,
// filler 400-5000, 5000-8000 and filler 8000-25000. Overlapping bands keep their own limits and
// are not trimmed against each other.
QList<RuleBand> EQXAxisRuleBar::normalizeBands(QList<RuleBand> bands)
{
    std::stable_sort(bands.begin(), bands.end(), [](const RuleBand &a, const RuleBand &b) { return a.low < b.low; });
    double cursor = kBandMin;
    QList<RuleBand> out;
    bool appended = false;
    for (const RuleBand &band : std::as_const(bands)) {
        // Bands wholly outside 20 to 20000 Hz are dropped; the others are cut to those limits
        // below.
        if (band.high <= kBandMin || band.low >= kBandMax)
            continue;
        const double lo = std::max(std::min(band.low, kBandMax), kBandMin);
        const double hi = std::max(std::min(band.high, kBandMax), kBandMin);
        if (lo >= hi)
            continue;
        // The small tolerance keeps rounding from producing a sliver of a filler.
        if (lo > cursor + 1e-6)
            out.append({cursor, lo, QString()});
        out.append({lo, hi, band.name});
        appended = true;
        // A band nested in an earlier, wider one must not pull the cursor back, or the next filler
        // would cover ground already named.
        cursor = std::max(cursor, hi);
        if (cursor >= 19999.999999)
            break;
    }
    // With nothing usable, one unnamed band spans the axis, so the result is never empty.
    if (!appended)
        return {RuleBand{kAxisMin, kAxisMax, QString()}};
    // The cursor stops at 20000 at most, so a last filler up to 25000 is added even after a full
    // set of bands.
    if (cursor < 24999.999999)
        out.append({cursor, kAxisMax, QString()});
    // The first entry, band or filler, starts at about 20 and is stretched down to the axis start,
    // leaving no gap at the left.
    if (out.first().low <= 20.000001)
        out.first().low = kAxisMin;
    return out;
}

int EQXAxisRuleBar::frequencyToX(double hz) const
{
    const QRect r = rect();
    const int left = r.left();
    const int right = r.right();
    if (right <= left)
        return left;
    // Clamping also keeps zero and negative values away from log10; they land on the left edge.
    const double f = std::max(std::min(hz, kAxisMax), kAxisMin);
    // Equal ratios take equal widths. On a widget 1001 pixels wide, 1000 Hz gives t = 0.557 and x
    // = 557, and 20000 Hz gives x = 969.
    const double t = (std::log10(f) - std::log10(kAxisMin)) / (std::log10(kAxisMax) - std::log10(kAxisMin));
    return left + int(std::lround(t * (right - left)));
}

void EQXAxisRuleBar::applyProfileIndex(int index)
{
    if (index >= 0 && index < m_profiles.size()) {
        m_currentBands = normalizeBands(m_profiles.at(index).bands);
        update();
        emit profileChanged(index, m_profiles.at(index).name);
        return;
    }
    // No valid choice, such as index -1 from an emptied box: the ruler goes blank and no signal is
    // sent.
    m_currentBands.clear();
    update();
}

void EQXAxisRuleBar::layoutProfileCombo()
{
    const QRect r = rect();
    if (r.isEmpty())
        return;
    const int right = std::min(std::max(frequencyToX(kAxisMax), r.left()), r.right());
    // One pixel is left free at 20 kHz for the divider that paintEvent draws. At 1001 pixels wide
    // the box starts at 970 and is 30 wide.
    const int start = std::min(std::clamp(frequencyToX(kBandMax) + 1, r.left(), r.right()), right);
    // A very narrow ruler still gives the box one pixel of width.
    const int width = right - start < 2 ? 1 : right - start;
    m_combo->setGeometry(start, r.top() + 1, width, kBarHeight);
    m_combo->raise();
}

void EQXAxisRuleBar::paintEvent(QPaintEvent *)
{
    layoutProfileCombo();
    const QRect r = rect();
    if (m_currentBands.isEmpty() || r.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(rulerFont());
    const QFontMetrics fm(p.font());
    const int top = r.top() + 1;

    // Draws one rounded stretch and its name. Stretches that round to no width are skipped, and a
    // box of 16 pixels or less stays without text.
    auto paintStretch = [&](double lo, double hi, const QString &name) {
        const int x0 = frequencyToX(lo);
        const int x1 = frequencyToX(hi);
        if (x0 >= x1)
            return;
        const int from = std::max(r.left(), std::min(r.right(), x0));
        const int to = std::min(r.right(), x1);
        const QRectF box(from, top, to - from, kBarHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2A, 0x29, 0x2D));
        p.drawRoundedRect(box, 3.33, 3.33);
        const QString text = name.trimmed();
        if (!text.isEmpty() && box.width() > 16) {
            const QRectF textBox = box.adjusted(3, 0, -3, 0);
            p.setPen(QColor(0x8E, 0x91, 0x98));
            p.drawText(textBox, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, int(textBox.width())));
        }
    };
    for (const RuleBand &band : std::as_const(m_currentBands)) {
        const double lo = std::clamp(band.low, kAxisMin, kAxisMax);
        const double hi = std::clamp(band.high, kAxisMin, kAxisMax);
        if (lo >= hi)
            continue;
        // Cut at 20 kHz, where the drop-down's area begins: a filler from 8000 to 25000 is drawn
        // as 8000 to 20000, and one starting at 20000 is not drawn at all.
        if (hi <= kBandMax)
            paintStretch(lo, hi, band.name);
        else if (lo < kBandMax)
            paintStretch(lo, kBandMax, band.name);
    }

    // The backdrop of the drop-down over 20 kHz to 25 kHz.
    const int m = frequencyToX(kBandMax);
    const int o = frequencyToX(kAxisMax);
    // At 1001 pixels wide, the divider takes pixel 969 and the backdrop the 30 pixels from 970,
    // the same span as the drop-down.
    if (m + 1 < o) {
        p.setPen(Qt::NoPen);
        p.fillRect(QRect(m, top, 1, kBarHeight), QColor(0x1A, 0x1B, 0x2F));
        const QRectF back(m + 1, top, o - m - 1, kBarHeight);
        if (back.width() > 1 && back.height() > 1) {
            p.setBrush(QColor(0x2A, 0x29, 0x2D));
            p.drawRoundedRect(back, 3.33, 3.33);
        }
    }

    // Drawn last, so the dividers lie over the rounded ends of both neighbours.
    for (int i = 0; i + 1 < m_currentBands.size(); ++i) {
        const double edge = m_currentBands.at(i).high;
        // Overlapping neighbours share no edge, so they get no divider.
        if (std::abs(edge - m_currentBands.at(i + 1).low) > 1e-6 || edge < kAxisMin || edge > kAxisMax)
            continue;
        const int x = frequencyToX(edge);
        // Three pixels centred on the edge: for x = 557 they are 556 to 558.
        p.fillRect(QRect(x - 1, top, 3, kBarHeight), QColor(0x1A, 0x1A, 0x1B));
    }
}

void EQXAxisRuleBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutProfileCombo();
}

void EQXAxisRuleBar::changeEvent(QEvent *event)
{
    // Names are translated at load time, so a new language needs a reload; the timer lets the
    // handling of this event finish first.
    if (event->type() == QEvent::LanguageChange && m_ready)
        QTimer::singleShot(0, this, &EQXAxisRuleBar::loadBuiltInProfiles);
    QWidget::changeEvent(event);
}

bool EQXAxisRuleBar::eventFilter(QObject *watched, QEvent *event)
{
    return QWidget::eventFilter(watched, event);
}
