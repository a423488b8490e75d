/*
 * Loads a guide page over the network and shows its pictures one below the other in a scroll area.
 * startLoading fetches the HTML, onPageFinished takes the picture addresses from it, and each
 * picture then passes through download, admission against a pixel budget, decoding and display.
 * Downloads and decodes finish in any order, so a picture is known by its index in the page
 * throughout, and m_round tells results of an earlier load apart. The handlers share the queue and
 * its counters without locks, so they must all run on the widget's thread.
 */
#include "pages/guide/InstructionGuideContent.h"

#include "ui/widgets/CustomizeWindowIconButton.h"
#include "ui/widgets/PaintHelpers.h"
#include "pages/guide/GuidePictures.h"
#include "net/BoundedNetworkAccessManager.h"
#include "ui/net/ServicePicture.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int kPictureWidth = 716;
constexpr int kBodyHeight = 522;

// The context string is part of the lookup key: a text filed in the translations under another
// context would stay untranslated.
QString guideText(const char *source)
{
    return QCoreApplication::translate("MoreSettingsContent", source);
}

} // namespace

InstructionGuideContent::InstructionGuideContent(const QUrl &url, QWidget *owner, InstructionGuideTimings timings)
    : QWidget(owner), m_pageUrl(url), m_owner(owner), m_timings(timings),
      m_network(new BoundedNetworkAccessManager(TransferKind::Picture, this))
{
    // The body sizes follow from this minimum: 772 less the side margins 28 and 8 leaves 736, and
    // 636 less the margins 24 and 38, the title's 24 and the spacer's 28 leaves kBodyHeight, 522.
    setMinimumSize(772, 636);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    buildUi();
    retranslate();
    // Comes last because it writes to the label, button and panels that buildUi creates; the first
    // request thus goes out during construction.
    startLoading();
}

InstructionGuideContent::~InstructionGuideContent()
{
    // The reply handlers use members that are gone once destruction moves on, so replies are
    // disconnected and stopped while those still exist.
    abortAll();
}

