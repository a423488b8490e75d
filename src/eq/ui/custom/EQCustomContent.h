#pragma once

#include "eq/EQActiveProfileCoordinator.h"
#include "platform/FileWriteQueue.h"
#include "eq/EQBandSlot.h"
#include "eq/EQSlotStore.h"
#include "eq/ui/custom/EQFileDialogs.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class CloudToast;
class EQCloudShareController;
class CustomClickableLabel;
class EQCurveEditor;
class EQSoundEffectTestWidget;
class LoginController;
class QAbstractButton;
class QLabel;
class QTimer;
namespace EarphoneApi {
class EqApi;
}

// The custom EQ page: ten slots kept as files (four buttons shown), the
// selected one edited on the curve and saved 500 ms after the last change,
// rename, reset, export, import and share of the selected slot, the tuning
// guide and the test-track player. Mode 1 is the microphone EQ page (its own
// folder, never shown), any other mode the headset EQ page. Selecting a slot
// makes it the active equalizer through the coordinator.
class EQCustomContent : public QWidget
{
    Q_OBJECT
public:
    enum ToastKind { InfoToast = 0, SuccessToast = 1, FailToast = 2 };

    explicit EQCustomContent(QWidget *parent = nullptr, int mode = 0);
    ~EQCustomContent() override;

    void setActiveProfileCoordinator(EQActiveProfileCoordinator *coordinator);
    void setTuningImage(const QString &path);
    void setTuningInstructionImage(const QString &path);
    void dismissTransientUi();
    void setEqApi(EarphoneApi::EqApi *api);
    void setLoginController(LoginController *controller);
    void setDevicePid(const QString &pid);
    // After a change of the service language: the share dialog's game
    // categories are fetched again.
    void reloadShareCategories();
    // A copy of the stored document of slot 0..9; false when there is none.
    bool slotPreset(int sortIndex, QJsonObject &out) const;
    // The curve the headset holds for a slot whose newer curve it never
    // took: stored in the slot under its name and shown when the slot is;
    // an edit of it still waiting for its save is dropped. Announces nothing.
    bool restoreSlotCurve(int sortIndex, const EQSlotBands &bands);

    // The import and export dialogs (the system's by default).
    void setFileDialogs(EQFileDialogs dialogs);
    // Every file the page writes (slots and exports) goes through this
    // writer; tests hand in one that fails. Set it before the first show.
    // Slot files and exports go through `queue` (which outlives the page)
    // in place of the program's write queue.
    void setWriteQueue(Platform::FileWriteQueue *queue);

    void showToast(const QString &text, int kind, int milliseconds);

    int mode() const { return m_mode; }
    int currentSlot() const { return m_currentSlot; }
    // A slot picked a moment ago whose curve is not loaded yet.
    bool isSlotLoadPending() const { return m_pendingLoadSlot >= 0; }
    QString devicePid() const { return m_devicePid; }
    EarphoneApi::EqApi *eqApi() const { return m_eqApi; }
    LoginController *loginController() const { return m_loginController; }
    EQCurveEditor *curveEditor() const { return m_curve; }
    EQSoundEffectTestWidget *testTrackWidget() const { return m_testWidget; }
    QAbstractButton *slotButton(int slot) const;
    CustomClickableLabel *tuningIcon() const { return m_tuningIcon; }
    CloudToast *toast() const { return m_toast; }
    EQCloudShareController *shareController() const { return m_share; }
    const EQSlotStore &slotStore() const { return m_store; }
    // The curve's ten band slots as they are now.
    QList<EQBandSlot> curveBands() const;

signals:
    void customPresetEdited(int sortIndex);
    void customPresetImported(int sortIndex);
    void tuningInstructionClicked();
    // The share action of a selected slot; the share-to-cloud dialog
    // answers it.
    void shareRequested(int sortIndex);

public slots:
    void selectSlot(int index, bool notifyCoordinator);
    void renameCurrentSlot();
    void resetCurrentSlot();
    void exportPreset();
    void importPreset();
    void openShareDialog();
    void onTuningGuideClicked();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildUi();
    void setupConnect();
    QWidget *makeToolbarAction(QWidget *parent, CustomClickableLabel **icon, QLabel **text, const QString &iconPath,
                               const QString &label);
    void retranslateUi();
    void onActiveSelectionChanged(EQActiveProfileCoordinator::Source source, const QString &id);
    void loadSlotIntoCurve(int index);
    void loadBandsSilently(const EQSlotBands &bands);
    void resetCurveSilently();
    void onCurvePresetEdited();
    void loadAllSlots();
    void saveCurrentSlot();
    void flushPendingSave();
    void refreshSlotLabels();
    void setSlotButtonChecked(int slot, bool checked);
    void setSlotButtonText(int slot, const QString &text);
    QString slotButtonText(int slot) const;
    bool requireSelectedSlot();
    // What an action on the selected slot was asked for: the slot and the
    // selection it was asked under. Any newer selection, of the same slot
    // too, ends it: its answer then does nothing.
    struct SlotRequest
    {
        int slot = -1;
        quint64 selection = 0;
    };
    SlotRequest slotRequest() const { return {m_currentSlot, m_selection}; }
    bool isCurrent(const SlotRequest &request) const
    {
        return request.slot >= 0 && request.slot == m_currentSlot && request.selection == m_selection;
    }
    // A slot selected within the 25 ms load is loaded now, so that the
    // curve shows that slot before anything acts on it.
    void loadPendingSlot();
    QString importFailure(const QString &path, QJsonObject *document);

    int m_mode;
    int m_currentSlot = -1;
    // Counts the selections, so that a request knows when it is gone.
    quint64 m_selection = 0;
    std::array<QAbstractButton *, EQSlotStore::kSlotCount> m_slotButtons{};
    CustomClickableLabel *m_renameIcon = nullptr;
    CustomClickableLabel *m_shareIcon = nullptr;
    CustomClickableLabel *m_exportIcon = nullptr;
    CustomClickableLabel *m_importIcon = nullptr;
    CustomClickableLabel *m_resetIcon = nullptr;
    QLabel *m_renameText = nullptr;
    QLabel *m_shareText = nullptr;
    QLabel *m_exportText = nullptr;
    QLabel *m_importText = nullptr;
    QLabel *m_resetText = nullptr;
    QLabel *m_tuningCaption = nullptr;
    CustomClickableLabel *m_tuningIcon = nullptr;
    EQSoundEffectTestWidget *m_testWidget = nullptr;
    EQCurveEditor *m_curve = nullptr;
    QWidget *m_sectionTitle = nullptr;

    EQSlotStore m_store;
    QJsonObject m_workingDocument;
    int m_pendingSaveSlot = -1;
    QTimer *m_saveTimer = nullptr;
    bool m_curveLoading = false;
    QTimer *m_loadTimer = nullptr;
    int m_pendingLoadSlot = -1;
    bool m_applyingCoordinatorSelection = false;

    QPointer<EQActiveProfileCoordinator> m_coordinator;
    EarphoneApi::EqApi *m_eqApi = nullptr;
    LoginController *m_loginController = nullptr;
    QString m_devicePid;
    QString m_tuningInstructionImagePath;
    EQFileDialogs m_fileDialogs;
    CloudToast *m_toast = nullptr;
    EQCloudShareController *m_share = nullptr;
};
