/*
 * Holds the preset rows for the views and applies card operations to them. The controller replaces
 * or appends whole pages, and updateRow changes one flag together with its counter and reports
 * just those two roles. updateItem reaches the same code by id, for callers without a row number.
 * Counters and flags are kept as text, so updateRow parses and rewrites them.
 */
#include "cloud/list/EQCloudListModel.h"

#include <limits>

using EarphoneApi::CloudEQItem;

namespace {

// Returns a pointer into the item itself, so it must not be used after the list changes. The codes
// are 1 download, 2 like and 3 collect; others give null, which updateRow rejects.
QString *counterOf(CloudEQItem &item, int operation)
{
    switch (operation) {
    case 1: return &item.download_num;
    case 2: return &item.like_num;
    case 3: return &item.coll_num;
    default: return nullptr;
    }
}

QString *flagOf(CloudEQItem &item, int operation)
{
    switch (operation) {
    case 1: return &item.isDownload;
    case 2: return &item.isLike;
    case 3: return &item.isColl;
    default: return nullptr;
    }
}

} // namespace

EQCloudListModel::EQCloudListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int EQCloudListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has to report 0.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant EQCloudListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size())
        return {};
    const CloudEQItem &item = m_items.at(index.row());
    switch (role) {
    case IdRole: return item.id;
    case NameRole: return item.name;
    case DescRole: return item.desc;
    case NickNameRole: return item.nickName;
    case IconUrlRole: return item.iconUrl;
    case Sc1NameRole: return item.sc1_name;
    case Sc2NameRole: return item.sc2_name;
    case DownloadNumRole: return item.download_num;
    case LikeNumRole: return item.like_num;
    case CollNumRole: return item.coll_num;
    case IsDownloadRole: return item.isDownload;
    case IsLikeRole: return item.isLike;
    case IsCollRole: return item.isColl;
    case ShareCodeRole: return item.share_code;
    case AddTimeRole: return item.add_time;
    default: return {};
    }
}

// These names are what QML delegates bind to, so renaming one breaks such bindings without a
// compile error.
QHash<int, QByteArray> EQCloudListModel::roleNames() const
{
    return {
        {IdRole, "id"},
        {NameRole, "name"},
        {DescRole, "desc"},
        {NickNameRole, "nickName"},
        {IconUrlRole, "iconUrl"},
        {Sc1NameRole, "sc1_name"},
        {Sc2NameRole, "sc2_name"},
        {DownloadNumRole, "download_num"},
        {LikeNumRole, "like_num"},
        {CollNumRole, "coll_num"},
        {IsDownloadRole, "isDownload"},
        {IsLikeRole, "isLike"},
        {IsCollRole, "isColl"},
        {ShareCodeRole, "share_code"},
        {AddTimeRole, "add_time"},
    };
}

void EQCloudListModel::setItems(const QList<CloudEQItem> &items, int totalCount)
{
    beginResetModel();
    m_items = items;
    // Set before endResetModel(), so that slots run by the reset already read the new total.
    m_totalCount = totalCount;
    endResetModel();
}

void EQCloudListModel::appendItems(const QList<CloudEQItem> &items, int totalCount)
{
    // An empty page inserts nothing, since beginInsertRows needs a last row not before the first,
    // but it still updates the total. The range is inclusive: 10 items added to 15 rows take rows
    // 15 to 24.
    if (!items.isEmpty()) {
        const int first = int(m_items.size());
        beginInsertRows(QModelIndex(), first, first + int(items.size()) - 1);
        m_items.append(items);
        endInsertRows();
    }
    m_totalCount = totalCount;
}

void EQCloudListModel::clear()
{
    beginResetModel();
    m_items.clear();
    m_totalCount = 0;
    endResetModel();
}

// Linear search that returns the first match when several rows share an id, or -1. A caller that
// knows the clicked row should use updateRow instead.
int EQCloudListModel::rowOfId(const QString &id) const
{
    const QString wanted = id.trimmed();
    if (wanted.isEmpty())
        return -1;
    for (int row = 0; row < m_items.size(); ++row)
        if (m_items.at(row).id.trimmed() == wanted)
            return row;
    return -1;
}

bool EQCloudListModel::updateItem(int cloudId, int operation, int status)
{
    if (cloudId <= 0)
        return false;
    const int row = rowOfId(QString::number(cloudId));
    return row >= 0 && updateRow(row, operation, status);
}

// Returns true when the row ends in the wanted state, even if nothing had to change, and false for
// a bad row or an unknown operation.
bool EQCloudListModel::updateRow(int row, int operation, int status)
{
    if (row < 0 || row >= m_items.size())
        return false;
    // Non-const access detaches the implicitly shared list, so the copies in the controller's tab
    // caches keep their old values.
    CloudEQItem &item = m_items[row];
    QString *counter = counterOf(item, operation);
    QString *flag = flagOf(item, operation);
    if (!counter || !flag)
        return false;
    // Any status other than 1 means off.
    const bool wanted = status == 1;
    // Keeps a repeated update from counting twice: a like on a card already at "1" leaves its
    // counter alone.
    if ((flag->trimmed() == QLatin1String("1")) == wanted)
        return true; // already in that state: nothing to count
    // The service's counters may pass what an int holds.
    bool ok = false;
    // Text that is not a number, including an empty one, counts as 0, so switching on gives "1"
    // and switching off gives "0".
    qint64 value = counter->trimmed().toLongLong(&ok);
    if (!ok)
        value = 0;
    // Both ends are held: the largest 64-bit value is not raised further, and switching off at 0
    // stays at 0 and not -1.
    if (wanted && value < std::numeric_limits<qint64>::max())
        ++value;
    else if (!wanted)
        value = value < 1 ? 0 : value - 1;
    *counter = value < 1 ? QStringLiteral("0") : QString::number(value);
    *flag = wanted ? QStringLiteral("1") : QStringLiteral("0");
    // The operation is known to be 1, 2 or 3 here, because the null check above has returned for
    // others.
    const int counterRole = operation == 1 ? DownloadNumRole : operation == 2 ? LikeNumRole : CollNumRole;
    const int flagRole = operation == 1 ? IsDownloadRole : operation == 2 ? IsLikeRole : IsCollRole;
    emit dataChanged(index(row), index(row), {counterRole, flagRole});
    return true;
}

// Hands out a copy, which stays valid when the rows are later changed or replaced; a row out of
// range gives an empty optional.
std::optional<CloudEQItem> EQCloudListModel::itemAt(int row) const
{
    if (row < 0 || row >= m_items.size())
        return std::nullopt;
    return m_items.at(row);
}
