/*
 * Tests the inventory grid model and saveInventoryGrid without a window: products are loaded into
 * rows, cells are typed as text, and the save writes them back row by row. A row keeps the stored
 * product beside the typed texts, which lets the save notice that the stock has moved since
 * loading. A refused row keeps its texts and carries an error, while other rows of the same save
 * are still stored. Changes made directly through TestSql or shop.sell play the part of another
 * window or a sale at the same time.
 */
#include "app/colorscheme.h"
#include "backoffice/inventorygrid.h"
#include "inventoryfixture.h"
#include "support/testenv.h"

#include <QSignalSpy>
#include <QtTest>

using namespace InventoryGrid;

namespace {

// The grid loaded from the stored catalogue, as the window loads it.
struct Grid
{
    // The constructor loads the products once. After that the model does not follow the store by
    // itself: a row changes when it is saved or refreshed, or when setProducts is called again.
    InventoryGridModel model;
    explicit Grid(Database& db) { model.setProducts(db.products()->getAllProducts()); }

    // True means the model took the text, not that the text is valid: rowChecks types values such
    // as nan and still gets true. False also covers a product without a row.
    bool type(int productId, int column, const QString& text)
    {
        const int row = model.rowOfProduct(productId);
        return row >= 0 && model.setData(model.index(row, column), text);
    }
    // Gives the typed text where there is one and the stored value otherwise, which is how the
    // tests tell a pending edit from a refreshed cell.
    QString shown(int productId, int column) const
    {
        return model.data(model.index(model.rowOfProduct(productId), column)).toString();
    }
};

} // namespace

// Tests that depend on who makes a change, or on who may, pass a role and user name to the shop;
// the others use the fixture's default user. The checks on bad texts, tax rates and selling prices
// are table driven, with their rows in the matching _data slots.
class TestInventoryGrid : public QObject
{
    Q_OBJECT

private slots:
    void typedValuesReachTheFileAndReadBack();
    void onlyTypedCellsAreWritten();
    void productDeletedMeanwhileIsNotWritten();
    void saleBetweenLoadAndSaveIsAConflictThatKeepsTheTypedStock();
    void rowChecks_data();
    void rowChecks();
    void taxPercent_data();
    void taxPercent();
    void sellingPriceFollowsTypedCostAndMargin_data();
    void sellingPriceFollowsTypedCostAndMargin();
    void newRowsWithoutBarcodeAreStoredAsNull();
    void newRowWithTakenBarcodeFailsAndStays();
    void deletedProductsBarcodeCanBeUsedAgain();
    void placeholderBarcodesAreUniqueAndFree();
    void stockNeedsAdjustStock();
    void reloadKeepsEditedRowsAndRefreshesOthers();
    void refusedRowWritesNothingOfItself();
};

