/*
 * Checks stock changes made by hand: the texts that announce them, the arithmetic of the
 * adjustment rules, and the rows that a single, bulk or grid save leaves in the database.
 * Table-driven tests take their cases from the slot of the same name ending in _data. Tests that
 * touch the database build their own InventoryShop, act through the free functions, then read
 * stock and stock_adjustments back, because the two must change together or not at all. The money
 * format is shared by the whole process, so it is set before the first case is built.
 */
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "backoffice/inventorygrid.h"
#include "backoffice/inventorystockadjust.h"
#include "backoffice/lowstock.h"
#include "backoffice/purchaseorders.h"
#include "backoffice/stocktake.h"
#include "inventoryfixture.h"
#include "support/testenv.h"

#include <QtTest>

class TestInventoryStockAdjust : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the first test slot and its data, so formatMoney gives the same
    // text in the code under test and in the expected strings.
    void initTestCase() { applyMoneyFormat(BusinessSettings{}); }
    void messagesShowNamesAsStored_data();
    void messagesShowNamesAsStored();
    void saveAllMessagesKeepTheNameAndItsFigures();
    void rules_data();
    void rules();
    void bulkSetPassesOverUnchangedProducts();
    void adjustmentWritesStockAndHistoryTogether();
    void historyIsNewestFirstWithIdBreakingTies();
    void failedHistoryRowLeavesTheStockAlone();
};

// Every message that puts a product name before figures, with names that
// hold "%1".."%9": the name stays as stored and each figure lands in place.
void TestInventoryStockAdjust::messagesShowNamesAsStored_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");

    // The figures agree by hand: 3 x 15000 = 45000. The expected text calls formatMoney too, so
    // this case checks the layout of the line and where the name stands, not the money format.
    PurchaseOrderItem item;
    item.productName = QStringLiteral("Promo %2 pack");
    item.quantity = 3;
    item.unitCost = 15000;
    item.subtotal = 45000;
    // A chain of arg() calls that put the name in first would then take its %2 for the next free
    // place and drop the quantity into the product name.
    QTest::newRow("purchase order items")
        << PurchaseOrders::itemsText({item})
        << QStringLiteral("Promo %2 pack  x3  @ ") + formatMoney(15000) + QStringLiteral("  = ") + formatMoney(45000)
               + QStringLiteral("\n");
    QTest::newRow("stock take summary, fewer") << StockTake::summaryLine(QStringLiteral("Soap %5 off"), 10, 7)
                                               << QStringLiteral("Soap %5 off: 10 \u2192 7 (variance -3)");
    // The name consists of place markers alone, the worst case for a chained arg(). A surplus
    // carries an explicit plus sign: 12 - 10 gives +2, where the case above has 7 - 10 = -3.
    QTest::newRow("stock take summary, more") << StockTake::summaryLine(QStringLiteral("%1%2%3%4"), 10, 12)
                                              << QStringLiteral("%1%2%3%4: 10 \u2192 12 (variance +2)");
    QTest::newRow("stock take moved") << StockTake::movedLine(QStringLiteral("Gum %4"), 9, 10, 8)
                                      << QStringLiteral("Gum %4: counted 9; the stock moved from 10 to 8 since the count "
                                                        "was loaded");
    QTest::newRow("restock prompt") << LowStock::restockPrompt(QStringLiteral("Tea %2 bags"), 3)
                                    << QStringLiteral("Restock Tea %2 bags\nCurrent quantity: 3\n\nEnter quantity to add:");
    QTest::newRow("restock done") << LowStock::restockDoneText(QStringLiteral("Tea %3 bags"), 50, 53)
                                  << QStringLiteral("Tea %3 bags has been restocked.\n\nAdded: 50 units\nNew quantity: "
                                                    "53 units");
    QTest::newRow("adjust prompt") << adjustPromptText(QStringLiteral("Oil %2 litre"), 150000)
                                   << QStringLiteral("Set new quantity for:\nOil %2 litre\nCurrent: 150000");
    QTest::newRow("adjust done") << stockAdjustedText(QStringLiteral("Oil %3 litre"), 12, 30)
                                 << QStringLiteral("Oil %3 litre: 12 \u2192 30 units");
}

void TestInventoryStockAdjust::messagesShowNamesAsStored()
{
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    QCOMPARE(shown, expected);
}

