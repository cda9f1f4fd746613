/*
 * Checks what SaleRepository writes for a sale, what it refuses, and how its reads filter, order
 * and group the results. Each test opens a fresh TestDatabase, adds products and customers by
 * plain SQL, builds a SaleRequest, records it, and compares repository reads or direct queries
 * with the expected rows. Refusals are judged by the -1 result, the error text and often a
 * snapshot taken before and after. Recording stamps the current time, so tests on dates and order
 * must overwrite the stored date after recording and before reading.
 */
#include "data/database.h"
#include "data/salerepository.h"
#include "support/othertill.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testsql.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <ctime>
#include <limits>

namespace {

// Puts the connection first to keep calls short and forwards to TestSql. A QSqlDatabase is a light
// handle, so passing it by value still reaches the same connection.
QVariant scalar(QSqlDatabase db, const QString& sql, const QVariantList& values = {})
{
    return TestSql::scalar(sql, values, db);
}

void exec(QSqlDatabase db, const QString& sql, const QVariantList& values = {})
{
    TestSql::exec(sql, values, db);
}

int addProduct(QSqlDatabase db, const QString& name, Money price, Money cost, int stock)
{
    exec(db,
         QStringLiteral("INSERT INTO products (name, category, price, cost_price, stock_quantity) "
                        "VALUES (?, 'Electronics', ?, ?, ?)"),
         {name, price, cost, stock});
    // The highest id is that of the row just added, as long as ids rise and nobody else writes to
    // the table in between; use it for setup only.
    return scalar(db, QStringLiteral("SELECT MAX(id) FROM products")).toInt();
}

// Points are a plain count, while credit is money in hundredths: 5000 stands for 50.00. The active
// flag is stored as 1 or 0.
int addCustomer(QSqlDatabase db, const QString& name, int points, Money credit, bool active = true)
{
    exec(db,
         QStringLiteral("INSERT INTO customers (name, loyalty_points, store_credit, is_active) VALUES (?, ?, ?, ?)"),
         {name, points, credit, active ? 1 : 0});
    return scalar(db, QStringLiteral("SELECT MAX(id) FROM customers")).toInt();
}

int stockOf(QSqlDatabase db, int productId)
{
    return scalar(db, QStringLiteral("SELECT stock_quantity FROM products WHERE id = ?"), {productId}).toInt();
}

// A rate of -1 means that the line carries no tax rate and ends up as NULL in the table, which is
// not the same as a rate of 0.
SaleItem line(int productId, const QString& name, int quantity, Money price, Money cost = 0, int rateBp = -1)
{
    SaleItem item;
    item.productId = productId;
    item.productName = name;
    item.quantity = quantity;
    item.price = price;
    item.costPrice = cost;
    // A plain product would be a signed overflow for the huge price used in
    // lineTotalIsRecomputedAndSaturates.
    item.subtotal = moneyMul(price, quantity);
    item.taxRateBp = rateBp;
    return item;
}

// The total is passed separately and need not match the lines. Tests use this to vary the points
// earned, for example 30000 over a single line of 5800, without changing products. No customer is
// set here; callers add one where they need it.
SaleRequest cashSale(const QList<SaleItem>& items, Money total)
{
    SaleRequest r;
    r.items = items;
    r.subtotal = total;
    r.total = total;
    r.paymentMethod = QStringLiteral("Cash");
    r.amountPaid = total;
    r.cashier = QStringLiteral("cashier1");
    r.payments = {{QStringLiteral("Cash"), total, QString()}};
    return r;
}

// Everything a sale can change, so a failed sale can be shown to change nothing.
QString snapshot(QSqlDatabase db)
{
    // Row counts alone would miss a changed balance, so stock, points and credit go in by id. With
    // bread at 10, milk at 5 and a customer holding 3 points and 5000 credit, the tail reads like
    // "1:10,2:5|1:3:5000". Table names not listed here are not watched.
    QStringList parts;
    for (const char* sql : {"SELECT COUNT(*) FROM sales", "SELECT COUNT(*) FROM sale_items",
                            "SELECT COUNT(*) FROM sale_tax", "SELECT COUNT(*) FROM sale_payments",
                            "SELECT group_concat(id || ':' || stock_quantity) FROM products",
                            "SELECT group_concat(id || ':' || loyalty_points || ':' || store_credit) FROM customers"})
        parts << scalar(db, QString::fromLatin1(sql)).toString();
    return parts.join(QLatin1Char('|'));
}

// Writes the date column directly, as UTC text in the form "2024-03-01 22:30:00", because a
// SaleRequest as used here has no date to set.
void setSaleDate(QSqlDatabase db, int saleId, const QString& utcStamp)
{
    exec(db, QStringLiteral("UPDATE sales SET sale_date = ? WHERE id = ?"), {utcStamp, saleId});
}

// Two one-line cash sales of a fresh product.
std::pair<int, int> twoPlainSales(TestDatabase& t)
{
    const int bread = addProduct(t->connection(), "Bread", 5800, 4000, 10);
    const SaleRequest r = cashSale({line(bread, "Bread", 1, 5800)}, 5800);
    // The same request can be recorded twice because it carries no external reference; with one,
    // the second call would be refused.
    const int first = t->sales()->recordSale(r);
    const int second = t->sales()->recordSale(r);
    // QVERIFY returns without a value and so cannot be used in a function that returns a pair. The
    // warning names the cause, and callers must still check that both ids are above zero.
    if (first <= 0 || second <= 0)
        qWarning() << "[TestSaleRepository] fixture sale failed:" << t->sales()->getLastError();
    return {first, second};
}

// Keeps the order of the list, so comparing ids also checks the sorting of a read.
QList<int> idsOf(const QList<Sale>& sales)
{
    QList<int> ids;
    for (const Sale& s : sales)
        ids << s.id;
    return ids;
}

} // namespace