void InstructionGuideContent::buildUi()
{
    const QString fonts = uiFontFamilyList();
    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(28, 24, 8, 38);
    m_mainLayout->setSpacing(0);

    m_titleBar = new QWidget(this);
    m_titleBar->setFixedHeight(24);
    auto *grid = new QGridLayout(m_titleBar);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_titleLabel = new QLabel(m_titleBar);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; background: transparent; border: none; "
                                               "font-family: %1; font-size: 14px; font-weight: 400; }")
                                    .arg(fonts));
    auto *buttons = new QWidget(m_titleBar);
    auto *bh = new QHBoxLayout(buttons);
    bh->setContentsMargins(0, 0, 0, 0);
    bh->setSpacing(10);
    m_minimizeButton = new CustomizeWindowIconButton(CustomizeWindowIconButton::Minimize, buttons);
    m_maximizeButton = new CustomizeWindowIconButton(CustomizeWindowIconButton::Maximize, buttons);
    m_closeButton = new CustomizeWindowIconButton(CustomizeWindowIconButton::Close, buttons);
    bh->addWidget(m_minimizeButton);
    bh->addWidget(m_maximizeButton);
    bh->addWidget(m_closeButton);
    grid->addWidget(m_titleLabel, 0, 0);
    // Title and buttons share one grid cell, so the title is centred over the full width and the
    // buttons do not push it aside.
    grid->addWidget(buttons, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        // The click does nothing when the owner is gone or is not a QDialog.
        if (auto *dialog = qobject_cast<QDialog *>(m_owner.data()))
            dialog->reject();
    });

    m_titleSpacer = new QWidget(this);
    m_titleSpacer->setFixedHeight(28);
    m_titleSpacer->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);

    m_bodyFrame = new QFrame(this);
    m_bodyFrame->setFixedSize(736, kBodyHeight);
    m_bodyFrame->setStyleSheet(QStringLiteral("QFrame { background: transparent; border: none; }"));
    auto *body = new QVBoxLayout(m_bodyFrame);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    m_statusPanel = new QWidget(m_bodyFrame);
    m_statusPanel->setFixedSize(kPictureWidth, kBodyHeight);
    m_statusPanel->setAttribute(Qt::WA_StyledBackground);
    m_statusPanel->setStyleSheet(QStringLiteral("background: #FFFFFF; border: none;"));
    auto *status = new QVBoxLayout(m_statusPanel);
    status->setContentsMargins(24, 24, 24, 24);
    status->setSpacing(16);
    m_statusLabel = new QLabel(m_statusPanel);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setStyleSheet(QStringLiteral("QLabel { color: #888A9E; background: transparent; border: none; "
                                                "font-family: %1; font-size: 14px; font-weight: 400; }")
                                     .arg(fonts));
    m_retryButton = new QPushButton(m_statusPanel);
    m_retryButton->setFixedSize(96, 32);
    m_retryButton->setCursor(Qt::PointingHandCursor);
    m_retryButton->setFocusPolicy(Qt::NoFocus);
    m_retryButton->setStyleSheet(
        QStringLiteral("QPushButton { background: #EA1939; border: none; border-radius: 16px; color: #FFFFFF; "
                       "font-family: %1; font-size: 12px; font-weight: 400; padding: 0px; }"
                       "QPushButton:hover { background: #F02B48; }QPushButton:pressed { background: #D91634; }")
            .arg(fonts));
    status->addStretch();
    status->addWidget(m_statusLabel, 0, Qt::AlignHCenter);
    status->addWidget(m_retryButton, 0, Qt::AlignHCenter);
    status->addStretch();
    connect(m_retryButton, &QPushButton::clicked, this, [this] { startLoading(); });

    m_scrollArea = new QScrollArea(m_bodyFrame);
    m_scrollArea->setFixedSize(736, kBodyHeight);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // The box's size is set by hand in showPicture, clearPictures and fitToHeight, so the scroll
    // area must not resize it.
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->viewport()->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    m_scrollArea->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; border: none; }QScrollArea > QWidget > QWidget { background: "
        "transparent; }QScrollBar:vertical { background: transparent; width: 4px; margin: 0px; }"
        "QScrollBar::handle:vertical { background: rgba(136, 138, 158, 0.65); border-radius: 2px; min-height: "
        "24px; }QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    // Made without a parent because setWidget hands its ownership to the scroll area.
    m_picturesBox = new QWidget();
    m_picturesBox->setAttribute(Qt::WA_StyledBackground);
    m_picturesBox->setStyleSheet(QStringLiteral("background: #FFFFFF; border: none;"));
    m_picturesBox->setFixedSize(kPictureWidth, kBodyHeight);
    m_picturesLayout = new QVBoxLayout(m_picturesBox);
    m_picturesLayout->setContentsMargins(0, 0, 0, 0);
    m_picturesLayout->setSpacing(0);
    // Keeps the layout from imposing its own size limits on the box, whose fixed size is managed
    // by hand.
    m_picturesLayout->setSizeConstraint(QLayout::SetNoConstraint);
    m_scrollArea->setWidget(m_picturesBox);
    // Panel and scroll area sit in the same layout but are shown in turn; whoever shows one must
    // hide the other, or they would compete for the fixed body height.
    body->addWidget(m_statusPanel, 0, Qt::AlignLeft | Qt::AlignTop);
    body->addWidget(m_scrollArea, 0, Qt::AlignLeft | Qt::AlignTop);

    m_mainLayout->addWidget(m_titleBar);
    m_mainLayout->addWidget(m_titleSpacer);
    m_mainLayout->addWidget(m_bodyFrame, 0, Qt::AlignHCenter | Qt::AlignTop);
}

void InstructionGuideContent::retranslate()
{
    m_titleLabel->setText(guideText("使用  说明"));
    m_retryButton->setText(guideText("重试"));
    // While pictures are shown this writes the loading text too, which stays unseen on the hidden
    // panel.
    m_statusLabel->setText(guideText(m_state == State::Failed ? "加载失败" : "加载中"));
}

void InstructionGuideContent::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

