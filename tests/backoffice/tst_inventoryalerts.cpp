/*
 * Checks the low-stock alerts from choosing products to acting on them. selectInventoryAlerts()
 * turns products into a sorted list with a status each, and the banner and the CSV export work
 * from that list alone, so their tests build alerts by hand. bulkRestock() takes product ids and
 * changes the database, so its tests use an InventoryShop and compare stock and adjustment rows
 * before and after.
 */
#include "backoffice/inventoryalerts.h"
#include "inventoryfixture.h"
#include "support/csvreader.h"
#include "support/testenv.h"

#include <QFile>
#include <QSqlQuery>
#include <QtTest>

class TestInventoryAlerts : public QObject
{
    Q_OBJECT

private slots:
    void statusByBounds_data();
    void statusByBounds();
    void bannerText_data();
    void bannerText();
    void largeCatalogueListsExactlyTheNeedyAndRestocksEachOnce();
    void restockOfAVanishedProductLeavesTheOthers();
    void exportKeepsGuardOnTextCellsOnly();
};

// The row names read reorder level / stock, the reverse of the columns. The rows fit a critical
// bound of one fifth of the reorder level: 25 gives 5, so 5 is critical and 6 low; 9 gives 1.8, so
// 1 is critical and 2 low. A reorder level of 0 keeps a product off the list even with nothing in
// stock.
void TestInventoryAlerts::statusByBounds_data()
{
    QTest::addColumn<int>("stock");
    QTest::addColumn<int>("reorder");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("status");

    QTest::newRow("25/5 critical") << 5 << 25 << true << int(InventoryStatus::Critical);
    QTest::newRow("25/6 low") << 6 << 25 << true << int(InventoryStatus::LowStock);
    QTest::newRow("9/1 critical") << 1 << 9 << true << int(InventoryStatus::Critical);
    QTest::newRow("9/2 low") << 2 << 9 << true << int(InventoryStatus::LowStock);
    QTest::newRow("at reorder level") << 20 << 20 << true << int(InventoryStatus::LowStock);
    QTest::newRow("above reorder level") << 21 << 20 << false << int(InventoryStatus::Healthy);
    QTest::newRow("out of stock") << 0 << 20 << true << int(InventoryStatus::OutOfStock);
    QTest::newRow("negative stock") << -3 << 10 << true << int(InventoryStatus::OutOfStock);
    QTest::newRow("no alerts wanted") << 0 << 0 << false << int(InventoryStatus::OutOfStock);
    QTest::newRow("no alerts wanted, some stock") << 3 << 0 << false << int(InventoryStatus::Healthy);
}

void TestInventoryAlerts::statusByBounds()
{
    QFETCH(int, stock);
    QFETCH(int, reorder);
    QFETCH(bool, listed);
    QFETCH(int, status);

    Product p;
    p.id = 7;
    p.name = QStringLiteral("Maize flour");
    p.stockQuantity = stock;
    p.reorderLevel = reorder;
    const QList<InventoryAlert> alerts = selectInventoryAlerts({p});
    QCOMPARE(alerts.size(), listed ? 1 : 0);
    // An unlisted product has no alert to read a status from, so in those rows the status column
    // is not compared.
    if (listed) {
        QCOMPARE(int(alerts.first().status), status);
        QCOMPARE(alerts.first().productId, 7);
    }
}

// Statuses are given as the enum's numbers, so renumbering InventoryStatus changes what these rows
// mean. The count in brackets takes critical and out-of-stock alerts together: 2, 3, 1 gives 2 of
// 3. It is left out when it would be 0.
void TestInventoryAlerts::bannerText_data()
{
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");

    QTest::newRow("none") << QList<int>{} << QStringLiteral("All inventory levels are healthy!")
                          << QStringLiteral("success");
    QTest::newRow("one low") << QList<int>{1} << QStringLiteral("1 product need attention")
                             << QStringLiteral("danger");
    QTest::newRow("one out") << QList<int>{3} << QStringLiteral("1 product need attention (1 CRITICAL)")
                             << QStringLiteral("danger");
    QTest::newRow("three, two critical") << QList<int>{2, 3, 1}
                                         << QStringLiteral("3 products need attention (2 CRITICAL)")
                                         << QStringLiteral("danger");
}

void TestInventoryAlerts::bannerText()
{
    QFETCH(QList<int>, statuses);
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QList<InventoryAlert> alerts;
    for (int s : statuses) {
        InventoryAlert a;
        a.status = InventoryStatus(s);
        alerts.append(a);
    }
    QCOMPARE(alertsBannerText(alerts), text);
    // The kind depends on whether there are alerts at all: a single low one is already "danger",
    // and only an empty list is "success".
    QCOMPARE(alertsBannerKind(alerts), kind);
}

