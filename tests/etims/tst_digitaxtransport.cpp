/*
 * Runs the real HTTP transport against local scripted servers and checks what goes over the wire
 * and what comes back to the caller. Requests pass through await, which turns the callback into a
 * value and insists on a single answer. The tests cover allowed root addresses, headers and key,
 * unchanged error replies, redirects, settings changed during a request, and the two time limits.
 * The rule behind them is that each request ends in one reply, where status 0 means that no usable
 * answer came.
 */
#include "etims/digitaxtransport.h"
#include "support/digitaxserver.h"
#include "support/goldenfile.h"
#include "support/testenv.h"

#include <QElapsedTimer>
#include <optional>

namespace {

using Reply = IDigitaxTransport::Reply;

// Runs one request and waits for its one answer.
std::optional<Reply> await(std::function<void(IDigitaxTransport::Done)> send, int timeoutMs = 10000)
{
    // An empty optional means the callback rule was broken, by no answer in time or by more than
    // one. It is not the same as a reply with status 0, which is a proper answer.
    std::optional<Reply> got;
    int calls = 0;
    send([&](const Reply& r) {
        got = r;
        ++calls;
    });
    if (!QTest::qWaitFor([&] { return calls > 0; }, timeoutMs))
        return std::nullopt;
    // The event loop keeps running a little longer after the first answer, so that a second call
    // of the callback is counted and not missed.
    QTest::qWait(20);
    if (calls != 1)
        return std::nullopt;
    return got;
}

// Only these headers are written out. Others, such as Host with its port or User-Agent, can differ
// between runs and would break the golden comparison.
QByteArray describe(const ScriptedHttpServer::Request& r)
{
    QByteArray out = r.method + ' ' + r.path.toUtf8() + '\n';
    for (const char* name : {"accept", "content-type", "x-api-key"})
        out += QByteArray(name) + ": " + r.headers.value(name) + '\n';
    return out + r.body + '\n';
}

} // namespace

