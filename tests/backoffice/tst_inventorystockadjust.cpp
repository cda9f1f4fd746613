#include "backoffice/inventorystockadjust.h"
#include "inventoryfixture.h"
#include "support/testenv.h"

#include <QtTest>

class TestInventoryStockAdjust : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void bulkSetPassesOverUnchangedProducts();
    void adjustmentWritesStockAndHistoryTogether();
    void historyIsNewestFirstWithIdBreakingTies();
    void failedHistoryRowLeavesTheStockAlone();
};

void TestInventoryStockAdjust::rules_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<int>("old");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("set") << int(StockAdjustRule::SetAbsolute) << 10 << 25 << 25;
    QTest::newRow("set negative") << int(StockAdjustRule::SetAbsolute) << 10 << -3 << -3;
    QTest::newRow("add negative has no floor") << int(StockAdjustRule::Add) << 12 << -20 << -8;
    QTest::newRow("subtract stops at 0") << int(StockAdjustRule::Subtract) << 12 << 30 << 0;
    QTest::newRow("subtract negative raises") << int(StockAdjustRule::Subtract) << 12 << -5 << 17;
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
    const BulkAdjustResult r = bulkAdjustStock(shop.db(), {a, b, c, 424242}, StockAdjustRule::SetAbsolute, 25,
                                               QStringLiteral(" Periodic stock count "), QStringLiteral("wambui"));
    QCOMPARE(r.adjusted, 2);
    QCOMPARE(r.failed, 1);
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
    QCOMPARE(history.size(), 3);
    QCOMPARE(history.at(0).newQty, 3);
    QCOMPARE(history.at(1).newQty, 8);
    QCOMPARE(history.at(2).newQty, 5);
}

void TestInventoryStockAdjust::failedHistoryRowLeavesTheStockAlone()
{
    InventoryShop shop;
    const int id = shop.addProduct(QStringLiteral("Flour"), 10);
    TestSql::exec(QStringLiteral("CREATE TRIGGER refuse_history BEFORE INSERT ON stock_adjustments "
                                 "BEGIN SELECT RAISE(ABORT, 'history refused'); END"));
    QString error;
    QVERIFY(!adjustProductStock(shop.db(), id, 50, QStringLiteral("x"), QStringLiteral("wambui"), nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("history refused")), qPrintable(error));
    QCOMPARE(shop.product(id).stockQuantity, 10);
    const BulkAdjustResult r =
        bulkAdjustStock(shop.db(), {id}, StockAdjustRule::Add, 5, QStringLiteral("x"), QStringLiteral("wambui"));
    QCOMPARE(r.adjusted, 0);
    QCOMPARE(r.failed, 1);
    QCOMPARE(shop.product(id).stockQuantity, 10);
}

QUORVANE_TEST_MAIN(TestInventoryStockAdjust)
#include "tst_inventorystockadjust.moc"
