/*
 * Drives a point-of-sale till's HTTP server over real loopback sockets and checks its replies,
 * signals, cart, database rows and open connections. A typical test builds an ApiHub, pairs to get
 * a token, sends requests from chosen 127.0.0.x source addresses and compares status codes and
 * golden bodies. Lockouts and rate windows follow a settable clock reached through apiTestNow(),
 * so tests cross them by moving it, while socket timeouts run on real time. Lockout and limiter
 * tables outlive a single server within the process, which is why init() moves the clock on before
 * each test. Helpers in the unnamed namespace supply wrong PINs, peer addresses, series of guesses
 * and connection floods.
 */
#include "apifixture.h"
#include "network/cappedtcpserver.h"
#include "support/goldenfile.h"
#include "support/testenv.h"
#include "access/usermanager.h"
#include "access/moneyformat.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <sys/resource.h>

namespace {

const QHostAddress peerA(QStringLiteral("127.0.0.2"));
const QHostAddress peerB(QStringLiteral("127.0.0.3"));

// The pin is a QJsonValue, so it goes out with the JSON type it was given. A QString is sent as
// text, which keeps the leading zeros of a PIN such as 004217.
QByteArray pinBody(const QJsonValue& pin, const QString& name = QStringLiteral("Phone"))
{
    return compact({{QStringLiteral("pin"), pin}, {QStringLiteral("terminalName"), name}});
}

// Picks a guess that cannot match: 000000, or 111111 when the PIN itself is 000000. Ask again
// after the PIN changes, because an earlier answer could equal the new PIN.
QString wrongPinFor(const QString& pin)
{
    return pin == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
}

QList<QHostAddress> loopbackPeers(int first, int count)
{
    QList<QHostAddress> out;
    for (int i = 0; i < count; ++i)
        out.append(QHostAddress(QStringLiteral("127.0.0.%1").arg(first + i)));
    return out;
}

// A guesser sending wrong PINs from each address in turn, every 5 s of the
// API clock for `seconds`, each address until it is refused. Returns the
// PINs the till checked (answered "invalid_pin").
int checkedGuesses(ApiHub& hub, const QList<QHostAddress>& from, int seconds)
{
    int checked = 0;
    // Both ends are included, so 300 seconds make 61 rounds (0, 5, up to 300) and leave the API
    // clock 305 seconds further on.
    for (int t = 0; t <= seconds; t += 5) {
        for (const QHostAddress& address : from) {
            // Six tries are one more than the five wrong PINs that lock an address, so a round
            // normally ends in a refusal and not by running out of tries.
            for (int i = 0; i < 6; ++i) {
                // The wrong PIN is worked out afresh for each request, because the server may
                // replace its PIN after enough failures and a stored guess could then be right.
                const RawReply r = hub.post("/pair", pinBody(wrongPinFor(hub.server.pin())), {}, address);
                if (r.status != 401) {
                    // 429 is the expected end of a round. Other replies are just logged, since
                    // QVERIFY and QCOMPARE leave with a plain return and cannot be used in a
                    // function that returns an int.
                    if (r.status != 429)
                        qWarning() << "unexpected reply" << r.status << r.body;
                    break;
                }
                ++checked;
            }
        }
        // Moves the clock by the loop's own step, so t stays equal to the API time passed since
        // the start.
        apiTestNow() = apiTestNow().addSecs(5);
    }
    return checked;
}

// Connections a hostile device holds open from several addresses: every
// other one idle, the rest with a request sent in part, which `dribble`
// keeps feeding a byte at a time without ever ending its headers.
class ConnectionFlood
{
public:
    // Odd-numbered connections of an address send half a request and even ones stay silent: 32 per
    // address gives 16 of each. The server may already have closed some of them by the time this
    // returns.
    void open(quint16 port, const QList<QHostAddress>& from, int perAddress)
    {
        for (const QHostAddress& address : from) {
            for (int i = 0; i < perAddress; ++i) {
                // The holder owns the socket; the two lists hold plain pointers and delete
                // nothing.
                auto* socket = new QTcpSocket(&m_holder);
                // Binding before connecting is what sets the source address the till sees.
                if (!socket->bind(address))
                    qWarning() << "cannot bind" << address;
                if (i % 2 == 1) {
                    // Connected before connectToHost() so the signal cannot be missed. The text
                    // stops inside the X-Pad value with no blank line after it, so the server
                    // keeps waiting for the end of the headers.
                    QObject::connect(socket, &QTcpSocket::connected, socket,
                                     [socket] { socket->write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: "); });
                    m_halfSent.append(socket);
                }
                socket->connectToHost(QHostAddress::LocalHost, port);
                m_sockets.append(socket);
                // In batches the listen queue holds, so every connection
                // reaches the till rather than waiting in the kernel.
                if (m_sockets.size() % 25 == 0)
                    settle();
            }
        }
        // Picks up the last part batch: 8 addresses with 32 connections make 256 sockets, which is
        // ten batches of 25 and 6 left over.
        settle();
    }

    // With bytes arriving at each tick, a limit on silence alone would not end these connections;
    // a limit on the time taken to finish the headers does. Needs a running event loop. Call it
    // once per flood, as a second call connects a second handler and doubles the bytes.
    void dribble(int everyMs)
    {
        m_dribble.setInterval(everyMs);
        // The state is checked at each tick because the server closes these sockets one by one
        // while the timer runs on.
        QObject::connect(&m_dribble, &QTimer::timeout, &m_holder, [this] {
            for (QTcpSocket* socket : std::as_const(m_halfSent))
                if (socket->state() == QAbstractSocket::ConnectedState)
                    socket->write("a");
        });
        m_dribble.start();
    }
    void stopDribbling() { m_dribble.stop(); }

    int size() const { return int(m_sockets.size()); }
    // Counts sockets whose client end has returned to UnconnectedState, including any that never
    // got through. The state changes only as the event loop delivers the close, so callers poll
    // this through qWaitFor().
    int closed() const
    {
        return int(std::count_if(m_sockets.cbegin(), m_sockets.cend(),
                                 [](QTcpSocket* s) { return s->state() == QAbstractSocket::UnconnectedState; }));
    }

private:
    // Waits until no socket is still looking up or connecting, for at most 30 seconds. The result
    // is not passed on, so open() continues after a timeout too.
    void settle()
    {
        QTest::qWaitFor(
            [this] {
                return std::none_of(m_sockets.cbegin(), m_sockets.cend(), [](QTcpSocket* s) {
                    return s->state() == QAbstractSocket::ConnectingState
                           || s->state() == QAbstractSocket::HostLookupState;
                });
            },
            30000);
        // A connection completes in the kernel before the server accepts it. These extra
        // milliseconds run the event loop so a server in this process can take the new ones from
        // the listen queue.
        QTest::qWait(5);
    }

    // Parent of the flood's sockets. It is declared first and so destroyed last: the timer is gone
    // before the sockets are deleted, and no tick can reach a deleted one.
    QObject m_holder;
    QList<QTcpSocket*> m_sockets;
    // The part of m_sockets that has begun a request, and the sockets dribble() writes to.
    QList<QTcpSocket*> m_halfSent;
    QTimer m_dribble;
};

// This process's resident memory in bytes, or 0 when unknown.
qint64 residentBytes()
{
    // Files under /proc report a size of 0, so the text is read whole with readAll() and then
    // split, with no reliance on the file's size.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The line looks like "VmRSS:    2048 kB". Dropping the six-character label, trimming and
    // taking the first word leaves 2048, and times 1024 that is 2097152 bytes.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// Counts the log rows for one action; a query that fails counts as 0, since next() is then false.
// The actor is overwritten at each row and the query sets no order, so it is meaningful when the
// rows come from one device.
int deviceLogRows(const QString& action, QString* actor = nullptr)
{
    QSqlQuery q(QSqlDatabase::database());
    q.prepare(QStringLiteral("SELECT terminal_id, terminal_name, address FROM device_activity_log WHERE action = ?"));
    q.addBindValue(action);
    q.exec();
    int n = 0;
    while (q.next()) {
        ++n;
        if (actor)
            *actor = q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|')
                     + q.value(2).toString();
    }
    return n;
}

} // namespace

// Qt Test runs the private slots in order, and a slot ending in _data supplies the rows for the
// slot of the same name. QVERIFY and QCOMPARE return from the function they stand in, so a failure
// inside a lambda ends that lambda while the test itself carries on, already marked as failed.
class TestPosApiServer : public QObject
{
    Q_OBJECT

private slots:
    // Has to come before the first init(), which already moves the test clock.
    void initTestCase() { useApiTestClock(); }
    // Runs before each test function and again before each data row, so rows cannot affect one
    // another through saved settings or open windows.
    void init()
    {
        TestEnv::clearSettings();
        // The clock goes forward and is not reset: a limiter keeps its window when time is set
        // back, so going back to a fixed start would leave earlier tests' limits in force.
        advanceApiClockPastWindows();
    }

    void pinTokensAndIdsHaveTheirForms()
    {
        const QRegularExpression pin(QStringLiteral("^[0-9]{6}$"));
        const QRegularExpression token(QStringLiteral("^[a-z0-9]{32}$"));
        // The pattern of a version 4 UUID: the third group starts with 4 and the fourth with 8, 9,
        // a or b.
        const QRegularExpression uuid(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        // A repeated token would leave the set smaller than 500. With 36 symbols in 32 places a
        // chance repeat is out of the question. PINs are checked for form alone, since 500 draws
        // from a million values repeat in about one run in eight.
        QSet<QString> tokens;
        for (int i = 0; i < 500; ++i) {
            QVERIFY(pin.match(PosApiServer::generatePin()).hasMatch());
            const QString t = PosApiServer::generateToken();
            QVERIFY(token.match(t).hasMatch());
            tokens.insert(t);
            QVERIFY(uuid.match(PosApiServer::generateTerminalId()).hasMatch());
        }
        QCOMPARE(tokens.size(), 500);
    }

    // A dual-stack listener reports an IPv4 peer as ::ffff:a.b.c.d. Both spellings must give one
    // key, or a device would get a second set of counters by reaching the till the other way.
    void addressKeys_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("key");
        QTest::newRow("ipv4") << "192.168.1.20" << "192.168.1.20";
        QTest::newRow("mapped ipv4") << "::ffff:192.168.1.20" << "192.168.1.20";
        QTest::newRow("mapped loopback") << "::ffff:127.0.0.1" << "127.0.0.1";
        QTest::newRow("ipv6") << "fe80::1" << "fe80::1";
    }
    void addressKeys()
    {
        QFETCH(QString, address);
        QFETCH(QString, key);
        QCOMPARE(PosApiServer::addressKey(QHostAddress(address)), key);
    }

    // On a machine without a network the list may be empty; the loop then checks nothing and the
    // test passes.
    void lanAddressesAreIpv4WithoutLoopback()
    {
        for (const QString& a : PosApiServer::lanAddresses()) {
            const QHostAddress h(a);
            QCOMPARE(h.protocol(), QAbstractSocket::IPv4Protocol);
            QVERIFY(!h.isLoopback());
        }
    }

    void listenOnATakenPortFailsAndAServerListensOnce()
    {
        QTcpServer squatter;
        // Port 0 lets the system choose a free port, so the clash is arranged without relying on a
        // fixed number.
        QVERIFY(squatter.listen(QHostAddress::Any, 0));
        TestDatabase t;
        InventoryManager inventory{t.db()};
        CartService carts;
        SettingsManager settings{QSqlDatabase::database()};
        PosApiServer server{t.db(), inventory, carts, settings};
        // A failed listen() must leave the server reporting port 0 and still usable: the same
        // object listens successfully once the port's holder has closed.
        QVERIFY(!server.listen(squatter.serverPort()));
        QVERIFY(!server.isListening());
        QCOMPARE(server.port(), quint16(0));
        squatter.close();
        QVERIFY(server.listen(0));
        const quint16 first = server.port();
        // A second listen() succeeds without binding again. If it did bind again, port 0 would ask
        // the system for a new port, and clients told the first one would lose the till.
        QVERIFY(server.listen(0));
        QCOMPARE(server.port(), first);
        QCOMPARE(rawHttp(first, "GET", "/health").status, 200);
    }

    void theTillsOwnPortIsRefusedToASecondServer()
    {
        QTcpServer probe;
        // The test needs this exact port, so a machine where something else holds it skips the
        // test and does not fail it. The probe must be closed before the servers try. The port can
        // be taken in between, hence the second skip below.
        if (!probe.listen(QHostAddress::Any, 8420))
            QSKIP("port 8420 is in use on this machine");
        probe.close();
        ApiHub hub;
        TestDatabase t2;
        InventoryManager inventory{t2.db()};
        CartService carts;
        SettingsManager settings{QSqlDatabase::database()};
        PosApiServer first{t2.db(), inventory, carts, settings};
        PosApiServer second{t2.db(), inventory, carts, settings};
        if (!first.listen(8420))
            QSKIP("port 8420 was taken meanwhile");
        // The second server must fail outright and not share the port, since shared listening
        // would hand requests to either till. The health reply below can then only come from the
        // first.
        QVERIFY(!second.listen(8420));
        QVERIFY(!second.isListening());
        QCOMPARE(rawHttp(8420, "GET", "/health").status, 200);
    }

    void healthNeedsNoTokenAndIsNeverLimited()
    {
        ApiHub hub;
        // 130 requests are more than the 120 a minute allowed for scans, and the API clock stands
        // still, so they would all fall into one window if health were limited.
        for (int i = 0; i < 130; ++i) {
            const RawReply r = hub.get("/health", {}, peerA);
            QCOMPARE(r.status, 200);
            // QJsonObject writes its keys in sorted order, so the reply can be compared byte for
            // byte; once is enough.
            if (i == 0)
                QCOMPARE(r.body, QByteArray("{\"app\":\"QuorvanePOS\",\"ok\":true}"));
        }
    }

    void pairingGivesATokenThatOpensTheGuardedRoutes()
    {
        ApiHub hub;
        QSignalSpy paired(&hub.server, &PosApiServer::devicePaired);
        QVERIFY(!hub.server.hasPairedDevices());
        // The name is sent with blanks at both ends; the device list further down must show it
        // trimmed, as "Back till".
        const RawReply r = hub.post("/pair", pinBody(hub.server.pin(), QStringLiteral("  Back till  ")));
        QCOMPARE(r.status, 200);
        const QJsonObject o = r.json();
        QCOMPARE(o.value("ok").toBool(), true);
        const QByteArray token = o.value("token").toString().toUtf8();
        QCOMPARE(token.size(), 32);
        QCOMPARE(paired.count(), 1);
        QVERIFY(hub.server.hasPairedDevices());

        const RawReply list = hub.get("/terminals", token);
        QCOMPARE(list.status, 200);
        const QJsonArray devices = list.json().value("devices").toArray();
        QCOMPARE(devices.size(), 1);
        const QJsonObject d = devices.first().toObject();
        QCOMPARE(d.value("terminalName").toString(), QStringLiteral("Back till"));
        QCOMPARE(d.value("terminalId").toString(), o.value("terminalId").toString());
        // The equality is exact because the API clock has not moved since pairing. The trailing Z
        // marks the time as UTC.
        QCOMPARE(d.value("pairedAt").toString(), apiTestNow().toString(Qt::ISODate));
        QVERIFY(d.value("pairedAt").toString().endsWith(QLatin1Char('Z')));
        // The list goes to paired devices, so a token in it would let one device act as another.
        QVERIFY(!list.body.contains(token));
    }

    void terminalNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("stored");
        QTest::newRow("blanks") << "    " << 200 << "Unnamed Device";
        // The length is judged after trimming: 202 characters are sent, 200 are stored, and the
        // row passes. The next row has 201 with nothing to trim and is refused.
        QTest::newRow("200 after trimming") << (" " + QString(200, 'n') + " ") << 200 << QString(200, 'n');
        QTest::newRow("201") << QString(201, 'n') << 400 << "";
    }
    void terminalNames()
    {
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(QString, stored);
        ApiHub hub;
        const RawReply r = hub.post("/pair", pinBody(hub.server.pin(), name));
        QCOMPARE(r.status, status);
        // A refused pairing has no token to list devices with, so these rows stop after checking
        // that nothing was paired.
        if (status != 200) {
            QVERIFY(matchesGolden(r.body, QStringLiteral("validation_error_terminalName.json")));
            QVERIFY(!hub.server.hasPairedDevices());
            return;
        }
        const QByteArray token = r.json().value("token").toString().toUtf8();
        const QJsonArray devices = hub.get("/terminals", token).json().value("devices").toArray();
        QCOMPARE(devices.first().toObject().value("terminalName").toString(), stored);
    }

    void fiveWrongPinsLockTheAddressForAMinute()
    {
        ApiHub hub;
        const QString wrong = wrongPinFor(hub.server.pin());
        // The fifth wrong PIN is still checked and answered 401. The lock it sets shows from the
        // sixth request on.
        for (int i = 0; i < 5; ++i) {
            const RawReply r = hub.post("/pair", pinBody(wrong), {}, peerA);
            QCOMPARE(r.status, 401);
            QVERIFY(matchesGolden(r.body, QStringLiteral("invalid_pin.json")));
        }
        // Locked: the right PIN and a malformed body alike.
        RawReply r = hub.post("/pair", pinBody(hub.server.pin()), {}, peerA);
        QCOMPARE(r.status, 429);
        QVERIFY(matchesGolden(r.body, QStringLiteral("too_many_attempts.json")));
        // A body that is not JSON gets 429 and not 400, so the lockout is looked at before the
        // body is parsed.
        QCOMPARE(hub.post("/pair", "{nope", {}, peerA).status, 429);
        // Five wrong PINs are also the till's share of the minute: another
        // address waits with it.
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, peerB).status, 429);

