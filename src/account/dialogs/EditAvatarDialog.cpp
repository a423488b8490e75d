/*
 * Lets the user pick a local picture as avatar and previews it in a round frame. The constructor
 * builds the widgets, then shows the current avatar, which may be a local file or a download that
 * arrives later. A picked path goes through validateImageFile() before it becomes selectedFile,
 * and only then can the dialog be confirmed. Nothing here uploads the picture.
 */
#include "account/dialogs/EditAvatarDialog.h"

#include "account/profile/AvatarSource.h"
#include "net/BoundedNetworkAccessManager.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "ui/widgets/PaintHelpers.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString qobjectText(const char *source)
{
    // These texts are looked up in the "QObject" context, not in the class context that tr() uses,
    // so their translations must be filed there.
    return QCoreApplication::translate("QObject", source);
}

// Returns false in every case, so a check can refuse and return in one statement. Without a parent
// no message box appears and the caller gets only the result.
bool refuse(QWidget *parent, const char *message)
{
    if (parent)
        QMessageBox::warning(parent, qobjectText("选择图片"), qobjectText(message), QMessageBox::Ok);
    return false;
}

QString buttonStyle(const QString &background, const QString &pressed, const QString &extra)
{
    // The multi-argument arg() fills all places in one pass, so a percent sign inside a value is
    // not taken for a place. The extra rules come last.
    return QStringLiteral("QPushButton {  background: %1;  border-radius: 6.66667px;  border: none;  color: #FFFFFF;"
                          "  font-family: %2;  font-weight: 400;  font-size: 12px;  line-height: 17px;}"
                          "QPushButton:pressed { background: %3; }%4")
        .arg(background, uiFontFamilyList(), pressed, extra);
}

} // namespace

// The cheap checks run first, so a file that is too large is never decoded. The picture is written
// only on success and may be null when the caller needs just the verdict.
bool validateImageFile(const QString &path, QWidget *parent, QPixmap *picture)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return refuse(parent, "无法读取该图片文件");
    // A file of exactly the limit passes.
    if (info.size() > EditAvatarDialog::kMaxFileBytes)
        return refuse(parent, "文件大小不能超过 2MB");
    // Lower-cased, so "A.PNG" passes as well.
    const QString suffix = info.suffix().toLower();
    if (suffix != QLatin1String("jpg") && suffix != QLatin1String("jpeg") && suffix != QLatin1String("png"))
        return refuse(parent, "请选择 JPG 或 PNG 格式的图片");
    // The suffix proves nothing about the content; only a successful load shows that the file is a
    // picture.
    const QPixmap loaded(path);
    if (loaded.isNull())
        return refuse(parent, "无法读取该图片文件");
    if (picture)
        *picture = loaded;
    return true;
}

EditAvatarDialog::EditAvatarDialog(const QString &currentAvatar, QWidget *parent)
    : QDialog(parent)
    , currentAvatarUrl(currentAvatar.trimmed())
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setFixedSize(364, 243);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QDialog { background: #000000; border-radius: 6.66667px; }"));
    // This has to come first: the two steps after it use previewLabel and confirmButton.
    buildUi();
    loadCurrentAvatar();
    // Nothing is picked yet, so the button starts disabled; setSelectedFile() enables it.
    confirmButton->setEnabled(!selectedFile.isEmpty());
    applyMask();
}