QNetworkReply *InstructionGuideContent::fetch(const QUrl &url, qint64 maxBytes, TransferKind kind)
{
    QNetworkRequest request(url);
    request.setAttribute(BoundedNetworkAccessManager::TransferKindAttribute, int(kind));
    request.setTransferTimeout(m_timings.transferTimeoutMs);
    // Every hop is checked: a redirect may only lead to another web address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(GuideLimits::kMaxRedirects);
    request.setAttribute(BoundedNetworkAccessManager::MaxBodyBytesAttribute, maxBytes);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        // The target may be relative, so it is resolved against the current address first. Under
        // this policy the request goes on only after redirectAllowed; an abort ends it with an
        // error, which the finished handlers treat like any failed download.
        if (isGuideFetchable(reply->url().resolved(target)))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    return reply;
}

void InstructionGuideContent::startLoading()
{
    // Old replies and decodes must be cut off before the lists they index are emptied. This also
    // makes the method fit for a retry at any moment.
    abortAll();
    clearPictures();
    m_pictures.clear();
    m_loaded.clear();
    m_heldPixels = 0;
    m_state = State::Loading;
    m_statusLabel->setText(guideText("加载中"));
    m_retryButton->hide();
    m_scrollArea->hide();
    m_statusPanel->show();
    m_pageReply = fetch(m_pageUrl, GuideLimits::kMaxPageBytes, TransferKind::Page);
    connect(m_pageReply.data(), &QNetworkReply::finished, this, [this] { onPageFinished(); });
}

void InstructionGuideContent::onPageFinished()
{
    if (!m_pageReply)
        return;
    QNetworkReply *reply = m_pageReply.data();
    // Cleared before the result is handled, so that a later abortAll does not touch a reply
    // already due for deletion.
    m_pageReply.clear();
    const QByteArray body = reply->readAll();
    // After redirects this is the address that finally answered, which relative picture addresses
    // refer to.
    const QUrl base = reply->url();
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    if (error != QNetworkReply::NoError) {
        enterFailedState();
        return;
    }
    const QList<QUrl> urls = extractGuidePictureUrls(body, base);
    // A page that arrived intact but names no usable picture counts as a failed load.
    if (urls.isEmpty()) {
        enterFailedState();
        return;
    }
    fetchPictures(urls);
}

void InstructionGuideContent::fetchPictures(const QList<QUrl> &urls)
{
    const int n = int(urls.size());
    // Pixmaps, loaded flags and queue all get one slot per address in page order. The slots must
    // not move during a load, since the callbacks hold plain indexes into them.
    m_pictures = QList<QPixmap>(n);
    m_loaded = QByteArray(n, '\0');
    m_heldPixels = 0;
    m_pendingCount = n;
    m_queue.clear();
    for (const QUrl &url : urls) {
        Picture picture;
        picture.url = url;
        m_queue.append(picture);
    }
    m_nextDownload = 0;
    m_nextAdmission = 0;
    m_busy = 0;
    startDownloads();
}

void InstructionGuideContent::startDownloads()
{
    // m_busy counts a picture from its request until it is settled, not just while it downloads.
    // With ten pictures 0 to 3 start; if 2 arrives first it waits for 0 and 1 and keeps its place,
    // so 4 does not start yet. That bounds the encoded bytes waiting in memory.
    while (m_busy < GuideLimits::kMaxPicturesAtOnce && m_nextDownload < m_queue.size()) {
        const int i = m_nextDownload++;
        QNetworkReply *reply = fetch(m_queue.at(i).url, GuideLimits::kMaxPictureBytes, TransferKind::Picture);
        m_queue[i].stage = Picture::Stage::Downloading;
        ++m_busy;
        m_imageReplies.append(reply);
        connect(reply, &QNetworkReply::finished, this, [this, reply, i] { onPictureFinished(reply, i); });
    }
}

