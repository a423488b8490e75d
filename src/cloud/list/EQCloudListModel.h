#pragma once

#include "api/CloudEQItem.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

// The rows behind the cloud card grid: one shared preset per row, texts as
// the service sent them, plus the total the service reported for the list.
class EQCloudListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        DescRole,
        NickNameRole,
        IconUrlRole,
        Sc1NameRole,
        Sc2NameRole,
        DownloadNumRole,
        LikeNumRole,
        CollNumRole,
        IsDownloadRole,
        IsLikeRole,
        IsCollRole,
        ShareCodeRole,
        AddTimeRole,
    };
    Q_ENUM(Role)

    explicit EQCloudListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setItems(const QList<EarphoneApi::CloudEQItem> &items, int totalCount);
    void appendItems(const QList<EarphoneApi::CloudEQItem> &items, int totalCount);
    void clear();
    // Applies a download (1), like (2) or collect (3) outcome to the first
    // row with that id. The counter moves only when the flag really changes,
    // so a late or repeated answer cannot count twice.
    bool updateItem(int cloudId, int operation, int status);
    // The same for one row, whatever other rows share its id.
    bool updateRow(int row, int operation, int status);
    std::optional<EarphoneApi::CloudEQItem> itemAt(int row) const;
    // First row whose trimmed id equals the trimmed `id`; -1 when none.
    int rowOfId(const QString &id) const;
    int totalCount() const { return m_totalCount; }
    const QList<EarphoneApi::CloudEQItem> &items() const { return m_items; }

private:
    QList<EarphoneApi::CloudEQItem> m_items;
    int m_totalCount = 0;
};