// Follows five typed cells of one product into the store. They make five pending changes but one
// saved row. The price is not typed: it follows from a cost of 12.50 at 40 % as 17.50, in the grid
// first and then in the stored product.
void TestInventoryGrid::typedValuesReachTheFileAndReadBack()
{
    InventoryShop shop(QStringLiteral("Manager"), QStringLiteral("otieno"));
    const int id = shop.addProduct(QStringLiteral("Tea leaves"), 12, 20, 1000, 25, QStringLiteral("600100"));
    {
        Grid grid(shop.db());
        QVERIFY(grid.type(id, Name, QStringLiteral("Tea leaves 250g")));
        QVERIFY(grid.type(id, Cost, QStringLiteral("12.50")));
        QVERIFY(grid.type(id, Profit, QStringLiteral("40")));
        QVERIFY(grid.type(id, Stock, QStringLiteral("30")));
        QVERIFY(grid.type(id, Reorder, QStringLiteral("5")));
        QCOMPARE(grid.shown(id, Price), QStringLiteral("17.50"));
        // The status already follows the typed figures before anything is saved: 30 in stock
        // against a reorder level of 5.
        QCOMPARE(grid.shown(id, Status), QStringLiteral("Healthy"));
        QCOMPARE(grid.model.pendingChanges(), 5);

        const InventorySaveOutcome out = saveInventoryGrid(shop.db(), grid.model);
        QVERIFY2(out.messages.isEmpty(), qPrintable(out.messages.join(u'\n')));
        QCOMPARE(out.saved, 1);
        // Stock is counted apart from the other cells because changing it also leaves an
        // adjustment record and a log line, both of which are looked up at the end.
        QCOMPARE(out.stockChanges, 1);
        QCOMPARE(grid.model.pendingChanges(), 0);
    }
    // The save worked through the same repositories, so they are reset before reading back;
    // otherwise the values could come from what they still held in memory.
    shop.db().resetRepositories();
    const Product p = shop.product(id);
    QCOMPARE(p.name, QStringLiteral("Tea leaves 250g"));
    QCOMPARE(p.costPrice, Money(1250));
    QCOMPARE(p.profitMargin, 40.0);
    QCOMPARE(p.price, Money(1750));
    QCOMPARE(p.stockQuantity, 30);
    QCOMPARE(p.reorderLevel, 5);
    QCOMPARE(TestSql::scalar(QStringLiteral("SELECT old_qty || '>' || new_qty || ' ' || adjusted_by FROM "
                                            "stock_adjustments WHERE product_id = ?"),
                             {id})
                 .toString(),
             QStringLiteral("12>30 otieno"));
    QCOMPARE(shop.count(QStringLiteral("user_activity_log"), QStringLiteral("action = 'Stock Adjusted' AND "
                                                                            "username = 'otieno'")),
             1);
}

// Writing the whole row back would undo the other window's changes, so just the typed reorder
// level may go in. The price must stay 77.77 although 60.00 at 20 % would give 72.00, which shows
// that it is not worked out again either. The stock moved from 40 to 35 without a conflict,
// because no stock was typed.
void TestInventoryGrid::onlyTypedCellsAreWritten()
{
    InventoryShop shop;
    const int id = shop.addProduct(QStringLiteral("Soap bar"), 40, 20, 5000, 20, QStringLiteral("SOAP1"));
    Grid grid(shop.db());
    QVERIFY(grid.type(id, Reorder, QStringLiteral("8")));
    // Another window changes the name, the price and the stock meanwhile.
    TestSql::exec(QStringLiteral("UPDATE products SET name = 'Soap bar 200g', cost_price = 6000, price = 7777, "
                                 "stock_quantity = 35 WHERE id = ?"),
                  {id});

    const InventorySaveOutcome out = saveInventoryGrid(shop.db(), grid.model);
    QCOMPARE(out.saved, 1);
    const Product p = shop.product(id);
    QCOMPARE(p.reorderLevel, 8);
    QCOMPARE(p.name, QStringLiteral("Soap bar 200g"));
    QCOMPARE(p.costPrice, Money(6000));
    QCOMPARE(p.price, Money(7777));
    QCOMPARE(p.stockQuantity, 35);
    QCOMPARE(shop.count(QStringLiteral("stock_adjustments")), 0);
    // The saved row now shows what is stored.
    QCOMPARE(grid.shown(id, Name), QStringLiteral("Soap bar 200g"));
}