// Only the header is read here; what it promises decides whether the
// picture is decoded at all.
void InstructionGuideContent::onPictureFinished(QNetworkReply *reply, int index)
{
    // Taken off the list before deletion is scheduled, so abortAll cannot meet a dangling pointer
    // there.
    m_imageReplies.removeOne(reply);
    reply->deleteLater();
    if (index < 0 || index >= m_queue.size())
        return;
    Picture &picture = m_queue[index];
    // Set for failures as well: empty bytes mark a picture that cannot be shown. If a failed one
    // stayed in Downloading, admission would stop at it and hold back all that follow.
    picture.stage = Picture::Stage::Downloaded;
    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray bytes = reply->readAll();
        const ServicePictureHeader header = ServicePicture::readHeader(bytes, guidePictureLimits());
        if (header.accepted) {
            // Scales the height to the fixed width: 1432 x 3000 is shown 1500 high. A 2000 x 1
            // picture would come to 0, so at least one row is kept. The 64-bit product cannot
            // overflow.
            const qint64 shownHeight = qMax<qint64>(1, qint64(header.size.height()) * kPictureWidth / header.size.width());
            if (shownHeight <= GuideLimits::kMaxShownPictureHeight) {
                picture.bytes = bytes;
                picture.shown = QSize(kPictureWidth, int(shownHeight));
            }
        }
    }
    // Admission goes first because it settles refused pictures, and startDownloads can then fill
    // the places they free.
    admitInOrder();
    startDownloads();
}

// The page's budget goes to the pictures in document order, whichever
// arrives first.
void InstructionGuideContent::admitInOrder()
{
    // Stops at the first picture still downloading. If 1 arrives before 0 it waits, and both are
    // admitted when 0 arrives.
    while (m_nextAdmission < m_queue.size() && m_queue.at(m_nextAdmission).stage == Picture::Stage::Downloaded) {
        const int i = m_nextAdmission++;
        Picture &picture = m_queue[i];
        const qint64 pixels = qint64(picture.shown.width()) * picture.shown.height();
        // A refusal skips one picture only. After heights adding up to 42000, one of 8000 would
        // exceed the 48000 rows and is refused, yet a following one of 5000 still fits.
        if (picture.bytes.isEmpty() || m_heldPixels + pixels > GuideLimits::kMaxShownPixels) {
            picture.bytes.clear();
            picture.stage = Picture::Stage::Settled;
            --m_busy;
            settleOne();
            continue;
        }
        // Reserved before the decode starts, so that several decodes running together cannot
        // exceed the budget between them.
        m_heldPixels += pixels;
        picture.stage = Picture::Stage::Decoding;
        const QFuture<QImage> decoding =
            ServicePicture::decodeLater(picture.bytes, picture.shown, Qt::IgnoreAspectRatio, guidePictureLimits());
        picture.bytes.clear();
        m_decodes.append(decoding);
        // abortAll raises m_round, so a result from an earlier load no longer matches. Without the
        // test its index would reach into a new or emptied queue, and onPictureDecoded does no
        // range check.
        const int round = m_round;
        ServicePicture::whenDecoded(this, decoding, [this, round, i](const QImage &image) {
            if (round == m_round)
                onPictureDecoded(i, image);
        });
    }
}

void InstructionGuideContent::onPictureDecoded(int index, const QImage &image)
{
    Picture &picture = m_queue[index];
    picture.stage = Picture::Stage::Settled;
    --m_busy;
    if (image.isNull()) {
        // A failed decode returns its reservation to pictures not yet admitted; those already
        // refused are not tried again.
        m_heldPixels -= qint64(picture.shown.width()) * picture.shown.height();
    } else {
        // Built here because QPixmap belongs to the GUI thread, while a QImage may be made on
        // another.
        m_pictures[index] = QPixmap::fromImage(image);
        m_loaded[index] = 1;
        showPicture(index);
    }
    // Must follow showPicture: settleOne looks at m_state, and if the only good picture were
    // settled last but not yet shown, the page would be marked as failed.
    settleOne();
    startDownloads();
}

// A picture that failed or missed its deadline is settled as much as one
// shown: the page fails only when none of them could be shown.
void InstructionGuideContent::settleOne()
{
    // Each picture is counted down once, either when admission refuses it or when its decode ends,
    // so zero means that nothing is outstanding.
    if (--m_pendingCount == 0 && m_state != State::Shown)
        enterFailedState();
}

