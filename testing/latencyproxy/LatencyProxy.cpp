/*
 * Relays byte streams between Unix-socket clients and one server, holding each chunk for the
 * latency of its direction. start() binds the listening socket, makes a wake pipe and launches the
 * thread. run() then owns the connections and loops: poll, accept, read into a queue per
 * direction, write what is due, drop finished links. stop() wakes that loop through the pipe,
 * joins the thread and only then closes the descriptors. Latencies and counters are atomics, so
 * other threads may use them while run() works.
 */
#include "latencyproxy/LatencyProxy.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace SimNet {

namespace {

using Clock = std::chrono::steady_clock;

// Upper bound of one recv and so of one chunk: 100 KiB waiting in a socket becomes at least two
// chunks.
constexpr size_t kReadChunk = 64 * 1024;

struct Chunk
{
    Clock::time_point due;
    std::string bytes;
    // Bytes the socket has already taken; a partial send resumes from here.
    size_t sent = 0;
};

// One direction of one connection: what was read from `from` and waits to
// be written to `to`.
struct Pipe
{
    std::deque<Chunk> queue;
    // Due time of the newest chunk queued, the floor for the next one.
    Clock::time_point lastDue{};
    bool readEnded = false;

    // Ended input alone is not enough: chunks still waiting must be delivered first.
    bool done() const { return readEnded && queue.empty(); }
};

// Owns both descriptors, with -1 for one not opened. Must not be copied, as each copy would close
// the same descriptors.
struct Link
{
    int client = -1;
    int server = -1;
    Pipe toServer;
    Pipe toClient;
    bool broken = false;

    ~Link()
    {
        if (client >= 0)
            ::close(client);
        if (server >= 0)
            ::close(server);
    }
};

bool fillAddress(sockaddr_un &addr, const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    // Refusing an equal length keeps room for the terminating zero, which the memset below
    // supplies.
    if (p.isEmpty() || size_t(p.size()) >= sizeof addr.sun_path)
        return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    return true;
}

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads what `fd` holds into the pipe, each chunk due `latencyMs` from now
// and never before the chunk ahead of it.
void readInto(int fd, Pipe &pipe, int latencyMs, std::atomic<std::uint64_t> &counter)
{
    char buf[kReadChunk];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            Chunk c;
            // With 150 ms, a chunk read at 0 is due at 150; if the latency drops to 20, one read
            // at 10 would be due at 30 but is held to 150. A negative latency counts as zero.
            c.due = std::max(Clock::now() + std::chrono::milliseconds(std::max(latencyMs, 0)), pipe.lastDue);
            c.bytes.assign(buf, size_t(n));
            pipe.lastDue = c.due;
            pipe.queue.push_back(std::move(c));
            counter += std::uint64_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        pipe.readEnded = true; // end of stream or a failed socket
        return;
    }
}

// Writes the chunks that are due; false when `fd` refused them for good.
bool writeDue(int fd, Pipe &pipe)
{
    const auto now = Clock::now();
    while (!pipe.queue.empty() && pipe.queue.front().due <= now) {
        Chunk &c = pipe.queue.front();
        const ssize_t n = ::send(fd, c.bytes.data() + c.sent, c.bytes.size() - c.sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A full socket is no failure: the chunk stays in front and POLLOUT brings run() back
            // to it.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        c.sent += size_t(n);
        if (c.sent == c.bytes.size())
            pipe.queue.pop_front();
    }
    return true;
}

bool frontDue(const Pipe &pipe, Clock::time_point now)
{
    return !pipe.queue.empty() && pipe.queue.front().due <= now;
}

} // namespace

LatencyProxy::~LatencyProxy()
{
    stop();
}

bool LatencyProxy::start(const QString &serverPath, const QString &listenPath)
{
    if (m_thread.joinable()) {
        m_error = QStringLiteral("already running");
        return false;
    }
    m_serverPath = serverPath;
    m_listenPath = listenPath;
    sockaddr_un addr, serverAddr;
    if (!fillAddress(addr, listenPath) || !fillAddress(serverAddr, serverPath)) {
        m_error = QStringLiteral("socket path empty or too long");
        return false;
    }
    // A socket file left at this path would make bind fail.
    QFile::remove(listenPath);
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int wake[2];
    // The wake pipe comes last in the chain, so a failure leaves at most the listening socket to
    // close.
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0
        || ::listen(m_listenFd, 16) < 0 || ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    m_thread = std::thread([this] { run(); });
    return true;
}

