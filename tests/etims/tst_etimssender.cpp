/*
 * Runs EtimsSender over a test database and a scripted HTTP server, and checks how each answer
 * changes a queue row and when that row is tried again. A tick takes a due row, the transport
 * posts or polls it, and the reply is written back to the queue, where the tests read it. Time is
 * the member now, which the sender reads through its clock, so retries come due when a test calls
 * advance and not by waiting. Server answers are scripted by invoice number and should be in place
 * before the tick that needs them. Tests that look at a request still in flight call tick
 * directly; the others mostly use tickAndWait.
 */
#include "etims/etimssender.h"
#include "support/digitaxserver.h"
#include "support/goldenfile.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTimeZone>

using Answer = DigitaxServer::Answer;

namespace {

// A minimal body carrying the invoice number. outcomes builds it a second time to check that the
// stored bytes reach the server unchanged.
QByteArray saleBody(const QString& invoice)
{
    return QStringLiteral(R"({"trader_invoice_number":"%1","items":[]})").arg(invoice).toUtf8();
}

} // namespace

// Lets a list of scripted answers travel through addColumn and QFETCH as a QVariant. It has to
// stand at global scope, before the first use of the type.
Q_DECLARE_METATYPE(QList<ScriptedHttpServer::Answer>)

class TestEtimsSender : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    // The sender is given raw pointers to the queue and the transport, so both must outlive it.
    std::unique_ptr<EtimsQueue> queue;
    std::unique_ptr<DigitaxServer> server;
    std::unique_ptr<DigitaxHttpTransport> transport;
    std::unique_ptr<EtimsSender> sender;
    // The only time the sender sees. The clock lambda reads it afresh on each call, so a change
    // here takes effect at once.
    QDateTime now;

    // Returns true at once when the tick had nothing to send, so true alone does not prove that a
    // request went out. Tests that care also check the request count or the row.
    bool tickAndWait()
    {
        sender->tick();
        return QTest::qWaitFor([this] { return !sender->isInFlight(); }, 15000);
    }

    // The invoice number follows from the sale, so sale 1 becomes QP-1, the key under which the
    // tests script its answers.
    int enqueueSale(int saleId)
    {
        const QString invoice = QStringLiteral("QP-%1").arg(saleId);
        return queue->enqueue(saleId, QStringLiteral("sale"), invoice, saleBody(invoice), 0, now);
    }

