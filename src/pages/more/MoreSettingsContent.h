/*
 * Declares a page widget that keeps pointers to the labels and buttons it shows beside the plain
 * values behind them: version strings, update flags, guide address and device name. The widget
 * accessors hand out the live child controls, not copies, so a caller can read or change what is
 * on screen. The headset and the receiver each have an update flag and a latest version, while the
 * driver has a version string, a label and a button but no flag of its own. Both dialogs are held
 * weakly, because a dialog can be destroyed while the page lives on.
 */
#pragma once

#include "pages/guide/GuideLimits.h"
#include "pages/guide/InstructionGuideDialog.h"

#include <QDialog>

#include <QPointer>
#include <QUrl>
#include <QWidget>

// Forward declarations are enough while the header only passes pointers to these types; a file
// that calls their methods has to include the full headers.
class MoreSettingsActionButton;
class QFrame;
class QLabel;

// Firmware versions with their update buttons, the factory reset behind a
// question, and the online usage guide. The page only asks (signals); the
// main window pushes the device's state in through setters that emit
// nothing.
class MoreSettingsContent : public QWidget
{
    Q_OBJECT
public:
    explicit MoreSettingsContent(QWidget *parent = nullptr);

    void setHeadphoneFirmwareVersion(const QString &version);
    // Takes the latest version together with the installed one. The headphone counterpart has no
    // such parameter; its latest version is passed to setHeadphoneUpdateInfo.
    void setReceiverFirmwareVersion(const QString &version, const QString &latest);
    void setHeadphoneUpdateInfo(bool available, const QString &latest);
    void setReceiverUpdateInfo(bool available, const QString &latest);
    void setHeadphoneUpdateBadge(bool on);
    void setReceiverUpdateBadge(bool on);
    void setFirmwareSectionVisible(bool visible);
    void setInstructionGuideUrl(const QUrl &url);
    void setDeviceName(const QString &name);
    void setPromptToneVolumeLevel(int level);
    int promptToneVolumeLevel() const;
    // Time-outs of the guides opened from now on.
    void setGuideTimings(InstructionGuideTimings timings) { m_guideTimings = timings; }

    QUrl instructionGuideUrl() const { return m_instructionGuideUrl; }
    QString deviceName() const { return m_deviceName; }
    bool headphoneUpdateAvailable() const { return m_headsetUpdateAvailable; }
    bool receiverUpdateAvailable() const { return m_receiverUpdateAvailable; }
    QString headphoneLatestVersion() const { return m_headsetLatestVersion; }
    QString receiverLatestVersion() const { return m_receiverLatestVersion; }
    QWidget *firmwareSection() const { return m_firmwareSection; }
    QLabel *headsetVersionLabel() const { return m_headsetVersionLabel; }
    QLabel *receiverVersionLabel() const { return m_receiverVersionLabel; }
    MoreSettingsActionButton *headsetCheckButton() const { return m_headsetCheckButton; }
    MoreSettingsActionButton *receiverCheckButton() const { return m_receiverCheckButton; }
    MoreSettingsActionButton *driverCheckButton() const { return m_driverCheckButton; }
    MoreSettingsActionButton *restoreButton() const { return m_restoreButton; }
    MoreSettingsActionButton *guideButton() const { return m_guideButton; }
    // Null when no guide dialog exists, so check the result before using it.
    InstructionGuideDialog *guideDialog() const { return m_guideDialog; }
    // The factory-reset question while it is open, else null.
    QDialog *factoryConfirmDialog() const { return m_factoryDialog; }

signals:
    void promptToneVolumeChanged(int level);
    void deviceNameChanged(QString name);
    void restoreFactoryRequested();
    void receiverOtaUpgradeRequested();
    void headphoneOtaUpgradeRequested();
    void driverOtaUpgradeRequested();
    void officialFaqRequested();
    void settingsTopToastFailRequested(QString message);

protected:
    void changeEvent(QEvent *event) override;

private:
    // The pointer-to-pointer parameters let one call hand back a title, a version label and a
    // button in addition to the returned frame.
    QFrame *firmwareCard(QWidget *parent, QLabel **title, QLabel **version, MoreSettingsActionButton **button);
    void buildUi();
    void relabelCards();
    void retranslate();
    void confirmFactoryReset();
    void openGuide();

    // The widget pointers start out null, and the inline accessors return them without a check.
    QFrame *m_factoryResetCard = nullptr;
    QLabel *m_factoryResetTitle = nullptr;
    QLabel *m_factoryResetText = nullptr;
    MoreSettingsActionButton *m_restoreButton = nullptr;
    QWidget *m_firmwareSection = nullptr;
    QLabel *m_headsetFirmwareTitle = nullptr;
    QLabel *m_headsetVersionLabel = nullptr;
    MoreSettingsActionButton *m_headsetCheckButton = nullptr;
    QLabel *m_receiverFirmwareTitle = nullptr;
    QLabel *m_receiverVersionLabel = nullptr;
    MoreSettingsActionButton *m_receiverCheckButton = nullptr;
    QLabel *m_driverFirmwareTitle = nullptr;
    QLabel *m_driverVersionLabel = nullptr;
    MoreSettingsActionButton *m_driverCheckButton = nullptr;
    QLabel *m_productUsageLabel = nullptr;
    MoreSettingsActionButton *m_guideButton = nullptr;
    // QPointer resets itself to null when the dialog is deleted, so neither member can dangle
    // after a dialog has closed and destroyed itself.
    QPointer<InstructionGuideDialog> m_guideDialog;
    QPointer<QDialog> m_factoryDialog;
    QUrl m_instructionGuideUrl;
    QString m_deviceName;
    QString m_receiverLatestVersion;
    QString m_headsetFirmwareVersion = QStringLiteral("v1.0.0.3");
    QString m_receiverFirmwareVersion = QStringLiteral("v1.0.0.3");
    QString m_driverFirmwareVersion = QStringLiteral("v1.0.0.3");
    QString m_headsetLatestVersion;
    // Both flags start false and both latest-version strings start empty: no update is known until
    // the main window passes one in.
    bool m_headsetUpdateAvailable = false;
    bool m_receiverUpdateAvailable = false;
    InstructionGuideTimings m_guideTimings;
};