        // Still refused 59 seconds after the fifth failure and open at exactly 60. The requests
        // refused in between do not prolong the lock, or the one at 60 would fail.
        apiTestNow() = apiTestNow().addSecs(59);
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, peerA).status, 429);
        apiTestNow() = apiTestNow().addSecs(1);
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, peerA).status, 200);
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, peerB).status, 200);
    }

    void aRightPinForgetsEarlierFailures()
    {
        ApiHub hub;
        const QString wrong = wrongPinFor(hub.server.pin());
        // Four wrong, one right, four wrong again. If the right PIN cleared nothing, the first
        // wrong PIN of the second round would be the fifth and the next would get 429. The eight
        // also come at one clock moment, more than the five the till checks in a minute, so the
        // till's share must be given back as well.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(hub.post("/pair", pinBody(wrong), {}, peerA).status, 401);
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, peerA).status, 200);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(hub.post("/pair", pinBody(wrong), {}, peerA).status, 401);
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, peerA).status, 200);
    }

    void failuresDoNotExpireWithTime()
    {
        ApiHub hub;
        const QString wrong = wrongPinFor(hub.server.pin());
        // The failures fall at 0, 6, 12 and 18 hours and the fifth at 24 hours; that one still
        // locks the address. The till's share cannot be the cause, as its minute is long over each
        // time.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(hub.post("/pair", pinBody(wrong), {}, peerA).status, 401);
            apiTestNow() = apiTestNow().addSecs(6 * 3600);
        }
        QCOMPARE(hub.post("/pair", pinBody(wrong), {}, peerA).status, 401);
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, peerA).status, 429);
    }

    void pinsThatAreNotTheTextCountAsWrong_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("number") << QByteArray("{\"pin\":%1}");
        QTest::newRow("leading space") << QByteArray("{\"pin\":\" %1\"}");
        QTest::newRow("trailing space") << QByteArray("{\"pin\":\"%1 \"}");
        QTest::newRow("missing") << QByteArray("{}");
        QTest::newRow("empty body") << QByteArray();
        // The replace doubles as a template step: "%1" becomes "%1x", so the body ends up holding
        // the right PIN followed by an x. A comparison that stopped after six characters would
        // accept it.
        QTest::newRow("prefix") << QByteArray("{\"pin\":\"%1\"}").replace("%1", "%1x");
    }
    void pinsThatAreNotTheTextCountAsWrong()
    {
        QFETCH(QByteArray, body);
        ApiHub hub;
        // Make the PIN's digits count: a number would lose leading zeros.
        while (hub.server.pin().startsWith(QLatin1Char('0')))
            hub.server.regeneratePin();
        // Fills in the PIN once the loop has settled it. The loop matters for the number row: JSON
        // numbers may not start with 0, so such a PIN would make the body malformed and answered
        // with 400, not 401. Rows without %1 pass through unchanged.
        body.replace("%1", hub.server.pin().toUtf8());
        for (int i = 0; i < 5; ++i)
            QCOMPARE(hub.post("/pair", body, {}, peerA).status, 401);
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, peerA).status, 429);
    }

    void malformedPairingBodiesAreNotCounted()
    {
        ApiHub hub;
        // The body is valid JSON but not an object, hence 400. Eight tries are more than the five
        // that lock, so if they counted, the sixth and the right PIN after the loop would get 429.
        for (int i = 0; i < 8; ++i) {
            const RawReply r = hub.post("/pair", "[1,2]", {}, peerA);
            QCOMPARE(r.status, 400);
            QVERIFY(matchesGolden(r.body, QStringLiteral("invalid_request.json")));
        }
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, peerA).status, 200);
    }

    void regeneratingThePinRevokesTokensAndLiftsLockouts()
    {
        ApiHub hub;
        const QByteArray token = hub.pair();
        QVERIFY(!token.isEmpty());
        const QString wrong = wrongPinFor(hub.server.pin());
        for (int i = 0; i < 5; ++i)
            hub.post("/pair", pinBody(wrong), {}, peerA);
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, peerA).status, 429);

        QSignalSpy regenerated(&hub.server, &PosApiServer::pinRegenerated);
        const QString oldPin = hub.server.pin();
        // The clock stands still from here to the end, so whatever opens up again does so because
        // of the new PIN and not because a minute passed.
        hub.server.regeneratePin();
        QCOMPARE(regenerated.count(), 1);
        QCOMPARE(regenerated.first().first().toString(), hub.server.pin());
        QVERIFY(!hub.server.hasPairedDevices());
        const RawReply refused = hub.get("/terminals", token);
        QCOMPARE(refused.status, 401);
        QVERIFY(matchesGolden(refused.body, QStringLiteral("not_paired.json")));
        // The new PIN is drawn at random and may equal the old one, in which case there is nothing
        // to check. Getting 401 and not 429 also shows that the till's share, spent by the other
        // address, was given back.
        if (oldPin != hub.server.pin())
            QCOMPARE(hub.post("/pair", pinBody(oldPin), {}, peerB).status, 401);
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, peerA).status, 200);
    }

    void guessesSpreadOverAddressesCheckNoMorePinsThanOneAddress()
    {
        ApiHub hub;
        const QByteArray token = hub.pair();
        const int oneAddress = checkedGuesses(hub, loopbackPeers(2, 1), 300);
        // Guards the comparison below: with no PIN checked in either run it would hold without
        // having tested anything.
        QVERIFY(oneAddress > 0);
        // Both series must start with no lock and a full share, or the second would come out lower
        // just because the first left the till closed.
        advanceApiClockPastWindows();
        const int fiveAddresses = checkedGuesses(hub, loopbackPeers(2, 5), 300);
        QVERIFY2(fiveAddresses <= oneAddress,
                 qPrintable(QStringLiteral("%1 PINs checked from five addresses, %2 from one")
                                .arg(fiveAddresses)
                                .arg(oneAddress)));
        // Paired devices keep working throughout; a minute after the
        // guessing stops a phone with the right PIN pairs.
        QCOMPARE(hub.get("/terminals", token).status, 200);
        apiTestNow() = apiTestNow().addSecs(60);
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, QHostAddress(QStringLiteral("127.0.0.20"))).status,
                 200);
    }

    void addressesAreCountedSeparatelyWithinTheTillsShare()
    {
        ApiHub hub;
        const QString wrong = wrongPinFor(hub.server.pin());
        // Seven wrong PINs in all over two minutes, never five from one
        // address in a row: neither address is locked.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(hub.post("/pair", pinBody(wrong), {}, peerA).status, 401);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(hub.post("/pair", pinBody(wrong), {}, peerB).status, 401);
        // The till's share of the minute is spent: every address waits, and
        // is told which device's wrong PINs hold it up.
        const RawReply waiting = hub.post("/pair", pinBody(hub.server.pin()), {}, QHostAddress("127.0.0.4"));
        QCOMPARE(waiting.status, 429);
        QVERIFY(matchesGolden(waiting.body, QStringLiteral("too_many_attempts_from_127.0.0.2.json")));
        apiTestNow() = apiTestNow().addSecs(60);
        // The address counts have outlasted the minute and now stand at 4 and 3. Both guesses are
        // still checked, and the right PIN then goes through from either address.
        QCOMPARE(hub.post("/pair", pinBody(wrong), {}, peerA).status, 401);
        QCOMPARE(hub.post("/pair", pinBody(wrong), {}, peerB).status, 401);
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, peerA).status, 200);
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, peerB).status, 200);
    }

    // One device keeps sending wrong PINs, five each time its lockout ends
    // and again at once after Regenerate PIN: every right PIN from another
    // device waits, unchecked, and is told the guesser's address, here and
    // on the hub; the device's own lockout reads as before. A minute after
    // the guessing stops the right PIN pairs.
    void aDeviceThatKeepsGuessingIsNamedToEveryoneItHoldsUp()
    {
        ApiHub hub;
        const QByteArray token = hub.pair();
        QSignalSpy held(&hub.server, &PosApiServer::pairingHeldByWrongPins);
        const QHostAddress owner(QStringLiteral("127.0.0.9"));
        // Takes a fresh wrong PIN on each call, because the PIN is regenerated before the last
        // one.
        auto guessFive = [&] {
            const QString wrong = wrongPinFor(hub.server.pin());
            for (int i = 0; i < 5; ++i)
                QCOMPARE(hub.post("/pair", pinBody(wrong), {}, peerA).status, 401);
        };
        // The owner sends the right PIN and must still be refused, so the refusal reveals nothing
        // about the PIN. The message must equal wrongPinsElsewhereText(), which keeps the wording
        // given to the phone tied to one function.
        auto ownerIsHeld = [&] {
            const RawReply r = hub.post("/pair", pinBody(hub.server.pin()), {}, owner);
            QCOMPARE(r.status, 429);
            QVERIFY(matchesGolden(r.body, QStringLiteral("too_many_attempts_from_127.0.0.2.json")));
            QCOMPARE(r.json().value(QStringLiteral("message")).toString(),
                     PosApiServer::wrongPinsElsewhereText(QStringLiteral("127.0.0.2")));
        };
        // Each round is a minute of 30 + 30 seconds, after which the guesser's lock has run out
        // and its next five are checked again. The owner is held at 0 and at 30 seconds, which
        // shows the hold lasting beyond the moment of the guesses.
        for (int minute = 0; minute < 3; ++minute) {
            guessFive();
            ownerIsHeld();
            const RawReply own = hub.post("/pair", pinBody(hub.server.pin()), {}, peerA);
            QCOMPARE(own.status, 429);
            QVERIFY(matchesGolden(own.body, QStringLiteral("too_many_attempts.json")));
            apiTestNow() = apiTestNow().addSecs(30);
            ownerIsHeld();
            apiTestNow() = apiTestNow().addSecs(30);
        }
        // Has to stand before regeneratePin(), which revokes the token used here.
        QCOMPARE(hub.get("/terminals", token).status, 200); // paired devices keep working
        hub.server.regeneratePin();
        guessFive();
        ownerIsHeld();
        // Two signals in each of three rounds and one after the new PIN make seven. The guesser's
        // own refused requests emit none.
        QCOMPARE(held.count(), 7);
        QCOMPARE(held.last().at(0).toString(), QStringLiteral("127.0.0.2"));

        apiTestNow() = apiTestNow().addSecs(60);
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, owner).status, 200);
        QCOMPARE(held.count(), 7);
    }

    // Which device a refused pairing is told of (and the hub is told of),
    // after the till's share of wrong PINs was spent at one moment: the one
    // that spent the most of it, never a device that mistyped once, and no
    // device at all for the one whose own wrong PINs spent most of it.
    void whoHoldsPairingUpIsTheDeviceThatSpentTheShare_data()
    {
        QTest::addColumn<QList<int>>("wrongFrom"); // last part of 127.0.0.x, one per wrong PIN
        QTest::addColumn<int>("caller");
        QTest::addColumn<QString>("golden");
        QTest::addColumn<QString>("heldBy");
        const QList<int> guesserAndTypo{2, 2, 2, 2, 3};
        const QString plain = QStringLiteral("too_many_attempts.json");
        const QString fromGuesser = QStringLiteral("too_many_attempts_from_127.0.0.2.json");
        QTest::newRow("the guesser itself") << guesserAndTypo << 2 << plain << QString();
        QTest::newRow("the device that mistyped") << guesserAndTypo << 3 << fromGuesser << QStringLiteral("127.0.0.2");
        QTest::newRow("a third device") << guesserAndTypo << 4 << fromGuesser << QStringLiteral("127.0.0.2");
        // Each of the five addresses sent one wrong PIN, so no one leads. The caller .3 must be
        // told of another device, here .2, the lowest address, although .5 guessed first.
        QTest::newRow("a typo among guesses from many addresses")
            << QList<int>{5, 2, 6, 3, 7} << 3 << fromGuesser << QStringLiteral("127.0.0.2");
    }
    void whoHoldsPairingUpIsTheDeviceThatSpentTheShare()
    {
        QFETCH(QList<int>, wrongFrom);
        QFETCH(int, caller);
        QFETCH(QString, golden);
        QFETCH(QString, heldBy);
        ApiHub hub;
        // The counts belong to the process and would outlive this hub; a new PIN clears them.
        // Declared after the hub, the guard runs while the server still exists, also when a failed
        // check returns early.
        const auto forget = qScopeGuard([&hub] { hub.server.regeneratePin(); });
        QSignalSpy held(&hub.server, &PosApiServer::pairingHeldByWrongPins);
        const auto address = [](int last) { return QHostAddress(QStringLiteral("127.0.0.%1").arg(last)); };
        const QString wrong = wrongPinFor(hub.server.pin());
        for (int from : wrongFrom)
            QCOMPARE(hub.post("/pair", pinBody(wrong), {}, address(from)).status, 401);

        const RawReply r = hub.post("/pair", pinBody(hub.server.pin()), {}, address(caller));
        QCOMPARE(r.status, 429);
        QVERIFY(matchesGolden(r.body, golden));
        // An empty heldBy means the caller is told of no one, and then the hub must not be
        // signalled either.
        QCOMPARE(held.count(), heldBy.isEmpty() ? 0 : 1);
        if (!heldBy.isEmpty())
            QCOMPARE(held.last().at(0).toString(), heldBy);
    }

    void wrongPinsFromManyAddressesReplaceThePinAndKeepEveryLockout()
    {
        ApiHub hub;
        const QByteArray token = hub.pair();
        QSignalSpy replaced(&hub.server, &PosApiServer::pinReplacedAfterFailures);
        const QString oldPin = hub.server.pin();
        const QString wrong = wrongPinFor(oldPin);
        const QList<QHostAddress> peers = loopbackPeers(10, 4);
        auto guess = [&](const QHostAddress& from, int times) {
            for (int i = 0; i < times; ++i)
                QCOMPARE(hub.post("/pair", pinBody(wrong), {}, from).status, 401);
        };
        // The till's share each minute, from a new address each minute; the
        // third address is locked half a minute into its minute.
        guess(peers[0], 5);
        // Each step of 60 seconds renews the till's share, so the next address can have its five
        // PINs checked.
        apiTestNow() = apiTestNow().addSecs(60);
        guess(peers[1], 5);
        apiTestNow() = apiTestNow().addSecs(60);
        // Four guesses at 120 seconds and a fifth at 150 lock this address until 210. The lock
        // therefore reaches 30 seconds into the next minute, where the PIN gets replaced.
        guess(peers[2], 4);
        apiTestNow() = apiTestNow().addSecs(30);
        guess(peers[2], 1);
        apiTestNow() = apiTestNow().addSecs(30);
        QCOMPARE(replaced.count(), 0);
        // 5 + 5 + 5 wrong PINs have been checked, and this call supplies the rest of the budget.
        // The rest must lie between 1 and 5 to fit one minute's share, so the test works for a
        // budget of 16 to 20.
        guess(peers[3], PosApiServer::kPairFailureBudget - 15);
        QCOMPARE(replaced.count(), 1);
        QCOMPARE(replaced.first().first().toString(), hub.server.pin());

        // The new PIN lifts no lockout.
        apiTestNow() = apiTestNow().addSecs(1);
        // It is now 181 seconds in and this lock runs until 210, so a refusal here means the
        // replacement left it alone.
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, peers[2]).status, 429);
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, peers[3]).status, 429);
        // Unlike regeneratePin(), a replacement after failures keeps the paired devices, so
        // outsiders cannot cut off working phones by guessing.
        QCOMPARE(hub.get("/terminals", token).status, 200);
        // Once the lockouts ran out, the old PIN no longer pairs and the new
        // one does; paired devices stay.
        apiTestNow() = apiTestNow().addSecs(60);
        // Skipped in the rare case that the new PIN came out the same as the old one.
        if (oldPin != hub.server.pin())
            QCOMPARE(hub.post("/pair", pinBody(oldPin), {}, peerB).status, 401);
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, peerA).status, 200);
        QCOMPARE(hub.get("/terminals", token).status, 200);
    }

    void bearerHeaders_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("status");
        // The header has to match exactly: the scheme in this spelling, one space and the token.
        // %1 stands for the token until the test has paired.
        QTest::newRow("exact") << QByteArray("Bearer %1") << 200;
        QTest::newRow("lower-case scheme") << QByteArray("bearer %1") << 401;
        QTest::newRow("two spaces") << QByteArray("Bearer  %1") << 401;
        QTest::newRow("token and more") << QByteArray("Bearer %1x") << 401;
        QTest::newRow("token cut short") << QByteArray("Bearer %1").chopped(1) << 401;
        QTest::newRow("no scheme") << QByteArray("%1") << 401;
        QTest::newRow("unknown token") << QByteArray("Bearer 0123456789abcdef0123456789abcdef") << 401;
    }
    void bearerHeaders()
    {
        QFETCH(QByteArray, header);
        QFETCH(int, status);
        ApiHub hub;
        const QByteArray token = hub.pair();
        header.replace("%1", token);
        // Runs the same header against three guarded GET routes, so a route that checked tokens in
        // its own way would show up.
        for (const QByteArray path : {QByteArray("/terminals"), QByteArray("/inventory/categories"),
                                      QByteArray("/inventory/products")})
            QCOMPARE(rawHttp(hub.port(), "GET", path, {}, header).status, status);
    }

    void scanAddsToTheCurrentCartAndMerges()
    {
        ApiHub hub;
        hub.addProduct(QStringLiteral("Milk 500ml"), QStringLiteral("600100"), 6500, 5);
        const QByteArray token = hub.pair();
        RawReply r = hub.post("/scan", "{\"barcode\":\"600100\"}", token);
        QCOMPARE(r.status, 200);
        QVERIFY(matchesGolden(r.body, QStringLiteral("scan_added.json")));
        // The blanks around the code are trimmed, so this is the same product again: its quantity
        // rises to 2 and no second line appears. The line keeps the unit price of 6500, not a
        // total of 13000.
        r = hub.post("/scan", "{\"barcode\":\"  600100 \"}", token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json().value("merged").toBool(), true);
        const Cart* cart = hub.carts.current();
        QCOMPARE(cart->items.size(), 1);
        QCOMPARE(cart->items.first().quantity, 2);
        QCOMPARE(cart->items.first().price, Money(6500));
    }

    // The codes separate four cases: 404 for an unknown barcode, 409 for a known one with no
    // stock, 400 naming the barcode field, and 400 for a body that is not a JSON object. An empty
    // body belongs to the third, as it is treated like an object without a barcode.
    void scanRefusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("golden");
        QTest::newRow("unknown code") << QByteArray("{\"barcode\":\"999\"}") << 404 << "not_found.json";
        QTest::newRow("no stock") << QByteArray("{\"barcode\":\"700200\"}") << 409 << "out_of_stock.json";
        QTest::newRow("blank code") << QByteArray("{\"barcode\":\"   \"}") << 400 << "validation_error_barcode.json";
        QTest::newRow("empty body") << QByteArray() << 400 << "validation_error_barcode.json";
        // The digits are sent without quotes. A JSON number is not accepted as a code and not
        // turned into text.
        QTest::newRow("number code") << QByteArray("{\"barcode\":600100}") << 400 << "validation_error_barcode.json";
        QTest::newRow("array body") << QByteArray("[\"600100\"]") << 400 << "invalid_request.json";
        QTest::newRow("not json") << QByteArray("barcode=600100") << 400 << "invalid_request.json";
    }
    void scanRefusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, golden);
        ApiHub hub;
        hub.addProduct(QStringLiteral("Bread"), QStringLiteral("700200"), 5500, 0);
        const QByteArray token = hub.pair();
        const RawReply r = hub.post("/scan", body, token);
        QCOMPARE(r.status, status);
        QVERIFY(matchesGolden(r.body, golden));
        QVERIFY(hub.carts.current()->items.isEmpty());
    }

    void scanLimitIsPerAddressAndCountsOnlyPairedRequests()
    {
        ApiHub hub;
        hub.addProduct(QStringLiteral("Gum"), QStringLiteral("100"), 100, 0); // never sells: cart stays empty
        const QByteArray token = hub.pair();
        // Refused for their token first: they use up nothing.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(hub.post("/scan", "{\"barcode\":\"100\"}", "not-a-token", peerA).status, 401);
        // The product has no stock, so each scan fails with 409, yet each counts. A limit that
        // counted successful scans alone would never be reached here.
        for (int i = 1; i <= 120; ++i)
            QCOMPARE(hub.post("/scan", "{\"barcode\":\"100\"}", token, peerA).status, 409);
        const RawReply limited = hub.post("/scan", "{\"barcode\":\"100\"}", token, peerA);
        QCOMPARE(limited.status, 429);
        QVERIFY(matchesGolden(limited.body, QStringLiteral("rate_limited.json")));
        QCOMPARE(hub.post("/scan", "{\"barcode\":\"100\"}", token, peerB).status, 409);
        // Categories and terminals are never limited.
        QCOMPARE(hub.get("/inventory/categories", token, peerA).status, 200);
        QCOMPARE(hub.get("/terminals", token, peerA).status, 200);

        // The window runs from its first scan, not from the last: refused at 59 seconds, open at
        // 60. The refused request does not extend it.
        apiTestNow() = apiTestNow().addSecs(59);
        QCOMPARE(hub.post("/scan", "{\"barcode\":\"100\"}", token, peerA).status, 429);
        apiTestNow() = apiTestNow().addSecs(1);
        QCOMPARE(hub.post("/scan", "{\"barcode\":\"100\"}", token, peerA).status, 409);
    }

    void limiterEdges_data()
    {
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("window");
        QTest::newRow("scan") << 120 << 60;
        QTest::newRow("product write") << 30 << 60;
        QTest::newRow("catalogue read") << 60 << 60;
        QTest::newRow("sync") << 20 << 60;
    }
    void limiterEdges()
    {
        QFETCH(int, max);
        QFETCH(int, window);
        // Uses the limiter directly with explicit times, so the edges are tested without a server
        // or the shared clock.
        RateLimiter limiter(max, window);
        const QDateTime t0 = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
        // Spreads the calls over the window. With 120 calls and 60 seconds the offsets run 0 to 59
        // twice, so at i = 60 the time jumps back from 59 to 0 and the call must still count in
        // the same window.
        for (int i = 0; i < max; ++i)
            QVERIFY(limiter.allowAt(QStringLiteral("a"), t0.addSecs(i % window)));
        // The last second still belongs to the window; t0 + window, checked at the end, is the
        // first moment outside it.
        QVERIFY(!limiter.allowAt(QStringLiteral("a"), t0.addSecs(window - 1)));
        QVERIFY(limiter.allowAt(QStringLiteral("b"), t0));
        // A clock set back keeps the window.
        QVERIFY(!limiter.allowAt(QStringLiteral("a"), t0.addSecs(-600)));
        QVERIFY(limiter.allowAt(QStringLiteral("a"), t0.addSecs(window)));
    }

    void limiterTablesStayBoundedUnderManyAddresses()
    {
        RateLimiter limiter(2, 60);
        const QDateTime t0 = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
        // i / 250 and i % 250 make 20000 different keys, and i / 100 brings in 100 new ones per
        // second over 200 seconds.
        for (int i = 0; i < 20000; ++i)
            limiter.allowAt(QStringLiteral("10.%1.%2.1").arg(i / 250).arg(i % 250), t0.addSecs(i / 100));
        // At 100 new keys a second, 6000 can have a live window of 60 seconds at one time, and
        // those may not be dropped. Whatever lies beyond them has to stay within the size at which
        // sweeping starts.
        QVERIFY2(limiter.size() <= RateLimiter::kSweepAbove + 6000, qPrintable(QString::number(limiter.size())));
        // A live window is kept through a sweep.
        QVERIFY(limiter.allowAt(QStringLiteral("keep"), t0.addSecs(300)));
        // Uses up the limit of 2 for this key. If the sweep dropped it along with the expired
        // ones, the final call at 302 would start a new window and be allowed.
        QVERIFY(limiter.allowAt(QStringLiteral("keep"), t0.addSecs(300)));
        for (int i = 0; i < 3000; ++i)
            limiter.allowAt(QStringLiteral("x%1").arg(i), t0.addSecs(301));
        QVERIFY(!limiter.allowAt(QStringLiteral("keep"), t0.addSecs(302)));
    }

    void catalogueListsActiveProductsByName()
    {
        ApiHub hub;
        // Added in reverse order of name, so the reply is sorted by the till and not by the order
        // of insertion. The inactive product below must be absent, along with its category "Gone".
        hub.addProduct(QStringLiteral("Zebra biscuits"), QStringLiteral("3"), 12000, 4, 10000, true,
                       QStringLiteral("Snacks"));
        hub.addProduct(QStringLiteral("Apple juice"), QStringLiteral("1"), 25000, 9, 20000, true,
                       QStringLiteral("Drinks"));
        hub.addProduct(QStringLiteral("Old stock"), QStringLiteral("2"), 500, 1, 0, false, QStringLiteral("Gone"));
        const QByteArray token = hub.pair();
        const RawReply products = hub.get("/inventory/products", token);
        QCOMPARE(products.status, 200);
        // Ids differ per run of the sequence; the rest is fixed.
        QJsonObject o = products.json();
        QJsonArray list = o.value("products").toArray();
        // QJsonArray::at() gives a copy, so each changed object has to be put back into the array,
        // and the array back into the reply. Replacing ids by positions 1, 2 and so on keeps the
        // golden file the same from run to run.
        for (int i = 0; i < list.size(); ++i) {
            QJsonObject p = list.at(i).toObject();
            p.insert(QStringLiteral("id"), i + 1);
            list.replace(i, p);
        }
        o.insert(QStringLiteral("products"), list);
        QVERIFY(matchesGolden(compact(o), QStringLiteral("products_list.json")));
        const RawReply categories = hub.get("/inventory/categories", token);
        QCOMPARE(categories.body, QByteArray("{\"categories\":[\"Drinks\",\"Snacks\"],\"ok\":true}"));
    }

    void theCatalogueFollowsEveryWrite()
    {
        ApiHub hub;
        const int id = hub.addProduct(QStringLiteral("Tea"), QStringLiteral("77"), 1000, 5);
        const QByteArray token = hub.pair();
        // Gives -1 for an empty list, so a product that vanished is not mistaken for one with no
        // stock.
        auto stockOf = [&] {
            const QJsonArray list = hub.get("/inventory/products", token).json().value("products").toArray();
            return list.isEmpty() ? -1 : list.first().toObject().value("stockQuantity").toInt();
        };
        QCOMPARE(stockOf(), 5);
        // A repeated read with no write in between must give the same answer, whether or not the
        // till kept the first one.
        QCOMPARE(stockOf(), 5);
        // A write through the till's own connection.
        Product p = hub.t->products()->getProductById(id);
        p.stockQuantity = 4;
        QVERIFY(hub.t->products()->updateProduct(p));
        QCOMPARE(stockOf(), 4);
        // A write by another connection to the same file.
        {
            // This write goes around the till's own connection, so nothing in the process
            // announces it. The next read must notice it from the database itself.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(hub.t.path());
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("UPDATE products SET stock_quantity = 3")));
            other.close();
        }
        // Must come after the block: removeDatabase() warns and breaks queries while a
        // QSqlDatabase or QSqlQuery still uses the connection, and both are gone by now.
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QCOMPARE(stockOf(), 3);
        // A new money format changes the formatted prices.
        BusinessSettings s;
        s.currencySymbol = QStringLiteral("TSh");
        applyMoneyFormat(s);
        // No product row has changed, so a list kept from before would still show the old currency
        // text.
        QVERIFY(hub.get("/inventory/products", token).body.contains("TSh"));
        // The money format lasts beyond this test, so the default is put back for the ones that
        // follow.
        applyMoneyFormat(BusinessSettings{});
    }

    void catalogueReadLimit()
    {
        ApiHub hub;
        const QByteArray token = hub.pair();
        // The reads come at one clock moment: 60 are answered, the 61st is refused, and another
        // address still has its own 60.
        for (int i = 0; i < 60; ++i)
            QCOMPARE(hub.get("/inventory/products", token, peerA).status, 200);
        QCOMPARE(hub.get("/inventory/products", token, peerA).status, 429);
        QCOMPARE(hub.get("/inventory/products", token, peerB).status, 200);
    }

    void productCreation_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("field");
        // A valid product except for the price, so each row built on it can fail on the one field
        // it adds or leaves out.
        const QByteArray ok = "\"barcode\":\"5001\",\"name\":\"Tea\",\"category\":\"Drinks\"";
        QTest::newRow("65-char barcode")
            << QByteArray("{\"barcode\":\"" + QByteArray(65, '7') + "\",\"name\":\"Tea\",\"category\":\"Drinks\",\"priceCents\":1}")
            << 400 << "barcode";
        QTest::newRow("blank name") << QByteArray("{\"barcode\":\"5001\",\"name\":\"  \",\"category\":\"Drinks\",\"priceCents\":1}")
                                    << 400 << "name";
        QTest::newRow("101-char category")
            << QByteArray("{\"barcode\":\"5001\",\"name\":\"Tea\",\"category\":\"" + QByteArray(101, 'c') + "\",\"priceCents\":1}")
            << 400 << "category";
        QTest::newRow("price missing") << QByteArray("{" + ok + "}") << 400 << "priceCents";
        // One more than the 10000000000 that the last row sends and the till accepts, so the cap
        // itself is allowed.
        QTest::newRow("price too high") << QByteArray("{" + ok + ",\"priceCents\":10000000001}") << 400 << "priceCents";
        QTest::newRow("price 12.5") << QByteArray("{" + ok + ",\"priceCents\":12.5}") << 400 << "priceCents";
        QTest::newRow("price as text") << QByteArray("{" + ok + ",\"priceCents\":\"100\"}") << 400 << "priceCents";
        QTest::newRow("negative stock") << QByteArray("{" + ok + ",\"priceCents\":100,\"stockQuantity\":-1}") << 400
                                        << "stockQuantity";
        QTest::newRow("negative cost") << QByteArray("{" + ok + ",\"priceCents\":100,\"costPriceCents\":-5}") << 400
                                       << "costPriceCents";
        QTest::newRow("reorder too high") << QByteArray("{" + ok + ",\"priceCents\":100,\"reorderLevel\":10000001}")
                                          << 400 << "reorderLevel";
        // Zero is a valid price and must not be treated like a missing one, which is refused
        // above.
        QTest::newRow("price 0") << QByteArray("{" + ok + ",\"priceCents\":0}") << 201 << "";
        QTest::newRow("price at the cap") << QByteArray("{" + ok + ",\"priceCents\":10000000000}") << 201 << "";
    }
    void productCreation()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, field);
        ApiHub hub;
        const QByteArray token = hub.pair();
        const RawReply r = hub.post("/inventory/products", body, token);
        QCOMPARE(r.status, status);
        if (status == 400) {
            // The reply names the offending field. A refused request must leave no product behind,
            // not even a partly filled one.
            QCOMPARE(r.json().value("field").toString(), field);
            QCOMPARE(hub.productCount(), 0);
        } else {
            QCOMPARE(hub.productCount(), 1);
        }
    }

    void createdProductKeepsItsPriceAndIsLoggedWithTheDevice()
    {
        ApiHub hub;
        // With no user logged in, the write can only be credited to the device, which the log
        // check at the end relies on.
        QVERIFY(!UserManager::instance()->isLoggedIn());
        const QByteArray token = hub.pair(QStringLiteral("Stock phone"));
        const QString terminalId =
            hub.get("/terminals", token).json().value("devices").toArray().first().toObject().value("terminalId").toString();
        RawReply r = hub.post("/inventory/products",
                              "{\"barcode\":\" 8801 \",\"name\":\" Rice 2kg \",\"category\":\"Grains\",\"priceCents\":25000,\"costPriceCents\":20000,\"stockQuantity\":12}",
                              token);
        QCOMPARE(r.status, 201);
        QJsonObject product = r.json().value("product").toObject();
        QCOMPARE(product.value("priceCents").toInteger(), 25000);
        QCOMPARE(product.value("barcode").toString(), QStringLiteral("8801"));
        QCOMPARE(product.value("name").toString(), QStringLiteral("Rice 2kg"));
        QCOMPARE(product.value("stockQuantity").toInt(), 12);
        // The request left out the reorder level and the tax rate, so 20 and -1 are the values
        // filled in for absent fields.
        QCOMPARE(product.value("reorderLevel").toInt(), 20);
        QCOMPARE(product.value("taxRateBp").toInt(), -1);
        // The margin is taken on the cost: (25000 - 20000) / 20000 is 25 percent. Taken on the
        // price it would be 20.
        QCOMPARE(hub.t->products()->getProductByBarcode(QStringLiteral("8801")).profitMargin, 25.0);

        // Without a cost the price sent is kept, not derived to 0.
        r = hub.post("/inventory/products", "{\"barcode\":\"8802\",\"name\":\"Salt\",\"category\":\"Grains\",\"priceCents\":4000}",
                     token);
        QCOMPARE(r.status, 201);
        QCOMPARE(r.json().value("product").toObject().value("priceCents").toInteger(), 4000);
        QCOMPARE(hub.t->products()->getProductByBarcode(QStringLiteral("8802")).price, Money(4000));

        // Listed at once; a known barcode answers 200 and changes nothing.
        QVERIFY(hub.get("/inventory/products", token).body.contains("\"Salt\""));
        // Sending a known barcode again, as a phone does after losing a reply, must not overwrite
        // the stored product. The reply carries the stored name and the price stays 4000.
        r = hub.post("/inventory/products", "{\"barcode\":\"8802\",\"name\":\"Other\",\"category\":\"X\",\"priceCents\":1}", token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json().value("created").toBool(), false);
        QCOMPARE(r.json().value("product").toObject().value("name").toString(), QStringLiteral("Salt"));
        QCOMPARE(hub.t->products()->getProductByBarcode(QStringLiteral("8802")).price, Money(4000));

        QString actor;
        // Two rows, for 8801 and 8802; the repeated barcode adds none. Both came from the same
        // device, so it does not matter which row the actor was read from.
        QCOMPARE(deviceLogRows(QStringLiteral("Product Created (Mobile Sync)"), &actor), 2);
        QCOMPARE(actor, terminalId + QStringLiteral("|Stock phone|127.0.0.1"));
    }

    void productWriteLimit()
    {
        ApiHub hub;
        const QByteArray token = hub.pair();
        // An empty object fails validation with 400 but still counts, so the 31st request is
        // refused for the limit before its body matters.
        for (int i = 0; i < 30; ++i)
            QCOMPARE(hub.post("/inventory/products", "{}", token, peerA).status, 400);
        QCOMPARE(hub.post("/inventory/products", "{}", token, peerA).status, 429);
    }

    void badInputIsRefusedAndNothingIsWritten_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // Nested 5000 deep, beyond the 1024 levels Qt's JSON parser accepts. A parser that
        // recursed without a limit could exhaust the stack here.
        const QByteArray deep = QByteArray(5000, '[') + QByteArray(5000, ']');
        QTest::newRow("invalid json") << QByteArray("/inventory/products") << QByteArray("{\"barcode\":") << 400;
        QTest::newRow("array") << QByteArray("/inventory/products") << QByteArray("[]") << 400;
        QTest::newRow("deep nesting") << QByteArray("/inventory/products") << deep << 400;
        // The outermost value is an object this time, so the body cannot be turned away merely for
        // being an array.
        QTest::newRow("deep object")
            << QByteArray("/inventory/products")
            << QByteArray("{\"a\":" + QByteArray(3000, '[') + QByteArray(3000, ']') + "}") << 400;
        // The bytes FF and FE do not occur in valid UTF-8.
        QTest::newRow("invalid utf-8")
            << QByteArray("/inventory/products")
            << QByteArray("{\"barcode\":\"12\xff\xfe\",\"name\":\"x\",\"category\":\"y\",\"priceCents\":1}") << 400;
        // The padding alone is as long as the cap, so the text around it pushes the body over.
        QTest::newRow("body over the cap")
            << QByteArray("/inventory/products")
            << QByteArray("{\"barcode\":\"1\",\"name\":\"x\",\"category\":\"y\",\"priceCents\":1,\"pad\":\""
                          + QByteArray(PosApiServer::kMaxBodyBytes, 'p') + "\"}")
            << 413;
        QTest::newRow("price 12.5") << QByteArray("/inventory/products")
                                    << QByteArray("{\"barcode\":\"1\",\"name\":\"x\",\"category\":\"y\",\"priceCents\":12.5}") << 400;
        QTest::newRow("negative price") << QByteArray("/inventory/products")
                                        << QByteArray("{\"barcode\":\"1\",\"name\":\"x\",\"category\":\"y\",\"priceCents\":-100}")
                                        << 400;
        // This is 2^64 + 1. Cut to 64 bits it would become 1, a valid price, so the range must be
        // checked before converting.
        QTest::newRow("64-bit overflow")
            << QByteArray("/inventory/products")
            << QByteArray("{\"barcode\":\"1\",\"name\":\"x\",\"category\":\"y\",\"priceCents\":18446744073709551617}") << 400;
        // This is 2^32 + 1, which would become a stock of 1 if cut to 32 bits.
        QTest::newRow("stock past 32 bits")
            << QByteArray("/inventory/products")
            << QByteArray("{\"barcode\":\"1\",\"name\":\"x\",\"category\":\"y\",\"priceCents\":1,\"stockQuantity\":4294967297}")
            << 400;
        QTest::newRow("barcode of spaces") << QByteArray("/inventory/products")
                                           << QByteArray("{\"barcode\":\"    \",\"name\":\"x\",\"category\":\"y\",\"priceCents\":1}")
                                           << 400;
        QTest::newRow("over-long name")
            << QByteArray("/inventory/products")
            << QByteArray("{\"barcode\":\"1\",\"name\":\"" + QByteArray(201, 'n') + "\",\"category\":\"y\",\"priceCents\":1}")
            << 400;
        // C3 opens a two-byte sequence, but 28 is a plain bracket and not a continuation byte.
        QTest::newRow("scan: invalid utf-8") << QByteArray("/scan") << QByteArray("{\"barcode\":\"\xc3\x28\"}") << 400;
        QTest::newRow("scan: deep nesting") << QByteArray("/scan") << deep << 400;
        QTest::newRow("scan: spaces") << QByteArray("/scan") << QByteArray("{\"barcode\":\"  \"}") << 400;
        QTest::newRow("pair: over the cap")
            << QByteArray("/pair") << QByteArray("{\"pin\":\"" + QByteArray(PosApiServer::kMaxBodyBytes, '1') + "\"}")
            << 413;
    }
    void badInputIsRefusedAndNothingIsWritten()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        ApiHub hub;
        const QByteArray token = hub.pair();
        const RawReply r = hub.post(path, body, token, peerA);
        QCOMPARE(r.status, status);
        if (status == 413)
            QVERIFY(matchesGolden(r.body, QStringLiteral("payload_too_large.json")));
        // The same checks follow whichever route was used: no product, an empty cart, and a server
        // that still answers with its pairings intact.
        QCOMPARE(hub.productCount(), 0);
        QVERIFY(hub.carts.current()->items.isEmpty());
        QCOMPARE(hub.get("/health").status, 200);
        QCOMPARE(hub.get("/terminals", token).status, 200);
    }

    void aHugeBodyIsCutOffBeforeItIsBuffered()
    {
        ApiHub hub;
        const QByteArray token = hub.pair();
        // Eight MiB of padding, so the refusal has to be sent and read although the client may
        // still be busy sending.
        const QByteArray body = "{\"pad\":\"" + QByteArray(8 * 1024 * 1024, 'p') + "\"}";
        const RawReply r = hub.post("/scan", body, token, peerA);
        QCOMPARE(r.status, 413);
        QVERIFY(matchesGolden(r.body, QStringLiteral("payload_too_large.json")));
        QCOMPARE(hub.get("/health").status, 200);
    }

    // A peer that keeps sending after its 413 has the rest dropped as it
    // comes: the till never holds what it refused.
    void theRestOfARefusedRequestIsDroppedAsItComes()
    {
        ApiHub hub;
        const qint64 before = residentBytes();
        // 0 means the figure could not be read. Stopping here keeps the growth check below from
        // measuring against nothing.
        QVERIFY(before > 0);
        constexpr qint64 kSend = 256LL * 1024 * 1024;
        const QByteArray chunk(1024 * 1024, 'p');
        QTcpSocket sender;
        QVERIFY(sender.bind(peerA));
        qint64 queued = 0;
        QByteArray received;
        // Tops up the send buffer to 4 MiB and no further. The sender lives in the same process as
        // the till, so a full 256 MiB queued here would itself count as growth.
        auto feed = [&] {
            while (queued < kSend && sender.bytesToWrite() < 4 * chunk.size()) {
                sender.write(chunk);
                queued += chunk.size();
            }
        };
        connect(&sender, &QTcpSocket::connected, this, [&] {
            // Announces 4000000000 bytes while 256 MiB are sent, so the body never ends and the
            // till has to refuse it by the announced length or by what has arrived.
            sender.write("POST /scan HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                         "Content-Length: 4000000000\r\n\r\n");
            feed();
        });
        // As bytes leave, feed() refills the buffer until the total is queued.
        connect(&sender, &QTcpSocket::bytesWritten, this, feed);
        connect(&sender, &QTcpSocket::readyRead, this, [&] { received += sender.readAll(); });
        sender.connectToHost(QHostAddress::LocalHost, hub.port());
        // Ends when everything was sent or the connection closed. The checks below tell the two
        // apart.
        QTRY_VERIFY_WITH_TIMEOUT((queued >= kSend && sender.bytesToWrite() == 0)
                                     || sender.state() == QAbstractSocket::UnconnectedState,
                                 120000);
        const qint64 grown = residentBytes() - before;
        // The handlers hold references to queued, received and feed, which are destroyed before
        // the sender. A signal emitted while the sender goes down would otherwise reach dead
        // variables.
        disconnect(&sender, nullptr, this, nullptr);
        QVERIFY2(received.startsWith("HTTP/1.1 413"), received.left(40).constData());
        // The till must go on reading after its 413; closing early would leave the total short.
        QVERIFY2(queued >= kSend, qPrintable(QStringLiteral("closed after %1 bytes").arg(queued)));
        // A quarter is 64 MiB, which leaves room for ordinary buffers but not for keeping the 256
        // MiB.
        QVERIFY2(grown < kSend / 4, qPrintable(QStringLiteral("grew by %1 bytes").arg(grown)));
        QCOMPARE(hub.get("/health").status, 200);
    }

    // About a thousand idle connections from one device, under a desktop
    // session's descriptor limit: the till keeps answering everyone else
    // and keeps descriptors for its own files.
    void aFloodOfIdleConnectionsLeavesTheTillAnswering()
    {
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &before), 0);
        rlimit lowered = before;
        // Sets the soft limit to 1600, or to the hard limit if that is lower, whatever it was
        // before. Both ends of each connection live in this process, so 1000 client sockets leave
        // about 600 descriptors for the till's ends and its files.
        lowered.rlim_cur = qMin<rlim_t>(before.rlim_max, 1600);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        // Puts the limit back also when a check returns early; the limit applies to the whole
        // process and so to the later tests.
        const auto restore = qScopeGuard([before] { setrlimit(RLIMIT_NOFILE, &before); });

        ApiHub hub;
        const QHostAddress flooder(QStringLiteral("127.0.0.9"));
        QObject holder;
        QList<QTcpSocket*> flood;
        auto settled = [&flood] {
            return std::none_of(flood.cbegin(), flood.cend(),
                                [](QTcpSocket* s) { return s->state() == QAbstractSocket::ConnectingState; });
        };
        // In batches the listen queue holds, so every connection reaches the
        // till rather than waiting in the kernel.
        while (flood.size() < 1000) {
            for (int i = 0; i < 25; ++i) {
                auto* socket = new QTcpSocket(&holder);
                QVERIFY(socket->bind(flooder));
                socket->connectToHost(QHostAddress::LocalHost, hub.port());
                flood.append(socket);
            }
            QVERIFY(QTest::qWaitFor(settled, 30000));
            QTest::qWait(5);
        }
        // Read from the running server, so the test follows the configured share and holds no
        // number of its own.
        const int share = hub.server.connectionLimits().maxPerAddress;
        auto closed = [&flood] {
            return std::count_if(flood.cbegin(), flood.cend(),
                                 [](QTcpSocket* s) { return s->state() == QAbstractSocket::UnconnectedState; });
        };
        // The device keeps its share; the rest is closed as it comes in.
        QVERIFY2(QTest::qWaitFor([&] { return closed() >= flood.size() - share; }, 60000),
                 qPrintable(QStringLiteral("%1 of %2 closed").arg(closed()).arg(flood.size())));

        // These requests come from addresses other than the flooder's, whose share is used up.
        // Pairing and listing a product also need the database, which shows that descriptors
        // remain for it.
        QCOMPARE(hub.get("/health").status, 200);
        QCOMPARE(hub.get("/health", {}, peerB).status, 200);
        const QByteArray token = hub.pair();
        hub.addProduct(QStringLiteral("Gum"), QStringLiteral("100"), 100, 5);
        QCOMPARE(hub.get("/inventory/products", token).status, 200);
    }

    // Eight addresses hold idle and half-sent connections; a paired device
    // is still answered, from its own slots when strangers took the rest.
    void aPairedDeviceIsAnsweredWhileEightAddressesHoldConnections_data()
    {
        QTest::addColumn<int>("maxConnections");
        QTest::addColumn<int>("reservedForTrusted");
        QTest::addColumn<QString>("presentFrom"); // where the token was last shown
        QTest::addColumn<bool>("revoked");
        QTest::addColumn<int>("deviceStatus");
        QTest::addColumn<int>("strangerStatus");
        const ConnectionLimits defaults;
        QTest::newRow("the till's own caps") << defaults.maxConnections << defaults.reservedForTrusted
                                             << QString() << false << 200 << 200;
        // 40 slots with 8 kept leave 32 for strangers, against 8 addresses with 32 connections
        // each. The expected status 0 stands for a connection that brings no HTTP reply.
        QTest::newRow("strangers hold every other slot") << 40 << 8 << QString() << false << 200 << 0;
        // Trust follows the token: showing it once from a second address, before the flood, must
        // earn that address a kept slot.
        QTest::newRow("token shown from a new address") << 40 << 8 << QStringLiteral("127.0.0.22") << false << 200
                                                         << 0;
        // Once the PIN is regenerated the former device is a stranger again and finds no slot.
        QTest::newRow("tokens revoked") << 40 << 8 << QString() << true << 0 << 0;
    }
    void aPairedDeviceIsAnsweredWhileEightAddressesHoldConnections()
    {
        QFETCH(int, maxConnections);
        QFETCH(int, reservedForTrusted);
        QFETCH(QString, presentFrom);
        QFETCH(bool, revoked);
        QFETCH(int, deviceStatus);
        QFETCH(int, strangerStatus);
        ConnectionLimits limits;
        limits.maxConnections = maxConnections;
        limits.reservedForTrusted = reservedForTrusted;
        limits.headerTimeoutMs = 120000; // the flood holds for the whole test
        ApiHub hub(limits);
        QHostAddress device(QStringLiteral("127.0.0.20"));
        // Pairing has to happen before the flood. Afterwards an address without trust may no
        // longer get a connection to pair over.
        QByteArray token = hub.pair(QStringLiteral("Phone"), device);
        QVERIFY(!token.isEmpty());
        if (!presentFrom.isEmpty()) {
            device = QHostAddress(presentFrom);
            QCOMPARE(hub.get("/terminals", token, device).status, 200);
        }
        if (revoked)
            hub.server.regeneratePin();

        ConnectionFlood flood;
        flood.open(hub.port(), loopbackPeers(2, 8), 32);
        // What the flood can keep is the smaller of two limits: the eight per-address shares
        // together, or the slots not kept for paired devices, which is 40 - 8 = 32 in the tight
        // rows.
        const int held = qMin(8 * limits.maxPerAddress, maxConnections - reservedForTrusted);
        QVERIFY2(QTest::qWaitFor([&] { return flood.closed() >= flood.size() - held; }, 60000),
                 qPrintable(QStringLiteral("%1 of %2 closed").arg(flood.closed()).arg(flood.size())));

        QCOMPARE(hub.get("/inventory/categories", token, device).status, deviceStatus);
        QCOMPARE(hub.get("/health", {}, QHostAddress(QStringLiteral("127.0.0.21"))).status, strangerStatus);
        // The flood still holds its connections.
        QCOMPARE(flood.closed(), flood.size() - held);
    }

    // A device revoked by a new PIN keeps the connections it opened while it
    // was paired; from then on they count as a stranger's, so strangers and
    // the revoked device together never reach the slots kept for the phone
    // that paired with the new PIN.
    void aRevokedDeviceKeepsNoKeptSlots()
    {
        ConnectionLimits limits;
        limits.maxConnections = 12;
        limits.reservedForTrusted = 4;
        // Every connection holds for the whole test.
        limits.headerTimeoutMs = 120000;
        limits.idleTimeoutMs = 120000;
        ApiHub hub(limits);
        // Looks up the listener among the server's child objects, so the test can read how many
        // connections the till itself has open.
        const CappedTcpServer* listener = hub.server.findChild<CappedTcpServer*>();
        QVERIFY(listener);
        const QHostAddress revokedDevice(QStringLiteral("127.0.0.40"));
        QVERIFY(!hub.pair(QStringLiteral("Old phone"), revokedDevice).isEmpty());
        // Waits for the pairing connection to go away; otherwise it would take one place of the
        // address's share and the count below would not match.
        QTRY_COMPARE_WITH_TIMEOUT(listener->openConnections(), 0, 30000);
        ConnectionFlood held;
        // Opened while the address is still trusted, which is the point: these connections were
        // let in under its trust and have to lose it later.
        held.open(hub.port(), {revokedDevice}, limits.maxPerAddress);
        QTRY_COMPARE_WITH_TIMEOUT(listener->openConnections(), limits.maxPerAddress, 30000);
        QCOMPARE(held.closed(), 0);

        hub.server.regeneratePin();
        const QHostAddress phone(QStringLiteral("127.0.0.41"));
        const QByteArray token = hub.pair(QStringLiteral("Phone"), phone);
        QVERIFY(!token.isEmpty());

        ConnectionFlood strangers;
        strangers.open(hub.port(), loopbackPeers(2, 3), limits.maxPerAddress);
        // 12 - 4 leaves 8 slots for strangers, and the revoked device's connections must come off
        // those 8. If they still counted as trusted, the strangers could fill all 8 and the phone
        // could find the kept slots taken.
        const int strangersHeld = limits.maxConnections - limits.reservedForTrusted - limits.maxPerAddress;
        QTRY_VERIFY_WITH_TIMEOUT(strangers.closed() >= strangers.size() - strangersHeld, 30000);
        // Revoking does not cut the old connections; it changes how they are counted.
        QCOMPARE(held.closed(), 0);
        QCOMPARE(hub.get("/inventory/categories", token, phone).status, 200);
    }

    // Slow senders are closed long before the idle limit, and once the flood
    // stops a phone with the right PIN pairs within a minute.
    void slowSendersAreClosedAndARightPinPairsOnceTheFloodStops()
    {
        ConnectionLimits limits;
        limits.maxConnections = 40;
        limits.reservedForTrusted = 8;
        // Ten minutes of allowed idling is far beyond the 60 seconds waited below, so the closing
        // has to come from the limit on unfinished headers, which keeps its default here.
        limits.idleTimeoutMs = 600000;
        ApiHub hub(limits);
        const QList<QHostAddress> flooders = loopbackPeers(2, 8);
        ConnectionFlood flood;
        flood.open(hub.port(), flooders, 8);
        flood.dribble(200);
        // Spends the till's share of wrong PINs during the flood. The replies are ignored, because
        // an address may get no connection at all while strangers hold the open slots.
        for (const QHostAddress& from : flooders)
            hub.post("/pair", pinBody(wrongPinFor(hub.server.pin())), {}, from);
        // Equality this time: the connections turned away at once and the ones that got a slot
        // must all be gone.
        QVERIFY2(QTest::qWaitFor([&] { return flood.closed() == flood.size(); }, 60000),
                 qPrintable(QStringLiteral("%1 of %2 closed").arg(flood.closed()).arg(flood.size())));
        flood.stopDribbling();

        // The wait above took real time, which does not move the API clock, so the minute of the
        // wrong PINs has to be passed by hand.
        apiTestNow() = apiTestNow().addSecs(60);
        const QHostAddress phone(QStringLiteral("127.0.0.30"));
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, phone).status, 200);
    }

    void acceptedSocketsSendAtOnceAndIdleOnesAreClosed()
    {
        ConnectionLimits limits;
        // Short enough for the test to watch sockets being closed in real time.
        limits.idleTimeoutMs = 300;
        limits.maxPerAddress = 2;
        CappedTcpServer server(limits, "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\n\r\n");
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // Taken at once, as the HTTP server does.
        QList<QPointer<QTcpSocket>> accepted;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                accepted.append(socket);
        });
        QTcpSocket idle;
        QTcpSocket half;
        QTcpSocket third;
        for (QTcpSocket* socket : {&idle, &half})
            socket->connectToHost(QHostAddress::LocalHost, server.serverPort());
        // Both places of the one address must be taken before the third client tries, or the third
        // could get in ahead of them.
        QTRY_COMPARE(server.openConnections(), 2);
        third.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(third.state(), QAbstractSocket::UnconnectedState, 10000);
        // The third connection was closed without being handed out through
        // nextPendingConnection().
        QCOMPARE(accepted.size(), 2);
        // Low delay switches off Nagle's algorithm, so a small reply is sent at once and does not
        // wait for the acknowledgement of earlier data.
        for (const QPointer<QTcpSocket>& socket : accepted)
            QCOMPARE(socket->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
        // Two header lines without the closing blank line: having sent something must not keep a
        // connection open for good.
        half.write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(half.state(), QAbstractSocket::UnconnectedState, 10000);
        QTRY_COMPARE(server.openConnections(), 0);
        // The handler refers to the accepted list, which is destroyed before the server.
        disconnect(&server, nullptr, this, nullptr);
    }

    void unknownRoutesGetTheLibrarysNotFound()
    {
        ApiHub hub;
        // A known path with the wrong method and an unknown path both answer 404, and without a
        // token they do not turn into 401.
        QCOMPARE(hub.get("/pair").status, 404);
        QCOMPARE(hub.post("/health", "{}").status, 404);
        QCOMPARE(hub.get("/nothing").status, 404);
    }

    void aRebuiltServerHasANewPinButTheProcessTablesCarryOver()
    {
        const QHostAddress guesser(QStringLiteral("127.0.0.31"));
        QByteArray oldToken;
        {
            ApiHub hub;
            oldToken = hub.pair();
            hub.addProduct(QStringLiteral("Gum"), QStringLiteral("100"), 100, 0);
            const QString wrong = wrongPinFor(hub.server.pin());
            for (int i = 0; i < 5; ++i)
                QCOMPARE(hub.post("/pair", pinBody(wrong), {}, guesser).status, 401);
            // Puts the scans 59 seconds after the wrong PINs, so that one second later the lockout
            // has ended while the scan window has hardly begun. The first hub is destroyed at the
            // end of the block.
            apiTestNow() = apiTestNow().addSecs(59);
            for (int i = 0; i < 120; ++i)
                hub.post("/scan", "{\"barcode\":\"100\"}", oldToken, peerA);
        }
        ApiHub hub;
        QVERIFY(!hub.server.hasPairedDevices());
        QCOMPARE(hub.get("/terminals", oldToken).status, 401);
        // The guesser's lock was set through the first server and has one second left, so the new
        // PIN does not help it yet.
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin()), {}, guesser).status, 429);
        // So does the till's share of wrong PINs, until its minute ends.
        QCOMPARE(hub.post("/pair", pinBody(hub.server.pin())).status, 429);
        // At 60 seconds the lock and the till's share are over and pairing works again. The scan
        // window is one second old and still full, so the limit holds even for a new token.
        apiTestNow() = apiTestNow().addSecs(1);
        const QByteArray token = hub.pair();
        QCOMPARE(hub.post("/scan", "{\"barcode\":\"100\"}", token, peerA).status, 429);
        // Just the device paired now is listed; pairings belong to the server object and ended
        // with the first one.
        QCOMPARE(hub.get("/terminals", token).json().value("devices").toArray().size(), 1);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc file is included below; without it the
// class would have no meta-object to link against.
QUORVANE_TEST_MAIN(TestPosApiServer)
#include "tst_posapiserver.moc"
