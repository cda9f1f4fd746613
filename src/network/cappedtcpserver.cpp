#include "network/cappedtcpserver.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <limits>
#include <memory>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// After the oversized reply the rest is read and dropped until the peer
// closes, for a while at most: closing at once, with the peer still
// sending, would reset the connection before it reads the reply.
constexpr int kDrainMs = 15000;

// A socket handed over by the listener and refused before any QTcpSocket
// took it.
void closeSocket(qintptr handle)
{
#ifdef Q_OS_WIN
    ::closesocket(SOCKET(handle));
#else
    ::close(int(handle));
#endif
}

QString peerKey(qintptr handle)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
#ifdef Q_OS_WIN
    const int read = ::getpeername(SOCKET(handle), reinterpret_cast<sockaddr*>(&peer), &length);
#else
    const int read = ::getpeername(int(handle), reinterpret_cast<sockaddr*>(&peer), &length);
#endif
    if (read != 0)
        return QString();
    QHostAddress address(reinterpret_cast<sockaddr*>(&peer));
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4).toString() : address.toString();
}

} // namespace

CappedTcpServer::CappedTcpServer(const ConnectionLimits& limits, const QByteArray& tooLargeReply, QObject* parent)
    : QTcpServer(parent)
    , m_limits(limits)
    , m_tooLargeReply(tooLargeReply)
    , m_descriptorLimit(descriptorLimit())
{
}

qint64 CappedTcpServer::descriptorLimit()
{
#ifdef Q_OS_WIN
    // Sockets are kernel handles there, not numbered from a small
    // per-process table: no handle value says how many are open, and the
    // connection caps alone hold.
    return std::numeric_limits<qint64>::max() / 2;
#else
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1 << 20;
    return qint64(limit.rlim_cur);
#endif
}

void CappedTcpServer::trustAddress(const QString& address)
{
    if (address.isEmpty())
        return;
    if (!m_trusted.contains(address)) {
        for (auto it = m_trusted.begin(); it != m_trusted.end();)
            it = it->hasExpired() ? m_trusted.erase(it) : std::next(it);
    }
    m_trusted.insert(address, QDeadlineTimer(m_limits.trustedForMs));
}

bool CappedTcpServer::isTrusted(const QString& address) const
{
    const auto it = m_trusted.constFind(address);
    return it != m_trusted.constEnd() && !it->hasExpired();
}

bool CappedTcpServer::admits(qintptr handle, const QString& address, bool trusted) const
{
    // Descriptors are handed out lowest first, so a new one numbered n
    // means n are already open.
    if (qint64(handle) + m_limits.reservedDescriptors >= m_descriptorLimit)
        return false;
    if (m_open >= m_limits.maxConnections)
        return false;
    if (!trusted && openUntrusted() >= m_limits.maxConnections - m_limits.reservedForTrusted)
        return false;
    return m_perAddress.value(address) < m_limits.maxPerAddress;
}

int CappedTcpServer::openUntrusted() const
{
    // Counted by each address's trust now, not when its connections opened:
    // those of a device whose token was revoked, or whose trust ran out,
    // count as a stranger's and leave the kept slots to paired devices.
    if (m_open < m_limits.maxConnections - m_limits.reservedForTrusted)
        return m_open;
    int untrusted = 0;
    for (auto it = m_perAddress.cbegin(); it != m_perAddress.cend(); ++it)
        if (!isTrusted(it.key()))
            untrusted += it.value();
    return untrusted;
}

void CappedTcpServer::incomingConnection(qintptr handle)
{
    const QString address = peerKey(handle);
    const bool trusted = isTrusted(address);
    if (address.isEmpty() || !admits(handle, address, trusted)) {
        closeSocket(handle);
        return;
    }
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        closeSocket(handle);
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    ++m_open;
    ++m_perAddress[address];
    connect(socket, &QObject::destroyed, this, [this, address] {
        --m_open;
        if (--m_perAddress[address] <= 0)
            m_perAddress.remove(address);
    });

    // The clock of a connection runs from its opening and from each reply.
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, &QTcpSocket::abort);
    connect(socket, &QTcpSocket::bytesWritten, idle, [idle] { idle->start(); });
    idle->start(m_limits.idleTimeoutMs);

    watchRequests(socket);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    addPendingConnection(socket);
}

namespace {

// Drops what the peer sent. The HTTP server reads inside a transaction of
// the socket, which keeps every byte read until it is committed; a refused
// request is never handled, so its bytes are let go at once.
void dropUnread(QTcpSocket* socket)
{
    socket->readAll();
    if (socket->isTransactionStarted())
        socket->commitTransaction();
}

// What one connection has sent since its last reply.
struct RequestProgress
{
    qint64 received = 0;
    bool refused = false;     // the oversized reply went out
    bool headersDone = false; // the blank line after the headers came
    QByteArray tail;          // the last bytes seen while looking for it
};

} // namespace

void CappedTcpServer::watchRequests(QTcpSocket* socket)
{
    auto progress = std::make_shared<RequestProgress>();
    const qint64 cap = m_limits.maxRequestBytes;
    const int headerMs = m_limits.headerTimeoutMs;
    const QByteArray reply = m_tooLargeReply;
    auto* headerClock = new QTimer(socket);
    headerClock->setSingleShot(true);
    headerClock->setInterval(headerMs);
    connect(headerClock, &QTimer::timeout, socket, &QTcpSocket::abort);
    headerClock->start();
    // Connected before the HTTP server's own reader, so it sees each chunk
    // first.
    connect(socket, &QTcpSocket::readyRead, socket, [socket, progress, cap, reply, headerClock] {
        if (progress->refused) {
            dropUnread(socket);
            return;
        }
        const qint64 available = socket->bytesAvailable();
        if (!progress->headersDone) {
            if (!headerClock->isActive())
                headerClock->start(); // the first byte of a request after a reply
            const QByteArray seen = progress->tail + socket->peek(qMin(available, cap + 1));
            if (seen.contains("\r\n\r\n")) {
                progress->headersDone = true;
                progress->tail.clear();
                headerClock->stop();
            } else {
                progress->tail = seen.right(3);
            }
        }
        progress->received += available;
        if (progress->received <= cap)
            return;
        progress->refused = true;
        headerClock->stop();
        dropUnread(socket);
        socket->write(reply);
        QTimer::singleShot(kDrainMs, socket, &QTcpSocket::abort);
    });
    // A reply (or an interim 100 Continue) went out: the next request's
    // clock starts with its first byte.
    connect(socket, &QTcpSocket::bytesWritten, socket, [progress, headerClock] {
        if (!progress->refused)
            headerClock->stop();
        progress->received = 0;
        progress->headersDone = false;
        progress->tail.clear();
    });
}
