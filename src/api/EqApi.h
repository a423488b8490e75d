/*
 * Declares the client that sends equalizer requests and reports their outcomes through signals.
 * Request methods return the reply object itself; parsed records, or an error code with a message,
 * arrive in a received or failed signal. Several signals repeat part of the request, such as the
 * pid, page index or cloud id, because requests can overlap and a listener must know which one was
 * answered.
 */
#pragma once

#include "api/ApiManager.h"
#include "api/CloudEQItem.h"
#include "api/CloudEQOperation.h"
#include "api/EQCategory.h"
#include "api/EQEffect.h"

#include <QList>
#include <QPointer>
#include <QStringList>

namespace EarphoneApi {

// Equalizer content: official presets, game types and cloud sharing.
class EqApi : public ApiManager
{
    Q_OBJECT

public:
    explicit EqApi(QObject *parent = nullptr);

    QNetworkReply *requestEQEffects(const QString &pid);
    QNetworkReply *requestGameTypes(const QString &pid);
    QNetworkReply *uploadCloudEQ(const QString &name, const QString &desc, const QString &uid, const QString &pid,
                                 const QString &cate_id, const QStringList &freq, const QStringList &q,
                                 const QStringList &sound, const QStringList &type, int main_gain);
    // By the formula given for cloudListTag, listType 2 with share sent and page 3 gives (2 + 10)
    // x 1000 + 3 = 12003. Page indexes from 1000 up would run into the numbers of the next
    // listType.
    QNetworkReply *requestCloudEQList(const QString &pid, int listType, int share, const QString &orderBy,
                                      const QString &keyword, int pageIndex, int pageSize);
    QNetworkReply *operateCloudEQ(int cloudId, int operate, int status);
    QNetworkReply *requestDownloadList();
    QNetworkReply *deleteDownloadRecord(int cloudId);
    QNetworkReply *deleteCloudEQ(int cloudId);

    // Tag of a list reply: (listType, plus 10 when share is sent) x 1000 + pageIndex.
    static int cloudListTag(int listType, int share, int pageIndex);

signals:
    // Signal types are spelled with their full namespace because moc records them as text, and
    // string-based or queued connections look them up by that text.
    void eqEffectsReceived(const QList<EarphoneApi::EQEffect> &effects, const QString &requestPid);
    void eqEffectsFailed(int errorCode, const QString &message, const QString &requestPid);
    void eqCategoriesReceived(const QList<EarphoneApi::EQCategory> &categories);
    void eqCategoriesFailed(int errorCode, const QString &message);
    void gameTypesReceived(const QList<EarphoneApi::EQCategory> &gameTypes);
    void gameTypesFailed(int errorCode, const QString &message);
    void cloudEQUploaded();
    void cloudEQUploadFailed(int errorCode, const QString &message);
    void cloudEQListReceived(const QList<EarphoneApi::CloudEQItem> &items, int totalCount, int requestPageIndex);
    void cloudEQListFailed(int errorCode, const QString &message, int requestPageIndex);
    // Operation, status and cloud id come back together, so a listener can update the affected
    // entry without remembering what it asked for.
    void cloudEQOperated(EarphoneApi::CloudEQOperation operation, int status, int cloud_id);
    void cloudEQOperateFailed(EarphoneApi::CloudEQOperation operation, int status, int cloud_id, int errorCode,
                              const QString &message);
    void downloadListReceived(const QList<EarphoneApi::CloudEQItem> &items);
    void downloadListFailed(int errorCode, const QString &message);
    void downloadRecordDeleted(int cloud_id);
    void downloadRecordDeleteFailed(int errorCode, const QString &message);
    void cloudEQDeleted(int cloud_id);
    void cloudEQDeleteFailed(int errorCode, const QString &message);

public slots:
    // The handlers take no arguments, which lets QNetworkReply::finished connect to them directly.
    void handleEQEffectsResponse();
    void handleEQCategoriesResponse();
    void handleGameTypesResponse();
    void handleCloudEQUploadResponse();
    void handleCloudEQListResponse();
    void handleCloudEQOperateResponse();
    void handleDownloadListResponse();
    void handleDeleteDownloadResponse();
    void handleDeleteCloudEQResponse();

    // The upload reply whose answer cloudEQUploaded or cloudEQUploadFailed
    // is emitting; null at any other time, and for an upload that failed
    // before it was sent.
    QNetworkReply *answeredUploadRequest() const { return m_answeredUploadRequest; }

private:
    // Plain observer pointer; the reply is not owned through it.
    QNetworkReply *m_answeredUploadRequest = nullptr;
    // A QPointer turns null by itself once the reply is deleted, so a finished and deleted reply
    // cannot be reached through it.
    QPointer<QNetworkReply> m_soundListReply;
};

} // namespace EarphoneApi
