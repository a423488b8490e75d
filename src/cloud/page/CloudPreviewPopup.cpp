/*
 * Shows one cloud preset in a modal dialog that is built once and reused for each opening. The
 * constructor runs build(), which creates the widgets at a design size of 772 by 597, so the other
 * methods can rely on them. open() then fills them from the item, fits them to the current scale,
 * starts the avatar and blocks in exec() until the dialog ends. The curve is fed through
 * CloudPreviewBands, while the avatar may arrive later from the network; m_avatarAddress decides
 * whether a late picture is still wanted.
 */
#include "cloud/page/CloudPreviewPopup.h"

#include "net/BoundedNetworkAccessManager.h"
#include "ui/net/ServicePicture.h"
#include "ui/scaling/UiScale.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "ui/widgets/PaintHelpers.h"
#include "cloud/cards/CloudAvatarStore.h"
#include "cloud/cards/CloudCardContent.h"
#include "cloud/page/CloudPreviewBands.h"
#include "cloud/page/EQCloudSharingContent.h"
#include "eq/ui/curve/EQCurveEditor.h"
#include "eq/ui/curve/FloatingPointEditor.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QImage>
#include <QNetworkRequest>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kFonts = QStringLiteral("'Microsoft YaHei','PingFang SC','Segoe UI',sans-serif");
// The ends of the logarithmic frequency scale. They lie a little outside the outermost labels,
// 20Hz and 20kHz, so those labels do not sit right on the chart's edges.
constexpr double kMinHz = 17.5;
constexpr double kMaxHz = 25000;

// Builds the style text shared by the popup's labels. A line height of 0 or less leaves that
// property out, and the colour is written as #rrggbb, so any transparency in it is dropped.
QString previewLabelStyle(const QColor &colour, int size, int weight, int lineHeight)
{
    QString s = QStringLiteral("color: %1;font-family: %2;font-style: normal;font-weight: %3;font-size: %4px;"
                               "background: transparent; border: none;")
                    .arg(colour.name(), kFonts)
                    .arg(weight)
                    .arg(size);
    if (lineHeight > 0)
        s += QStringLiteral(" line-height: %1px;").arg(lineHeight);
    return s;
}

// A fraction of 1 means 8 points, and 6 points is the floor. A 690 by 252 chart gives min(690/964,
// 252/362) = 0.696, and 0.696 * 8 = 5.57 rounds to 6; the text grows to 7 points only from a
// fraction of about 0.81.
QFont stripFont(double fraction)
{
    QFont f;
    f.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC"), QStringLiteral("Segoe UI")});
    f.setPointSize(std::max(6, int(std::lround(fraction * 8))));
    return f;
}

// Cuts the window itself to a rounded rectangle. The mask is tied to the current size, so it is
// rebuilt on each resize; a stale one would clip a dialog that has been rescaled. The radius is
// the one the panel paints with, and the two must stay equal for the border to follow the cut.
class CloudPreviewPopupDialog : public QDialog
{
protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QDialog::resizeEvent(event);
        const int r = std::max(1, scaledPixels(24));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), r, r);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

// Paints the border as two filled shapes: the gradient over the whole area, then the dark fill one
// pixel further in, which leaves a one-pixel gradient ring. The inner radius is one smaller so the
// ring keeps its width around the corners.
class CloudPreviewPopupPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QRectF inner = outer.adjusted(1, 1, -1, -1);
        const int r = std::max(1, scaledPixels(24));
        p.setPen(Qt::NoPen);
        p.setBrush(brandGradient(outer));
        p.drawRoundedRect(outer, r, r);
        p.setBrush(QColor(0x25, 0x26, 0x38));
        p.drawRoundedRect(inner, std::max(0, r - 1), std::max(0, r - 1));
    }
};

