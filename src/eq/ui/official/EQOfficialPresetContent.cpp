/*
 * Shows the official music and game presets as two card grids and keeps the selected card in step
 * with the active equalizer. Placeholder cards fill the grids at first; the sound list is
 * requested once a section is visible, and its answer is stored as ordered lists and lookup maps,
 * then drawn when placeholder mode is off. A click goes to the coordinator, and the coordinator's
 * selection comes back through selectActiveEffect, with m_applyingSelection breaking the loop. The
 * service and the model id may be set in either order, before or after a section is shown.
 */
#include "eq/ui/official/EQOfficialPresetContent.h"

#include "ui/language/SavedLocale.h"
#include "ui/text/ServiceText.h"
#include "eq/official/EQSoundListController.h"
#include "eq/ui/official/EqPresetCardPanel.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {

// A card without a preset behind it. The title is only marked for translation here; tr looks it up
// when the card is made, so a language change can redraw it.
struct Placeholder
{
    const char *key;
    const char *title;
};

// Shown until the service's lists arrive; they stand for no preset.
const Placeholder kMusicPlaceholders[] = {
    {"placeholder_music_rock", QT_TRANSLATE_NOOP("EQOfficialPresetContent", "摇滚")},
    {"placeholder_music_pop", QT_TRANSLATE_NOOP("EQOfficialPresetContent", "流行")},
    {"placeholder_music_jazz", QT_TRANSLATE_NOOP("EQOfficialPresetContent", "爵士")},
    {"placeholder_music_classical", QT_TRANSLATE_NOOP("EQOfficialPresetContent", "古典")},
    {"placeholder_music_vocal", QT_TRANSLATE_NOOP("EQOfficialPresetContent", "人声")},
    {"placeholder_music_bass", QT_TRANSLATE_NOOP("EQOfficialPresetContent", "重低音")},
};
const Placeholder kGamePlaceholders[] = {
    {"placeholder_game_delta", QT_TRANSLATE_NOOP("EQOfficialPresetContent", "三角洲行动")},
    {"placeholder_game_valorant", QT_TRANSLATE_NOOP("EQOfficialPresetContent", "无畏契约")},
    {"placeholder_game_pubg", QT_TRANSLATE_NOOP("EQOfficialPresetContent", "PUBG")},
    {"placeholder_game_csgo", QT_TRANSLATE_NOOP("EQOfficialPresetContent", "CSGO")},
    {"placeholder_game_cf", QT_TRANSLATE_NOOP("EQOfficialPresetContent", "CF")},
    {"placeholder_game_apex", QT_TRANSLATE_NOOP("EQOfficialPresetContent", "APEX")},
};

} // namespace

EQOfficialPresetContent::EQOfficialPresetContent(QWidget *parent) : QWidget(parent)
{
    m_soundList = new EQSoundListController(this);
    m_musicPanel = new AudioUi::EqPresetCardPanel(this);
    m_gamePanel = new AudioUi::EqPresetCardPanel(this);
    // The panel moves from this widget into the section's layout and from then on belongs to the
    // section.
    m_musicSection = buildSection(m_musicPanel);
    m_gameSection = buildSection(m_gamePanel);

    connect(m_soundList, &EQSoundListController::officialSoundsLoaded, this,
            &EQOfficialPresetContent::applyOfficialSounds);
    connect(m_soundList, &EQSoundListController::officialPictureSaved, this, &EQOfficialPresetContent::applyPicture);
    // The cards already shown (placeholders or the last lists) stay.
    connect(m_soundList, &EQSoundListController::fetchFailed, this, [](int, const QString &) {});
    // Only a change made by the user is passed on. While selectActiveEffect runs, the flag stops
    // the coordinator's own selection from being sent back to it; the game panel below works the
    // same way.
    connect(m_musicPanel, &AudioUi::EqPresetCardPanel::selectedChangedById, this, [this](const QString &id) {
        if (!m_applyingSelection && m_coordinator)
            m_coordinator->setActiveSelection(EQActiveProfileCoordinator::OfficialBasic, id);
    });
    connect(m_gamePanel, &AudioUi::EqPresetCardPanel::selectedChangedById, this, [this](const QString &id) {
        if (!m_applyingSelection && m_coordinator)
            m_coordinator->setActiveSelection(EQActiveProfileCoordinator::OfficialGame, id);
    });
    // Matches the initial value of m_placeholderMode and needs both panels, so it comes last.
    showPlaceholders();
}

