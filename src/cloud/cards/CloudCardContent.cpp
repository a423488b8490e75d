/*
 * Turns one shared preset into what a card displays: texts, counts, state flags and icons.
 * fillGameCard takes the texts from cloudCardTexts and the pictures from cloudCardIcons and pushes
 * both into the card, with a shorter path for downloaded presets. applyStateIcons serves other
 * widgets from the same icon table, so the slot numbers used here must follow the order of its
 * path list.
 */
#include "cloud/cards/CloudCardContent.h"

#include "ui/text/ServiceText.h"
#include "ui/widgets/ClickableLabel.h"
#include "cloud/cards/GameCard.h"

#include <QCoreApplication>
#include <QLabel>

namespace {

// After trimming, "1" and "true" in any case count as set; an empty text or another value such as
// "2" reads as false.
bool isSet(const QString &flag)
{
    const QString t = flag.trimmed();
    return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A blank count shows as "0" rather than an empty label. Other text passes through without being
// checked as a number.
QString countOf(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QStringLiteral("0") : t;
}

// A null label or pixmap changes nothing, so the label keeps the picture it had.
void putIcon(QLabel *label, const QPixmap &pixmap, int size)
{
    if (label && !pixmap.isNull())
        label->setPixmap(pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace

CloudCardTexts cloudCardTexts(const EarphoneApi::CloudEQItem &item)
{
    CloudCardTexts t;
    t.title = ServiceText::shown(item.name);
    t.author = ServiceText::shown(item.nickName);
    t.description = ServiceText::shown(item.desc);
    t.primaryTag = ServiceText::shown(item.sc1_name);
    t.secondaryTag = ServiceText::shown(item.sc2_name);
    t.downloadCount = ServiceText::shown(countOf(item.download_num));
    t.likeCount = ServiceText::shown(countOf(item.like_num));
    t.collectCount = ServiceText::shown(countOf(item.coll_num));
    t.downloaded = isSet(item.isDownload);
    t.liked = isSet(item.isLike);
    t.collected = isSet(item.isColl);
    return t;
}

const std::array<QPixmap, 10> &cloudCardIcons()
{
    // Built on the first call, which has to come after the GUI application exists, since QPixmap
    // needs it.
    static const std::array<QPixmap, 10> icons = [] {
        const char *paths[] = {
            ":/svgs/cloudDownloadChecked.svg", ":/svgs/cloudDownloadUnChecked.svg", ":/svgs/likeChecked.svg",
            ":/svgs/likeUnChecked.svg",        ":/svgs/collectionChecked.svg",      ":/svgs/collectionUnChecked.svg",
            ":/svgs/shareCodeIcon.svg",        ":/svgs/preview.svg",                ":/svgs/shareCodeIcon.svg",
            ":/svgs/delete.svg",
        };
        std::array<QPixmap, 10> out;
        for (int i = 0; i < 10; ++i) {
            const QPixmap p(QString::fromLatin1(paths[i]));
            // A picture that does not load leaves its slot null instead of shifting the others, so
            // the slot numbers stay true.
            if (!p.isNull())
                out[i] = p.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        return out;
    }();
    return icons;
}

void CloudCardTexts::applyStateIcons(QLabel *download, QLabel *like, QLabel *collect, QLabel *shareCode) const
{
    const auto &icons = cloudCardIcons();
    // In the first three pairs the even slot is the checked picture: a liked preset takes slot 2,
    // one not liked takes slot 3.
    putIcon(download, icons[downloaded ? 0 : 1], 16);
    putIcon(like, icons[liked ? 2 : 3], 16);
    putIcon(collect, icons[collected ? 4 : 5], 16);
    putIcon(shareCode, icons[6], 16);
}

void fillGameCard(GameCard *card, const EarphoneApi::CloudEQItem &item, int cardMode, const QString &appliedId)
{
    if (!card)
        return;
    const CloudCardTexts t = cloudCardTexts(item);
    const int size = card->scaled(16);
    const auto &icons = cloudCardIcons();
    card->setTitle(t.title);
    card->setAvatarSource(item.iconUrl);
    card->setAuthor(t.author);
    card->setDescription(t.description);
    card->setPrimaryTag(t.primaryTag);
    card->setSecondaryTag(t.secondaryTag);
    // Downloads use display mode 2 and return early, so the counts, share code and state icons
    // below are not set for them.
    if (cardMode == 3) {
        card->setDisplayMode(2);
        card->setApplied(item.id.trimmed() == appliedId.trimmed());
        putIcon(card->previewIcon(), icons[7], size);
        putIcon(card->shareIcon(), icons[8], size);
        putIcon(card->downloadedDeleteIcon(), icons[9], size);
        card->reloadAvatar();
        return;
    }
    // Own shares (2) map to display mode 1; cloud sharing (0) and collected (1) both map to 0.
    card->setDisplayMode(cardMode == 2 ? 1 : 0);
    card->setCollectVisible(true);
    card->setShareCodeText(QCoreApplication::translate("GameCard", "分享码"));
    card->setDownloadCount(t.downloadCount);
    card->setLikeCount(t.likeCount);
    card->setCollectCount(t.collectCount);
    // The six state icons are replaced together or not at all: one missing picture leaves the
    // card's own set in place instead of a mix of two.
    bool all = true;
    for (int i = 0; i < 6; ++i)
        all = all && !icons[i].isNull();
    if (all) {
        // The cast yields null when the widget is not a QLabel, and putIcon then skips it.
        putIcon(qobject_cast<QLabel *>(card->downloadIcon()), icons[t.downloaded ? 0 : 1], size);
        putIcon(qobject_cast<QLabel *>(card->likeIcon()), icons[t.liked ? 2 : 3], size);
        putIcon(qobject_cast<QLabel *>(card->collectIcon()), icons[t.collected ? 4 : 5], size);
    }
    putIcon(card->shareCodeIcon(), icons[6], size);
    card->reloadAvatar();
}