// Draws itself completely and never calls the base paintEvent, so the style sheet adds nothing to
// the picture. The corner radius is half the height, which keeps the ends round at whatever size
// open() gives it.
class PreviewExitButton : public QPushButton
{
public:
    PreviewExitButton(const QString &text, QWidget *parent)
        : QPushButton(text, parent)
    {
        setFlat(true);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(243, 44);
        QFont f;
        f.setFamilies(uiFontFamilies());
        f.setPixelSize(16);
        f.setWeight(QFont::Bold);
        setFont(f);
        setStyleSheet(QStringLiteral(
            "QPushButton { border: none; background: transparent; padding: 0; margin: 0; outline: none; }"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(0.5, 0.5, width() - 1, height() - 1);
        QLinearGradient g(r.left(), r.center().y(), r.right(), r.center().y());
        g.setColorAt(0, QColor(0x16, 0x5D, 0xFF));
        g.setColorAt(0.5, QColor(0x7B, 0x61, 0xFF));
        g.setColorAt(1, QColor(0xF5, 0x3F, 0x3F));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Frequency labels under the curve, placed by the logarithm of their value so that equal ratios
// take equal distances. The positions depend on the strip being exactly as wide as the curve,
// which open() sees to.
class PreviewXAxisStrip : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        static const std::pair<const char *, double> labels[] = {
            {"20Hz", 20},   {"50Hz", 50},   {"100Hz", 100}, {"200Hz", 200},   {"500Hz", 500},
            {"1KHz", 1000}, {"2kHz", 2000}, {"5kHz", 5000}, {"10kHz", 10000}, {"20kHz", 20000}};
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Width comes from this strip but height from the chart's design height of 252, because
        // the strip itself is only a thin line of text.
        const QFont f = stripFont(std::min(width() / 964.0, scaledPixels(252) / 362.0));
        p.setFont(f);
        p.setPen(QColor(136, 138, 158));
        const QFontMetrics fm(f);
        const double span = std::log10(kMaxHz) - std::log10(kMinHz);
        for (const auto &[text, hz] : labels) {
            const QString label = QString::fromLatin1(text);
            const int advance = fm.horizontalAdvance(label);
            // At a width of 690, 1KHz gives (3 - 1.243) / 3.155 = 0.557 of the span, times 688
            // plus 1 is about 384. Half the text width is then taken off, so the label is centred
            // on its frequency.
            const int x = int(std::lround((std::log10(hz) - std::log10(kMinHz)) / span * (width() - 2) + 1
                                          - advance / 2.0));
            p.drawText(QRect(x, 0, advance, height()), Qt::AlignCenter, label);
        }
    }
};

// Gain labels beside the curve, on a linear scale from +14 at the top to -14 at the bottom. The
// strip has to match the curve's height for the labels to line up with it.
class PreviewYAxisStrip : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        static const std::pair<const char *, int> labels[] = {{"-12", -12}, {"-6", -6}, {"0", 0}, {"+6", 6},
                                                              {"+12", 12}};
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFont f = stripFont(std::min(scaledPixels(690) / 964.0, height() / 362.0));
        p.setFont(f);
        p.setPen(QColor(136, 138, 158));
        const int line = QFontMetrics(f).height();
        for (const auto &[text, gain] : labels) {
            // At a height of 252, +12 gives (14 - 12) / 28 * 250 + 1, about 19, and 0 gives 126,
            // the middle. Half a text line is taken off to centre the label there.
            const int y = int(std::lround((14.0 - gain) / 28.0 * (height() - 2) + 1 - line / 2.0));
            p.drawText(QRect(0, y, width(), line), Qt::AlignCenter, QString::fromLatin1(text));
        }
    }
};

// Repaints both scales whenever the chart changes.
class PreviewChartAxisRefreshFilter : public QObject
{
public:
    PreviewChartAxisRefreshFilter(QWidget *y, QWidget *x, QObject *parent)
        : QObject(parent)
        , m_y(y)
        , m_x(x)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The chart's own size, visibility and update requests are the cues; the strips receive no
        // such event when only the chart changes.
        const auto t = event->type();
        if (t == QEvent::Resize || t == QEvent::Show || t == QEvent::UpdateRequest) {
            if (m_y)
                m_y->update();
            if (m_x)
                m_x->update();
        }
        // False lets the event go on to the chart, which still has to handle it itself.
        return false;
    }

private:
    // Guarded pointers turn null when a strip is destroyed, so an event arriving while the chart
    // area is being torn down does not touch a deleted widget.
    QPointer<QWidget> m_y;
    QPointer<QWidget> m_x;
};

