/*
 * Sends the equalizer requests of the service and turns their answers into typed signals. A
 * request method posts through ApiManager, stores on the reply what its answer must report and
 * connects a handler. The handler runs acceptReply, which either calls the failure lambda or hands
 * over the envelope whose data becomes records. Because that context travels on the reply, several
 * requests of one kind can be in flight. The sound list differs: m_soundListReply holds the newest
 * request, and a new one cancels it.
 */
#include "api/EqApi.h"

#include "api/JsonValueRules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScopedValueRollback>

#include <limits>

namespace EarphoneApi {

namespace {

// Sent with code -1 when no reply object exists. Decoding a reply can also produce -1, so the code
// alone does not tell a listener that nothing was sent. The signal is emitted before the request
// method returns null, so listeners must already be connected.
const QString kNotCreated = QStringLiteral("Network request not created");

// The list of a reply: "data" itself, or the "data" array inside it.
QJsonArray dataArray(const QJsonValue &data)
{
    if (data.isArray())
        return data.toArray();
    if (data.isObject()) {
        const QJsonValue inner = data.toObject().value(QStringLiteral("data"));
        if (inner.isArray())
            return inner.toArray();
    }
    // Any other shape counts as an empty list, so a successful reply without a list still ends in
    // the received signal, not the failed one.
    return {};
}

// Record needs a static fromJson taking a QJsonObject. Entries that are not objects are skipped
// and the order is kept, so the result can be shorter than the array: an object, null and another
// object give two records.
template <typename Record>
QList<Record> records(const QJsonArray &array)
{
    QList<Record> out;
    for (const QJsonValue &v : array)
        if (v.isObject())
            out.append(Record::fromJson(v.toObject()));
    return out;
}

// A product past what the total can hold is held at the nearest end.
int pagesTimesSize(int pageCount, int pageSize)
{
    // The multiplication is done in 64 bits, since an int product could overflow before it is
    // bounded: 100000 pages of 100000 give 2147483647.
    const qint64 product = qint64(pageCount) * pageSize;
    return int(qBound(qint64(std::numeric_limits<int>::min()), product, qint64(std::numeric_limits<int>::max())));
}

QString trimmedPid(const QString &pid)
{
    const QString p = pid.trimmed();
    return p.isEmpty() ? QStringLiteral("1") : p;
}

} // namespace

EqApi::EqApi(QObject *parent) : ApiManager(parent) {}

// Packs the query into one number that the list signals carry back. With listType 2 and page 3 the
// tag is 2003, or 12003 when a share filter is set. The share value itself is not included, so
// share 0 and 1 give the same tag. Tags stay distinct for listType 0 to 9 and pageIndex 0 to 999.
int EqApi::cloudListTag(int listType, int share, int pageIndex)
{
    return (share != -1 ? listType + 10 : listType) * 1000 + pageIndex;
}

QNetworkReply *EqApi::requestEQEffects(const QString &pid)
{
    if (m_soundListReply) {
        // Only the newest sound list is of interest; the older one ends silently.
        QNetworkReply *old = m_soundListReply;
        m_soundListReply.clear();
        // Disconnecting must come before abort(), which makes the reply emit finished and would
        // otherwise run the handler for the cancelled request. The handler's own deletion is then
        // bypassed too, hence the deleteLater() below.
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    QNetworkReply *reply = postMultipart(QStringLiteral("home/common/soundList"), {{QStringLiteral("pid"), pid}},
                                         timings.soundListTimeoutMs);
    // The previous request has been cancelled by now, so a failure here leaves no sound list under
    // way.
    if (!reply) {
        emit eqEffectsFailed(-1, kNotCreated, pid);
        return nullptr;
    }
    // The handler reads the pid from the reply, so the list is reported under the pid it was
    // requested for.
    reply->setProperty("eqSoundListPid", pid);
    m_soundListReply = reply;
    connect(reply, &QNetworkReply::finished, this, &EqApi::handleEQEffectsResponse);
    return reply;
}

QNetworkReply *EqApi::requestGameTypes(const QString &pid)
{
    QNetworkReply *reply = postForm(QStringLiteral("home/cloud/gameType"), {{QStringLiteral("pid"), pid}});
    if (!reply) {
        emit gameTypesFailed(-1, kNotCreated);
        return nullptr;
    }
    answerWith(reply, &EqApi::handleGameTypesResponse);
    return reply;
}

// The band lists travel as JSON arrays of strings, so each value keeps the spelling the caller
// gave it; main_gain alone goes out as a JSON number.
QNetworkReply *EqApi::uploadCloudEQ(const QString &name, const QString &desc, const QString &uid, const QString &pid,
                                    const QString &cate_id, const QStringList &freq, const QStringList &q,
                                    const QStringList &sound, const QStringList &type, int main_gain)
{
    QJsonObject body;
    body.insert(QStringLiteral("name"), name);
    body.insert(QStringLiteral("desc"), desc);
    body.insert(QStringLiteral("uid"), uid);
    body.insert(QStringLiteral("pid"), pid);
    body.insert(QStringLiteral("cate_id"), cate_id);
    body.insert(QStringLiteral("main_gain"), main_gain);
    body.insert(QStringLiteral("freq"), QJsonArray::fromStringList(freq));
    body.insert(QStringLiteral("q"), QJsonArray::fromStringList(q));
    body.insert(QStringLiteral("sound"), QJsonArray::fromStringList(sound));
    body.insert(QStringLiteral("type"), QJsonArray::fromStringList(type));
    QNetworkReply *reply = postJson(QStringLiteral("home/cloud/saveCloud"), body);
    if (!reply) {
        emit cloudEQUploadFailed(-1, kNotCreated);
        return nullptr;
    }
    answerWith(reply, &EqApi::handleCloudEQUploadResponse);
    return reply;
}

QNetworkReply *EqApi::requestCloudEQList(const QString &pid, int listType, int share, const QString &orderBy,
                                         const QString &keyword, int pageIndex, int pageSize)
{
    QMap<QString, QString> fields;
    // An empty keyword and a share of -1 mean no filter, and their fields are left out instead of
    // being sent with those values.
    if (!keyword.isEmpty())
        fields.insert(QStringLiteral("keyword"), keyword);
    fields.insert(QStringLiteral("listType"), QString::number(listType));
    fields.insert(QStringLiteral("order_by"), orderBy);
    fields.insert(QStringLiteral("pageIndex"), QString::number(pageIndex));
    fields.insert(QStringLiteral("pageSize"), QString::number(pageSize));
    fields.insert(QStringLiteral("pid"), trimmedPid(pid));
    if (share != -1)
        fields.insert(QStringLiteral("share"), QString::number(share));
    const int tag = cloudListTag(listType, share, pageIndex);
    QNetworkReply *reply = postMultipart(QStringLiteral("home/cloud/cloudList"), fields, timings.cloudListTimeoutMs);
    if (!reply) {
        emit cloudEQListFailed(-1, kNotCreated, tag);
        return nullptr;
    }
    reply->setProperty("requestPageIndex", tag);
    answerWith(reply, &EqApi::handleCloudEQListResponse);
    return reply;
}

// The three numbers are stored on the reply as well as sent, because both outcome signals repeat
// them and the handler does not take them from the answer. The cast to CloudEQOperation does not
// check that operate is one of the named values.
QNetworkReply *EqApi::operateCloudEQ(int cloudId, int operate, int status)
{
    const FormFields fields = {
        {QStringLiteral("cloud_id"), QString::number(cloudId)},
        {QStringLiteral("operate"), QString::number(operate)},
        {QStringLiteral("status"), QString::number(status)},
    };
    QNetworkReply *reply = postForm(QStringLiteral("home/cloud/cloudOperate"), fields);
    if (!reply) {
        emit cloudEQOperateFailed(CloudEQOperation(operate), status, cloudId, -1, kNotCreated);
        return nullptr;
    }
    reply->setProperty("cloud_id", cloudId);
    reply->setProperty("operation", operate);
    reply->setProperty("status", status);
    answerWith(reply, &EqApi::handleCloudEQOperateResponse);
    return reply;
}

QNetworkReply *EqApi::requestDownloadList()
{
    QNetworkReply *reply = postForm(QStringLiteral("home/cloud/downloadList"), {}, timings.downloadListTimeoutMs);
    if (!reply) {
        emit downloadListFailed(-1, kNotCreated);
        return nullptr;
    }
    answerWith(reply, &EqApi::handleDownloadListResponse);
    return reply;
}

QNetworkReply *EqApi::deleteDownloadRecord(int cloudId)
{
    QNetworkReply *reply =
        postForm(QStringLiteral("home/cloud/downloadDel"), {{QStringLiteral("cloud_id"), QString::number(cloudId)}});
    if (!reply) {
        emit downloadRecordDeleteFailed(-1, kNotCreated);
        return nullptr;
    }
    // The id is kept for the success signal; the failure signal carries only code and message.
    reply->setProperty("cloud_id", cloudId);
    answerWith(reply, &EqApi::handleDeleteDownloadResponse);
    return reply;
}

QNetworkReply *EqApi::deleteCloudEQ(int cloudId)
{
    QNetworkReply *reply =
        postForm(QStringLiteral("home/cloud/cloudDel"), {{QStringLiteral("cloud_id"), QString::number(cloudId)}});
    if (!reply) {
        emit cloudEQDeleteFailed(-1, kNotCreated);
        return nullptr;
    }
    reply->setProperty("cloud_id", cloudId);
    answerWith(reply, &EqApi::handleDeleteCloudEQResponse);
    return reply;
}

void EqApi::handleEQEffectsResponse()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // A reply that is no longer the current one is discarded without a signal. It never reaches
    // acceptReply, which would schedule its deletion, so that is done here.
    if (reply != m_soundListReply) {
        reply->deleteLater();
        return;
    }
    // Cleared before any signal goes out: a listener that asks for another list from its slot then
    // starts a fresh request and does not abort the reply being handled here.
    m_soundListReply.clear();
    QString pid = reply->property("eqSoundListPid").toString().trimmed();
    // Listeners get the trimmed pid, with "1" standing for an empty one: " 2 " is reported as "2".
    if (pid.isEmpty())
        pid = QStringLiteral("1");
    ApiResult r;
    // The lambda runs inside acceptReply, so eqEffectsFailed comes after a possible tokenInvalid
    // and before a possible networkError.
    if (acceptReply(&r, [this, pid](int c, const QString &m) { emit eqEffectsFailed(c, m, pid); }))
        emit eqEffectsReceived(records<EQEffect>(dataArray(r.data)), pid);
}

void EqApi::handleEQCategoriesResponse()
{
    ApiResult r;
    if (acceptReply(&r, [this](int c, const QString &m) { emit eqCategoriesFailed(c, m); }))
        emit eqCategoriesReceived(records<EQCategory>(dataArray(r.data)));
}

void EqApi::handleGameTypesResponse()
{
    ApiResult r;
    if (acceptReply(&r, [this](int c, const QString &m) { emit gameTypesFailed(c, m); }))
        emit gameTypesReceived(records<EQCategory>(dataArray(r.data)));
}

// The guard lives until the method ends, so the upload reply stays set during either signal. The
// former value then returns, which also covers a handler run from within another.
void EqApi::handleCloudEQUploadResponse()
{
    // Uploads in flight answer in any order: listeners tell them apart by reply.
    const QScopedValueRollback answering(m_answeredUploadRequest, qobject_cast<QNetworkReply *>(sender()));
    ApiResult r;
    if (acceptReply(&r, [this](int c, const QString &m) { emit cloudEQUploadFailed(c, m); }))
        emit cloudEQUploaded();
}

void EqApi::handleCloudEQListResponse()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    int tag = reply->property("requestPageIndex").toInt();
    // Tags of 0 or less, as from listType 0 with page 0 and no share filter, are reported as 1.
    if (tag <= 0)
        tag = 1;
    ApiResult r;
    if (!acceptReply(&r, [this, tag](int c, const QString &m) { emit cloudEQListFailed(c, m, tag); }))
        return;
    QList<CloudEQItem> items;
    int total = 0;
    // If data is not an object, the answer still counts as received, with no items and a total of
    // 0.
    if (r.data.isObject()) {
        const QJsonObject data = r.data.toObject();
        items = records<CloudEQItem>(data.value(QStringLiteral("allData")).toArray());
        const QJsonValue pageInfo = data.value(QStringLiteral("pageInfo"));
        if (pageInfo.isObject()) {
            const QJsonObject info = pageInfo.toObject();
            const QJsonValue t = info.value(QStringLiteral("total"));
            // A total that is present wins, even if it is 0. Otherwise it is estimated as full
            // pages, so 3 pages of 20 give 60 although the last page may hold fewer. Without
            // pageInfo it stays 0.
            if (!t.isUndefined() && !t.isNull())
                total = jsonValueToDecimalInt(t);
            else
                total = pagesTimesSize(jsonValueToDecimalInt(info.value(QStringLiteral("pageCount"))),
                                       jsonValueToDecimalInt(info.value(QStringLiteral("pageSize"))));
        }
    }
    emit cloudEQListReceived(items, total, tag);
}