// Another window deleted the product after the grid loaded it: the typed
// name is refused and the saved row beside it is read back as stored.
void TestInventoryGrid::productDeletedMeanwhileIsNotWritten()
{
    InventoryShop shop;
    const int gone = shop.addProduct(QStringLiteral("Soap bar"), 40, 20, 5000, 20, QStringLiteral("SOAP1"));
    const int kept = shop.addProduct(QStringLiteral("Salt"), 10, 20, 3000, 20);
    Grid grid(shop.db());
    QVERIFY(grid.type(gone, Name, QStringLiteral("Soap bar 200g")));
    QVERIFY(grid.type(kept, Reorder, QStringLiteral("4")));
    // Deleting clears is_active and leaves the table row in place, so finding the id is not enough
    // for the save: it has to look at the flag as well.
    TestSql::exec(QStringLiteral("UPDATE products SET is_active = 0 WHERE id = ?"), {gone});
    TestSql::exec(QStringLiteral("UPDATE products SET stock_quantity = 7 WHERE id = ?"), {kept});

    const InventorySaveOutcome out = saveInventoryGrid(shop.db(), grid.model);
    QCOMPARE(out.saved, 1);
    // Rows are sorted by name and numbered from 1 in messages, so Salt is row 1 and Soap bar is
    // row 2.
    QCOMPARE(out.messages, QStringList{QStringLiteral("Row 2: product #%1 no longer exists").arg(gone)});
    QCOMPARE(shop.product(gone).name, QStringLiteral("Soap bar"));
    // The 7 was not typed here. It appears because a saved row is read again from the store, which
    // also picks up what others changed in it.
    QCOMPARE(grid.shown(kept, Stock), QStringLiteral("7"));
    QCOMPARE(grid.shown(kept, Reorder), QStringLiteral("4"));
    // The banner's figures: the refused row's typed name is still pending.
    QCOMPARE(grid.model.pendingChanges(), 1);
    QCOMPARE(grid.model.refusedRows(), 1);
}

// The typed 50 was entered against a stock of 10. Two units are sold before the save, so writing
// 50 at once would hide the sale. The first save refuses the row, its new name included, and makes
// the current 8 the figure to compare with next time. The second save then passes and records 8 to
// 50.
void TestInventoryGrid::saleBetweenLoadAndSaveIsAConflictThatKeepsTheTypedStock()
{
    InventoryShop shop;
    const int id = shop.addProduct(QStringLiteral("Milk 1L"), 10, 5, 6000, 25, QStringLiteral("MILK1"));
    const int other = shop.addProduct(QStringLiteral("Bread"), 10, 5);
    Grid grid(shop.db());
    QVERIFY(grid.type(id, Stock, QStringLiteral("50")));
    QVERIFY(grid.type(id, Name, QStringLiteral("Milk 1 litre")));
    QVERIFY(grid.type(other, Reorder, QStringLiteral("3")));

    QVERIFY(shop.sell(id, 2) > 0);
    QCOMPARE(shop.product(id).stockQuantity, 8);

    InventorySaveOutcome out = saveInventoryGrid(shop.db(), grid.model);
    // Bread is the saved row. The conflict on the milk does not hold it up.
    QCOMPARE(out.saved, 1);
    QCOMPARE(out.failed, 1);
    QCOMPARE(out.messages.size(), 1);
    const QString message = out.messages.first();
    QVERIFY2(message.startsWith(QStringLiteral("Row 2: the stock of 'Milk 1 litre' changed from 10 to 8")),
             qPrintable(message));
    // Nothing of the refused row was written; the other row was.
    QCOMPARE(shop.product(id).stockQuantity, 8);
    QCOMPARE(shop.product(id).name, QStringLiteral("Milk 1L"));
    QCOMPARE(shop.product(other).reorderLevel, 3);
    // A sale leaves no record in this table either, so the count of 0 shows that neither the sale
    // nor the refused save wrote one.
    QCOMPARE(shop.count(QStringLiteral("stock_adjustments")), 0);
    // The row keeps the typed values and is marked.
    const int row = grid.model.rowOfProduct(id);
    QCOMPARE(grid.model.rowAt(row).error, message);
    QCOMPARE(grid.shown(id, Stock), QStringLiteral("50"));
    QCOMPARE(grid.shown(id, Name), QStringLiteral("Milk 1 litre"));
    // The tool tip repeats the row's error, so the reason can be read at the cell itself.
    QCOMPARE(grid.model.data(grid.model.index(row, Name), Qt::ToolTipRole).toString(), message);

    // Saved again on purpose, the typed figure goes in over the new stock.
    out = saveInventoryGrid(shop.db(), grid.model);
    QVERIFY2(out.messages.isEmpty(), qPrintable(out.messages.join(u'\n')));
    QCOMPARE(shop.product(id).stockQuantity, 50);
    QCOMPARE(TestSql::scalar(QStringLiteral("SELECT old_qty || '>' || new_qty FROM stock_adjustments")).toString(),
             QStringLiteral("8>50"));
    QVERIFY(grid.model.rowAt(grid.model.rowOfProduct(id)).error.isEmpty());
}