// Holds no members, so the tests share no state through it and none depends on another having run
// first.
class TestSaleRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storesEveryRowOfASale();
    void failedSaleLeavesNothing_data();
    void failedSaleLeavesNothing();
    void emptySaleOpensNoTransaction();
    void secondTillWaitsForTheLastUnit();
    void loyaltyPoints_data();
    void loyaltyPoints();
    void redeemedPointsLeaveWithTheSale_data();
    void redeemedPointsLeaveWithTheSale();
    void walkInSaleTouchesNoCustomer();
    void creditEqualToBalanceEmptiesIt();
    void lineTotalIsRecomputedAndSaturates();
    void successKeepsPreviousError();
    void externalRefMakesReplayHarmless();
    void dateRangesUseLocalDay_data();
    void dateRangesUseLocalDay();
    void dayWhoseMidnightIsSkipped_data();
    void dayWhoseMidnightIsSkipped();
    void equalTimesOrderById();
    void rangeTendersFollowTheirSales_data();
    void rangeTendersFollowTheirSales();
    void perSaleReadsSurviveAReopenedConnection();
    void missingRowsReadAsDefaults();
    void paymentReferenceUsed_data();
    void paymentReferenceUsed();
    void referenceCheckFailsClosed();
    void syncMarksCarryOneKey();
    void externalRefIsUnique();
};

void TestSaleRepository::storesEveryRowOfASale()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    const int bread = addProduct(db, "Bread", 5800, 4000, 10);
    const int milk = addProduct(db, "Milk", 11600, 9000, 5);
    const int eggs = addProduct(db, "Eggs", 2000, 1500, 30);
    const int customer = addCustomer(db, "Amina", 3, 5000);

    SaleRequest r;
    // The three lines cover the three tax cases: a rate of 1600, no rate at all and a zero rate.
    r.items = {line(bread, "Bread", 2, 5800, 4000, 1600), line(milk, "Milk", 1, 11600, 9000, -1),
               line(eggs, "Eggs", 3, 2000, 1500, 0)};
    r.items[0].subtotal = 1; // the stored line total is recomputed
    // Bread and milk come to 11600 each, and 23200 splits into 20000 net and 3200 tax at 16 %. The
    // eggs add 6000 at rate zero, which gives the total of 29200.
    r.taxLines = {{1600, 20000, 3200}, {0, 6000, 0}};
    r.subtotal = 29200;
    r.tax = 3200;
    r.discount = 0;
    r.total = 29200;
    r.paymentMethod = QStringLiteral("Cash + Card + Mobile Money");
    r.amountPaid = 30000;
    r.changeDue = 800;
    r.customerId = customer;
    r.storeCreditUsed = 2000;
    // The tenders add up to 10000 + 7200 + 10000 = 27200, and the store credit of 2000 closes the
    // gap to 29200. The zero tender is there to prove that it is left out, even though it has a
    // reference.
    r.payments = {{QStringLiteral("Card"), 10000, QString()},
                  {QStringLiteral("Mobile Money"), 7200, QStringLiteral("QF12AB34CD")},
                  {QStringLiteral("Airtel Money"), 0, QStringLiteral("ZERO")},
                  {QStringLiteral("Cash"), 10000, QString()}};
    r.cashier = QStringLiteral("jane");
    r.shiftId = 7;
    r.terminalId = QStringLiteral("T-2");
    r.terminalName = QStringLiteral("Front till");

    SaleRepository* repo = t->sales();
    const int id = repo->recordSale(r);
    QVERIFY2(id > 0, qPrintable(repo->getLastError()));

    const Sale sale = repo->getSaleById(id);
    QCOMPARE(sale.id, id);
    QCOMPARE(sale.subtotal, 29200);
    QCOMPARE(sale.tax, 3200);
    QCOMPARE(sale.total, 29200);
    QCOMPARE(sale.paymentMethod, r.paymentMethod);
    QCOMPARE(sale.amountPaid, 30000);
    QCOMPARE(sale.changeDue, 800);
    QCOMPARE(sale.cashier, QStringLiteral("jane"));
    QCOMPARE(sale.shiftId, 7);
    QCOMPARE(sale.terminalId, QStringLiteral("T-2"));
    QCOMPARE(sale.terminalName, QStringLiteral("Front till"));
    // Must come before the age check: secsTo gives 0 for an invalid date, so a missing date would
    // otherwise pass as recent.
    QVERIFY(sale.saleDate.isValid());
    QCOMPARE(sale.saleDate.timeSpec(), Qt::UTC);
    // Allows a minute either way, as the sale is stamped with the current time and the clock moves
    // on before this line.
    QVERIFY(qAbs(sale.saleDate.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    // These two columns are read straight from the table, which proves the stored values without
    // relying on the repository's own mapping.
    QCOMPARE(scalar(db, "SELECT customer_id FROM sales WHERE id = ?", {id}).toInt(), customer);
    QCOMPARE(scalar(db, "SELECT store_credit_used FROM sales WHERE id = ?", {id}).toLongLong(), 2000);

    const QList<SaleItem> items = repo->getSaleItems(id);
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0].productName, QStringLiteral("Bread"));
    // 2 x 5800, not the 1 that was sent: the stored line total does not depend on the caller's
    // figure.
    QCOMPARE(items[0].subtotal, 11600);
    QCOMPARE(items[0].taxRateBp, 1600);
    QCOMPARE(items[0].costPrice, 4000);
    QCOMPARE(items[1].taxRateBp, -1);
    // The repository turns NULL back into -1, so only a direct query can show that no -1 was
    // stored. The zero rate of the eggs has to stay a real 0.
    QVERIFY(scalar(db, "SELECT tax_rate_bp FROM sale_items WHERE id = ?", {items[1].id}).isNull());
    QCOMPARE(items[2].taxRateBp, 0);
    QCOMPARE(items[2].quantity, 3);
    QCOMPARE(items[2].saleId, id);

    const QList<TaxBreakdown> taxes = repo->getSaleTaxLines(id);
    QCOMPARE(taxes.size(), 2);
    QCOMPARE(taxes[0].rateBp, 1600);
    QCOMPARE(taxes[0].net, 20000);
    QCOMPARE(taxes[0].tax, 3200);
    QCOMPARE(taxes[1].rateBp, 0);
    QCOMPARE(taxes[1].net, 6000);

    const QList<SalePayment> payments = repo->getSalePayments(id);
    QCOMPARE(payments.size(), 3); // the zero tender is not stored
    QCOMPARE(payments[0].method, QStringLiteral("Card"));
    QCOMPARE(payments[0].reference, QString());
    // A null and an empty QString compare equal, so the check on the payment cannot tell them
    // apart; the query shows that a missing reference is NULL.
    QVERIFY(scalar(db, "SELECT reference FROM sale_payments WHERE method = 'Card'").isNull());
    QCOMPARE(payments[1].reference, QStringLiteral("QF12AB34CD"));
    QCOMPARE(payments[2].method, QStringLiteral("Cash"));

    QCOMPARE(stockOf(db, bread), 8);
    QCOMPARE(stockOf(db, milk), 4);
    QCOMPARE(stockOf(db, eggs), 27);
    // One point per full 10000 of the total: 29200 gives 2, on top of the 3 held. Credit falls
    // from 5000 to 3000 in the same sale.
    QCOMPARE(scalar(db, "SELECT loyalty_points FROM customers WHERE id = ?", {customer}).toInt(), 5);
    QCOMPARE(scalar(db, "SELECT store_credit FROM customers WHERE id = ?", {customer}).toLongLong(), 3000);
    QCOMPARE(repo->getCustomerPurchaseHistory(customer).size(), 1);
}

