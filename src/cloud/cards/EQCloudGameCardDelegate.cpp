/*
 * Paints the cells of the card grid with one hidden GameCard and turns clicks into actions by
 * laying that card out again for the clicked row. On a cache miss, paint fills the card from the
 * model, forces its layout, renders it to an image and stores that; later paints only draw the
 * image. editorEvent repeats the fill and layout, because the card may hold another row by then,
 * and asks it what lies under the mouse. The cache key knows the row number but not its content,
 * so changes of model, avatar, applied id or language must drop images.
 */
#include "cloud/cards/EQCloudGameCardDelegate.h"

#include "ui/scaling/UiScale.h"
#include "ui/widgets/ClickableLabel.h"
#include "cloud/cards/CloudCardContent.h"
#include "cloud/cards/GameCard.h"
#include "cloud/list/EQCloudListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The low 24 bits of a key hold the row. The mask is also the highest row a key can hold, so
// dropRows takes it as "to the end".
constexpr quint64 kRowMask = (quint64(1) << 24) - 1;

// Goes from parent to child: a parent's layout sets the sizes within which the layouts of its
// children then work.
void activateLayouts(QWidget *widget)
{
    if (QLayout *layout = widget->layout()) {
        layout->invalidate();
        layout->activate();
    }
    for (QObject *child : widget->children())
        if (auto *w = qobject_cast<QWidget *>(child))
            activateLayouts(w);
}

// Delivers the queued layout requests now; the event loop would get to them only after the card
// has been rendered.
void deliverLayoutRequests(QWidget *widget)
{
    QCoreApplication::sendPostedEvents(widget, QEvent::LayoutRequest);
    for (QObject *child : widget->children())
        if (auto *w = qobject_cast<QWidget *>(child))
            deliverLayoutRequests(w);
}

} // namespace

EQCloudGameCardDelegate::EQCloudGameCardDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
    m_cache.setMaxCost(kCacheKiB);
}

EQCloudGameCardDelegate::~EQCloudGameCardDelegate()
{
    // The card has no parent that would delete it.
    delete m_card;
    m_cache.clear();
}

quint64 EQCloudGameCardDelegate::cacheKey(int row, double pixelRatio, double uiScale, bool downloaded,
                                          bool mySharing, bool collected)
{
    // Bits 24 to 35 hold the pixel ratio and bits 36 to 47 the scale, both in hundredths: 1.5 is
    // stored as 150. Factors below 1 count as 1, and the 12 bits reach 40.95. The mode flags sit
    // in bits 52 to 54.
    const quint64 ratio = quint64(std::lround(std::max(1.0, pixelRatio) * 100)) & 0xFFF;
    const quint64 scale = quint64(std::lround(std::max(1.0, uiScale) * 100)) & 0xFFF;
    return (quint64(row) & kRowMask) | (ratio << 24) | (scale << 36) | (quint64(downloaded) << 52)
           | (quint64(mySharing) << 53) | (quint64(collected) << 54);
}

void EQCloudGameCardDelegate::setView(QAbstractItemView *view)
{
    if (m_view)
        m_view->removeEventFilter(this);
    m_view = view;
    m_viewObject = view;
    if (!view)
        return;
    view->installEventFilter(this);
    // The model is read once, here, so it must be set on the view beforehand; after a change of
    // model, setView has to be called again.
    if (QAbstractItemModel *model = view->model()) {
        // Only the cards a change touches are drawn again; the rest of the
        // cache stays, and every card still shows its row as it is now.
        connect(model, &QAbstractItemModel::modelReset, this, [this] { m_cache.clear(); });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &tl, const QModelIndex &br) { dropRows(tl.row(), br.row()); });
        // Appended rows move no existing row, so an append keeps every card
        // drawn so far; rows inserted earlier shift all later ones.
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int) { dropRows(first, int(kRowMask)); });
        // Removing row 4 moves every later row up, so images from row 4 on go and rows 0 to 3
        // stay.
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int) { dropRows(first, int(kRowMask)); });
    }
    if (m_card) {
        m_card->setParent(nullptr);
        m_card->hide();
        m_card->setFont(view->font());
    }
}

void EQCloudGameCardDelegate::dropRows(int first, int last)
{
    // Works on a copy of the keys, as entries are removed on the way. One row can have several
    // images, for different ratios or scales, so every key is compared by its row bits.
    const QList<quint64> keys = m_cache.keys();
    for (quint64 key : keys) {
        const int row = int(key & kRowMask);
        if (row >= first && row <= last)
            m_cache.remove(key);
    }
}