EQOfficialPresetContent::~EQOfficialPresetContent()
{
    // Sections that no stack took over are still ours.
    for (QWidget *section : {m_musicSection.data(), m_gameSection.data()})
        if (section && !section->parent())
            delete section;
}

QWidget *EQOfficialPresetContent::buildSection(AudioUi::EqPresetCardPanel *panel)
{
    // Created without a parent because the equalizer area's stack takes it over. Until then the
    // destructor of this class is responsible for it.
    auto *section = new QWidget;
    section->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(panel, 0, Qt::AlignTop | Qt::AlignLeft);
    layout->addStretch();
    // The section lives elsewhere in the widget tree, so its Show event reaches this class only
    // through the filter.
    section->installEventFilter(this);
    return section;
}

bool EQOfficialPresetContent::eventFilter(QObject *watched, QEvent *event)
{
    // The first showing of either section starts the request; the flag keeps later switches
    // between the sections from repeating it. The event itself is passed on.
    if (event->type() == QEvent::Show && (watched == m_musicSection || watched == m_gameSection)
        && !m_listRequested)
        requestList();
    return QWidget::eventFilter(watched, event);
}

void EQOfficialPresetContent::requestList()
{
    m_listRequested = true;
    m_soundList->requestSoundList(m_pid);
}

bool EQOfficialPresetContent::anySectionVisible() const
{
    return (m_musicSection && m_musicSection->isVisible()) || (m_gameSection && m_gameSection->isVisible());
}

void EQOfficialPresetContent::setEqApi(EarphoneApi::EqApi *api)
{
    if (!api)
        return;
    m_servicesSet = true;
    m_soundList->setEqApi(api, false);
    // Asks even when m_listRequested is already set, because a section shown before the service
    // was known has set that flag.
    if (anySectionVisible())
        requestList();
}

// Turning placeholders off draws the stored lists if they have arrived. Otherwise it requests
// them, and the placeholder cards stay until applyOfficialSounds runs.
void EQOfficialPresetContent::setPlaceholderMode(bool on)
{
    if (on == m_placeholderMode)
        return;
    m_placeholderMode = on;
    if (on)
        showPlaceholders();
    else if (m_serverListsReceived)
        rebuildCards();
    else
        requestList();
}

// A blank or unchanged id is ignored, so repeated reports of the same model cause no new request.
void EQOfficialPresetContent::setDevicePid(const QString &pid)
{
    const QString p = pid.trimmed();
    if (p.isEmpty() || p == m_pid)
        return;
    m_pid = p;
    // With no section visible nothing is requested now; the cleared flag makes the next Show event
    // do it for the new model.
    m_listRequested = false;
    if (m_servicesSet && anySectionVisible())
        requestList();
}

void EQOfficialPresetContent::applyOfficialSounds(const QList<EarphoneApi::EQEffect> &music,
                                                  const QList<EarphoneApi::EQEffect> &game)
{
    m_musicSounds = music;
    m_gameSounds = game;
    m_serverListsReceived = true;
    m_musicById.clear();
    m_gameById.clear();
    m_musicIds.clear();
    m_gameIds.clear();
    // The maps and ids are filled here as well as in fillPanel, so effectById can find the
    // service's presets even while placeholder cards stay on screen. Entries without a key are
    // left out. If a key repeats, the map keeps the later record.
    for (const EarphoneApi::EQEffect &e : music)
        if (const QString key = keyOf(e); !key.isEmpty()) {
            m_musicById.insert(key, e);
            m_musicIds.append(key);
        }
    for (const EarphoneApi::EQEffect &e : game)
        if (const QString key = keyOf(e); !key.isEmpty()) {
            m_gameById.insert(key, e);
            m_gameIds.append(key);
        }
    if (!m_placeholderMode)
        rebuildCards();
}