private slots:
    void init()
    {
        db = std::make_unique<TestDatabase>();
        // Takes the default connection, so the test database has to be made first.
        queue = std::make_unique<EtimsQueue>(QSqlDatabase::database());
        QVERIFY(queue->initSchema());
        server = std::make_unique<DigitaxServer>();
        transport = std::make_unique<DigitaxHttpTransport>();
        transport->setBaseUrl(server->baseUrl());
        transport->setApiKey(QStringLiteral("dt-key"));
        sender = std::make_unique<EtimsSender>(queue.get(), transport.get());
        now = QDateTime(QDate(2026, 3, 14), QTime(9, 0), QTimeZone::utc());
        sender->setClock([this] { return now; });
    }

    void cleanup()
    {
        // Takes things down in the reverse order of init: the sender before the transport and
        // queue it points to, and the database last.
        sender.reset();
        transport.reset();
        server.reset();
        queue.reset();
        db.reset();
    }

    // Two copies of the program on one file, each with its own connection
    // and sender: every row goes to DigiTax once.
    void twoCopiesSendEachRowOnce()
    {
        const QString name = QStringLiteral("second-copy");
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            other.setDatabaseName(db->path());
            // The two connections write to one file. With the timeout SQLite waits up to 5 seconds
            // for the other's lock instead of failing at once.
            other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            QVERIFY(other.open());
            EtimsQueue otherQueue(other);
            DigitaxHttpTransport otherTransport;
            otherTransport.setBaseUrl(server->baseUrl());
            otherTransport.setApiKey(QStringLiteral("dt-key"));
            EtimsSender otherSender(&otherQueue, &otherTransport);
            otherSender.setClock([this] { return now; });

            // Both read the same due row; only the first claim holds.
            enqueueSale(1);
            // Both copies are read before either claims. Claiming after the first read would hide
            // the row from the second queue and leave no race to test.
            EtimsQueueRow mine = queue->due(now, 1).value(0);
            EtimsQueueRow theirs = otherQueue.due(now, 1).value(0);
            QCOMPARE(mine.id, theirs.id);
            QVERIFY(otherQueue.claim(theirs, now.addSecs(EtimsSender::kClaimSeconds)));
            // This copy of the row went stale when the other queue claimed it, so the claim must
            // fail although the row looked due when it was read.
            QVERIFY(!queue->claim(mine, now.addSecs(EtimsSender::kClaimSeconds)));
            QVERIFY(queue->due(now, 1).isEmpty());
            now = now.addSecs(EtimsSender::kClaimSeconds); // the claimer stopped: the row is due again

            for (int sale = 2; sale <= 6; ++sale)
                enqueueSale(sale);
            // A tick sends one row, so two senders need at least three rounds for six rows. The
            // limit of 12 leaves room for lost claims and keeps a stuck row from looping forever.
            for (int round = 0; round < 12 && queue->count(QStringLiteral("accepted")) < 6; ++round) {
                sender->tick();
                otherSender.tick(); // while the first request is still out
                QVERIFY(QTest::qWaitFor([&] { return !sender->isInFlight() && !otherSender.isInFlight(); }, 15000));
            }
            QCOMPARE(queue->count(QStringLiteral("accepted")), 6);
            // Six posts and, below, six different numbers together show that no row was sent
            // twice; either check alone could miss a repeat.
            QCOMPARE(server->posts(QStringLiteral("/sales-with-items")), 6);
            QStringList invoices;
            for (const ScriptedHttpServer::Request& r : server->http.requests)
                invoices << QJsonDocument::fromJson(r.body).object().value("trader_invoice_number").toString();
            invoices.removeDuplicates();
            QCOMPARE(invoices.size(), 6);
        }
        // removeDatabase needs every copy of the connection to be gone, so the inner block ends
        // first and destroys the connection, the queue and the sender that use it.
        QSqlDatabase::removeDatabase(name);
    }

    void outcomes_data()
    {
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("attempts");
        // Seconds from the time of the send to the next attempt. Rows that are finished or held
        // have 0, which means their time was set to the moment of the send.
        QTest::addColumn<int>("delay");
        QTest::addColumn<bool>("attention");
        QTest::newRow("accepted") << QList<Answer>{DigitaxServer::sale(201, "QP-1", "COMPLETED")} << "accepted" << ""
                                  << 0 << 0 << false;
        QTest::newRow("waiting") << QList<Answer>{DigitaxServer::sale(201, "QP-1", "PENDING")} << "waiting"
                                 << "Waiting for KRA to confirm the invoice." << 1 << 30 << false;
        // An answered 500 counts as an attempt, while the reset below does not, since DigiTax gave
        // no answer. Both are tried again after 30 seconds.
        QTest::newRow("transient 500") << QList<Answer>{DigitaxServer::error(500)} << "pending"
                                       << "DigiTax is unavailable (HTTP 500)." << 1 << 30 << false;
        QTest::newRow("reset") << QList<Answer>{ScriptedHttpServer::Answer::reset()} << "pending"
                               << "Could not reach DigiTax (no internet, or the service is down)." << 0 << 30 << false;
        QTest::newRow("rejected 422") << QList<Answer>{DigitaxServer::error(422, R"({"message":"bad item"})")}
                                      << "rejected" << "bad item" << 0 << 0 << true;
        QTest::newRow("rejected by KRA") << QList<Answer>{DigitaxServer::sale(200, "QP-1", "FAILED")} << "rejected"
                                         << "KRA rejected the invoice." << 0 << 0 << true;
        QTest::newRow("duplicate") << QList<Answer>{DigitaxServer::error(409)} << "needs_support"
                                   << "DigiTax already has an invoice numbered QP-1. Check the DigiTax dashboard "
                                      "before sending it again."
                                   << 0 << 0 << true;
        // A 200 that is not JSON is not taken as a failure to be repeated: the invoice may exist,
        // and sending it again could file it twice.
        QTest::newRow("non-JSON 200") << QList<Answer>{Answer::json(200, "<html>ok</html>")} << "needs_support"
                                      << "DigiTax may have created invoice QP-1 but its reply could not be read. "
                                         "Check the DigiTax dashboard."
                                      << 0 << 0 << true;
        QTest::newRow("submitted") << QList<Answer>{DigitaxServer::sale(201, "QP-1", "SUBMITTED")} << "needs_support"
                                   << "KRA has the invoice but DigiTax has no final data; contact DigiTax support."
                                   << 0 << 0 << true;
        // A refused key says nothing about the invoice, so the row stays pending, counts no
        // attempt and asks for no attention. It only waits longer, 300 seconds.
        QTest::newRow("key refused") << QList<Answer>{DigitaxServer::error(401)} << "pending"
                                     << "DigiTax rejected the API key." << 0 << 300 << false;
    }

    void outcomes()
    {
        QFETCH(QList<Answer>, answers);
        QFETCH(int, delay);
        QFETCH(bool, attention);
        server->scriptPost("QP-1", answers);
        const int id = enqueueSale(1);
        QSignalSpy changed(sender.get(), &EtimsSender::queueChanged);
        QSignalSpy attentionSpy(sender.get(), &EtimsSender::attentionNeeded);
        // Moves the clock between queueing and sending. Otherwise a delay of 0 could not be told
        // from a time left over from enqueue.
        advance(5);
        QVERIFY(tickAndWait());
        const EtimsQueueRow row = queue->byId(id);
        QTEST(row.status, "status");
        QTEST(row.message, "message");
        QTEST(row.attempts, "attempts");
        QCOMPARE(row.nextAttemptAt, EtimsQueue::stamp(now.addSecs(delay)));
        // The send and its answer together announce one change.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(attentionSpy.count(), attention ? 1 : 0);
        if (attention)
            QCOMPARE(attentionSpy.first().at(2).toString(), row.message);
        // The network layer may try a reset connection once more by itself.
        QVERIFY(server->http.requests.size() >= 1);
        QCOMPARE(server->http.requests[0].path, QStringLiteral("/sales-with-items"));
        QCOMPARE(server->http.requests[0].body, saleBody("QP-1"));
    }

    void waitingIsPolledToAccepted()
    {
        server->scriptPost("QP-1", {DigitaxServer::sale(201, "QP-1", "PENDING")});
        // The 500 sits between two good polls to show that a failed poll neither sends the invoice
        // again nor loses its place in the growing delays.
        server->scriptPoll("QP-1", {DigitaxServer::sale(200, "QP-1", "PENDING"), DigitaxServer::error(500),
                                    DigitaxServer::sale(200, "QP-1", "COMPLETED")});
        const int id = enqueueSale(1);
        QSignalSpy ready(sender.get(), &EtimsSender::receiptReady);
        QVERIFY(tickAndWait());
        // Polls come after 30, 40 (still pending), 50 (a 500 keeps it waiting).
        for (int delay : {30, 40, 50}) {
            QCOMPARE(queue->byId(id).nextAttemptAt, EtimsQueue::stamp(now.addSecs(delay)));
            // Stops one second short of the due time, where a tick must send nothing, then takes
            // the last second and polls. For the first round that is 29 and then 1.
            advance(delay - 1);
            QVERIFY(tickAndWait());
            QCOMPARE(queue->byId(id).status, QStringLiteral("waiting")); // not due yet: nothing sent
            advance(1);
            QVERIFY(tickAndWait());
        }
        const EtimsQueueRow row = queue->byId(id);
        QCOMPARE(row.status, QStringLiteral("accepted"));
        QCOMPARE(row.providerSaleId, QStringLiteral("dt-QP-1"));
        QCOMPARE(row.invoiceNo, qint64(1203));
        QCOMPARE(row.receiptNo, qint64(57));
        QCOMPARE(row.serial, QStringLiteral("KRACU0100000001"));
        QCOMPARE(ready.count(), 1);
        // One post and three polls. The ticks made a second too early would show up here as extra
        // requests.
        QCOMPARE(server->http.requests.size(), 4);
        for (int i = 1; i < 4; ++i) {
            QCOMPARE(server->http.requests[i].method, QByteArray("GET"));
            QCOMPARE(server->http.requests[i].path, QStringLiteral("/sales/dt-QP-1"));
        }
    }

    // A filing server that takes the request and dribbles its answer: the
    // request is given up at its deadline as one whose answer never came, the
    // next invoice goes out, and when the first is sent again a 409 reads as
    // DigiTax holding it already.
    void aReplyThatNeverEndsIsGivenUpAndFilingGoesOn()
    {
        // Cut down so that the request is given up well within the wait in tickAndWait.
        transport->setDeadline(1500);
        server->scriptPost("QP-1", {ScriptedHttpServer::Answer::dribble(201, 200), DigitaxServer::error(409)});
        const int first = enqueueSale(1);
        const int second = enqueueSale(2);
        QVERIFY(tickAndWait());
        EtimsQueueRow row = queue->byId(first);
        QCOMPARE(row.status, QStringLiteral("pending"));
        QCOMPARE(row.message, QStringLiteral("The filing server took the request but did not answer it in time."));
        QCOMPARE(row.nextAttemptAt, EtimsQueue::stamp(now.addSecs(30)));
        // Silence is remembered on the sender and not only on the row. The answer to the second
        // invoice clears it again.
        QVERIFY(sender->isServerSilent());

        QVERIFY(tickAndWait());
        // The first row is waiting out its 30 seconds, so the second gets this tick. QP-2 has no
        // script, and the server accepts it by default.
        QCOMPARE(queue->byId(second).status, QStringLiteral("accepted"));
        QVERIFY(!sender->isServerSilent());

        advance(30);
        QVERIFY(tickAndWait());
        row = queue->byId(first);
        QCOMPARE(row.status, QStringLiteral("needs_support"));
        // The 409 alone would mean that some invoice has this number. Together with the earlier
        // unanswered send it means that it may be this sale.
        QVERIFY(row.mayBeHeldFromEarlierSend());
        QVERIFY2(row.message.startsWith(QStringLiteral("DigiTax may already hold this sale as QP-1")),
                 qPrintable(row.message));
        // The first invoice twice and the second once.
        QCOMPARE(server->posts(QStringLiteral("/sales-with-items")), 3);
    }

    // Whenever a sent invoice got no HTTP answer (silence past the idle
    // limit, or an answer that never ended), DigiTax may have filed it: a
    // later 409 for its number says so. An answer DigiTax gave (a 503), or a
    // connection that was never made, means it did not take the number then.
    void conflictAfterASendWithoutAnswer_data()
    {
        QTest::addColumn<Answer>("first");
        QTest::addColumn<bool>("mayBeHeld");
        QTest::newRow("silent past the idle limit") << Answer::stall() << true;
        QTest::newRow("answer that never ends") << Answer::dribble(201, 200) << true;
        QTest::newRow("answered 503") << DigitaxServer::error(503) << false;
    }
    void conflictAfterASendWithoutAnswer()
    {
        QFETCH(Answer, first);
        QFETCH(bool, mayBeHeld);
        transport->setDeadline(3000);
        // The two limits catch different silences. A stalled server trips the idle limit, while a
        // dribbling one keeps sending bytes and is stopped only by the deadline, which is set
        // longer so that both cases can be seen.
        transport->setTimeLimit(1000);
        server->scriptPost("QP-1", {first, DigitaxServer::error(409)});
        const int id = enqueueSale(1);
        QVERIFY(tickAndWait());
        QCOMPARE(queue->byId(id).status, QStringLiteral("pending"));
        advance(30);
        QVERIFY(tickAndWait());
        const EtimsQueueRow row = queue->byId(id);
        QCOMPARE(row.status, QStringLiteral("needs_support"));
        // The flag and the wording of the message must agree: after an answered 503 the same 409
        // reads as an ordinary duplicate.
        QCOMPARE(row.mayBeHeldFromEarlierSend(), mayBeHeld);
        QCOMPARE(row.message.startsWith(QStringLiteral("DigiTax may already hold this sale as QP-1")), mayBeHeld);
    }

    void transientBackoff()
    {
        server->scriptPost("QP-1", {DigitaxServer::error(503)});
        const int id = enqueueSale(1);
        // The wait doubles with each failed send, from 30 to 480 seconds. The single scripted 503
        // answers all five, as the last answer in a script repeats.
        for (int delay : {30, 60, 120, 240, 480}) {
            QVERIFY(tickAndWait());
            QCOMPARE(queue->byId(id).nextAttemptAt, EtimsQueue::stamp(now.addSecs(delay)));
            advance(delay);
        }
        QCOMPARE(server->http.requests.size(), 5);
        QCOMPARE(queue->byId(id).attempts, 5);
    }

    void pollDelays()
    {
        server->scriptPost("QP-1", {DigitaxServer::sale(201, "QP-1", "PENDING")});
        server->scriptPoll("QP-1", {DigitaxServer::sale(200, "QP-1", "PENDING")});
        const int id = enqueueSale(1);
        // Polling grows by 10 seconds a time instead of doubling. The first round is the post
        // itself, the other seven are polls, and none of them gives up on the invoice.
        for (int delay : {30, 40, 50, 60, 70, 80, 90, 100}) {
            QVERIFY(tickAndWait());
            QCOMPARE(queue->byId(id).nextAttemptAt, EtimsQueue::stamp(now.addSecs(delay)));
            advance(delay);
        }
    }

    void keyRefusedBlocksUntilUnblocked()
    {
        // A 403 is treated like the 401 in outcomes. The second answer is for the retry after the
        // key is accepted again.
        server->scriptPost("QP-1", {DigitaxServer::error(403), DigitaxServer::sale(201, "QP-1", "COMPLETED")});
        const int id = enqueueSale(1);
        enqueueSale(2);
        QSignalSpy blocked(sender.get(), &EtimsSender::blocked);
        QVERIFY(tickAndWait());
        QVERIFY(sender->isBlocked());
        QCOMPARE(blocked.count(), 1);
        QCOMPARE(blocked.first().at(0).toString(), QStringLiteral("DigiTax rejected the API key."));
        // Blocked: the second, due row is not sent either.
        QVERIFY(tickAndWait());
        QCOMPARE(server->http.requests.size(), 1);
        sender->unblock();
        QVERIFY(tickAndWait()); // the refused row waits 300 s; the next row goes
        QCOMPARE(server->http.requests.size(), 2);
        QCOMPARE(queue->bySale(2, "sale").status, QStringLiteral("accepted"));
        QCOMPARE(queue->byId(id).status, QStringLiteral("pending"));
        // Unblocking did not shorten the row's own wait, so the clock has to move the full 300
        // seconds.
        advance(300);
        QVERIFY(tickAndWait());
        QCOMPARE(queue->byId(id).status, QStringLiteral("accepted"));
    }

    void blankKeyIsRefusedAtOnce()
    {
        // Spaces alone count as no key. The refusal is made without the network, yet has the same
        // effects as one from the server: blocked, pending and due in 300 seconds.
        transport->setApiKey(QStringLiteral("  "));
        const int id = enqueueSale(1);
        sender->tick(); // the transport answers inside the call
        // The reply arrives before tick returns, so the sender must already have left its
        // in-flight state by then.
        QVERIFY(!sender->isInFlight());
        QVERIFY(sender->isBlocked());
        const EtimsQueueRow row = queue->byId(id);
        QCOMPARE(row.status, QStringLiteral("pending"));
        QCOMPARE(row.nextAttemptAt, EtimsQueue::stamp(now.addSecs(300)));
        QVERIFY(server->http.requests.isEmpty());
    }

    void oneRowPerTickOldestFirst()
    {
        // Both rows are queued at the same moment, so the due time cannot decide between them; the
        // one queued first has to go first.
        const int first = enqueueSale(1);
        const int second = enqueueSale(2);
        QVERIFY(tickAndWait());
        QCOMPARE(queue->byId(first).status, QStringLiteral("accepted"));
        QCOMPARE(queue->byId(second).status, QStringLiteral("pending"));
        QVERIFY(tickAndWait());
        QCOMPARE(queue->byId(second).status, QStringLiteral("accepted"));
    }

    void noTickWhileInFlightOrNotAllowed()
    {
        server->scriptPost("QP-1", {ScriptedHttpServer::Answer::stall()});
        enqueueSale(1);
        enqueueSale(2);
        // The timer runs, but its interval is far longer than the test, so only the explicit ticks
        // can send.
        sender->start(60000);
        sender->tick();
        QTRY_COMPARE(server->http.requests.size(), 1);
        QVERIFY(sender->isInFlight());
        sender->tick();
        // Gives a second request time to reach the server, so that a count still at 1 proves it
        // was held back.
        QTest::qWait(100);
        QCOMPARE(server->http.requests.size(), 1);
        const ScriptedHttpServer::Answer failure = DigitaxServer::error(500);
        server->http.releaseStalled(&failure);
        QTRY_VERIFY(!sender->isInFlight());
        bool allowed = false;
        // Captured by reference, so setting allowed to true further down opens the gate without
        // installing a new function.
        sender->setCanSend([&] { return allowed; });
        sender->tick();
        QTest::qWait(50);
        QCOMPARE(server->http.requests.size(), 1);
        QVERIFY(sender->isRunning()); // the timer keeps running
        allowed = true;
        QVERIFY(tickAndWait());
        // The clock has not moved, so QP-1 is still waiting after its 500 and this second request
        // is for QP-2.
        QCOMPARE(server->http.requests.size(), 2);
    }

    void creditNoteWaitsForItsSale()
    {
        // The sale is left waiting for KRA on purpose: the credit note needs the id DigiTax gave
        // the sale, not its final acceptance.
        server->scriptPost("QP-1", {DigitaxServer::sale(201, "QP-1", "PENDING")});
        const int sale = enqueueSale(1);
        const int credit = queue->enqueue(
            1, "credit_note", "QP-CN-1",
            R"({"sale_id":"pending","return_date":"2026-03-14","trader_invoice_number":"QP-CN-1"})", 1, now);
        server->scriptPost("QP-CN-1", {Answer::json(201, R"({"id":"cn-1","status":"COMPLETED"})")});
        QVERIFY(tickAndWait()); // the sale goes first and gets its id
        QCOMPARE(queue->byId(sale).providerSaleId, QStringLiteral("dt-QP-1"));
        QVERIFY(tickAndWait()); // the credit note is due now (the sale waits 30 s)
        const ScriptedHttpServer::Request posted = server->http.last();
        QCOMPARE(posted.path, QStringLiteral("/credit-notes/express"));
        // The golden file fixes the whole posted body. The newline is added because the stored
        // file ends with one.
        QVERIFY(matchesGolden(posted.body + '\n', QStringLiteral("sender_credit_note.json")));
        QCOMPARE(queue->byId(credit).status, QStringLiteral("accepted"));
    }

    void creditNoteOfARefusedSaleIsNeverSent()
    {
        server->scriptPost("QP-1", {DigitaxServer::error(400)});
        enqueueSale(1);
        queue->enqueue(1, "credit_note", "QP-CN-1", R"({"sale_id":"pending"})", 1, now);
        QVERIFY(tickAndWait());
        // A whole day passes, longer than the retry delays tested here, and still neither the
        // refused sale nor its credit note is sent.
        advance(86400);
        QVERIFY(tickAndWait());
        QCOMPARE(server->http.requests.size(), 1);
    }

    void paths_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("providerId");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("path");
        QTest::newRow("sale") << "sale" << "pending" << "" << QByteArray("{}") << "/sales-with-items";
        QTest::newRow("express credit") << "credit_note" << "pending" << "" << QByteArray(R"({"sale_id":"x"})")
                                        << "/credit-notes/express";
        // The body decides between the two credit note paths: one with items goes to the barcode
        // path, one without to the express path.
        QTest::newRow("credit with items") << "credit_note" << "pending" << "" << QByteArray(R"({"items":[]})")
                                           << "/credit-notes-with-barcode";
        QTest::newRow("poll") << "sale" << "waiting" << "abc_1-2" << QByteArray("{}") << "/sales/abc_1-2";
        // A waiting row is polled under /sales whatever its kind. Its id is percent-encoded, so
        // a/b?c becomes a%2Fb%3Fc and cannot add a path segment or start a query.
        QTest::newRow("poll, encoded") << "credit_note" << "waiting" << "a/b?c" << QByteArray("{}") << "/sales/a%2Fb%3Fc";
    }

    void paths()
    {
        // pathFor works from the row alone, so no row is queued and the server is not used.
        EtimsQueueRow row;
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(QString, providerId);
        QFETCH(QByteArray, body);
        row.kind = kind;
        row.status = status;
        row.providerSaleId = providerId;
        row.requestJson = body;
        QTEST(EtimsSender::pathFor(row), "path");
    }

    void waitingRowWithoutIdIsNeverPolled()
    {
        const int id = enqueueSale(1);
        QSqlQuery q;
        // Changes the status behind the queue's back, which leaves a waiting row that never
        // received an id from DigiTax.
        QVERIFY(q.exec(QStringLiteral("UPDATE etims_queue SET status = 'waiting' WHERE id = %1").arg(id)));
        QSignalSpy attention(sender.get(), &EtimsSender::attentionNeeded);
        sender->tick();
        QVERIFY(!sender->isInFlight());
        QTest::qWait(50);
        QVERIFY(server->http.requests.isEmpty());
        // There is no address to poll, so the row goes to a person instead of being picked up
        // again on each tick.
        QCOMPARE(queue->byId(id).status, QStringLiteral("needs_support"));
        QCOMPARE(attention.count(), 1);
    }

    void rowDeletedBeforeTheReply()
    {
        server->scriptPost("QP-1", {ScriptedHttpServer::Answer::stall()});
        const int id = enqueueSale(1);
        QSignalSpy changed(sender.get(), &EtimsSender::queueChanged);
        sender->tick();
        QTRY_COMPARE(server->http.requests.size(), 1);
        QSqlQuery q;
        // The request is held at the server while the row disappears, so the reply comes back for
        // an id that no longer exists.
        QVERIFY(q.exec(QStringLiteral("DELETE FROM etims_queue WHERE id = %1").arg(id)));
        ScriptedHttpServer::Answer ok = DigitaxServer::sale(201, "QP-1", "COMPLETED");
        server->http.releaseStalled(&ok);
        // The sender has to leave its in-flight state even with no row to update, or no later tick
        // could send. The change is still announced once.
        QTRY_VERIFY(!sender->isInFlight());
        QCOMPARE(changed.count(), 1);
    }

private:
    // Kept out of the private slots, since Qt Test runs those as tests. Moving the clock sends
    // nothing by itself; a tick has to follow.
    void advance(int seconds) { now = now.addSecs(seconds); }
};

QUORVANE_TEST_MAIN(TestEtimsSender)
#include "tst_etimssender.moc"
