/*
 * Holds a fixed list of picture and icon paths in Qt's resource system. The list is plain text:
 * nothing here loads a file or checks that a path exists, so a renamed resource has to be changed
 * here by hand. The images/ names also appear in the artwork table of the generator, there without
 * the leading ":/".
 */
#include "resources/KavroResources.h"

namespace KavroResources {

// Builds a new list on each call, with pictures first and icons after them. Paths must match the
// resource names letter for letter, including case, spaces and the '#' in one name; that character
// would start a fragment if the path were turned into a URL without encoding it.
QStringList pictureResources()
{
    return {
        QStringLiteral(":/images/kavro.ico"),
        QStringLiteral(":/images/murnlotLogo.png"),
        QStringLiteral(":/images/kavroLogo.png"),
        QStringLiteral(":/images/background.png"),
        QStringLiteral(":/images/headPortrait.png"),
        QStringLiteral(":/images/personalheadPortrait.png"),
        QStringLiteral(":/images/headCard.png"),
        QStringLiteral(":/images/tessal-red.png"),
        QStringLiteral(":/images/earphones.png"),
        QStringLiteral(":/images/hx7.png"),
        QStringLiteral(":/images/Group 18057.png"),
        QStringLiteral(":/images/#6E00FF.png"),
        QStringLiteral(":/images/Group 18056.png"),
        QStringLiteral(":/images/Group 18058.png"),
        QStringLiteral(":/images/Group 18059.png"),
        QStringLiteral(":/images/Group computer.png"),
        QStringLiteral(":/images/Group dongle.png"),
        QStringLiteral(":/images/Group earphones.png"),
        QStringLiteral(":/images/succeed.png"),
        QStringLiteral(":/images/fail.png"),
        QStringLiteral(":/images/visible.png"),
        QStringLiteral(":/images/invisible.png"),
        QStringLiteral(":/images/tiaoyin.png"),
        QStringLiteral(":/images/shuoming.png"),
        QStringLiteral(":/images/surround_inner.png"),
        QStringLiteral(":/images/surround_middle.png"),
        QStringLiteral(":/svgs/arrowchevrondown.svg"),
        QStringLiteral(":/svgs/arrowchevronright.svg"),
        QStringLiteral(":/svgs/OTAupdate.svg"),
        QStringLiteral(":/svgs/surround.svg"),
        QStringLiteral(":/svgs/return.svg"),
        QStringLiteral(":/svgs/lighting.svg"),
        QStringLiteral(":/svgs/microphone.svg"),
        QStringLiteral(":/svgs/mixer.svg"),
        QStringLiteral(":/svgs/moreSettings.svg"),
        QStringLiteral(":/svgs/search.svg"),
        QStringLiteral(":/svgs/cloudDownloadChecked.svg"),
        QStringLiteral(":/svgs/cloudDownloadUnChecked.svg"),
        QStringLiteral(":/svgs/likeChecked.svg"),
        QStringLiteral(":/svgs/likeUnChecked.svg"),
        QStringLiteral(":/svgs/collectionChecked.svg"),
        QStringLiteral(":/svgs/collectionUnChecked.svg"),
        QStringLiteral(":/svgs/shareCodeIcon.svg"),
        QStringLiteral(":/svgs/preview.svg"),
        QStringLiteral(":/svgs/delete.svg"),
    };
}

} // namespace KavroResources
