/*
 * Runs the page of custom equalizer slots: the slot buttons, a toolbar of actions and the curve
 * editor. Selecting a slot first saves the waiting edit of the slot being left, then loads the new
 * curve from m_store after a short delay; an edit of the curve is captured as a document and
 * written once the edits pause. m_pendingLoadSlot marks a slot whose curve is not shown yet, and
 * m_pendingSaveSlot with m_workingDocument holds an edit not written yet, which keeps one slot's
 * curve out of another's file. Toolbar actions finish a pending load first, and those that ask a
 * question check afterwards that their slot request still holds.
 */
#include "eq/ui/custom/EQCustomContent.h"

#include "ui/widgets/CustomClickableLabel.h"
#include "ui/widgets/GradientButton.h"
#include "ui/widgets/ModeToggleButton.h"
#include "ui/widgets/PaintHelpers.h"
#include "ui/widgets/CloudToast.h"
#include "eq/EQPresetDocument.h"
#include "eq/ui/ConfirmDialog.h"
#include "eq/ui/curve/EQCurveEditor.h"
#include "eq/ui/custom/EqRenameDialog.h"
#include "eq/ui/custom/TuningInstructionDialog.h"
#include "eq/ui/player/EQSoundEffectTestWidget.h"
#include "eq/ui/share/EQCloudShareController.h"
#include "platform/BoundedFileReader.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <utility>

using namespace EQPresetDocument;

namespace {

// Each edit restarts this delay, so a drag that reports many edits leads to one write, 500 ms
// after the last of them.
constexpr int kSaveDelayMs = 500;
// A second selection within this time replaces the first, so quickly passing over several slots
// loads just the last one.
constexpr int kLoadDelayMs = 25;
constexpr int kToastMs = 1000;

QFont familyFont(int pixelSize)
{
    QFont f;
    f.setFamilies(uiFontFamilies());
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Normal);
    return f;
}

// The size hint and the painting measure the text with the same font, so the widget is exactly as
// wide as its text. It has no Q_OBJECT macro, which is why retranslateUi reaches it through a
// static_cast.
class EqCustomSectionTitle : public QWidget
{
public:
    EqCustomSectionTitle(const QString &text, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
    {
    }
    void setText(const QString &text)
    {
        m_text = text;
        // The widget has a fixed size policy, so its width follows sizeHint; the layout has to ask
        // again when a translation is longer or shorter.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override { return QSize(QFontMetrics(familyFont(18)).horizontalAdvance(m_text), 44); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = familyFont(18);
        const int advance = QFontMetrics(font).horizontalAdvance(m_text);
        p.setFont(font);
        p.setPen(QColor(0xEA, 0x19, 0x39));
        p.drawText(QRect(0, 0, advance, 32), Qt::AlignLeft | Qt::AlignVCenter, m_text);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xEA, 0x19, 0x39));
        // The bar is 20 px wide and centred under the text: a text of 54 px puts it at (54 - 20) /
        // 2 = 17. For a text of 20 px or less it starts at the left edge instead of at a negative
        // x.
        p.drawRoundedRect(QRectF(advance <= 20 ? 0 : (advance - 20) / 2, 36, 20, 8), 4, 4);
    }

private:
    QString m_text;
};

// Control, format and line or paragraph separator characters: invisible
// or line-breaking in a one-line label, and usable to disguise a name.
QString stripControlCharacters(const QString &text)
{
    // Works on UTF-16 units. The two halves of a character beyond the basic plane have the
    // surrogate category and pass through unchanged, while a zero-width joiner is a format
    // character and is dropped.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

// A file name the file systems accept: no separators, wildcards, quotes or
// control characters.
QString safeFileBaseName(const QString &base)
{
    // "A/B: 1" becomes "A_B_ 1". The trim and the test for empty, "." and ".." come after the
    // replacement, so they judge the name that will be used. The caller adds the extension.
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString out = base;
    for (QChar &c : out)
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    out = out.trimmed();
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("EQPreset");
    return out;
}

bool isFiniteNumber(const QJsonValue &v)
{
    if (v.isDouble())
        return std::isfinite(v.toDouble());
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().toDouble(&ok);
        return ok && std::isfinite(d);
    }
    return false;
}

} // namespace

// The buttons, the test widget, the curve and the toast must exist before buildUi, which places
// most of them in layouts and connects their signals. The share controller follows, with its
// toasts routed to this page.
EQCustomContent::EQCustomContent(QWidget *parent, int mode)
    : QWidget(parent)
    , m_mode(mode)
    , m_store(mode)
    , m_fileDialogs(EQFileDialogs::system())
{
    for (int i = 0; i < EQSlotStore::kSlotCount; ++i) {
        const QString text = defaultSlotName(i);
        // The first four buttons are of another class than the rest. setSlotButtonChecked and the
        // cast in buildUi rely on the same limit of 4, so the three places must change together.
        if (i < 4)
            m_slotButtons[i] = new AudioUi::ModeToggleButton(text, this);
        else
            m_slotButtons[i] = new GradientButton(text, this);
        m_slotButtons[i]->setCheckable(true);
    }
    m_testWidget = new EQSoundEffectTestWidget(this, 2);
    m_curve = new EQCurveEditor(this);
    m_toast = new CloudToast(this);
    buildUi();
    m_share = new EQCloudShareController(this);
    // The controller gets callbacks instead of values, so it reads the slot, its label and the
    // curve at the moment it asks. An empty optional stands for having no curve at all.
    m_share->setShareSource({[this] { return m_currentSlot; }, [this](int slot) { return slotButtonText(slot); },
                             [this]() -> std::optional<QList<EQBandSlot>> {
                                 if (!m_curve)
                                     return std::nullopt;
                                 return curveBands();
                             }});
    connect(m_share, &EQCloudShareController::toastRequested, this, &EQCustomContent::showToast);
}