// The curve itself is the equalizer's editor as a fixed, passive picture.
EQCurveEditor *createPreviewCurve(QWidget *parent)
{
    auto *editor = new EQCurveEditor(parent);
    editor->setFixedChartSize(scaledPixels(690), scaledPixels(252), EQCurveEditor::defaultBackgroundColor());
    return editor;
}

void loadPreviewCurve(EQCurveEditor *curve, const CloudPreviewBands &bands)
{
    // The four lists belong together by index: entry i of each describes the same band.
    curve->loadBands(bands.freqs, bands.qs, bands.gains, bands.types);
}

void sizePreviewCurve(EQCurveEditor *curve, int width, int height)
{
    curve->setFixedChartSize(width, height, EQCurveEditor::defaultBackgroundColor());
}

} // namespace

// The popup has no QObject parent, so the page does not delete it through the object tree. The
// page is used for toasts and for centring and must be alive whenever those run.
CloudPreviewPopup::CloudPreviewPopup(EQCloudSharingContent *page)
    : QObject(nullptr)
    , m_page(page)
{
    build();
}

CloudPreviewPopup::~CloudPreviewPopup()
{
    // The dialog is created without a parent, so it is deleted by hand here; the widgets inside
    // are its children and go with it.
    delete m_dialog;
}

