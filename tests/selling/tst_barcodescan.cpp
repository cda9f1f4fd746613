/*
 * Runs addBarcodeToCart against a test database, an inventory manager and a cart, and checks both
 * the returned result and what the cart holds afterwards. Each test function builds its own Shop,
 * stores a product through add() and then scans, so no cart lines carry over between tests or data
 * rows. Two tests are data-driven: their _data slots fill the table that the matching slot fetches
 * one row at a time. The other two follow repeated additions of the same product.
 */
#include "data/database.h"
#include "data/productrepository.h"
#include "selling/barcodescan.h"
#include "selling/cartservice.h"
#include "selling/inventorymanager.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Rows fill this aggregate by position, as in {code, 5, -1, false}, so reordering the fields would
// change what the rows mean. Fields left out keep the defaults below.
struct StoredProduct
{
    QString barcode;
    int stock = 10;
    int taxRateBp = -1;
    bool active = true;
};

// A database with one product per row, priced 100.00 at cost 80.00.
struct Shop
{
    // Must stay declared before inventory, whose initializer calls t.db(); members are built in
    // declaration order.
    TestDatabase t;
    InventoryManager inventory{t.db()};
    CartService carts;

    // Returns the id of the stored product, or 0 if it could not be added. The id is read back by
    // barcode, so each product in one shop needs a distinct barcode.
    int add(const QString& name, const StoredProduct& wanted)
    {
        ProductRepository* repo = t->products();
        repo->ensureCategory(QStringLiteral("Drinks"));
        Product p;
        p.name = name;
        p.category = QStringLiteral("Drinks");
        p.costPrice = 8000;
        p.price = 10000;
        p.profitMargin = marginForPrice(p.price, p.costPrice);
        p.stockQuantity = wanted.stock;
        p.barcode = wanted.barcode;
        p.taxRateBp = wanted.taxRateBp;
        if (!repo->addProduct(p))
            return 0;
        const int id = repo->getProductByBarcode(wanted.barcode).id;
        // Deletion comes last because it needs the id found by the lookup above.
        if (!wanted.active)
            repo->deleteProduct(id);
        return id;
    }

    QList<CartItem> lines() { return carts.current()->items; }
};

} // namespace

// Lets QTest carry StoredProduct in a data column; it has to stand at global scope and before
// addColumn and QFETCH use the type.
Q_DECLARE_METATYPE(StoredProduct)

class TestBarcodeScan : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnv::clearSettings(); }
    void scanOutcomes_data();
    void scanOutcomes();
    void lineTakesTheProductAsScanned_data();
    void lineTakesTheProductAsScanned();
    void lastUnitCanBeScannedTwice();
    void scanOntoAClickedLineRaisesItsQuantity();
};

void TestBarcodeScan::scanOutcomes_data()
{
    QTest::addColumn<StoredProduct>("stored");
    QTest::addColumn<QString>("scanned");
    // In these rows 0 goes with an added line, 1 with no matching product, and 2 with a product
    // found but out of stock.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("productReturned");
    QTest::addColumn<int>("cartLines");

    const QString code = QStringLiteral("5901234123457");
    QTest::newRow("exact") << StoredProduct{code} << code << 0 << true << 1;
    QTest::newRow("spaces and line break") << StoredProduct{code} << QStringLiteral("  5901234123457\r\n") << 0
                                           << true << 1;
    QTest::newRow("unknown") << StoredProduct{code} << QStringLiteral("4006381333931") << 1 << false << 0;
    QTest::newRow("letter case differs") << StoredProduct{QStringLiteral("SKU-abc")} << QStringLiteral("SKU-ABC") << 1
                                         << false << 0;
    // The first 12 of the 13 digits, 590123412345, must not match by prefix.
    QTest::newRow("part of a code") << StoredProduct{code} << code.left(12) << 1 << false << 0;
    QTest::newRow("empty") << StoredProduct{code} << QStringLiteral("   ") << 1 << false << 0;
    QTest::newRow("no stock") << StoredProduct{code, 0} << code << 2 << true << 0;
    QTest::newRow("negative stock") << StoredProduct{code, -3} << code << 2 << true << 0;
    // A deleted product that still has stock is expected to be found and sold like an active one.
    QTest::newRow("deleted product with stock") << StoredProduct{code, 5, -1, false} << code << 0 << true << 1;
}

