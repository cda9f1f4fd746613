/*
 * Refunds stored sales through the refund repository and checks stock, movements, the refund row
 * and the reversing ledger entry. Data flows from the RefundFixture, which stores one sale and
 * normally its ledger entry, through processRefund, which first commits the refund and then has
 * the ledger entry reversed. Because these are two steps, a ledger failure leaves a valid refund
 * with a warning, and the reversal can be booked later by reverseSaleInLedger or at the next
 * start. Other tests bring in a second connection to the same file, to show that a sale is
 * refunded once and reversed once.
 */
#include "data/database.h"
#include "data/ledger.h"
#include "data/productrepository.h"
#include "data/refundrepository.h"
#include "data/salejournal.h"
#include "data/sqlitehandle.h"
#include "salesfixture.h"
#include "support/othertill.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QSqlQuery>
#include <QtTest>


namespace {

// The sale is stored at 07:00 UTC, which is 10:00 in Nairobi, so it falls on this day in both.
// Ledger ranges in the tests start here.
const QDate kSaleDay(2024, 3, 10);

// Product A (10 in stock, cost 60.00) and B (5 in stock, cost 20.00); one
// sale of 3 A at 100.00 and 2 B at 50.00 with 50.00 off: total 350.00.
struct RefundFixture
{
    // Pass postSale as false for a sale that the ledger knows nothing about.
    explicit RefundFixture(TestDatabase& t, bool postSale = true)
        : db(t->connection())
        , refunds(t->refunds())
    {
        // These are the units left on the shelf once the sale is done; addSale does not lower
        // them, so a full refund ends at 13 and 7.
        a = SalesFixture::addProduct(db, QStringLiteral("A"), 10000, 6000, 10);
        b = SalesFixture::addProduct(db, QStringLiteral("B"), 5000, 2000, 5);
        // 3 x 10000 plus 2 x 5000 is 40000, less the 5000 discount gives 35000. The numbers in a
        // line are quantity, price and cost.
        saleId = SalesFixture::addSale(db, "2024-03-10 07:00:00", 35000, "Cash",
                                       {{a, QStringLiteral("A"), 3, 10000, 6000}, {b, QStringLiteral("B"), 2, 5000, 2000}});
        // The ledger is set up for both values of postSale, so gl_entries can be queried even when
        // no sale is posted.
        Ledger ledger(db);
        ledger.initSchema();
        // 22000 is the cost of the goods sold, 3 x 6000 plus 2 x 2000. If the posting is skipped,
        // saleEntry stays 0 and a refund finds nothing to reverse.
        if (postSale)
            saleEntry = ledger.postEntry(kSaleDay, QStringLiteral("Sale #%1").arg(saleId), QStringLiteral("sale"),
                                         buildSaleJournal(35000, 0, {{QStringLiteral("Cash"), 35000}}, 0, 0, 0, 22000));
    }

    int stock(int id) const { return SalesFixture::stockOf(db, id); }
    // Returns the first value of a query as an int, so it serves for a stored total as well as for
    // a row count.
    int count(const QString& sql) const { return SalesFixture::scalar(db, sql).toInt(); }
    // Reversals are told apart by their source, so the sale's own entry is not counted.
    int refundEntries() const { return count(QStringLiteral("SELECT COUNT(*) FROM gl_entries WHERE source = 'refund'")); }
    // Refunds the sale while the ledger refuses its reversal, as a till
    // stopped between the two leaves it: standing, unbooked.
    bool refundLeftUnbooked()
    {
        // The trigger aborts only entries whose source is 'refund', so the sale's entry stays in
        // place to be reversed later.
        SalesFixture::run(db, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON gl_entries "
                                             "WHEN NEW.source = 'refund' BEGIN SELECT RAISE(ABORT, 'stopped'); END"));
        const bool refunded = refunds->processRefund(saleId, QStringLiteral("r"), QStringLiteral("u"));
        const bool unbooked = refundEntries() == 0;
        // Dropped before returning, whatever the outcome, so that the caller can go on to book the
        // reversal.
        SalesFixture::run(db, QStringLiteral("DROP TRIGGER refuse"));
        // True needs both halves: the refund went through and no reversal was written. Tests check
        // it first, as without that state they would show nothing.
        return refunded && unbooked;
    }

    QSqlDatabase db;
    // Borrowed from the TestDatabase, which therefore has to outlive the fixture.
    RefundRepository* refunds;
    int a = 0;
    int b = 0;
    int saleId = 0;
    // Id of the sale's ledger entry, 0 when it was not posted.
    int saleEntry = 0;
};

} // namespace