namespace {

// Looks texts up in the page's translation context instead of one named after this class. Moving a
// string to tr() would change the context and lose its existing translation.
QString ptr(const char *text)
{
    return QCoreApplication::translate("EQCloudSharingContent", text);
}

// Starts with zero margins; a caller that needs others sets them afterwards, as the counters row
// does.
QHBoxLayout *row(QWidget *host, int spacing)
{
    auto *l = new QHBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

} // namespace

// Runs once, from the constructor. The sizes here are mostly unscaled design pixels, and open()
// adjusts them before each showing. Texts and pictures that depend on the preset are left empty
// for fill() and setAvatar().
void CloudPreviewPopup::build()
{
    auto *dialog = new CloudPreviewPopupDialog;
    m_dialog = dialog;
    dialog->setObjectName(QStringLiteral("cloudPreviewPopup"));
    // The window needs a transparent background so that nothing shows behind the rounded corners
    // of the panel.
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setAttribute(Qt::WA_NoSystemBackground);
    dialog->setAutoFillBackground(false);
    prepareModalPopup(dialog);
    dialog->setFixedSize(772, 597);
    auto *dialogBox = new QVBoxLayout(dialog);
    dialogBox->setContentsMargins(0, 0, 0, 0);
    dialogBox->setSpacing(0);

    m_panel = new CloudPreviewPopupPanel(dialog);
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setAutoFillBackground(false);
    m_panel->setFixedSize(772, 597);
    dialogBox->addWidget(m_panel);
    auto *panelBox = new QVBoxLayout(m_panel);
    panelBox->setContentsMargins(0, 0, 0, 0);
    panelBox->setSpacing(0);

    // Header.
    auto *header = new QWidget(m_panel);
    auto *headerBox = new QVBoxLayout(header);
    headerBox->setContentsMargins(36, 28, 36, 0);
    headerBox->setSpacing(0);
    auto *titleRow = new QWidget(header);
    titleRow->setFixedHeight(24);
    auto *titleBox = row(titleRow, 0);
    // Names, tags and codes come from the service: never read as markup.
    m_title = new QLabel(titleRow);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFixedHeight(24);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setStyleSheet(previewLabelStyle(Qt::white, 16, 700, 22));
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *authorBox = new QWidget(titleRow);
    authorBox->setFixedHeight(24);
    auto *authorRow = row(authorBox, 8);
    m_author = new QLabel(authorBox);
    m_author->setTextFormat(Qt::PlainText);
    m_author->setFixedHeight(24);
    m_author->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_author->setStyleSheet(previewLabelStyle(Qt::white, 12, 400, 17));
    m_avatar = new QLabel(authorBox);
    m_avatar->setFixedSize(24, 24);
    m_avatar->setStyleSheet(QStringLiteral("border-radius: 12px; background: #333448;"));
    authorRow->addWidget(m_author, 0, Qt::AlignVCenter);
    authorRow->addWidget(m_avatar, 0, Qt::AlignVCenter);
    titleBox->addWidget(m_title, 1, Qt::AlignVCenter);
    titleBox->addWidget(authorBox, 0, Qt::AlignVCenter);
    headerBox->addWidget(titleRow);
    headerBox->addSpacing(20);
    m_description = new QPlainTextEdit(header);
    m_description->setReadOnly(true);
    m_description->setFixedSize(700, 42);
    m_description->setFrameShape(QFrame::NoFrame);
    m_description->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_description->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_description->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_description->setStyleSheet(previewLabelStyle(Qt::white, 10, 400, 14)
                                 + QStringLiteral(" QPlainTextEdit { padding: 0px; margin: 0px; }"));
    // A text document has a margin of its own by default; without this the description would start
    // further right than the title above it.
    m_description->document()->setDocumentMargin(0);
    m_description->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical {  width: 8px;  margin: 0px;  background: transparent;  border: none;}"
        "QScrollBar::handle:vertical {  min-height: 18px;  margin: 0px 2px;  background: #888888;  border: none;  "
        "border-radius: 2px;}QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical {  width: 0px;  height: "
        "0px;  background: transparent;  border: none;}QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical "
        "{  background: transparent;}"));
    headerBox->addWidget(m_description);
    headerBox->addSpacing(12);
    auto *tagRow = new QWidget(header);
    tagRow->setFixedHeight(16);
    auto *tagBox = row(tagRow, 8);
    // The tags start without text, and fill() decides for each opening which of them are visible.
    for (QLabel **tag : {&m_tag1, &m_tag2}) {
        *tag = new QLabel(tagRow);
        (*tag)->setTextFormat(Qt::PlainText);
        (*tag)->setFixedHeight(16);
        (*tag)->setAlignment(Qt::AlignCenter);
        (*tag)->setStyleSheet(QStringLiteral("background-color: #333448;border-radius: 8px;padding: 0px 6px;"
                                             "color: #FFFFFF;font-family: %1;font-size: 8px;font-weight: 400;")
                                  .arg(kFonts));
        tagBox->addWidget(*tag, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    tagBox->addStretch();
    headerBox->addWidget(tagRow);
    headerBox->addSpacing(12);

    // Body.
    auto *body = new QWidget(m_panel);
    body->setFixedWidth(772);
    auto *bodyBox = new QVBoxLayout(body);
    bodyBox->setContentsMargins(0, 0, 0, 0);
    bodyBox->setSpacing(0);
    auto *separator = new QFrame(body);
    separator->setFrameShape(QFrame::NoFrame);
    separator->setFixedSize(700, 1);
    separator->setStyleSheet(QStringLiteral("background-color: #4A476A; border: none;"));
    bodyBox->addWidget(separator, 0, Qt::AlignHCenter);
    bodyBox->addSpacing(12);
    auto *countersRow = new QWidget(body);
    countersRow->setFixedHeight(16);
    auto *countersBox = row(countersRow, 0);
    countersBox->setContentsMargins(36, 0, 24, 0);
    auto *inner = new QWidget(countersRow);
    inner->setFixedHeight(16);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *innerBox = row(inner, 0);
    // Index i joins an icon to its counter, and the order here is also the order from left to
    // right.
    QLabel **icons[] = {&m_downloadIcon, &m_likeIcon, &m_collectIcon};
    QLabel **counts[] = {&m_downloadCount, &m_likeCount, &m_collectCount};
    for (int i = 0; i < 3; ++i) {
        auto *group = new QWidget(inner);
        group->setFixedSize(60, 16);
        auto *box = row(group, 4);
        *icons[i] = new QLabel(group);
        (*icons[i])->setFixedSize(16, 16);
        (*icons[i])->setAlignment(Qt::AlignCenter);
        *counts[i] = new QLabel(group);
        (*counts[i])->setFixedHeight(16);
        (*counts[i])->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        (*counts[i])->setStyleSheet(previewLabelStyle(Qt::white, 10, 400, 14));
        box->addWidget(*icons[i], 0, Qt::AlignLeft | Qt::AlignVCenter);
        box->addWidget(*counts[i], 0, Qt::AlignLeft | Qt::AlignVCenter);
        box->addStretch();
        innerBox->addWidget(group);
    }
    innerBox->addStretch();
    auto *shareBox = new QWidget(inner);
    shareBox->setFixedHeight(16);
    shareBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *shareRow = row(shareBox, 4);
    shareRow->setContentsMargins(0, 0, 12, 0);
    shareRow->addStretch();
    m_shareCodeIcon = new CustomClickableLabel(shareBox);
    m_shareCodeIcon->setCursor(Qt::PointingHandCursor);
    m_shareCodeIcon->setFixedSize(16, 16);
    m_shareCodeIcon->setAlignment(Qt::AlignCenter);
    m_shareCodeText = new QLabel(shareBox);
    m_shareCodeText->setTextFormat(Qt::PlainText);
    m_shareCodeText->setFixedHeight(16);
    m_shareCodeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_shareCodeText->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_shareCodeText->setStyleSheet(previewLabelStyle(Qt::white, 10, 400, 14));
    shareRow->addWidget(m_shareCodeIcon, 0, Qt::AlignVCenter);
    shareRow->addWidget(m_shareCodeText, 0, Qt::AlignVCenter);
    innerBox->addWidget(shareBox, 1);
    countersBox->addWidget(inner, 1);
    bodyBox->addWidget(countersRow);
    bodyBox->addSpacing(36);

    auto *chartArea = new QWidget(body);
    auto *chartBox = new QVBoxLayout(chartArea);
    chartBox->setContentsMargins(24, 0, 24, 0);
    chartBox->setSpacing(0);
    auto *chartRow = new QHBoxLayout;
    chartRow->setContentsMargins(0, 0, 0, 0);
    chartRow->setSpacing(4);
    m_yStrip = new PreviewYAxisStrip(chartArea);
    m_yStrip->setFixedSize(30, 252);
    m_yStrip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_curve = createPreviewCurve(chartArea);
    // The curve is an editor, so mouse events must pass it by; otherwise a click or drag could act
    // on the bands of what is meant to be a picture.
    m_curve->setAttribute(Qt::WA_TransparentForMouseEvents);
    chartRow->addWidget(m_yStrip, 0, Qt::AlignTop);
    chartRow->addWidget(m_curve, 0, Qt::AlignTop);
    auto *axisRow = new QHBoxLayout;
    // 34 is the 30 of the gain strip plus the spacing of 4, so the frequency strip starts exactly
    // under the curve's left edge. Across the row, 24 + 30 + 4 + 690 + 24 makes the full 772.
    axisRow->setContentsMargins(34, 0, 0, 0);
    axisRow->setSpacing(0);
    m_xStrip = new PreviewXAxisStrip(chartArea);
    m_xStrip->setFixedSize(690, 18);
    m_xStrip->setAttribute(Qt::WA_TransparentForMouseEvents);
    axisRow->addWidget(m_xStrip, 0, Qt::AlignLeft);
    chartBox->addLayout(chartRow);
    chartBox->addLayout(axisRow);
    // The filter takes both strips, so it can be made only after them. The chart area owns it, and
    // it lives as long as the widgets it serves.
    m_curve->installEventFilter(new PreviewChartAxisRefreshFilter(m_yStrip, m_xStrip, chartArea));
    bodyBox->addWidget(chartArea);

    panelBox->addWidget(header);
    panelBox->addWidget(body, 0, Qt::AlignHCenter);
    panelBox->addSpacing(36);
    m_exit = new PreviewExitButton(QString(), m_panel);
    panelBox->addWidget(m_exit, 0, Qt::AlignHCenter);
    panelBox->addSpacing(28);
    // reject() ends the exec() in which open() is waiting, so the rest of the cleanup happens
    // there once this handler has returned.
    connect(m_exit, &QPushButton::clicked, this, [this] {
        m_dialog->reject();
        hideModalDim();
    });
    connect(m_shareCodeIcon, &CustomClickableLabel::clicked, this, &CloudPreviewPopup::copyShareCode);
    // Comes last because it writes to the exit button and the share label without checking them.
    retranslateUi();
}

void CloudPreviewPopup::retranslateUi()
{
    m_exit->setText(ptr("退出预览"));
    m_shareCodeText->setText(ptr("分享码"));
}

void CloudPreviewPopup::copyShareCode()
{
    // A code of nothing but spaces counts as empty; in that case the clipboard keeps what it held
    // and only a toast appears.
    const QString code = m_shareCode.trimmed();
    if (code.isEmpty()) {
        m_page->showInfoToast(ptr("分享码为空，无法复制"), 1000);
        return;
    }
    QGuiApplication::clipboard()->setText(code);
    m_page->showInfoToast(ptr("分享码已复制。"), 1000);
}

// Replaces everything the previous preset left in the reused widgets, except the avatar, which
// open() sets separately once the sizes are final.
void CloudPreviewPopup::fill(const EarphoneApi::CloudEQItem &item)
{
    const CloudCardTexts t = cloudCardTexts(item);
    m_title->setText(t.title);
    m_author->setText(t.author);
    m_description->setPlainText(t.description);
    // The description box may still be scrolled down from an earlier preset, so each one starts at
    // its first line again.
    m_description->verticalScrollBar()->setValue(0);
    m_downloadCount->setText(t.downloadCount);
    m_likeCount->setText(t.likeCount);
    m_collectCount->setText(t.collectCount);
    t.applyStateIcons(m_downloadIcon, m_likeIcon, m_collectIcon, m_shareCodeIcon);
    // Kept as received; trimming happens when the code is copied.
    m_shareCode = item.share_code;
    m_tag1->setText(t.primaryTag.trimmed());
    m_tag2->setText(t.secondaryTag.trimmed());
    // A tag has a background and padding of its own, so an empty one would show as a small blank
    // pill. It is tested after trimming, and a later preset with text makes it visible again.
    m_tag1->setVisible(!m_tag1->text().isEmpty());
    m_tag2->setVisible(!m_tag2->text().isEmpty());
    m_bands = CloudPreviewBands::fromItem(item);
    loadPreviewCurve(m_curve, m_bands);
}

// Blocks until the dialog is closed. The order matters: content first, then scaling, then the
// parts sized from the scaled ones, and centring only when the final size is known.
void CloudPreviewPopup::open(const EarphoneApi::CloudEQItem &item)
{
    fill(item);
    // New texts and shown or hidden tags change the layout, and activating it now settles the
    // geometry before the scaling step instead of at some later event.
    if (QLayout *layout = m_dialog->layout()) {
        layout->invalidate();
        layout->activate();
    }
    // The flag is read before and after, so the counter rises only when this call turned it on. A
    // dialog that was already scaled leaves the count alone.
    const bool wasScaled = m_dialog->property("_uiModalScaled").toBool();
    applyModalScale(m_dialog, 772, 597, 24);
    if (m_dialog->property("_uiModalScaled").toBool() && !wasScaled)
        ++m_scaleCount;
    // The curve is sized first because both strips take their length from it on the next lines;
    // that keeps the labels aligned even where rounding differs.
    sizePreviewCurve(m_curve, scaledPixels(690), scaledPixels(252));
    m_yStrip->setFixedSize(scaledPixels(30), m_curve->height());
    m_xStrip->setFixedSize(m_curve->width(), scaledPixels(18));
    m_exit->setFixedSize(scaledPixels(243), scaledPixels(44));
    m_exit->update();
    m_panel->setFixedSize(m_dialog->size());
    m_panel->update();
    // Has to follow the scaling, since the round picture is drawn for the size the label has at
    // this moment.
    setAvatar(item.iconUrl);
    centerOnDesignCanvas(m_dialog, m_page);
    // Remembers whether showModalDim() reported success, so the dimming is taken down below only
    // in that case.
    const bool dimmed = showModalDim();
    m_dialog->raise();
    // Runs an event loop of its own, which is how avatar replies, the exit button and close()
    // still get handled while this method waits.
    m_dialog->exec();
    abortAvatar(); // nobody sees it any more
    if (dimmed)
        hideModalDim();
}

// Only ends the dialog; open() then continues after exec() and does the cleanup. When nothing is
// showing, the call has no effect.
void CloudPreviewPopup::close()
{
    if (m_dialog && m_dialog->isVisible())
        m_dialog->reject();
}

// abort() emits finished at once, so the member is cleared and the signal disconnected first;
// otherwise the handler in setAvatar() would run for a cancelled download. That handler would also
// have released the reply, so deleteLater() is needed here.
void CloudPreviewPopup::abortAvatar()
{
    if (!m_avatarReply)
        return;
    QNetworkReply *reply = m_avatarReply.data();
    m_avatarReply.clear();
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

// Empty or unsupported addresses get the fallback picture and resources are shown directly, both
// without a request. A network address shows the fallback first and swaps it only after a
// successful download and decode, so a failure simply leaves the fallback in place.
void CloudPreviewPopup::setAvatar(const QString &address)
{
    abortAvatar(); // a newer preview wins
    m_avatarAddress = address.trimmed();
    static const QPixmap fallback(QStringLiteral(":/images/headCard.png"));
    switch (CloudAvatarStore::classify(m_avatarAddress)) {
    case CloudAvatarStore::SourceKind::Empty:
    case CloudAvatarStore::SourceKind::Unsupported:
        showRoundAvatar(fallback);
        return;
    case CloudAvatarStore::SourceKind::Resource:
        showRoundAvatar(QPixmap(CloudAvatarStore::resourcePath(m_avatarAddress)));
        return;
    case CloudAvatarStore::SourceKind::Network:
        break;
    }
    showRoundAvatar(fallback);
    // Created on the first network avatar and then reused; as a child of the popup it is deleted
    // with it.
    if (!m_network)
        m_network = new BoundedNetworkAccessManager(TransferKind::Picture, this);
    QNetworkRequest request{QUrl(m_avatarAddress)};
    request.setTransferTimeout(CloudAvatarStore::instance().limits().transferTimeoutMs);
    request.setAttribute(BoundedNetworkAccessManager::MaxBodyBytesAttribute, kMaxReplyBytes);
    QNetworkReply *reply = m_network->get(request);
    m_avatarReply = reply;
    // The handlers keep this copy because m_avatarAddress may have moved on by the time they run;
    // comparing the two tells a late answer from a current one.
    const QString wanted = m_avatarAddress;
    connect(reply, &QNetworkReply::finished, this, [this, reply, wanted] {
        reply->deleteLater();
        // Clears the member only if it still points at this reply, so that a newer download keeps
        // its entry and can still be aborted.
        if (m_avatarReply == reply)
            m_avatarReply.clear();
        if (m_avatarAddress != wanted)
            return; // a newer preview wins
        const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        if (body.isEmpty())
            return;
        const QSize shown = m_avatar->size().isEmpty() ? QSize(scaledPixels(24), scaledPixels(24)) : m_avatar->size();
        // The picture is requested in device pixels: a 24 by 24 label at a ratio of 1.5 asks for
        // 36 by 36. A ratio below 1 is treated as 1.
        const qreal ratio = qMax<qreal>(1.0, m_avatar->devicePixelRatioF());
        ServicePicture::whenDecoded(
            this, ServicePicture::decodeLater(body, shown * ratio, Qt::KeepAspectRatioByExpanding),
            [this, wanted](const QImage &image) {
                // Decoding finishes later still, so the address is checked a second time; another
                // preview may have been opened since the download ended. A null image means
                // decoding failed.
                if (m_avatarAddress == wanted && !image.isNull())
                    showRoundAvatar(QPixmap::fromImage(image));
            });
    });
}

// Crops a picture to a circle of the label's size. A null pixmap clears the label.
void CloudPreviewPopup::showRoundAvatar(const QPixmap &pixmap)
{
    const QSize target = m_avatar->size().isEmpty() ? QSize(scaledPixels(24), scaledPixels(24)) : m_avatar->size();
    if (pixmap.isNull()) {
        m_avatar->setPixmap(QPixmap());
        return;
    }
    // Scales until both sides cover the target, so the circle has no gaps. The surplus falls off
    // at the right or bottom: a 48 by 96 picture becomes 24 by 48, and only its upper half is seen
    // in a 24 by 24 label.
    const QPixmap scaled = pixmap.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap out(target);
    // A new pixmap has undefined content, and the area outside the circle is never painted, so it
    // has to be cleared first.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(QRectF(QPointF(0, 0), QSizeF(target)));
    p.setClipPath(clip);
    p.drawPixmap(0, 0, scaled);
    // The painter must let go of the pixmap before the label takes it over.
    p.end();
    m_avatar->setPixmap(out);
}