// Save All's refusal of a stock that moved, and the activity-log line of a
// saved stock, with a name holding placeholders.
void TestInventoryStockAdjust::saveAllMessagesKeepTheNameAndItsFigures()
{
    InventoryShop shop(QStringLiteral("Manager"), QStringLiteral("otieno"));
    const int moved = shop.addProduct(QStringLiteral("Promo %3 pack"), 10);
    const int typed = shop.addProduct(QStringLiteral("Soap %4 off"), 10);
    InventoryGridModel grid;
    // The grid must be loaded before the sale below, so that it holds 10 as the loaded stock of
    // both products.
    grid.setProducts(shop.db().products()->getAllProducts());
    QVERIFY(grid.setData(grid.index(grid.rowOfProduct(moved), InventoryGrid::Stock), QStringLiteral("40")));
    QVERIFY(grid.setData(grid.index(grid.rowOfProduct(typed), InventoryGrid::Stock), QStringLiteral("25")));
    // Selling 2 takes the stored stock from 10 to 8 while the grid still holds 10 as loaded and 40
    // as typed. That mismatch is what makes the save refuse this row; the other row still matches
    // and is saved.
    QVERIFY(shop.sell(moved, 2) > 0);

    const InventorySaveOutcome out = saveInventoryGrid(shop.db(), grid);
    QCOMPARE(out.saved, 1);
    // The message counts rows from 1, hence the + 1. A single arg() fills the lowest marker, %1,
    // so the %3 of the name survives in the expected text as well.
    QCOMPARE(out.messages,
             QStringList{QStringLiteral("Row %1: the stock of 'Promo %3 pack' changed from 10 to 8 since it was loaded "
                                        "(a sale or a stock count); your 40 was kept: check it and save again")
                             .arg(grid.rowOfProduct(moved) + 1)});
    QCOMPARE(shop.count(QStringLiteral("user_activity_log"),
                        QStringLiteral("details = 'Soap %4 off #%1: 10 -> 25'").arg(typed)),
             1);
}

void TestInventoryStockAdjust::rules_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<int>("old");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("set") << int(StockAdjustRule::SetAbsolute) << 10 << 25 << 25;
    QTest::newRow("set negative") << int(StockAdjustRule::SetAbsolute) << 10 << -3 << -3;
    // Add has no lower limit, 12 + -20 = -8, while Subtract stops 12 - 30 = -18 at 0. Subtracting
    // a negative value adds: 12 - -5 = 17.
    QTest::newRow("add negative has no floor") << int(StockAdjustRule::Add) << 12 << -20 << -8;
    QTest::newRow("subtract stops at 0") << int(StockAdjustRule::Subtract) << 12 << 30 << 0;
    QTest::newRow("subtract negative raises") << int(StockAdjustRule::Subtract) << 12 << -5 << 17;
    // 2147483600 is 47 below the largest 32-bit int, so adding 99999 would overflow; the result is
    // held at 2147483647.
    QTest::newRow("add stays in range") << int(StockAdjustRule::Add) << 2147483600 << 99999 << 2147483647;
}

void TestInventoryStockAdjust::rules()
{
    QFETCH(int, rule);
    QFETCH(int, old);
    QFETCH(int, value);
    QFETCH(int, expected);
    QCOMPARE(adjustedQuantity(StockAdjustRule(rule), old, value), expected);
}

void TestInventoryStockAdjust::bulkSetPassesOverUnchangedProducts()
{
    InventoryShop shop;
    const int a = shop.addProduct(QStringLiteral("A"), 25);
    const int b = shop.addProduct(QStringLiteral("B"), 10);
    const int c = shop.addProduct(QStringLiteral("C"), 40);
    // Product a already has 25 and counts as neither adjusted nor failed. b goes up by 15, c down
    // by 15, and 424242 names no product, which gives the one failure without stopping the others.
    const BulkAdjustResult r = bulkAdjustStock(shop.db(), {a, b, c, 424242}, StockAdjustRule::SetAbsolute, 25,
                                               QStringLiteral(" Periodic stock count "), QStringLiteral("wambui"));
    QCOMPARE(r.adjusted, 2);
    QCOMPARE(r.failed, 1);
    // Ordering by id shows that history is written in the order the ids were passed. The brackets
    // make the outer spaces of the reason visible: they are stored as given.
    QSqlQuery q(QStringLiteral("SELECT product_id, change_qty, reason, adjusted_by FROM stock_adjustments ORDER BY id"));
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1 %2 [%3] %4").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toString(), q.value(3).toString());
    QCOMPARE(rows, (QStringList{QStringLiteral("%1 15 [ Periodic stock count ] wambui").arg(b),
                                QStringLiteral("%1 -15 [ Periodic stock count ] wambui").arg(c)}));
    QCOMPARE(shop.product(a).stockQuantity, 25);
}