void TestInventoryAlerts::largeCatalogueListsExactlyTheNeedyAndRestocksEachOnce()
{
    InventoryShop shop(QStringLiteral("Manager"), QStringLiteral("otieno"));
    // (stock, reorder, listed, urgent) cycled over 2,000 products.
    struct Case
    {
        int stock;
        int reorder;
        bool listed;
        bool urgent;
    };
    // Each round of eight has three urgent, two low and three unlisted products. 2,000 products
    // make 250 rounds, so 750 urgent and 500 low are expected, 1,250 alerts in all.
    const Case cases[] = {{5, 25, true, true},  {6, 25, true, false}, {1, 9, true, true},  {2, 9, true, false},
                          {21, 20, false, false}, {0, 20, true, true}, {0, 0, false, false}, {50, 10, false, false}};
    QSet<int> urgent;
    QSet<int> low;
    QHash<int, int> stockBefore;
    // One transaction holds all the inserts; without it each of the 2,000 would be a commit of its
    // own.
    QVERIFY(shop.db().connection().transaction());
    for (int i = 0; i < 2000; ++i) {
        const Case& c = cases[i % 8];
        // The number is padded to four digits, so i = 7 gives "Item 0007" and text order is the
        // same as creation order.
        const int id = shop.addProduct(QStringLiteral("Item %1").arg(i, 4, 10, QLatin1Char('0')), c.stock, c.reorder);
        QVERIFY(id > 0);
        stockBefore.insert(id, c.stock);
        if (c.listed)
            (c.urgent ? urgent : low).insert(id);
    }
    QVERIFY(shop.db().connection().commit());

    const QList<InventoryAlert> alerts = selectInventoryAlerts(shop.db().products()->getAllProducts());
    // With equal sizes and the membership check below, nothing is missing and nothing extra is
    // listed; the strict name order rules out a product listed twice.
    QCOMPARE(alerts.size(), urgent.size() + low.size());
    // Urgent ones first, then low ones, each in name order.
    for (qsizetype i = 0; i < alerts.size(); ++i) {
        // The first 750 places have to be urgent and the rest low. Critical and out-of-stock
        // products mix freely in the urgent part, sorted by name only.
        const bool shouldBeUrgent = i < urgent.size();
        QVERIFY2((shouldBeUrgent ? urgent : low).contains(alerts.at(i).productId), qPrintable(alerts.at(i).productName));
        // Neighbours are compared within one group. At the border, place 750 against 749, the
        // names start over and may go down.
        if (i > 0 && (i < urgent.size()) == ((i - 1) < urgent.size()))
            QVERIFY(alerts.at(i - 1).productName < alerts.at(i).productName);
    }

    QList<int> ids;
    for (const InventoryAlert& a : alerts)
        ids.append(a.productId);
    const BulkRestockResult result = bulkRestock(shop.db(), ids, 10, QStringLiteral("Bulk Restock"),
                                                 UserManager::instance()->getCurrentUsername());
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.restocked, int(ids.size()));
    QCOMPARE(result.total, int(ids.size()));
    QCOMPARE(shop.count(QStringLiteral("stock_adjustments")), int(ids.size()));
    // The same count with the conditions added means that each adjustment has the right user,
    // reason and quantities, not just that there are enough rows.
    QCOMPARE(shop.count(QStringLiteral("stock_adjustments"),
                        QStringLiteral("adjusted_by = 'otieno' AND reason = 'Bulk Restock' AND change_qty = 10 "
                                       "AND new_qty = old_qty + 10")),
             int(ids.size()));

    QSqlQuery q(QStringLiteral("SELECT id, stock_quantity FROM products"));
    while (q.next()) {
        const int id = q.value(0).toInt();
        // Goes over all products, so one that was not listed must still have its old stock: 5
        // becomes 15, while 21 stays 21.
        const int expected = stockBefore.value(id) + ((urgent.contains(id) || low.contains(id)) ? 10 : 0);
        QCOMPARE(q.value(1).toInt(), expected);
    }
}

void TestInventoryAlerts::restockOfAVanishedProductLeavesTheOthers()
{
    InventoryShop shop;
    const int a = shop.addProduct(QStringLiteral("Sugar 1kg"), 2);
    const int b = shop.addProduct(QStringLiteral("Salt 500g"), 1);
    // The unknown id stands between two real ones, so the restock of b shows that the work goes on
    // after a miss. The total counts the ids asked for, 3, and restocked those found, 2.
    const BulkRestockResult result = bulkRestock(shop.db(), {a, 99999, b}, 5, QStringLiteral("Bulk Restock"),
                                                 QStringLiteral("wambui"));
    QCOMPARE(result.restocked, 2);
    QCOMPARE(result.total, 3);
    QCOMPARE(shop.product(a).stockQuantity, 7);
    QCOMPARE(shop.product(b).stockQuantity, 6);
    // The missing product leaves no adjustment row either.
    QCOMPARE(shop.count(QStringLiteral("stock_adjustments")), 2);
}

void TestInventoryAlerts::exportKeepsGuardOnTextCellsOnly()
{
    InventoryAlert a;
    // One cell with quotes, a comma and a line break tests the CSV quoting, and its leading =
    // tests the guard against being read as a formula.
    a.productName = QStringLiteral("=HYPERLINK(\"x\"), big\nbag");
    a.category = QStringLiteral("-Dry goods");
    // A negative number also starts with a minus sign but must stay a plain number, without the
    // apostrophe that "-Dry goods" gets.
    a.currentStock = -2;
    a.reorderLevel = 10;
    a.status = InventoryStatus::OutOfStock;
    const QString path = TestEnv::newFolder() + QStringLiteral("/alerts.csv");
    QString error;
    QVERIFY2(exportAlertsCsv({a}, path, &error), qPrintable(error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The whole text is parsed at once, because splitting it by lines would cut the product name
    // in two. Two rows are left: the header and the alert.
    const QList<QStringList> rows = readCsv(QString::fromUtf8(f.readAll()));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0), (QStringList{QStringLiteral("Product Name"), QStringLiteral("Category"),
                                      QStringLiteral("Current Stock"), QStringLiteral("Reorder Level"),
                                      QStringLiteral("Status"), QStringLiteral("Action")}));
    QCOMPARE(rows.at(1), (QStringList{QStringLiteral("'=HYPERLINK(\"x\"), big\nbag"), QStringLiteral("'-Dry goods"),
                                      QStringLiteral("-2"), QStringLiteral("10"), QStringLiteral("Out of Stock"),
                                      QStringLiteral("URGENT: Restock immediately")}));
}

QUORVANE_TEST_MAIN(TestInventoryAlerts)
#include "tst_inventoryalerts.moc"
