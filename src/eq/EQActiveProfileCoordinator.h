#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

// The one active equalizer of the program: where it comes from and which
// preset of that source. Kept in the settings across runs; every accepted
// change is announced once, synchronously.
class EQActiveProfileCoordinator : public QObject
{
    Q_OBJECT
public:
    enum Source {
        None = 0,
        OfficialBasic = 1,
        OfficialGame = 2,
        CloudDownload = 3,
        Custom = 4,
    };
    Q_ENUM(Source)

    explicit EQActiveProfileCoordinator(QObject *parent = nullptr);

    Source source() const { return m_source; }
    QString activeId() const { return m_id; }

    void setActiveSelection(Source source, const QString &id);
    void clearActiveSelection();

    // Lets a page follow `next` in place of `current`: the old coordinator's
    // connections to the page go, the new one's changes reach `onChange`, and
    // its present selection is replayed once so the page shows it at once.
    template <typename Follower>
    static void follow(QPointer<EQActiveProfileCoordinator> &current, EQActiveProfileCoordinator *next,
                       Follower *follower, void (Follower::*onChange)(Source, const QString &))
    {
        if (next == current)
            return;
        if (current)
            QObject::disconnect(current, nullptr, follower, nullptr);
        current = next;
        if (!next)
            return;
        QObject::connect(next, &EQActiveProfileCoordinator::activeSelectionChanged, follower, onChange);
        (follower->*onChange)(next->source(), next->activeId());
    }

signals:
    void activeSelectionChanged(EQActiveProfileCoordinator::Source source, QString id);

private:
    void load();

    Source m_source = None;
    QString m_id;
};
