/*
 * Checks ProductRepository against a real SQLite database. Every test builds its own TestDatabase,
 * writes through the repository and then looks at the outcome from two sides, through the
 * repository's reads and through raw SQL for what those reads cannot show, such as NULL columns
 * and row counts. Failures are provoked with broken constraints, aborting triggers or a renamed
 * table, so the error paths run in the database itself. Products refer to a category row by
 * foreign key, so a category has to exist before a product that names it is written.
 */
#include "data/database.h"
#include "data/productrepository.h"
#include "data/productsnapshot.h"
#include "support/rawsql.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

namespace {

using RawSql::exec;
using RawSql::scalar;

// The price stays unset because the repository works it out from cost and margin, here 1000 plus
// 50 % = 1500. Many tests count on the stock of 10, so changing that default breaks their expected
// figures. Without a barcode argument the product carries a null string, which is stored as NULL.
Product makeProduct(const QString& name, const QString& category = QStringLiteral("Drinks"),
                    const QString& barcode = QString())
{
    Product p;
    p.name = name;
    p.category = category;
    p.costPrice = 1000;
    p.profitMargin = 50.0;
    p.stockQuantity = 10;
    p.barcode = barcode;
    return p;
}

// Adds the product (and its category) and reads it back by name.
Product addAndRead(ProductRepository* repo, const Product& p)
{
    // Has to come first: addProduct with a category that is not in the table fails on the foreign
    // key. Repeated calls for one category do no harm, so callers can add several products to it.
    repo->ensureCategory(p.category);
    if (!repo->addProduct(p))
        return Product();
    // Takes the highest id as the row just added, so two products of the same name cannot be mixed
    // up, but nothing else may insert products in between. If the insert failed, the caller gets a
    // default Product with id 0 instead.
    const int id = scalar(QStringLiteral("SELECT MAX(id) FROM products")).toInt();
    return repo->getProductById(id);
}

// Makes every statement of the given kind on a table fail with `message`.
void freeze(const QString& table, const QString& event, const QString& message)
{
    // ABORT undoes the statement that fired the trigger and hands the message to the caller as the
    // error text. SQLite triggers fire per row, so a statement that matches no row still succeeds.
    // The message is pasted between single quotes and must not contain one. A failed QVERIFY in
    // here only leaves this helper; the calling test runs on, though it is marked as failed.
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER frozen_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, '%3'); END")
                     .arg(table, event, message)));
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it runs
// before the slot of the same name without the ending and fills the table whose rows that test
// then fetches one at a time.
class TestProductRepository : public QObject
{
    Q_OBJECT

private slots:
    void storedPriceComesFromCostAndMargin_data();
    void storedPriceComesFromCostAndMargin();
    void unknownIdGivesDefaultRecord();
    void taxRateNullMeansShopRate_data();
    void taxRateNullMeansShopRate();
    void updateOverwritesEveryColumn();
    void deletedProductStaysFindable();
    void productsWithoutBarcodeCoexist();
    void writeFailuresKeepDatabaseMessage_data();
    void writeFailuresKeepDatabaseMessage();
    void stockMovesLeaveErrorTextAlone();
    void ensureCategoryIsIdempotent();
    void categoriesComeFromActiveProducts();
    void failedReadIsToldFromEmptyCatalogue();
    void snapshotReadsOnItsOwnConnection();
    void stockAdjustmentRecordsWhoAndWhy();
    void stockAdjustmentRefusals_data();
    void stockAdjustmentRefusals();
    void stockHistoryNewestFirst();
    void relativeAndAbsoluteStockMoves();
    void adjustStockWithLogIsAllOrNothing();
    void stockValuationListsActiveProducts();
    void lookupsSeeWhatAnotherConnectionCommitted();
    void lookupsRecoverAfterTheConnectionReopens();
    void activeStockComesInIdOrder();
};