void LatencyProxy::stop()
{
    if (!m_thread.joinable())
        return;
    const char stopByte = 1;
    while (::write(m_wakeWrite, &stopByte, 1) < 0 && errno == EINTR) {
    }
    m_thread.join();
    // Closed only after the join, since the thread polls the first two until it ends.
    for (int *fd : {&m_listenFd, &m_wakeRead, &m_wakeWrite}) {
        ::close(*fd);
        *fd = -1;
    }
    QFile::remove(m_listenPath);
}

void LatencyProxy::run()
{
    std::vector<std::unique_ptr<Link>> links;
    sockaddr_un serverAddr;
    // start() has already accepted this path with the same check, so the result is not needed.
    fillAddress(serverAddr, m_serverPath);
    std::vector<pollfd> fds;
    for (;;) {
        // One time for the whole setup, so that a chunk counts either as due or as waiting for the
        // timer, never both.
        const auto now = Clock::now();
        fds.clear();
        fds.push_back({m_wakeRead, POLLIN, 0});
        fds.push_back({m_listenFd, POLLIN, 0});
        // Waits for the first chunk that is not due yet; a due one waits
        // for its socket to take it.
        int timeoutMs = -1;
        auto wantTimer = [&](const Pipe &pipe) {
            if (pipe.queue.empty() || pipe.queue.front().due <= now)
                return;
            // Rounded up: with 0.4 ms left, truncation would give a timeout of 0 and poll would
            // spin until the chunk is due.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(pipe.queue.front().due - now).count();
            timeoutMs = timeoutMs < 0 ? int(ms) : std::min(timeoutMs, int(ms));
        };
        for (const auto &l : links) {
            short clientEvents = 0, serverEvents = 0;
            // After end of stream a socket stays readable, so it is no longer asked for input.
            if (!l->toServer.readEnded)
                clientEvents |= POLLIN;
            if (!l->toClient.readEnded)
                serverEvents |= POLLIN;
            if (frontDue(l->toClient, now))
                clientEvents |= POLLOUT;
            if (frontDue(l->toServer, now))
                serverEvents |= POLLOUT;
            wantTimer(l->toClient);
            wantTimer(l->toServer);
            // A socket with nothing to wait for stays out: a hung-up one
            // would wake the poll at once, again and again.
            fds.push_back({clientEvents ? l->client : -1, clientEvents, 0});
            // poll ignores an entry of -1 and leaves its revents zero, so each link keeps its two
            // slots and the index arithmetic below holds.
            fds.push_back({serverEvents ? l->server : -1, serverEvents, 0});
        }
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
        // An interrupted poll goes on with all revents still zero: the round only writes what is
        // due.
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0 && (fds[0].revents & POLLIN))
            return;
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            for (;;) {
                const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (client < 0)
                    break;
                auto l = std::make_unique<Link>();
                l->client = client;
                l->server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                // A server that is not there: the client sees its
                // connection closed, as it would see the server refuse.
                if (l->server < 0
                    || ::connect(l->server, reinterpret_cast<sockaddr *>(&serverAddr), sizeof serverAddr) < 0)
                    continue;
                // Done after connect, which may block; from here on one slow peer must not stall
                // the other links.
                setNonBlocking(l->server);
                ++m_accepted;
                links.push_back(std::move(l));
            }
        }
        // The links as polled; ones accepted just now wait for the next round.
        for (size_t i = 0; i + 2 < fds.size() && i / 2 < links.size(); i += 2) {
            // Link k has its slots at 2 + 2k and 3 + 2k: i = 2 gives link 1 with entries 4 and 5.
            Link &l = *links[i / 2];
            const short c = fds[i + 2].revents;
            const short s = fds[i + 3].revents;
            if (c & (POLLIN | POLLHUP | POLLERR))
                readInto(l.client, l.toServer, m_clientToServerMs, m_bytesToServer);
            if (s & (POLLIN | POLLHUP | POLLERR))
                readInto(l.server, l.toClient, m_serverToClientMs, m_bytesToClient);
        }
        // Tried for every link, whatever poll reported, so a chunk read with zero latency can
        // leave in the same round.
        for (auto &l : links) {
            if (!writeDue(l->client, l->toClient) || !writeDue(l->server, l->toServer))
                l->broken = true;
        }
        // A side that ended gets what it sent delivered, then both close.
        links.erase(std::remove_if(links.begin(), links.end(),
                                   [](const std::unique_ptr<Link> &l) {
                                       return l->broken || l->toServer.done() || l->toClient.done();
                                   }),
                    links.end());
    }
}

} // namespace SimNet
