/*
 * Offers the settings page as a widget with state queries, update-status setters and one signal
 * for each kind of user action. A receiver connects to the signals, stores the new value and can
 * read the current state back through the queries. The update flags and the badge are set from
 * outside, since the form only asks for a check and does not run it. Pointers to the controls are
 * exposed as well, and toggling an option through them emits the same signals as a click.
 */
#pragma once

#include <QWidget>

class QButtonGroup;
class QFrame;
class QLabel;
class QVBoxLayout;
class SettingsGradientButton;
class SettingsLanguageComboBox;
class SettingsSquareRadio;

// The program's own settings: start with the session, what closing the
// window does, the language, the update check and the legal texts. It
// reports every change by a signal; the main window stores it.
class CustomSettingsForm : public QWidget
{
    Q_OBJECT
public:
    explicit CustomSettingsForm(QWidget *parent = nullptr);

    bool isExitOnClose() const;
    // True if either start-up option is checked, so it can hold while autoStartOption() is
    // unchecked.
    bool isAutoStartEnabled() const;
    bool isStartMinimized() const;
    void setHasUpdate(bool on);
    void setForceUpdate(bool on);
    // Outranks setForceUpdate for the button text when both are on.
    void setVersionTooLow(bool on);
    void setUpdateBadgeVisible(bool visible);

    // Static, so the version can be had without creating a form.
    static QString versionText();

    SettingsSquareRadio *autoStartOption() const { return m_autoStart; }
    SettingsSquareRadio *startMinimizedOption() const { return m_startMinimized; }
    SettingsSquareRadio *exitOnCloseOption() const { return m_exitOnClose; }
    SettingsSquareRadio *minimizeToTrayOption() const { return m_minimizeToTray; }
    SettingsLanguageComboBox *languageComboBox() const { return m_language; }
    SettingsGradientButton *checkUpdateButton() const { return m_checkUpdate; }
    SettingsGradientButton *privacyButton() const { return m_privacy; }
    SettingsGradientButton *agreementButton() const { return m_agreement; }
    SettingsGradientButton *copyrightButton() const { return m_copyright; }
    QLabel *updateBadge() const { return m_badge; }
    QLabel *versionLabel() const { return m_version; }
    QFrame *startupPanel() const { return m_startupPanel; }
    QFrame *languagePanel() const { return m_languagePanel; }
    QWidget *contentContainer() const { return m_content; }
    QString privacyAddress() const { return m_privacyAddress; }
    QString agreementAddress() const { return m_agreementAddress; }
    // Empty until a fetch has succeeded, and again after the privacy address changes.
    QString cachedPrivacyText() const { return m_privacyText; }
    // A legal fetch or dialog is running: the legal buttons wait for it.
    bool isLegalBusy() const { return m_legalBusy; }

signals:
    // Carries "zh_CN" or "en_US". It arrives two event loop turns after the choice, and not at all
    // if the choice was reversed by then.
    void languageChanged(QString localeTag);
    // Sent together with minimizeOnStartChanged on each toggle of a start-up option, even if only
    // one of the two values changed.
    void autoStartChanged(bool enabled);
    void minimizeOnStartChanged(bool enabled);
    // Has no argument; read isExitOnClose() for the new choice.
    void closeBehaviorPreferenceChanged();
    void checkForUpdates();
    // The three legal signals are sent before the text is fetched and shown. Clicks during a
    // running fetch or dialog send none.
    void privacyPolicy();
    void userAgreement();
    void copyrightInfo();

public slots:
    void onLanguageComboBoxCurrentIndexChanged(int index);
    void onAutoStartCheckBoxStateChanged(bool state);
    void onMinimizeOnStartCheckBoxStateChanged(bool state);
    void onExitOnCloseCheckBoxStateChanged(bool state);
    void onMinimizeToTrayCheckBoxStateChanged(bool state);
    void onCheckUpdateButtonClicked();
    void onPrivacyPolicyButtonClicked();
    void onUserAgreementButtonClicked();
    void onCopyrightInfoButtonClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildUi();
    void loadInitialValues();
    void retranslateUi();
    void layoutPanels();
    void refreshUpdateButtonText();
    void refreshLegalAddresses();
    // The cache is written through the reference, so pass the member that belongs to the address.
    void showLegal(const QString &title, QString &cache, const QString &address, const QSize &designSize);
    QFrame *makePanel();
    QLabel *makeTitle(QWidget *parent);

    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_panelRow = nullptr;
    QFrame *m_startupPanel = nullptr;
    QLabel *m_startupTitle = nullptr;
    SettingsSquareRadio *m_autoStart = nullptr;
    SettingsSquareRadio *m_startMinimized = nullptr;
    QFrame *m_closePanel = nullptr;
    QLabel *m_closeTitle = nullptr;
    SettingsSquareRadio *m_exitOnClose = nullptr;
    SettingsSquareRadio *m_minimizeToTray = nullptr;
    QFrame *m_languagePanel = nullptr;
    QLabel *m_languageTitle = nullptr;
    SettingsLanguageComboBox *m_language = nullptr;
    QFrame *m_updatePanel = nullptr;
    QLabel *m_updateTitle = nullptr;
    QLabel *m_version = nullptr;
    SettingsGradientButton *m_checkUpdate = nullptr;
    QLabel *m_badge = nullptr;
    QFrame *m_aboutPanel = nullptr;
    QLabel *m_aboutTitle = nullptr;
    SettingsGradientButton *m_privacy = nullptr;
    SettingsGradientButton *m_agreement = nullptr;
    SettingsGradientButton *m_copyright = nullptr;
    QVBoxLayout *m_outerLayout = nullptr;
    // The start-up group allows no selection; the close group does not.
    QButtonGroup *m_startupGroup = nullptr;
    QButtonGroup *m_closeGroup = nullptr;
    bool m_hasUpdate = false;
    bool m_forceUpdate = false;
    bool m_versionTooLow = false;
    // Texts as fetched. The first two are valid only for the addresses stored below and are
    // cleared along with a change there.
    QString m_privacyText;
    QString m_agreementText;
    QString m_copyrightText;
    QString m_privacyAddress;
    QString m_agreementAddress;
    bool m_legalBusy = false;
};