// Each row puts one bad text into one column and gives the message expected for it. The product is
// alone in the grid, which is why the messages say Row 1.
void TestInventoryGrid::rowChecks_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("blank name") << int(Name) << QStringLiteral("   ") << QStringLiteral("Row 1: Product name required");
    QTest::newRow("decimal comma") << int(Cost) << QStringLiteral("12,50") << QStringLiteral("Row 1: Invalid cost price");
    QTest::newRow("negative cost") << int(Cost) << QStringLiteral("-1") << QStringLiteral("Row 1: Invalid cost price");
    QTest::newRow("infinite cost") << int(Cost) << QStringLiteral("inf") << QStringLiteral("Row 1: Invalid cost price");
    // In cents this is 1e19, more than the 9.22e18 or so that a signed 64-bit integer can hold.
    QTest::newRow("cost beyond money") << int(Cost) << QStringLiteral("1e17")
                                       << QStringLiteral("Row 1: Invalid cost price");
    QTest::newRow("nan profit") << int(Profit) << QStringLiteral("nan") << QStringLiteral("Row 1: Invalid profit margin");
    QTest::newRow("negative profit") << int(Profit) << QStringLiteral("-5")
                                     << QStringLiteral("Row 1: Invalid profit margin");
    QTest::newRow("negative stock") << int(Stock) << QStringLiteral("-1") << QStringLiteral("Row 1: Invalid quantity");
    // The window's cell editor refuses a decimal stock too, but text can reach the model through
    // setData without an editor, so the save needs a check of its own.
    QTest::newRow("fractional stock") << int(Stock) << QStringLiteral("2.5") << QStringLiteral("Row 1: Invalid quantity");
    // Larger than 2147483647, the highest 32-bit int, so it has to be refused and not wrapped
    // round into some other quantity.
    QTest::newRow("stock beyond int") << int(Stock) << QStringLiteral("3000000000")
                                      << QStringLiteral("Row 1: Invalid quantity");
    QTest::newRow("reorder text") << int(Reorder) << QStringLiteral("ten")
                                  << QStringLiteral("Row 1: Invalid reorder level");
    QTest::newRow("tax above 100") << int(Tax) << QStringLiteral("101") << QStringLiteral("Row 1: Invalid tax %");
    // A typed -1 is refused even though taxRateBp uses -1 for the shop rate. That rate is chosen
    // by leaving the cell blank.
    QTest::newRow("negative tax") << int(Tax) << QStringLiteral("-1") << QStringLiteral("Row 1: Invalid tax %");
}

// Pairs the bad text with a valid category in the same row, because a refusal has to hold back the
// good cell as well as the bad one.
void TestInventoryGrid::rowChecks()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, message);

    InventoryShop shop;
    const int id = shop.addProduct(QStringLiteral("Rice 2kg"), 9, 20, 20000, 10, QStringLiteral("RICE2"));
    const Product before = shop.product(id);
    Grid grid(shop.db());
    QVERIFY(grid.type(id, column, text));
    QVERIFY(grid.type(id, Category, QStringLiteral("Staples")));
    // The cell takes the error colour as soon as it is typed, before any save has looked at the
    // row.
    QCOMPARE(grid.model.data(grid.model.index(0, column), Qt::BackgroundRole).value<QBrush>().color(),
             QColor(ThemeManager::instance()->scheme().errorBg));

    const InventorySaveOutcome out = saveInventoryGrid(shop.db(), grid.model);
    QCOMPARE(out.messages, QStringList{message});
    QCOMPARE(out.saved, 0);
    const Product after = shop.product(id);
    QCOMPARE(after.category, before.category);
    QCOMPARE(after.stockQuantity, before.stockQuantity);
    // The text stays as typed after the refusal, so it can be corrected in place.
    QCOMPARE(grid.shown(id, column), text);
}