void TestSaleRepository::failedSaleLeavesNothing_data()
{
    QTest::addColumn<QString>("setup");   // extra SQL run before the sale
    QTest::addColumn<int>("breadQty");    // first line
    QTest::addColumn<int>("secondProduct"); // 0 milk, 1 bread again, 2 no such product
    QTest::addColumn<int>("secondQty");
    QTest::addColumn<qint64>("creditUsed");
    QTest::addColumn<bool>("customerActive");
    QTest::addColumn<QString>("error"); // a failing statement reports the driver's full text

    // The first line is valid by itself, so this also shows that a good line does not survive a
    // bad one.
    QTest::newRow("second line short of stock")
        << "" << 2 << 0 << 6 << qint64(0) << true << "Insufficient stock for Milk (available: 5, requested: 6)";
    QTest::newRow("unknown product") << "" << 1 << 2 << 1 << qint64(0) << true << "Product not found: Ghost";
    // Either line would fit the stock of 10 alone. The message asks for 11, so the lines of one
    // product are added up before they are judged.
    QTest::newRow("same product over two lines above stock")
        << "" << 6 << 1 << 5 << qint64(0) << true << "Insufficient stock for Bread (available: 10, requested: 11)";
    // One hundredth above the balance of 5000, the smallest amount that must be refused.
    QTest::newRow("store credit above balance")
        << "" << 1 << 0 << 1 << qint64(5001) << true << "Insufficient store credit";
    // A line of no units, or of units taken back, would put stock back and
    // book a negative line as a sale.
    QTest::newRow("line of zero units") << "" << 1 << 0 << 0 << qint64(0) << true
                                        << "Quantity of Milk must be at least 1 (got 0)";
    QTest::newRow("line of negative units") << "" << 1 << 0 << -3 << qint64(0) << true
                                            << "Quantity of Milk must be at least 1 (got -3)";
    // Being inactive blocks the spending of credit; loyaltyPoints shows that such a customer can
    // still buy and earn.
    QTest::newRow("credit of an inactive customer")
        << "" << 1 << 0 << 1 << qint64(100) << false << "Customer not found";
    // RAISE(ABORT) undoes just the failing statement and leaves the transaction open, so whatever
    // was written earlier goes away only if the repository rolls back.
    QTest::newRow("tender refused after lines and stock were written")
        << "CREATE TRIGGER refuse_tender BEFORE INSERT ON sale_payments BEGIN SELECT RAISE(ABORT, 'tender refused'); END"
        << 1 << 0 << 1 << qint64(0) << true << "tender refused Unable to fetch row";
    QTest::newRow("customer update refused")
        << "CREATE TRIGGER refuse_points BEFORE UPDATE ON customers BEGIN SELECT RAISE(ABORT, 'locked'); END"
        << 1 << 0 << 1 << qint64(0) << true << "Failed to update customer: locked Unable to fetch row";
    // The trigger looks for a rate above 5000, and the test sends 8000. In the other rows, where
    // the trigger does not exist, the same tax line is harmless.
    QTest::newRow("tax row violates a constraint")
        << "CREATE TRIGGER refuse_tax BEFORE INSERT ON sale_tax WHEN NEW.rate_bp > 5000 "
           "BEGIN SELECT RAISE(ABORT, 'CHECK constraint failed: rate'); END"
        << 1 << 0 << 1 << qint64(0) << true << "CHECK constraint failed: rate Unable to fetch row";
}

void TestSaleRepository::failedSaleLeavesNothing()
{
    QFETCH(QString, setup);
    QFETCH(int, breadQty);
    QFETCH(int, secondProduct);
    QFETCH(int, secondQty);
    QFETCH(qint64, creditUsed);
    QFETCH(bool, customerActive);
    QFETCH(QString, error);

    TestDatabase t;
    QSqlDatabase db = t->connection();
    const int bread = addProduct(db, "Bread", 5800, 4000, 10);
    const int milk = addProduct(db, "Milk", 11600, 9000, 5);
    const int customer = addCustomer(db, "Amina", 3, 5000, customerActive);
    if (!setup.isEmpty())
        exec(db, setup);

    // Indexed by the secondProduct column: 0 milk, 1 bread again, 2 an id that no product has. All
    // three are built with the same quantity and one is picked.
    const QList<SaleItem> second = {line(milk, "Milk", secondQty, 11600), line(bread, "Bread", secondQty, 5800),
                                    line(9999, "Ghost", secondQty, 100)};
    // The large total matters: 90000 would earn 9 points, so the customer row has to be updated,
    // which sets off the trigger in one row and would show in the snapshot if it leaked.
    SaleRequest r = cashSale({line(bread, "Bread", breadQty, 5800), second.at(secondProduct)}, 90000);
    r.customerId = customer;
    r.storeCreditUsed = creditUsed;
    r.taxLines = {{8000, 100, 8}};

    // Taken after the fixture and the extra SQL, so that any later difference comes from the
    // failed sale.
    const QString before = snapshot(db);
    SaleRepository* repo = t->sales();
    QCOMPARE(repo->recordSale(r), -1);
    QCOMPARE(repo->getLastError(), error);
    QCOMPARE(snapshot(db), before);
    // The transaction is closed: a new one opens.
    QVERIFY(db.transaction());
    // Ends the probe transaction, so that none is left open when the database is taken down.
    db.rollback();
}