void EQCloudGameCardDelegate::onAvatarUpdated(const QString &address)
{
    auto *model = m_view ? qobject_cast<EQCloudListModel *>(m_view->model()) : nullptr;
    if (!model) {
        m_cache.clear();
    } else {
        const QList<quint64> keys = m_cache.keys();
        for (quint64 key : keys) {
            const auto item = model->itemAt(int(key & kRowMask));
            // Images of rows that no longer exist go as well. The model's address is trimmed here,
            // so the reported one must come without outer spaces to match.
            if (!item || item->iconUrl.trimmed() == address)
                m_cache.remove(key);
        }
    }
    if (m_view)
        m_view->viewport()->update();
}

bool EQCloudGameCardDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The view is not an editor: its focus changes must not reach the
    // base class's editor handling.
    if (watched == m_viewObject) {
        // The images contain translated text. Returning false lets the view handle the event too.
        if (event->type() == QEvent::LanguageChange)
            m_cache.clear();
        return false;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void EQCloudGameCardDelegate::setDownloadedMode(bool on)
{
    if (on == m_downloaded)
        return;
    m_downloaded = on;
    if (on)
        m_mySharing = m_collected = false;
    m_cache.clear();
}

void EQCloudGameCardDelegate::setMySharingMode(bool on)
{
    if (on == m_mySharing)
        return;
    m_mySharing = on;
    if (on)
        m_downloaded = m_collected = false;
    m_cache.clear();
}

void EQCloudGameCardDelegate::setCollectedMode(bool on)
{
    if (on == m_collected)
        return;
    m_collected = on;
    if (on)
        m_downloaded = false;
    m_cache.clear();
}

void EQCloudGameCardDelegate::setAppliedCloudId(const QString &id)
{
    const QString trimmed = id.trimmed();
    if (trimmed == m_appliedId)
        return;
    m_appliedId = trimmed;
    // The applied id is not part of the key, so images with the old mark would otherwise still be
    // found.
    m_cache.clear();
}

void EQCloudGameCardDelegate::invalidateCardCache()
{
    m_cache.clear();
    if (m_card) {
        m_card->setUiScale(1.0);
        m_card->reloadAvatar();
    }
}

void EQCloudGameCardDelegate::ensureHiddenCard() const
{
    if (m_card)
        return;
    m_card = new GameCard(nullptr);
    m_card->setAttribute(Qt::WA_DontShowOnScreen);
    m_card->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_card->hide();
    if (m_view)
        m_card->setFont(m_view->font());
    // paint is const, but connect needs a receiver it may call non-const slots on. An image drawn
    // before its avatar arrived is dropped through this connection.
    auto *self = const_cast<EQCloudGameCardDelegate *>(this);
    connect(m_card, &GameCard::avatarCacheUpdated, self, &EQCloudGameCardDelegate::onAvatarUpdated);
}

int EQCloudGameCardDelegate::cardMode() const
{
    // The order decides when several flags are set: own shares together with collected gives 2.
    return m_downloaded ? 3 : m_mySharing ? 2 : m_collected ? 1 : 0;
}

// Needs an index straight from EQCloudListModel; with a proxy model in between the cast fails and
// the card keeps what it showed before.
bool EQCloudGameCardDelegate::fillCardFromRow(const QModelIndex &index) const
{
    auto *model = qobject_cast<const EQCloudListModel *>(index.model());
    if (!m_card || !index.isValid() || !model)
        return false;
    const auto item = model->itemAt(index.row());
    if (!item)
        return false;
    fillGameCard(m_card, *item, cardMode(), m_appliedId);
    return true;
}

void EQCloudGameCardDelegate::prepareCardForRender() const
{
    for (int i = 0; i < 2; ++i) {
        activateLayouts(m_card);
        m_card->updateGeometry();
    }
    // Polishing can change fonts and margins, and with them the size hints, so the layouts run
    // again after it and once more after the queued requests. A card that is never shown does not
    // get these steps from Qt by itself.
    m_card->ensurePolished();
    activateLayouts(m_card);
    deliverLayoutRequests(m_card);
    activateLayouts(m_card);
}

void EQCloudGameCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    if (!index.isValid() || !index.model())
        return;
    ensureHiddenCard();
    const QPoint origin = option.rect.topLeft();
    painter->save();
    const double ratio = std::max(1.0, painter->device() ? painter->device()->devicePixelRatioF() : 1.0);
    const double scale = std::max(1.0, currentUiScaleFactor());
    const quint64 key = cacheKey(index.row(), ratio, scale, m_downloaded, m_mySharing, m_collected);
    const QRect target(origin, QSize(kCardWidth, kCardHeight));
    if (const QImage *hit = m_cache.object(key)) {
        // The image was rendered for this scale and pixel ratio, so it is drawn without smoothing.
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->drawImage(target, *hit, hit->rect());
        painter->restore();
        return;
    }
    if (m_view)
        m_card->setFont(m_view->font());
    // The card is laid out at scale 1 and the painter below does the enlarging; a scaled card
    // would be enlarged twice. It also keeps the layout the same as the one used for clicks.
    m_card->setUiScale(1.0);
    fillCardFromRow(index);
    prepareCardForRender();

    // Both steps round up so that no edge is cut off. For example, a side of 154 at scale 1.25 and
    // ratio 1.5 gives 192.5, then 193, then 289.5 and finally 290 pixels.
    const int w = int(std::ceil(std::ceil(scale * kCardWidth) * ratio));
    const int h = int(std::ceil(std::ceil(scale * kCardHeight) * ratio));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is shared with the cache and drawn.
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        p.scale(scale * ratio, scale * ratio);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, kCardWidth, kCardHeight), 16, 16);
        // The corners outside the rounded clip keep the transparent fill.
        p.setClipPath(clip, Qt::ReplaceClip);
        m_card->render(&p, QPoint(0, 0), QRegion(0, 0, kCardWidth, kCardHeight),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    ++m_renders;
    // The cost is in KiB: a 328 x 154 image at 4 bytes per pixel costs 197. The cache owns the
    // copy and deletes it at once if it exceeds the whole limit, so the local image is the one
    // drawn below.
    m_cache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(target, image, QRect(0, 0, w, h));
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->restore();
}

