#pragma once

#include <QString>
#include <QWidget>

class ClickableLabel;
class QPushButton;

// A 16-pixel action bar for one downloaded preset: preview, share and
// delete on the left, apply on the right. Only its meta-type registration
// creates one; the download cards offer the same actions.
class CloudDownloadBottomBar : public QWidget
{
    Q_OBJECT

public:
    explicit CloudDownloadBottomBar(QWidget *parent = nullptr);

    ClickableLabel *previewIcon() const { return m_previewIcon; }
    ClickableLabel *shareText() const { return m_shareText; }
    ClickableLabel *deleteIcon() const { return m_deleteIcon; }
    QPushButton *applyButton() const { return m_apply; }
    ClickableLabel *previewText() const { return m_previewText; }

signals:
    void previewRequested();
    void shareCodeRequested(QString shareCode);
    void deleteRequested(int cloudId);
    void applyRequested(int cloudId);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();

    ClickableLabel *m_previewIcon = nullptr;
    ClickableLabel *m_shareIcon = nullptr;
    ClickableLabel *m_deleteIcon = nullptr;
    ClickableLabel *m_previewText = nullptr;
    ClickableLabel *m_shareText = nullptr;
    ClickableLabel *m_deleteText = nullptr;
    QPushButton *m_apply = nullptr;
    QString m_shareCode;
    int m_cloudId = 0;
    bool m_applied = false;
};

Q_DECLARE_METATYPE(CloudDownloadBottomBar *)