void TestSaleRepository::emptySaleOpensNoTransaction()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    SaleRepository* repo = t->sales();
    // With a transaction already open, an empty sale still fails on its own
    // rule (it never reaches the transaction step) and leaves ours alone.
    QVERIFY(db.transaction());
    QCOMPARE(repo->recordSale(SaleRequest()), -1);
    QCOMPARE(repo->getLastError(), QStringLiteral("Cannot record a sale with no items"));
    // SQLite refuses a commit when no transaction is open, so success here shows that the failed
    // call did not end the caller's.
    QVERIFY(db.commit());

    // And a sale started while the caller holds a transaction is refused.
    const int bread = addProduct(db, "Bread", 5800, 4000, 10);
    QVERIFY(db.transaction());
    // SQLite does not nest transactions, so the repository's own start fails inside this one.
    // Callers must therefore not wrap recordSale in a transaction.
    QCOMPARE(repo->recordSale(cashSale({line(bread, "Bread", 1, 5800)}, 5800)), -1);
    // Only the prefix is compared, as the rest of the message comes from the database driver.
    QVERIFY2(repo->getLastError().startsWith(QStringLiteral("Failed to start transaction: ")),
             qPrintable(repo->getLastError()));
    db.rollback();
}

void TestSaleRepository::loyaltyPoints_data()
{
    // One point for each full 10000, rounded down: 24999 gives 2 and 9999 gives none.
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("earned");
    QTest::newRow("exactly 100.00") << qint64(10000) << true << 1;
    QTest::newRow("99.99") << qint64(9999) << true << 0;
    QTest::newRow("249.99") << qint64(24999) << true << 2;
    QTest::newRow("zero total") << qint64(0) << true << 0;
    QTest::newRow("inactive customer still earns") << qint64(30000) << false << 3;
}

void TestSaleRepository::loyaltyPoints()
{
    QFETCH(qint64, total);
    QFETCH(bool, active);
    QFETCH(int, earned);

    TestDatabase t;
    QSqlDatabase db = t->connection();
    const int bread = addProduct(db, "Bread", 5800, 4000, 10);
    const int customer = addCustomer(db, "Amina", 10, 700, active);
    // The line stays at 5800 while the total varies, which shows that points follow the total of
    // the sale and not the sum of its lines.
    SaleRequest r = cashSale({line(bread, "Bread", 1, 5800)}, total);
    r.customerId = customer;
    QVERIFY2(t->sales()->recordSale(r) > 0, qPrintable(t->sales()->getLastError()));
    QCOMPARE(scalar(db, "SELECT loyalty_points FROM customers WHERE id = ?", {customer}).toInt(), 10 + earned);
    // The credit has to stay at 700: earning points rewrites the customer row but must not disturb
    // the balance.
    QCOMPARE(scalar(db, "SELECT store_credit FROM customers WHERE id = ?", {customer}).toLongLong(), 700);
}

void TestSaleRepository::redeemedPointsLeaveWithTheSale_data()
{
    QTest::addColumn<int>("redeemed");
    QTest::addColumn<bool>("walkIn");
    QTest::addColumn<QString>("error"); // empty: recorded
    QTest::addColumn<int>("pointsAfter");
    // The sale of 30000 earns 3 points, so 10 - 4 + 3 = 9 remain.
    QTest::newRow("some of the points") << 4 << false << "" << 10 - 4 + 3;
    QTest::newRow("all of the points") << 10 << false << "" << 3;
    // The 3 points earned by this very sale do not count towards it: 10 + 3 would cover 11, yet
    // the redemption is refused and the balance stays at 10.
    QTest::newRow("more than held") << 11 << false << "Insufficient loyalty points" << 10;
    QTest::newRow("negative") << -1 << false << "Loyalty points redeemed cannot be negative" << 10;
    QTest::newRow("walk-in") << 2 << true << "Loyalty points can only be redeemed by a customer" << 10;
}

void TestSaleRepository::redeemedPointsLeaveWithTheSale()
{
    QFETCH(int, redeemed);
    QFETCH(bool, walkIn);
    QFETCH(QString, error);
    QFETCH(int, pointsAfter);

    TestDatabase t;
    QSqlDatabase db = t->connection();
    const int bread = addProduct(db, "Bread", 5800, 4000, 10);
    const int customer = addCustomer(db, "Amina", 10, 700);
    SaleRequest r = cashSale({line(bread, "Bread", 1, 5800)}, 30000);
    // The customer exists for the walk-in row as well, so that the unchanged 10 points can be
    // checked there too.
    r.customerId = walkIn ? 0 : customer;
    r.loyaltyPointsRedeemed = redeemed;
    const int id = t->sales()->recordSale(r);
    // Ties success to the empty error column: an id must come back just in the rows that expect no
    // error.
    QCOMPARE(id > 0, error.isEmpty());
    if (!error.isEmpty())
        QCOMPARE(t->sales()->getLastError(), error);
    // Points spent and earned in the one transaction; no store credit appears.
    QCOMPARE(scalar(db, "SELECT loyalty_points FROM customers WHERE id = ?", {customer}).toInt(), pointsAfter);
    QCOMPARE(scalar(db, "SELECT store_credit FROM customers WHERE id = ?", {customer}).toLongLong(), 700);
}

void TestSaleRepository::walkInSaleTouchesNoCustomer()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    const int bread = addProduct(db, "Bread", 5800, 4000, 10);
    addCustomer(db, "Amina", 10, 700);
    // A refusing trigger proves the customers table is never written.
    exec(db, "CREATE TRIGGER no_update BEFORE UPDATE ON customers BEGIN SELECT RAISE(ABORT, 'touched'); END");
    // Zero and negative ids both count as a walk-in. At 50000 a known customer would have earned 5
    // points, so an update would be due if one were looked up.
    for (int customerId : {0, -4}) {
        SaleRequest r = cashSale({line(bread, "Bread", 1, 5800)}, 50000);
        r.customerId = customerId;
        const int id = t->sales()->recordSale(r);
        QVERIFY2(id > 0, qPrintable(t->sales()->getLastError()));
        // The column holds NULL and not the 0 or -4 that was passed in.
        QVERIFY(scalar(db, "SELECT customer_id FROM sales WHERE id = ?", {id}).isNull());
    }
}

