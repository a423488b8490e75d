#pragma once

#include "api/CloudEQItem.h"
#include "cloud/page/CloudPreviewBands.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>

class CustomClickableLabel;
class EQCurveEditor;
class EQCloudSharingContent;
class QDialog;
class QLabel;
class QNetworkAccessManager;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The cloud page's preview of one preset: title, author and avatar,
// description, tags, counters, share code and the curve with its scales,
// shown modally over the dimmed window. Built once, refilled per preview;
// the dialog has no Qt parent and is deleted with this object.
class CloudPreviewPopup : public QObject
{
    Q_OBJECT

public:
    explicit CloudPreviewPopup(EQCloudSharingContent *page);
    ~CloudPreviewPopup() override;

    QDialog *dialog() const { return m_dialog; }
    // Fills the popup and runs it modally; returns when it is closed.
    void open(const EarphoneApi::CloudEQItem &item);
    void close();
    void retranslateUi();

    QLabel *titleLabel() const { return m_title; }
    QLabel *authorLabel() const { return m_author; }
    QLabel *avatarLabel() const { return m_avatar; }
    // The avatar download of the shown preview, while it runs.
    QNetworkReply *avatarReply() const { return m_avatarReply; }
    QLabel *primaryTag() const { return m_tag1; }
    QLabel *secondaryTag() const { return m_tag2; }
    QLabel *downloadCount() const { return m_downloadCount; }
    CustomClickableLabel *shareCodeIcon() const { return m_shareCodeIcon; }
    EQCurveEditor *curve() const { return m_curve; }
    QPushButton *exitButton() const { return m_exit; }
    QWidget *xStrip() const { return m_xStrip; }
    int scaleCount() const { return m_scaleCount; }
    const CloudPreviewBands &bands() const { return m_bands; }

private:
    void build();
    void fill(const EarphoneApi::CloudEQItem &item);
    void setAvatar(const QString &address);
    void showRoundAvatar(const QPixmap &pixmap);
    void abortAvatar();
    void copyShareCode();

    EQCloudSharingContent *m_page = nullptr;
    QDialog *m_dialog = nullptr;
    QWidget *m_panel = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_author = nullptr;
    QLabel *m_avatar = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_tag1 = nullptr;
    QLabel *m_tag2 = nullptr;
    QLabel *m_downloadIcon = nullptr;
    QLabel *m_likeIcon = nullptr;
    QLabel *m_collectIcon = nullptr;
    QLabel *m_downloadCount = nullptr;
    QLabel *m_likeCount = nullptr;
    QLabel *m_collectCount = nullptr;
    CustomClickableLabel *m_shareCodeIcon = nullptr;
    QLabel *m_shareCodeText = nullptr;
    EQCurveEditor *m_curve = nullptr;
    QWidget *m_yStrip = nullptr;
    QWidget *m_xStrip = nullptr;
    QPushButton *m_exit = nullptr;
    QString m_shareCode;
    QString m_avatarAddress;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_avatarReply;
    int m_scaleCount = 0;
    CloudPreviewBands m_bands;
};
