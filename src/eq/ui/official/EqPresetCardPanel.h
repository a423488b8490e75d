#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace AudioUi {

class EqPresetCard;

// A grid of preset cards, four to a row, with at most one selected.
class EqPresetCardPanel : public QWidget
{
    Q_OBJECT
public:
    explicit EqPresetCardPanel(QWidget *parent = nullptr);

    struct CardText
    {
        QString id;
        QString title;
    };

    void addCard(const QString &id, const QString &title, bool placeholder = false);
    // A whole list at once: the grid is laid out once, not once per card.
    void addCards(const QList<CardText> &cards, bool placeholder = false);
    void clearCards();
    void clearSelection();
    QString selectedId() const;
    void selectById(const QString &id);
    void setCardTitles(const QHash<QString, QString> &titleById);

    QList<EqPresetCard *> cards() const;

signals:
    void selectedChangedById(const QString &effectId);

public slots:
    void onCardClicked();

private:
    struct Entry
    {
        QString id;
        QString title;
        QPointer<EqPresetCard> card;
    };

    void appendCard(const QString &id, const QString &title, bool placeholder);
    void placeCard(qsizetype index);
    void fitContainer();
    void select(EqPresetCard *card, bool emitChange);

    QList<Entry> m_entries;
    QPointer<EqPresetCard> m_selected;
    QWidget *m_container = nullptr;
};

} // namespace AudioUi
