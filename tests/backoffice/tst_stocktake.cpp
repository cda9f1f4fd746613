/*
 * Checks how a typed count is read, how a variance is worded, and what applying a count does to
 * stock, adjustment rows and the activity log. The two table-driven tests touch no database. The
 * others build a fresh Shelf, sign in, load rows, lay typed texts over them, hand them to
 * StockTake::apply and read the stock back. Rows carry the quantity held at load time, so a stock
 * change between load and apply is visible. The signed-in user sits in the UserManager singleton
 * and is logged out after each test.
 */
#include "backoffice/stocktake.h"

#include "backofficefixture.h"

#include <QtTest>

using namespace BackofficeFixture;

namespace {

// A fresh till with three products for one test. The members initialise in declaration order: db
// refers into till and c comes from db, so till has to stay first.
struct Shelf
{
    Shelf()
        : till(TillFixture::freshTill())
        , db(till->db())
        , c(db.connection())
    {
        // OR IGNORE lets the insert pass when a category of that name already exists.
        SalesFixture::run(c, QStringLiteral("INSERT OR IGNORE INTO categories (name) VALUES ('Counted Dairy')"));
        // The last argument is the opening stock, so tea and milk start at 10 and salt at 4.
        tea = SalesFixture::addProduct(c, QStringLiteral("Tea"), 1000, 500, 10);
        milk = SalesFixture::addProduct(c, QStringLiteral("Milk"), 1000, 500, 10);
        // Milk alone moves to the counted category, which is how a category load can be told from
        // a full one.
        SalesFixture::run(c, QStringLiteral("UPDATE products SET category = 'Counted Dairy' WHERE id = %1").arg(milk));
        salt = SalesFixture::addProduct(c, QStringLiteral("Salt"), 1000, 500, 4);
    }

    // Loads the rows as the window would, then overwrites the typed text of the products named in
    // counts. Other rows keep what load gave them. A null category loads the products of all
    // categories.
    QList<StockCountRow> rows(const QString& category, const QHash<int, QString>& counts)
    {
        QList<StockCountRow> out = StockTake::load(db, category);
        for (StockCountRow& row : out)
            if (counts.contains(row.productId))
                row.counted = counts.value(row.productId);
        return out;
    }

    // Owns the database behind db. Being declared first, it is destroyed last, after the
    // connection handle c.
    std::unique_ptr<TestDatabase> till;
    Database& db;
    QSqlDatabase c;
    int tea = 0;
    int milk = 0;
    int salt = 0;
};

} // namespace

class TestStockTake : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and data row, failed ones too, so no sign-in
    // leaks into the next.
    void cleanup() { UserManager::instance()->logout(); }

    void readCount_data();
    void readCount();
    void summaryLines_data();
    void summaryLines();
    void categoryCountWrittenInOneTransaction();
    void countsBelowZeroAreRefused();
    void stockMovedMeanwhileIsNotOverwritten();
    void failedWriteShowsItsError();
    void withoutTheRight();
};

void TestStockTake::readCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("value");
    QTest::newRow("number") << "12" << int(StockTake::CountRead::Number) << 12;
    QTest::newRow("blanks around") << " 7 " << int(StockTake::CountRead::Number) << 7;
    QTest::newRow("zero") << "0" << int(StockTake::CountRead::Number) << 0;
    // A negative number is still delivered as a value; it is a kind of its own so that the refusal
    // can be worded apart from unreadable text.
    QTest::newRow("negative") << "-3" << int(StockTake::CountRead::Negative) << -3;
    QTest::newRow("letters") << "abc" << int(StockTake::CountRead::NotANumber) << 0;
    QTest::newRow("empty") << "" << int(StockTake::CountRead::NotANumber) << 0;
    // 99999999999 is above the int maximum of 2147483647 and has to be rejected, not cut down to
    // some other count.
    QTest::newRow("beyond 32 bits") << "99999999999" << int(StockTake::CountRead::NotANumber) << 0;
}

void TestStockTake::readCount()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(int, value);
    // Starts at 0, so the unreadable rows pass whether readCount writes 0 or leaves the value
    // alone.
    int read = 0;
    QCOMPARE(int(StockTake::readCount(text, &read)), kind);
    QCOMPARE(read, value);
}

void TestStockTake::summaryLines_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("counted");
    QTest::addColumn<QString>("line");
    // The variance is counted minus system with its sign written out: 12 - 10 gives +2, 7 - 10
    // gives -3.
    QTest::newRow("more") << 10 << 12 << QStringLiteral("Tea: 10 \u2192 12 (variance +2)");
    QTest::newRow("fewer") << 10 << 7 << QStringLiteral("Tea: 10 \u2192 7 (variance -3)");
}

void TestStockTake::summaryLines()
{
    QFETCH(int, system);
    QFETCH(int, counted);
    QFETCH(QString, line);
    QCOMPARE(StockTake::summaryLine(QStringLiteral("Tea"), system, counted), line);
}

