/*
 * Checks the table that holds invoices and credit notes until DigiTax and KRA have accepted them.
 * A document enters through enqueue() or enqueueRejected(), due() hands out those whose time has
 * come, and apply() turns each reply into a new status, message and next attempt time. Repair by
 * hand goes through replaceRequest(), setRejected() and retryNow(), which each accept only certain
 * statuses. Every test gets a new database and queue from init(). The tests pass the time in as an
 * argument, so no test has to wait.
 */
#include "etims/etimsqueue.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QSqlQuery>
#include <QTimeZone>

using Digitax::Result;
using Digitax::ResultKind;

namespace {

// The zone is UTC, so the stored stamps show the same clock time as this constant.
const QDateTime t0(QDate(2026, 3, 14), QTime(9, 26, 53), QTimeZone::utc());

// Giving an id marks the reply as carrying a sale. Without one, apply() has no sale to read and
// leaves the stored sale data alone, which several tests below depend on.
Result result(ResultKind kind, const QString& message = QString(), const QString& id = QString())
{
    Result r;
    r.kind = kind;
    r.message = message;
    if (!id.isEmpty()) {
        r.sale.ok = true;
        r.sale.id = id;
    }
    return r;
}

QString status(EtimsQueue& q, int id)
{
    return q.byId(id).status;
}

} // namespace

class TestEtimsQueue : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    // Declared after the database so that it is destroyed before it, since members go in reverse
    // order.
    std::unique_ptr<EtimsQueue> queue;

