#pragma once

#include "pages/guide/GuideLimits.h"
#include "net/TransferLimits.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class CustomizeWindowIconButton;
class QFrame;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The usage guide's body: it downloads the guide page, picks the pictures'
// addresses out of the HTML, downloads them and shows them one below the
// other, each as soon as it is decoded. Until the first one and after a
// failure a status panel stands in their place.
class InstructionGuideContent : public QWidget
{
public:
    enum class State { Loading, Shown, Failed };

    InstructionGuideContent(const QUrl &url, QWidget *owner, InstructionGuideTimings timings = {});
    ~InstructionGuideContent() override;

    void startLoading();
    void abortAll();
    // Heights follow the dialog's height.
    void fitToHeight(int dialogHeight);

    State state() const { return m_state; }
    int pendingCount() const { return m_pendingCount; }
    // Pixels of the pictures kept for the page, all of them already scaled.
    qint64 heldPixels() const { return m_heldPixels; }
    QList<QLabel *> pictureLabels() const;
    QLabel *statusLabel() const { return m_statusLabel; }
    QPushButton *retryButton() const { return m_retryButton; }
    QWidget *statusPanel() const { return m_statusPanel; }
    QScrollArea *scrollArea() const { return m_scrollArea; }
    QWidget *picturesBox() const { return m_picturesBox; }
    QFrame *bodyFrame() const { return m_bodyFrame; }
    CustomizeWindowIconButton *minimizeButton() const { return m_minimizeButton; }
    CustomizeWindowIconButton *maximizeButton() const { return m_maximizeButton; }
    CustomizeWindowIconButton *closeButton() const { return m_closeButton; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildUi();
    QNetworkReply *fetch(const QUrl &url, qint64 maxBytes, TransferKind kind);
    void onPageFinished();
    void fetchPictures(const QList<QUrl> &urls);
    void startDownloads();
    void onPictureFinished(QNetworkReply *reply, int index);
    void admitInOrder();
    void onPictureDecoded(int index, const QImage &image);
    void settleOne();
    void showPicture(int index);
    void clearPictures();
    void enterFailedState();
    void retranslate();

    QUrl m_pageUrl;
    QPointer<QWidget> m_owner;
    InstructionGuideTimings m_timings;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_pageReply;
    // One picture of the page, in document order: downloaded, its header
    // read, then admitted to the page's budget in that order and decoded on
    // a worker.
    struct Picture
    {
        enum class Stage { Waiting, Downloading, Downloaded, Decoding, Settled };
        QUrl url;
        Stage stage = Stage::Waiting;
        QByteArray bytes;
        QSize shown;
    };
    QList<QNetworkReply *> m_imageReplies;
    QList<Picture> m_queue;
    QList<QFuture<QImage>> m_decodes;
    int m_nextDownload = 0;
    int m_nextAdmission = 0;
    int m_busy = 0; // downloading, or held until decoded or refused
    int m_round = 0;
    QList<QPixmap> m_pictures;
    QByteArray m_loaded;
    qint64 m_heldPixels = 0;
    int m_pendingCount = 0;
    QFrame *m_bodyFrame = nullptr;
    QWidget *m_statusPanel = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_retryButton = nullptr;
    CustomizeWindowIconButton *m_minimizeButton = nullptr;
    CustomizeWindowIconButton *m_maximizeButton = nullptr;
    CustomizeWindowIconButton *m_closeButton = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_picturesBox = nullptr;
    QVBoxLayout *m_picturesLayout = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
    QWidget *m_titleBar = nullptr;
    QWidget *m_titleSpacer = nullptr;
    QLabel *m_titleLabel = nullptr;
    int m_picturesHeight = 0;
    State m_state = State::Loading;
};