// The rate is kept in hundredths of a percent: 16 % is 1600 and 7.5 % is 750. Blank gives -1,
// which must stay distinct from 0, a real rate of zero. A whole rate is shown without decimals and
// 7.5 with two.
void TestInventoryGrid::taxPercent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("bp");
    QTest::addColumn<QString>("shown");

    QTest::newRow("with percent sign") << QStringLiteral("16%") << true << 1600 << QStringLiteral("16");
    QTest::newRow("half") << QStringLiteral("7.5") << true << 750 << QStringLiteral("7.50");
    QTest::newRow("zero rated") << QStringLiteral("0") << true << 0 << QStringLiteral("0");
    QTest::newRow("blank is the shop rate") << QStringLiteral("  ") << true << -1 << QString();
    QTest::newRow("above 100") << QStringLiteral("101") << false << 0 << QString();
}

void TestInventoryGrid::taxPercent()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, bp);
    QFETCH(QString, shown);
    // A value that no row expects, so a parse that returned true without writing a result would be
    // noticed.
    int parsed = 12345;
    QCOMPARE(parseTaxPercent(text, &parsed), ok);
    // A refused text has no rate, so the bp and shown columns of its row are not compared.
    if (!ok)
        return;
    QCOMPARE(parsed, bp);
    Product p;
    p.taxRateBp = parsed;
    QCOMPARE(storedText(p, Tax), shown);
}

// The price is cost x (1 + margin / 100), rounded to the cent with halves going up: 9.99 x 1.125 =
// 11.23875 gives 11.24, and 0.50 x 1.15 = 0.575 gives 0.58.
void TestInventoryGrid::sellingPriceFollowsTypedCostAndMargin_data()
{
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QString>("profit");
    QTest::addColumn<QString>("price");

    QTest::newRow("12.50 at 40") << QStringLiteral("12.50") << QStringLiteral("40") << QStringLiteral("17.50");
    QTest::newRow("9.99 at 12.5") << QStringLiteral("9.99") << QStringLiteral("12.5") << QStringLiteral("11.24");
    // The cost is brought to whole cents before the margin is added: 0.333 becomes 0.33, and 0.33
    // x 1.4 = 0.462 gives 0.46. Starting from 0.333 itself would give 0.4662 and so 0.47.
    QTest::newRow("0.333 at 40") << QStringLiteral("0.333") << QStringLiteral("40") << QStringLiteral("0.46");
    QTest::newRow("0.50 at 15, an exact half") << QStringLiteral("0.50") << QStringLiteral("15")
                                               << QStringLiteral("0.58");
    // Halves of a cent as typed, which a double holds just below the half.
    QTest::newRow("1.005 at 0") << QStringLiteral("1.005") << QStringLiteral("0") << QStringLiteral("1.01");
    // As a double, 1.015 times 100 comes out just under 101.5 and would round down to 1.01. The
    // rounding has to respect the decimal text as typed, which gives 1.02.
    QTest::newRow("1.015 at 0") << QStringLiteral("1.015") << QStringLiteral("0") << QStringLiteral("1.02");
    // Without a readable cost there is nothing to work from, so the stored 12.50, which is 10.00
    // at 25 %, stays although the typed margin is valid.
    QTest::newRow("unreadable cost keeps the stored price") << QStringLiteral("12,50") << QStringLiteral("40")
                                                            << QStringLiteral("12.50");
}

