#pragma once

#include <QCache>
#include <QImage>
#include <QPointer>
#include <QStyledItemDelegate>

class GameCard;
class QAbstractItemView;

// Draws each cloud row as a preset card: one hidden GameCard is filled from
// the row, rendered once into an image at the screen's resolution and kept
// in a cache; clicks are answered by asking the same card what lies under
// the point.
class EQCloudGameCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum Action {
        Download = 0,
        Like = 1,
        Collect = 2,
        ShareCode = 3,
        Preview = 4,
        DlPreview = 5,
        DlShare = 6,
        DlDelete = 7,
        DlApply = 8,
        MyDelete = 9,
    };
    Q_ENUM(Action)

    static constexpr int kCardWidth = 328;
    static constexpr int kCardHeight = 154;
    static constexpr int kCellWidth = 352;
    static constexpr int kCellHeight = 178;
    static constexpr int kCacheKiB = 65536;

    explicit EQCloudGameCardDelegate(QObject *parent = nullptr);
    ~EQCloudGameCardDelegate() override;

    void setView(QAbstractItemView *view);
    void setDownloadedMode(bool on);
    void setMySharingMode(bool on);
    void setCollectedMode(bool on);
    bool downloadedMode() const { return m_downloaded; }
    bool mySharingMode() const { return m_mySharing; }
    bool collectedMode() const { return m_collected; }
    void setAppliedCloudId(const QString &id);
    QString appliedCloudId() const { return m_appliedId; }
    void invalidateCardCache();

    // For tests and benchmarks: what is cached and how often a card was drawn.
    int cachedImageCount() const { return int(m_cache.count()); }
    int renderCount() const { return m_renders; }
    static quint64 cacheKey(int row, double pixelRatio, double uiScale, bool downloaded, bool mySharing,
                            bool collected);
    GameCard *hiddenCard() const { return m_card; }
    QImage cachedImage(quint64 key) const { const QImage *i = m_cache.object(key); return i ? *i : QImage(); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void cardActionRequested(EQCloudGameCardDelegate::Action action, int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensureHiddenCard() const;
    bool fillCardFromRow(const QModelIndex &index) const;
    void prepareCardForRender() const;
    void dropRows(int first, int last);
    void onAvatarUpdated(const QString &address);
    int cardMode() const;

    QPointer<QAbstractItemView> m_view;
    // Compared without a cast: the filter also sees the view's last events
    // while it is being destroyed.
    QObject *m_viewObject = nullptr;
    mutable GameCard *m_card = nullptr;
    bool m_downloaded = false;
    bool m_mySharing = false;
    bool m_collected = false;
    QString m_appliedId;
    mutable QCache<quint64, QImage> m_cache;
    mutable int m_renders = 0;
};