// A picture goes up as soon as it is decoded, in its place in the page: a
// slow one holds up none of the others.
void InstructionGuideContent::showPicture(int index)
{
    const QPixmap &scaled = m_pictures.at(index);
    if (scaled.isNull())
        return;
    // Counts the earlier pictures already on display: if 0 and 2 are up when 4 arrives, it goes in
    // at position 2, and a late 1 then goes in at position 1.
    int position = 0;
    for (int i = 0; i < index; ++i)
        position += m_loaded.at(i) && !m_pictures.at(i).isNull() ? 1 : 0;
    auto *label = new QLabel(m_picturesBox);
    label->setPixmap(scaled);
    label->setFixedSize(kPictureWidth, scaled.height());
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setStyleSheet(QStringLiteral("QLabel { background: #FFFFFF; border: none; }"));
    m_picturesLayout->insertWidget(position, label);
    m_picturesHeight += scaled.height();
    // The box is at least as high as the body, so a short page still has a white background down
    // to the bottom.
    m_picturesBox->setFixedSize(kPictureWidth, qMax(m_picturesHeight, m_bodyFrame->height()));
    // Only the first picture swaps the panels and scrolls to the top; later ones must not throw
    // the reader back.
    if (m_state == State::Shown)
        return;
    m_state = State::Shown;
    m_statusPanel->hide();
    m_scrollArea->show();
    m_scrollArea->verticalScrollBar()->setValue(0);
}

void InstructionGuideContent::clearPictures()
{
    // takeAt passes the layout item to the caller, and deleting it does not delete its widget. The
    // label is hidden at once because deleteLater only acts when control returns to the event
    // loop.
    while (QLayoutItem *item = m_picturesLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_picturesBox->setFixedSize(kPictureWidth, m_bodyFrame ? m_bodyFrame->height() : kBodyHeight);
    m_picturesHeight = 0;
}

void InstructionGuideContent::enterFailedState()
{
    m_state = State::Failed;
    m_statusLabel->setText(guideText("加载失败"));
    m_retryButton->show();
    m_scrollArea->hide();
    m_statusPanel->show();
}

void InstructionGuideContent::abortAll()
{
    if (m_pageReply) {
        QNetworkReply *reply = m_pageReply.data();
        m_pageReply.clear();
        // abort() emits finished before it returns, so without the disconnect onPageFinished would
        // run in the middle of the cleanup and could report a failure. The picture replies below
        // are treated the same way for that reason.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    // The loop works on a copy, so the member list is already empty while replies are being
    // stopped.
    const QList<QNetworkReply *> replies = m_imageReplies;
    m_imageReplies.clear();
    for (QNetworkReply *reply : replies) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    // Queued decodes never start; a running one is ignored when it ends.
    ++m_round;
    for (QFuture<QImage> &decoding : m_decodes)
        decoding.cancel();
    m_decodes.clear();
    m_queue.clear();
    m_busy = 0;
    m_pendingCount = 0;
}

QList<QLabel *> InstructionGuideContent::pictureLabels() const
{
    QList<QLabel *> out;
    // Layout order is page order, so the result lists the pictures shown so far from top to
    // bottom.
    for (int i = 0; i < m_picturesLayout->count(); ++i)
        if (auto *label = qobject_cast<QLabel *>(m_picturesLayout->itemAt(i)->widget()))
            out.append(label);
    return out;
}

void InstructionGuideContent::fitToHeight(int dialogHeight)
{
    if (!m_mainLayout || !m_titleBar || !m_titleSpacer || !m_bodyFrame || dialogHeight <= 0)
        return;
    const QMargins margins = m_mainLayout->contentsMargins();
    // For a dialog height of 900 this gives 900 - 24 - 38 - 24 - 28 = 786; a height of 600 gives
    // 486 and is raised to 522 below.
    int h = qMax(1, dialogHeight - margins.top() - margins.bottom()) - m_titleBar->height() - m_titleSpacer->height();
    h = qMax(h, kBodyHeight);
    m_bodyFrame->setFixedHeight(h);
    m_scrollArea->setFixedHeight(h);
    m_statusPanel->setFixedHeight(h);
    // Pictures taller than the view keep their full height, which is what leaves something to
    // scroll.
    m_picturesBox->setFixedHeight(qMax(h, m_picturesHeight));
}