void TestInventoryGrid::sellingPriceFollowsTypedCostAndMargin()
{
    QFETCH(QString, cost);
    QFETCH(QString, profit);
    QFETCH(QString, price);
    InventoryShop shop;
    const int id = shop.addProduct(QStringLiteral("Pen"), 5, 20, 1000, 25, QStringLiteral("PEN1"));
    Grid grid(shop.db());
    QVERIFY(grid.type(id, Cost, cost));
    grid.type(id, Profit, profit);
    // Nothing has been saved here: the price shown is worked out from the texts still pending in
    // the grid.
    QCOMPARE(grid.shown(id, Price), price);
}

// Three blank barcodes go through in one save and must not clash with one another, so they are
// stored as NULL and not as empty strings.
void TestInventoryGrid::newRowsWithoutBarcodeAreStoredAsNull()
{
    InventoryShop shop;
    Grid grid(shop.db());
    for (int i = 0; i < 3; ++i) {
        // Rows not yet saved are unknown to the store, so the codes already in the grid are passed
        // along too; otherwise two new rows could be given the same one.
        const int row = grid.model.addNewRow(generatePlaceholderBarcode(shop.db().products(), grid.model.barcodesInGrid()));
        QVERIFY(grid.model.setData(grid.model.index(row, Name), QStringLiteral("Loose item %1").arg(i)));
        QVERIFY(grid.model.setData(grid.model.index(row, Barcode), QString()));
    }
    // A row left as added keeps its placeholder and the window's defaults.
    grid.model.addNewRow(QStringLiteral("TEMP12345678"));
    // An added row counts as one change however many of its cells are typed: three rows with two
    // edits each and one left untouched make 4.
    QCOMPARE(grid.model.pendingChanges(), 4);

    const InventorySaveOutcome out = saveInventoryGrid(shop.db(), grid.model);
    QVERIFY2(out.messages.isEmpty(), qPrintable(out.messages.join(u'\n')));
    QCOMPARE(out.saved, 4);
    QCOMPARE(shop.count(QStringLiteral("products"), QStringLiteral("barcode IS NULL")), 3);
    const Product fresh = shop.db().products()->getProductByBarcode(QStringLiteral("TEMP12345678"));
    QCOMPARE(fresh.name, QStringLiteral("New Product"));
    QCOMPARE(fresh.category, QStringLiteral("Uncategorized"));
    QCOMPARE(fresh.costPrice, Money(0));
    QCOMPARE(fresh.price, Money(0));
    QCOMPARE(fresh.stockQuantity, 0);
    QCOMPARE(fresh.reorderLevel, 20);
    QCOMPARE(fresh.taxRateBp, -1);
    // Saved rows now carry their real ids.
    for (const InventoryGridRow& r : grid.model.rows()) {
        QVERIFY(!r.isNew);
        QVERIFY(r.stored.id > 0);
    }
    // The new products start at a stock of 0, so there is no movement to record.
    QCOMPARE(shop.count(QStringLiteral("stock_adjustments")), 0);
}

void TestInventoryGrid::newRowWithTakenBarcodeFailsAndStays()
{
    InventoryShop shop;
    // The stock is 0, but the product has not been deleted, and that is enough for it to keep its
    // barcode.
    shop.addProduct(QStringLiteral("Old soda"), 0, 20, 100, 10, QStringLiteral("5000112"));
    // The product on sale that holds the barcode is not in this grid.
    InventoryGridModel model;
    // Lets the lines below say grid.model as the other tests do. It holds a reference, so both
    // names mean the same model.
    struct { InventoryGridModel& model; } grid{model};
    const int row = grid.model.addNewRow(QStringLiteral("5000112"));
    QVERIFY(grid.model.setData(grid.model.index(row, Name), QStringLiteral("New soda")));

    const InventorySaveOutcome out = saveInventoryGrid(shop.db(), grid.model);
    QCOMPARE(out.saved, 0);
    QCOMPARE(out.failed, 1);
    // The grid has no row for Old soda, so the clash can be found in the store alone. The message
    // starts with the new product's name instead of a row number and says who holds the barcode.
    QCOMPARE(out.messages, QStringList{QStringLiteral("New soda: barcode 5000112 is already Old soda")});
    QCOMPARE(grid.model.rowCount(), 1);
    // The failed row stays new and keeps its typed name, so it can be given another barcode and
    // saved again.
    QVERIFY(grid.model.rowAt(0).isNew);
    QCOMPARE(grid.model.rowAt(0).text(Name), QStringLiteral("New soda"));
    QCOMPARE(shop.count(QStringLiteral("products")), 1);
}