void EqApi::handleCloudEQOperateResponse()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // Read ahead of acceptReply because the failure lambda captures these values by copy.
    const auto operation = CloudEQOperation(reply->property("operation").toInt());
    const int status = reply->property("status").toInt();
    const int id = reply->property("cloud_id").toInt();
    ApiResult r;
    if (acceptReply(&r, [=, this](int c, const QString &m) { emit cloudEQOperateFailed(operation, status, id, c, m); }))
        emit cloudEQOperated(operation, status, id);
}

void EqApi::handleDownloadListResponse()
{
    ApiResult r;
    if (acceptReply(&r, [this](int c, const QString &m) { emit downloadListFailed(c, m); }))
        emit downloadListReceived(records<CloudEQItem>(dataArray(r.data)));
}

void EqApi::handleDeleteDownloadResponse()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // The id comes from the request, so the answer need not repeat it for listeners to know which
    // record is gone.
    const int id = reply->property("cloud_id").toInt();
    ApiResult r;
    if (acceptReply(&r, [this](int c, const QString &m) { emit downloadRecordDeleteFailed(c, m); }))
        emit downloadRecordDeleted(id);
}

void EqApi::handleDeleteCloudEQResponse()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    const int id = reply->property("cloud_id").toInt();
    ApiResult r;
    if (acceptReply(&r, [this](int c, const QString &m) { emit cloudEQDeleteFailed(c, m); }))
        emit cloudEQDeleted(id);
}

} // namespace EarphoneApi
