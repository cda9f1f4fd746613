#include "network/cappedtcpserver.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// After the oversized reply the rest is read and dropped until the peer
// closes, for a while at most: closing at once, with the peer still
// sending, would reset the connection before it reads the reply.
constexpr int kDrainMs = 15000;

QString peerKey(qintptr handle)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(int(handle), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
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
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1 << 20;
    return qint64(limit.rlim_cur);
}

bool CappedTcpServer::admits(qintptr handle, const QString& address) const
{
    // Descriptors are handed out lowest first, so a new one numbered n
    // means n are already open.
    if (qint64(handle) + m_limits.reservedDescriptors >= m_descriptorLimit)
        return false;
    if (m_open >= m_limits.maxConnections)
        return false;
    return m_perAddress.value(address) < m_limits.maxPerAddress;
}

void CappedTcpServer::incomingConnection(qintptr handle)
{
    const QString address = peerKey(handle);
    if (address.isEmpty() || !admits(handle, address)) {
        ::close(int(handle));
        return;
    }
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        ::close(int(handle));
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

    watchSize(socket);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    addPendingConnection(socket);
}

void CappedTcpServer::watchSize(QTcpSocket* socket)
{
    auto received = std::make_shared<qint64>(0);
    auto refused = std::make_shared<bool>(false);
    const qint64 cap = m_limits.maxRequestBytes;
    const QByteArray reply = m_tooLargeReply;
    // Connected before the HTTP server's own reader, so it sees each chunk
    // first.
    connect(socket, &QTcpSocket::readyRead, socket, [socket, received, refused, cap, reply] {
        if (*refused) {
            socket->readAll();
            return;
        }
        *received += socket->bytesAvailable();
        if (*received <= cap)
            return;
        *refused = true;
        socket->readAll();
        socket->write(reply);
        QTimer::singleShot(kDrainMs, socket, &QTcpSocket::abort);
    });
    connect(socket, &QTcpSocket::bytesWritten, socket, [received] { *received = 0; });
}