EQCustomContent::~EQCustomContent()
{
    // An edit made less than 500 ms ago still waits on a timer that dies with this object, so it
    // is handed to the store now.
    flushPendingSave();
}

// ---- look -----------------------------------------------------------------

QWidget *EQCustomContent::makeToolbarAction(QWidget *parent, CustomClickableLabel **icon, QLabel **text,
                                            const QString &iconPath, const QString &label)
{
    // The container is returned for the layout and both labels go back through the pointers:
    // setupConnect listens to the icon, and retranslateUi rewrites the text.
    auto *action = new QWidget(parent);
    action->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *layout = new QHBoxLayout(action);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *iconLabel = new CustomClickableLabel(action, true);
    iconLabel->setObjectName(QStringLiteral("toolbarIcon"));
    iconLabel->setCursor(Qt::PointingHandCursor);
    iconLabel->setStyleSheet(QStringLiteral("background: transparent;"));
    iconLabel->setFixedSize(20, 20);
    const QPixmap pm(iconPath);
    // If the image cannot be loaded, the label stays empty but keeps its 20 by 20 px area and can
    // still be clicked.
    if (!pm.isNull())
        iconLabel->setPixmap(pm.scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto *textLabel = new CustomClickableLabel(action, true);
    textLabel->setCursor(Qt::PointingHandCursor);
    textLabel->setText(label);
    textLabel->setStyleSheet(QStringLiteral("font-family: 'Microsoft YaHei UI','Microsoft YaHei','PingFang SC','Segoe "
                                            "UI',sans-serif;font-size: %1px; font-weight: 400; color: #FFFFFF; "
                                            "background: transparent; border: none;")
                                 .arg(12));
    // The text does what the icon does.
    connect(textLabel, &CustomClickableLabel::clicked, iconLabel, &CustomClickableLabel::clicked);
    layout->addWidget(iconLabel);
    layout->addWidget(textLabel);
    *icon = iconLabel;
    *text = textLabel;
    return action;
}

// m_mode picks between two arrangements of the same parts: mode 1 has a title above the slots and
// aligns the card left, other modes have no title and centre the card.
void EQCustomContent::buildUi()
{
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    auto *page = new QVBoxLayout(this);
    page->setSpacing(0);
    page->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (m_mode == 1)
        page->setContentsMargins(0, 24, 0, 24);
    else
        page->setContentsMargins(24, 0, 24, 0);

    if (m_mode == 1) {
        auto *title = new EqCustomSectionTitle(tr("自定义"), this);
        title->setFixedHeight(44);
        title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_sectionTitle = title;
        page->addWidget(title, 0, Qt::AlignLeft | Qt::AlignTop);
        page->addSpacing(24);
    }

    auto *slotRow = new QWidget(this);
    slotRow->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    auto *slotLayout = new QHBoxLayout(slotRow);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->setSpacing(24);
    slotLayout->setAlignment(Qt::AlignLeft);
    // Buttons from index 4 on are hidden but stay alive, so the loops over kSlotCount can still
    // set their text and checked state.
    for (int i = 0; i < EQSlotStore::kSlotCount; ++i) {
        QAbstractButton *b = m_slotButtons[i];
        if (i >= 4) {
            b->hide();
            continue;
        }
        auto *toggle = static_cast<AudioUi::ModeToggleButton *>(b);
        toggle->setFont(familyFont(12));
        toggle->setFixedSize(108, 36);
        toggle->setCornerRadius(-1);
        toggle->setStyleFlag(false);
        toggle->setCursor(Qt::PointingHandCursor);
        toggle->setFocusPolicy(Qt::NoFocus);
        toggle->setParent(slotRow);
        slotLayout->addWidget(toggle);
    }
    page->addWidget(slotRow, 0, Qt::AlignLeft);
    page->addSpacing(24);

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("eqCustomMainCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setFixedSize(1032, 474);
    card->setStyleSheet(QStringLiteral("QFrame#eqCustomMainCard { background-color: %1; border: none; border-radius: 16px; }")
                            .arg(QStringLiteral("#252638")));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 24, 0, 24);
    cardLayout->setSpacing(0);
    cardLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(36, 0, 28, 0);
    toolbar->setSpacing(0);
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(12);
    actions->addWidget(makeToolbarAction(card, &m_renameIcon, &m_renameText, QStringLiteral(":/svgs/rechristen.svg"), tr("重命名")));
    actions->addWidget(makeToolbarAction(card, &m_shareIcon, &m_shareText, QStringLiteral(":/svgs/participation.svg"), tr("分享")));
    actions->addWidget(makeToolbarAction(card, &m_exportIcon, &m_exportText, QStringLiteral(":/svgs/export.svg"), tr("导出")));
    actions->addWidget(makeToolbarAction(card, &m_importIcon, &m_importText, QStringLiteral(":/svgs/leadIn.svg"), tr("导入")));
    actions->addWidget(makeToolbarAction(card, &m_resetIcon, &m_resetText, QStringLiteral(":/svgs/eqReset.svg"), tr("重置")));
    toolbar->addLayout(actions);
    toolbar->addStretch();
    m_tuningCaption = new QLabel(tr("调音说明"), card);
    m_tuningCaption->setStyleSheet(QStringLiteral("font-family: 'Microsoft YaHei','PingFang SC','Segoe UI',sans-serif;"
                                                  "font-style: normal;font-size: 12px;font-weight: 400;color: #FFFFFF;"
                                                  "background: transparent; border: none;"));
    m_tuningCaption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    toolbar->addWidget(m_tuningCaption, 0, Qt::AlignVCenter);
    toolbar->addSpacing(12);
    m_tuningIcon = new CustomClickableLabel(card, true);
    m_tuningIcon->setStyleSheet(QStringLiteral("background: transparent;"));
    m_tuningIcon->setFixedSize(20, 20);
    m_tuningIcon->setScaledContents(false);
    m_tuningIcon->setAlignment(Qt::AlignCenter);
    m_tuningIcon->setCursor(Qt::PointingHandCursor);
    toolbar->addWidget(m_tuningIcon, 0, Qt::AlignVCenter);
    toolbar->addSpacing(24);
    m_testWidget->setParent(card);
    toolbar->addWidget(m_testWidget, 0, Qt::AlignVCenter);
    cardLayout->addLayout(toolbar);
    cardLayout->addSpacing(24);

    auto *chartRow = new QHBoxLayout;
    chartRow->setContentsMargins(0, 0, 40, 0);
    chartRow->setSpacing(0);
    auto *chartBox = new QWidget(card);
    chartBox->setStyleSheet(QStringLiteral("background: transparent;"));
    // The box has the editor's design size, and the editor is fixed to the same size below, so the
    // layout cannot stretch the graph.
    chartBox->setFixedSize(EQCurveEditor::designSize());
    auto *chartLayout = new QVBoxLayout(chartBox);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    m_curve->setParent(chartBox);
    m_curve->setFixedSize(EQCurveEditor::designSize());
    chartLayout->addWidget(m_curve, 0, Qt::AlignHCenter);
    chartRow->addWidget(chartBox, 0, Qt::AlignRight);
    cardLayout->addLayout(chartRow);

    if (m_mode == 1) {
        page->addWidget(card, 0, Qt::AlignLeft | Qt::AlignTop);
    } else {
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(card);
        row->addStretch();
        page->addLayout(row);
    }
    // Both sizes are sums of the parts above. Mode 1: 24 + 44 + 24 + 36 + 24 + 474 + 24 = 650
    // high. Otherwise: 36 + 24 + 474 = 534 high and 24 + 1032 + 24 = 1080 wide. A new row or
    // another spacing needs these numbers adjusted.
    setFixedSize(m_mode == 1 ? QSize(1032, 650) : QSize(1080, 534));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setupConnect();
}

// Runs once, at the end of buildUi, because it connects the labels made there. It also creates
// m_saveTimer, which loadAllSlots, the edit handler and the rename use without a null test.
void EQCustomContent::setupConnect()
{
    // The guard answers false while no slot is selected and tells the user what to do first.
    m_testWidget->setPlayGuard([this](int) {
        if (m_currentSlot < 0) {
            showToast(tr("请先选择一个自定义按钮"), InfoToast, kToastMs);
            return false;
        }
        return true;
    });
    connect(m_testWidget, &EQSoundEffectTestWidget::testTrackClicked, this, [](int) {});
    connect(m_tuningIcon, &CustomClickableLabel::clicked, this, &EQCustomContent::onTuningGuideClicked);
    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    connect(m_saveTimer, &QTimer::timeout, this, &EQCustomContent::saveCurrentSlot);
    connect(m_curve, &EQCurveEditor::presetEdited, this, &EQCustomContent::onCurvePresetEdited);
    // The index is captured by value, so each button keeps its own slot. A click is the user's
    // choice and is therefore passed on to the coordinator.
    for (int i = 0; i < EQSlotStore::kSlotCount; ++i)
        connect(m_slotButtons[i], &QAbstractButton::clicked, this, [this, i] { selectSlot(i, true); });
    connect(m_resetIcon, &CustomClickableLabel::clicked, this, &EQCustomContent::resetCurrentSlot);
    connect(m_renameIcon, &CustomClickableLabel::clicked, this, &EQCustomContent::renameCurrentSlot);
    connect(m_shareIcon, &CustomClickableLabel::clicked, this, &EQCustomContent::openShareDialog);
    connect(m_exportIcon, &CustomClickableLabel::clicked, this, &EQCustomContent::exportPreset);
    connect(m_importIcon, &CustomClickableLabel::clicked, this, &EQCustomContent::importPreset);
}

void EQCustomContent::retranslateUi()
{
    // The title exists in mode 1 alone, so the pointer is tested before the cast.
    if (m_sectionTitle)
        static_cast<EqCustomSectionTitle *>(m_sectionTitle)->setText(tr("自定义"));
    m_renameText->setText(tr("重命名"));
    m_shareText->setText(tr("分享"));
    m_exportText->setText(tr("导出"));
    m_importText->setText(tr("导入"));
    m_resetText->setText(tr("重置"));
    m_tuningCaption->setText(tr("调音说明"));
    refreshSlotLabels();
}

void EQCustomContent::showToast(const QString &text, int kind, int milliseconds)
{
    m_toast->showToast(text, kind, milliseconds);
}

// ---- setters --------------------------------------------------------------

void EQCustomContent::setActiveProfileCoordinator(EQActiveProfileCoordinator *coordinator)
{
    EQActiveProfileCoordinator::follow(m_coordinator, coordinator, this, &EQCustomContent::onActiveSelectionChanged);
}

void EQCustomContent::setTuningImage(const QString &path)
{
    // Cleared first, so an empty path or an image that cannot be loaded leaves no icon instead of
    // the previous one.
    m_tuningIcon->clear();
    if (path.isEmpty())
        return;
    const QPixmap pm(path);
    if (!pm.isNull())
        m_tuningIcon->setPixmap(pm.scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void EQCustomContent::setTuningInstructionImage(const QString &path)
{
    m_tuningInstructionImagePath = path;
}

// Also runs when the page is hidden, so that neither the share dialog nor a drag or open point
// panel outlives the visible page.
void EQCustomContent::dismissTransientUi()
{
    if (m_share)
        m_share->dismiss();
    m_curve->clearSelection();
}

void EQCustomContent::setEqApi(EarphoneApi::EqApi *api)
{
    m_eqApi = api;
    m_share->setEqApi(api);
}

void EQCustomContent::setLoginController(LoginController *controller)
{
    m_loginController = controller;
    m_share->setLoginController(controller);
}

void EQCustomContent::setDevicePid(const QString &pid)
{
    // Compared after trimming, so an id that differs just in surrounding spaces counts as the same
    // device and leaves an open dialog and the curve selection alone.
    const QString trimmed = pid.trimmed();
    if (trimmed == m_devicePid)
        return;
    m_curve->clearSelection();
    m_devicePid = trimmed;
    // Closes an open share dialog and fetches the new model's categories.
    m_share->setDevicePid(trimmed);
}

void EQCustomContent::reloadShareCategories() { m_share->reloadShareCategories(); }

void EQCustomContent::setFileDialogs(EQFileDialogs dialogs)
{
    m_fileDialogs = std::move(dialogs);
}

void EQCustomContent::setWriteQueue(Platform::FileWriteQueue *queue)
{
    m_store.setWriteQueue(queue);
}

bool EQCustomContent::slotPreset(int sortIndex, QJsonObject &out) const
{
    return m_store.slotPreset(sortIndex, out);
}

// Replaces a slot's curve but keeps its name. An edit still waiting for this slot is dropped,
// since its timer would otherwise write the old curve over the restored one. The result is what
// the store answers at once; no callback for the later write is passed.
bool EQCustomContent::restoreSlotCurve(int sortIndex, const EQSlotBands &bands)
{
    if (sortIndex < 0 || sortIndex >= EQSlotStore::kSlotCount || !bands.valid)
        return false;
    // A rename still waiting for its save holds the slot's newest name.
    const bool pending = m_pendingSaveSlot == sortIndex && !m_workingDocument.isEmpty();
    const QJsonObject &named = pending ? m_workingDocument : m_store.slotDocument(sortIndex);
    // Taken as a separate string now, because named may refer to m_workingDocument, which the next
    // block empties.
    const QString name = named.value(QStringLiteral("name")).toString().trimmed();
    if (pending) {
        m_saveTimer->stop();
        m_pendingSaveSlot = -1;
        m_workingDocument = QJsonObject();
    }
    // The number of frequencies decides the length. Where another list is shorter, the gap is
    // filled with gain 0, Q 0.7 and type Peaking.
    QList<EQBandSlot> curve;
    for (qsizetype i = 0; i < bands.freqs.size(); ++i)
        curve.append(EQBandSlot{bands.freqs.value(i), bands.gains.value(i), bands.qs.value(i, 0.7),
                                bands.typeNames.value(i, QStringLiteral("Peaking"))});
    const bool saved = bool(m_store.saveSlot(sortIndex, buildPresetJson(curve, name, sortIndex, true)));
    // The editor is touched just when it shows this slot. If the slot's load is still pending,
    // that load will ask the store for the curve itself.
    if (sortIndex == m_currentSlot && m_pendingLoadSlot < 0) {
        m_curve->clearSelection();
        loadBandsSilently(bands);
    }
    if (!saved)
        showToast(tr("保存自定义EQ失败"), FailToast, kToastMs);
    return saved;
}

QAbstractButton *EQCustomContent::slotButton(int slot) const
{
    return slot >= 0 && slot < EQSlotStore::kSlotCount ? m_slotButtons[slot] : nullptr;
}

// ---- selection and loading ------------------------------------------------

void EQCustomContent::setSlotButtonChecked(int slot, bool checked)
{
    // The buttons below 4 are the toggle buttons made in the constructor and go through
    // setCheckedAndUpdate; the others take the plain Qt call.
    QAbstractButton *b = m_slotButtons[slot];
    if (slot < 4)
        setCheckedAndUpdate(b, checked);
    else
        b->setChecked(checked);
}

void EQCustomContent::setSlotButtonText(int slot, const QString &text)
{
    m_slotButtons[slot]->setText(text);
}

QString EQCustomContent::slotButtonText(int slot) const
{
    return m_slotButtons[slot]->text();
}

// Makes one slot current, or none for -1; other indexes out of range are ignored. The order
// matters: the old slot's edit is flushed and its drag, panel and share dialog are closed while
// m_currentSlot still names it, and after that the new index is set and its load is scheduled.
void EQCustomContent::selectSlot(int index, bool notifyCoordinator)
{
    if (index < -1 || index >= EQSlotStore::kSlotCount)
        return;
    // Clicking the button of the current slot makes Qt uncheck it, so it is checked again. Nothing
    // is reloaded, and an edit still waiting is left to its timer.
    if (index == m_currentSlot) {
        if (index >= 0 && !m_slotButtons[index]->isChecked())
            setSlotButtonChecked(index, true);
        return;
    }
    // The edit still waiting belongs to the slot being left; a drag or
    // panel still open would go on editing the old curve under the new slot.
    flushPendingSave();
    m_curve->clearSelection();
    // The open share dialog was asked for the slot being left.
    if (m_share && m_share->dialog()->isVisible())
        m_share->dismiss();
    m_currentSlot = index;
    // The counter rises with every change made here, so going from slot 1 to 2 and back to 1 gives
    // another number than before, although the slot is the same.
    ++m_selection;
    for (int i = 0; i < EQSlotStore::kSlotCount; ++i)
        setSlotButtonChecked(i, i == index);
    // The flag keeps a selection that came from the coordinator from being reported back to it.
    if (notifyCoordinator && !m_applyingCoordinatorSelection && m_coordinator)
        m_coordinator->setActiveSelection(EQActiveProfileCoordinator::Custom, QString::number(index));
    // With no slot selected the curve keeps its last picture. Edits made to it are ignored,
    // because onCurvePresetEdited returns while m_currentSlot is negative.
    if (index == -1) {
        m_pendingLoadSlot = -1;
        if (m_loadTimer)
            m_loadTimer->stop();
        return;
    }
    // From here until loadPendingSlot runs, edits are ignored as well. Starting the running timer
    // again restarts it, so there is one load at most in waiting.
    m_pendingLoadSlot = index;
    if (!m_loadTimer) {
        m_loadTimer = new QTimer(this);
        m_loadTimer->setSingleShot(true);
        connect(m_loadTimer, &QTimer::timeout, this, &EQCustomContent::loadPendingSlot);
    }
    m_loadTimer->start(kLoadDelayMs);
}

// Follows a selection made elsewhere. Another source than Custom, or an id that is not a number,
// becomes -1 and clears the slots here: "2" selects slot 2, "abc" selects none.
void EQCustomContent::onActiveSelectionChanged(EQActiveProfileCoordinator::Source source, const QString &id)
{
    m_applyingCoordinatorSelection = true;
    int index = -1;
    if (source == EQActiveProfileCoordinator::Custom) {
        bool ok = false;
        index = id.trimmed().toInt(&ok);
        if (!ok)
            index = -1;
    }
    selectSlot(index, false);
    m_applyingCoordinatorSelection = false;
}

void EQCustomContent::loadBandsSilently(const EQSlotBands &bands)
{
    m_curveLoading = true;
    // The editor takes Q before gain, whereas EQBandSlot lists gain before Q. Swapping two lists
    // of the same type would still compile.
    m_curve->loadBands(bands.freqs, bands.qs, bands.gains, bands.typeNames);
    m_curveLoading = false;
}

// resetToDefault emits presetEdited. Without the flag, merely showing the default curve would
// schedule a save of it into the current slot; resetCurrentSlot calls the editor directly because
// there the save is wanted.
void EQCustomContent::resetCurveSilently()
{
    m_curveLoading = true;
    m_curve->resetToDefault();
    m_curveLoading = false;
}

// Called by the timer, and directly by the toolbar actions, which must not work on the curve of
// the previous slot. With nothing pending it does nothing.
void EQCustomContent::loadPendingSlot()
{
    if (m_loadTimer)
        m_loadTimer->stop();
    // Cleared before loading, so the load happens once and later edits are accepted for the slot.
    const int slot = std::exchange(m_pendingLoadSlot, -1);
    if (slot >= 0 && slot < EQSlotStore::kSlotCount)
        loadSlotIntoCurve(slot);
}

void EQCustomContent::loadSlotIntoCurve(int index)
{
    if (index < 0 || index >= EQSlotStore::kSlotCount)
        return;
    EQSlotBands bands;
    // Each outcome replaces the curve and is muted by m_curveLoading, so opening a slot does not
    // schedule a write of it.
    switch (m_store.bandsForCurve(index, bands)) {
    case EQSlotStore::CurveLoad::Bands:
        loadBandsSilently(bands);
        break;
    case EQSlotStore::CurveLoad::Default:
        resetCurveSilently();
        break;
    case EQSlotStore::CurveLoad::Unchanged:
        // Keeping the previous slot's curve would let the next edit save it
        // into this slot.
        resetCurveSilently();
        showToast(tr("读取自定义EQ失败，已显示默认曲线"), FailToast, kToastMs);
        break;
    }
}

// Slots are copied by position, empty ones included, so an index in the list is the same slot in
// the editor. The point carries the frequency in x and the gain in y.
QList<EQBandSlot> EQCustomContent::curveBands() const
{
    QList<EQBandSlot> bands;
    const int n = qMin(10, m_curve->bandSlotCount());
    for (int i = 0; i < n; ++i) {
        const QPointF fg = m_curve->pointFreqGain(i);
        bands.append(EQBandSlot{fg.x(), fg.y(), m_curve->pointQ(i), m_curve->pointTypeName(i)});
    }
    return bands;
}

// ---- saving ---------------------------------------------------------------

void EQCustomContent::onCurvePresetEdited()
{
    // Until its load the curve still shows the previous slot.
    if (m_curveLoading || m_currentSlot < 0 || m_pendingLoadSlot >= 0)
        return;
    // A rename still waiting for its save holds the slot's newest name.
    const QJsonObject &named = m_pendingSaveSlot == m_currentSlot && !m_workingDocument.isEmpty()
                                 ? m_workingDocument
                                 : m_store.slotDocument(m_currentSlot);
    // The editor knows no names, so the name has to be carried over from the latest document or
    // the save would lose it.
    const QString name = named.value(QStringLiteral("name")).toString().trimmed();
    // Slot and document are stored together now, not when the timer fires, so the save stays tied
    // to this slot whatever the editor shows by then.
    m_pendingSaveSlot = m_currentSlot;
    m_workingDocument = buildPresetJson(curveBands(), name, m_currentSlot, true);
    // Edits at 0, 200 and 400 ms lead to a single save at 900 ms.
    m_saveTimer->start(kSaveDelayMs);
}

// Works on m_pendingSaveSlot, not on m_currentSlot, so the edit goes to the slot it was made in.
// Without a waiting edit it returns at once.
void EQCustomContent::saveCurrentSlot()
{
    const int slot = m_pendingSaveSlot;
    if (slot < 0 || slot >= EQSlotStore::kSlotCount || m_workingDocument.isEmpty())
        return;
    const QJsonObject document = m_workingDocument;
    // The waiting state is emptied before the store is called. An edit that arrives while the
    // write is running then sets up a save of its own, and the completion callback has nothing to
    // clear.
    m_pendingSaveSlot = -1;
    m_workingDocument = QJsonObject();
    // Shared by two ways of failing: the store refuses the request at once, or the write itself
    // fails later.
    const auto failed = [this] { showToast(tr("保存自定义EQ失败"), FailToast, kToastMs); };
    // The write runs off the GUI thread; the headset hears of the edit once
    // the slot is on disk.
    const EQSaveResult queued = m_store.saveSlot(slot, document, this, [this, slot, failed](const EQSaveResult &written) {
        if (written.ok)
            emit customPresetEdited(slot);
        else
            failed();
    });
    if (!queued)
        failed();
}

// Saves a waiting edit now instead of at the timeout, and does nothing when there is none. Code
// about to change the slot or replace the curve calls it first.
void EQCustomContent::flushPendingSave()
{
    if (!m_saveTimer || m_pendingSaveSlot < 0)
        return;
    m_saveTimer->stop();
    saveCurrentSlot();
}

void EQCustomContent::refreshSlotLabels()
{
    // Names are normalised before the loop, since the labels read below come from the same store.
    m_store.normalizeSlotNames();
    for (int i = 0; i < EQSlotStore::kSlotCount; ++i)
        setSlotButtonText(i, m_store.slotLabel(i));
}

// Starts the page afresh: waiting loads and edits are discarded, the selection is cleared and the
// store is read again. A caller that wants to keep a waiting edit has to flush it first, as
// showEvent does.
void EQCustomContent::loadAllSlots()
{
    if (m_loadTimer)
        m_loadTimer->stop();
    m_pendingLoadSlot = -1;
    // Held over the whole rebuild, because resetToDefault below reports an edit. The early return
    // for a missing folder has to release it too, or later edits would be ignored.
    m_curveLoading = true;
    m_saveTimer->stop();
    m_pendingSaveSlot = -1;
    m_workingDocument = QJsonObject();
    // Going back to -1 also matters for the end of this method: selectSlot would otherwise take
    // the old slot for already selected and skip the load.
    m_currentSlot = -1;
    ++m_selection;
    for (int i = 0; i < EQSlotStore::kSlotCount; ++i) {
        setSlotButtonChecked(i, false);
        setSlotButtonText(i, defaultSlotName(i));
    }
    // Without a folder the store is emptied and the buttons keep the default names just set; no
    // slot is selected.
    if (m_store.slotFolder().isEmpty()) {
        m_store.clear();
        m_curveLoading = false;
        return;
    }
    m_store.loadAllSlots();
    m_curve->resetToDefault();
    for (int i = 0; i < EQSlotStore::kSlotCount; ++i)
        setSlotButtonText(i, m_store.slotLabel(i));
    m_curveLoading = false;

    // Brings back the slot the coordinator holds as active. It already knows this selection, so it
    // is not notified.
    if (m_coordinator && m_coordinator->source() == EQActiveProfileCoordinator::Custom) {
        bool ok = false;
        const int index = m_coordinator->activeId().trimmed().toInt(&ok);
        if (ok && index >= 0 && index < EQSlotStore::kSlotCount)
            selectSlot(index, false);
    }
}

// ---- actions --------------------------------------------------------------

bool EQCustomContent::requireSelectedSlot()
{
    if (m_currentSlot >= 0)
        return true;
    showToast(tr("请先选择一个自定义按钮"), InfoToast, kToastMs);
    return false;
}

void EQCustomContent::resetCurrentSlot()
{
    // A pending load has to finish first. Until then the edit reported by the reset would be
    // ignored, and the load would put the stored curve back over the default one.
    loadPendingSlot();
    if (!requireSelectedSlot())
        return;
    // The selection can change under the question (a refused send puts the
    // last confirmed one back): the answer is for the slot it was asked for.
    const SlotRequest request = slotRequest();
    if (!showConfirmDialog(this, tr("重置"), tr("重置当前自定义EQ？"), tr("取消"), tr("确定"), true)
        || !isCurrent(request))
        return;
    // Its presetEdited saves the default curve 500 ms later, keeping the name.
    m_curve->resetToDefault();
}

void EQCustomContent::renameCurrentSlot()
{
    loadPendingSlot();
    if (!requireSelectedSlot())
        return;
    const SlotRequest request = slotRequest();
    const int slot = request.slot;
    QString initial = slotButtonText(slot).trimmed();
    // A slot that still has its default name opens the dialog with an empty field, so that name is
    // not offered as if the user had typed it.
    if (initial.isEmpty() || isDefaultSlotName(initial, slot))
        initial.clear();
    QString entered;
    if (!EqRenameDialog::run(this, initial, &entered) || !isCurrent(request))
        return;
    // The name is trimmed before it is shortened, so leading spaces do not use up its length. A
    // name of spaces alone changes nothing.
    const QString name = truncateDisplayName(entered.trimmed());
    if (name.isEmpty())
        return;
    setSlotButtonText(slot, name);
    m_pendingSaveSlot = slot;
    // Replaces a document still waiting for this slot without losing its edit, because the bands
    // are read from the curve that already shows it. The 0 ms start also cuts the 500 ms wait
    // short and saves on the next pass of the event loop.
    m_workingDocument = buildPresetJson(curveBands(), name, slot, true);
    m_saveTimer->start(0);
}

void EQCustomContent::openShareDialog()
{
    // The controller's callback reads the curve, so the selected slot must be loaded before the
    // dialog opens.
    loadPendingSlot();
    // The dialog asks in its own order: device, slot, login.
    if (m_currentSlot >= 0)
        emit shareRequested(m_currentSlot);
    m_share->openShareDialog();
}

void EQCustomContent::onTuningGuideClicked()
{
    TuningInstructionDialog::run(this, m_tuningInstructionImagePath);
    emit tuningInstructionClicked();
}

void EQCustomContent::exportPreset()
{
    loadPendingSlot();
    if (!requireSelectedSlot())
        return;
    const SlotRequest request = slotRequest();
    if (!showConfirmDialog(this, tr("提示"), tr("将当前自定义EQ导出为本地文件？"), tr("取消"), tr("确定"), true)
        || !isCurrent(request))
        return;
    const int slot = request.slot;
    QString base = slotButtonText(slot).trimmed();
    if (base.isEmpty())
        base = QStringLiteral("EQPreset");
    // Just the file name goes through safeFileBaseName; the name inside the document stays the
    // label as shown on the button.
    const QString defaultPath = QDir(eqDialogStartFolder()).filePath(safeFileBaseName(base) + QStringLiteral(".json"));
    // A dialog callback that is not set gives an empty path and so ends like a cancelled dialog.
    const QString path = m_fileDialogs.save ? m_fileDialogs.save(this, tr("导出EQ"), defaultPath) : QString();
    if (path.isEmpty() || !isCurrent(request))
        return;
    // Built from the curve on screen, not from the stored slot, so edits still waiting for their
    // save are part of the export.
    const QJsonObject document = buildPresetJson(curveBands(), base, slot, false);
    m_store.writeQueue().write(path, presetFileBytes(document), this, [this](const Platform::AtomicFileWriter::Result &written) {
        if (written.ok) {
            showToast(tr("已导出"), SuccessToast, kToastMs);
        } else {
            qWarning() << "[EQCustomContent] export:" << written.error;
            showToast(tr("导出失败：无法写入文件"), FailToast, kToastMs);
        }
    });
}

// The reason the file cannot be imported, or empty with the document.
QString EQCustomContent::importFailure(const QString &path, QJsonObject *document)
{
    // The checks go from coarse to fine: readable within the size limit, valid JSON object,
    // required arrays, then the values. The document is handed out after the last check, so a
    // failure leaves the caller's object untouched.
    const Platform::BoundedFileReader::Result read = Platform::BoundedFileReader(kMaxPresetFileBytes).read(path);
    if (!read.ok()) {
        qWarning() << "[EQCustomContent] import:" << read.error;
        return tr("导入失败：无法读取文件");
    }
    const QByteArray &data = read.bytes;
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !parsed.isObject())
        return tr("导入失败：JSON 格式错误");
    const QJsonObject object = parsed.object();
    for (const char *key : {"freq", "q", "sound", "type"}) {
        if (!object.value(QLatin1String(key)).isArray())
            return tr("导入失败：EQ JSON 缺少必要字段或字段类型非法");
    }
    const QJsonArray freq = object.value(QStringLiteral("freq")).toArray();
    const QJsonArray q = object.value(QStringLiteral("q")).toArray();
    const QJsonArray sound = object.value(QStringLiteral("sound")).toArray();
    const QJsonArray type = object.value(QStringLiteral("type")).toArray();
    // Looks at the first ten entries of each array. Shorter arrays pass, and entries beyond the
    // tenth are not examined.
    for (int i = 0; i < 10; ++i) {
        if (i < freq.size() && !isFiniteNumber(freq.at(i)))
            return tr("导入失败：freq 数值非法");
        if (i < q.size() && !isFiniteNumber(q.at(i)))
            return tr("导入失败：Q 数值非法");
        if (i < sound.size() && !isFiniteNumber(sound.at(i)))
            return tr("导入失败：增益数值非法");
        // A missing or null type is no error.
        if (i >= type.size() || type.at(i).isNull())
            continue;
        const QJsonValue t = type.at(i);
        QString text;
        if (t.isString()) {
            text = t.toString();
        } else if (t.isDouble()) {
            const double d = std::trunc(t.toDouble());
            // The range is tested before the conversion, because casting a double that does not
            // fit into an int is undefined. Examples: 3.9 gives 3, 0 gives 1, 9 gives 5, and 1e12
            // is out of range and gives 1.
            const bool in32 = std::isfinite(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max();
            text = QString::number(in32 ? qBound(1, int(d), 5) : 1);
        } else {
            return tr("导入失败：滤波器类型字段非法");
        }
        // Types given as numbers were turned into text above, so both forms pass through the same
        // test.
        if (!isSupportedFilterType(text))
            return tr("导入失败：滤波器类型不支持");
    }
    *document = object;
    return QString();
}

void EQCustomContent::importPreset()
{
    loadPendingSlot();
    if (!requireSelectedSlot())
        return;
    // An edit still waiting for its save goes to its slot before anything
    // of the import can replace the curve, also when the import is dropped.
    flushPendingSave();
    const SlotRequest request = slotRequest();
    if (!showConfirmDialog(this, tr("提示"), tr("将本地文件替换为当前自定义EQ？"), tr("取消"), tr("确定"), true)
        || !isCurrent(request))
        return;
    const int slot = request.slot;
    const QString path = m_fileDialogs.open ? m_fileDialogs.open(this, tr("导入EQ"), eqDialogStartFolder()) : QString();
    if (path.isEmpty() || !isCurrent(request))
        return;

    QJsonObject file;
    const QString failure = importFailure(path, &file);
    if (!failure.isEmpty()) {
        showToast(failure, FailToast, kToastMs);
        return;
    }
    // The name comes from the document, or from the file name if nothing visible is left of it.
    QString name = stripControlCharacters(file.value(QStringLiteral("name")).toString()).trimmed();
    if (name.isEmpty())
        name = stripControlCharacters(QFileInfo(path).completeBaseName()).trimmed();
    // "EQPreset", the fallback name used for exports, and the slot's own default name do not count
    // as names. display is then empty and is stored that way, while the button shows the default
    // label.
    QString display = truncateDisplayName(name);
    if (display == QLatin1String("EQPreset") || isDefaultSlotName(name, slot))
        display.clear();
    const QString label = display.isEmpty() ? defaultSlotName(slot) : display;

    EQSlotBands bands;
    // Parsing comes before the first visible change, so a file that fails here leaves the curve
    // and the label as they were.
    if (!parsePresetBands(file, bands)) {
        showToast(tr("导入失败：EQ 数据解析失败"), FailToast, kToastMs);
        return;
    }
    // Loaded without an edit report, because the import is stored by its own call below and must
    // not start the edit timer as well.
    loadBandsSilently(bands);
    setSlotButtonText(slot, label);
    // Without a file path for the slot the import remains on screen, but nothing is written.
    if (m_store.slotFilePath(slot).isEmpty()) {
        showToast(tr("已导入到曲线，但当前槽位 CustomEQ 路径为空"), FailToast, kToastMs);
        return;
    }
    // Read back from the editor, so the stored document holds the bands as the curve has them, not
    // as the file spelled them.
    const QJsonObject document = buildPresetJson(curveBands(), display, slot, false);
    // Handles both results: the store calls it after the write, and it is called directly below
    // when the request is refused at once. The signal is emitted just after a successful write.
    const auto stored = [this, slot](const EQSaveResult &written) {
        if (!written.ok) {
            showToast(tr("已导入到曲线，但更新 CustomEQ 槽位失败"), FailToast, kToastMs);
            return;
        }
        emit customPresetImported(slot);
        showToast(tr("已导入并更新当前自定义槽位"), SuccessToast, kToastMs);
    };
    const EQSaveResult queued = m_store.storeImportedPreset(slot, document, this, stored);
    if (!queued)
        stored(queued);
}

// ---- events ---------------------------------------------------------------

void EQCustomContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Must come before loadAllSlots, which throws away whatever is still waiting. Each time the
    // page is shown, the slots are read again and the selection is taken from the coordinator.
    flushPendingSave();
    loadAllSlots();
}

void EQCustomContent::hideEvent(QHideEvent *event)
{
    // Open drags and panels end first, then the waiting edit is saved without leaving it to the
    // timer of a hidden page.
    dismissTransientUi();
    flushPendingSave();
    QWidget::hideEvent(event);
}

void EQCustomContent::changeEvent(QEvent *event)
{
    // The event can arrive before buildUi has made the labels, so one of them serves as the sign
    // that they exist. The share controller is created later still and has its own test.
    if (event->type() == QEvent::LanguageChange && m_renameText) {
        retranslateUi();
        if (m_share)
            m_share->retranslateShareDialog();
    }
    QWidget::changeEvent(event);
}