// A picture changes the records of the presets that use it, never the grid.
void EQOfficialPresetContent::applyPicture(const QString &address, const QString &path)
{
    // The lists and the maps hold separate copies of each record, so both have to be changed; a
    // later rebuild from the lists would otherwise bring the old address back.
    auto point = [&](QList<EarphoneApi::EQEffect> &sounds, QHash<QString, EarphoneApi::EQEffect> &byId) {
        for (EarphoneApi::EQEffect &e : sounds) {
            if (e.image.trimmed() != address)
                continue;
            e.image = path;
            const auto it = byId.find(keyOf(e));
            // The map's record is checked by itself, since with a repeated key it may come from
            // another entry that has a different picture.
            if (it != byId.end() && it->image.trimmed() == address)
                it->image = path;
        }
    };
    point(m_musicSounds, m_musicById);
    point(m_gameSounds, m_gameById);
}

QString EQOfficialPresetContent::keyOf(const EarphoneApi::EQEffect &effect)
{
    // The name stands in only for an empty id. The key is trimmed, as effectById trims its
    // argument, so " 12 " and "12" meet.
    return (effect.id.isEmpty() ? effect.name : effect.id).trimmed();
}

QString EQOfficialPresetContent::titleOf(const EarphoneApi::EQEffect &effect)
{
    // A saved locale such as "en_US" picks the English name if there is one; otherwise the plain
    // name is used, then the id.
    if (loadSavedLocale().startsWith(QLatin1String("en"), Qt::CaseInsensitive) && !effect.enname.trimmed().isEmpty())
        return ServiceText::shown(effect.enname.trimmed());
    if (!effect.name.trimmed().isEmpty())
        return ServiceText::shown(effect.name.trimmed());
    return ServiceText::shown(effect.id.trimmed());
}

// Rebuilds one grid together with its map and id list in a single pass, so that all three describe
// the same presets in the same order of arrival. An empty list leaves an empty grid.
void EQOfficialPresetContent::fillPanel(AudioUi::EqPresetCardPanel *panel, const QList<EarphoneApi::EQEffect> &sounds,
                                        QHash<QString, EarphoneApi::EQEffect> &byId, QStringList &ids)
{
    byId.clear();
    ids.clear();
    panel->clearCards();
    QList<AudioUi::EqPresetCardPanel::CardText> cards;
    cards.reserve(sounds.size());
    for (const EarphoneApi::EQEffect &e : sounds) {
        const QString key = keyOf(e);
        if (key.isEmpty())
            continue;
        const QString title = titleOf(e);
        byId.insert(key, e);
        ids.append(key);
        // A card is never left without text: the key serves when no title came out.
        cards.append({key, title.isEmpty() ? key : title});
    }
    panel->addCards(cards);
}

void EQOfficialPresetContent::rebuildCards()
{
    fillPanel(m_musicPanel, m_musicSounds, m_musicById, m_musicIds);
    fillPanel(m_gamePanel, m_gameSounds, m_gameById, m_gameIds);
    // Clearing the cards took the marked card with them, so the selection is applied again.
    applySelection();
}

// Replaces the ids with placeholder keys but leaves the maps and the stored lists alone, so
// leaving placeholder mode can restore the real cards without a new request.
void EQOfficialPresetContent::showPlaceholders()
{
    m_musicIds.clear();
    m_musicPanel->clearCards();
    for (const Placeholder &p : kMusicPlaceholders) {
        m_musicIds.append(QLatin1String(p.key));
        m_musicPanel->addCard(QLatin1String(p.key), tr(p.title), true);
    }
    m_gameIds.clear();
    m_gamePanel->clearCards();
    for (const Placeholder &p : kGamePlaceholders) {
        m_gameIds.append(QLatin1String(p.key));
        m_gamePanel->addCard(QLatin1String(p.key), tr(p.title), true);
    }
    applySelection();
}

// The coordinator decides when there is one. It is held in a QPointer, so after its destruction
// the default cards are used again.
void EQOfficialPresetContent::applySelection()
{
    if (m_coordinator)
        selectActiveEffect(m_coordinator->source(), m_coordinator->activeId());
    else
        selectDefaultCards();
}

// Marks the first card of each grid that has no selection. This runs only without a coordinator,
// so nothing becomes active through it.
void EQOfficialPresetContent::selectDefaultCards()
{
    if (m_musicPanel->selectedId().isEmpty() && !m_musicIds.isEmpty())
        m_musicPanel->selectById(m_musicIds.first());
    if (m_gamePanel->selectedId().isEmpty() && !m_gameIds.isEmpty())
        m_gamePanel->selectById(m_gameIds.first());
}