QSize EQCloudGameCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {kCellWidth, kCellHeight};
}

// True consumes the press; false hands it back to the view for its usual handling.
bool EQCloudGameCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                          const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress || !index.isValid() || !model)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint local = mouse->position().toPoint() - option.rect.topLeft();
    // A press in the gap around the card is not a click on it.
    if (!QRect(0, 0, kCardWidth, kCardHeight).contains(local))
        return false;
    ensureHiddenCard();
    if (m_view)
        m_card->setFont(m_view->font());
    m_card->setUiScale(1.0);
    fillCardFromRow(index);
    prepareCardForRender();

    // Stands for a press on the card body, outside its controls and the action row.
    Action action = Preview;
    if (m_downloaded) {
        QWidget *apply = m_card->applyButton();
        const int grow = m_card->scaled(6);
        // The button accepts presses up to 6 scaled units outside its edges and is tested before
        // the other controls, so it wins where they overlap.
        if (apply->rect().adjusted(-grow, -grow, grow, grow).contains(apply->mapFrom(m_card, local))) {
            emit cardActionRequested(DlApply, index.row());
            return true;
        }
    }
    QWidget *hit = m_card->actionWidgetAt(local);
    if (hit) {
        if (m_downloaded) {
            if (hit == m_card->previewIcon() || hit == m_card->previewText())
                action = DlPreview;
            else if (hit == m_card->shareIcon() || hit == m_card->shareText())
                action = DlShare;
            else if (hit == m_card->downloadedDeleteIcon() || hit == m_card->downloadedDeleteText())
                action = DlDelete;
            else
                return true;
        } else if (m_mySharing && (hit == m_card->myDeleteIcon() || hit == m_card->myDeleteText())) {
            // Other controls of an own share fall through to the common tests below.
            action = MyDelete;
        } else if (hit == m_card->shareCodeIcon()) {
            action = ShareCode;
        } else if (hit == m_card->downloadIcon()) {
            action = Download;
        } else if (hit == m_card->likeIcon()) {
            action = Like;
        } else if (hit == m_card->collectIcon()) {
            action = Collect;
        } else {
            // A control without an action still consumes the press, so it does not open the
            // preview.
            return true;
        }
    } else if (m_card->isInActionRow(local)) {
        // A near miss between the action icons is swallowed for the same reason.
        return true;
    } else if (m_downloaded) {
        // The body of a downloaded card has no preview action; only its controls act.
        return false;
    }
    // Only the row number is sent, so it holds just as long as the model does not change.
    emit cardActionRequested(action, index.row());
    return true;
}
