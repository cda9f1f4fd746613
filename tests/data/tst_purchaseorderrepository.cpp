/*
 * Runs purchase orders through creation, cancelling, receipt and listing against a real SQLite
 * database, then checks the stored rows, the stock and the error texts. Test functions build their
 * own TestDatabase and an OrderFixture on top of it, so the fixture has to be declared second and
 * nothing carries over between tests. An order starts as Pending and leaves that state once, by
 * receipt or by cancelling; a refused step must leave stock and status as they were. Failures are
 * provoked in SQL, mostly with triggers that abort one chosen write, so that the repository's
 * rollback is exercised on real errors.
 */
#include "data/database.h"
#include "data/productrepository.h"
#include "data/purchaseorderrepository.h"
#include "data/supplierrepository.h"
#include "salesfixture.h"
#include "support/othertill.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

// Builds a line whose amount agrees with its units, for example 2 units at 750 give 1500. Money
// counts hundredths, so 750 is 7.50. A test that needs a mismatched amount overwrites subtotal
// afterwards.
PurchaseOrderItem line(int productId, const QString& name, int quantity, Money unitCost)
{
    // The order id and the line's own id are left alone here, since the line does not belong to a
    // stored order yet.
    PurchaseOrderItem item;
    item.productId = productId;
    item.productName = name;
    item.quantity = quantity;
    item.unitCost = unitCost;
    item.subtotal = unitCost * quantity;
    return item;
}

// A supplier and three products: A (3 units, cost 9.00, price 15.00),
// B (0 units, cost 2.00) and C (10 units, cost 1.00).
struct OrderFixture
{
    // Expects a database without suppliers, because the new supplier's id is read back from the
    // first row of the list. The products get their ids straight from addProduct.
    explicit OrderFixture(TestDatabase& t)
        : db(t->connection())
        , orders(t->purchaseOrders())
    {
        Supplier s;
        s.name = QStringLiteral("Acme Wholesale");
        t->suppliers()->addSupplier(s);
        supplierId = t->suppliers()->getAllSuppliers(true).value(0).id;
        // The numbers are price, cost and units in stock, so A sells at 1500, costs 900 and has 3
        // units.
        a = SalesFixture::addProduct(db, QStringLiteral("A"), 1500, 900, 3);
        b = SalesFixture::addProduct(db, QStringLiteral("B"), 400, 200, 0);
        c = SalesFixture::addProduct(db, QStringLiteral("C"), 300, 100, 10);
    }

    // Queries the database at each call, so a value taken before a step can be compared with one
    // taken after it.
    int stock(int id) const { return SalesFixture::stockOf(db, id); }
    // Returns the cost in hundredths, 900 for A before any receipt.
    Money cost(int id) const { return SalesFixture::scalar(db, "SELECT cost_price FROM products WHERE id = ?", {id}).toLongLong(); }
    int count(const QString& table) const { return SalesFixture::rowCount(db, table); }

    // A QSqlDatabase is a handle on a shared connection, so SQL run through it, BEGIN included,
    // acts on the connection the repository works with.
    QSqlDatabase db;
    // Borrowed from the TestDatabase, which must outlive the fixture.
    PurchaseOrderRepository* orders;
    // The ids stay 0 until the constructor body has stored the rows.
    int supplierId = 0;
    int a = 0;
    int b = 0;
    int c = 0;
};

} // namespace

