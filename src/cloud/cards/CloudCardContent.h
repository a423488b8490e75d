#pragma once

#include "api/CloudEQItem.h"

#include <QPixmap>
#include <QString>

#include <array>

class GameCard;
class QLabel;

// What a card shows of one shared preset.
struct CloudCardTexts
{
    QString title;
    QString author;
    QString description;
    QString primaryTag;
    QString secondaryTag;
    QString downloadCount;
    QString likeCount;
    QString collectCount;
    bool downloaded = false;
    bool liked = false;
    bool collected = false;

    // Puts the state icons on labels of another widget; any may be null.
    void applyStateIcons(QLabel *download, QLabel *like, QLabel *collect, QLabel *shareCode) const;
};

CloudCardTexts cloudCardTexts(const EarphoneApi::CloudEQItem &item);

// The ten card icons, loaded once for the process (slots as the card uses
// them: download, like, collect checked/unchecked pairs, share code,
// downloaded preview, share and delete).
const std::array<QPixmap, 10> &cloudCardIcons();

// Card modes: 0 cloud sharing, 1 collected, 2 own shares, 3 downloads.
void fillGameCard(GameCard *card, const EarphoneApi::CloudEQItem &item, int cardMode, const QString &appliedId);