void TestSaleRepository::creditEqualToBalanceEmptiesIt()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    const int bread = addProduct(db, "Bread", 5800, 4000, 10);
    const int customer = addCustomer(db, "Amina", 0, 5800);
    SaleRequest r = cashSale({line(bread, "Bread", 1, 5800)}, 5800);
    r.customerId = customer;
    r.storeCreditUsed = 5800;
    // Credit pays the whole bill, so no tender is left; a sale without payment rows must still be
    // accepted.
    r.payments.clear();
    QVERIFY(t->sales()->recordSale(r) > 0);
    QCOMPARE(scalar(db, "SELECT store_credit FROM customers WHERE id = ?", {customer}).toLongLong(), 0);

    // Negative credit would raise the balance; it is refused.
    r.storeCreditUsed = -1000;
    // Taken after the first sale went through, so it already holds that sale and the emptied
    // balance.
    const QString before = snapshot(db);
    QCOMPARE(t->sales()->recordSale(r), -1);
    QCOMPARE(t->sales()->getLastError(), QStringLiteral("Store credit used cannot be negative"));
    QCOMPARE(snapshot(db), before);
}

void TestSaleRepository::lineTotalIsRecomputedAndSaturates()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    const int bread = addProduct(db, "Bread", 5800, 4000, 10);
    // Half the maximum plus one, so that twice this price is the maximum plus one, the smallest
    // overflow a quantity of 2 can cause.
    const Money huge = std::numeric_limits<Money>::max() / 2 + 1;
    SaleRequest r = cashSale({line(bread, "Bread", 2, huge), line(bread, "Bread", 3, 5800)}, 100);
    // A wrong line total on purpose; the stored one must be 3 x 5800 = 17400.
    r.items[1].subtotal = 42;
    const int id = t->sales()->recordSale(r);
    QVERIFY2(id > 0, qPrintable(t->sales()->getLastError()));
    const QList<SaleItem> items = t->sales()->getSaleItems(id);
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].subtotal, std::numeric_limits<Money>::max());
    QCOMPARE(items[1].subtotal, 17400);
    // Both lines draw on the same product: 10 - 2 - 3 = 5.
    QCOMPARE(stockOf(db, bread), 5);
}

void TestSaleRepository::successKeepsPreviousError()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    const int bread = addProduct(db, "Bread", 5800, 4000, 1);
    SaleRepository* repo = t->sales();
    QCOMPARE(repo->recordSale(cashSale({line(bread, "Bread", 2, 5800)}, 11600)), -1);
    const QString error = repo->getLastError();
    QVERIFY(repo->recordSale(cashSale({line(bread, "Bread", 1, 5800)}, 5800)) > 0);
    // A success does not clear the last error, so callers have to go by the returned id and read
    // the text only after a failure.
    QCOMPARE(repo->getLastError(), error);
}

void TestSaleRepository::externalRefMakesReplayHarmless()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    const int bread = addProduct(db, "Bread", 5800, 4000, 10);
    SaleRepository* repo = t->sales();
    SaleRequest r = cashSale({line(bread, "Bread", 2, 5800)}, 11600);
    r.externalRef = QStringLiteral("6f1c1d2e-0000-4000-8000-000000000001");
    r.terminalId = QStringLiteral("T-9");

    const int first = repo->recordSale(r);
    QVERIFY2(first > 0, qPrintable(repo->getLastError()));
    QCOMPARE(repo->getExternalRef(first), r.externalRef);
    QCOMPARE(repo->getSaleIdByExternalRef(r.externalRef), first);

    const QString before = snapshot(db);
    // Sends the very same request again, as a retry would. The unique key refuses it, and the
    // stock below stays at 8 instead of falling to 6.
    QCOMPARE(repo->recordSale(r), -1);
    QVERIFY2(repo->getLastError().contains(QStringLiteral("UNIQUE")), qPrintable(repo->getLastError()));
    QCOMPARE(snapshot(db), before);
    QCOMPARE(stockOf(db, bread), 8);

    // A sale without a key stores NULL, so any number of them may exist.
    SaleRequest plain = cashSale({line(bread, "Bread", 1, 5800)}, 5800);
    QVERIFY(repo->recordSale(plain) > 0);
    QVERIFY(repo->recordSale(plain) > 0);
    // Counts the two plain sales; the keyed one is not among them.
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM sales WHERE external_ref IS NULL").toInt(), 2);
}

void TestSaleRepository::dateRangesUseLocalDay_data()
{
    // The tests run three hours ahead of UTC.
    QTest::addColumn<QString>("utcStamp");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("listed");

    // Rows work on both sides of local midnight, which is 21:00 UTC of the day before.
    const QDate mar1(2024, 3, 1), mar2(2024, 3, 2), feb29(2024, 2, 29);
    // 22:30 UTC is 01:30 on 2 March local time, so the sale belongs to the second although its
    // stored text says the first.
    QTest::newRow("22:30 UTC is next local day") << "2024-03-01 22:30:00" << mar2 << mar2 << true;
    QTest::newRow("22:30 UTC is not its UTC day") << "2024-03-01 22:30:00" << mar1 << mar1 << false;
    QTest::newRow("00:30 local counts on the local day") << "2024-03-01 21:30:00" << mar2 << mar2 << true;
    // The first second of a day is part of it: 21:00:00 UTC is exactly 00:00:00 local.
    QTest::newRow("00:00:00 local opens the day") << "2024-03-01 21:00:00" << mar2 << mar2 << true;
    // 20:59:59 UTC is 23:59:59 local. Together with the row above, this pins the border to the
    // second, with neither a gap nor an overlap.
    QTest::newRow("23:59:59 local closes the day") << "2024-03-01 20:59:59" << mar1 << mar1 << true;
    QTest::newRow("23:59:59 local is not the next day") << "2024-03-01 20:59:59" << mar2 << mar2 << false;
    QTest::newRow("range across a leap day") << "2024-02-29 12:00:00" << feb29 << mar1 << true;
    QTest::newRow("range before the sale") << "2024-03-01 12:00:00" << feb29 << feb29 << false;
}