// Two results are kept apart here. The return value and getLastError tell whether the refund was
// recorded, while getLedgerWarning tells whether its reversal failed; a refund can succeed and
// still carry a warning.
class TestRefundRepository : public QObject
{
    Q_OBJECT

private slots:
    void refundPutsEveryUnitBack()
    {
        TestDatabase t;
        RefundFixture f(t);
        QVERIFY(!f.refunds->isRefunded(f.saleId));
        QVERIFY2(f.refunds->processRefund(f.saleId, QStringLiteral("damaged"), QStringLiteral("manager1")),
                 qPrintable(f.refunds->getLastError()));
        QVERIFY(f.refunds->isRefunded(f.saleId));

        // 10 + 3 units of A and 5 + 2 of B.
        QCOMPARE(f.stock(f.a), 13);
        QCOMPARE(f.stock(f.b), 7);
        QSqlQuery row(f.db);
        QVERIFY(row.exec(QStringLiteral("SELECT sale_id, total_refunded, reason, processed_by FROM refunds")));
        QVERIFY(row.next());
        QCOMPARE(row.value(0).toInt(), f.saleId);
        QCOMPARE(row.value(1).toLongLong(), qint64(35000)); // the sale's total, discount and all
        QCOMPARE(row.value(2).toString(), QStringLiteral("damaged"));
        QCOMPARE(row.value(3).toString(), QStringLiteral("manager1"));

        const QString reason = QStringLiteral("Refund for Sale #%1").arg(f.saleId);
        // Each tuple holds a product, its stock before the refund and the units coming back, so
        // that the new quantity can be worked out below.
        for (const auto& [product, oldQty, change] : {std::tuple{f.a, 10, 3}, std::tuple{f.b, 5, 2}}) {
            const QList<Database::StockAdjustment> moves = t->products()->getStockHistory(product, 5);
            // One movement per product, so units are not returned twice and each return can be
            // traced to its sale.
            QCOMPARE(moves.size(), 1);
            QCOMPARE(moves[0].changeQty, change);
            QCOMPARE(moves[0].oldQty, oldQty);
            QCOMPARE(moves[0].newQty, oldQty + change);
            QCOMPARE(moves[0].reason, reason);
            QCOMPARE(moves[0].adjustedBy, QStringLiteral("manager1"));
        }
        // The sale's own rows stay as they were.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM sale_items")), 2);
        // The refund is a record of its own; the sale keeps its total, so past sales figures do
        // not shift.
        QCOMPARE(f.count(QStringLiteral("SELECT total FROM sales")), 35000);
    }

    void refusedRefundsChangeNothing_data()
    {
        QTest::addColumn<bool>("refundFirst");
        // The offset is added to the real sale id, which is known only once the fixture has run.
        // For the same reason the texts keep %1 open.
        QTest::addColumn<int>("saleOffset");
        QTest::addColumn<QString>("error");
        QTest::newRow("second refund") << true << 0 << QStringLiteral("Sale #%1 has already been refunded");
        QTest::newRow("unknown sale") << false << 100 << QStringLiteral("Sale #%1 not found");
    }

    void refusedRefundsChangeNothing()
    {
        QFETCH(bool, refundFirst);
        QFETCH(int, saleOffset);
        QFETCH(QString, error);
        TestDatabase t;
        RefundFixture f(t);
        if (refundFirst)
            QVERIFY(f.refunds->processRefund(f.saleId, QStringLiteral("first"), QStringLiteral("u")));
        // The counts are taken after the optional first refund. In that row A already stands at
        // 13, and it is this figure that must not move.
        const int stockA = f.stock(f.a);
        const int moves = f.count(QStringLiteral("SELECT COUNT(*) FROM stock_adjustments"));
        const int entries = f.count(QStringLiteral("SELECT COUNT(*) FROM gl_entries"));
        // The fixture stores a single sale, so its id plus 100 matches none.
        const int saleId = f.saleId + saleOffset;

        QVERIFY(!f.refunds->processRefund(saleId, QStringLiteral("again"), QStringLiteral("u")));
        QCOMPARE(f.refunds->getLastError(), error.arg(saleId));
        QCOMPARE(f.stock(f.a), stockA);
        // The first refund leaves one row and the refused one adds none.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM refunds")), refundFirst ? 1 : 0);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM stock_adjustments")), moves);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM gl_entries")), entries);
    }