// Amounts are whole numbers of the smallest money unit. Wherever there is a cost, the given price
// must be ignored, which is why some rows pass a misleading one such as 5000 or 9999.
void TestProductRepository::storedPriceComesFromCostAndMargin_data()
{
    QTest::addColumn<bool>("viaUpdate");
    QTest::addColumn<qint64>("cost");
    QTest::addColumn<double>("margin");
    QTest::addColumn<qint64>("givenPrice");
    QTest::addColumn<qint64>("storedPrice");
    QTest::addColumn<double>("storedMargin");

    // Each case goes through both addProduct and updateProduct, so the two cannot drift apart in
    // how they work out the price.
    for (bool update : {false, true}) {
        const char* how = update ? "update" : "add";
        // 1002 plus 25 % is 1252.5, stored as 1253. The LL suffixes are needed: Qt Test checks
        // each value against the type of its column, and a plain int does not match qint64. addRow
        // formats its name like printf, so a literal percent sign is written twice.
        QTest::addRow("%s: half rounds away from zero", how) << update << 1002LL << 25.0 << 5000LL << 1253LL << 25.0;
        // 0.50 at 15% is exactly 0.575; 1.15 as a double is a hair below it.
        QTest::addRow("%s: exact half at 15%%", how) << update << 50LL << 15.0 << 0LL << 58LL << 15.0;
        // 170 at 15 % is 195.5 and has to become 196. Multiplying by the double nearest to 1.15
        // can land just under the half and round down to 195.
        QTest::addRow("%s: another half at 15%%", how) << update << 170LL << 15.0 << 0LL << 196LL << 15.0;
        // A margin of zero is a real margin, not a missing one: the price becomes the cost, 1000,
        // and the given 9999 is dropped.
        QTest::addRow("%s: zero margin", how) << update << 1000LL << 0.0 << 9999LL << 1000LL << 0.0;
        // 333 at 33.3 % is 443.889, so this is plain rounding to 444 with no half involved.
        QTest::addRow("%s: fractional margin", how) << update << 333LL << 33.3 << 0LL << 444LL << 33.3;
        // 37.50 at 12.04 % is exactly 42.015; 25.00 at 0.46 % exactly 25.115.
        QTest::addRow("%s: half at 12.04%%", how) << update << 3750LL << 12.04 << 0LL << 4202LL << 12.04;
        // In whole units this is 2511.5, which must give 2512.
        QTest::addRow("%s: half at 0.46%%", how) << update << 2500LL << 0.46 << 0LL << 2512LL << 0.46;
        // A margin worked back from a price (300 / 7 %) gives that price again.
        QTest::addRow("%s: margin of a price", how)
            << update << 7000000000LL << marginForPrice(10000000000LL, 7000000000LL) << 0LL << 10000000000LL
            << marginForPrice(10000000000LL, 7000000000LL);
        // 10.00 less 35.65 % is exactly 6.435.
        QTest::addRow("%s: half below cost", how) << update << 1000LL << -35.65 << 0LL << 644LL << -35.65;
        // A product without a cost keeps its own selling price.
        QTest::addRow("%s: no cost keeps given price", how) << update << 0LL << 40.0 << 1500LL << 1500LL << 0.0;
    }
}

// For an update the product is first stored with the default figures and then changed, so the
// expected price can only come from the update. For an add the changed figures go straight into
// the insert.
void TestProductRepository::storedPriceComesFromCostAndMargin()
{
    QFETCH(bool, viaUpdate);
    QFETCH(qint64, cost);
    QFETCH(double, margin);
    QFETCH(qint64, givenPrice);
    QFETCH(qint64, storedPrice);
    QFETCH(double, storedMargin);

    TestDatabase t;
    ProductRepository* repo = t->products();
    Product p = makeProduct(QStringLiteral("Soda"));
    // The read-back copy carries the id that updateProduct needs to find the row.
    if (viaUpdate)
        p = addAndRead(repo, p);
    p.costPrice = cost;
    p.profitMargin = margin;
    p.price = givenPrice;
    Product back;
    if (viaUpdate) {
        QVERIFY2(repo->updateProduct(p), qPrintable(repo->getLastError()));
        back = repo->getProductById(p.id);
    } else {
        back = addAndRead(repo, p);
    }
    QCOMPARE(back.price, storedPrice);
    QCOMPARE(back.costPrice, cost);
    // QCOMPARE allows doubles a tiny relative difference, so 33.3 need not match bit for bit.
    // Against an expected 0.0 that tolerance vanishes, and the margin of a product without a cost
    // must be exactly zero.
    QCOMPARE(back.profitMargin, storedMargin);
}

// A read by id has no separate failure signal: a missing product comes back as a default record,
// and id 0 is the mark to test for.
void TestProductRepository::unknownIdGivesDefaultRecord()
{
    TestDatabase t;
    const Product p = t->products()->getProductById(4242);
    QCOMPARE(p.id, 0);
    QVERIFY(p.name.isEmpty());
    // The default record counts as active, so isActive cannot be used to tell whether a product
    // was found.
    QVERIFY(p.isActive);
    QCOMPARE(p.reorderLevel, 20);
    QCOMPARE(p.taxRateBp, -1);
    // A missing product also reads as stock 0, the same as one that is sold out. stockLevel has a
    // found flag for callers that must tell the two apart.
    QCOMPARE(t->products()->getStock(4242), 0);
}

void TestProductRepository::taxRateNullMeansShopRate_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<bool>("storedNull");
    QTest::addColumn<int>("readBack");

    QTest::newRow("shop rate") << -1 << true << -1;
    // Any negative rate is written as NULL, so the original number is lost: -7 goes in and -1
    // comes out.
    QTest::newRow("any negative") << -7 << true << -1;
    // Zero is a rate of its own and must not slip into NULL, or a zero-rated product would be
    // taxed at the shop rate.
    QTest::newRow("zero rated") << 0 << false << 0;
    QTest::newRow("16 percent") << 1600 << false << 1600;
}