void TestBarcodeScan::scanOutcomes()
{
    QFETCH(StoredProduct, stored);
    QFETCH(QString, scanned);
    QFETCH(int, status);
    QFETCH(bool, productReturned);
    QFETCH(int, cartLines);

    Shop shop;
    const int id = shop.add(QStringLiteral("Soda"), stored);
    // A failed add gives 0, which would otherwise equal the id expected when no product is
    // returned.
    QVERIFY(id > 0);
    // Attached after the setup and just before the scan, so it counts only what the scan emits.
    QSignalSpy changed(&shop.carts, &CartService::cartContentChanged);

    const BarcodeAddResult r = addBarcodeToCart(scanned, shop.t.db(), shop.inventory, shop.carts);
    QCOMPARE(r.status, status);
    QCOMPARE(r.product.id, productReturned ? id : 0);
    if (productReturned)
        QCOMPARE(r.product.name, QStringLiteral("Soda"));
    QVERIFY(!r.merged);
    QCOMPARE(shop.lines().size(), cartLines);
    // The line count doubles as the signal count: one signal for an added line, none for a refused
    // scan.
    QCOMPARE(changed.count(), cartLines);
}

void TestBarcodeScan::lineTakesTheProductAsScanned_data()
{
    // The rate must reach the cart line unchanged: -1 stays -1 instead of being resolved to a
    // number, and 0 stays distinct from it.
    QTest::addColumn<int>("productRate");
    QTest::newRow("shop rate") << -1;
    QTest::newRow("zero rated") << 0;
    QTest::newRow("own rate") << 800;
}

void TestBarcodeScan::lineTakesTheProductAsScanned()
{
    QFETCH(int, productRate);
    Shop shop;
    const int id = shop.add(QStringLiteral("Juice"), {QStringLiteral("111"), 10, productRate});

    const BarcodeAddResult r = addBarcodeToCart(QStringLiteral("111"), shop.t.db(), shop.inventory, shop.carts);
    QCOMPARE(r.status, int(BarcodeAddResult::Added));
    QCOMPARE(shop.lines().size(), 1);
    const CartItem line = shop.lines().at(0);
    QCOMPARE(line.productId, id);
    QCOMPARE(line.productName, QStringLiteral("Juice"));
    QCOMPARE(line.price, Money(10000));
    QCOMPARE(line.costPrice, Money(8000));
    QCOMPARE(line.quantity, 1);
    QCOMPARE(line.category, QStringLiteral("Drinks"));
    QCOMPARE(line.taxRateBp, productRate);
}

void TestBarcodeScan::lastUnitCanBeScannedTwice()
{
    Shop shop;
    // With a stock of 1, the second scan still succeeds and brings the line to quantity 2.
    shop.add(QStringLiteral("Last"), {QStringLiteral("222"), 1});
    const BarcodeAddResult first = addBarcodeToCart(QStringLiteral("222"), shop.t.db(), shop.inventory, shop.carts);
    const BarcodeAddResult second = addBarcodeToCart(QStringLiteral("222"), shop.t.db(), shop.inventory, shop.carts);
    QCOMPARE(first.status, int(BarcodeAddResult::Added));
    QVERIFY(!first.merged);
    // The question is for one unit only, whatever the cart holds.
    QCOMPARE(second.status, int(BarcodeAddResult::Added));
    QVERIFY(second.merged);
    QCOMPARE(shop.lines().size(), 1);
    QCOMPARE(shop.lines().at(0).quantity, 2);
}

void TestBarcodeScan::scanOntoAClickedLineRaisesItsQuantity()
{
    Shop shop;
    const int id = shop.add(QStringLiteral("Water"), {QStringLiteral("333")});
    CartItem clicked;
    clicked.productId = id;
    clicked.productName = QStringLiteral("Water");
    // Differs from the stored 10000, so the price check at the end shows that merging keeps the
    // line's own price.
    clicked.price = 9000; // as the card showed it
    clicked.costPrice = 8000;
    clicked.quantity = 2;
    // The stored product has -1, so a merge that overwrote the rate would be noticed.
    clicked.taxRateBp = 0;
    shop.carts.addItem(clicked);

    const BarcodeAddResult r = addBarcodeToCart(QStringLiteral("333"), shop.t.db(), shop.inventory, shop.carts);
    QCOMPARE(r.status, int(BarcodeAddResult::Added));
    QVERIFY(r.merged);
    QCOMPARE(shop.lines().size(), 1);
    // The 2 clicked units plus 1 scanned.
    QCOMPARE(shop.lines().at(0).quantity, 3);
    QCOMPARE(shop.lines().at(0).price, Money(9000));
    QCOMPARE(shop.lines().at(0).taxRateBp, 0);
}

QUORVANE_TEST_MAIN(TestBarcodeScan)
#include "tst_barcodescan.moc"
