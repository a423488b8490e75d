#pragma once

#include "api/EQCategory.h"
#include "api/EqApi.h"
#include "api/LoginController.h"
#include "eq/EQBandSlot.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class CloudShareCategoryComboBox;
class CloudSharePopupDialog;
class CloudShareUploadButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QNetworkReply;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// What the custom EQ page tells the share dialog about its slots: the
// selected slot (-1 for none), the caption a slot shows, and the ten band
// slots of the curve (nullopt while there is no curve editor).
struct EQShareSource
{
    std::function<int()> selectedSlot;
    std::function<QString(int)> slotName;
    std::function<std::optional<QList<EQBandSlot>>()> bandSlots;
};

// Shares the selected custom slot's curve to the cloud: the modal dialog
// with title, mode, game category and description, its checks, the game
// categories of the connected model, and the upload. One per custom EQ
// page; the page forwards its setters here and shows the toasts asked for.
class EQCloudShareController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDescriptionLimit = 350;

    // `page` is the anchor the dialog is centred on, and the parent.
    explicit EQCloudShareController(QWidget *page);
    ~EQCloudShareController() override;

    void setEqApi(EarphoneApi::EqApi *api);
    void setLoginController(LoginController *controller);
    void setDevicePid(const QString &pid);
    void setShareSource(const EQShareSource &source) { m_source = source; }
    QString devicePid() const { return m_devicePid; }

    void openShareDialog();
    void uploadToCloud();
    void ensureShareCategories();
    void reloadShareCategories();
    void fillCategoryCombo(const QList<EarphoneApi::EQCategory> &categories);
    void fillFallbackCategories();
    bool isCurrentCategoryRequest() const;
    void abortCategoryRequest();
    void showShareStatus(const QString &text);
    void clearStatus();
    void clearStatusUnlessUploading();
    void showUploadError(int code);
    void updateShareDialogLayout();
    void updateStatusArea();
    void retranslateShareDialog();
    // The page's dismissTransientUi: close the dialog and clear its status.
    void dismiss();

    bool isUploadInProgress() const { return m_uploadInProgress; }
    CloudSharePopupDialog *dialog() const { return m_dialog; }
    QPushButton *closeButton() const { return m_closeButton; }
    QLineEdit *titleEditor() const { return m_titleEdit; }
    QPlainTextEdit *descriptionEditor() const { return m_descEdit; }
    QRadioButton *musicButton() const { return m_musicButton; }
    QRadioButton *gameButton() const { return m_gameButton; }
    QRadioButton *otherButton() const { return m_otherButton; }
    QWidget *modePanel() const { return m_modePanel; }
    CloudShareCategoryComboBox *categoryBox() const { return m_categoryBox; }
    QLabel *statusLabel() const { return m_statusLabel; }
    CloudShareUploadButton *uploadButton() const { return m_uploadButton; }

signals:
    // kind: 0 information, 1 success, 2 failure.
    void toastRequested(const QString &text, int kind, int durationMs);

public slots:
    void onGameTypesReceived(const QList<EarphoneApi::EQCategory> &categories);
    void onGameTypesFailed(int code, const QString &message);
    void onCloudEqUploaded();
    void onCloudEqUploadFailed(int code, const QString &message);

private:
    void buildShareDialog();
    QLabel *makeCaption();
    void capDescription();
    void setStatusText(const QString &text);
    void clearCategoryBox();
    int selectedSlot() const;
    bool isGameMode() const;
    bool loggedIn() const;
    void scheduleRefetch();
    quint64 answeredUpload() const;
    quint64 takeUploadResult();

    QWidget *m_page = nullptr;
    CloudSharePopupDialog *m_dialog = nullptr;
    QPushButton *m_closeButton = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_titleCaption = nullptr, *m_modeCaption = nullptr, *m_descCaption = nullptr;
    QLabel *m_consentLabel = nullptr;
    QLineEdit *m_titleEdit = nullptr;
    QPlainTextEdit *m_descEdit = nullptr;
    QRadioButton *m_musicButton = nullptr, *m_gameButton = nullptr, *m_otherButton = nullptr;
    QButtonGroup *m_modeGroup = nullptr;
    QWidget *m_modePanel = nullptr;
    QWidget *m_modeRow = nullptr;
    QWidget *m_categoryRow = nullptr;
    QWidget *m_categorySpacer = nullptr;
    CloudShareCategoryComboBox *m_categoryBox = nullptr;
    QWidget *m_statusArea = nullptr;
    QLabel *m_statusLabel = nullptr;
    QWidget *m_spacerAboveStatus = nullptr, *m_spacerBelowStatus = nullptr;
    bool m_statusStretch = false;
    CloudShareUploadButton *m_uploadButton = nullptr;
    bool m_uploadInProgress = false;
    // Each upload has an id of its own, kept on its reply. Those this
    // controller sent whose answer has not come, the one the open dialog
    // waits for (0: none), and the one being sent, whose failure can come
    // back inside the call.
    QSet<quint64> m_uploadsAwaitingResult;
    quint64 m_dialogUpload = 0;
    quint64 m_sendingUpload = 0;

    QPointer<EarphoneApi::EqApi> m_eqApi;
    QPointer<LoginController> m_login;
    QString m_devicePid;
    EQShareSource m_source;
    QList<EarphoneApi::EQCategory> m_serviceCategories;
    bool m_categoriesLoaded = false;
    QString m_loadedLanguage;
    QString m_pendingLanguage;
    QString m_chosenCategoryId;
    QPointer<QNetworkReply> m_categoryReply;
    bool m_categoryRequestPending = false;
    bool m_refetchScheduled = false;
};