void TestSaleRepository::dateRangesUseLocalDay()
{
    QFETCH(QString, utcStamp);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, listed);

    TestDatabase t;
    QSqlDatabase db = t->connection();
    const int bread = addProduct(db, "Bread", 5800, 4000, 10);
    SaleRequest r = cashSale({line(bread, "Bread", 1, 5800)}, 5800);
    // The second tax line is all zeros and must still be stored and reported, so a listed sale
    // gives two rates.
    r.taxLines = {{1600, 5000, 800}, {0, 0, 0}};
    SaleRepository* repo = t->sales();
    const int id = repo->recordSale(r);
    QVERIFY(id > 0);
    setSaleDate(db, id, utcStamp);
    // A refund does not hide a sale from any read.
    exec(db, "INSERT INTO refunds (sale_id, total_refunded) VALUES (?, 5800)", {id});

    // One sale is put through three range reads, which must agree on the day: the list of sales,
    // the payments and the tax by rate.
    QCOMPARE(idsOf(repo->getSalesByDateRange(from, to)), listed ? QList<int>{id} : QList<int>{});
    QCOMPARE(repo->getPaymentsByDateRange(from, to).contains(id), listed);
    const QList<TaxBreakdown> taxes = repo->taxByRate(from, to);
    QCOMPARE(taxes.size(), listed ? 2 : 0);
    if (listed) {
        QCOMPARE(taxes[0].rateBp, 1600);
        QCOMPARE(taxes[0].tax, 800);
        QCOMPARE(taxes[1].rateBp, 0);
    }
    // The added Z makes the text parse as UTC; without it the value would count as local time and
    // be three hours off.
    QCOMPARE(repo->getSaleById(id).saleDate, QDateTime::fromString(utcStamp + "Z", Qt::ISODate));
}

// Sets the process time zone for one test and puts the old one back.
class ScopedTimeZone
{
public:
    // The initializer reads the old zone before the body replaces it; swapping the two would save
    // the new value.
    explicit ScopedTimeZone(const QByteArray& zone) : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library works out its zone data from TZ, and tzset makes it read the variable
        // again, so the call has to follow each change.
        tzset();
    }
    // Also runs when a failed check leaves the test early, so the zone does not leak into the
    // tests that follow.
    ~ScopedTimeZone()
    {
        qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

void TestSaleRepository::dayWhoseMidnightIsSkipped_data()
{
    // Santiago's clocks go from 24:00 straight to 01:00 on 2026-09-06, so that
    // day starts at 01:00 -03 (04:00 UTC) and the day before ends there too.
    QTest::addColumn<QString>("utcStamp");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<bool>("listed");

    // Both sides of the missing midnight are tried. A range that assumed each day to start at
    // 00:00 would look for a local time that does not exist on the 6th.
    const QDate sep5(2026, 9, 5), sep6(2026, 9, 6);
    QTest::newRow("01:30 local is on the short day") << "2026-09-06 04:30:00" << sep6 << true;
    QTest::newRow("01:30 local is not the day before") << "2026-09-06 04:30:00" << sep5 << false;
    // Before the change the offset is four hours, so 03:59:59 UTC is 23:59:59 on the 5th; one
    // second later, the 6th opens at 01:00:00.
    QTest::newRow("23:59:59 local closes the day before") << "2026-09-06 03:59:59" << sep5 << true;
    QTest::newRow("01:00:00 local opens the short day") << "2026-09-06 04:00:00" << sep6 << true;
}

void TestSaleRepository::dayWhoseMidnightIsSkipped()
{
    QFETCH(QString, utcStamp);
    QFETCH(QDate, day);
    QFETCH(bool, listed);

    // Declared ahead of the database, so it is destroyed after it and the zone holds for the whole
    // life of the connection.
    const ScopedTimeZone santiago("America/Santiago");
    TestDatabase t;
    QSqlDatabase db = t->connection();
    const int bread = addProduct(db, "Bread", 5800, 4000, 10);
    SaleRepository* repo = t->sales();
    const int id = repo->recordSale(cashSale({line(bread, "Bread", 1, 5800)}, 5800));
    QVERIFY(id > 0);
    setSaleDate(db, id, utcStamp);
    QCOMPARE(idsOf(repo->getSalesByDateRange(day, day)), listed ? QList<int>{id} : QList<int>{});
}

void TestSaleRepository::equalTimesOrderById()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    const int bread = addProduct(db, "Bread", 5800, 4000, 100);
    const int customer = addCustomer(db, "Amina", 0, 0);
    SaleRepository* repo = t->sales();
    QList<int> ids;
    for (int i = 0; i < 4; ++i) {
        SaleRequest r = cashSale({line(bread, "Bread", 1, 5800)}, 5800);
        r.customerId = customer;
        // Two tenders per sale, 5000 + 800 = 5800, so that the order within a sale can be tested
        // along with the order of the sales.
        r.payments = {{QStringLiteral("Cash"), 5000, QString()}, {QStringLiteral("Card"), 800, QString()}};
        ids << repo->recordSale(r);
        QVERIFY(ids.last() > 0);
        // Marks each sale as pending, because the last of the four lists compared below is the
        // queue for syncing.
        QVERIFY(repo->markPendingSync(ids.last()));
    }
    // Two share one second, one is older, one newer.
    setSaleDate(db, ids[0], "2024-05-01 10:00:00");
    setSaleDate(db, ids[1], "2024-05-01 12:00:00");
    setSaleDate(db, ids[2], "2024-05-01 12:00:00");
    setSaleDate(db, ids[3], "2024-05-01 13:00:00");

    // The sales that share 12:00:00 are ordered by id, the higher one first, so the result does
    // not hang on how the database happens to return equal times.
    const QList<int> newestFirst = {ids[3], ids[2], ids[1], ids[0]};
    QCOMPARE(idsOf(repo->getAllSales()), newestFirst);
    QCOMPARE(idsOf(repo->getSalesByDateRange(QDate(2024, 5, 1), QDate(2024, 5, 1))), newestFirst);
    QCOMPARE(idsOf(repo->getCustomerPurchaseHistory(customer)), newestFirst);
    // The queue runs the other way, oldest first, and equal times go by the lower id.
    QCOMPARE(repo->getPendingSyncSaleIds(), QList<int>({ids[0], ids[1], ids[2], ids[3]}));

    const QMap<int, QList<SalePayment>> payments = repo->getPaymentsByDateRange(QDate(2024, 5, 1), QDate(2024, 5, 1));
    QCOMPARE(payments.size(), 4);
    QCOMPARE(payments.value(ids[1]).size(), 2);
    // Within a sale the tenders keep the order in which they were given.
    QCOMPARE(payments.value(ids[1]).at(0).method, QStringLiteral("Cash"));
    QCOMPARE(payments.value(ids[1]).at(1).method, QStringLiteral("Card"));
}