void TestProductRepository::taxRateNullMeansShopRate()
{
    QFETCH(int, written);
    QFETCH(bool, storedNull);
    QFETCH(int, readBack);

    TestDatabase t;
    Product p = makeProduct(QStringLiteral("Bread"));
    p.taxRateBp = written;
    const Product back = addAndRead(t->products(), p);
    // Asks the column directly, because the value read back is -1 whether the row holds NULL or a
    // literal -1.
    QCOMPARE(scalar(QStringLiteral("SELECT tax_rate_bp IS NULL FROM products WHERE id = %1").arg(back.id)).toBool(),
             storedNull);
    QCOMPARE(back.taxRateBp, readBack);
}

void TestProductRepository::updateOverwritesEveryColumn()
{
    TestDatabase t;
    ProductRepository* repo = t->products();
    Product p = addAndRead(repo, makeProduct(QStringLiteral("Tea"), QStringLiteral("Drinks"), QStringLiteral("111")));
    // The new category must exist before the update, or the foreign key rejects the whole
    // statement.
    QVERIFY(repo->ensureCategory(QStringLiteral("Food")));
    p.name = QStringLiteral("Green Tea");
    p.category = QStringLiteral("Food");
    p.stockQuantity = 3;
    p.reorderLevel = 7;
    // A null barcode in the record clears the stored one; it does not mean "leave as it is".
    // updateProduct writes the whole record, so callers should start from one they have read.
    p.barcode = QString();
    p.isActive = false;
    p.taxRateBp = 800;
    QVERIFY(repo->updateProduct(p));
    const Product back = repo->getProductById(p.id);
    QCOMPARE(back.name, QStringLiteral("Green Tea"));
    QCOMPARE(back.category, QStringLiteral("Food"));
    QCOMPARE(back.stockQuantity, 3);
    QCOMPARE(back.reorderLevel, 7);
    QVERIFY(back.barcode.isEmpty());
    QVERIFY(!back.isActive);
    QCOMPARE(back.taxRateBp, 800);

    // An update of an id that matches nothing still succeeds.
    p.id = 9999;
    // The result says that the statement ran, not that a row changed. A caller that needs to know
    // whether the product exists has to read it.
    QVERIFY(repo->updateProduct(p));
}

// Deleting only marks the row inactive. Lists, categories and valuation leave it out, while
// lookups by id and by barcode still return it with its name.
void TestProductRepository::deletedProductStaysFindable()
{
    TestDatabase t;
    ProductRepository* repo = t->products();
    const Product kept = addAndRead(repo, makeProduct(QStringLiteral("Milk"), QStringLiteral("Dairy"), QStringLiteral("A1")));
    const Product gone = addAndRead(repo, makeProduct(QStringLiteral("Cake"), QStringLiteral("Bakery"), QStringLiteral("B2")));

    QVERIFY(repo->deleteProduct(gone.id));

    QCOMPARE(repo->getAllProducts().size(), 1);
    QCOMPARE(repo->getAllProducts().first().id, kept.id);
    // Bakery drops out because its one product is inactive, not because the category row was
    // removed.
    QCOMPARE(repo->getAllCategories(), QStringList{QStringLiteral("Dairy")});
    QVERIFY(repo->getProductsByCategory(QStringLiteral("Bakery")).isEmpty());
    QCOMPARE(repo->getStockValuation().size(), 1);

    const Product byId = repo->getProductById(gone.id);
    QCOMPARE(byId.name, QStringLiteral("Cake"));
    QVERIFY(!byId.isActive);
    // A barcode lookup can hand back a deleted product, so the caller has to check isActive before
    // using it.
    const Product byBarcode = repo->getProductByBarcode(QStringLiteral("B2"));
    QCOMPARE(byBarcode.id, gone.id);
    QVERIFY(!byBarcode.isActive);
    // Both rows are still in the table.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM products")).toInt(), 2);
}

// An empty barcode must be stored as NULL. SQLite lets a UNIQUE column hold any number of NULLs
// but only one empty string, so storing the text as given would make the second product fail.
void TestProductRepository::productsWithoutBarcodeCoexist()
{
    TestDatabase t;
    ProductRepository* repo = t->products();
    QVERIFY(repo->ensureCategory(QStringLiteral("Drinks")));
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        QVERIFY2(repo->addProduct(makeProduct(name, QStringLiteral("Drinks"), QLatin1String(""))),
                 qPrintable(repo->getLastError()));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE barcode IS NULL")).toInt(), 3);
    // Neither a null nor an empty barcode may match, even though three products without a barcode
    // exist; otherwise an empty input would pick one of them.
    QCOMPARE(repo->getProductByBarcode(QString()).id, 0);
    QCOMPARE(repo->getProductByBarcode(QLatin1String("")).id, 0);

    // The lookup is exact: no trimming.
    QVERIFY(repo->addProduct(makeProduct(QStringLiteral("D"), QStringLiteral("Drinks"), QStringLiteral("500"))));
    QCOMPARE(repo->getProductByBarcode(QStringLiteral(" 500")).id, 0);
    QVERIFY(repo->getProductByBarcode(QStringLiteral("500")).id > 0);
}