// Qt Test runs the private slots as test functions. A slot ending in _data is not a test but fills
// the table for the slot of the same name, which then runs once per row.
class TestPurchaseOrderRepository : public QObject
{
    Q_OBJECT

private slots:
    void createStoresPendingOrderWithItsLines()
    {
        TestDatabase t;
        OrderFixture f(t);
        // 5 units at 500 make 2500, so the amount set next agrees with the units, as
        // createPurchaseOrder demands.
        PurchaseOrderItem odd = line(f.b, QStringLiteral("B"), 5, 500);
        odd.subtotal = 2500;
        odd.id = 77; // ignored
        const int id = f.orders->createPurchaseOrder(f.supplierId, {line(f.a, QStringLiteral("A"), 2, 750), odd},
                                                     QStringLiteral("urgent"), QStringLiteral("manager1"));
        QVERIFY2(id > 0, qPrintable(f.orders->getLastError()));

        const PurchaseOrder po = f.orders->getPurchaseOrderById(id);
        QCOMPARE(po.id, id);
        QCOMPARE(po.supplierId, f.supplierId);
        QCOMPARE(po.supplierName, QStringLiteral("Acme Wholesale"));
        QCOMPARE(po.status, QStringLiteral("Pending"));
        // The total is the sum of the line amounts, 2 x 750 plus 5 x 500, which is 4000; the
        // caller does not pass it in.
        QCOMPARE(po.total, Money(1500 + 2500));
        QCOMPARE(po.notes, QStringLiteral("urgent"));
        QCOMPARE(po.createdBy, QStringLiteral("manager1"));
        // The order date is filled in at creation, while the received date stays empty until the
        // goods come in.
        QVERIFY(!po.orderDate.isEmpty());
        QVERIFY(po.receivedDate.isEmpty());

        const QList<PurchaseOrderItem> items = f.orders->getPurchaseOrderItems(id);
        QCOMPARE(items.size(), 2);
        // Lines come back in the order they were passed, each tied to the new order's id.
        QCOMPARE(items[0].poId, id);
        QCOMPARE(items[0].productName, QStringLiteral("A"));
        QCOMPARE(items[0].quantity, 2);
        QCOMPARE(items[0].unitCost, Money(750));
        QCOMPARE(items[1].subtotal, Money(2500));
        // The line's id is given by the database; if the caller's 77 were stored, it could clash
        // with the line of another order.
        QVERIFY(items[1].id != 77);
        // Creating an order moves no stock.
        QCOMPARE(f.stock(f.a), 3);
    }

