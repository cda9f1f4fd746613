#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// How many connections the local API keeps and for how long.
struct ConnectionLimits
{
    int maxConnections = 256; // all peers together
    int maxPerAddress = 32;   // one device (one address)
    // A connection that got no reply for this long since it opened or since
    // its last reply (idle, or a request sent half) is closed.
    int idleTimeoutMs = 30000;
    // Descriptors kept free for the till's own database, receipts and
    // threads: a connection that would eat into them is closed at once.
    int reservedDescriptors = 256;
    // Bytes one connection may send before a reply goes out; past it the
    // connection gets `tooLargeReply` and is closed.
    qint64 maxRequestBytes = 320 * 1024;
};

// A listener that keeps one device, or many, from using up the till's file
// descriptors: it caps connections in total and per address, closes idle
// and half-sent ones, and answers an oversized request without buffering
// it whole. Every accepted socket sends without waiting (TCP_NODELAY), so a
// kept-alive reply never waits for the client's delayed acknowledgement.
class CappedTcpServer : public QTcpServer
{
public:
    explicit CappedTcpServer(const ConnectionLimits& limits, const QByteArray& tooLargeReply,
                             QObject* parent = nullptr);

    int openConnections() const { return m_open; }
    const ConnectionLimits& limits() const { return m_limits; }

    // The soft limit of open descriptors for this process.
    static qint64 descriptorLimit();

protected:
    void incomingConnection(qintptr handle) override;

private:
    bool admits(qintptr handle, const QString& address) const;
    void watchSize(QTcpSocket* socket);

    ConnectionLimits m_limits;
    QByteArray m_tooLargeReply;
    qint64 m_descriptorLimit;
    int m_open = 0;
    QHash<QString, int> m_perAddress;
};