// The operation names are matched as strings in the test body, so a new row here also needs a
// branch there.
void TestProductRepository::writeFailuresKeepDatabaseMessage_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("message");

    QTest::newRow("add with unknown category") << "addUnknownCategory" << "FOREIGN KEY constraint failed";
    QTest::newRow("add with taken barcode") << "addTakenBarcode" << "UNIQUE constraint failed: products.barcode";
    QTest::newRow("update with unknown category") << "updateUnknownCategory" << "FOREIGN KEY constraint failed";
    QTest::newRow("update with taken barcode") << "updateTakenBarcode" << "UNIQUE constraint failed: products.barcode";
    // In the frozen rows the message serves twice: as the text the trigger raises and as the text
    // getLastError must return.
    QTest::newRow("delete refused") << "delete" << "products frozen";
    QTest::newRow("category refused") << "category" << "categories frozen";
    QTest::newRow("reorder level refused") << "reorder" << "products frozen";
    // Cost 1000 at -150 % would give a price of -500, and at -101 % a price of -10. The text names
    // the margin and the product.
    QTest::newRow("add with a margin below -100%") << "addNegativeMargin"
                                                   << "A margin of -150% would make the price of X negative";
    QTest::newRow("update with a margin below -100%") << "updateNegativeMargin"
                                                      << "A margin of -101% would make the price of Second negative";
}

// For every way a write can fail, the call must return false, getLastError must hold the expected
// text, and the products table must be as it was.
void TestProductRepository::writeFailuresKeepDatabaseMessage()
{
    QFETCH(QString, operation);
    QFETCH(QString, message);

    TestDatabase t;
    ProductRepository* repo = t->products();
    const Product first = addAndRead(repo, makeProduct(QStringLiteral("First"), QStringLiteral("Drinks"), QStringLiteral("123")));
    Product second = addAndRead(repo, makeProduct(QStringLiteral("Second"), QStringLiteral("Drinks"), QStringLiteral("456")));
    QVERIFY(first.id > 0 && second.id > 0);
    // Packs the columns of all products into one string so that a single comparison covers them.
    // IFNULL matters because joining a NULL makes the whole row's text NULL, and group_concat
    // skips NULLs, so that product would vanish from the comparison.
    const QString before = scalar(QStringLiteral("SELECT group_concat(name || '/' || category || '/' || "
                                                 "IFNULL(barcode, '-') || '/' || is_active || '/' || reorder_level) "
                                                 "FROM products"))
                               .toString();

    // Starts as true so that an operation name that matches no branch fails the test instead of
    // passing unnoticed.
    bool ok = true;
    if (operation == QLatin1String("addUnknownCategory")) {
        ok = repo->addProduct(makeProduct(QStringLiteral("X"), QStringLiteral("Nowhere")));
    } else if (operation == QLatin1String("addTakenBarcode")) {
        ok = repo->addProduct(makeProduct(QStringLiteral("X"), QStringLiteral("Drinks"), QStringLiteral("123")));
    } else if (operation == QLatin1String("updateUnknownCategory")) {
        second.category = QStringLiteral("Nowhere");
        ok = repo->updateProduct(second);
    } else if (operation == QLatin1String("updateTakenBarcode")) {
        // 123 already belongs to the first product.
        second.barcode = QStringLiteral("123");
        ok = repo->updateProduct(second);
    } else if (operation == QLatin1String("delete")) {
        // The trigger sits on UPDATE, not DELETE, because deleteProduct works by updating the row.
        freeze(QStringLiteral("products"), QStringLiteral("UPDATE"), message);
        ok = repo->deleteProduct(first.id);
    } else if (operation == QLatin1String("category")) {
        freeze(QStringLiteral("categories"), QStringLiteral("INSERT"), message);
        // Uses a name that is not in the table yet, so there is a row to insert and the trigger
        // has something to fire on.
        ok = repo->ensureCategory(QStringLiteral("Brand New"));
    } else if (operation == QLatin1String("addNegativeMargin")) {
        Product p = makeProduct(QStringLiteral("X"), QStringLiteral("Drinks"));
        p.costPrice = 1000;
        p.profitMargin = -150;
        ok = repo->addProduct(p);
    } else if (operation == QLatin1String("updateNegativeMargin")) {
        second.costPrice = 1000;
        second.profitMargin = -101;
        ok = repo->updateProduct(second);
    } else if (operation == QLatin1String("reorder")) {
        freeze(QStringLiteral("products"), QStringLiteral("UPDATE"), message);
        ok = repo->setReorderLevel(first.id, 3);
    }
    QVERIFY(!ok);
    // The comparison is exact: the text must arrive with no prefix or suffix added.
    QCOMPARE(repo->getLastError(), message);
    const QString after = scalar(QStringLiteral("SELECT group_concat(name || '/' || category || '/' || "
                                                "IFNULL(barcode, '-') || '/' || is_active || '/' || reorder_level) "
                                                "FROM products"))
                              .toString();
    QCOMPARE(after, before);

    // A later success does not clear the text.
    QVERIFY(repo->getAllProducts().size() == 2);
    // The text therefore means something only right after a call that returned false and is known
    // to set it.
    QCOMPARE(repo->getLastError(), message);
}