    void createFailuresWriteNothing_data()
    {
        // The setup SQL runs after the fixture is built, so it disturbs the creation of the order
        // and not the rows the order needs.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("withLines");
        QTest::addColumn<bool>("unknownSupplier");
        QTest::addColumn<QString>("error");
        QTest::newRow("no lines") << QString() << false << false
                                  << QStringLiteral("Cannot create a purchase order with no items");
        // Only the start of the text is given, as the rest after the colon comes from the
        // database.
        QTest::newRow("unknown supplier") << QString() << true << true
                                          << QStringLiteral("Failed to create purchase order: ");
        // The trigger lets line A in and aborts on line B, so the order row and its first line
        // have to be rolled back.
        QTest::newRow("second line refused")
            << QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON purchase_order_items "
                              "WHEN NEW.product_name = 'B' BEGIN SELECT RAISE(ABORT, 'refused'); END")
            << true << false << QStringLiteral("Failed to add purchase order item: ");
        // SQLite does not nest transactions, so a BEGIN already open on this connection makes the
        // repository's own one fail.
        QTest::newRow("transaction already open") << QStringLiteral("BEGIN") << true << false
                                                  << QStringLiteral("Failed to start transaction: ");
    }

    void createFailuresWriteNothing()
    {
        QFETCH(QString, setup);
        QFETCH(bool, withLines);
        QFETCH(bool, unknownSupplier);
        QFETCH(QString, error);
        TestDatabase t;
        OrderFixture f(t);
        // An empty setup means the arguments alone cause the failure.
        if (!setup.isEmpty())
            SalesFixture::run(f.db, setup);
        QList<PurchaseOrderItem> items;
        if (withLines)
            items = {line(f.a, QStringLiteral("A"), 1, 100), line(f.b, QStringLiteral("B"), 1, 100)};

        // The fixture stores a single supplier, so 999 matches none. Creation reports failure as
        // -1, which cannot be mistaken for a row id here.
        QCOMPARE(f.orders->createPurchaseOrder(unknownSupplier ? 999 : f.supplierId, items, QString(),
                                               QStringLiteral("u")),
                 -1);
        QVERIFY2(f.orders->getLastError().startsWith(error), qPrintable(f.orders->getLastError()));
        // The transaction was opened by the test, so the test closes it as well before it counts
        // the rows.
        if (setup == QLatin1String("BEGIN"))
            SalesFixture::run(f.db, QStringLiteral("ROLLBACK"));
        QCOMPARE(f.count(QStringLiteral("purchase_orders")), 0);
        QCOMPARE(f.count(QStringLiteral("purchase_order_items")), 0);
    }

    // Lines that cannot be ordered: the whole order is refused and nothing
    // is written, even when the other line is fine.
    void impossibleLinesAreRefused_data()
    {
        // The amount has its own column so that a row can break one rule at a time.
        QTest::addColumn<int>("quantity");
        QTest::addColumn<qint64>("unitCost");
        QTest::addColumn<qint64>("subtotal");
        QTest::addColumn<QString>("error");
        // 0 x 100 is 0, so the amount is consistent and the quantity is the one thing wrong.
        QTest::newRow("no units") << 0 << qint64(100) << qint64(0)
                                  << QStringLiteral("Quantity of B must be at least 1 (got 0)");
        // -2 x 100 is -200, again a matching amount, which leaves the negative quantity as the
        // reason for refusal.
        QTest::newRow("units taken back") << -2 << qint64(100) << qint64(-200)
                                          << QStringLiteral("Quantity of B must be at least 1 (got -2)");
        // The quantity and the amount are acceptable together, 2 x -100 being -200, so the check
        // on the unit cost has to catch this.
        QTest::newRow("negative cost") << 2 << qint64(-100) << qint64(-200)
                                       << QStringLiteral("Unit cost of B cannot be negative");
        // 2 x 100 is 200 but the line says 150. The message names both figures, so whoever reads
        // it sees which one disagrees.
        QTest::newRow("amount unlike its units")
            << 2 << qint64(100) << qint64(150)
            << QStringLiteral("Line amount of B (150) is not its quantity times its unit cost (200)");
    }
    void impossibleLinesAreRefused()
    {
        QFETCH(int, quantity);
        QFETCH(qint64, unitCost);
        QFETCH(qint64, subtotal);
        QFETCH(QString, error);
        TestDatabase t;
        OrderFixture f(t);
        // line() derives a matching amount first, and the row's own amount then replaces it.
        PurchaseOrderItem odd = line(f.b, QStringLiteral("B"), quantity, unitCost);
        odd.subtotal = subtotal;
        QCOMPARE(f.orders->createPurchaseOrder(f.supplierId, {line(f.a, QStringLiteral("A"), 1, 100), odd}, QString(),
                                               QStringLiteral("u")),
                 -1);
        // The whole text is compared, unlike in the creation failures, because no database text is
        // appended to it.
        QCOMPARE(f.orders->getLastError(), error);
        QCOMPARE(f.count(QStringLiteral("purchase_orders")), 0);
        QCOMPARE(f.count(QStringLiteral("purchase_order_items")), 0);
    }

    void cancelOnlyLeavesPending_data()
    {
        // The word chooses what happens to the order before the cancelling under test.
        QTest::addColumn<QString>("before");
        QTest::newRow("already cancelled") << QStringLiteral("cancel");
        QTest::newRow("received") << QStringLiteral("receive");
        QTest::newRow("unknown id") << QStringLiteral("unknown");
    }

    void cancelOnlyLeavesPending()
    {
        QFETCH(QString, before);
        TestDatabase t;
        OrderFixture f(t);
        // Not const, because the last branch swaps the real id for one that no order has.
        int id = f.orders->createPurchaseOrder(f.supplierId, {line(f.a, QStringLiteral("A"), 4, 800)}, QString(),
                                               QStringLiteral("u"));
        if (before == QLatin1String("cancel"))
            QVERIFY(f.orders->cancelPurchaseOrder(id));
        else if (before == QLatin1String("receive"))
            QVERIFY(f.orders->receivePurchaseOrder(id, QStringLiteral("u")));
        else
            id = 4242;
        // Taken after the preparation, since the receipt has already raised A from 3 to 7 while
        // the other rows leave it at 3.
        const int stockBefore = f.stock(f.a);

        QVERIFY(!f.orders->cancelPurchaseOrder(id));
        // An unknown id gets the same text as a settled order, so a caller cannot tell the two
        // apart from it.
        QCOMPARE(f.orders->getLastError(), QStringLiteral("Purchase order is not pending — cannot cancel"));
        QCOMPARE(f.stock(f.a), stockBefore);
    }

    void cancelledOrderKeepsStockAndLines()
    {
        TestDatabase t;
        OrderFixture f(t);
        const int id = f.orders->createPurchaseOrder(f.supplierId, {line(f.a, QStringLiteral("A"), 4, 800)},
                                                     QString(), QStringLiteral("u"));
        QVERIFY(f.orders->cancelPurchaseOrder(id));
        QCOMPARE(f.orders->getPurchaseOrderById(id).status, QStringLiteral("Cancelled"));
        // Cancelling changes the status but keeps the lines, so the order can still be read in
        // full.
        QCOMPARE(f.orders->getPurchaseOrderItems(id).size(), 1);
        // The 4 units at 800 never arrived, so A keeps its 3 units and its cost of 900.
        QCOMPARE(f.stock(f.a), 3);
        QCOMPARE(f.cost(f.a), Money(900));

        // Cancelled is final; a receipt after it would bring in goods that were called off.
        QVERIFY(!f.orders->receivePurchaseOrder(id, QStringLiteral("u")));
        QCOMPARE(f.orders->getLastError(),
                 QStringLiteral("Purchase order is not pending — already received or cancelled"));
    }

    void receiptBringsStockInAtTheNewCost()
    {
        TestDatabase t;
        OrderFixture f(t);
        const int id = f.orders->createPurchaseOrder(
            f.supplierId, {line(f.a, QStringLiteral("A"), 12, 850), line(f.b, QStringLiteral("B"), 5, 180)}, QString(),
            QStringLiteral("manager1"));
        QVERIFY2(f.orders->receivePurchaseOrder(id, QStringLiteral("stores1")), qPrintable(f.orders->getLastError()));

        // 3 units plus 12 make 15. The cost becomes the order's 850 outright; an average over old
        // and new units would be (3 x 900 + 12 x 850) / 15, which is 860.
        QCOMPARE(f.stock(f.a), 15);
        QCOMPARE(f.cost(f.a), Money(850));
        QCOMPARE(f.stock(f.b), 5);
        QCOMPARE(f.cost(f.b), Money(180));
        // A receipt changes the cost but leaves the selling price alone.
        QCOMPARE(SalesFixture::scalar(f.db, "SELECT price FROM products WHERE id = ?", {f.a}).toLongLong(), qint64(1500));

        const QList<Database::StockAdjustment> moves = t->products()->getStockHistory(f.a, 10);
        // One line leaves one movement, and its old and new quantities must differ by the units
        // received, 15 - 3 = 12.
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves[0].oldQty, 3);
        QCOMPARE(moves[0].newQty, 15);
        QCOMPARE(moves[0].changeQty, 12);
        QCOMPARE(moves[0].reason, QStringLiteral("PO #%1 Receipt").arg(id));
        // The movement names the person who received the goods, not manager1 who wrote the order.
        QCOMPARE(moves[0].adjustedBy, QStringLiteral("stores1"));

        const PurchaseOrder po = f.orders->getPurchaseOrderById(id);
        QCOMPARE(po.status, QStringLiteral("Received"));
        QVERIFY(!po.receivedDate.isEmpty());

        // A repeated receipt must fail without touching stock; otherwise A would rise to 27.
        QVERIFY(!f.orders->receivePurchaseOrder(id, QStringLiteral("stores1")));
        QCOMPARE(f.orders->getLastError(),
                 QStringLiteral("Purchase order is not pending — already received or cancelled"));
        QCOMPARE(f.stock(f.a), 15);
        // One movement each for A and B, both from the first receipt.
        QCOMPARE(f.count(QStringLiteral("stock_adjustments")), 2);
    }

    // Two windows receive the same order at once: the second waits for the
    // first, then finds it received, and brings nothing in twice.
    void secondReceiptWaitsAndFindsItReceived()
    {
        TestDatabase t;
        OrderFixture f(t);
        const int id = f.orders->createPurchaseOrder(f.supplierId, {line(f.a, QStringLiteral("A"), 12, 850)}, QString(),
                                                     QStringLiteral("u"));
        QVERIFY(id > 0);
        // The other side changes the order row alone and moves no stock, so any change in A's
        // units would come from the receipt below.
        OtherTill other(t.path(),
                        QStringLiteral("UPDATE purchase_orders SET status = 'Received', received_date = "
                                       "CURRENT_TIMESTAMP WHERE id = %1")
                            .arg(id));
        // This wait has to come before the receipt. Without it the receipt could run first, find
        // the order Pending and succeed.
        other.waitUntilHolding();
        const bool ok = f.orders->receivePurchaseOrder(id, QStringLiteral("stores2"));
        // The other side must have ended without error, or the refusal would prove nothing about
        // waiting.
        QVERIFY(other.finish());
        QVERIFY(!ok);
        QCOMPARE(f.orders->getLastError(),
                 QStringLiteral("Purchase order is not pending — already received or cancelled"));
        QCOMPARE(f.stock(f.a), 3);
    }

    void twoLinesOfOneProductAddUpAndTheLaterCostStays()
    {
        TestDatabase t;
        OrderFixture f(t);
        // The same product stands on two lines at different costs, so the second line has to build
        // on the stock the first one left.
        const int id = f.orders->createPurchaseOrder(
            f.supplierId, {line(f.c, QStringLiteral("C"), 2, 120), line(f.c, QStringLiteral("C"), 3, 110)}, QString(),
            QStringLiteral("u"));
        QVERIFY(f.orders->receivePurchaseOrder(id, QStringLiteral("u")));
        // 10 + 2 + 3 is 15. The cost is set to 120 and then to 110, so the last line decides.
        QCOMPARE(f.stock(f.c), 15);
        QCOMPARE(f.cost(f.c), Money(110));
    }

    void failedReceiptUndoesEveryLine_data()
    {
        // Rows name the step that fails. Trouble with C leaves A and B ahead of it in the order,
        // so work already done for them has to be undone.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("error");
        QTest::newRow("log of the third line")
            << QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON stock_adjustments "
                              "WHEN NEW.product_name = 'C' BEGIN SELECT RAISE(ABORT, 'refused'); END")
            << QStringLiteral("Failed to log stock adjustment for C");
        QTest::newRow("stock update of the third line")
            << QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON products "
                              "WHEN NEW.name = 'C' BEGIN SELECT RAISE(ABORT, 'refused'); END")
            << QStringLiteral("Failed to update stock for C: refused");
        // The trigger aborts the change of the order's own row, so a receipt whose three lines are
        // fine must still be undone as a whole.
        QTest::newRow("finalising the order")
            << QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON purchase_orders "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")
            << QStringLiteral("Failed to finalize purchase order: refused");
        // C has 10 units, and 10 + 2147483647 is 2147483657, past the largest signed 32-bit number
        // 2147483647. The receipt must fail instead of storing a wrapped count.
        QTest::newRow("stock count beyond the 32-bit range")
            << QStringLiteral("UPDATE purchase_order_items SET quantity = 2147483647 WHERE product_name = 'C'")
            << QStringLiteral("Failed to update stock for C: ");
        // No product has the id 999, so this update would break the foreign key if the checks were
        // on.
        QTest::newRow("product gone")
            << QStringLiteral("UPDATE purchase_order_items SET product_id = 999 WHERE product_name = 'C'")
            << QStringLiteral("Product not found: C");
    }

    void failedReceiptUndoesEveryLine()
    {
        QFETCH(QString, setup);
        QFETCH(QString, error);
        TestDatabase t;
        OrderFixture f(t);
        const int id = f.orders->createPurchaseOrder(f.supplierId,
                                                     {line(f.a, QStringLiteral("A"), 1, 700),
                                                      line(f.b, QStringLiteral("B"), 2, 150),
                                                      line(f.c, QStringLiteral("C"), 3, 90)},
                                                     QString(), QStringLiteral("u"));
        QVERIFY(id > 0);
        SalesFixture::run(f.db, QStringLiteral("PRAGMA foreign_keys = OFF"));
        SalesFixture::run(f.db, setup);
        SalesFixture::run(f.db, QStringLiteral("PRAGMA foreign_keys = ON"));

        QVERIFY(!f.orders->receivePurchaseOrder(id, QStringLiteral("u")));
        QVERIFY2(f.orders->getLastError().startsWith(error), qPrintable(f.orders->getLastError()));
        // Had line A been committed by itself, A would show 4 units at a cost of 700.
        QCOMPARE(f.stock(f.a), 3);
        QCOMPARE(f.cost(f.a), Money(900));
        QCOMPARE(f.stock(f.b), 0);
        QCOMPARE(f.count(QStringLiteral("stock_adjustments")), 0);
        // The order must still be Pending, so that it can be received once the cause is gone.
        QCOMPARE(SalesFixture::scalar(f.db, "SELECT status FROM purchase_orders WHERE id = ?", {id}).toString(),
                 QStringLiteral("Pending"));
        // No transaction is left open.
        QVERIFY(f.db.transaction());
        // Ends the transaction opened as a probe; that one could start only because SQLite refuses
        // a BEGIN inside another transaction.
        QVERIFY(f.db.rollback());
    }

    void receivingAnUnknownOrderFails()
    {
        TestDatabase t;
        OrderFixture f(t);
        // The fixture stores no orders, so any id is unknown. Receipt has its own text for this
        // case, while cancelling reports such an order as not pending.
        QVERIFY(!f.orders->receivePurchaseOrder(31, QStringLiteral("u")));
        QCOMPARE(f.orders->getLastError(), QStringLiteral("Purchase order not found"));
    }

    void listsAreNewestFirstAndFollowTheSupplier()
    {
        TestDatabase t;
        OrderFixture f(t);
        Supplier other;
        other.name = QStringLiteral("Other");
        QVERIFY(t->suppliers()->addSupplier(other));
        // Acme Wholesale comes before Other both by id and by name, so index 1 is the new supplier
        // under either sorting.
        const int otherId = t->suppliers()->getAllSuppliers(true).value(1).id;
        QList<int> ids;
        for (int supplier : {f.supplierId, otherId, f.supplierId})
            ids << f.orders->createPurchaseOrder(supplier, {line(f.a, QStringLiteral("A"), 1, 100)}, QString(),
                                                 QStringLiteral("u"));
        // Two orders in the same second: the later one is still listed first.
        SalesFixture::run(f.db, QStringLiteral("UPDATE purchase_orders SET order_date = '2024-01-01 10:00:00'"));
        // Moves the middle order to the day before, so that sorting by id alone would give a
        // different list from sorting by date.
        SalesFixture::run(f.db, QStringLiteral("UPDATE purchase_orders SET order_date = '2023-12-31 10:00:00' WHERE id = %1")
                       .arg(ids[1]));

        QList<int> listed;
        for (const PurchaseOrder& po : f.orders->getAllPurchaseOrders())
            listed << po.id;
        // The two orders with equal dates are sorted by falling id, and the older date comes last
        // although its id lies between theirs.
        QCOMPARE(listed, QList<int>({ids[2], ids[0], ids[1]}));
        listed.clear();
        for (const PurchaseOrder& po : f.orders->getPurchaseOrdersBySupplier(f.supplierId))
            listed << po.id;
        QCOMPARE(listed, QList<int>({ids[2], ids[0]}));

        // A deactivated supplier keeps its orders, read with its name.
        QVERIFY(t->suppliers()->deactivateSupplier(otherId));
        QCOMPARE(f.orders->getPurchaseOrderById(ids[1]).supplierName, QStringLiteral("Other"));
        // An unknown id yields a PurchaseOrder with id 0 instead of an error, so callers have to
        // look at the id.
        QCOMPARE(f.orders->getPurchaseOrderById(999).id, 0);
    }
};

// The .moc file is included at the end because the Q_OBJECT class lives in a .cpp file; without it
// the class's meta-object code would be missing when linking.
QUORVANE_TEST_MAIN(TestPurchaseOrderRepository)
#include "tst_purchaseorderrepository.moc"
