#pragma once

#include "net/TransferLimits.h"

#include <QNetworkAccessManager>

#include <optional>

// A network manager whose http and https transfers never outlive their
// reply. Qt's own HTTP/1 reader loops on a socket that keeps delivering and
// then ignores abort() and its manager's destruction; these transfers read
// on the caller's thread, in small slices, with every byte from the peer
// (status, header lines, chunk sizes, body) counted against a cap, and
// abort() or deletion closes the connection at once. Each transfer has a
// connection of its own, within the process's ConnectionSlots (a few per
// host, so a hostile host holds a few sockets, never one per request), and
// ends by the deadline of its kind.
// A cache set on the manager keeps the answers of GETs and revalidates
// them. Other schemes and operations go to the base class.
class BoundedNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    // A request attribute that sets the body cap of one transfer (qint64).
    static constexpr QNetworkRequest::Attribute MaxBodyBytesAttribute =
        QNetworkRequest::Attribute(QNetworkRequest::User + 0x4b31);

    // A request attribute that sets the kind of one transfer (TransferKind
    // as int), for a manager that fetches more than one kind.
    static constexpr QNetworkRequest::Attribute TransferKindAttribute =
        QNetworkRequest::Attribute(QNetworkRequest::User + 0x4b32);

    // `kind`: of transfers without the attribute; service calls when none
    // is named.
    explicit BoundedNetworkAccessManager(TransferKind kind, QObject *parent = nullptr);
    explicit BoundedNetworkAccessManager(QObject *parent = nullptr);

    // The deadlines of the transfers started from now on by every manager
    // without deadlines of its own; tests shorten them.
    static void setDefaultDeadlines(const TransferDeadlines &deadlines);
    static TransferDeadlines defaultDeadlines();

    void setDeadlines(const TransferDeadlines &deadlines) { m_deadlines = deadlines; }
    TransferDeadlines deadlines() const { return m_deadlines.value_or(defaultDeadlines()); }
    TransferKind kind() const { return m_kind; }

    // Body cap of transfers without the attribute.
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
    qint64 maxBodyBytes() const { return m_maxBodyBytes; }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    TransferKind m_kind;
    std::optional<TransferDeadlines> m_deadlines;
    qint64 m_maxBodyBytes = 16 * 1024 * 1024;
};