// The stock calls report failure through their return value alone. After one of them fails,
// getLastError may still hold the text of an older, unrelated failure, so it must not be shown as
// the reason.
void TestProductRepository::stockMovesLeaveErrorTextAlone()
{
    TestDatabase t;
    ProductRepository* repo = t->products();
    const Product p = addAndRead(repo, makeProduct(QStringLiteral("Juice")));
    // Puts a known error text in place; without it, the comparison at the end could not tell an
    // untouched text from one that was never set.
    QVERIFY(!repo->addProduct(makeProduct(QStringLiteral("X"), QStringLiteral("Nowhere"))));
    const QString earlier = repo->getLastError();
    QVERIFY(!earlier.isEmpty());

    freeze(QStringLiteral("products"), QStringLiteral("UPDATE"), QStringLiteral("stock frozen"));
    QVERIFY(!repo->updateStock(p.id, 5));
    QVERIFY(!repo->increaseStock(p.id, 5));
    QVERIFY(!repo->decreaseStock(p.id, 5));
    // This one is refused because product 9999 does not exist; the trigger on products plays no
    // part in it.
    QVERIFY(!repo->logStockAdjustment(9999, QStringLiteral("Ghost"), 1, 2, QStringLiteral("r"), QStringLiteral("me")));
    QCOMPARE(repo->getLastError(), earlier);
    QCOMPARE(repo->getStock(p.id), 10);
}

// The second call must return true as well, not just leave the row alone, so that callers can ask
// for a category before each insert without checking first.
void TestProductRepository::ensureCategoryIsIdempotent()
{
    TestDatabase t;
    QVERIFY(t->products()->ensureCategory(QStringLiteral("Snacks")));
    QVERIFY(t->products()->ensureCategory(QStringLiteral("Snacks")));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM categories WHERE name = 'Snacks'")).toInt(), 1);
}

