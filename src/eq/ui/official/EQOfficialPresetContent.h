#pragma once

#include "api/EQEffect.h"
#include "eq/EQActiveProfileCoordinator.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class EQSoundListController;

namespace EarphoneApi {
class EqApi;
}

namespace AudioUi {
class EqPresetCardPanel;
}

// The official presets of the connected model as two grids of text cards,
// music and game. The page itself draws nothing: its two sections go into
// the equalizer area's stack. A clicked card becomes the active equalizer.
class EQOfficialPresetContent : public QWidget
{
    Q_OBJECT
public:
    explicit EQOfficialPresetContent(QWidget *parent = nullptr);
    ~EQOfficialPresetContent() override;

    QWidget *musicSection() const { return m_musicSection; }
    QWidget *gameSection() const { return m_gameSection; }
    AudioUi::EqPresetCardPanel *musicPanel() const { return m_musicPanel; }
    AudioUi::EqPresetCardPanel *gamePanel() const { return m_gamePanel; }
    EQSoundListController *soundListController() const { return m_soundList; }

    void setActiveProfileCoordinator(EQActiveProfileCoordinator *coordinator);
    void setEqApi(EarphoneApi::EqApi *api);
    void setPlaceholderMode(bool on);
    void setDevicePid(const QString &pid);

    bool effectById(EQActiveProfileCoordinator::Source source, const QString &id,
                    EarphoneApi::EQEffect &out) const;
    // The first music preset the service sent; empty while there is none.
    QString firstEffectId() const;
    // The ids of one section's presets as the service sent them.
    QStringList effectIds(EQActiveProfileCoordinator::Source source) const;

public slots:
    void selectActiveEffect(EQActiveProfileCoordinator::Source source, const QString &id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void applyOfficialSounds(const QList<EarphoneApi::EQEffect> &music, const QList<EarphoneApi::EQEffect> &game);
    void applyPicture(const QString &address, const QString &path);

private:
    QWidget *buildSection(AudioUi::EqPresetCardPanel *panel);
    void requestList();
    bool anySectionVisible() const;
    void rebuildCards();
    void fillPanel(AudioUi::EqPresetCardPanel *panel, const QList<EarphoneApi::EQEffect> &sounds,
                   QHash<QString, EarphoneApi::EQEffect> &byId, QStringList &ids);
    void showPlaceholders();
    void applySelection();
    void selectDefaultCards();
    void retitleCards();
    static QString keyOf(const EarphoneApi::EQEffect &effect);
    static QString titleOf(const EarphoneApi::EQEffect &effect);

    EQSoundListController *m_soundList = nullptr;
    bool m_listRequested = false;
    bool m_servicesSet = false;
    QPointer<EQActiveProfileCoordinator> m_coordinator;
    bool m_applyingSelection = false;
    QHash<QString, EarphoneApi::EQEffect> m_musicById, m_gameById;
    QStringList m_musicIds, m_gameIds;
    QString m_pid = QStringLiteral("1");
    bool m_placeholderMode = true;
    bool m_serverListsReceived = false;
    QList<EarphoneApi::EQEffect> m_musicSounds, m_gameSounds;
    QPointer<QWidget> m_musicSection, m_gameSection;
    QPointer<AudioUi::EqPresetCardPanel> m_musicPanel, m_gamePanel;
};
