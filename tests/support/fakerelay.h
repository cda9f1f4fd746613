/*
 * Reads HTTP requests from local sockets, keeps them in a list a test can inspect, and replies
 * with JSON. Each socket's bytes gather in a buffer until onData sees the whole request; then the
 * path picks the reply, either the prompt answer or an entry of the status list. A prompt reply
 * can be held back, which lets a test act between request and answer. The work is driven by Qt
 * signals, so replies go out only while events are processed.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

// JSON written with single quotes, which read more easily in test tables.
inline QByteArray relayJson(const char* text)
{
    // Every single quote is swapped, so the text cannot hold an apostrophe.
    return QByteArray(text).replace('\'', '"');
}

// A stand-in for the vendor service's M-Pesa relay on 127.0.0.1: it records
// every request and answers from a script. Status polls take the scripted
// answers in order; the last one repeats.
class FakeRelay : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray location; // sent as the Location header when not empty
    };

    FakeRelay()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    quint16 port() const { return m_server.serverPort(); }

    Answer promptAnswer{200, relayJson("{'ok':true,'checkoutId':'ws_CO_1234567890','customerMessage':'Check your phone'}")};
    QList<Answer> statusAnswers{{200, relayJson("{'status':'pending'}")}};
    // While set, prompt requests wait for releaseOldestPrompt().
    bool holdPrompts = false;

    QList<Request> requests;

    int count(const QString& path) const
    {
        int n = 0;
        for (const Request& r : requests)
            n += r.path == path ? 1 : 0;
        return n;
    }

    // Answers the oldest held prompt request.
    void releaseOldestPrompt()
    {
        if (m_held.isEmpty())
            return;
        // The client may hang up while its prompt is held; the pointer can then be null, and the
        // call uses up that entry without replying.
        const QPointer<QTcpSocket> socket = m_held.takeFirst();
        if (socket)
            reply(socket, promptAnswer);
    }

private:
    void onData(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        const QUrl target(QString::fromLatin1(first.value(1)));
        request.path = target.path();
        request.query = QUrlQuery(target);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length").toInt();
        // The body has not fully arrived; the bytes stay buffered and the headers are parsed again
        // on the next readyRead.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        // This ends the life of the `buffer` reference, so the body is copied out first.
        m_buffers.remove(socket);
        requests.append(request);

        if (request.path == QLatin1String("/pos/mpesa/stkpush")) {
            if (holdPrompts)
                m_held.append(socket);
            else
                reply(socket, promptAnswer);
        } else {
            // This request is already in the list, so the first poll counts as 1. With two
            // answers, polls 1, 2 and 3 take indexes 0, 1 and 1. An empty list gives index -1, for
            // which value() returns a default Answer: status 200, no body.
            const int polls = count(QStringLiteral("/pos/mpesa/status"));
            reply(socket, statusAnswers.value(qMin(polls, int(statusAnswers.size())) - 1));
        }
    }

    static void reply(QTcpSocket* socket, const Answer& answer)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
        out += "Content-Type: application/json\r\nConnection: close\r\n";
        if (!answer.location.isEmpty())
            out += "Location: " + answer.location + "\r\n";
        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body;
        socket->write(out);
        // The socket closes only once the written bytes have gone out.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_held;
};
