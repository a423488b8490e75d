/*
 * Places preset cards at computed positions inside a container and keeps at most one of them
 * selected. Adding cards appends entries, positions each card by its index and then resizes the
 * container, so the order of m_entries is the order on screen. Clicks and selectById() both go
 * through select(), which moves the checked state and the bold font from one card to the other.
 * Only a click emits selectedChangedById; a selection made through selectById() stays silent.
 */
#include "eq/ui/official/EqPresetCardPanel.h"

#include "eq/ui/official/EqPresetCard.h"
#include "account/ProfileEditDialogStyle.h"

#include <QVBoxLayout>

namespace AudioUi {

namespace {
// Exactly one full row: 4 cards of 240 plus 3 gaps of 24 make 1032. A change to the card width,
// the count or the gap has to be carried over here.
constexpr int kPanelWidth = 1032;
constexpr int kCardsPerRow = 4;
constexpr int kGridSpacing = 24;
const char *const kTransparent = "background: transparent; border: none;";
} // namespace

EqPresetCardPanel::EqPresetCardPanel(QWidget *parent) : QWidget(parent)
{
    setStyleSheet(QLatin1String(kTransparent));
    setFixedWidth(kPanelWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_container = new QWidget(this);
    m_container->setStyleSheet(QLatin1String(kTransparent));
    m_container->setFixedWidth(kPanelWidth);
    m_container->setFixedHeight(0);
    layout->addWidget(m_container, 0, Qt::AlignTop | Qt::AlignLeft);
}

void EqPresetCardPanel::appendCard(const QString &id, const QString &title, bool placeholder)
{
    auto *card = new EqPresetCard(id, title, placeholder, m_container);
    connect(card, &QPushButton::clicked, this, &EqPresetCardPanel::onCardClicked);
    // The id is read back from the card because its constructor trims it; selectById() compares
    // with the trimmed form.
    m_entries.append({card->id(), title, card});
    placeCard(m_entries.size() - 1);
}

void EqPresetCardPanel::addCard(const QString &id, const QString &title, bool placeholder)
{
    appendCard(id, title, placeholder);
    fitContainer();
}

void EqPresetCardPanel::addCards(const QList<CardText> &cards, bool placeholder)
{
    if (cards.isEmpty())
        return;
    m_entries.reserve(m_entries.size() + cards.size());
    for (const CardText &c : cards)
        appendCard(c.id, c.title, placeholder);
    fitContainer();
}

void EqPresetCardPanel::clearCards()
{
    for (const Entry &e : std::as_const(m_entries))
        if (e.card) {
            // deleteLater() keeps the card alive until control returns to the event loop, which
            // matters if the clear is set off by that card's own click. Hiding it takes it off the
            // screen in the meantime.
            e.card->hide();
            e.card->deleteLater();
        }
    m_entries.clear();
    m_selected = nullptr;
    fitContainer();
}

QList<EqPresetCard *> EqPresetCardPanel::cards() const
{
    QList<EqPresetCard *> out;
    for (const Entry &e : m_entries)
        if (e.card)
            out.append(e.card);
    return out;
}

// Cards sit at fixed places, four to a row: placing one costs the same
// whatever the length of the list, where a grid of nested layouts grows
// faster than the list both to build and to lay out.
void EqPresetCardPanel::placeCard(qsizetype index)
{
    const Entry &e = m_entries.at(index);
    const int row = int(index / kCardsPerRow);
    const int column = int(index % kCardsPerRow);
    // Index 5 gives row 1 and column 1, so x is 264 and y is 159.
    e.card->setGeometry(column * (EqPresetCard::kWidth + kGridSpacing), row * (EqPresetCard::kHeight + kGridSpacing),
                        EqPresetCard::kWidth, EqPresetCard::kHeight);
    e.card->show();
}

void EqPresetCardPanel::fitContainer()
{
    // Adding 3 before dividing rounds up: 5 cards give 8 / 4 = 2 rows and a height of 2 * 135 + 24
    // = 294. An empty list gives 0 rows, handled apart because the formula would yield -24.
    const int rows = int((m_entries.size() + kCardsPerRow - 1) / kCardsPerRow);
    m_container->setFixedHeight(rows == 0 ? 0 : rows * EqPresetCard::kHeight + (rows - 1) * kGridSpacing);
}

void EqPresetCardPanel::select(EqPresetCard *card, bool emitChange)
{
    // Selecting the current card again changes nothing and emits nothing.
    if (card == m_selected)
        return;
    if (m_selected) {
        m_selected->setChecked(false);
        m_selected->setFont(ProfileEditDialogStyle::dialogFont(16, false));
        m_selected->update();
    }
    m_selected = card;
    if (card) {
        card->setChecked(true);
        card->setFont(ProfileEditDialogStyle::dialogFont(16, true));
        card->update();
    }
    if (emitChange && card)
        emit selectedChangedById(card->id());
}

void EqPresetCardPanel::onCardClicked()
{
    auto *card = qobject_cast<EqPresetCard *>(sender());
    // A placeholder stands for no preset: nothing to select or to send.
    if (!card || card->isPlaceholder())
        return;
    if (card == m_selected) {
        card->setChecked(true); // the click toggled it off
        return;
    }
    // The click has already checked the new card; select() still has to uncheck the old one, set
    // the fonts and report the id.
    select(card, true);
}

void EqPresetCardPanel::selectById(const QString &id)
{
    const QString wanted = id.trimmed();
    // With duplicate ids the first match wins, and a placeholder with the wanted id is passed
    // over.
    for (const Entry &e : std::as_const(m_entries)) {
        if (e.card && e.id == wanted && !e.card->isPlaceholder()) {
            select(e.card, false);
            return;
        }
    }
    // An unknown id drops the old selection, so selectedId() then returns an empty string.
    clearSelection();
}

void EqPresetCardPanel::clearSelection()
{
    if (m_selected) {
        m_selected->setChecked(false);
        m_selected->setFont(ProfileEditDialogStyle::dialogFont(16, false));
        m_selected->update();
    }
    m_selected = nullptr;
}

QString EqPresetCardPanel::selectedId() const { return m_selected ? m_selected->id() : QString(); }

void EqPresetCardPanel::setCardTitles(const QHash<QString, QString> &titleById)
{
    // Cards whose id has no entry in the hash keep their title. Keys are compared as given, so
    // they must be in the trimmed form the entries hold.
    for (Entry &e : m_entries) {
        const auto it = titleById.constFind(e.id);
        if (it == titleById.constEnd() || !e.card)
            continue;
        e.title = *it;
        e.card->setText(*it);
        e.card->update();
    }
}

} // namespace AudioUi