// The list is built from the products in use, not from the categories table: Unused is left out,
// Alpha appears once despite its two products, and the names come sorted although Zeta was added
// first.
void TestProductRepository::categoriesComeFromActiveProducts()
{
    TestDatabase t;
    ProductRepository* repo = t->products();
    QVERIFY(repo->ensureCategory(QStringLiteral("Unused")));
    addAndRead(repo, makeProduct(QStringLiteral("Z"), QStringLiteral("Zeta")));
    addAndRead(repo, makeProduct(QStringLiteral("A"), QStringLiteral("Alpha")));
    addAndRead(repo, makeProduct(QStringLiteral("B"), QStringLiteral("Alpha")));
    QCOMPARE(repo->getAllCategories(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Zeta")}));
}

// An empty list alone does not say whether there are no products or the read failed; the ok
// argument tells them apart.
void TestProductRepository::failedReadIsToldFromEmptyCatalogue()
{
    TestDatabase t;
    ProductRepository* repo = t->products();
    // Starts as false, so the first check passes only if the call really writes the flag.
    bool ok = false;
    QVERIFY(repo->getAllProducts(&ok).isEmpty());
    QVERIFY(ok);
    addAndRead(repo, makeProduct(QStringLiteral("Tea")));
    // Without its table the query cannot run, while the connection itself stays open. The moved
    // table holds a product, so the empty list that follows comes from the failure alone.
    QVERIFY(exec(QStringLiteral("ALTER TABLE products RENAME TO products_moved")));
    QVERIFY(repo->getAllProducts(&ok).isEmpty());
    QVERIFY(!ok);
    QCOMPARE(readActiveProducts(t.path()).ok, false);
}

// Qt allows an SQL connection to be used only in the thread that created it. The snapshot runs on
// a worker thread, so it is given the database path and opens a connection of its own.
void TestProductRepository::snapshotReadsOnItsOwnConnection()
{
    TestDatabase t;
    ProductRepository* repo = t->products();
    addAndRead(repo, makeProduct(QStringLiteral("Tea")));
    Product retired = addAndRead(repo, makeProduct(QStringLiteral("Rice")));
    retired.isActive = false;
    QVERIFY(repo->updateProduct(retired));
    addAndRead(repo, makeProduct(QStringLiteral("Bread")));

    // result() blocks until the worker has finished, so the checks below see a complete snapshot.
    const ProductSnapshot snapshot = QtConcurrent::run(readActiveProducts, t.path()).result();
    QVERIFY(snapshot.ok);
    QStringList names;
    for (const Product& p : snapshot.products)
        names << p.name;
    // Rice is missing because it is inactive, and Bread comes before Tea although it was added
    // later: the snapshot is sorted by name.
    QCOMPARE(names, (QStringList{QStringLiteral("Bread"), QStringLiteral("Tea")}));
    QCOMPARE(snapshot.products.first().id, repo->getAllProducts().first().id);
    // Its connection is gone again; the till's own one is untouched.
    QCOMPARE(QSqlDatabase::connectionNames().filter(QStringLiteral("productSnapshot")).size(), 0);
    QVERIFY(t->connection().isOpen());
}

void TestProductRepository::stockAdjustmentRecordsWhoAndWhy()
{
    TestDatabase t;
    ProductRepository* repo = t->products();
    const Product p = addAndRead(repo, makeProduct(QStringLiteral("Rice")));
    QVERIFY(repo->logStockAdjustment(p.id, QStringLiteral("Rice"), 10, 7, QStringLiteral("Damaged"), QStringLiteral("alice")));
    const QList<Database::StockAdjustment> history = repo->getStockHistory(p.id, 10);
    QCOMPARE(history.size(), 1);
    const Database::StockAdjustment& a = history.first();
    QCOMPARE(a.productId, p.id);
    QCOMPARE(a.productName, QStringLiteral("Rice"));
    // The change is worked out from the two quantities as new minus old, 7 - 10 = -3; the caller
    // does not pass it.
    QCOMPARE(a.changeQty, -3);
    QCOMPARE(a.oldQty, 10);
    QCOMPARE(a.newQty, 7);
    QCOMPARE(a.reason, QStringLiteral("Damaged"));
    QCOMPARE(a.adjustedBy, QStringLiteral("alice"));
    // This form, with the year first and fixed widths, sorts as text in order of time. It resolves
    // no finer than a second.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(a.adjustedAt).hasMatch(),
             qPrintable(a.adjustedAt));
    // Logging moves no stock.
    QCOMPARE(repo->getStock(p.id), 10);
}

// Each row has a single bad value, so a refusal can be put down to it. QString() is a null string,
// which Qt keeps apart from an empty one.
void TestProductRepository::stockAdjustmentRefusals_data()
{
    QTest::addColumn<bool>("unknownProduct");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("by");

    const QString text = QStringLiteral("x");
    QTest::newRow("unknown product") << true << text << text << text;
    QTest::newRow("null name") << false << QString() << text << text;
    QTest::newRow("null reason") << false << text << QString() << text;
    QTest::newRow("null person") << false << text << text << QString();
}

void TestProductRepository::stockAdjustmentRefusals()
{
    QFETCH(bool, unknownProduct);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QFETCH(QString, by);

    TestDatabase t;
    const Product p = addAndRead(t->products(), makeProduct(QStringLiteral("Salt")));
    // The test stores a single product, so its id plus 100 matches none.
    QVERIFY(!t->products()->logStockAdjustment(unknownProduct ? p.id + 100 : p.id, name, 1, 2, reason, by));
    // A refused entry must leave no row behind.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM stock_adjustments")).toInt(), 0);
}

// Eight entries take the stock from 0 to 8. They are usually written within the same second, so
// the time stamp cannot separate them and the later entry has to win the tie.
void TestProductRepository::stockHistoryNewestFirst()
{
    TestDatabase t;
    ProductRepository* repo = t->products();
    const Product p = addAndRead(repo, makeProduct(QStringLiteral("Oil")));
    const Product other = addAndRead(repo, makeProduct(QStringLiteral("Other")));
    for (int i = 1; i <= 8; ++i)
        QVERIFY(repo->logStockAdjustment(p.id, p.name, i - 1, i, QStringLiteral("step %1").arg(i), QStringLiteral("bob")));
    // The entry of another product is the last one written; if the history were not limited to the
    // product asked for, 99 would lead the list.
    QVERIFY(repo->logStockAdjustment(other.id, other.name, 0, 99, QStringLiteral("other"), QStringLiteral("bob")));
    // Two movements an hour apart: the time stamp orders first.
    QVERIFY(exec(QStringLiteral("UPDATE stock_adjustments SET adjusted_at = datetime(adjusted_at, '-1 hour') "
                                "WHERE new_qty = 8")));

    const QList<Database::StockAdjustment> newest = repo->getStockHistory(p.id, 5);
    QList<int> order;
    for (const auto& a : newest)
        order << a.newQty;
    // Step 8 was written last but now lies an hour back, so it falls behind step 1 and beyond the
    // limit of five. Sorting by insertion alone would give 8, 7, 6, 5, 4.
    QCOMPARE(order, (QList<int>{7, 6, 5, 4, 3}));
}

void TestProductRepository::relativeAndAbsoluteStockMoves()
{
    TestDatabase t;
    ProductRepository* repo = t->products();
    const Product p = addAndRead(repo, makeProduct(QStringLiteral("Flour")));
    QVERIFY(repo->increaseStock(p.id, 5));
    QCOMPARE(repo->getStock(p.id), 15);
    // 15 - 20 gives -5: stock may go below zero and is neither clamped nor refused.
    QVERIFY(repo->decreaseStock(p.id, 20));
    QCOMPARE(repo->getStock(p.id), -5);
    QVERIFY(repo->updateStock(p.id, 42));
    QCOMPARE(repo->getStock(p.id), 42);
    QVERIFY(repo->setReorderLevel(p.id, 3));
    QCOMPARE(repo->getProductById(p.id).reorderLevel, 3);
    // As with updateProduct, an id that matches no row still counts as success.
    QVERIFY(repo->updateStock(9999, 1));
    // None of these calls writes to the adjustment log; a move that must be traceable goes through
    // adjustStockWithLog.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM stock_adjustments")).toInt(), 0);
}

void TestProductRepository::adjustStockWithLogIsAllOrNothing()
{
    TestDatabase t;
    ProductRepository* repo = t->products();
    const Product p = addAndRead(repo, makeProduct(QStringLiteral("Sugar")));

    // The second argument is a change, not a new level: 10 - 4 = 6, and the log records -4.
    QVERIFY(repo->adjustStockWithLog(p.id, -4, QStringLiteral("Count"), QStringLiteral("carol")));
    QCOMPARE(repo->getStock(p.id), 6);
    const auto history = repo->getStockHistory(p.id, 10);
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.first().changeQty, -4);
    QCOMPARE(history.first().adjustedBy, QStringLiteral("carol"));

    // Freezes the log rather than the products, so the stock change itself is allowed and only its
    // log entry fails.
    freeze(QStringLiteral("stock_adjustments"), QStringLiteral("INSERT"), QStringLiteral("log frozen"));
    QVERIFY(!repo->adjustStockWithLog(p.id, 10, QStringLiteral("Count"), QStringLiteral("carol")));
    // Still 6 and not 16: when the entry cannot be written, the stock change must go too.
    QCOMPARE(repo->getStock(p.id), 6);
    QVERIFY(!repo->adjustStockWithLog(9999, 1, QStringLiteral("Count"), QStringLiteral("carol")));
    // The connection is usable again after the rollback.
    QVERIFY(repo->updateStock(p.id, 1));
}