void TestStockTake::categoryCountWrittenInOneTransaction()
{
    Shelf s;
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    const QList<StockCountRow> dairy = s.rows(QStringLiteral("Counted Dairy"), {{s.milk, QStringLiteral("7")}});
    QCOMPARE(dairy.size(), 1); // only the category
    QCOMPARE(StockTake::changedCount(dairy), 1);

    // Salt's "x" is no number, so two of the three typed rows count as changed.
    const QList<StockCountRow> all =
        s.rows(QString(), {{s.tea, QStringLiteral("12")}, {s.milk, QStringLiteral("7")}, {s.salt, QStringLiteral("x")}});
    QCOMPARE(StockTake::changedCount(all), 2);
    QVERIFY(StockTake::hasTypedCounts(all));

    const StockTakeResult result = StockTake::apply(s.db, all);
    QVERIFY2(result.ok, qPrintable(result.error));
    // The list is compared in order: Milk comes before Tea although tea was added first.
    QCOMPARE(result.adjusted, (QStringList{StockTake::summaryLine(QStringLiteral("Milk"), 10, 7),
                                           StockTake::summaryLine(QStringLiteral("Tea"), 10, 12)}));
    QVERIFY(result.moved.isEmpty());
    QCOMPARE(SalesFixture::stockOf(s.c, s.tea), 12);
    QCOMPARE(SalesFixture::stockOf(s.c, s.milk), 7);
    QCOMPARE(SalesFixture::stockOf(s.c, s.salt), 4); // unreadable count: left out
    // Each written product has exactly one movement, holding the old quantity and the signed
    // change: 10 and +2 for tea, 10 and -3 for milk.
    for (const auto& [id, oldQty, change] : {std::tuple{s.tea, 10, 2}, std::tuple{s.milk, 10, -3}}) {
        const QList<Database::StockAdjustment> moves = s.db.products()->getStockHistory(id, 5);
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves[0].oldQty, oldQty);
        QCOMPARE(moves[0].changeQty, change);
        QCOMPARE(moves[0].reason, QStringLiteral("Stock Take"));
        QCOMPARE(moves[0].adjustedBy, QStringLiteral("manager"));
    }
    // The log counts the products written, so salt is not in the 2.
    QCOMPARE(lastActivity(QStringLiteral("Stock Take")), QStringLiteral("2 product(s) adjusted"));
}

// One negative count refuses the whole submission: tea's valid 12 is not written either.
void TestStockTake::countsBelowZeroAreRefused()
{
    Shelf s;
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    const QList<StockCountRow> rows = s.rows(QString(), {{s.tea, QStringLiteral("12")}, {s.milk, QStringLiteral("-3")}});
    QCOMPARE(StockTake::negativeCounts(rows), QStringList{QStringLiteral("Milk")});
    const StockTakeResult result = StockTake::apply(s.db, rows);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QStringLiteral("Counted quantities cannot be below 0: Milk"));
    QCOMPARE(SalesFixture::stockOf(s.c, s.tea), 10); // nothing written
    QCOMPARE(SalesFixture::rowCount(s.c, QStringLiteral("stock_adjustments")), 0);
}

// A row is written only if the stock still equals what it was at load. Otherwise a count of 12
// taken against 10 would wipe out the sale.
void TestStockTake::stockMovedMeanwhileIsNotOverwritten()
{
    Shelf s;
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    const QList<StockCountRow> rows = s.rows(QString(), {{s.tea, QStringLiteral("12")}, {s.milk, QStringLiteral("7")}});
    // A sale of 2 tea after the count was loaded.
    SaleSpec sale;
    // Two units at 1000 make 2000, which the cash payment below covers exactly.
    sale.lines = {{s.tea, QStringLiteral("Tea"), 2, 1000, 500}};
    sale.payments = {{QStringLiteral("Cash"), 2000, {}}};
    QVERIFY(recordSale(s.db, sale) > 0);

    const StockTakeResult result = StockTake::apply(s.db, rows);
    // A moved row does not make the result a failure; it is reported in moved while milk is still
    // adjusted.
    QVERIFY(result.ok);
    QCOMPARE(result.moved, QStringList{QStringLiteral("Tea: counted 12; the stock moved from 10 to 8 since the count was loaded")});
    QCOMPARE(result.adjusted, QStringList{StockTake::summaryLine(QStringLiteral("Milk"), 10, 7)});
    QCOMPARE(SalesFixture::stockOf(s.c, s.tea), 8); // the sale stands
    QCOMPARE(SalesFixture::stockOf(s.c, s.milk), 7);
}

void TestStockTake::failedWriteShowsItsError()
{
    Shelf s;
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    // The trigger aborts a stock update of tea alone, with a known message, so one row fails
    // inside an otherwise good count.
    SalesFixture::run(s.c, QStringLiteral("CREATE TRIGGER frozen_tea BEFORE UPDATE OF stock_quantity ON products "
                                          "WHEN OLD.id = %1 BEGIN SELECT RAISE(ABORT, 'tea is frozen'); END")
                               .arg(s.tea));
    const StockTakeResult result =
        StockTake::apply(s.db, s.rows(QString(), {{s.tea, QStringLiteral("12")}, {s.milk, QStringLiteral("7")}}));
    // ok stays true when single rows fail, so a caller has to look at failures as well.
    QVERIFY(result.ok);
    QCOMPARE(result.failures, QStringList{QStringLiteral("Failed to update stock for Tea: tea is frozen")});
    QCOMPARE(result.adjusted.size(), 1);
    QCOMPARE(SalesFixture::stockOf(s.c, s.tea), 10);
    QCOMPARE(SalesFixture::stockOf(s.c, s.milk), 7);
    QCOMPARE(s.db.products()->getStockHistory(s.tea, 5).size(), 0); // no movement row without its stock write
}

// apply checks the right itself, so the refusal holds without any window in front of it.
void TestStockTake::withoutTheRight()
{
    Shelf s;
    QVERIFY(TillFixture::signIn(QStringLiteral("Cashier")));
    const StockTakeResult result = StockTake::apply(s.db, s.rows(QString(), {{s.tea, QStringLiteral("12")}}));
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QStringLiteral("You do not have permission to perform stock take."));
    QCOMPARE(SalesFixture::stockOf(s.c, s.tea), 10);
}

QUORVANE_TEST_MAIN(TestStockTake)
#include "tst_stocktake.moc"