void TestInventoryStockAdjust::adjustmentWritesStockAndHistoryTogether()
{
    InventoryShop shop(QStringLiteral("Manager"), QStringLiteral("otieno"));
    const int id = shop.addProduct(QStringLiteral("Jam"), 9);
    // The window's figure may be old: the stored one is the old quantity.
    TestSql::exec(QStringLiteral("UPDATE products SET stock_quantity = 7 WHERE id = ?"), {id});
    int old = 0;
    QString error;
    QVERIFY2(adjustProductStock(shop.db(), id, 20, QStringLiteral("Manual correction"),
                                UserManager::instance()->getCurrentUsername(), &old, &error),
             qPrintable(error));
    QCOMPARE(old, 7);
    QCOMPARE(shop.product(id).stockQuantity, 20);
    const QList<Database::StockAdjustment> history = shop.db().products()->getStockHistory(id, 50);
    // The direct UPDATE to 7 wrote no history, so the single row comes from adjustProductStock.
    // Its change is counted from the stored 7, not from the 9 the product was added with: 20 - 7 =
    // 13.
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.first().oldQty, 7);
    QCOMPARE(history.first().newQty, 20);
    QCOMPARE(history.first().changeQty, 13);
    QCOMPARE(history.first().adjustedBy, QStringLiteral("otieno"));
    QVERIFY(!adjustProductStock(shop.db(), 999, 5, QStringLiteral("x"), QStringLiteral("otieno"), &old, &error));
    QCOMPARE(error, QStringLiteral("Product not found"));
}

void TestInventoryStockAdjust::historyIsNewestFirstWithIdBreakingTies()
{
    InventoryShop shop;
    const int id = shop.addProduct(QStringLiteral("Oil"), 0);
    QString error;
    for (int qty : {5, 8, 3})
        QVERIFY(adjustProductStock(shop.db(), id, qty, QStringLiteral("count"), QStringLiteral("wambui"), nullptr, &error));
    // All three within the same second: the id orders them.
    TestSql::exec(QStringLiteral("UPDATE stock_adjustments SET adjusted_at = '2026-12-31 06:00:00'"));
    const QList<Database::StockAdjustment> history = shop.db().products()->getStockHistory(id, 50);
    // SQL promises no order among equal times, so without the id as second sort key these three
    // rows could come back in any order. The quantities were set to 5, 8 and 3, and are expected
    // in reverse.
    QCOMPARE(history.size(), 3);
    QCOMPARE(history.at(0).newQty, 3);
    QCOMPARE(history.at(1).newQty, 8);
    QCOMPARE(history.at(2).newQty, 5);
}

void TestInventoryStockAdjust::failedHistoryRowLeavesTheStockAlone()
{
    InventoryShop shop;
    const int id = shop.addProduct(QStringLiteral("Flour"), 10);
    // The trigger makes SQLite fail the history insert. The stock change belongs to the same unit
    // of work, so it has to be undone with it, and the trigger's text must reach the caller's
    // error.
    TestSql::exec(QStringLiteral("CREATE TRIGGER refuse_history BEFORE INSERT ON stock_adjustments "
                                 "BEGIN SELECT RAISE(ABORT, 'history refused'); END"));
    QString error;
    QVERIFY(!adjustProductStock(shop.db(), id, 50, QStringLiteral("x"), QStringLiteral("wambui"), nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("history refused")), qPrintable(error));
    QCOMPARE(shop.product(id).stockQuantity, 10);
    // The bulk path meets the same trigger: 10 + 5 must not be stored, and the product counts as
    // failed.
    const BulkAdjustResult r =
        bulkAdjustStock(shop.db(), {id}, StockAdjustRule::Add, 5, QStringLiteral("x"), QStringLiteral("wambui"));
    QCOMPARE(r.adjusted, 0);
    QCOMPARE(r.failed, 1);
    QCOMPARE(shop.product(id).stockQuantity, 10);
}

// The class stands in a .cpp file, so moc's output for its Q_OBJECT is included below, after the
// class it needs.
QUORVANE_TEST_MAIN(TestInventoryStockAdjust)
#include "tst_inventorystockadjust.moc"