// A deleted product keeps its row and history but frees its barcode for the
// product that takes it over, new or edited.
void TestInventoryGrid::deletedProductsBarcodeCanBeUsedAgain()
{
    InventoryShop shop;
    const int old = shop.addProduct(QStringLiteral("Old soda"), 0, 20, 100, 10, QStringLiteral("5000112"));
    const int older = shop.addProduct(QStringLiteral("Older soda"), 0, 20, 100, 10, QStringLiteral("5000113"));
    const int kept = shop.addProduct(QStringLiteral("Juice"), 4, 20, 100, 10, QStringLiteral("6000001"));
    // Two products are deleted to cover both ways of taking a barcode over: a new row takes
    // 5000112, and the existing Juice changes to 5000113.
    QVERIFY(shop.db().products()->deleteProduct(old));
    QVERIFY(shop.db().products()->deleteProduct(older));
    Grid grid(shop.db());
    const int row = grid.model.addNewRow(QStringLiteral("5000112"));
    QVERIFY(grid.model.setData(grid.model.index(row, Name), QStringLiteral("New soda")));
    QVERIFY(grid.type(kept, Barcode, QStringLiteral("5000113")));

    const InventorySaveOutcome out = saveInventoryGrid(shop.db(), grid.model);
    QVERIFY2(out.messages.isEmpty(), qPrintable(out.messages.join(u'\n')));
    QCOMPARE(out.saved, 2);
    const Product fresh = shop.db().products()->getProductByBarcode(QStringLiteral("5000112"));
    QCOMPARE(fresh.name, QStringLiteral("New soda"));
    QVERIFY(fresh.isActive);
    QCOMPARE(shop.db().products()->getProductByBarcode(QStringLiteral("5000113")).id, kept);
    QCOMPARE(shop.product(old).name, QStringLiteral("Old soda"));
    QVERIFY(shop.product(old).barcode.isEmpty());
    QVERIFY(!shop.product(older).isActive);
}

// No product is stored here, so the set handed back in on each round is what tells the generator
// which codes are taken. A code is TEMP followed by eight more characters, 12 in all.
void TestInventoryGrid::placeholderBarcodesAreUniqueAndFree()
{
    InventoryShop shop;
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString code = generatePlaceholderBarcode(shop.db().products(), seen);
        QVERIFY(code.startsWith(QStringLiteral("TEMP")));
        QCOMPARE(code.size(), 12);
        QVERIFY(!seen.contains(code));
        seen.insert(code);
    }
}

// The right is checked when saving, not when typing: the grid takes a Viewer's 90, but the save
// refuses the row and the stored stock stays 100.
void TestInventoryGrid::stockNeedsAdjustStock()
{
    InventoryShop shop(QStringLiteral("Viewer"), QStringLiteral("kamau"));
    const int id = shop.addProduct(QStringLiteral("Matches"), 100, 20);
    Grid grid(shop.db());
    QVERIFY(grid.type(id, Stock, QStringLiteral("90")));
    const InventorySaveOutcome out = saveInventoryGrid(shop.db(), grid.model);
    QCOMPARE(out.messages,
             QStringList{QStringLiteral("Row 1: Changing the stock needs the Adjust Stock permission")});
    QCOMPARE(shop.product(id).stockQuantity, 100);
}