void TestSaleRepository::rangeTendersFollowTheirSales_data()
{
    // 80 sales, one each minute of 2024-05-01 from 08:00 (UTC), the n-th with
    // "Cn" as its card reference; the n-th of `moved` is dated a month earlier.
    QTest::addColumn<QList<int>>("moved");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("listed");
    const QDate may1(2024, 5, 1), apr1(2024, 4, 1);
    QTest::newRow("a whole day of neighbouring ids") << QList<int>{} << may1 << 80;
    // The day's ids have a hole in them: the 20th sale lies between ids of the day but has another
    // date, so its tenders must not be picked up by a span from the lowest to the highest id.
    QTest::newRow("a sale amid the day's ids is not the day's") << QList<int>{20} << may1 << 79;
    QTest::newRow("the moved sale alone") << QList<int>{20} << apr1 << 1;
    // The first and the last id belong to one day, with 78 ids of another day between them.
    QTest::newRow("ids far apart") << QList<int>{1, 80} << apr1 << 2;
    QTest::newRow("nothing") << QList<int>{} << apr1 << 0;
}

void TestSaleRepository::rangeTendersFollowTheirSales()
{
    QFETCH(QList<int>, moved);
    QFETCH(QDate, day);
    QFETCH(int, listed);
    TestDatabase t;
    QSqlDatabase db = t->connection();
    const int bread = addProduct(db, "Bread", 5800, 4000, 1000);
    SaleRepository* repo = t->sales();
    QList<int> ids;
    // Gives the text for minute n after 08:00. The last one is 09:19 UTC on 1 May, which is 12:19
    // local, so all stamps stay well inside their day.
    auto stamp = [](const QDate& day, int n) {
        return QDateTime(day, QTime(8, 0).addSecs(60 * n)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    for (int i = 0; i < 80; ++i) {
        SaleRequest r = cashSale({line(bread, "Bread", 1, 5800)}, 5800);
        r.payments = {{QStringLiteral("Cash"), 5000, QString()},
                      {QStringLiteral("Card"), 800, QStringLiteral("C%1").arg(i + 1)}};
        ids << repo->recordSale(r);
        QVERIFY(ids.last() > 0);
        setSaleDate(db, ids.last(), stamp(QDate(2024, 5, 1), i));
    }
    // The numbers in moved count from 1, like the card references, while the list counts from 0.
    for (int n : moved)
        setSaleDate(db, ids.at(n - 1), stamp(QDate(2024, 4, 1), n));

    QHash<int, QList<SalePayment>> tenders;
    // Returns the sales and fills the hash with their tenders by sale id.
    const QList<Sale> sales = repo->getSalesWithPaymentsByDateRange(day, day, &tenders);
    QCOMPARE(sales.size(), listed);
    QCOMPARE(idsOf(repo->getSalesByDateRange(day, day)), idsOf(sales));
    // The same tenders as the read that joins each sale, in stored order.
    const QMap<int, QList<SalePayment>> joined = repo->getPaymentsByDateRange(day, day);
    // Equal sizes show that the hash holds no entry for a sale outside the range, which the loop
    // below would not notice.
    QCOMPARE(tenders.size(), joined.size());
    for (const Sale& sale : sales) {
        const QList<SalePayment> own = tenders.value(sale.id);
        QCOMPARE(own.size(), 2);
        QCOMPARE(own.at(0).method, QStringLiteral("Cash"));
        // Leads from the sale back to its own reference: the sale at index 19 must carry "C20", so
        // tenders handed to the wrong sale are caught even though the amounts are all alike.
        QCOMPARE(own.at(1).reference, QStringLiteral("C%1").arg(ids.indexOf(sale.id) + 1));
        QCOMPARE(joined.value(sale.id).at(1).reference, own.at(1).reference);
    }
}

void TestSaleRepository::perSaleReadsSurviveAReopenedConnection()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    const int bread = addProduct(db, "Bread", 5800, 4000, 10);
    SaleRepository* repo = t->sales();
    const int id = repo->recordSale(cashSale({line(bread, "Bread", 2, 5800)}, 11600));
    QVERIFY(id > 0);
    // Reads once before the connection is closed, so that any query the repository keeps for reuse
    // has already been prepared.
    QCOMPARE(repo->getSaleItems(id).size(), 1);
    QCOMPARE(repo->getSalePayments(id).size(), 1);

    // Closing ends every prepared statement on the connection. The reads after reopening must work
    // on the new one and not on a stale query.
    db.close();
    QVERIFY(db.open());
    bool ok = false;
    const QList<SaleItem> items = repo->getSaleItems(id, &ok);
    // An empty list could mean a failed read or a sale without lines; the flag tells the two
    // apart.
    QVERIFY(ok);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.at(0).quantity, 2);
    QCOMPARE(items.at(0).taxRateBp, -1);
    QCOMPARE(repo->getSalePayments(id).at(0).amount, Money(11600));
    // The sale has no customer and is stored with NULL, so asking for customer 0 must not list it.
    QCOMPARE(repo->getCustomerPurchaseHistory(0).size(), 0);
}

void TestSaleRepository::missingRowsReadAsDefaults()
{
    TestDatabase t;
    SaleRepository* repo = t->sales();
    // A sale that is not found comes back as a default object, so callers have to test for an id
    // of 0; there is no error to look for.
    const Sale none = repo->getSaleById(12345);
    QCOMPARE(none.id, 0);
    QVERIFY(none.paymentMethod.isEmpty());
    QVERIFY(!none.saleDate.isValid());
    QVERIFY(repo->getSaleItems(12345).isEmpty());
    QVERIFY(repo->getSalePayments(12345).isEmpty());
    QVERIFY(repo->getSaleTaxLines(12345).isEmpty());
    // The lookup by key answers -1 when nothing matches, unlike getSaleById, which leaves the id
    // at 0.
    QCOMPARE(repo->getSaleIdByExternalRef(QStringLiteral("nope")), -1);
    QCOMPARE(repo->getExternalRef(12345), QString());
    QVERIFY(repo->taxByRate(QDate(2024, 1, 1), QDate(2024, 12, 31)).isEmpty());
    // Updates of a missing sale change nothing and succeed.
    QVERIFY(repo->markPendingSync(12345));
    QVERIFY(repo->markSynced(12345, QDateTime::currentDateTimeUtc()));
    QVERIFY(repo->setExternalRef(12345, QStringLiteral("k")));
    QVERIFY(repo->getLastError().isEmpty());
}