void TestProductRepository::stockValuationListsActiveProducts()
{
    TestDatabase t;
    ProductRepository* repo = t->products();
    Product b = makeProduct(QStringLiteral("Beans"), QStringLiteral("Food"));
    b.costPrice = 250;
    b.stockQuantity = 4;
    addAndRead(repo, b);
    addAndRead(repo, makeProduct(QStringLiteral("Apples"), QStringLiteral("Food")));
    addAndRead(repo, makeProduct(QStringLiteral("Water"), QStringLiteral("Drinks")));
    const QList<Database::StockValuationRow> rows = repo->getStockValuation();
    QStringList order;
    for (const auto& r : rows)
        order << r.category + QLatin1Char('/') + r.name;
    // Sorted by category and then by name, not in the order of insertion, which was Beans, Apples,
    // Water.
    QCOMPARE(order, (QStringList{"Drinks/Water", "Food/Apples", "Food/Beans"}));
    QCOMPARE(rows.last().stockQuantity, 4);
    // The row carries the cost of one piece, 250, not the value of the stock, which would be 4 *
    // 250 = 1000.
    QCOMPARE(rows.last().costPrice, Money(250));
}

// The .moc include is needed because a class with Q_OBJECT is defined in a .cpp, and it must come
// after that class. Tests defined further down still run, since Qt Test finds them through the
// slots declared in the class.
QUORVANE_TEST_MAIN(TestProductRepository)
#include "tst_productrepository.moc"

