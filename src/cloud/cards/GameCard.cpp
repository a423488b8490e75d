/*
 * Lays out one cloud preset card as a tree of Qt widgets and fits service data into its fixed
 * space. buildUi creates every child once; the setters then push texts, counts, tags and an avatar
 * source into them, and setDisplayMode picks which prebuilt page of the action row is visible.
 * Full texts are kept beside the labels, because the labels hold elided or wrapped copies that are
 * recomputed when the size or scale changes. Avatars come through the shared CloudAvatarStore,
 * whose signals are matched against the current source, so a card can be refilled while a download
 * is still running. Hit testing works on the same child geometry that is drawn, and returns the
 * widget standing for the action under a point.
 */
#include "cloud/cards/GameCard.h"

#include "ui/widgets/ClickableLabel.h"
#include "ui/text/ServiceText.h"
#include "ui/widgets/PaintHelpers.h"
#include "cloud/cards/CloudAvatarStore.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kFonts = QStringLiteral("'Microsoft YaHei','PingFang SC','Segoe UI',sans-serif");
const Qt::Alignment kLeftCentre = Qt::AlignLeft | Qt::AlignVCenter;
const Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
const Qt::Alignment kLeftBothCentre = Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignVCenter;

// The two-string arg fills %1 and %2 in one pass; the later calls then take the lowest marker
// left, so size must come before weight.
QString cardLabelStyle(const QString &colour, int size, int weight)
{
    return QStringLiteral("color: %1;font-family: %2;font-size: %3px;font-weight: %4;")
        .arg(colour, kFonts)
        .arg(size)
        .arg(weight);
}

// Each arg call replaces the lowest-numbered marker left, not the first one in the text. That is
// why the fonts go last although %4 stands before %3 in the string.
QString tagChipStyle(int size, int radius, int padding)
{
    return QStringLiteral("background-color: #333448;border-radius: %1px;padding: 0px %2px;color: #FFFFFF;"
                          "font-family: %4;font-size: %3px;font-weight: 400;")
        .arg(radius)
        .arg(padding)
        .arg(size)
        .arg(kFonts);
}

QString greyTextStyle(int size, int weight, bool withLineHeight)
{
    QString s = QStringLiteral("color: #999999;font-family: %1;font-size: %2px;font-weight: %3;")
                    .arg(kFonts)
                    .arg(size)
                    .arg(weight);
    if (withLineHeight)
        s += QStringLiteral("line-height: 16px;text-align: center;");
    return s;
}

// Scales to cover a size by size square, so an icon that is not square comes out longer on one
// side: 100x50 asked for at 16 gives 32x16. A path that cannot be loaded gives a null pixmap,
// which leaves the label blank.
QPixmap iconPixmap(const QString &path, int size)
{
    const QPixmap source(path);
    if (source.isNull())
        return {};
    return source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

ClickableLabel *iconLabel(QWidget *parent, const QString &path)
{
    auto *label = new ClickableLabel(parent);
    label->setFixedSize(16, 16);
    label->setAlignment(Qt::AlignCenter);
    // The path travels with the label so that applyScale can render the icon again from its source
    // instead of enlarging the 16 pixel pixmap.
    label->setProperty("iconPath", path);
    label->setPixmap(iconPixmap(path, 16));
    return label;
}

// Installs the layout on the host and clears the margins, which would otherwise come from the
// style and push the fixed-height rows out of place.
QHBoxLayout *hbox(QWidget *host, int spacing)
{
    auto *layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Relative comparison: the difference may be at most a 1e-12 part of the smaller value. Rounding
// noise in a factor counts as equal, while 1.0 and 1.25 do not. Against zero only zero itself
// matches.
bool sameFactor(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

} // namespace

// The round avatar: a grey disc until it has a picture.
class CircularAvatarLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // Takes over the label's painting completely, so the picture is stretched to the label's
    // rectangle whatever the alignment or scaledContents setting says.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPixmap pm = pixmap();
        if (pm.isNull()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(41, 41, 41));
            p.drawEllipse(rect());
            return;
        }
        // The clip must be set before the pixmap is drawn; it cuts the corners off any picture,
        // including one that was not made round beforehand.
        QPainterPath clip;
        clip.addEllipse(QRectF(rect()));
        p.setClipPath(clip);
        p.drawPixmap(rect(), pm);
    }
};

