#pragma once

#include <QNetworkAccessManager>

// A network manager whose http and https transfers never outlive their
// reply. Qt's own HTTP/1 reader loops on a socket that keeps delivering and
// then ignores abort() and its manager's destruction; these transfers read
// on the caller's thread, in small slices, with every byte from the peer
// (status, header lines, chunk sizes, body) counted against a cap, and
// abort() or deletion closes the connection at once. Each transfer has a
// connection of its own, so one hostile host holds up no other transfer.
// A cache set on the manager keeps the answers of GETs and revalidates
// them. Other schemes and operations go to the base class.
class BoundedNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    // A request attribute that sets the body cap of one transfer (qint64).
    static constexpr QNetworkRequest::Attribute MaxBodyBytesAttribute =
        QNetworkRequest::Attribute(QNetworkRequest::User + 0x4b31);

    explicit BoundedNetworkAccessManager(QObject *parent = nullptr);

    // Body cap of transfers without the attribute.
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
    qint64 maxBodyBytes() const { return m_maxBodyBytes; }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    qint64 m_maxBodyBytes = 16 * 1024 * 1024;
};
