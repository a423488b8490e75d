#pragma once

#include <QObject>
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

signals:
    void activeSelectionChanged(EQActiveProfileCoordinator::Source source, QString id);

private:
    void load();

    Source m_source = None;
    QString m_id;
};