// Apply button of a downloaded card: gradient pill when applied, ring otherwise.
class CloudDownloadApplyButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    // A plain field: writing it repaints nothing, so GameCard::setApplied asks for the update
    // itself.
    bool applied = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel is taken off each side so that the antialiased edge stays inside the
        // button. At 40x20 the shape is 39x19, and a radius of 10 rounds its ends fully.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        if (applied) {
            p.setBrush(brandGradient(r));
            p.drawRoundedRect(r, 10, 10);
        } else {
            // The ring is the outer shape minus an inner one inset by 1, with the radius also one
            // less (9 against 10), which keeps the band about one pixel wide round the ends. The
            // gradient is laid over the outer rectangle, so ring and filled pill show the same
            // colours at the same places.
            const QRectF inner = r.adjusted(1, 1, -1, -1);
            QPainterPath outerPath, innerPath;
            outerPath.addRoundedRect(r, 10, 10);
            innerPath.addRoundedRect(inner, 9, 9);
            p.fillPath(innerPath, QColor(37, 38, 56));
            p.fillPath(outerPath.subtracted(innerPath), brandGradient(r));
        }
        QFont f = font();
        f.setFamily(QStringLiteral("Microsoft YaHei"));
        f.setPixelSize(9);
        f.setWeight(QFont::Normal);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// buildUi has to run before showDefaultAvatar, which writes to the avatar label. The background is
// switched off so that the area outside the rounded corners is left unpainted and stays
// transparent in a rendered image.
GameCard::GameCard(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFixedSize(328, 154);
    buildUi();
    showDefaultAvatar();
    CloudAvatarStore &store = CloudAvatarStore::instance();
    // The store is shared, so a card hears about every avatar, including those other cards asked
    // for; the slots filter by address.
    connect(&store, &CloudAvatarStore::avatarStored, this, &GameCard::onAvatarStored);
    connect(&store, &CloudAvatarStore::avatarFailed, this, &GameCard::onAvatarFailed);
}

// fetch was given this card as the requester, so the card takes itself out of the store before its
// address becomes invalid.
GameCard::~GameCard()
{
    CloudAvatarStore::instance().release(this);
}

// Rounds to the nearest pixel but never below 1, so thin parts do not vanish. At 1.25 a 10 becomes
// 13 (12.5 rounds away from zero) and the 1 pixel divider stays 1.
int GameCard::scaled(int n) const
{
    return std::max(1, int(std::lround(n * m_scale)));
}