// A reload must lose neither the typing nor the figure it was typed against. Apples keeps the
// typed 25 and the loaded 10 while the store holds 7, so a later save can still see that the stock
// has moved. Bananas has no edits and takes the 7.
void TestInventoryGrid::reloadKeepsEditedRowsAndRefreshesOthers()
{
    InventoryShop shop;
    const int edited = shop.addProduct(QStringLiteral("Apples"), 10, 20);
    const int plain = shop.addProduct(QStringLiteral("Bananas"), 10, 20);
    Grid grid(shop.db());
    QSignalSpy pending(&grid.model, &InventoryGridModel::pendingChangesChanged);
    QVERIFY(grid.type(edited, Stock, QStringLiteral("25")));
    grid.model.addNewRow(QStringLiteral("TEMP00000001"));
    // The signal's first argument carries the pending count: one typed cell and one added row.
    QCOMPARE(pending.last().first().toInt(), 2);

    // A sale of both elsewhere, then the periodic reload.
    TestSql::exec(QStringLiteral("UPDATE products SET stock_quantity = 7"));
    grid.model.setProducts(shop.db().products()->getAllProducts());
    QCOMPARE(grid.model.rowCount(), 3);
    QCOMPARE(grid.shown(edited, Stock), QStringLiteral("25"));
    QCOMPARE(grid.model.rowAt(grid.model.rowOfProduct(edited)).stored.stockQuantity, 10);
    QCOMPARE(grid.shown(plain, Stock), QStringLiteral("7"));
    // The added row is not in the list passed to setProducts, yet it must survive the reload,
    // after the two stored products.
    QVERIFY(grid.model.rowAt(2).isNew);
    QCOMPARE(grid.model.pendingChanges(), 2);

    // Typing the stored text back clears the change.
    QVERIFY(grid.type(edited, Stock, QStringLiteral("10")));
    QCOMPARE(grid.model.pendingChanges(), 1);
    // A single-product refresh leaves an edited row alone.
    QVERIFY(grid.type(edited, Name, QStringLiteral("Green apples")));
    // The result tells the caller whether the row was updated: false for the edited Apples, true
    // for the untouched Bananas.
    QVERIFY(!grid.model.refreshProduct(shop.product(edited)));
    QVERIFY(grid.model.refreshProduct(shop.product(plain)));
}

// A row is saved whole or not at all. Peas already holds P1, so the new name must not stay behind,
// and neither may the category Pulses, which is stored in a table of its own.
void TestInventoryGrid::refusedRowWritesNothingOfItself()
{
    InventoryShop shop;
    const int a = shop.addProduct(QStringLiteral("Beans"), 10, 20, 1000, 10, QStringLiteral("B1"));
    shop.addProduct(QStringLiteral("Peas"), 10, 20, 1000, 10, QStringLiteral("P1"));
    Grid grid(shop.db());
    // Name and category go in first, then the barcode clash refuses the row.
    QVERIFY(grid.type(a, Name, QStringLiteral("Black beans")));
    QVERIFY(grid.type(a, Category, QStringLiteral("Pulses")));
    QVERIFY(grid.type(a, Barcode, QStringLiteral("P1")));
    const InventorySaveOutcome out = saveInventoryGrid(shop.db(), grid.model);
    QCOMPARE(out.failed, 1);
    QCOMPARE(out.messages, QStringList{QStringLiteral("Black beans: barcode P1 is already Peas")});
    QCOMPARE(shop.product(a).name, QStringLiteral("Beans"));
    QCOMPARE(shop.count(QStringLiteral("categories"), QStringLiteral("name = 'Pulses'")), 0);
}

// Q_OBJECT in a .cpp file needs its moc output included in that same file, or the class would lack
// its meta-object code at link time.
QUORVANE_TEST_MAIN(TestInventoryGrid)
#include "tst_inventorygrid.moc"