void EditAvatarDialog::buildUi()
{
    auto *title = new QLabel(tr("修改头像"), this);
    title->setFixedHeight(21);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #E4E4E4; font-family: %1; font-weight: 400; font-size: 16px;"
                                        " line-height: 22px;")
                             .arg(uiFontFamilyList()));

    auto *holder = new QWidget(this);
    holder->setFixedSize(80, 80);
    auto *holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    previewLabel = new CustomClickableLabel(holder, true);
    previewLabel->setFixedSize(kPreviewSize, kPreviewSize);
    previewLabel->setCursor(Qt::PointingHandCursor);
    previewLabel->setAlignment(Qt::AlignCenter);
    previewLabel->setScaledContents(false);
    previewLabel->setAttribute(Qt::WA_TranslucentBackground);
    holderLayout->addStretch();
    holderLayout->addWidget(previewLabel);
    holderLayout->addStretch();

    hintLabel = new QLabel(tr("支持JPG，PNG格式，文件大小不超过2MB"), this);
    hintLabel->setFixedHeight(21);
    hintLabel->setAlignment(Qt::AlignCenter);
    hintLabel->setWordWrap(false);
    hintLabel->setStyleSheet(QStringLiteral("color: #E4E4E4; font-family: %1; font-weight: 400; font-size: 14px;"
                                            " line-height: 20px;")
                                 .arg(uiFontFamilyList()));

    cancelButton = new QPushButton(tr("取消"), this);
    confirmButton = new QPushButton(tr("确定"), this);
    for (QPushButton *b : {cancelButton, confirmButton}) {
        b->setFixedSize(112, 33);
        b->setCursor(Qt::PointingHandCursor);
    }
    cancelButton->setStyleSheet(buttonStyle(QStringLiteral("#555555"), QStringLiteral("#4A4A4A"), QString()));
    confirmButton->setStyleSheet(buttonStyle(
        QStringLiteral("qlineargradient(x1:0, y1:1, x2:1, y2:0, stop:0.1471 #6532CB, stop:0.8934 #410290)"),
        QStringLiteral("qlineargradient(x1:0, y1:1, x2:1, y2:0, stop:0.1471 #5A2DB5, stop:0.8934 #39027F)"),
        QStringLiteral("QPushButton:disabled { background: #3A3A3A; color: #777777; }")));

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(16);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(confirmButton);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 24);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addSpacing(16);
    layout->addWidget(holder, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(hintLabel);
    layout->addSpacing(20);
    layout->addLayout(buttons);

    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // accept() only closes the dialog with its result; the choice stays in selectedFile.
    connect(confirmButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(previewLabel, &CustomClickableLabel::clicked, this, &EditAvatarDialog::pickAnotherFile);
}

void EditAvatarDialog::showPreview(const QPixmap &picture)
{
    const double ratio = previewLabel ? previewLabel->devicePixelRatioF() : 1.0;
    // A null picture stands for the default avatar, so callers can pass on a failed load as it is.
    const QPixmap source = picture.isNull() ? QPixmap(AvatarSource::defaultAvatarPath()) : picture;
    if (previewLabel)
        previewLabel->setPixmap(AvatarSource::makeRoundPixmap(source, kPreviewSize, ratio));
}

void EditAvatarDialog::loadCurrentAvatar()
{
    if (currentAvatarUrl.isEmpty()) {
        showPreview(QPixmap());
        return;
    }
    if (!AvatarSource::isRemote(currentAvatarUrl)) {
        showPreview(AvatarSource::loadLocal(currentAvatarUrl));
        return;
    }
    // The default avatar shows during the download and stays if that yields no picture.
    showPreview(QPixmap());
    auto *network = new BoundedNetworkAccessManager(TransferKind::Picture, this);
    QNetworkReply *reply = AvatarSource::fetch(network, currentAvatarUrl);
    // With the dialog as context, the handler does not run once the dialog is gone.
    connect(reply, &QNetworkReply::finished, this, [this, network, reply] {
        // Deleted later because this code runs inside a signal of the reply, which still has to
        // return.
        network->deleteLater();
        reply->deleteLater();
        // Asks for physical pixels, rounded up so the picture is never too small: a side of 50 at
        // a ratio of 1.25 is 62.5, so 63. Ratios below 1 count as 1.
        const int side = int(std::ceil(kPreviewSize * qMax<qreal>(1.0, devicePixelRatioF())));
        AvatarSource::readPicture(reply, QSize(side, side), this, [this](const QPixmap &picture) {
            // A picked file wins over the avatar that was shown before it.
            if (!picture.isNull() && selectedFile.isEmpty())
                showPreview(picture);
        });
    });
}

QString EditAvatarDialog::chooseImageFile(QWidget *parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, qobjectText("选择图片"), QString(),
                                                      qobjectText("PNG (*.png);;JPG (*.jpg *.jpeg)"));
    // A cancelled chooser and a refused file both give an empty path; the refusal has already been
    // shown if there is a parent.
    if (path.isEmpty() || !validateImageFile(path, parent))
        return QString();
    return path;
}

void EditAvatarDialog::setSelectedFile(const QString &path)
{
    if (path.trimmed().isEmpty())
        return;
    QPixmap picture;
    // A refused file leaves the earlier selection and its preview as they were. A path from
    // chooseImageFile() is checked a second time here, which also delivers the decoded picture.
    if (!validateImageFile(path, this, &picture))
        return;
    // From here on, a download of the old avatar that finishes late no longer replaces the
    // preview.
    selectedFile = path;
    showPreview(picture);
    confirmButton->setEnabled(!selectedFile.isEmpty());
}

void EditAvatarDialog::pickAnotherFile()
{
    // A cancelled chooser gives an empty path, which keeps the selection.
    setSelectedFile(chooseImageFile(this));
}

void EditAvatarDialog::applyMask()
{
    QPainterPath path;
    // The same radius as in the dialog's style sheet, so the mask and the painted corners agree.
    path.addRoundedRect(QRectF(rect()), 6.66667, 6.66667);
    // A region has whole pixels only, hence the integer polygon; the cut corners are not
    // antialiased.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void EditAvatarDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A mask does not follow the window's size, so it is built again from the new rect().
    applyMask();
}