class TestDigitaxTransport : public QObject
{
    Q_OBJECT

private slots:
    void roots_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("url");
        // The path is appended to the whole root, so /ke/v2 survives; resolving it as a relative
        // address would drop that part because it starts with a slash.
        QTest::newRow("https") << "https://api.example.test/ke/v2" << "https://api.example.test/ke/v2/sales-with-items";
        QTest::newRow("slashes") << "https://api.example.test/ke/v2///" << "https://api.example.test/ke/v2/sales-with-items";
        // Plain http is accepted for the machine itself only, as an address, by name or in IPv6
        // form. An empty result in the rows below means refused, and that includes a LAN address.
        QTest::newRow("loopback http") << "http://127.0.0.1:8080" << "http://127.0.0.1:8080/sales-with-items";
        QTest::newRow("localhost http") << "http://localhost:9/" << "http://localhost:9/sales-with-items";
        QTest::newRow("ipv6 loopback") << "http://[::1]:81" << "http://[::1]:81/sales-with-items";
        QTest::newRow("plain http elsewhere") << "http://api.example.test/ke/v2" << "";
        QTest::newRow("http on a LAN address") << "http://192.168.1.5/ke/v2" << "";
        QTest::newRow("ftp") << "ftp://api.example.test" << "";
        QTest::newRow("no host") << "https:///ke" << "";
        QTest::newRow("empty") << "" << "";
    }

    void roots()
    {
        QFETCH(QString, base);
        QFETCH(QString, url);
        QCOMPARE(DigitaxHttpTransport::urlFor(base, QStringLiteral("/sales-with-items")).toString(), url);
    }

    void defaultRootIsTheKenyanApi()
    {
        // The default has to satisfy urlFor's own rule, so it must be https. The path carries the
        // country and the API version.
        const QUrl root(DigitaxHttpTransport::kDefaultBaseUrl);
        QCOMPARE(root.scheme(), QStringLiteral("https"));
        QCOMPARE(root.path(), QStringLiteral("/ke/v2"));
    }

    void headersAndBody_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("no trailing slash") << "";
        // Both rows are checked against the same golden file, so extra slashes on the root must
        // leave no trace in the request.
        QTest::newRow("trailing slashes") << "//";
    }

    void headersAndBody()
    {
        QFETCH(QString, suffix);
        DigitaxServer server;
        DigitaxHttpTransport transport;
        transport.setBaseUrl(server.baseUrl() + suffix);
        // The blanks must not reach the x-api-key header; the golden file holds the header as the
        // server received it.
        transport.setApiKey(QStringLiteral("  key-123  "));
        const QByteArray body = R"({"trader_invoice_number":"QP-1","items":[]})";
        const auto posted = await([&](auto done) { transport.post(QStringLiteral("/sales-with-items"), body, done); });
        QVERIFY(posted);
        QCOMPARE(posted->status, 201);
        QCOMPARE(posted->body, DigitaxServer::sale(201, "QP-1", "COMPLETED").body);
        const auto polled = await([&](auto done) { transport.get(QStringLiteral("/sales/dt-QP-1"), done); });
        QVERIFY(polled);
        QCOMPARE(polled->status, 200);
        // One POST and one GET make two requests, so the transport has not repeated either of them
        // by itself.
        QCOMPARE(server.http.requests.size(), 2);
        QVERIFY(matchesGolden(describe(server.http.requests[0]) + describe(server.http.requests[1]),
                              QStringLiteral("transport_requests.txt")));
    }

    // With a blank key the callback runs inside post or get, before the call returns. Callers must
    // therefore have their state ready before sending. The answer is 401 with no body, which
    // interpret reads as a refused key, just as if the server had said so.
    void blankKeyAnswersAtOnce()
    {
        DigitaxServer server;
        DigitaxHttpTransport transport;
        transport.setBaseUrl(server.baseUrl());
        transport.setApiKey(QStringLiteral("   "));
        for (bool post : {true, false}) {
            int calls = 0;
            Reply got;
            auto done = [&](const Reply& r) {
                got = r;
                ++calls;
            };
            if (post)
                transport.post(QStringLiteral("/sales-with-items"), "{}", done);
            else
                transport.get(QStringLiteral("/etims-info"), done);
            QCOMPARE(calls, 1); // before the call returned
            QCOMPARE(got.status, 401);
            QVERIFY(got.body.isEmpty());
        }
        // Gives a request that was sent by mistake time to arrive before the server's list is
        // checked.
        QTest::qWait(50);
        QVERIFY(server.http.requests.isEmpty());
    }

    // Qt reports 4xx and 5xx replies as network errors, yet their status and body must still reach
    // the caller, because interpret takes its kind and message from them.
    void errorRepliesPassUnchanged_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("422") << 422 << QByteArray(R"({"message":"bad class code"})");
        QTest::newRow("401") << 401 << QByteArray(R"({"message":"invalid key"})");
        QTest::newRow("500 text") << 500 << QByteArray("Internal Server Error");
        QTest::newRow("409") << 409 << QByteArray();
    }

    void errorRepliesPassUnchanged()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        DigitaxServer server;
        server.scriptPost("QP-9", {DigitaxServer::error(status, body)});
        DigitaxHttpTransport transport;
        transport.setBaseUrl(server.baseUrl());
        transport.setApiKey(QStringLiteral("k"));
        const auto reply = await([&](auto done) {
            transport.post(QStringLiteral("/sales-with-items"), R"({"trader_invoice_number":"QP-9"})", done);
        });
        QVERIFY(reply);
        QCOMPARE(reply->status, status);
        QCOMPARE(reply->body, body);
    }

    void noReplyIsStatusZero()
    {
        DigitaxServer server;
        server.down = true;
        DigitaxHttpTransport transport;
        transport.setBaseUrl(server.baseUrl());
        transport.setApiKey(QStringLiteral("k"));
        auto reply = await([&](auto done) { transport.get(QStringLiteral("/sales/x"), done); });
        QVERIFY(reply);
        QCOMPARE(reply->status, 0);
        // A port nobody listens on.
        quint16 closed = 0;
        {
            // The system picks a free port for the probe, and closing it at the end of the block
            // leaves a port number where a connection is refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            closed = probe.serverPort();
        }
        transport.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed));
        reply = await([&](auto done) { transport.get(QStringLiteral("/sales/x"), done); });
        QVERIFY(reply);
        QCOMPARE(reply->status, 0);
        // An address that is not https is never contacted.
        transport.setBaseUrl(QStringLiteral("http://example.test"));
        reply = await([&](auto done) { transport.get(QStringLiteral("/sales/x"), done); });
        QVERIFY(reply);
        QCOMPARE(reply->status, 0);
    }

    void keyNeverFollowsARedirectElsewhere()
    {
        DigitaxServer elsewhere;
        DigitaxServer server;
        // 307 keeps the method and the body, so a followed redirect would post the same data
        // again, along with the key. /moved points to a second server, which is another origin
        // because of its port, while /here stays on the same one.
        server.http.handler = [&](const ScriptedHttpServer::Request& r, ScriptedHttpServer::Answer* a) {
            if (r.path == QLatin1String("/moved")) {
                *a = ScriptedHttpServer::Answer::json(307, {});
                a->headers = {{"Location", (elsewhere.baseUrl() + "/sales-with-items").toUtf8()}};
                return true;
            }
            if (r.path == QLatin1String("/here")) {
                *a = ScriptedHttpServer::Answer::json(307, {});
                a->headers = {{"Location", "/sales-with-items"}};
                return true;
            }
            *a = DigitaxServer::sale(201, "QP-1", "COMPLETED");
            return true;
        };
        DigitaxHttpTransport transport;
        transport.setBaseUrl(server.baseUrl());
        transport.setApiKey(QStringLiteral("secret-key"));
        auto reply = await([&](auto done) { transport.post(QStringLiteral("/moved"), "{}", done); });
        QVERIFY(reply);
        // Any status other than 201 will do; what matters is that the second server's success
        // never comes back. The wait below then shows that it was not contacted at all.
        QVERIFY(reply->status != 201);
        QTest::qWait(100);
        QVERIFY(elsewhere.http.requests.isEmpty());
        // A redirect on the same server is followed, with the key.
        reply = await([&](auto done) { transport.post(QStringLiteral("/here"), "{}", done); });
        QVERIFY(reply);
        QCOMPARE(reply->status, 201);
        QCOMPARE(server.http.last().path, QStringLiteral("/sales-with-items"));
        QCOMPARE(server.http.last().headers.value("x-api-key"), QByteArray("secret-key"));
    }

    void changedSettingsOnlyAffectLaterRequests()
    {
        DigitaxServer first;
        DigitaxServer second;
        first.scriptPost("QP-1", {DigitaxServer::Answer{201, DigitaxServer::sale(201, "QP-1", "PENDING").body,
                                                        "application/json", {}, ScriptedHttpServer::Behaviour::Answer,
                                                        300}});
        DigitaxHttpTransport transport;
        transport.setBaseUrl(first.baseUrl());
        transport.setApiKey(QStringLiteral("old"));
        std::optional<Reply> a;
        transport.post(QStringLiteral("/sales-with-items"), R"({"trader_invoice_number":"QP-1"})",
                       [&](const Reply& r) { a = r; });
        // The settings may only change once the first server has the request. Changing them
        // earlier would not prove that a request under way keeps its address and key.
        QTRY_COMPARE(first.http.requests.size(), 1);
        transport.setBaseUrl(second.baseUrl());
        transport.setApiKey(QStringLiteral("new"));
        const auto b = await([&](auto done) { transport.get(QStringLiteral("/sales/dt-QP-2"), done); });
        QVERIFY(b);
        // The first answer still reaches its own callback although another request has been sent
        // and answered with new settings in between.
        QTRY_VERIFY(a.has_value());
        QCOMPARE(a->status, 201);
        QCOMPARE(first.http.requests[0].headers.value("x-api-key"), QByteArray("old"));
        QCOMPARE(second.http.requests.size(), 1);
        QCOMPARE(second.http.requests[0].headers.value("x-api-key"), QByteArray("new"));
    }

    // A reply whose status line came at once and whose body never ends is
    // given up at the overall deadline, well before the idle limit, as no
    // reply at all.
    void aReplyThatNeverEndsIsGivenUpAtItsDeadline()
    {
        DigitaxServer server;
        server.scriptPost("QP-6", {ScriptedHttpServer::Answer::dribble(201, 200)});
        DigitaxHttpTransport transport;
        transport.setBaseUrl(server.baseUrl());
        transport.setApiKey(QStringLiteral("k"));
        // Far shorter than kTimeLimitMs, so the elapsed time tells which of the two limits ended
        // the request.
        transport.setDeadline(1500);
        QElapsedTimer clock;
        clock.start();
        const auto reply = await(
            [&](auto done) {
                transport.post(QStringLiteral("/sales-with-items"), R"({"trader_invoice_number":"QP-6"})", done);
            },
            90000);
        QVERIFY(reply);
        // The 201 that had already arrived is discarded, since without its whole body the outcome
        // is unknown. deadlinePassed is what separates this case from a server that could not be
        // reached.
        QCOMPARE(reply->status, 0);
        QVERIFY(reply->deadlinePassed);
        QVERIFY(clock.elapsed() < DigitaxHttpTransport::kTimeLimitMs);

        // A whole answer is not marked.
        const auto answered = await([&](auto done) {
            // The same transport is used again, so this also shows that a passed deadline leaves
            // nothing behind that would mark or stop the next request.
            transport.post(QStringLiteral("/sales-with-items"), R"({"trader_invoice_number":"QP-7"})", done);
        });
        QVERIFY(answered);
        QCOMPARE(answered->status, 201);
        QVERIFY(!answered->deadlinePassed);
    }

    // Nothing is sent back and no deadline is set here, so the request has to end through the
    // transport's built-in limit. The test really waits that long, which makes it slow, and await
    // gets 90 seconds so that it does not give up first.
    void stallBeyondTheTimeLimit()
    {
        DigitaxServer server;
        server.scriptPost("QP-5", {ScriptedHttpServer::Answer::stall()});
        DigitaxHttpTransport transport;
        transport.setBaseUrl(server.baseUrl());
        transport.setApiKey(QStringLiteral("k"));
        QElapsedTimer clock;
        clock.start();
        const auto reply = await(
            [&](auto done) {
                transport.post(QStringLiteral("/sales-with-items"), R"({"trader_invoice_number":"QP-5"})", done);
            },
            90000);
        QVERIFY(reply);
        QCOMPARE(reply->status, 0);
        // Half a second of tolerance allows for timers that fire slightly early; a request that
        // failed at once would still be caught.
        QVERIFY(clock.elapsed() >= DigitaxHttpTransport::kTimeLimitMs - 500);
        server.http.releaseStalled();
    }
};

QUORVANE_TEST_MAIN(TestDigitaxTransport)
#include "tst_digitaxtransport.moc"
