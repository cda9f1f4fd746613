/*
 * Checks the figures computed from a product list: stock value at price and at cost, average
 * stock, counts by status, and the fast and slow movers. All the tests feed hand-made products to
 * computeInventoryFigures(), with no database, and compare with results worked out by hand. The
 * movers are compared as the text that moversText() makes of them.
 */
#include "backoffice/inventoryanalytics.h"
#include "support/testenv.h"

#include <QtTest>
#include <limits>

namespace {

// Amounts are in minor units, so 1250 is 12.50. Most tests keep the default reorder level of 20,
// on which the expected statuses depend.
Product item(const QString& name, int stock, Money price, Money cost = 0, int reorder = 20)
{
    Product p;
    p.name = name;
    p.stockQuantity = stock;
    p.price = price;
    p.costPrice = cost;
    p.reorderLevel = reorder;
    return p;
}

} // namespace

class TestInventoryAnalytics : public QObject
{
    Q_OBJECT

private slots:
    void handComputedFixture();
    void averageTruncatesTowardZero_data();
    void averageTruncatesTowardZero();
    void movers_data();
    void movers();
    void valuesSaturate();
};

void TestInventoryAnalytics::handComputedFixture()
{
    // 3 x 12.50 + 1 x 0.99 = 38.49 at price; 3 x 10.00 + 1 x 0.50 = 30.50 at cost.
    // Stocks 3 (critical at reorder 20), 1 (critical), 0 (out), 50 (healthy), 15 (low).
    const QList<Product> products{item(QStringLiteral("A"), 3, 1250, 1000),
                                  item(QStringLiteral("B"), 1, 99, 50),
                                  item(QStringLiteral("C"), 0, 500, 400),
                                  item(QStringLiteral("D"), 50, 0, 0),
                                  item(QStringLiteral("E"), 15, 0, 0)};
    const InventoryFigures f = computeInventoryFigures(products);
    QCOMPARE(f.products, 5);
    QCOMPARE(f.valueAtPrice, Money(3849));
    QCOMPARE(f.valueAtCost, Money(3050));
    QCOMPARE(f.averageStock, 13); // 69 / 5
    QCOMPARE(f.healthy, 1);
    QCOMPARE(f.low, 1);
    QCOMPARE(f.critical, 2);
    QCOMPARE(f.out, 1);

    // An empty list has nothing to divide by; the average has to come out as 0.
    const InventoryFigures none = computeInventoryFigures({});
    QCOMPARE(none.averageStock, 0);
    QCOMPARE(none.valueAtPrice, Money(0));
    QCOMPARE(moversText(none.fastMovers), QStringLiteral("No data available"));
}

// -5 and 2 add up to -3, and half of that is -1.5, cut to -1 where rounding down would give -2. In
// the last row the sum is 4,000,000,000, more than an int holds, so it has to be added up in a
// wider type.
void TestInventoryAnalytics::averageTruncatesTowardZero_data()
{
    QTest::addColumn<QList<int>>("stocks");
    QTest::addColumn<int>("average");
    QTest::newRow("1 and 2") << QList<int>{1, 2} << 1;
    QTest::newRow("-5 and 2") << QList<int>{-5, 2} << -1;
    QTest::newRow("large stocks do not overflow") << QList<int>{2000000000, 2000000000} << 2000000000;
}

void TestInventoryAnalytics::averageTruncatesTowardZero()
{
    QFETCH(QList<int>, stocks);
    QFETCH(int, average);
    QList<Product> products;
    for (int s : stocks)
        products << item(QStringLiteral("x"), s, 100);
    QCOMPARE(computeInventoryFigures(products).averageStock, average);
}

// Fast movers are the low or critical ones among the first five; healthy B and sold-out D are
// passed over. For the slow ones the list is read from its end, which puts C before B; a stock of
// 81 counts as slow and 80 does not.
void TestInventoryAnalytics::movers_data()
{
    QTest::addColumn<QList<int>>("stocks"); // reorder level 20 each
    QTest::addColumn<QString>("fast");
    QTest::addColumn<QString>("slow");
    // A low, B healthy, C critical, D out, E low, F critical (sixth, not looked at).
    QTest::newRow("first five only") << QList<int>{10, 50, 2, 0, 12, 3} << QStringLiteral("• A\n• C\n• E")
                                     << QStringLiteral("No data available");
    // X, Y, Z last: 100, 81, 80 -> Y then X.
    QTest::newRow("slow from the end") << QList<int>{30, 100, 81, 80} << QStringLiteral("No data available")
                                       << QStringLiteral("• C\n• B");
}

void TestInventoryAnalytics::movers()
{
    QFETCH(QList<int>, stocks);
    QFETCH(QString, fast);
    QFETCH(QString, slow);
    QList<Product> products;
    // Products are named A, B, C and so on by position, so the letters in the expected texts point
    // to places in the stock list.
    for (qsizetype i = 0; i < stocks.size(); ++i)
        products << item(QString(QChar(u'A' + int(i))), stocks.at(i), 100);
    const InventoryFigures f = computeInventoryFigures(products);
    QCOMPARE(moversText(f.fastMovers), fast);
    QCOMPARE(moversText(f.slowMovers), slow);
}

// 3 times half the maximum does not fit, so that product's value stops at the maximum. The second
// product then takes off 10, as negative stock counts as negative value. The result shows that the
// limit applies at each step: a limit put on the final sum alone would give the maximum itself.
void TestInventoryAnalytics::valuesSaturate()
{
    const Money big = std::numeric_limits<Money>::max() / 2;
    const InventoryFigures f = computeInventoryFigures({item(QStringLiteral("A"), 3, big), item(QStringLiteral("B"), -1, 10)});
    QCOMPARE(f.valueAtPrice, std::numeric_limits<Money>::max() - 10);
}

QUORVANE_TEST_MAIN(TestInventoryAnalytics)
#include "tst_inventoryanalytics.moc"