    void failedStepsRollBackWithTheirOwnText_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("error");
        // Line A is handled before B fails, so its 3 units have to be taken off again by the
        // rollback.
        QTest::newRow("stock of the second line")
            << QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON products WHEN NEW.name = 'B' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")
            << QStringLiteral("Failed to return stock for B");
        // Here B's stock can be updated but its movement cannot be logged; stock must not change
        // without a movement to explain it.
        QTest::newRow("movement of the second line")
            << QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON stock_adjustments WHEN NEW.product_name = 'B' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")
            << QStringLiteral("Failed to log stock adjustment for B");
        // Renaming the column breaks the query that reads the lines. That must count as an error,
        // not as a sale without lines, which would be refunded with no goods put back.
        QTest::newRow("lines unreadable")
            << QStringLiteral("ALTER TABLE sale_items RENAME COLUMN tax_rate_bp TO rate_old")
            << QStringLiteral("Could not read the items of Sale #");
        // No text of the repository's own comes first here, so the message starts with what the
        // trigger raised.
        QTest::newRow("refund row")
            << QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON refunds BEGIN SELECT RAISE(ABORT, 'no refunds'); END")
            << QStringLiteral("no refunds");
    }

    void failedStepsRollBackWithTheirOwnText()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, error);
        TestDatabase t;
        RefundFixture f(t);
        // An earlier failure leaves a text behind that must not be shown again.
        QVERIFY(!f.refunds->processRefund(4711, QString(), QStringLiteral("u")));
        // Installed after the deliberate failure above, so the error checked below can come only
        // from the second call.
        SalesFixture::run(f.db, trigger);

        QVERIFY(!f.refunds->processRefund(f.saleId, QStringLiteral("r"), QStringLiteral("u")));
        QVERIFY2(f.refunds->getLastError().startsWith(error), qPrintable(f.refunds->getLastError()));
        // Both products are back at the fixture's figures; if A had kept its units it would show
        // 13.
        QCOMPARE(f.stock(f.a), 10);
        QCOMPARE(f.stock(f.b), 5);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM refunds")), 0);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM stock_adjustments")), 0);
        // The ledger step must not run for a refund that was rolled back.
        QCOMPARE(f.refundEntries(), 0);
        QVERIFY(f.db.transaction()); // nothing left open
        QVERIFY(f.db.rollback());
    }

    // The earlier-refund check reads an error (the refunds can be written
    // but not read): the refund is refused, never paid out a second time.
    void refundWhoseCheckCannotRunIsRefused()
    {
        TestDatabase t;
        RefundFixture f(t);
        // The table is renamed first to free its name for the view. -9223372036854775807 - 1 is
        // the lowest 64-bit integer and has no positive counterpart, so abs() raises an overflow
        // error on reading. The INSTEAD OF trigger passes inserts on to the real table, so a
        // refund that ignored the failed check would be stored.
        for (const char* sql :
             {"ALTER TABLE refunds RENAME TO refunds_kept",
              "CREATE VIEW refunds AS SELECT * FROM refunds_kept WHERE abs(-9223372036854775807 - 1) >= 0",
              "CREATE TRIGGER refunds_write INSTEAD OF INSERT ON refunds BEGIN "
              "INSERT INTO refunds_kept (sale_id, total_refunded, reason, processed_by, money_refunded, "
              "store_credit_returned, points_returned, points_reversed) VALUES (NEW.sale_id, NEW.total_refunded, "
              "NEW.reason, NEW.processed_by, NEW.money_refunded, NEW.store_credit_returned, NEW.points_returned, "
              "NEW.points_reversed); END"})
            SalesFixture::run(f.db, QString::fromLatin1(sql));

        QVERIFY(!f.refunds->processRefund(f.saleId, QStringLiteral("r"), QStringLiteral("u")));
        QVERIFY2(f.refunds->getLastError().startsWith(
                     QStringLiteral("Sale #%1 could not be checked for an earlier refund: ").arg(f.saleId)),
                 qPrintable(f.refunds->getLastError()));
        // Counted in the renamed table, where a refund would have landed; a count through the view
        // would fail as the check does.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM refunds_kept")), 0);
        QCOMPARE(f.stock(f.a), 10);
        QCOMPARE(f.stock(f.b), 5);
    }

    // Two tills refund the same sale at once: the second waits for the
    // first to commit, then finds the sale refunded, instead of failing with
    // "database is locked" on what it read before.
    void secondTillWaitsAndFindsItRefunded()
    {
        TestDatabase t;
        RefundFixture f(t);
        const int saleId = f.saleId;
        // The other till writes just the refund row, which is what the check for an earlier refund
        // looks at.
        OtherTill other(t.path(), QStringLiteral("INSERT INTO refunds (sale_id, total_refunded, reason, processed_by) "
                                                 "VALUES (%1, 35000, 'first', 'till2')")
                                      .arg(saleId));
        // Has to come before processRefund; otherwise this till might refund first and the refusal
        // below would not happen.
        other.waitUntilHolding();
        const bool ok = f.refunds->processRefund(saleId, QStringLiteral("second"), QStringLiteral("till1"));
        // Checked before the result, since a failed insert on the other side would leave the sale
        // open to a rightful refund.
        QVERIFY(other.finish());
        QVERIFY(!ok);
        QCOMPARE(f.refunds->getLastError(), QStringLiteral("Sale #%1 has already been refunded").arg(saleId));
        // The single row is the other till's; this till has added none.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM refunds")), 1);
    }

    void refundInsideAnOpenTransactionIsRefused()
    {
        TestDatabase t;
        RefundFixture f(t);
        // Leaves an error text behind on purpose, so that the next failure can be shown to replace
        // it.
        QVERIFY(!f.refunds->processRefund(4711, QString(), QStringLiteral("u")));
        const QString stale = f.refunds->getLastError();
        // A refund needs a transaction of its own to commit or undo, and SQLite cannot start one
        // inside this one.
        QVERIFY(f.db.transaction());
        QVERIFY(!f.refunds->processRefund(f.saleId, QStringLiteral("r"), QStringLiteral("u")));
        QVERIFY(!f.refunds->getLastError().isEmpty());
        // The old text speaks of another sale and would mislead if it were still shown.
        QVERIFY(f.refunds->getLastError() != stale);
        // A rollback fails when no transaction is active, so this also shows that the refused
        // refund did not end the caller's one.
        QVERIFY(f.db.rollback());
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM refunds")), 0);
    }

    void reversalIsPostedTodayWithSidesSwapped()
    {
        TestDatabase t;
        RefundFixture f(t);
        // Makes sure the sale was posted; otherwise there would be no lines to compare.
        QVERIFY(f.saleEntry > 0);
        QVERIFY(f.refunds->processRefund(f.saleId, QStringLiteral("r"), QStringLiteral("u")));
        QVERIFY(f.refunds->getLedgerWarning().isEmpty());

        Ledger ledger(f.db);
        // The reversal is found by its source and its text, so the wording "Refund of Sale #N"
        // serves as a key and must stay the same wherever it is built.
        const int reversal = ledger.findEntry(QStringLiteral("refund"), QStringLiteral("Refund of Sale #%1").arg(f.saleId));
        QVERIFY(reversal > 0);
        const QList<GLLine> original = ledger.entryLines(f.saleEntry);
        const QList<GLLine> reversed = ledger.entryLines(reversal);
        // Lines are compared by position, so the reversal has to keep their number and their
        // order.
        QCOMPARE(reversed.size(), original.size());
        for (int i = 0; i < original.size(); ++i) {
            QCOMPARE(reversed[i].account, original[i].account);
            // A debit becomes an equal credit and the other way round; negative amounts on the
            // same side would fail here.
            QCOMPARE(reversed[i].debit, original[i].credit);
            QCOMPARE(reversed[i].credit, original[i].debit);
            QCOMPARE(reversed[i].memo, QStringLiteral("Reversal: ") + original[i].memo);
        }
        // The entry carries the day of the refund, not the day of the sale, so figures already
        // drawn up for the sale day stay as they were.
        QCOMPARE(SalesFixture::scalar(f.db, "SELECT entry_date FROM gl_entries WHERE id = ?", {reversal}).toString(),
                 QDate::currentDate().toString(Qt::ISODate));
        // Sale and refund together leave every account at zero.
        for (const TrialRow& row : ledger.trialBalance(kSaleDay, QDate::currentDate()))
            QVERIFY2(row.balance == 0, qPrintable(row.code));
    }

    void reversalIsNeverPostedTwice()
    {
        TestDatabase t;
        RefundFixture f(t);
        Ledger ledger(f.db);
        // Posts the reversal beforehand, under the same source and text that a refund would use.
        QVERIFY(ledger.reverseEntry(f.saleEntry, kSaleDay, QStringLiteral("Refund of Sale #%1").arg(f.saleId),
                                    QStringLiteral("refund"))
                > 0);
        // The refund still goes through. Its ledger step finds the reversal in place and treats
        // that as done, so there is no warning either.
        QVERIFY(f.refunds->processRefund(f.saleId, QStringLiteral("r"), QStringLiteral("u")));
        QVERIFY(f.refunds->getLedgerWarning().isEmpty());
        QCOMPARE(f.refundEntries(), 1);

        // Asked again directly, it still posts nothing.
        f.refunds->reverseSaleInLedger(f.saleId);
        QCOMPARE(f.refundEntries(), 1);
    }

    // Two tills on one file book the same standing refund at once (one
    // starting while the other refunds): the one that found no reversal yet
    // but was beaten to the write finds it booked and posts nothing.
    void reversalBookedByAnotherTillMeanwhileIsBookedOnce()
    {
        TestDatabase t;
        RefundFixture f(t);
        // Both tills need the same start: a refund that stands and a ledger without its reversal.
        QVERIFY(f.refundLeftUnbooked());

        const QString name = QStringLiteral("second-till");
        {
            // This connection and the copies of it must be gone before removeDatabase is called,
            // or Qt warns that it is still in use. The inner block ends their lives in time.
            QSqlDatabase second = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            second.setDatabaseName(t.path());
            QVERIFY(second.open());
            // Carries the state for the SQLite callback. A plain function pointer cannot hold
            // captures, so the callback gets this object through its void pointer.
            struct OtherTillBooks
            {
                RefundRepository till;
                int saleId = 0;
                // Keeps a later BEGIN from booking again, and tells the test whether the callback
                // ever acted.
                bool booked = false;
            } other{RefundRepository(second), f.saleId};
            // The other till books it just as this one opens its write.
            auto beforeTheWrite = [](void* data, int action, const char* what, const char*, const char*,
                                     const char*) {
                // SQLite calls an authorizer while it prepares a statement. The callback must not
                // modify the connection that called it, so the booking goes through the second
                // one.
                auto* o = static_cast<OtherTillBooks*>(data);
                // At BEGIN this till does not hold the write lock yet, so the other till can book
                // and commit in between. The till under test has to look again once its own
                // transaction is open.
                if (action == SQLITE_TRANSACTION && qstrcmp(what, "BEGIN") == 0 && !o->booked) {
                    o->booked = true;
                    o->till.reverseSaleInLedger(o->saleId);
                }
                // Permits the statement; another result would make preparing it fail or change
                // what it does.
                return SQLITE_OK;
            };
            sqlite3_set_authorizer(sqliteHandle(f.db), beforeTheWrite, &other);
            f.refunds->reverseSaleInLedger(f.saleId);
            // Removed while the object it points to still exists, as SQLite would otherwise call
            // back with a dangling pointer.
            sqlite3_set_authorizer(sqliteHandle(f.db), nullptr, nullptr);
            // If the callback had not acted, the two bookings would not have overlapped and a
            // single entry would say nothing about the race.
            QVERIFY(other.booked);
            QVERIFY2(other.till.getLedgerWarning().isEmpty(), qPrintable(other.till.getLedgerWarning()));
            QVERIFY2(f.refunds->getLedgerWarning().isEmpty(), qPrintable(f.refunds->getLedgerWarning()));
            second.close();
        }
        QSqlDatabase::removeDatabase(name);
        // One entry, although both tills tried to book. The balances below would also show a
        // second one, since the sale would then be reversed twice.
        QCOMPARE(f.refundEntries(), 1);
        for (const TrialRow& row : Ledger(f.db).trialBalance(kSaleDay, QDate::currentDate()))
            QVERIFY2(row.balance == 0, qPrintable(row.code));
    }

    // A till stopped between the refund's commit and its reversal, or a
    // ledger that refused the reversal, leaves the refund standing unbooked:
    // the next start of the till books it, on the day of the refund.
    void reversalLeftUndoneIsPostedAtNextStart()
    {
        TestDatabase t;
        RefundFixture f(t);
        QVERIFY(f.refundLeftUnbooked());
        // Stored times are in UTC, and Nairobi is three hours ahead, so 21:30 on 12 March is 00:30
        // on 13 March there.
        SalesFixture::run(f.db, QStringLiteral("UPDATE refunds SET refund_date = '2024-03-12 21:30:00'"));

        // Kept in a variable, because the same file has to be opened again twice below.
        const QString file = t.path();
        // Stands in for restarting the till: the same file is set and initialised anew, and the
        // start itself has to book what is missing.
        t->configureForTesting(file);
        QVERIFY2(t->initialize(false), qPrintable(t->getLastError()));
        // The connection is fetched again after the restart; the fixture's handle and repository
        // are not used from here on.
        QSqlDatabase reopened = t->connection();
        Ledger ledger(reopened);
        const int reversal =
            ledger.findEntry(QStringLiteral("refund"), QStringLiteral("Refund of Sale #%1").arg(f.saleId));
        QVERIFY(reversal > 0);
        // 21:30 UTC is past midnight in Nairobi.
        QCOMPARE(SalesFixture::scalar(reopened, "SELECT entry_date FROM gl_entries WHERE id = ?", {reversal}).toString(),
                 QStringLiteral("2024-03-13"));
        // The range takes in the sale on the 10th and the reversal on the 13th. Ending a day
        // earlier would leave out the reversal and show the sale's amount.
        QCOMPARE(ledger.accountBalance(QStringLiteral("1000"), kSaleDay, QDate(2024, 3, 13)), Money(0));

        // Booked once: a later start posts nothing more.
        t->configureForTesting(file);
        QVERIFY2(t->initialize(false), qPrintable(t->getLastError()));
        QCOMPARE(SalesFixture::scalar(t->connection(), "SELECT COUNT(*) FROM gl_entries WHERE source = 'refund'")
                     .toInt(),
                 1);
    }

    void saleWithoutLedgerEntryRefundsQuietly()
    {
        TestDatabase t;
        // Posts no sale entry, as for a sale the ledger never received.
        RefundFixture f(t, false);
        QVERIFY(f.refunds->processRefund(f.saleId, QStringLiteral("r"), QStringLiteral("u")));
        // Having nothing to reverse is not a failure, so the cashier gets no warning.
        QVERIFY(f.refunds->getLedgerWarning().isEmpty());
        QCOMPARE(f.refundEntries(), 0);
    }

    void ledgerFailureLeavesTheRefundStanding_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("warning");
        // The ledger opens normally here and refuses only the reversing entry.
        QTest::newRow("reversal refused")
            << QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON gl_entries WHEN NEW.source = 'refund' "
                              "BEGIN SELECT RAISE(ABORT, 'ledger closed'); END")
            << QStringLiteral("The refund was recorded but its ledger entry could not be reversed: ledger closed");
        // The fixture has already set up the ledger, yet the refund opens it again and writes to
        // gl_accounts, where this trigger stops it.
        QTest::newRow("ledger not opened")
            << QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON gl_accounts "
                              "BEGIN SELECT RAISE(ABORT, 'chart locked'); END")
            << QStringLiteral("The ledger could not be opened: chart locked");
    }

    void ledgerFailureLeavesTheRefundStanding()
    {
        QFETCH(QString, setup);
        QFETCH(QString, warning);
        TestDatabase t;
        RefundFixture f(t);
        // Runs after the fixture, so the sale's entry is already posted and only the refund meets
        // the trigger.
        SalesFixture::run(f.db, setup);

        // The refund is committed before the ledger is touched, so it counts as a success even
        // though the booking fails.
        QVERIFY(f.refunds->processRefund(f.saleId, QStringLiteral("r"), QStringLiteral("u")));
        QVERIFY2(f.refunds->getLedgerWarning().startsWith(warning), qPrintable(f.refunds->getLedgerWarning()));
        QVERIFY(f.refunds->isRefunded(f.saleId));
        // The goods stay returned, 10 + 3; the ledger failure must not undo them.
        QCOMPARE(f.stock(f.a), 13);
        QCOMPARE(f.refundEntries(), 0);

        // The warning belongs to one refund only.
        SalesFixture::run(f.db, QStringLiteral("DROP TRIGGER refuse"));
        // Stored without a ledger entry, so its refund has nothing to reverse. A warning here
        // could only be the one left over from the first refund.
        const int next = SalesFixture::addSale(f.db, "2024-03-11 07:00:00", 10000, "Cash",
                                               {{f.a, QStringLiteral("A"), 1, 10000, 6000}});
        QVERIFY(f.refunds->processRefund(next, QStringLiteral("r"), QStringLiteral("u")));
        QVERIFY(f.refunds->getLedgerWarning().isEmpty());
    }
};

// Supplies main() for this test class; the .moc include after it brings in the meta-object code
// that Qt Test needs to find the slots.
QUORVANE_TEST_MAIN(TestRefundRepository)
#include "tst_refundrepository.moc"