void EQOfficialPresetContent::selectActiveEffect(EQActiveProfileCoordinator::Source source, const QString &id)
{
    // Has to be set before any panel is touched and cleared after the last one, or the panels'
    // change signals would reach the coordinator as clicks.
    m_applyingSelection = true;
    auto follow = [&id](AudioUi::EqPresetCardPanel *panel, const QStringList &ids) {
        // An active source without an id falls back to its first card, and an empty grid shows no
        // selection.
        if (!id.trimmed().isEmpty())
            panel->selectById(id);
        else if (!ids.isEmpty())
            panel->selectById(ids.first());
        else
            panel->clearSelection();
    };
    // At most one grid shows a selection here: the other one is cleared, and both are when the
    // active equalizer is not an official preset.
    if (source == EQActiveProfileCoordinator::OfficialBasic) {
        follow(m_musicPanel, m_musicIds);
        m_gamePanel->clearSelection();
    } else if (source == EQActiveProfileCoordinator::OfficialGame) {
        follow(m_gamePanel, m_gameIds);
        m_musicPanel->clearSelection();
    } else {
        m_musicPanel->clearSelection();
        m_gamePanel->clearSelection();
    }
    m_applyingSelection = false;
}

void EQOfficialPresetContent::setActiveProfileCoordinator(EQActiveProfileCoordinator *coordinator)
{
    EQActiveProfileCoordinator::follow(m_coordinator, coordinator, this, &EQOfficialPresetContent::selectActiveEffect);
}

// Looks only in the maps, so a placeholder key yields false like any unknown one. The caller's
// record is written only on success.
bool EQOfficialPresetContent::effectById(EQActiveProfileCoordinator::Source source, const QString &id,
                                         EarphoneApi::EQEffect &out) const
{
    const QString key = id.trimmed();
    if (key.isEmpty())
        return false;
    const QHash<QString, EarphoneApi::EQEffect> *map = nullptr;
    if (source == EQActiveProfileCoordinator::OfficialBasic)
        map = &m_musicById;
    else if (source == EQActiveProfileCoordinator::OfficialGame)
        map = &m_gameById;
    // Any other source has no official presets.
    if (!map)
        return false;
    const auto it = map->constFind(key);
    if (it == map->constEnd())
        return false;
    out = *it;
    return true;
}

QString EQOfficialPresetContent::firstEffectId() const
{
    // Only a preset the service sent can be applied; a placeholder key could not.
    for (const EarphoneApi::EQEffect &e : m_musicSounds)
        if (const QString key = keyOf(e); !key.isEmpty())
            return key;
    return QString();
}

// Right after showPlaceholders these lists hold placeholder keys; once the service's lists arrive
// they hold its keys. Other sources give an empty list.
QStringList EQOfficialPresetContent::effectIds(EQActiveProfileCoordinator::Source source) const
{
    if (source == EQActiveProfileCoordinator::OfficialBasic)
        return m_musicIds;
    if (source == EQActiveProfileCoordinator::OfficialGame)
        return m_gameIds;
    return {};
}

// Computes the titles again from the stored records and changes only the text, so the cards need
// not be cleared and selected anew.
void EQOfficialPresetContent::retitleCards()
{
    QHash<QString, QString> music, game;
    for (const QString &key : std::as_const(m_musicIds))
        if (m_musicById.contains(key))
            music.insert(key, titleOf(m_musicById.value(key)));
    for (auto it = m_gameById.cbegin(); it != m_gameById.cend(); ++it)
        game.insert(it.key(), titleOf(*it));
    m_musicPanel->setCardTitles(music);
    m_gamePanel->setCardTitles(game);
}

void EQOfficialPresetContent::changeEvent(QEvent *event)
{
    // Placeholder titles come from tr, so those cards are built again; the service's titles depend
    // on the saved locale and are picked afresh by titleOf.
    if (event->type() == QEvent::LanguageChange) {
        if (m_placeholderMode)
            showPlaceholders();
        else
            retitleCards();
    }
    QWidget::changeEvent(event);
}