void TestSaleRepository::paymentReferenceUsed_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("used");
    // The stored code is lower case and without blanks, so this row needs both the trimming and
    // the comparison without regard to case.
    QTest::newRow("other case, surrounding blanks") << "  QF12AB \t" << true;
    QTest::newRow("exact") << "qf12ab" << true;
    // The check goes across methods: a cheque number counts just as much as a mobile money code.
    QTest::newRow("reference of another method") << "CHQ-0091" << true;
    QTest::newRow("only blanks") << "   " << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("a different code") << "QF12AC" << false;
    // The whole code must match; a search by beginning would wrongly report this one as used.
    QTest::newRow("a prefix of a stored code") << "QF12" << false;
}

void TestSaleRepository::paymentReferenceUsed()
{
    QFETCH(QString, asked);
    QFETCH(bool, used);

    TestDatabase t;
    QSqlDatabase db = t->connection();
    const int bread = addProduct(db, "Bread", 5800, 4000, 10);
    SaleRequest r = cashSale({line(bread, "Bread", 1, 5800)}, 5800);
    r.payments = {{QStringLiteral("Mobile Money"), 3000, QStringLiteral("qf12ab")},
                  {QStringLiteral("Cheque"), 2800, QStringLiteral("chq-0091")}};
    const int id = t->sales()->recordSale(r);
    QVERIFY(id > 0);
    // Moves the sale far into the past, so a check that looked only at recent sales would fail
    // here.
    setSaleDate(db, id, "2023-01-15 09:00:00");
    QCOMPARE(t->sales()->paymentReferenceUsed(asked), used);
}

void TestSaleRepository::referenceCheckFailsClosed()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    // Takes the table away under its expected name, which makes the lookup fail with a real
    // database error.
    exec(db, "ALTER TABLE sale_payments RENAME TO sale_payments_gone");
    SaleRepository* repo = t->sales();
    // When the lookup fails the answer is "used", so a code that could not be checked is turned
    // down. Callers who need the reason must read the last error.
    QVERIFY(repo->paymentReferenceUsed(QStringLiteral("QF12AB34CD")));
    QVERIFY2(repo->getLastError().contains(QStringLiteral("sale_payments")), qPrintable(repo->getLastError()));
    // Blank input asks nothing and is never "used".
    QVERIFY(!repo->paymentReferenceUsed(QStringLiteral("  ")));
}

void TestSaleRepository::syncMarksCarryOneKey()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    SaleRepository* repo = t->sales();
    const auto [id, other] = twoPlainSales(t);
    QVERIFY(id > 0 && other > 0);
    // A sale recorded without a key has none until it is first marked for syncing.
    QVERIFY(repo->getExternalRef(id).isEmpty());
    QVERIFY(repo->getPendingSyncSaleIds().isEmpty());

    QVERIFY(repo->markPendingSync(id));
    const QString key = repo->getExternalRef(id);
    // The key has the form of a UUID in lower case without braces, in groups of 8, 4, 4, 4 and 12
    // hex digits.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                 .match(key)
                 .hasMatch(),
             qPrintable(key));
    // Marking twice must neither change the key nor queue the sale twice; a new key would make the
    // same sale look like another one to whoever already holds the first.
    QVERIFY(repo->markPendingSync(id));
    QCOMPARE(repo->getExternalRef(id), key);
    QCOMPARE(repo->getPendingSyncSaleIds(), QList<int>{id});
    QCOMPARE(repo->getSaleIdByExternalRef(key), id);

    const QDateTime pushed(QDate(2024, 6, 1), QTime(8, 15, 30), Qt::UTC);
    QVERIFY(repo->markSynced(id, pushed));
    QVERIFY(repo->getPendingSyncSaleIds().isEmpty());
    // The time is stored as ISO text with a Z, unlike the sale date, which has a blank between
    // date and time and no zone.
    QCOMPARE(scalar(db, "SELECT synced_at FROM sales WHERE id = ?", {id}).toString(),
             QStringLiteral("2024-06-01T08:15:30Z"));
    // The key stays after the push, so the sale can still be found by it.
    QCOMPARE(repo->getExternalRef(id), key);
    QVERIFY(repo->getExternalRef(other).isEmpty());
}

void TestSaleRepository::externalRefIsUnique()
{
    TestDatabase t;
    SaleRepository* repo = t->sales();
    const auto [a, b] = twoPlainSales(t);
    QVERIFY(a > 0 && b > 0);
    QVERIFY(repo->setExternalRef(a, QStringLiteral("key-1")));
    // The second sale asks for a key that is taken. The update fails, and the sale is left without
    // a key instead of with a shared one.
    QVERIFY(!repo->setExternalRef(b, QStringLiteral("key-1")));
    QVERIFY2(repo->getLastError().contains(QStringLiteral("UNIQUE")), qPrintable(repo->getLastError()));
    QVERIFY(repo->getExternalRef(b).isEmpty());
    QCOMPARE(repo->getSaleIdByExternalRef(QStringLiteral("key-1")), a);
}

// Two tills sell the last unit at once: the second waits for the first to
// commit and is refused for stock, instead of failing on a locked file.
void TestSaleRepository::secondTillWaitsForTheLastUnit()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    const int bread = addProduct(db, "Bread", 5800, 4000, 1);
    // The other till runs this update, taking the only unit, and keeps its transaction open.
    OtherTill other(t.path(),
                    QStringLiteral("UPDATE products SET stock_quantity = stock_quantity - 1 WHERE id = %1").arg(bread));
    // Needed for the order of events: without the wait, recordSale could get in first and sell the
    // unit itself.
    other.waitUntilHolding();
    SaleRepository* repo = t->sales();
    const int id = repo->recordSale(cashSale({line(bread, "Bread", 1, 5800)}, 5800));
    // Checks that the other till did its part; otherwise the refusal below would prove nothing
    // about waiting.
    QVERIFY(other.finish());
    QCOMPARE(id, -1);
    // "Available: 0" shows that the stock was read after the other till had committed. A read
    // before that would have seen 1, and a lock that was not waited for would give a different
    // error.
    QCOMPARE(repo->getLastError(), QStringLiteral("Insufficient stock for Bread (available: 0, requested: 1)"));
    QCOMPARE(stockOf(db, bread), 0);
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(), 0);
}

QUORVANE_TEST_MAIN(TestSaleRepository)
#include "tst_salerepository.moc"
