#pragma once

#include <QWidget>

class AudioConfigurationContent;
class CloudToast;
class EQCloudSharingContent;
class EQCustomContent;
class LightingConfigurationContent;
class EQActiveProfileCoordinator;
class EQOfficialPresetContent;
class MicrophoneConfigurationContent;
class MoreSettingsContent;
class VirtualSurroundContent;
class QButtonGroup;
class QStackedWidget;

// The device page's content area: the six pages of the headset in a stack
// (headphone volume, equalizer, surround, microphone, lighting, more
// settings) and, on the equalizer page, four tabs over its sub-pages. It
// owns the one active-equalizer coordinator and the page toast.
class EquipmentContentsBar : public QWidget
{
    Q_OBJECT
public:
    enum Page { HeadphonePage = 0, EqualizerPage = 1, SurroundPage = 2, MicrophonePage = 3, LightingPage = 4,
                MorePage = 5 };
    static constexpr int kTabCount = 4;

    // A staged bar starts empty and gets its pages from buildNextPart(), one
    // part per call, so a window can build it over several turns of its
    // event loop without holding any one of them long.
    explicit EquipmentContentsBar(QWidget *parent = nullptr, bool staged = false);
    // False once every page is there.
    bool buildNextPart();
    void buildAll();

    void showPage(int index);
    void showEqTab(int index);
    void resetTransientState();
    void resetMicrophonePage();
    void showInfoToast(const QString &text, int durationMs);
    void showFailToast(const QString &text, int durationMs);
    void showSuccessToast(const QString &text, int durationMs);

    QStackedWidget *pageStack() const { return m_pages; }
    QStackedWidget *eqStack() const { return m_eqStack; }
    QButtonGroup *tabGroup() const { return m_tabs; }
    EQActiveProfileCoordinator *coordinator() const { return m_coordinator; }
    CloudToast *toast() const { return m_toast; }
    AudioConfigurationContent *headphonePage() const { return m_headphone; }
    VirtualSurroundContent *surroundPage() const { return m_surround; }
    MicrophoneConfigurationContent *microphonePage() const { return m_microphone; }
    EQOfficialPresetContent *officialPresets() const { return m_official; }
    MoreSettingsContent *moreSettingsPage() const { return m_more; }
    EQCloudSharingContent *cloudPage() const { return m_cloud; }
    EQCustomContent *headsetEqualizer() const { return m_headsetEq; }
    LightingConfigurationContent *lightingPage() const { return m_lighting; }
    EQCustomContent *microphoneEqualizer() const { return m_microphoneEq; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void beginEqualizerPage();
    void finishEqualizerPage();
    void retranslateTabs();
    void showToast(const QString &text, int kind, int durationMs);

    QStackedWidget *m_pages = nullptr;
    QStackedWidget *m_eqStack = nullptr;
    QWidget *m_eqPage = nullptr;
    QWidget *m_eqColumn = nullptr;
    static constexpr int kParts = 8; // the cases of buildNextPart()
    int m_builtParts = 0;
    QButtonGroup *m_tabs = nullptr;
    EQActiveProfileCoordinator *m_coordinator = nullptr;
    CloudToast *m_toast = nullptr;
    AudioConfigurationContent *m_headphone = nullptr;
    VirtualSurroundContent *m_surround = nullptr;
    MicrophoneConfigurationContent *m_microphone = nullptr;
    EQOfficialPresetContent *m_official = nullptr;
    MoreSettingsContent *m_more = nullptr;
    EQCloudSharingContent *m_cloud = nullptr;
    EQCustomContent *m_headsetEq = nullptr;
    EQCustomContent *m_microphoneEq = nullptr;
    LightingConfigurationContent *m_lighting = nullptr;
};