void TestProductRepository::lookupsSeeWhatAnotherConnectionCommitted()
{
    // Keeping prepared statements must not mean keeping old results. A SELECT that is left active
    // holds its read transaction open in SQLite, so this connection could go on seeing the old row
    // or block the other one's write.
    TestDatabase t;
    ProductRepository* repo = t->products();
    const Product tea = addAndRead(repo, makeProduct(QStringLiteral("Tea"), QStringLiteral("Drinks"), QStringLiteral("T1")));
    // Each lookup has run once, so its statement is prepared and kept.
    QCOMPARE(repo->stockLevel(tea.id).stock, 10);
    QCOMPARE(repo->getProductByBarcode(QStringLiteral("T1")).stockQuantity, 10);
    QCOMPARE(repo->getProductById(tea.id).stockQuantity, 10);
    {
        // The inner block ends the life of the query and the connection handle before
        // removeDatabase is called; Qt warns that the connection is still in use if either is
        // alive then.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("otherTill"));
        other.setDatabaseName(t.path());
        QVERIFY(other.open());
        QSqlQuery q(other);
        QVERIFY(q.exec(QStringLiteral("UPDATE products SET stock_quantity = 3, reorder_level = 7, name = 'Green Tea' "
                                      "WHERE id = %1")
                           .arg(tea.id)));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("otherTill"));

    const StockLevel level = repo->stockLevel(tea.id);
    QVERIFY(level.found);
    QCOMPARE(level.stock, 3);
    QCOMPARE(level.reorderLevel, 7);
    QCOMPARE(repo->getStock(tea.id), 3);
    QCOMPARE(repo->getProductByBarcode(QStringLiteral("T1")).name, QStringLiteral("Green Tea"));
    QCOMPARE(repo->getProductById(tea.id).stockQuantity, 3);
    // found is false for an id with no row, which a stock figure of 0 could not express.
    QCOMPARE(repo->stockLevel(tea.id + 1).found, false);
}

void TestProductRepository::lookupsRecoverAfterTheConnectionReopens()
{
    TestDatabase t;
    ProductRepository* repo = t->products();
    const Product tea = addAndRead(repo, makeProduct(QStringLiteral("Tea"), QStringLiteral("Drinks"), QStringLiteral("T1")));
    QCOMPARE(repo->getProductByBarcode(QStringLiteral("T1")).id, tea.id);
    QVERIFY(repo->stockLevel(tea.id).found);

    // The table moved away: the reads fail like "not found".
    QVERIFY(exec(QStringLiteral("ALTER TABLE products RENAME TO products_moved")));
    QCOMPARE(repo->getProductById(tea.id).id, 0);
    QCOMPARE(repo->getProductByBarcode(QStringLiteral("T1")).id, 0);
    QCOMPARE(repo->stockLevel(tea.id).found, false);
    QVERIFY(exec(QStringLiteral("ALTER TABLE products_moved RENAME TO products")));
    // The same lookups work again once the table is back, with no call to reset the repository
    // after the failed reads.
    QCOMPARE(repo->getProductById(tea.id).name, QStringLiteral("Tea"));

    // Closing the connection finalizes the kept statements; reopened, the
    // lookups prepare them again.
    QSqlDatabase c = t->connection();
    // QSqlDatabase is a handle, and copies share one connection, so closing this copy closes the
    // connection the repository works on.
    c.close();
    // On a closed connection the lookup still returns the default record, so a caller sees it as a
    // product that does not exist.
    QCOMPARE(repo->getProductById(tea.id).id, 0);
    QVERIFY(c.open());
    QCOMPARE(repo->getProductById(tea.id).name, QStringLiteral("Tea"));
    QCOMPARE(repo->getProductByBarcode(QStringLiteral("T1")).id, tea.id);
    QCOMPARE(repo->stockLevel(tea.id).stock, 10);
}

// The rows come by id and not by name: Zulu Cola was added first and leads, and the inactive Rice
// between the two is left out. A product with no stock is still listed.
void TestProductRepository::activeStockComesInIdOrder()
{
    TestDatabase t;
    ProductRepository* repo = t->products();
    Product zulu = makeProduct(QStringLiteral("Zulu Cola"));
    zulu.stockQuantity = 4;
    zulu.reorderLevel = 9;
    const int first = addAndRead(repo, zulu).id;
    Product retired = addAndRead(repo, makeProduct(QStringLiteral("Rice"), QStringLiteral("Food")));
    retired.isActive = false;
    QVERIFY(repo->updateProduct(retired));
    Product apple = makeProduct(QStringLiteral("Äpfel"), QStringLiteral("Obst"));
    apple.stockQuantity = 0;
    const int last = addAndRead(repo, apple).id;

    QStringList seen;
    QVERIFY(repo->readActiveStock([&seen](const StockRow& row) {
        // All values go into one arg call, which replaces the markers in a single pass, so a
        // percent sign in a name cannot be taken for a marker.
        seen << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(QString::number(row.id), row.name.toString(), row.category.toString(),
                         QString::number(row.stock), QString::number(row.reorderLevel));
    }));
    // Äpfel never set a reorder level and shows the default of 20.
    QCOMPARE(seen, (QStringList{QStringLiteral("%1 Zulu Cola Drinks 4 9").arg(first),
                                QStringLiteral("%1 Äpfel Obst 0 20").arg(last)}));

    QVERIFY(exec(QStringLiteral("ALTER TABLE products RENAME TO products_moved")));
    // A read that cannot run returns false, so the caller need not guess from a callback that was
    // never called.
    QVERIFY(!repo->readActiveStock([](const StockRow&) {}));
}
