/*
 * Serves HTTP over TCP with replies that a test chooses, including broken and slow ones. onData
 * gathers a socket's bytes until a request is complete, records it, then asks the handler and, if
 * that declines, looks up a route and takes the next answer of its queue. The answer's behaviour
 * decides what happens to the socket: a normal reply, a wait in the held list until
 * releaseStalled, or one of the ways to fail. Qt signals and timers drive it all, so the server's
 * thread must process events.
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
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

// A peer for tests on 127.0.0.1 (port chosen by the system): it records
// every request and answers from a script per route. Each route holds a
// queue of answers taken in order; the last one repeats. A route is
// "METHOD /path" or "METHOD /prefix/*"; "*" as the method matches any.
// An answer can also stall (never answer), reset the connection, or come
// after a delay, or dribble (headers and then one byte at a time, never
// done), or be cut off (the connection closes part-way through the body).
// Unscripted routes answer 404.
class ScriptedHttpServer : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QHostAddress peer;
    };

    enum class Behaviour { Answer, Stall, Reset, Dribble, CutOff };

    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        Behaviour behaviour = Behaviour::Answer;
        // For a normal answer this is the wait before the reply; for Dribble it is the gap between
        // bytes. The other behaviours ignore it.
        int delayMs = 0;

        static Answer json(int status, const QByteArray& body) { return {status, body}; }
        static Answer stall() { Answer a; a.behaviour = Behaviour::Stall; return a; }
        static Answer reset() { Answer a; a.behaviour = Behaviour::Reset; return a; }
        // The status line and headers at once, then one byte of a body that
        // never ends every `everyMs` (delayMs holds the pace).
        static Answer dribble(int status, int everyMs)
        {
            Answer a{status, {}};
            a.behaviour = Behaviour::Dribble;
            a.delayMs = everyMs;
            return a;
        }
        // The status line, headers announcing more than `partialBody`, that
        // part, and then the connection closes.
        static Answer cutOff(int status, const QByteArray& partialBody)
        {
            Answer a{status, partialBody};
            a.behaviour = Behaviour::CutOff;
            return a;
        }
    };

    explicit ScriptedHttpServer(const QHostAddress& address = QHostAddress::LocalHost)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(address);
    }

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const
    {
        return QStringLiteral("http://%1:%2").arg(m_server.serverAddress().toString()).arg(m_server.serverPort());
    }

    // Replaces the script of a route.
    void script(const QString& route, const QList<Answer>& answers) { m_routes[route] = answers; m_taken[route] = 0; }
    void script(const QString& route, const Answer& answer) { script(route, QList<Answer>{answer}); }
    // Answers computed from the request; wins over the scripted queues.
    std::function<bool(const Request&, Answer*)> handler;

    QList<Request> requests;

    int count(const QString& path) const
    {
        int n = 0;
        for (const Request& r : requests)
            n += r.path == path ? 1 : 0;
        return n;
    }
    Request last() const { return requests.isEmpty() ? Request{} : requests.last(); }

    // Answers every stalled request with `answer` (or drops them when null).
    void releaseStalled(const Answer* answer = nullptr)
    {
        // The list is emptied before replies go out, so a request that stalls afterwards waits for
        // the next call. A released answer is written as a plain reply: its behaviour and delay
        // are not looked at.
        const QList<QPointer<QTcpSocket>> held = m_held;
        m_held.clear();
        for (const QPointer<QTcpSocket>& socket : held) {
            if (!socket)
                continue;
            if (answer)
                write(socket, *answer);
            else
                socket->abort();
        }
    }

private:
    QString routeFor(const Request& request) const
    {
        const QString method = QString::fromLatin1(request.method);
        const QString exact = method + u' ' + request.path;
        if (m_routes.contains(exact))
            return exact;
        const QString any = QStringLiteral("* ") + request.path;
        if (m_routes.contains(any))
            return any;
        for (auto it = m_routes.constBegin(); it != m_routes.constEnd(); ++it) {
            const QString& key = it.key();
            if (!key.endsWith(u'*'))
                continue;
            const qsizetype space = key.indexOf(u' ');
            const QString keyMethod = key.left(space);
            const QString prefix = key.mid(space + 1).chopped(1);
            if ((keyMethod == u"*" || keyMethod == method) && request.path.startsWith(prefix))
                return key;
        }
        return {};
    }

    void onData(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        const QUrl target(QString::fromLatin1(first.value(1)));
        // Escapes stay in the path, so a route for a path with a space must be written with %20.
        request.path = target.path(QUrl::FullyEncoded);
        request.query = QUrlQuery(target);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // A missing header converts to 0, so such a request counts as having no body.
        const qsizetype length = request.headers.value("content-length").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        request.peer = socket->peerAddress();
        // `buffer` refers to the entry removed here, so it must not be used below; the body is
        // already a copy.
        m_buffers.remove(socket);
        // Recorded before an answer is chosen, so the handler already finds this request in last()
        // and count(), and stalled or reset requests are counted too.
        requests.append(request);

        Answer answer{404, "{\"error\":\"not scripted\"}"};
        // A handler that returns false passes the request on to the routes; whatever it wrote into
        // `answer` then stands as the fallback.
        if (!(handler && handler(request, &answer))) {
            const QString route = routeFor(request);
            if (!route.isEmpty()) {
                const QList<Answer>& queue = m_routes.value(route);
                int& taken = m_taken[route];
                // With two answers, requests 1, 2 and 3 take indexes 0, 1 and 1. An empty queue
                // gives index -1, so the fallback is kept.
                answer = queue.value(qMin(taken, int(queue.size()) - 1), answer);
                ++taken;
            }
        }
        switch (answer.behaviour) {
        case Behaviour::Stall:
            m_held.append(socket);
            return;
        case Behaviour::Reset:
            socket->abort();
            return;
        case Behaviour::Dribble:
            dribble(socket, answer);
            return;
        case Behaviour::CutOff:
            // Announces 100 bytes more than it sends: a 20-byte part goes out under Content-Length
            // 120, so the client can tell the body is incomplete. The answer's own extra headers
            // are not sent here.
            socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\nContent-Type: "
                          + answer.contentType + "\r\nContent-Length: " + QByteArray::number(answer.body.size() + 100)
                          + "\r\n\r\n" + answer.body);
            socket->disconnectFromHost();
            return;
        case Behaviour::Answer:
            break;
        }
        if (answer.delayMs > 0) {
            // The client may leave during the wait and its socket be deleted, so the timer holds a
            // guarded pointer and writes nothing once it is null.
            const QPointer<QTcpSocket> guarded(socket);
            QTimer::singleShot(answer.delayMs, this, [guarded, answer] {
                if (guarded)
                    write(guarded, answer);
            });
            return;
        }
        write(socket, answer);
    }

    void dribble(QTcpSocket* socket, const Answer& answer)
    {
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\nContent-Type: "
                      + answer.contentType + "\r\nContent-Length: 100000000\r\n\r\n{");
        // The timer is a child of the socket, so it goes when the socket is deleted after a
        // disconnect. The minimum of 1 ms keeps a zero pace from firing on every pass of the event
        // loop.
        auto* pace = new QTimer(socket);
        QObject::connect(pace, &QTimer::timeout, socket, [socket] { socket->write(" "); });
        pace->start(qMax(answer.delayMs, 1));
    }

    static void write(QTcpSocket* socket, const Answer& answer)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
        if (!answer.contentType.isEmpty())
            out += "Content-Type: " + answer.contentType + "\r\n";
        for (const auto& [name, value] : answer.headers)
            out += name + ": " + value + "\r\n";
        out += "Connection: close\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
        out += answer.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QHash<QString, QList<Answer>> m_routes;
    // How many answers each route has given; script() sets it back to 0, so a new script begins
    // with its first answer.
    QHash<QString, int> m_taken;
    QList<QPointer<QTcpSocket>> m_held;
};
