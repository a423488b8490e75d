#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>

namespace SimNet {

// Sits between a client and a local server on Unix sockets: it listens on a
// path of its own and, for each client that connects there, opens a
// connection to the server and passes the bytes both ways, each byte held
// for the latency of its direction and the order kept. It passes bytes only
// (no ancillary data: descriptors and credentials stay behind) and reads
// nothing in them. One thread, driven by poll(); stop() ends it and closes
// every connection.
class LatencyProxy
{
public:
    LatencyProxy() = default;
    ~LatencyProxy();
    LatencyProxy(const LatencyProxy &) = delete;
    LatencyProxy &operator=(const LatencyProxy &) = delete;

    // Listens on `listenPath` (removed first) for clients of `serverPath`.
    bool start(const QString &serverPath, const QString &listenPath);
    void stop();
    QString errorString() const { return m_error; }
    QString listenPath() const { return m_listenPath; }
    // As libpulse names a server.
    QString server() const { return QStringLiteral("unix:") + m_listenPath; }

    // Knobs, read for each chunk as it arrives; a shorter latency never lets
    // a chunk overtake the ones before it.
    void setServerToClientMs(int ms) { m_serverToClientMs = ms; }
    void setClientToServerMs(int ms) { m_clientToServerMs = ms; }

    // Recorder.
    int connectionsAccepted() const { return m_accepted; }
    std::uint64_t bytesToClient() const { return m_bytesToClient; }
    std::uint64_t bytesToServer() const { return m_bytesToServer; }

private:
    void run();

    QString m_serverPath;
    QString m_listenPath;
    QString m_error;
    int m_listenFd = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_thread;
    std::atomic<int> m_serverToClientMs{150};
    std::atomic<int> m_clientToServerMs{0};
    std::atomic<int> m_accepted{0};
    std::atomic<std::uint64_t> m_bytesToClient{0};
    std::atomic<std::uint64_t> m_bytesToServer{0};
};

} // namespace SimNet
