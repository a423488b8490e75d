#pragma once

#include <QDialog>
#include <QPixmap>

class CustomClickableLabel;
class QLabel;
class QPushButton;

// Whether `path` is an avatar the service takes: an existing file of at most
// 2 MB, named .jpg, .jpeg or .png (any case), that loads as a picture. With
// a parent, a refused file is explained in a warning box.
bool validateImageFile(const QString &path, QWidget *parent, QPixmap *picture = nullptr);

// Shows the picked picture as a round preview and closes with Accepted; the
// main window uploads selectedFilePath() afterwards.
class EditAvatarDialog : public QDialog
{
    Q_OBJECT
public:
    explicit EditAvatarDialog(const QString &currentAvatarUrl, QWidget *parent = nullptr);

    static constexpr qint64 kMaxFileBytes = 2 * 1024 * 1024;
    static constexpr int kPreviewSize = 72;

    static QString chooseImageFile(QWidget *parent);
    void setSelectedFile(const QString &path);
    QString selectedFilePath() const { return selectedFile; }

    CustomClickableLabel *previewLabel = nullptr;
    QLabel *hintLabel = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *confirmButton = nullptr;
    QString currentAvatarUrl;
    QString selectedFile;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildUi();
    void loadCurrentAvatar();
    void showPreview(const QPixmap &picture);
    void pickAnotherFile();
    void applyMask();
};
