#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// How many connections the local API keeps and for how long.
struct ConnectionLimits
{
    int maxConnections = 256; // all peers together
    // One device (one address): a phone uses one or two at a time, a till's
    // network manager a few.
    int maxPerAddress = 4;
    // Of `maxConnections`, the slots only trusted addresses may take: those
    // that hold a paired token or presented one lately. Strangers that hold
    // every other slot never shut a paired device out.
    int reservedForTrusted = 64;
    // How long an address stays trusted after it last presented a token.
    int trustedForMs = 12 * 3600 * 1000;
    // A connection that got no reply for this long since it opened or since
    // its last reply (idle, or a request sent half) is closed.
    int idleTimeoutMs = 30000;
    // A request's headers must arrive whole this soon after its first byte
    // (for a new connection, after it opened): slow senders are closed.
    int headerTimeoutMs = 5000;
    // Descriptors kept free for the till's own database, receipts and
    // threads: a connection that would eat into them is closed at once.
    int reservedDescriptors = 256;
    // Bytes one connection may send before a reply goes out; past it the
    // connection gets `tooLargeReply` and is closed.
    qint64 maxRequestBytes = 320 * 1024;
};

// A listener that keeps one device, or many, from using up the till's file
// descriptors: it caps connections in total and per address, keeps slots
// for trusted addresses, closes idle ones and those whose headers come too
// slowly, and answers an oversized request without buffering it whole. Every accepted socket sends without waiting (TCP_NODELAY), so a
// kept-alive reply never waits for the client's delayed acknowledgement.
class CappedTcpServer : public QTcpServer
{
public:
    explicit CappedTcpServer(const ConnectionLimits& limits, const QByteArray& tooLargeReply,
                             QObject* parent = nullptr);

    int openConnections() const { return m_open; }
    const ConnectionLimits& limits() const { return m_limits; }

    // An address that holds a paired token, or just presented one (the
    // textual address, IPv4-mapped addresses as IPv4), is trusted for
    // `trustedForMs` from now.
    void trustAddress(const QString& address);
    bool isTrusted(const QString& address) const;
    // Every token was revoked: no address is trusted any more.
    void forgetTrustedAddresses() { m_trusted.clear(); }

    // The soft limit of open descriptors for this process (on Windows,
    // where socket handles are not counted from a small table, no limit).
    static qint64 descriptorLimit();

protected:
    void incomingConnection(qintptr handle) override;

private:
    bool admits(qintptr handle, const QString& address, bool trusted) const;
    // Open connections of addresses that are not trusted now (all of them
    // while too few are open for the kept slots to matter).
    int openUntrusted() const;
    void watchRequests(QTcpSocket* socket);

    ConnectionLimits m_limits;
    QByteArray m_tooLargeReply;
    qint64 m_descriptorLimit;
    int m_open = 0;
    QHash<QString, int> m_perAddress;
    QHash<QString, QDeadlineTimer> m_trusted; // address -> end of its trust
};
