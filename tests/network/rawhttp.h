#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QTcpSocket>
#include <QTimer>

// One HTTP/1.1 exchange over a plain socket, from a chosen local address
// (127.0.0.2, 127.0.0.3 ... act as distinct peers), while the event loop
// keeps turning so a server in the same process can answer.
struct RawReply
{
    int status = 0; // 0: no reply
    QByteArray body;
    bool closedEarly = false; // the peer closed before a whole reply came

    // A body that is not a JSON object gives an empty object, so bad JSON and a missing key look
    // alike to the caller.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

inline RawReply rawHttp(quint16 port, const QByteArray& method, const QByteArray& path,
                        const QByteArray& body = {}, const QByteArray& token = {},
                        const QHostAddress& from = QHostAddress(QStringLiteral("127.0.0.1")),
                        const QList<QPair<QByteArray, QByteArray>>& headers = {}, int timeoutMs = 20000)
{
    RawReply reply;
    QTcpSocket socket;
    if (from != QHostAddress(QStringLiteral("127.0.0.1")) && !socket.bind(from)) {
        qWarning() << "cannot bind" << from;
        return reply;
    }
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    // Tests for null, not empty: an empty but non-null token still sends the header. The value
    // goes out as given, with no scheme put in front.
    if (!token.isNull())
        request += "Authorization: " + token + "\r\n";
    for (const auto& h : headers)
        request += h.first + ": " + h.second + "\r\n";
    if (!body.isEmpty() || method == "POST")
        request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;

    QByteArray received;
    QEventLoop loop;
    bool done = false;
    auto tryParse = [&] {
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = received.left(end);
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        qsizetype length = -1;
        for (const QByteArray& line : lines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        // With the blank line at end = 40 and a length of 10, 54 bytes must be in: 40 + 4 for the
        // separator + 10.
        if (length < 0 || received.size() - end - 4 < length)
            return;
        reply.status = first.value(1).toInt();
        reply.body = received.mid(end + 4, length);
        done = true;
        loop.quit();
    };
    // The loop is the context of these connections and is destroyed before the socket, so no
    // signal from the socket's destruction reaches the lambdas.
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        received += socket.readAll();
        tryParse();
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&] {
        received += socket.readAll();
        tryParse();
        if (!done) {
            reply.closedEarly = true;
            loop.quit();
        }
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            return; // handled by disconnected
        if (!done) {
            reply.closedEarly = true;
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
    if (!done)
        loop.exec();
    if (!done) {
        received += socket.readAll();
        tryParse();
    }
    return reply;
}