// Called once, from the constructor. The pages must be added to the two stacks in this order,
// since setDisplayMode selects them by index: counters 0, own shares 1 and downloaded 2 on the
// left; share code 0 and apply button 1 on the right.
void GameCard::buildUi()
{
    m_root = new QVBoxLayout(this);
    // Side margins of 20 leave 288 of the 328 pixels for content, which is the divider's width and
    // the line width used for the description. applyScale and fitHeader repeat these numbers and
    // must change together with them.
    m_root->setContentsMargins(20, 12, 20, 12);
    m_root->setSpacing(0);

    m_headerRow = new QWidget(this);
    m_headerRow->setFixedHeight(24);
    auto *header = hbox(m_headerRow, 0);
    // Names, tags and codes come from the service: never read as markup.
    m_title = new QLabel(m_headerRow);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFixedHeight(20);
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_title->setMinimumWidth(0);
    m_title->setWordWrap(false);
    m_title->setStyleSheet(cardLabelStyle(QStringLiteral("#FFFFFF"), 14, 400));
    m_author = new QLabel(m_headerRow);
    m_author->setTextFormat(Qt::PlainText);
    m_author->setFixedHeight(20);
    m_author->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_author->setMinimumWidth(0);
    m_author->setStyleSheet(cardLabelStyle(QStringLiteral("#FFFFFF"), 10, 400));
    m_avatar = new CircularAvatarLabel(m_headerRow);
    m_avatar->setFixedSize(24, 24);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setScaledContents(false);
    header->addWidget(m_title, 0, kLeftCentre);
    // The stretch takes up the slack between title and author, keeping the author against the
    // avatar however short the title is.
    header->addStretch(1);
    header->addWidget(m_author, 0, kLeftCentre);
    header->addSpacing(8);
    header->addWidget(m_avatar, 0, kLeftCentre);

    m_description = new QLabel(this);
    m_description->setFixedHeight(28);
    m_description->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_description->setMinimumWidth(0);
    m_description->setWordWrap(false);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setStyleSheet(cardLabelStyle(QStringLiteral("#FFFFFF"), 10, 400));

    // The row keeps its height even when both chips are hidden, so a card without tags has its
    // divider and actions at the same place as one with tags.
    m_chipRow = new QWidget(this);
    m_chipRow->setFixedHeight(16);
    auto *chips = hbox(m_chipRow, 8);
    // Pointers to the member pointers let one loop create both chips with identical settings.
    for (QLabel **chip : {&m_chip1, &m_chip2}) {
        *chip = new QLabel(m_chipRow);
        (*chip)->setTextFormat(Qt::PlainText);
        (*chip)->setAlignment(Qt::AlignCenter);
        (*chip)->setFixedHeight(16);
        (*chip)->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        (*chip)->setMinimumWidth(0);
        (*chip)->setStyleSheet(tagChipStyle(8, 4, 6));
        chips->addWidget(*chip, 0, kLeftCentre);
    }
    chips->addStretch(1);

    m_divider = new QFrame(this);
    m_divider->setFixedSize(288, 1);
    m_divider->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_divider->setFrameShape(QFrame::NoFrame);
    m_divider->setAttribute(Qt::WA_OpaquePaintEvent);
    m_divider->setStyleSheet(
        QStringLiteral("QFrame { background-color: #888A9E; border: none; margin: 0; padding: 0; }"));

    m_actionRow = new QWidget(this);
    m_actionRow->setFixedHeight(20);
    m_actionRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *action = hbox(m_actionRow, 0);
    auto *leftHost = new QWidget(m_actionRow);
    leftHost->setFixedHeight(20);
    leftHost->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_leftStack = new QStackedLayout(leftHost);
    m_leftStack->setContentsMargins(0, 0, 0, 0);
    auto *rightHost = new QWidget(m_actionRow);
    rightHost->setFixedHeight(20);
    rightHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rightHost->setContentsMargins(0, 0, 0, 0);
    m_rightStack = new QStackedLayout(rightHost);
    m_rightStack->setContentsMargins(0, 0, 0, 0);
    action->addWidget(leftHost, 0, kLeftCentre);
    action->addWidget(rightHost, 1, Qt::AlignVCenter);

    // Counters page.
    auto *counters = new QWidget(leftHost);
    auto *countersBox = hbox(counters, 12);
    // Used for the counters page and again for the own shares page, so all three arrays of a page
    // must keep the order download, like, collect.
    const QString paths[] = {QStringLiteral(":/svgs/cloudDownloadUnChecked.svg"),
                             QStringLiteral(":/svgs/likeUnChecked.svg"),
                             QStringLiteral(":/svgs/collectionUnChecked.svg")};
    ClickableLabel **icons1[] = {&m_downloadIcon, &m_likeIcon, &m_collectIcon};
    QLabel **counts1[] = {&m_downloadCount, &m_likeCount, &m_collectCount};
    for (int i = 0; i < 3; ++i) {
        auto *group = new QWidget(counters);
        // A fixed width keeps the columns in place whatever the length of the counts: three groups
        // of 60 with two gaps of 12 take 204 pixels.
        group->setFixedSize(60, 16);
        auto *box = hbox(group, 4);
        *icons1[i] = iconLabel(group, paths[i]);
        *counts1[i] = new QLabel(group);
        (*counts1[i])->setFixedHeight(16);
        (*counts1[i])->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        (*counts1[i])->setAlignment(kLeftCentre);
        (*counts1[i])->setStyleSheet(cardLabelStyle(QStringLiteral("#FFFFFF"), 10, 400));
        box->addWidget(*icons1[i], 0, kLeftCentre);
        box->addWidget(*counts1[i], 0, kLeftCentre);
        box->addStretch(0);
        countersBox->addWidget(group, 0, kLeftCentre);
        // The whole group is remembered, so that setCollectVisible hides the icon and its count
        // together.
        if (i == 2)
            m_collectGroup = group;
    }
    m_leftStack->addWidget(counters);

    // Own shares page.
    auto *mine = new QWidget(leftHost);
    auto *mineBox = hbox(mine, 6);
    auto *block = new QWidget(mine);
    auto *blockBox = hbox(block, 16);
    ClickableLabel **icons2[] = {&m_downloadIcon2, &m_likeIcon2, &m_collectIcon2};
    QLabel **counts2[] = {&m_downloadCount2, &m_likeCount2, &m_collectCount2};
    for (int i = 0; i < 3; ++i) {
        auto *group = new QWidget(block);
        group->setFixedHeight(20);
        group->setMinimumWidth(0);
        group->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        auto *box = hbox(group, 2);
        *icons2[i] = iconLabel(group, paths[i]);
        *counts2[i] = new QLabel(group);
        (*counts2[i])->setFixedHeight(20);
        (*counts2[i])->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        (*counts2[i])->setMinimumWidth(0);
        (*counts2[i])->setAlignment(kLeftCentre);
        (*counts2[i])->setStyleSheet(greyTextStyle(10, 400, false));
        box->addWidget(*icons2[i], 0, kLeftCentre);
        box->addWidget(*counts2[i], 0, kLeftCentre);
        blockBox->addWidget(group, 0, kLeftCentre);
    }
    auto *deleteGroup = new QWidget(mine);
    deleteGroup->setFixedHeight(20);
    auto *deleteBox = hbox(deleteGroup, 3);
    // hbox has just cleared the margins; this one adds 8 on the left to the row's spacing of 6,
    // setting the delete action 14 pixels away from the counters.
    deleteBox->setContentsMargins(8, 0, 0, 0);
    m_myDeleteIcon = iconLabel(deleteGroup, QStringLiteral(":/svgs/delete.svg"));
    m_myDeleteText = new ClickableLabel(deleteGroup);
    m_myDeleteText->setFixedHeight(20);
    m_myDeleteText->setStyleSheet(greyTextStyle(9, 400, false));
    deleteBox->addWidget(m_myDeleteIcon, 0, kLeftBothCentre);
    deleteBox->addWidget(m_myDeleteText, 0, kLeftBothCentre);
    mineBox->addWidget(block, 0, kLeftCentre);
    mineBox->addWidget(deleteGroup, 0, kLeftCentre);
    m_leftStack->addWidget(mine);

    // Downloaded page.
    auto *downloaded = new QWidget(leftHost);
    auto *downloadedBox = hbox(downloaded, 8);
    const QString dlPaths[] = {QStringLiteral(":/svgs/preview.svg"), QStringLiteral(":/svgs/shareCodeIcon.svg"),
                               QStringLiteral(":/svgs/delete.svg")};
    ClickableLabel **dlIcons[] = {&m_previewIcon, &m_shareIcon, &m_dlDeleteIcon};
    ClickableLabel **dlTexts[] = {&m_previewText, &m_shareText, &m_dlDeleteText};
    for (int i = 0; i < 3; ++i) {
        auto *group = new QWidget(downloaded);
        group->setFixedHeight(20);
        group->setMinimumWidth(26);
        group->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
        auto *box = hbox(group, 3);
        *dlIcons[i] = iconLabel(group, dlPaths[i]);
        *dlTexts[i] = new ClickableLabel(group);
        (*dlTexts[i])->setStyleSheet(greyTextStyle(9, 500, true));
        box->addWidget(*dlIcons[i], 0, kLeftCentre);
        box->addWidget(*dlTexts[i], 0, kLeftCentre);
        downloadedBox->addWidget(group, 0, kLeftCentre);
    }
    m_leftStack->addWidget(downloaded);

    // Right side: share code, or the apply button.
    m_shareCodeGroup = new QWidget(rightHost);
    m_shareCodeGroup->setFixedHeight(20);
    m_shareCodeGroup->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    auto *shareBox = hbox(m_shareCodeGroup, 4);
    // The stretch pushes icon and code to the right edge. It belongs to the group, so
    // actionWidgetAt counts a click on this blank part as one on the share code.
    shareBox->addStretch(1);
    m_shareCodeIcon = iconLabel(m_shareCodeGroup, QStringLiteral(":/svgs/shareCodeIcon.svg"));
    m_shareCodeText = new QLabel(m_shareCodeGroup);
    m_shareCodeText->setTextFormat(Qt::PlainText);
    m_shareCodeText->setFixedHeight(16);
    m_shareCodeText->setStyleSheet(cardLabelStyle(QStringLiteral("#FFFFFF"), 10, 400));
    shareBox->addWidget(m_shareCodeIcon, 0, kLeftBothCentre);
    shareBox->addWidget(m_shareCodeText, 0, kLeftBothCentre);
    m_rightStack->addWidget(m_shareCodeGroup);

    auto *applyHolder = new QWidget(rightHost);
    applyHolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyHolder->setContentsMargins(0, 0, 0, 0);
    auto *applyBox = hbox(applyHolder, 0);
    applyBox->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_applyButton = new CloudDownloadApplyButton(applyHolder);
    m_applyButton->setCursor(Qt::PointingHandCursor);
    m_applyButton->setFlat(true);
    m_applyButton->setFocusPolicy(Qt::NoFocus);
    m_applyButton->setFixedSize(40, 20);
    // The button's own paintEvent draws everything, so the style only has to take away the native
    // border and padding.
    m_applyButton->setStyleSheet(QStringLiteral("border: none; background: transparent; padding: 0px;"));
    applyBox->addWidget(m_applyButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_rightStack->addWidget(applyHolder);

    m_root->addWidget(m_headerRow);
    m_root->addSpacing(10);
    m_root->addWidget(m_description, 0, Qt::AlignTop);
    m_root->addSpacing(10);
    m_root->addWidget(m_chipRow, 0, Qt::AlignTop);
    m_root->addSpacing(6);
    m_root->addWidget(m_divider, 0, Qt::AlignLeft);
    m_root->addSpacing(6);
    m_root->addWidget(m_actionRow);

    // These come last because they touch labels from all pages, the apply button and both stacks,
    // which must exist by now.
    retranslateUi();
    updateTagChips();
    setDisplayMode(0);
}

void GameCard::retranslateUi()
{
    m_shareCodeText->setText(tr("分享码"));
    m_myDeleteText->setText(tr("删除"));
    m_previewText->setText(tr("预览"));
    m_shareText->setText(tr("分享"));
    m_dlDeleteText->setText(tr("删除"));
    // Setting the same state again fetches the button's caption in the new language.
    setApplied(m_applied);
}

void GameCard::setUiScale(double factor)
{
    // Factors below 1.0 are raised to it, so 0.8 gives a card of normal size. An unchanged factor
    // returns early, as restyling every child is costly.
    const double f = std::max(1.0, factor);
    if (sameFactor(f, m_scale))
        return;
    m_scale = f;
    applyScale();
}

// Sizes and styles again at the current factor. The delegate renders at 1.0
// and scales the image instead, so this serves other hosts of a card.
void GameCard::applyScale()
{
    // If the card is visible this can trigger resizeEvent at once, while the labels still have
    // their old fonts; the text fitting at the end of the method settles the final result.
    setFixedSize(scaled(328), scaled(154));
    m_root->setContentsMargins(scaled(20), scaled(12), scaled(20), scaled(12));
    m_headerRow->setFixedHeight(scaled(24));
    m_chipRow->setFixedHeight(scaled(16));
    m_actionRow->setFixedHeight(scaled(20));
    m_title->setFixedHeight(scaled(20));
    m_title->setStyleSheet(cardLabelStyle(QStringLiteral("#FFFFFF"), scaled(14), 400));
    m_author->setFixedHeight(scaled(20));
    m_author->setStyleSheet(cardLabelStyle(QStringLiteral("#FFFFFF"), scaled(10), 400));
    m_description->setFixedHeight(scaled(28));
    m_description->setStyleSheet(cardLabelStyle(QStringLiteral("#FFFFFF"), scaled(10), 400));
    for (QLabel *chip : {m_chip1, m_chip2}) {
        chip->setFixedHeight(scaled(16));
        chip->setStyleSheet(tagChipStyle(scaled(8), scaled(4), scaled(6)));
    }
    const QList<ClickableLabel *> icons = {m_downloadIcon, m_likeIcon, m_collectIcon, m_shareCodeIcon,
                                           m_downloadIcon2, m_likeIcon2, m_collectIcon2, m_myDeleteIcon,
                                           m_previewIcon, m_shareIcon, m_dlDeleteIcon};
    for (ClickableLabel *icon : icons) {
        icon->setFixedSize(scaled(16), scaled(16));
        icon->setPixmap(iconPixmap(icon->property("iconPath").toString(), scaled(16)));
    }
    // The casts give the list a single element type, since it mixes ClickableLabel and QLabel
    // pointers.
    for (QLabel *text : {static_cast<QLabel *>(m_myDeleteText), static_cast<QLabel *>(m_previewText),
                         static_cast<QLabel *>(m_shareText), static_cast<QLabel *>(m_dlDeleteText),
                         m_downloadCount2, m_likeCount2, m_collectCount2})
        text->setStyleSheet(greyTextStyle(scaled(9), 400, false));
    m_shareCodeText->setFixedHeight(scaled(16));
    m_divider->setFixedSize(scaled(288), scaled(1));
    m_applyButton->setFixedSize(scaled(40), scaled(20));
    m_avatar->setFixedSize(scaled(24), scaled(24));
    m_avatar->setStyleSheet(QStringLiteral("border-radius: %1px;").arg(scaled(12)));
    // The avatar pixmap was made for the old size and is made again here from the store or the
    // resource, without starting a download.
    reloadAvatar();
    // Run again for its side effect: it restyles the count labels of the first page and the share
    // code at the new font size, which nothing above does.
    setDisplayMode(m_displayMode);
    // Measuring has to follow the style changes, because both calls break the text by the labels'
    // current fonts.
    updateDescriptionText();
    fitHeader();
}

void GameCard::setTitle(const QString &text)
{
    // The full text is kept because the label receives an elided copy; fitting again from that
    // copy could never bring back the lost characters.
    m_titleFull = text;
    fitHeader();
}

void GameCard::setAuthor(const QString &text)
{
    m_authorFull = text;
    fitHeader();
}

// The title and the author share the header row beside the avatar: the
// author takes at most half of it, the title what is left, each elided.
void GameCard::fitHeader()
{
    if (!m_title || !m_author)
        return;
    const int gap = scaled(8);
    // At scale 1 this is 328 - 40 - 24 - 16 = 248. One gap is the spacing before the avatar, the
    // other keeps title and author apart. An author 60 wide leaves 188 for the title; one 300 wide
    // is elided to at most 124.
    const int room = qMax(0, scaled(328) - 2 * scaled(20) - scaled(24) - 2 * gap);
    // A font set by style sheet reaches font() only once the widget is polished. Without this, a
    // card that has not been shown would be measured in the default font.
    m_title->ensurePolished();
    m_author->ensurePolished();
    const QFontMetrics authorMetrics(m_author->font());
    const QString author = authorMetrics.elidedText(m_authorFull, Qt::ElideRight, room / 2);
    const int authorWidth = authorMetrics.horizontalAdvance(author);
    const int titleRoom = qMax(0, room - authorWidth);
    m_author->setText(author);
    m_title->setText(QFontMetrics(m_title->font()).elidedText(m_titleFull, Qt::ElideRight, titleRoom));
    m_title->setMaximumWidth(titleRoom);
}
// These return what is on display, so a long title comes back with its ellipsis and a description
// with its line break.
QString GameCard::titleText() const { return m_title->text(); }
QString GameCard::authorText() const { return m_author->text(); }
QString GameCard::descriptionText() const { return m_description->text(); }
QLabel *GameCard::avatarLabel() const { return m_avatar; }

void GameCard::setDescription(const QString &text)
{
    m_descriptionText = text;
    updateDescriptionText();
}

void GameCard::setPrimaryTag(const QString &text)
{
    m_chip1->setText(text);
    updateTagChips();
}

void GameCard::setSecondaryTag(const QString &text)
{
    m_chip2->setText(text);
    updateTagChips();
}

// Counts go to both pages that show them, so switching the display mode needs no refill. The like
// and collect counts work the same way.
void GameCard::setDownloadCount(const QString &text)
{
    m_downloadCount->setText(text);
    m_downloadCount2->setText(text);
}

void GameCard::setLikeCount(const QString &text)
{
    m_likeCount->setText(text);
    m_likeCount2->setText(text);
}

void GameCard::setCollectCount(const QString &text)
{
    m_collectCount->setText(text);
    m_collectCount2->setText(text);
}

void GameCard::setShareCodeText(const QString &text) { m_shareCodeText->setText(text); }
// Affects the first page only; the collect count among the own shares stays visible.
void GameCard::setCollectVisible(bool visible) { m_collectGroup->setVisible(visible); }

void GameCard::setApplied(bool applied)
{
    m_applied = applied;
    // Must be read before the field is overwritten on the next line.
    const bool changed = m_applyButton->applied != applied;
    m_applyButton->applied = applied;
    m_applyButton->setText(applied ? tr("已应用") : tr("应用"));
    if (changed)
        m_applyButton->update();
}

// Mode 1 shows own shares, mode 2 the downloaded actions with the apply button, and any other
// value the counters. Calling it again with the same mode is allowed, and applyScale relies on
// that.
void GameCard::setDisplayMode(int mode)
{
    m_displayMode = mode;
    m_leftStack->setCurrentIndex(mode == 1 ? 1 : mode == 2 ? 2 : 0);
    m_rightStack->setCurrentIndex(mode == 2 ? 1 : 0);
    for (QLabel *count : {m_downloadCount, m_likeCount, m_collectCount}) {
        count->setFixedHeight(scaled(20));
        count->setAlignment(kLeftCentre);
    }
    // Mode 2 shows none of these labels, so their style can wait for the next call with another
    // mode. The comparison avoids setting an identical style sheet, which would make Qt restyle
    // the label for nothing.
    if (mode != 2) {
        const QString style = cardLabelStyle(QStringLiteral("#FFFFFF"), scaled(10), 400);
        for (QLabel *label : {m_downloadCount, m_likeCount, m_collectCount, m_shareCodeText})
            if (label->styleSheet() != style)
                label->setStyleSheet(style);
    }
}

// Two pages have their own copy of each counter icon; these getters return the one belonging to
// the page on display. In mode 2 neither is visible and the first page's icon is returned.
QWidget *GameCard::downloadIcon() const { return m_displayMode == 1 ? m_downloadIcon2 : m_downloadIcon; }
QWidget *GameCard::likeIcon() const { return m_displayMode == 1 ? m_likeIcon2 : m_likeIcon; }
QWidget *GameCard::collectIcon() const { return m_displayMode == 1 ? m_collectIcon2 : m_collectIcon; }
QWidget *GameCard::applyButton() const { return m_applyButton; }

void GameCard::updateDescriptionText()
{
    m_description->setText(wrapTextToTwoLines(m_descriptionText, m_description->font(), scaled(328) - 2 * scaled(20)));
}

void GameCard::updateTagChips()
{
    // Tags are trimmed before the test, so one made of spaces hides its chip instead of leaving an
    // empty pill.
    for (QLabel *chip : {m_chip1, m_chip2}) {
        const QString t = chip->text().trimmed();
        chip->setText(t);
        chip->setVisible(!t.isEmpty());
    }
}

// Breaks between characters, not words, and honours newlines in the text. Whatever does not fit in
// two lines is elided at the end of the second. Empty text gives an empty string, and a blank line
// counts as one of the two.
QString GameCard::wrapTextToTwoLines(const QString &text, const QFont &font, int width)
{
    const QFontMetrics fm(font);
    const QString ellipsis = QString(QChar(0x2026));
    // Two lines never need more than a prefix, and a line of zero-width or
    // combining characters would otherwise be measured once per character.
    const QString all = ServiceText::prefix(text);
    // Remembers that text was left out, so that an ellipsis appears even when the prefix alone
    // would fit.
    const bool cut = all.size() < text.size();
    const qsizetype n = all.size();
    auto overflows = [&](qsizetype from, qsizetype length) {
        return fm.horizontalAdvance(all.mid(from, length)) > width;
    };
    QStringList lines;
    qsizetype lineStart = 0;
    qsizetype pos = 0; // the line holds [lineStart, pos)
    while (pos < n) {
        if (all.at(pos) == QLatin1Char('\n')) {
            lines << all.mid(lineStart, pos - lineStart);
            if (lines.size() == 2) {
                // The second line ended at a newline. The position is compared with the full text,
                // so a cut-off tail counts too: "a\nb\nc" becomes "a\nb…", while "a\nb\n" has
                // nothing after it and stays "a\nb".
                if (pos + 1 < text.size())
                    lines[1] = fm.elidedText(lines[1] + ellipsis, Qt::ElideRight, width);
                return lines.join(QLatin1Char('\n'));
            }
            lineStart = ++pos;
            continue;
        }
        qsizetype segmentEnd = all.indexOf(QLatin1Char('\n'), pos);
        if (segmentEnd < 0)
            segmentEnd = n;
        // The shortest line that overflows, searched in growing steps and
        // then halved: the advance grows with the line.
        qsizetype fits = pos - lineStart;
        // The character at pos is not a newline here, so over starts at least one above fits. From
        // here on, fits is a length accepted so far and over one known to be too long.
        qsizetype over = segmentEnd - lineStart;
        // The rest of the segment fits, so jump to its end; the next round handles the newline
        // there or leaves the loop.
        if (!overflows(lineStart, over)) {
            pos = segmentEnd;
            continue;
        }
        // With room for 10 equal characters out of 25, fits goes 1, 3, 7 and then 15 overflows.
        // Halving between 7 and 15 tries 11, 9 and 10, ending with fits 10 and over 11, so the
        // line takes characters 0 to 9 and the break is at 10.
        for (qsizetype step = 1; fits + step < over; step *= 2) {
            if (overflows(lineStart, fits + step)) {
                over = fits + step;
                break;
            }
            fits += step;
        }
        while (over - fits > 1) {
            const qsizetype mid = fits + (over - fits) / 2;
            if (overflows(lineStart, mid))
                over = mid;
            else
                fits = mid;
        }
        const qsizetype breakAt = lineStart + over - 1; // the character that did not fit
        lines << all.mid(lineStart, breakAt - lineStart);
        // Elision is given everything from the start of line two, not just the part that fits,
        // since elidedText adds its ellipsis only to text that is too wide.
        if (lines.size() == 2)
            return lines.at(0) + QLatin1Char('\n')
                   + fm.elidedText(lines.at(1) + all.mid(breakAt) + (cut ? ellipsis : QString()), Qt::ElideRight,
                                   width);
        // The character that overflowed starts the next line unmeasured.
        lineStart = breakAt;
        pos = breakAt + 1;
    }
    // Reaching this point means at most one line is finished, because both places that add a
    // second one return.
    const QString current = all.mid(lineStart);
    if (cut) {
        const QString last = fm.elidedText(current + ellipsis, Qt::ElideRight, width);
        return lines.isEmpty() ? last : lines.at(0) + QLatin1Char('\n') + last;
    }
    // A trailing newline leaves nothing to add, so "a\n" gives one line. For empty text the empty
    // string is still added.
    if (!current.isEmpty() || lines.isEmpty())
        lines << current;
    return lines.mid(0, 2).join(QLatin1Char('\n'));
}

void GameCard::setAvatarSource(const QString &address)
{
    // The trimmed form is what goes to the store and what later signals are compared with.
    m_avatarSource = address.trimmed();
    showStoredAvatar(true);
}

void GameCard::reloadAvatar()
{
    showStoredAvatar(false);
}

// A fresh source counts as a use of its cached avatar and starts its
// download; a reload does neither.
void GameCard::showStoredAvatar(bool fresh)
{
    switch (CloudAvatarStore::classify(m_avatarSource)) {
    case CloudAvatarStore::SourceKind::Empty:
    case CloudAvatarStore::SourceKind::Unsupported:
        showDefaultAvatar();
        return;
    case CloudAvatarStore::SourceKind::Resource:
        setAvatarPixmap(QPixmap(CloudAvatarStore::resourcePath(m_avatarSource)));
        return;
    case CloudAvatarStore::SourceKind::Network:
        break;
    }
    CloudAvatarStore &store = CloudAvatarStore::instance();
    const QPixmap hit = store.cached(m_avatarSource, fresh);
    if (!hit.isNull()) {
        setAvatarPixmap(hit);
        return;
    }
    // The default is shown before fetch is called: an answer delivered during that call would
    // otherwise be painted over.
    showDefaultAvatar();
    if (fresh)
        store.fetch(m_avatarSource, this);
}

// The two tests are independent. The card that asked reports the new avatar even if it has since
// been given another source, so a listener can refresh what it drew earlier; any card still on
// this address takes the picture, whoever asked for it.
void GameCard::onAvatarStored(const QString &address, QObject *requester)
{
    if (requester == this)
        emit avatarCacheUpdated(address);
    if (m_avatarSource == address)
        setAvatarPixmap(CloudAvatarStore::instance().cached(address, false));
}

void GameCard::onAvatarFailed(const QString &address)
{
    // A failure for an address the card no longer shows must not wipe out its present avatar.
    if (m_avatarSource == address)
        showDefaultAvatar();
}

// The pixmap is made round at the current scale before it is set, so a change of scale has to come
// through here again. A null pixmap falls back to the default.
void GameCard::setAvatarPixmap(const QPixmap &pixmap)
{
    if (pixmap.isNull()) {
        showDefaultAvatar();
        return;
    }
    const QSize size(scaled(24), scaled(24));
    m_avatar->setFixedSize(size);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setScaledContents(false);
    m_avatar->setPixmap(circularAvatarPixmap(pixmap, size));
    const QString style = QStringLiteral("border-radius: %1px; background: transparent;").arg(scaled(12));
    if (m_avatar->styleSheet() != style)
        m_avatar->setStyleSheet(style);
}

void GameCard::showDefaultAvatar()
{
    // Loaded on first use and shared by all cards. The null test below also ends the recursion:
    // setAvatarPixmap calls back here for a null pixmap, so it must never be handed a null
    // fallback.
    static const QPixmap fallback(QStringLiteral(":/images/headCard.png"));
    if (!fallback.isNull()) {
        setAvatarPixmap(fallback);
        return;
    }
    m_avatar->setStyleSheet(QStringLiteral("background-color: #292929;border-radius: %1px;").arg(scaled(12)));
}

QPixmap GameCard::circularAvatarPixmap(const QPixmap &source, const QSize &size)
{
    if (source.isNull() || !size.isValid() || size.isEmpty())
        return {};
    const QPixmap scaledSource = source.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap out(size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The brush starts at the top left corner, so the surplus of a picture that is not square is
    // lost on the right or at the bottom. A 48x96 source for a 24x24 avatar is scaled to 24x48,
    // and the disc shows its upper half.
    p.setBrush(QBrush(scaledSource));
    p.drawEllipse(QRect(QPoint(0, 0), size));
    return out;
}

bool GameCard::isInActionRow(const QPoint &point) const
{
    // The point is in card coordinates at the card's own scale. Child positions date from the last
    // layout pass, so the card must have been laid out before a hit test means anything.
    const QPoint local = m_actionRow->mapFrom(this, point);
    return m_actionRow->rect().contains(local);
}

// Returns null outside the action row, between groups and on the apply button, which has its own
// getter. Otherwise the result is an icon or a clickable caption.
QWidget *GameCard::actionWidgetAt(const QPoint &point) const
{
    if (!isInActionRow(point) || !rect().contains(point))
        return nullptr;
    // childAt gives the deepest child that is not hidden.
    QWidget *hit = childAt(point);
    if (!hit)
        return nullptr;
    // Clickable captions are returned as they are, so a hit on the word for delete gives the text
    // label, not its icon; callers have to compare with both.
    if (qobject_cast<ClickableLabel *>(hit))
        return hit;
    if (hit == m_shareCodeText)
        return m_shareCodeIcon;

    struct Action { QWidget *icon; QWidget *text; };
    QList<Action> actions;
    if (m_displayMode == 2)
        actions = {{m_previewIcon, m_previewText}, {m_shareIcon, m_shareText}, {m_dlDeleteIcon, m_dlDeleteText}};
    else if (m_displayMode == 1)
        actions = {{m_myDeleteIcon, m_myDeleteText}, {m_shareCodeIcon, m_shareCodeText},
                   {m_downloadIcon2, m_downloadCount2}, {m_likeIcon2, m_likeCount2}, {m_collectIcon2, m_collectCount2}};
    else
        actions = {{m_shareCodeIcon, m_shareCodeText}, {m_downloadIcon, m_downloadCount},
                   {m_likeIcon, m_likeCount}, {m_collectIcon, m_collectCount}};
    // Climbs from the hit towards the card until it meets an icon, its group or its text. A hit on
    // the like count, or on blank space in its group, therefore gives the like icon, while the
    // space between two groups belongs to no action.
    for (const Action &a : actions) {
        for (QWidget *w = hit; w && w != this; w = w->parentWidget())
            if (w == a.icon || w == a.icon->parentWidget() || w == a.text)
                return a.icon;
    }
    return nullptr;
}

void GameCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(37, 38, 56));
    const double r = 16 * m_scale;
    // The half pixel inset keeps the antialiased edge within the card. Children are painted
    // afterwards, on top of this background.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

void GameCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateDescriptionText();
    fitHeader();
}

void GameCard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}