private slots:
    void init()
    {
        db = std::make_unique<TestDatabase>();
        // The queue uses the default connection, so the test database has to be set up first. The
        // plain QSqlQuery objects in some tests use the same connection and thus reach the same
        // table.
        queue = std::make_unique<EtimsQueue>(QSqlDatabase::database());
        QVERIFY2(queue->initSchema(), qPrintable(queue->lastError()));
        QVERIFY(queue->initSchema()); // a second run leaves the table as it is
    }

    void cleanup()
    {
        // The queue goes first, because it still holds the connection of the database.
        queue.reset();
        db.reset();
    }

    void stamps()
    {
        QCOMPARE(EtimsQueue::stamp(t0), QStringLiteral("2026-03-14T09:26:53Z"));
        // Moments in other zones, and with milliseconds, store as UTC seconds.
        const QDateTime nairobi(QDate(2026, 3, 14), QTime(12, 26, 53, 900), QTimeZone("Africa/Nairobi"));
        // Nairobi is three hours ahead of UTC, so 12:26:53.900 is stored as 09:26:53, with the
        // fraction dropped and not rounded up.
        QCOMPARE(EtimsQueue::stamp(nairobi), QStringLiteral("2026-03-14T09:26:53Z"));
        const QDateTime later(QDate(2026, 3, 14), QTime(10, 26, 54), QTimeZone(3600));
        // The later time has the smaller clock hour, 10:26:54 at one hour ahead of UTC, but is
        // stored as 09:26:54Z. With one zone and fixed width, comparing stamps as text gives the
        // order in time.
        QVERIFY(EtimsQueue::stamp(later) > EtimsQueue::stamp(nairobi));
    }

    // A sale id and a document type together name one row. Queuing the same pair again returns the
    // existing id and changes nothing, even with another number or body, so a repeated call cannot
    // send an invoice twice.
    void enqueueKeepsTheFirstRow()
    {
        const int id = queue->enqueue(57, "sale", "QP-57", R"({"a":1})", 0, t0);
        QVERIFY(id > 0);
        EtimsQueueRow row = queue->byId(id);
        QCOMPARE(row.status, QStringLiteral("pending"));
        // A new row is due at once.
        QCOMPARE(row.nextAttemptAt, row.createdAt);
        QCOMPARE(row.requestJson, QByteArray(R"({"a":1})"));
        // Empty texts read back as empty strings, never NULL.
        QVERIFY(!row.message.isNull() && row.message.isEmpty());
        QVERIFY(!row.providerSaleId.isNull());
        QVERIFY(!row.taxSummary.isNull());
        // Accepting the row first shows that a second enqueue does not set a finished document
        // back to pending.
        queue->apply(id, result(ResultKind::Accepted, {}, "s-57"), t0);
        QCOMPARE(queue->enqueue(57, "sale", "QP-other", R"({"b":2})", 0, t0.addSecs(5)), id);
        QCOMPARE(queue->enqueueRejected(57, "sale", "QP-x", "why", 0, t0.addSecs(5)), id);
        row = queue->byId(id);
        QCOMPARE(row.status, QStringLiteral("accepted"));
        QCOMPARE(row.traderInvoiceNo, QStringLiteral("QP-57"));
        QCOMPARE(row.requestJson, QByteArray(R"({"a":1})"));
        // The credit note of the same sale is a second document.
        const int cn = queue->enqueue(57, "credit_note", "QP-CN-57", R"({"sale_id":"pending"})", 57, t0);
        QVERIFY(cn > id);
        QCOMPARE(queue->enqueue(57, "credit_note", "QP-CN-57", "{}", 57, t0), cn);
    }

    void rejectedRowsAndLookups()
    {
        const int id = queue->enqueueRejected(8, "sale", "QP-8", "'Beer' is taxed at 12.5%...", 0, t0);
        const EtimsQueueRow row = queue->byId(id);
        QCOMPARE(row.status, QStringLiteral("rejected"));
        QVERIFY(row.requestJson.isEmpty());
        QCOMPARE(row.message, QStringLiteral("'Beer' is taxed at 12.5%..."));
        // Lookups that find nothing return a row with id 0, which no stored row has.
        QCOMPARE(queue->byId(999).id, 0);
        QCOMPARE(queue->bySale(9, "sale").id, 0);
        QCOMPARE(queue->bySale(8, "credit_note").id, 0);
        QCOMPARE(queue->count("waiting"), 0);
        QCOMPARE(queue->count("rejected"), 1);
        // A long reason is kept to 500 characters.
        const int longId = queue->enqueueRejected(9, "sale", "QP-9", QString(900, 'x'), 0, t0);
        QCOMPARE(queue->byId(longId).message.size(), 500);
    }

    void listsAndCounts()
    {
        // With 305 rows, a limit of 300 has something to cut off even after the accepted one is
        // left out.
        for (int sale = 1; sale <= 305; ++sale)
            queue->enqueue(sale, "sale", QStringLiteral("QP-%1").arg(sale), "{}", 0, t0);
        queue->apply(queue->bySale(305, "sale").id, result(ResultKind::Accepted, {}, "s"), t0);
        queue->apply(queue->bySale(2, "sale").id, result(ResultKind::Rejected, "no"), t0);
        queue->apply(queue->bySale(1, "sale").id, result(ResultKind::Duplicate, "dup"), t0);
        // Newest first, and the limit is applied after the accepted rows are dropped. The list
        // therefore starts at 304 and still holds 300 rows.
        const QList<EtimsQueueRow> open = queue->recent(300, false);
        QCOMPARE(open.size(), 300);
        QCOMPARE(open.first().saleId, 304);
        for (const EtimsQueueRow& r : open)
            QVERIFY(r.status != QLatin1String("accepted"));
        QCOMPARE(queue->recent(300, true).first().saleId, 305);
        // 305 rows less one accepted, one rejected and one that needs support.
        QCOMPARE(queue->count("pending"), 302);
        const QList<EtimsQueueRow> attention = queue->needingAttention();
        QCOMPARE(attention.size(), 2);
        // Oldest first, unlike recent(). Sale 2 was refused before sale 1 was changed, yet sale 1
        // leads, so the order of the replies does not matter.
        QCOMPARE(attention[0].saleId, 1);
        QCOMPARE(attention[1].saleId, 2);
    }

    // A credit note is held back until its sale has a DigiTax id. Being queued and past its time
    // is not enough.
    void dueOrderAndCreditNoteHold()
    {
        const int sale = queue->enqueue(10, "sale", "QP-10", "{}", 0, t0);
        const int credit = queue->enqueue(10, "credit_note", "QP-CN-10", "{}", 10, t0);
        const int other = queue->enqueue(11, "sale", "QP-11", "{}", 0, t0.addSecs(1));
        QCOMPARE(queue->due(t0, 5).size(), 1); // the later row is not due yet
        QList<EtimsQueueRow> due = queue->due(t0.addSecs(1), 5);
        // Three rows have reached their time, but the credit note is skipped because sale 10 has
        // no id yet.
        QCOMPARE(due.size(), 2);
        QCOMPARE(due[0].id, sale);
        QCOMPARE(due[1].id, other);
        QCOMPARE(queue->due(t0.addSecs(1), 1).size(), 1);
        QCOMPARE(queue->due(t0.addSecs(1), 1).first().id, sale);

        // The sale is only waiting for KRA, but it has a DigiTax id now: the
        // credit note goes in id order.
        queue->apply(sale, result(ResultKind::Waiting, "w", "s-10"), t0.addSecs(1));
        due = queue->due(t0.addSecs(1), 5);
        // The sale itself is gone from the list, since its first poll is set 30 seconds ahead.
        QCOMPARE(due.size(), 2);
        QCOMPARE(due[0].id, credit);
        QCOMPARE(due[1].id, other);

        // A credit note of a sale refused outright is never due.
        const int refused = queue->enqueue(12, "sale", "QP-12", "{}", 0, t0);
        const int orphan = queue->enqueue(12, "credit_note", "QP-CN-12", "{}", 12, t0);
        queue->apply(refused, result(ResultKind::Rejected, "bad"), t0);
        // After thirty days no delay can hide a row, and 50 is more than the rows in the table.
        // What is still missing is held back by its status.
        for (const EtimsQueueRow& r : queue->due(t0.addDays(30), 50))
            QVERIFY(r.id != orphan && r.id != refused);
    }

    // Retries double from 30 seconds and stop at an hour: n = 7 gives 1920, and n = 8 would give
    // 3840 but is capped at 3600. Polls grow evenly as 20 + 10n up to 300, which n = 28 reaches
    // exactly. Zero and negative counts give the shortest delay, and a count of a million must
    // neither overflow nor pass the cap.
    void delays_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("retry");
        QTest::addColumn<int>("poll");
        const QList<QList<int>> table{{-3, 30, 20}, {0, 30, 20}, {1, 30, 30},     {2, 60, 40},    {3, 120, 50},
                                      {4, 240, 60}, {5, 480, 70}, {6, 960, 80},   {7, 1920, 90},  {8, 3600, 100},
                                      {10, 3600, 120}, {27, 3600, 290}, {28, 3600, 300}, {1000000, 3600, 300}};
        for (const QList<int>& r : table)
            QTest::addRow("n=%d", r[0]) << r[0] << r[1] << r[2];
    }

    void delays()
    {
        QFETCH(int, n);
        QTEST(EtimsQueue::retryDelaySeconds(n), "retry");
        QTEST(EtimsQueue::pollDelaySeconds(n), "poll");
    }

    // Lists what each kind of reply does to an open row. Only waiting and transient replies count
    // as an attempt; the others leave the count at 2. A transient failure keeps the status, so a
    // waiting row stays on the poll delay of 50 seconds while a pending one gets the retry delay
    // of 120. A refused key is not the document's fault, so it keeps status and count and waits a
    // fixed 300 seconds.
    void transitions_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("delay");
        auto k = [](ResultKind kind) { return static_cast<int>(kind); };
        // For duplicate and unreadable replies the queue writes its own text with the invoice
        // number and drops the message of the reply.
        const QString dup = "DigiTax already has an invoice numbered QP-5. Check the DigiTax dashboard before sending it again.";
        const QString unread = "DigiTax may have created invoice QP-5 but its reply could not be read. Check the DigiTax dashboard.";
        // Rows start with 2 attempts, so n = 3.
        for (const QString& from : {QStringLiteral("pending"), QStringLiteral("waiting")}) {
            const bool waiting = from == QLatin1String("waiting");
            const char* f = waiting ? "waiting" : "pending";
            QTest::addRow("%s accepted", f) << from << k(ResultKind::Accepted) << "accepted" << "" << 2 << 0;
            QTest::addRow("%s waiting", f) << from << k(ResultKind::Waiting) << "waiting" << "msg" << 3 << 50;
            QTest::addRow("%s transient", f) << from << k(ResultKind::Transient) << from << "msg" << 3
                                             << (waiting ? 50 : 120);
            QTest::addRow("%s rejected", f) << from << k(ResultKind::Rejected) << "rejected" << "msg" << 2 << 0;
            QTest::addRow("%s duplicate", f) << from << k(ResultKind::Duplicate) << "needs_support" << dup << 2 << 0;
            QTest::addRow("%s unreadable", f) << from << k(ResultKind::Unreadable) << "needs_support" << unread << 2 << 0;
            QTest::addRow("%s needs support", f) << from << k(ResultKind::NeedsSupport) << "needs_support" << "msg" << 2
                                                 << 0;
            QTest::addRow("%s key refused", f) << from << k(ResultKind::KeyRefused) << from << "msg" << 2 << 300;
        }
    }

    void transitions()
    {
        QFETCH(QString, from);
        QFETCH(int, kind);
        QFETCH(int, delay);
        const int id = queue->enqueue(5, "sale", "QP-5", "{}", 0, t0);
        QSqlQuery q;
        // The starting state is written straight into the table, because two attempts and an old
        // sale id would otherwise take several replies to build up.
        QVERIFY(q.exec(QStringLiteral("UPDATE etims_queue SET status = '%1', attempts = 2, provider_sale_id = 'old' "
                                      "WHERE id = %2").arg(from).arg(id)));
        queue->apply(id, result(static_cast<ResultKind>(kind), "msg"), t0.addSecs(100));
        const EtimsQueueRow row = queue->byId(id);
        QTEST(row.status, "to");
        QTEST(row.message, "message");
        QTEST(row.attempts, "attempts");
        // The delay counts from the moment given to apply(), not from when the row was queued.
        // Final statuses have a delay of 0, so their stamp is that moment itself.
        QCOMPARE(row.nextAttemptAt, EtimsQueue::stamp(t0.addSecs(100 + delay)));
        QCOMPARE(row.updatedAt, EtimsQueue::stamp(t0.addSecs(100)));
        QCOMPARE(row.providerSaleId, QStringLiteral("old")); // no sale in the reply: kept
        QVERIFY(row.taxSummary.isEmpty());
    }

    void backoffOverRepeatedFailures()
    {
        const int id = queue->enqueue(6, "sale", "QP-6", "{}", 0, t0);
        QDateTime now = t0;
        // The delays for n = 1 to 10, as each failure raises the count before the delay is taken
        // from it.
        const QList<int> expected{30, 60, 120, 240, 480, 960, 1920, 3600, 3600, 3600};
        for (int delay : expected) {
            queue->apply(id, result(ResultKind::Transient, "down"), now);
            QCOMPARE(queue->byId(id).nextAttemptAt, EtimsQueue::stamp(now.addSecs(delay)));
            // The limit is exact: one second early the row is not due, and on the second it is.
            QVERIFY(queue->due(now.addSecs(delay - 1), 1).isEmpty());
            QCOMPARE(queue->due(now.addSecs(delay), 1).size(), 1);
            now = now.addSecs(delay);
        }
        QCOMPARE(queue->byId(id).attempts, 10);
    }

    void replyDataIsKept()
    {
        const int id = queue->enqueue(7, "sale", "QP-7", "{}", 0, t0);
        Result waiting = result(ResultKind::Waiting, "Waiting for KRA to confirm the invoice.", "s-7");
        // The order is taxable, rate, tax: 16% of 11500 is 1840. Only the second of five entries
        // is filled, and the stored text must keep the empty ones so that the position still tells
        // which entry it is.
        waiting.sale.taxSummary[1] = {11500, 16.0, 1840};
        waiting.sale.serialNumber = QStringLiteral("CU1");
        waiting.sale.receiptNumber = 5;
        queue->apply(id, waiting, t0);
        EtimsQueueRow row = queue->byId(id);
        QCOMPARE(row.providerSaleId, QStringLiteral("s-7"));
        QCOMPARE(row.serial, QStringLiteral("CU1"));
        QCOMPARE(row.receiptNo, qint64(5));
        QCOMPARE(row.taxSummary, QStringLiteral(R"([{"rate":0,"tax":0,"taxable":0},{"rate":16,"tax":1840,"taxable":11500},)"
                                                R"({"rate":0,"tax":0,"taxable":0},{"rate":0,"tax":0,"taxable":0},)"
                                                R"({"rate":0,"tax":0,"taxable":0}])"));
        // A later poll with zeros and empty texts keeps what was stored, but
        // rewrites the summary; its accepted reply fills the rest.
        Result accepted = result(ResultKind::Accepted, {}, "s-7");
        // This reply has no serial or receipt number. Both must survive from the first reply, or
        // an incomplete poll would wipe receipt data already received.
        accepted.sale.invoiceNumber = 1203;
        accepted.sale.etimsUrl = QStringLiteral("https://etims.example.test/q");
        queue->apply(id, accepted, t0.addSecs(30));
        row = queue->byId(id);
        QCOMPARE(row.status, QStringLiteral("accepted"));
        QCOMPARE(row.serial, QStringLiteral("CU1"));
        QCOMPARE(row.receiptNo, qint64(5));
        QCOMPARE(row.invoiceNo, qint64(1203));
        QCOMPARE(row.etimsUrl, QStringLiteral("https://etims.example.test/q"));
        QVERIFY(row.message.isEmpty());
        QVERIFY(row.taxSummary.contains(R"("rate":0,"tax":0,"taxable":0},{"rate":0)"));
        // The summary is the exception: a reply that carries a sale replaces it as a whole, even
        // with zeros.
        QVERIFY(!row.taxSummary.contains("11500"));
    }

    void unusableIdsAreNeverStored()
    {
        const int id = queue->enqueue(8, "sale", "QP-8", "{}", 0, t0);
        Result r = result(ResultKind::Waiting, "w", "x");
        // Set after the helper has marked the reply as having a sale, so the id is dropped for its
        // characters and not because the sale is missing.
        r.sale.id = QStringLiteral("../../admin");
        queue->apply(id, r, t0);
        QVERIFY(queue->byId(id).providerSaleId.isEmpty());
        // A service message of any length is kept to 500 characters.
        queue->apply(id, result(ResultKind::Rejected, QString(2000, 'm')), t0);
        QCOMPARE(queue->byId(id).message.size(), 500);
    }

    // A reply for a row that does not exist is ignored and must not create one.
    void applyToMissingRow()
    {
        queue->apply(4242, result(ResultKind::Accepted, {}, "s"), t0);
        QCOMPARE(queue->count("accepted"), 0);
    }

    // Puts one row into each status and tries the three manual actions on them. Each action has to
    // refuse the statuses it does not cover and leave those rows unchanged.
    void handRequeues()
    {
        const int rejected = queue->enqueueRejected(20, "sale", "QP-20", "bad", 0, t0);
        const int support = queue->enqueue(21, "sale", "QP-21", "{}", 0, t0);
        queue->apply(support, result(ResultKind::Duplicate), t0);
        const int waiting = queue->enqueue(22, "sale", "QP-22", "{}", 0, t0);
        queue->apply(waiting, result(ResultKind::Waiting, "w", "s-22"), t0);
        const int accepted = queue->enqueue(23, "sale", "QP-23", "{}", 0, t0);
        queue->apply(accepted, result(ResultKind::Accepted, {}, "s-23"), t0);
        queue->apply(support, result(ResultKind::Transient), t0); // attempts grow on any row
        const QDateTime later = t0.addSecs(600);

        // A new body makes a fresh start: the number, status, attempts, message and next time are
        // all reset. The transient reply above made sure there was a count to reset.
        QVERIFY(queue->replaceRequest(support, "TILL2-21", R"({"new":1})", later));
        EtimsQueueRow row = queue->byId(support);
        QCOMPARE(row.traderInvoiceNo, QStringLiteral("TILL2-21")); // the number the new body carries
        QCOMPARE(row.status, QStringLiteral("pending"));
        QCOMPARE(row.attempts, 0);
        QVERIFY(row.message.isEmpty());
        QCOMPARE(row.requestJson, QByteArray(R"({"new":1})"));
        QCOMPARE(row.nextAttemptAt, EtimsQueue::stamp(later));
        QVERIFY(queue->replaceRequest(rejected, "QP-20", "{}", later));
        // This row already has the sale id s-22 from DigiTax, so its request can no longer be
        // exchanged. Accepted and unknown rows are refused in the same way.
        QVERIFY(!queue->replaceRequest(waiting, "QP-22", "{}", later));
        QVERIFY(!queue->replaceRequest(accepted, "QP-23", "{}", later));
        QVERIFY(!queue->replaceRequest(999, "QP-999", "{}", later));
        QCOMPARE(status(*queue, waiting), QStringLiteral("waiting"));

        // setRejected: rejected and pending rows only.
        const int support2 = queue->enqueue(24, "sale", "QP-24", "{}", 0, t0);
        queue->apply(support2, result(ResultKind::Unreadable), t0);
        const QString before = queue->byId(support2).message;
        queue->setRejected(support2, "new reason", later);
        // The row that needs support keeps its message, as that text tells the user to look at the
        // DigiTax dashboard before sending again.
        QCOMPARE(queue->byId(support2).message, before);
        QCOMPARE(status(*queue, support2), QStringLiteral("needs_support"));
        const int rejected2 = queue->enqueueRejected(25, "sale", "QP-25", "old", 0, t0);
        queue->setRejected(rejected2, "new reason", later);
        row = queue->byId(rejected2);
        QCOMPARE(row.message, QStringLiteral("new reason"));
        QCOMPARE(row.nextAttemptAt, EtimsQueue::stamp(t0)); // unchanged
        QCOMPARE(row.updatedAt, EtimsQueue::stamp(later));

        // retryNow: any open row with a body; not a row queued as rejected.
        QVERIFY(queue->retryNow(waiting, later));
        QCOMPARE(status(*queue, waiting), QStringLiteral("pending"));
        // A row queued as rejected has no request body, so there is nothing to send until
        // replaceRequest() gives it one.
        QVERIFY(!queue->retryNow(rejected2, later));
        QVERIFY(!queue->retryNow(accepted, later));
        QVERIFY(queue->retryNow(support2, later));
    }

    // Dropping the table makes every statement fail. Writes then return id 0 and reads return
    // nothing, which looks the same as an empty queue, so only lastError() shows the difference.
    void sqlFailuresKeepTheError()
    {
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("DROP TABLE etims_queue")));
        QCOMPARE(queue->enqueue(1, "sale", "QP-1", "{}", 0, t0), 0);
        QVERIFY(queue->lastError().contains("etims_queue"));
        QVERIFY(queue->due(t0, 1).isEmpty());
        QCOMPARE(queue->count("pending"), 0);
        QVERIFY(queue->recent(10, true).isEmpty());
    }
};

QUORVANE_TEST_MAIN(TestEtimsQueue)
#include "tst_etimsqueue.moc"
