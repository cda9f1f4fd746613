/*
 * Checks the CSV import and export of the inventory and its printed report. File bytes become text
 * in decodeImportText, parseInventoryCsv turns the text into a plan of readable lines and
 * refusals, and importInventory writes the plan; tests enter this chain at the stage they are
 * about. The rule behind most cases is that an import adds new products and leaves stored ones
 * alone, which is checked by comparing table rows before and after. Amounts are whole hundredths.
 * The money format is shared by the process and affects parsing, so a test that changes it must
 * put it back.
 */
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "backoffice/inventorygrid.h"
#include "backoffice/inventorytransfer.h"
#include "inventoryfixture.h"
#include "support/csvreader.h"
#include "support/goldenfile.h"
#include "support/smalldisk.h"
#include "support/testenv.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// A file that can't be opened gives the same empty array as an empty file, so a missing fixture
// shows up as a failed comparison in the calling test.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file with its first column deleted, as a shop deletes the Product
// ID column of an export (no cell of it holds a comma or a line break).
QByteArray withoutFirstColumn(const QByteArray& file)
{
    // The split knows nothing of quotes, so a cell with a line break in it would be cut as two
    // lines. A caller with such a line has to keep it out.
    QList<QByteArray> lines = file.split('\n');
    // Without a comma indexOf gives -1, so mid(0) keeps the line whole. That covers the empty
    // piece after the last line end, and join then restores the file's ending.
    for (QByteArray& line : lines)
        line = line.mid(line.indexOf(',') + 1);
    return lines.join('\n');
}

QByteArray fixture(const char* name)
{
    return readFile(TestEnv::goldenPath(QString::fromLatin1(name)));
}

// A catalogue as compared after a round trip: everything but the id.
QStringList catalogue(Database& db)
{
    // The result is compared as a list, so two catalogues match only if getAllProducts returns
    // them in the same order too.
    QStringList out;
    for (const Product& p : db.products()->getAllProducts())
        out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                   .arg(p.name, p.category, p.barcode)
                   .arg(p.costPrice)
                   .arg(p.profitMargin)
                   .arg(p.price)
                   .arg(p.stockQuantity);
    return out;
}

// Every stored row, deleted ones included, in id order: what an import
// must leave as it found.
QStringList storedRows(Database& db, int afterId = 0, bool withId = true)
{
    // With the defaults every row is returned. Given the highest id from before an import, afterId
    // leaves just the new rows, and withId = false drops the id cell so they can be compared by
    // content.
    QStringList out;
    QSqlQuery q(db.connection());
    q.prepare(QStringLiteral("SELECT id, name, category, barcode, cost_price, profit_margin, price, stock_quantity, "
                             "reorder_level, is_active, tax_rate_bp FROM products WHERE id > ? ORDER BY id"));
    q.addBindValue(afterId);
    // A failed query returns its error text as the only row, so the caller's comparison fails and
    // prints the cause instead of seeing an empty table.
    if (!q.exec())
        return {q.lastError().text()};
    while (q.next()) {
        QStringList cells;
        // The query has eleven columns, with the id at 0, so starting at 1 leaves it out. A NULL,
        // such as a missing barcode, becomes an empty cell.
        for (int c = withId ? 0 : 1; c < 11; ++c)
            cells << q.value(c).toString();
        out << cells.join(u'|');
    }
    return out;
}

// Shop-made file: CRLF, quoted names with commas and quotes, UTF-8 names
// and a line without a barcode.
const char kShopFile[] = "Name,Category,Cost,Profit %,Stock,Barcode\r\n"
                         "\"Unga, maize 2kg\",Flour,10,25,5,600101\r\n"
                         "\"Tea \"\"Kericho\"\" gold\",Beverages,0.125,10,12,600102\r\n"
                         "Crème brûlée mix,,3.99,33.3333,0,\r\n"
                         "\r\n"
                         "Chai ☕ masala,Spices,250.5,0,7,600104\r\n";

} // namespace

// Qt Test calls a table-driven slot once per row of its table, and the shop is built inside the
// slot, so no case sees products stored by another. The expected texts rely on this: they name ids
// counted from 1.
class TestInventoryTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shopFileCreatesExactProducts();
    void secondImportOfTheSameFile();
    void impossibleValuesAreRefusedByLine_data();
    void impossibleValuesAreRefusedByLine();
    void amountsRoundOnTheirTypedDigits_data();
    void amountsRoundOnTheirTypedDigits();
    void summaryListsTheFirstTenDetails();
    void lineTheDatabaseRefusesLeavesNothing();
    void exportIsGoldenAndImportsBackToTheSameCatalogue();
    void storedProductsNeverChange_data();
    void storedProductsNeverChange();
    void storedNamesCompareAsTheShopReadsThem_data();
    void storedNamesCompareAsTheShopReadsThem();
    void headerIsReadByItsNames_data();
    void headerIsReadByItsNames();
    void unreadableHeaderRefusesTheFile_data();
    void unreadableHeaderRefusesTheFile();
    void exportPriceKeepsItsMarginThroughACostEdit();
    void amountsInTheShopsNumberFormat_data();
    void amountsInTheShopsNumberFormat();
    void importTextEncodings_data();
    void importTextEncodings();
    void printedReportShowsEveryProduct();
    void printedReportOntoAFullDiskKeepsTheEarlierFile();
};

// Parsing depends on the format in force, as the number format cases show, so the default has to
// be set before any test reads an amount.
void TestInventoryTransfer::initTestCase()
{
    applyMoneyFormat(BusinessSettings{});
}

void TestInventoryTransfer::shopFileCreatesExactProducts()
{
    InventoryShop shop(QStringLiteral("Manager"), QStringLiteral("otieno"));
    const ImportPlan plan = parseInventoryCsv(QString::fromUtf8(kShopFile));
    QVERIFY2(plan.details.isEmpty(), qPrintable(plan.details.join(u'\n')));
    // The file has five lines after its header, but the blank one makes no plan line and no
    // detail.
    QCOMPARE(plan.lines.size(), 4);
    // Line numbers are those of the file, so the blank line still counts: header 1, Unga 2, Tea 3,
    // the mix 4, blank 5, Chai 6. A user can then find the line in an editor.
    QCOMPARE(plan.lines.at(3).line, 6);
    const ImportResult result = importInventory(shop.db(), plan, QStringLiteral("otieno"));
    QCOMPARE(result.imported, 4);
    QCOMPARE(result.errors, 0);

    const Product unga = shop.db().products()->getProductByBarcode(QStringLiteral("600101"));
    QCOMPARE(unga.name, QStringLiteral("Unga, maize 2kg"));
    // 10 is stored as 1000 hundredths, and 25 percent on top gives 1250.
    QCOMPARE(unga.costPrice, Money(1000));
    QCOMPARE(unga.price, Money(1250));
    QCOMPARE(unga.stockQuantity, 5);
    // The file has no column for the reorder level or the tax rate, so these are the values the
    // import gives a new product.
    QCOMPARE(unga.reorderLevel, 20);
    QCOMPARE(unga.taxRateBp, -1);
    const Product tea = shop.db().products()->getProductByBarcode(QStringLiteral("600102"));
    QCOMPARE(tea.name, QStringLiteral("Tea \"Kericho\" gold"));
    // 0.125 is 12.5 hundredths and rounds up to 13. The price is worked out from that rounded
    // cost: 13 x 1.10 = 14.3, stored as 14.
    QCOMPARE(tea.costPrice, Money(13));
    QCOMPARE(tea.price, Money(14));
    const Product chai = shop.db().products()->getProductByBarcode(QStringLiteral("600104"));
    QCOMPARE(chai.name, QStringLiteral("Chai ☕ masala"));
    QCOMPARE(chai.costPrice, Money(25050));
    QCOMPARE(chai.price, Money(25050));
    // An empty barcode is stored as NULL, not as an empty string, and an empty category becomes
    // Uncategorized. The price is 399 x 1.333333 = 531.9999, rounded to 532.
    QCOMPARE(shop.count(QStringLiteral("products"), QStringLiteral("barcode IS NULL AND category = 'Uncategorized' "
                                                                   "AND name = 'Crème brûlée mix' AND price = 532")),
             1);
    // Opening stock is a stock movement by the importing user.
    QCOMPARE(shop.count(QStringLiteral("stock_adjustments"), QStringLiteral("adjusted_by = 'otieno' AND old_qty = 0")), 3);
}

void TestInventoryTransfer::secondImportOfTheSameFile()
{
    InventoryShop shop;
    // The plan is parsed once and imported twice, so the refusals of the second run must come from
    // importInventory looking at the database, not from the parser.
    const ImportPlan plan = parseInventoryCsv(QString::fromUtf8(kShopFile));
    QCOMPARE(importInventory(shop.db(), plan, QStringLiteral("wambui")).imported, 4);
    const QStringList before = storedRows(shop.db());
    // Again: every line names a product added the first time (by barcode,
    // or by name and category for the line without one); nothing changes.
    const ImportResult again = importInventory(shop.db(), plan, QStringLiteral("wambui"));
    QCOMPARE(again.imported, 0);
    QCOMPARE(again.errors, 4);
    QCOMPARE(storedRows(shop.db()), before);
    // Still the three rows of the first run, for opening stocks of 5, 12 and 7. The mix came with
    // stock 0 and so has no movement, and the refused lines wrote none.
    QCOMPARE(shop.count(QStringLiteral("stock_adjustments")), 3);
    QCOMPARE(importSummary(again),
             QStringLiteral("Import complete:\n  Imported: 0\n  Skipped: 0\n  Errors: 4\n\nDetails:\n"
                            "Line 2: barcode 600101 is already Unga, maize 2kg\n"
                            "Line 3: barcode 600102 is already Tea \"Kericho\" gold\n"
                            "Line 4: Crème brûlée mix in Uncategorized is already in the catalogue\n"
                            "Line 6: barcode 600104 is already Chai ☕ masala"));
}

void TestInventoryTransfer::impossibleValuesAreRefusedByLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("header"); // empty: the import layout

    QTest::newRow("infinite cost") << QStringLiteral("Salt,Spices,inf,10,5") << QStringLiteral("Line 3: the cost price is not a finite number")
                                   << QString();
    QTest::newRow("nan cost") << QStringLiteral("Salt,Spices,nan,10,5") << QStringLiteral("Line 3: the cost price is not a finite number")
                              << QString();
    QTest::newRow("negative cost") << QStringLiteral("Salt,Spices,-1,10,5") << QStringLiteral("Line 3: the cost price is negative")
                                   << QString();
    // 1e17 is 1e19 hundredths, more than a signed 64-bit integer can hold (about 9.2e18), so it
    // must be caught before it is converted.
    QTest::newRow("cost beyond money") << QStringLiteral("Salt,Spices,1e17,10,5")
                                       << QStringLiteral("Line 3: the cost price is beyond the money range")
                                       << QString();
    // The cost passes here: 9e15 is 9e17 hundredths. A profit of 1e6 percent multiplies it by
    // 10001, so the range has to be checked again on the computed price.
    QTest::newRow("price beyond money") << QStringLiteral("Salt,Spices,9e15,1e6,5")
                                        << QStringLiteral("Line 3: the selling price is beyond the money range")
                                        << QString();
    QTest::newRow("infinite profit") << QStringLiteral("Salt,Spices,1,inf,5")
                                     << QStringLiteral("Line 3: the profit % is not a finite number: inf") << QString();
    // The refusal is about the result and not the margin itself: 1.00 less 150 percent is -0.50.
    QTest::newRow("negative price") << QStringLiteral("Salt,Spices,1,-150,5")
                                    << QStringLiteral("Line 3: the selling price would be negative") << QString();
    QTest::newRow("negative stock") << QStringLiteral("Salt,Spices,1,10,-5") << QStringLiteral("Line 3: the stock quantity is negative")
                                    << QString();
    QTest::newRow("fractional stock") << QStringLiteral("Salt,Spices,1,10,2.5")
                                      << QStringLiteral("Line 3: the stock quantity is not a whole number: 2.5")
                                      << QString();
    // The quotes keep 12,50 in one cell. Without them the comma would split the amount and move
    // profit and stock one column to the right.
    QTest::newRow("decimal comma in quotes") << QStringLiteral("Salt,Spices,\"12,50\",10,5")
                                             << QStringLiteral("Line 3: the cost price is not a number: 12,50")
                                             << QString();
    QTest::newRow("blank name") << QStringLiteral("  ,Spices,1,10,5") << QStringLiteral("Line 3: the product name is empty")
                                << QString();
    // The exponent form has lost the later digits of the barcode, so the number can't be restored
    // from the cell. Storing it as text would give the product a barcode no scanner reads.
    QTest::newRow("barcode a spreadsheet made a number") << QStringLiteral("Salt,Spices,1,10,5,6.16110E+12")
                                                         << QStringLiteral("Line 3: barcode 6.16110E+12 was turned into a "
                                                                           "number by a spreadsheet; format the column as "
                                                                           "text, type the barcode again and save")
                                                         << QString();
    // A line with too few cells is counted as skipped, not as an error, and its text is repeated
    // in the detail.
    QTest::newRow("four fields") << QStringLiteral("Salt,Spices,1,10")
                                 << QStringLiteral("Line 3: skipped (too few columns): Salt,Spices,1,10") << QString();
    // A file of the export's columns, whose selling price a line sets.
    const QString priced = QStringLiteral("Product Name,Category,Cost Price,Selling Price,Stock Quantity");
    QTest::newRow("negative selling price") << QStringLiteral("Salt,Spices,1,-3,5")
                                            << QStringLiteral("Line 3: the selling price is negative") << priced;
    QTest::newRow("selling price beyond money") << QStringLiteral("Salt,Spices,1,1E+017,5")
                                                << QStringLiteral("Line 3: the selling price is beyond the money range")
                                                << priced;
    // The comma ends the cell here, so the price cell is "KSh 12" and 5 is the stock. The import
    // takes bare numbers, not amounts with their currency.
    QTest::newRow("selling price with the currency") << QStringLiteral("Salt,Spices,1,KSh 12,5")
                                                     << QStringLiteral("Line 3: the selling price is not an amount: KSh 12")
                                                     << priced;
    QTest::newRow("infinite selling price") << QStringLiteral("Salt,Spices,1,inf,5")
                                            << QStringLiteral("Line 3: the selling price is not an amount: inf")
                                            << priced;
}

void TestInventoryTransfer::impossibleValuesAreRefusedByLine()
{
    QFETCH(QString, line);
    QFETCH(QString, detail);
    QFETCH(QString, header);
    InventoryShop shop;
    // The bad line stands between two good ones, so the test also shows that reading goes on after
    // it. Sugar and Rice are valid under both headers: their third number is a profit in one and a
    // selling price in the other.
    const QString text = (header.isEmpty() ? QStringLiteral("Name,Category,Cost,Profit,Stock") : header)
                         + QStringLiteral("\nSugar,Staples,1.10,10,4\n") + line
                         + QStringLiteral("\nRice,Staples,2,10,4\n");
    const ImportPlan plan = parseInventoryCsv(text);
    QCOMPARE(plan.details, QStringList{detail});
    const ImportResult result = importInventory(shop.db(), plan, QStringLiteral("wambui"));
    QCOMPARE(result.imported, 2);
    // The sum is used because the line with four fields is counted as skipped and the others as
    // errors.
    QCOMPARE(result.errors + result.skipped, 1);
    QCOMPARE(shop.count(QStringLiteral("products"), QStringLiteral("name = 'Salt'")), 0);
    // A refused line must not leave its category behind. Spices appears on no other line, so any
    // such row would come from the bad one.
    QCOMPARE(shop.count(QStringLiteral("categories"), QStringLiteral("name = 'Spices'")), 0);
}

void TestInventoryTransfer::amountsRoundOnTheirTypedDigits_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Money>("cost");
    QTest::addColumn<Money>("price");

    const QString head = QStringLiteral("Name,Category,Cost,Profit,Stock\n");
    const QString exportHead = QStringLiteral("Product ID,Product Name,Category,Barcode,Cost Price,Profit %,Selling "
                                              "Price,Stock Quantity,Status\n");
    // 1.005 and 0.285 as doubles lie just below the half cent.
    QTest::newRow("1.005") << head + QStringLiteral("Tea,Drinks,1.005,0,1") << Money(101) << Money(101);
    // The cost is rounded first, 28.5 to 29, and the price is taken from it: 29 x 2 = 58. Doubling
    // the typed 0.285 would give 57, so the case fixes the order of the two steps.
    QTest::newRow("0.285 at 100") << head + QStringLiteral("Tea,Drinks,0.285,100,1") << Money(29) << Money(58);
    QTest::newRow("0.125 at 10") << head + QStringLiteral("Tea,Drinks,0.125,10,1") << Money(13) << Money(14);
    // 100.49999 hundredths rounds down. Shortening the digits to 1.005 first and then rounding
    // again would wrongly give 101.
    QTest::newRow("below the half") << head + QStringLiteral("Tea,Drinks,1.0049999,0,1") << Money(100) << Money(100);
    QTest::newRow("no decimals, a sign") << head + QStringLiteral("Tea,Drinks,+12,25,1") << Money(1200) << Money(1500);
    QTest::newRow("exponent") << head + QStringLiteral("Tea,Drinks,1.5e1,0,1") << Money(1500) << Money(1500);
    // The empty Product ID cell is accepted. The line's own price is used: 0.575 is 57.5
    // hundredths, which rounds up to 58.
    QTest::newRow("export selling price")
        << exportHead + QStringLiteral(",Tea,Drinks,,0.50,15,0.575,1,Healthy") << Money(50) << Money(58);
}

void TestInventoryTransfer::amountsRoundOnTheirTypedDigits()
{
    QFETCH(QString, file);
    QFETCH(Money, cost);
    QFETCH(Money, price);
    const ImportPlan plan = parseInventoryCsv(file);
    QVERIFY2(plan.details.isEmpty(), qPrintable(plan.details.join(u'\n')));
    QCOMPARE(plan.lines.size(), 1);
    QCOMPARE(plan.lines.first().product.costPrice, cost);
    QCOMPARE(plan.lines.first().product.price, price);
}

void TestInventoryTransfer::summaryListsTheFirstTenDetails()
{
    QString text = QStringLiteral("Name,Category,Cost,Profit,Stock\n");
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("Bad %1,Cat,x,1,1\n").arg(i);
    ImportResult r;
    const ImportPlan plan = parseInventoryCsv(text);
    // The result is filled from the plan by hand, so the summary can be checked without a database
    // or an import.
    r.errors = plan.invalid;
    r.details = plan.details;
    const QStringList lines = importSummary(r).split(u'\n');
    QCOMPARE(lines.size(), 4 + 2 + 10);
    QCOMPARE(lines.last(), QStringLiteral("Line 11: the cost price is not a number: x"));
}

// A line whose rows the database refuses part way leaves none of them,
// nor the category it brought; the lines around it are written.
void TestInventoryTransfer::lineTheDatabaseRefusesLeavesNothing()
{
    InventoryShop shop;
    TestSql::exec(QStringLiteral("CREATE TRIGGER refuse_stock_row BEFORE INSERT ON stock_adjustments "
                                 "WHEN NEW.product_name LIKE 'Broken%' BEGIN SELECT RAISE(ABORT, 'refused here'); END"));
    const ImportResult result = importInventory(
        shop.db(),
        parseInventoryCsv(QStringLiteral("Name,Category,Cost,Profit %,Stock,Barcode\nBroken tap,Sinks,10,25,5,BT1\n"
                                         "Good tap,Taps,10,25,5,GT1\nBroken tap 2,Taps,10,25,5,BT2\n"
                                         "Sink trap,Sinks,10,25,5,ST1\nBroken valve,Valves,10,25,5,BV1\n")),
        QStringLiteral("wambui"));
    // A line refused by the database is not fatal: it becomes a detail and the import goes on.
    QVERIFY2(result.fatal.isEmpty(), qPrintable(result.fatal));
    QCOMPARE(result.details, QStringList({QStringLiteral("Line 2: DB error for: Broken tap (refused here)"),
                                          QStringLiteral("Line 4: DB error for: Broken tap 2 (refused here)"),
                                          QStringLiteral("Line 6: DB error for: Broken valve (refused here)")}));
    QCOMPARE(result.imported, 2);
    QCOMPARE(shop.count(QStringLiteral("products"), QStringLiteral("name LIKE 'Broken%' OR barcode LIKE 'BT%'")), 0);
    QCOMPARE(shop.count(QStringLiteral("products"), QStringLiteral("barcode IN ('GT1', 'ST1')")), 2);
    QCOMPARE(shop.count(QStringLiteral("stock_adjustments")), 2);
    QCOMPARE(shop.count(QStringLiteral("categories"), QStringLiteral("name IN ('Sinks', 'Taps', 'Valves')")), 2);
}

void TestInventoryTransfer::exportIsGoldenAndImportsBackToTheSameCatalogue()
{
    const QString folder = TestEnv::newFolder(QStringLiteral("export"));
    const QString path = folder + QStringLiteral("/inventory.csv");
    QStringList before;
    {
        InventoryShop shop;
        // A spreadsheet takes a cell that starts with an equals sign for a formula. The minus at
        // the start of the Nails barcode below is the same kind of case, while the rope's name
        // tests quotes, a comma and a line break in one cell.
        shop.addProduct(QStringLiteral("=cmd|' /C calc'!A0"), 4, 20, 1250, 25, QStringLiteral("9001"));
        shop.addProduct(QStringLiteral("Rope \"sisal\", 10m\nthick"), 0, 20, 999, 33.3333, QString(),
                        QStringLiteral("Hardware, tools"));
        shop.addProduct(QStringLiteral("Nails"), 150, 20, 5, 10, QStringLiteral("-00012"));
        before = catalogue(shop.db());
        QString error;
        QVERIFY2(exportInventoryCsv(shop.db(), path, &error), qPrintable(error));
    }
    QByteArray bytes = readFile(path);
    // Product ids are the first three of a fresh file: stable for the golden copy.
    QVERIFY(matchesGolden(bytes, QStringLiteral("inventory_export.csv")));
    // The header and three products make four rows, though the rope's name covers two lines of the
    // file. The rows are in name order, so Nails, added last, stands before the rope.
    const QList<QStringList> rows = readCsv(QString::fromUtf8(bytes));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).at(5), QStringLiteral("Profit %"));
    // The guard is on text cells only; the amounts stay numbers.
    QCOMPARE(rows.at(1).at(1), QStringLiteral("'=cmd|' /C calc'!A0"));
    QCOMPARE(rows.at(1).at(4), QStringLiteral("12.50"));
    // 1250 x 1.25 = 1562.5 hundredths, so the computed price rounds up to 15.63.
    QCOMPARE(rows.at(1).at(6), QStringLiteral("15.63"));
    QCOMPARE(rows.at(2).at(3), QStringLiteral("'-00012"));
    QCOMPARE(rows.at(3).at(1), QStringLiteral("Rope \"sisal\", 10m\nthick"));
    QCOMPARE(rows.at(3).at(5), QStringLiteral("33.3333"));

    // This shop is empty, so the file's Product IDs 1 to 3 match nothing and the lines count as
    // new. In a shop that has those ids they would be refused.
    InventoryShop fresh;
    const ImportPlan plan = parseInventoryCsv(QString::fromUtf8(bytes));
    QVERIFY2(plan.details.isEmpty(), qPrintable(plan.details.join(u'\n')));
    const ImportResult result = importInventory(fresh.db(), plan, QStringLiteral("wambui"));
    QVERIFY2(result.details.isEmpty(), qPrintable(result.details.join(u'\n')));
    QCOMPARE(result.imported, 3);
    // A name's line break comes back as a space.
    before.replaceInStrings(QStringLiteral("10m\nthick"), QStringLiteral("10m thick"));
    // Equality here also shows that the import takes off the apostrophes the export put before the
    // formula-like name and the barcode.
    QCOMPARE(catalogue(fresh.db()), before);

    // The same file with its Product ID column deleted is read by its
    // header's names into the same catalogue.
    InventoryShop withoutIds;
    QByteArray noIds = bytes;
    // The rope was added second, so its line starts with id 2, and by name it is the last line of
    // the file. It is handled apart because withoutFirstColumn would take the second half of its
    // name for a line of its own and cut it there.
    const qsizetype rope = noIds.indexOf("\n2,");
    noIds.remove(rope + 1, 2); // the only line whose name runs over two lines
    // The part before the rope loses its first column line by line. The rest is appended
    // untouched, its "2," having just been removed.
    noIds = withoutFirstColumn(noIds.left(rope + 1)) + noIds.mid(rope + 1);
    // Makes sure the cut worked on the header, so that the import below really reads a file
    // without ids.
    QVERIFY(noIds.startsWith("\"Product Name\",\"Category\",\"Barcode\""));
    const ImportResult again = importInventory(withoutIds.db(), parseInventoryCsv(QString::fromUtf8(noIds)),
                                               QStringLiteral("wambui"));
    QVERIFY2(again.details.isEmpty() && again.fatal.isEmpty(), qPrintable(again.fatal + again.details.join(u'\n')));
    QCOMPARE(catalogue(withoutIds.db()), before);
}

// The catalogue every case meets: four products on sale and a deleted one.
struct SeededShop : InventoryShop
{
    // The order of the calls fixes the ids that the expected texts name: Apples 1, Bread 2,
    // Generator 3, Water 4 and the soap 5. It is also the name order, so in an export the product
    // with id n stands on line n + 1. A further product would have to be added at the end of both
    // orders.
    SeededShop()
    {
        addProduct(QStringLiteral("Apples 1kg"), 80, 20, 25600, 25, QString(), QStringLiteral("Produce"));
        addProduct(QStringLiteral("Bread"), 120, 20, 4000, 25, QStringLiteral("0061234500012"), QStringLiteral("Bakery"));
        // The margin is derived from the wanted price: (12345600 - 9000000) / 9000000 is about
        // 37.1733 percent. It gives the export a margin with a long fraction.
        addProduct(QStringLiteral("Generator 5kVA"), 2, 5, 9000000, marginForPrice(12345600, 9000000),
                   QStringLiteral("6161101234567"), QStringLiteral("Power"));
        addProduct(QStringLiteral("Water 1L"), 150, 20, 5000, 20, QStringLiteral("W1L"), QStringLiteral("Drinks"));
        // The deleted soap keeps its row and its barcode, so a line that brings S0AP meets a
        // stored product that is not on sale.
        const int soap = addProduct(QStringLiteral("Old soap"), 0, 20, 3000, 10, QStringLiteral("S0AP"),
                                    QStringLiteral("Household"));
        TestSql::exec(QStringLiteral("UPDATE products SET is_active = 0 WHERE id = ?"), {soap});
    }
};

// A file as a spreadsheet saves it: the UTF-8 mark and CRLF line ends.
QByteArray spreadsheetFile(const QByteArray& lines)
{
    return QByteArray("\xEF\xBB\xBFName,Category,Cost,Profit %,Stock,Barcode\r\n") + lines;
}

void TestInventoryTransfer::storedProductsNeverChange_data()
{
    QTest::addColumn<QByteArray>("file"); // "export" or "export edited": the shop's own export
    QTest::addColumn<QStringList>("added"); // name|category|barcode|cost|margin|price|stock of each new product
    QTest::addColumn<QStringList>("details");

    // The expected rows go three cells beyond the stock: reorder level 20, is_active 1 and an
    // empty tax rate, which is how storedRows shows NULL.
    const QString milk = QStringLiteral("Milk 500ml|Dairy|M500|5000|20|6000|10|20|1|");
    // The barcode decides, whatever the name says: the line calls the product Brown bread 600g,
    // yet it is refused as Water 1L and none of its values are taken over. The next line is still
    // added.
    QTest::newRow("barcode of a product on sale")
        << spreadsheetFile("Brown bread 600g,Bakery,70,25,40,W1L\r\nMilk 500ml,Dairy,50,20,10,M500\r\n")
        << QStringList{milk} << QStringList{QStringLiteral("Line 2: barcode W1L is already Water 1L")};
    QTest::newRow("barcode of a deleted product")
        << spreadsheetFile("Bar soap,Household,30,10,5,S0AP\r\n") << QStringList()
        << QStringList{QStringLiteral("Line 2: barcode S0AP is already Old soap, a deleted product")};
    // The second line clashes with one of the same file, so the message names that line as well as
    // the product.
    QTest::newRow("barcode of an earlier line")
        << spreadsheetFile("Milk 500ml,Dairy,50,20,10,M500\r\nMilk 1L,Dairy,90,20,10,M500\r\n") << QStringList{milk}
        << QStringList{QStringLiteral("Line 3: barcode M500 is already Milk 500ml (line 2)")};
    // The export with its ids blanked, a name changed and saved by a
    // spreadsheet, which dropped the leading zeros of Bread's barcode.
    QTest::newRow("barcode of a product on sale without its leading zeros")
        << spreadsheetFile("Brown bread,Bakery,40,25,120,61234500012\r\n") << QStringList()
        << QStringList{QStringLiteral("Line 2: barcode 61234500012 differs from 0061234500012 of Bread only by "
                                      "leading zeros, which a spreadsheet drops; format the column as text, type the "
                                      "barcode again and save")};
    // The check works in both directions. Here the barcode with zeros comes second, and both forms
    // may mean one product, so the later line is refused rather than stored beside the first.
    QTest::newRow("barcode of an earlier line with leading zeros")
        << spreadsheetFile("Milk 500ml,Dairy,50,20,10,M500\r\nSalt,Staples,1,25,10,123\r\nRice,Staples,1,25,10,00123\r\n")
        << QStringList{milk, QStringLiteral("Salt|Staples|123|100|25|125|10|20|1|")}
        << QStringList{QStringLiteral("Line 4: barcode 00123 differs from 123 of Salt (line 3) only by leading "
                                      "zeros, which a spreadsheet drops; format the column as text, type the barcode "
                                      "again and save")};
    // Without a barcode, name and category together identify a product, and upper or lower case
    // makes no difference. Apples 1kg in Fruit is therefore new, at 10000 x 1.10 = 11000.
    QTest::newRow("name and category of a product on sale")
        << spreadsheetFile("Apples 1kg,Produce,100,10,97,\r\nAPPLES 1KG,produce,100,10,97\r\n"
                           "Apples 1kg,Fruit,100,10,5,\r\n")
        << QStringList{QStringLiteral("Apples 1kg|Fruit||10000|10|11000|5|20|1|")}
        << QStringList{QStringLiteral("Line 2: Apples 1kg in Produce is already in the catalogue"),
                       QStringLiteral("Line 3: APPLES 1KG in produce is already in the catalogue")};
    // The two lines differ in cost and stock, but these don't make another product. The first is
    // kept, at 120 x 1.25 = 150.
    QTest::newRow("name and category of an earlier line")
        << spreadsheetFile("Sugar 1kg,Staples,1.20,25,10\r\nSugar 1kg,Staples,1.30,25,4\r\n")
        << QStringList{QStringLiteral("Sugar 1kg|Staples||120|25|150|10|20|1|")}
        << QStringList{QStringLiteral("Line 3: Sugar 1kg in Staples repeats line 2")};

    // A known id with the matching name is answered before the barcode is compared: in the copy
    // saved by a spreadsheet, Bread has lost its leading zeros and still gets the Product ID text.
    // A barcode in exponent form is refused first, even on a line with a known id.
    const QStringList byId{QStringLiteral("Line 2: Product ID 1 is already in the catalogue as Apples 1kg"),
                           QStringLiteral("Line 3: Product ID 2 is already in the catalogue as Bread"),
                           QStringLiteral("Line 4: Product ID 3 is already in the catalogue as Generator 5kVA"),
                           QStringLiteral("Line 5: Product ID 4 is already in the catalogue as Water 1L")};
    // "export" is a key and not file content. The test sees it and writes the file from the shop
    // itself.
    QTest::newRow("the export imported back") << QByteArray("export") << QStringList() << byId;
    // A renamed line is another product as far as its id goes: the import
    // only adds.
    QStringList renamed = byId;
    renamed[0] = QStringLiteral("Line 2: Apples 1kg bag: Product ID 1 belongs to another product here, Apples 1kg; "
                                "empty the Product ID cell to add it as new");
    QTest::newRow("the export renamed and repriced") << QByteArray("export edited") << QStringList() << renamed;
    // The same export opened and saved by LibreOffice Calc: numbers as it
    // shows them, leading zeros gone, a long barcode in exponent form.
    QTest::newRow("the export saved by a spreadsheet")
        << QByteArray("Product ID,Product Name,Category,Barcode,Cost Price,Profit %,Selling Price,Stock Quantity,"
                      "Status\n"
                      "1,Apples 1kg,Produce,,256,25,320,80,Healthy\n"
                      "2,Bread,Bakery,61234500012,40,25,50,120,Healthy\n"
                      "3,Generator 5kVA,Power,6.16110E+12,90000,37.1733333333333,123456,2,Critical\n"
                      "4,Water 1L,Drinks,W1L,50,20,60,150,Healthy\n")
        << QStringList()
        << QStringList{byId.at(0), byId.at(1),
                       QStringLiteral("Line 4: barcode 6.16110E+12 was turned into a number by a spreadsheet; format "
                                      "the column as text, type the barcode again and save"),
                       byId.at(3)};

    // Read by the names of its header, never by position: no barcode becomes
    // a cost or a price.
    QTest::newRow("the export without its id column")
        << QByteArray("export without id") << QStringList()
        << QStringList{QStringLiteral("Line 2: Apples 1kg in Produce is already in the catalogue"),
                       QStringLiteral("Line 3: barcode 0061234500012 is already Bread"),
                       QStringLiteral("Line 4: barcode 6161101234567 is already Generator 5kVA"),
                       QStringLiteral("Line 5: barcode W1L is already Water 1L")};
    // With no id to go by, Bread is now compared by barcode, and the lost zeros are what gets
    // reported.
    QTest::newRow("the export without its id column saved by LibreOffice")
        << fixture("export_without_id_libreoffice.csv") << QStringList()
        << QStringList{QStringLiteral("Line 2: Apples 1kg in Produce is already in the catalogue"),
                       QStringLiteral("Line 3: barcode 61234500012 differs from 0061234500012 of Bread only by "
                                      "leading zeros, which a spreadsheet drops; format the column as text, type the "
                                      "barcode again and save"),
                       QStringLiteral("Line 4: barcode 6161101234567 is already Generator 5kVA"),
                       QStringLiteral("Line 5: barcode W1L is already Water 1L")};
    // Another till's ids name unrelated products here; an id unknown here
    // is a new product.
    QTest::newRow("another till's export")
        << fixture("other_till_export.csv")
        << QStringList{QStringLiteral("Chèvre|Dairy|4041|30000|25|37500|4|20|1|")}
        << QStringList{QStringLiteral("Line 2: Crème fraîche: Product ID 1 belongs to another product here, Apples 1kg; "
                                      "empty the Product ID cell to add it as new"),
                       QStringLiteral("Line 3: Baguette: Product ID 2 belongs to another product here, Bread; empty "
                                      "the Product ID cell to add it as new")};
    // A stray opening quote runs to the inch mark five lines on: each line
    // it took is counted and named, the line after it is read.
    const QString strayTail = QStringLiteral("not read, as it lies inside the quote opened on line 2: ");
    QTest::newRow("a stray quote over lines of their own")
        << fixture("stray_quote.csv") << QStringList{QStringLiteral("Sink trap|Hardware|ST1|40000|25|50000|6|20|1|")}
        << QStringList{QStringLiteral("Line 2: a quote opened here closes only on line 7, so the lines between, which "
                                      "hold columns of their own, were read as one cell; close the quote where its "
                                      "cell ends (type a quote that belongs to the text twice) and import again"),
                       QStringLiteral("Line 3: ") + strayTail + QStringLiteral("Elbow joint,Hardware,50,25,40,EJ1"),
                       QStringLiteral("Line 4: ") + strayTail + QStringLiteral("Tap washer,Hardware,5,40,100,TW1"),
                       QStringLiteral("Line 5: ") + strayTail + QStringLiteral("Teflon tape,Hardware,30,25,60,TT1"),
                       QStringLiteral("Line 6: ") + strayTail + QStringLiteral("Hose clip,Hardware,20,25,80,HC1"),
                       QStringLiteral("Line 7: ") + strayTail + QStringLiteral("Pipe 1/2\",Hardware,150,25,30,P12")};

    // A line of another encoding inside the stray quote is counted once,
    // named by its byte.
    QTest::newRow("a stray quote over a line that is not UTF-8")
        << spreadsheetFile("\"Salt,Staples,1,25,10,S1\r\nCaf\xE9 latte,Drinks,80,25,12,CL1\r\n"
                           "Sugar,Staples,1,25,10,S2\"\r\nMilk 500ml,Dairy,50,20,10,M500\r\n")
        << QStringList{milk}
        << QStringList{QStringLiteral("Line 2: a quote opened here closes only on line 4, so the lines between, which "
                                      "hold columns of their own, were read as one cell; close the quote where its "
                                      "cell ends (type a quote that belongs to the text twice) and import again"),
                       QStringLiteral("Line 3: byte 0xe9 is not UTF-8 text, though the file starts with the UTF-8 "
                                      "mark; correct the line or save the file again as \"CSV UTF-8\""),
                       QStringLiteral("Line 4: not read, as it lies inside the quote opened on line 2: "
                                      "Sugar,Staples,1,25,10,S2\"")};
    // The mark declares the file to be UTF-8, so a lone 0xE9 is not reread as a Windows letter.
    // That line alone is refused, and the next one, with a proper two-byte letter, is added.
    QTest::newRow("a byte that is not UTF-8 after the mark")
        << spreadsheetFile("Caf\xE9 latte,Drinks,80,25,12,CL1\r\nCr\xC3\xA8me caramel,Desserts,40,25,6,CC1\r\n")
        << QStringList{QStringLiteral("Crème caramel|Desserts|CC1|4000|25|5000|6|20|1|")}
        << QStringList{QStringLiteral("Line 2: byte 0xe9 is not UTF-8 text, though the file starts with the UTF-8 "
                                      "mark; correct the line or save the file again as \"CSV UTF-8\"")};
    QTest::newRow("utf-8 without a mark and one windows-1252 line")
        << QByteArray("Name,Category,Cost,Profit %,Stock,Barcode\r\nCr\xC3\xA8me caramel,Desserts,40,25,6,CC1\r\n"
                      "Caf\xE9 latte,Drinks,80,25,12,CL1\r\n")
        << QStringList{QStringLiteral("Crème caramel|Desserts|CC1|4000|25|5000|6|20|1|")}
        << QStringList{QStringLiteral("Line 3: byte 0xe9 is not UTF-8 text, though the rest of the file is; correct "
                                      "the line or save the file again as \"CSV UTF-8\"")};
    // This differs from the case above by having no valid multi-byte letter. The whole file is
    // then read as Windows-1252, where 0xE9 is é.
    QTest::newRow("windows-1252 without a mark")
        << QByteArray("Name,Category,Cost,Profit %,Stock,Barcode\r\nCaf\xE9 latte,Drinks,80,25,12,CL1\r\n")
        << QStringList{QStringLiteral("Café latte|Drinks|CL1|8000|25|10000|12|20|1|")} << QStringList();
    // A quote opens a quoted cell only at the start of the cell. Further in it is plain text, so
    // the inch mark stays and the doubled quotes are not reduced to one.
    QTest::newRow("a quote inside a bare name")
        << spreadsheetFile("Pipe 1/2\",Plumbing,10,10,5,P12\r\nTap 3/4\"\" brass,Plumbing,20,10,2,T34\r\n")
        << QStringList{QStringLiteral("Pipe 1/2\"|Plumbing|P12|1000|10|1100|5|20|1|"),
                       QStringLiteral("Tap 3/4\"\" brass|Plumbing|T34|2000|10|2200|2|20|1|")}
        << QStringList();
    // The last two lines are rows a spreadsheet kept for their formatting.
    QTest::newRow("a quoted line break in a name")
        << spreadsheetFile("\"Rope\r\nsisal 10m\",Hardware,30,10,5,R10\r\n\"Twine\nred\",\"Hard\rware\",1,10,1,T1\r\n"
                           "Nails,Hardware,x,10,1\r\n,,,,,\r\n , ,,,,\r\n")
        << QStringList{QStringLiteral("Rope sisal 10m|Hardware|R10|3000|10|3300|5|20|1|"),
                       QStringLiteral("Twine red|Hard ware|T1|100|10|110|1|20|1|")}
        << QStringList{QStringLiteral("Line 7: the cost price is not a number: x")};
    // A stray quote would otherwise take every later line into one cell.
    QTest::newRow("a quote never closed")
        << spreadsheetFile("Milk 500ml,Dairy,50,20,10,M500\r\n\"Salt,Staples,1,25,10,\r\nSugar,Staples,1,25,10,S2\r\n")
        << QStringList{milk}
        << QStringList{QStringLiteral("Line 3: a quote opened here is never closed, so the lines from here to the end "
                                      "of the file were read as one cell; close the quote and import again"),
                       QStringLiteral("Line 4: not read, as it lies inside the quote opened on line 3: "
                                      "Sugar,Staples,1,25,10,S2")};
}

// A line adds a new product or is refused by name; no stored row changes.
void TestInventoryTransfer::storedProductsNeverChange()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, added);
    QFETCH(QStringList, details);
    SeededShop shop;
    // The three keys that start with "export" stand for files made from this shop at run time. The
    // literal files and fixtures start otherwise, with the UTF-8 mark or a header, and pass
    // through unchanged.
    if (file.startsWith("export")) {
        const QString path = TestEnv::newFolder(QStringLiteral("reimport")) + QStringLiteral("/stock.csv");
        QString error;
        QVERIFY2(exportInventoryCsv(shop.db(), path, &error), qPrintable(error));
        QByteArray exported = readFile(path);
        if (file == "export edited") {
            // Names are exported in quotes, so the replacement includes them and matches the whole
            // cell.
            exported.replace("\"Apples 1kg\"", "\"Apples 1kg bag\"");
            // The commas on both sides keep the replacement to a whole cost cell, the Generator's
            // 90000.00.
            exported.replace(",90000.00,", ",91000.00,");
        }
        if (file == "export without id")
            exported = withoutFirstColumn(exported);
        file = exported;
    }
    // Both snapshots are taken after the export and before the import, so a difference can only
    // come from the import.
    const QStringList before = storedRows(shop.db());
    const int stockRows = shop.count(QStringLiteral("stock_adjustments"));
    QString text;
    QString error;
    // Passing this lets a file with some undecodable lines be read. Those lines are handed on to
    // the parser, which refuses them one by one; without the argument such a file is refused as a
    // whole.
    UndecodedLines undecoded;
    QVERIFY2(decodeImportText(file, &text, &error, &undecoded), qPrintable(error));
    const ImportResult result =
        importInventory(shop.db(), parseInventoryCsv(text, undecoded), QStringLiteral("wambui"));
    QVERIFY2(result.fatal.isEmpty(), qPrintable(result.fatal));
    // New ids are higher than the old ones, so the old rows must fill the front of the list
    // unchanged, the deleted soap included.
    QCOMPARE(storedRows(shop.db(), 0).mid(0, before.size()), before);
    // The number of old rows serves as the highest old id. That holds because the seeded ids run
    // from 1 to 5 without a gap.
    QCOMPARE(storedRows(shop.db(), int(before.size()), false), added);
    QCOMPARE(result.details, details);
    QCOMPARE(result.imported, int(added.size()));
    // Each refused line gives exactly one detail, so the counts and the list must agree.
    QCOMPARE(result.skipped + result.errors, int(details.size()));
    // Field 6 of an added row, counted from 0, is its stock. A new product with stock 0 gets no
    // movement row, so it is left out of the expected number.
    QCOMPARE(shop.count(QStringLiteral("stock_adjustments")), stockRows + int(std::count_if(added.cbegin(), added.cend(), [](const QString& row) {
                                                                   return row.section(u'|', 6, 6) != u"0";
                                                               })));
}

void TestInventoryTransfer::storedNamesCompareAsTheShopReadsThem_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("storedCategory");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("detail"); // empty: the line is a new product

    QTest::newRow("trailing space in the stored name")
        << QStringLiteral("Salt ") << QStringLiteral("Staples") << QByteArray("Salt,Staples,1,25,10,")
        << QStringLiteral("Line 2: Salt in Staples is already in the catalogue");
    // Outer spaces and letter case are ignored in the category just as in the name. The message
    // quotes the line's own spelling, not the stored one.
    QTest::newRow("spaces around the stored category")
        << QStringLiteral("Salt") << QStringLiteral(" Staples ") << QByteArray("salt,STAPLES,1,25,10,")
        << QStringLiteral("Line 2: salt in STAPLES is already in the catalogue");
    QTest::newRow("two spaces inside the stored name")
        << QStringLiteral("Salt  coarse 1kg") << QStringLiteral("Staples") << QByteArray("Salt coarse 1kg,Staples,1,25,10,")
        << QStringLiteral("Line 2: Salt coarse 1kg in Staples is already in the catalogue");
    // The doubled space inside the name is ignored in the comparison but still shown in the
    // message, while the space at the end is gone from it.
    QTest::newRow("two spaces inside the line's name")
        << QStringLiteral("Salt coarse 1kg") << QStringLiteral("Staples") << QByteArray("\"Salt  coarse 1kg \",Staples,1,25,10,")
        << QStringLiteral("Line 2: Salt  coarse 1kg in Staples is already in the catalogue");
    // The file writes è as e followed by a combining accent, two code points where the stored name
    // has one. They must compare equal, yet the message keeps the letters as the file has them.
    QTest::newRow("the line's name in decomposed letters")
        << QStringLiteral("Crème brûlée") << QStringLiteral("Desserts") << QByteArray("Cre\xcc\x80me bru\xcc\x82le\xcc\x81" "e,Desserts,1,25,10,")
        << QStringLiteral("Line 2: Cre\u0300me bru\u0302le\u0301e in Desserts is already in the catalogue");
    // Decomposed letters and a difference in case occur together here, so neither step may spoil
    // the other.
    QTest::newRow("the stored name in decomposed letters")
        << QStringLiteral("Cre\u0300me brûlée") << QStringLiteral("De\u0301serts") << QByteArray("CRÈME BRÛLÉE,Déserts,1,25,10,")
        << QStringLiteral("Line 2: CRÈME BRÛLÉE in Déserts is already in the catalogue");
    // The counterpart to the cases above: ignoring spaces and case must not go so far that a
    // longer name matches its beginning.
    QTest::newRow("another name is a new product")
        << QStringLiteral("Salt") << QStringLiteral("Staples") << QByteArray("Salt coarse,Staples,1,25,10,")
        << QString();
}

// Stored names and categories typed with stray spaces still name their
// product; nothing stored changes either way.
void TestInventoryTransfer::storedNamesCompareAsTheShopReadsThem()
{
    QFETCH(QString, storedName);
    QFETCH(QString, storedCategory);
    QFETCH(QByteArray, line);
    QFETCH(QString, detail);
    InventoryShop shop;
    // The stored name is written with its stray spaces, so the import has to even them out when it
    // compares and can't count on tidy rows.
    shop.addProduct(storedName, 7, 20, 100, 25, QString(), storedCategory);
    const QStringList before = storedRows(shop.db());
    QString text;
    QString error;
    QVERIFY2(decodeImportText(spreadsheetFile(line + "\r\n"), &text, &error), qPrintable(error));
    const ImportResult result = importInventory(shop.db(), parseInventoryCsv(text), QStringLiteral("wambui"));
    // The comparison stops at the old rows, because the last case of the table does add a product
    // after them.
    QCOMPARE(storedRows(shop.db()).mid(0, before.size()), before);
    QCOMPARE(result.imported, detail.isEmpty() ? 1 : 0);
    QCOMPARE(result.errors, detail.isEmpty() ? 0 : 1);
    QCOMPARE(result.details, detail.isEmpty() ? QStringList() : QStringList{detail});
}

void TestInventoryTransfer::headerIsReadByItsNames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("product"); // name|category|barcode|cost|margin|price|stock

    QTest::newRow("import layout in another order")
        << QStringLiteral("Stock,Barcode,Profit %,Cost,Category,Name\n12,S1,25,10.00,Staples,Salt 1kg\n")
        << QStringLiteral("Salt 1kg|Staples|S1|1000|25|1250|12");
    // Header names match without regard to case and outer spaces. Supplier is no known name and is
    // passed over, and the missing Category column gives Uncategorized.
    QTest::newRow("import layout, a subset and a column of the shop's own")
        << QStringLiteral("name,COST,  profit ,Supplier,stock\nSalt 1kg,10,25,Mombasa Salt Ltd,12\n")
        << QStringLiteral("Salt 1kg|Uncategorized||1000|25|1250|12");
    // The header names five columns but the line has six cells. After the five names of the import
    // layout, the sixth cell is the barcode.
    QTest::newRow("import layout, the barcode column unnamed")
        << QStringLiteral("Name,Category,Cost,Profit,Stock\nSalt 1kg,Staples,10,25,12,S1\n")
        << QStringLiteral("Salt 1kg|Staples|S1|1000|25|1250|12");
    // EAN is not a known name either, but it stands sixth after the five import columns, so it is
    // read as the barcode.
    QTest::newRow("import layout, the barcode column named as the shop calls it")
        << QStringLiteral("Name,Category,Cost,Profit %,Stock,EAN\nSalt 1kg,Staples,10,25,12,S1\n")
        << QStringLiteral("Salt 1kg|Staples|S1|1000|25|1250|12");
    // A known name in sixth place goes before that position: 13.00 is a price, and the barcode
    // stays empty. The margin follows from the price, (1300 - 1000) / 1000 = 30 percent, and
    // replaces the 25 in the file.
    QTest::newRow("import layout, the sixth column the selling price")
        << QStringLiteral("Name,Category,Cost,Profit %,Stock,Selling Price\nSalt 1kg,Staples,10,25,12,13.00\n")
        << QStringLiteral("Salt 1kg|Staples||1000|30|1300|12");
    QTest::newRow("export layout without Product ID and Status")
        << QStringLiteral("Product Name,Category,Barcode,Cost Price,Profit %,Selling Price,Stock Quantity\n"
                          "Water 1L,Drinks,6161101234567,50.00,20,60.00,150\n")
        << QStringLiteral("Water 1L|Drinks|6161101234567|5000|20|6000|150");
    // With no Profit % column the margin is worked back from the price: (6000 - 5000) / 5000 = 20
    // percent.
    QTest::newRow("export layout with a selling price and no profit %")
        << QStringLiteral("Barcode,Selling Price,Cost Price,Product Name,Stock Quantity\nW1L,60.00,50.00,Water 1L,150\n")
        << QStringLiteral("Water 1L|Uncategorized|W1L|5000|20|6000|150");
    // With the price cell empty the profit is used after all: 5000 x 1.20 = 6000. The empty
    // Product ID makes the line a new product.
    QTest::newRow("export layout, the selling price left empty")
        << QStringLiteral("Product ID,Product Name,Category,Barcode,Cost Price,Profit %,Selling Price,Stock Quantity,"
                          "Status\n,Water 1L,Drinks,W1L,50.00,20,,150,\n")
        << QStringLiteral("Water 1L|Drinks|W1L|5000|20|6000|150");
}

// A header names where each value stands; a barcode is never read as an
// amount.
void TestInventoryTransfer::headerIsReadByItsNames()
{
    QFETCH(QString, file);
    QFETCH(QString, product);
    const ImportPlan plan = parseInventoryCsv(file);
    QVERIFY2(plan.refused.isEmpty(), qPrintable(plan.refused));
    QVERIFY2(plan.details.isEmpty(), qPrintable(plan.details.join(u'\n')));
    QCOMPARE(plan.lines.size(), 1);
    const Product& p = plan.lines.first().product;
    // The margin is a double, and QString::number writes it with six significant digits, so a tiny
    // binary remainder from a derived margin doesn't upset the comparison.
    QCOMPARE(QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                 .arg(p.name, p.category, p.barcode, QString::number(p.costPrice), QString::number(p.profitMargin),
                      QString::number(p.price), QString::number(p.stockQuantity)),
             product);
}

void TestInventoryTransfer::unreadableHeaderRefusesTheFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("refusal");

    const QString expected = QStringLiteral(
        "The first line must name the columns, in any order: Name, Category, Cost, Profit %, Stock and Barcode, or "
        "the export's Product ID, Product Name, Category, Barcode, Cost Price, Profit %, Selling Price, Stock "
        "Quantity and Status. Category, Barcode, Product ID and Status may be left out, and Profit % when Selling "
        "Price is given.");
    QTest::newRow("names of another program")
        << QStringLiteral("Item,Group,Buy,Margin,Qty\nSalt,Staples,10,25,12\n")
        << QStringLiteral("the file's first line names no Name, Cost, Profit % or Stock column. ")
               + expected;
    // The first product line stands where the header should be. Taking it for one would lose Salt
    // without a word, so the file is refused.
    QTest::newRow("no header line")
        << QStringLiteral("Salt,Staples,10,25,12\nSugar,Staples,12,25,12\n")
        << QStringLiteral("the file's first line names no Name, Cost, Profit % or Stock column. ")
               + expected;
    // The refusal lists the columns that are missing, here Stock alone. Selling Price is present,
    // but it can't stand in for a quantity.
    QTest::newRow("no stock column")
        << QStringLiteral("Product Name,Category,Barcode,Cost Price,Profit %,Selling Price\nSalt,Staples,S1,10,25,12.50\n")
        << QStringLiteral("the file's first line names no Stock column. ") + expected;
    const QString separated = QStringLiteral(
        "the file's first line holds the column names with %1 between them, but the import reads columns "
        "separated by commas; save the file again as CSV with a comma as the field separator and import again.");
    // Read with commas, this header is a single cell in which no column is found. Recognising the
    // names between the semicolons allows a message that tells the user what to change when
    // saving.
    QTest::newRow("a spreadsheet's semicolons")
        << QStringLiteral("\"Product ID\";\"Product Name\";\"Category\";\"Barcode\";\"Cost Price\";\"Profit %\";"
                          "\"Selling Price\";\"Stock Quantity\";\"Status\"\n4;\"Salt\";\"Staples\";;1;50;1.5;3;\"Critical\"\n")
        << separated.arg(QStringLiteral("\";\""));
    QTest::newRow("tabs") << QStringLiteral("Name\tCategory\tCost\tProfit %\tStock\nSalt\tStaples\t10\t25\t12\n")
                          << separated.arg(QStringLiteral("tabs"));
    // Cost and Cost Price are two names for one column, so a header with both leaves open which
    // value counts. Their places are counted from 1, hence 2 and 5.
    QTest::newRow("the cost named twice")
        << QStringLiteral("Name,Cost,Profit %,Stock,Cost Price\nSalt,10,25,12,10\n")
        << QStringLiteral("the file's first line names the Cost column twice (columns 2 and 5); keep one and import "
                           "again.");
}

// Nothing is written from a file whose header does not say where a
// product's values stand.
void TestInventoryTransfer::unreadableHeaderRefusesTheFile()
{
    QFETCH(QString, file);
    QFETCH(QString, refusal);
    InventoryShop shop;
    const ImportPlan plan = parseInventoryCsv(file);
    QCOMPARE(plan.refused, refusal);
    QVERIFY(plan.lines.isEmpty());
    // The refused plan is passed on regardless, to show that importInventory itself carries the
    // reason into fatal and writes nothing, even if a caller doesn't look at refused first.
    const ImportResult result = importInventory(shop.db(), plan, QStringLiteral("wambui"));
    QCOMPARE(result.fatal, refusal);
    QCOMPARE(result.imported, 0);
    QCOMPARE(shop.count(QStringLiteral("products")), 0);
}

// An export line's own selling price stays, with the margin that gives it,
// so the next cost edit in the grid reprices from that margin.
void TestInventoryTransfer::exportPriceKeepsItsMarginThroughACostEdit()
{
    InventoryShop shop;
    QString text;
    QString error;
    QVERIFY2(decodeImportText(fixture("price_and_margin.csv"), &text, &error), qPrintable(error));
    const ImportResult result = importInventory(shop.db(), parseInventoryCsv(text), QStringLiteral("wambui"));
    QVERIFY2(result.details.isEmpty(), qPrintable(result.details.join(u'\n')));
    QCOMPARE(result.imported, 1);
    const Product hose = shop.db().products()->getProductByBarcode(QStringLiteral("GH15"));
    QCOMPARE(hose.costPrice, Money(10000));
    QCOMPARE(hose.price, Money(15000));
    // 100.00 sold at 150.00 is a margin of 50 percent, and it has to be stored that way, because
    // the grid computes the next price from the margin and not from the old price.
    QCOMPARE(hose.profitMargin, 50.0);

    InventoryGridModel grid;
    grid.setProducts(shop.db().products()->getAllProducts());
    const int row = grid.rowOfProduct(hose.id);
    QVERIFY(grid.setData(grid.index(row, InventoryGrid::Cost), QStringLiteral("110.00")));
    const InventorySaveOutcome saved = saveInventoryGrid(shop.db(), grid);
    // A save can fail as a whole or for single rows, so both are checked before the new price is
    // read.
    QVERIFY2(saved.fatal.isEmpty() && saved.failed == 0, qPrintable(saved.fatal + saved.messages.join(u'\n')));
    // 11000 x 1.50 = 16500. A stored margin that didn't fit the imported price would show up here
    // as a different figure.
    QCOMPARE(shop.db().products()->getProductById(hose.id).price, Money(16500));
}

void TestInventoryTransfer::amountsInTheShopsNumberFormat_data()
{
    QTest::addColumn<QString>("numberFormat");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("detail"); // empty: read
    QTest::addColumn<Money>("cost");

    // The place is filled with the digits without their point, so 1.200 suggests 1200 and 0.125
    // suggests 0125.
    const QString grouped = QStringLiteral(
        " is a grouped thousand in this shop's number format, but the import reads a point as the decimal mark; "
        "write it without the point (%1) or with two decimals and import again");
    // The cost of 0 is a filler: a refused line has no product, and the test returns before it
    // compares the cost.
    QTest::newRow("1.200 in a 1.234,56 shop")
        << QStringLiteral("eu") << QStringLiteral("New Soap,Household,1.200,25,10,")
        << QStringLiteral("Line 2: the cost price 1.200") + grouped.arg(QStringLiteral("1200")) << Money(0);
    QTest::newRow("0.125 in a 1.234,56 shop")
        << QStringLiteral("eu") << QStringLiteral("New Soap,Household,0.125,25,10,")
        << QStringLiteral("Line 2: the cost price 0.125") + grouped.arg(QStringLiteral("0125")) << Money(0);
    // Two digits after the point can't be a thousands group, so the amount has just one reading
    // and is accepted.
    QTest::newRow("1.20 in a 1.234,56 shop") << QStringLiteral("eu") << QStringLiteral("New Soap,Household,1.20,25,10,")
                                             << QString() << Money(120);
    QTest::newRow("1200 in a 1.234,56 shop") << QStringLiteral("eu") << QStringLiteral("New Soap,Household,1200,25,10,")
                                             << QString() << Money(120000);
    // Four digits after the point don't form a group of three either, so this is 1.20 even where
    // the point groups thousands.
    QTest::newRow("1.2000 in a 1.234,56 shop")
        << QStringLiteral("eu") << QStringLiteral("New Soap,Household,1.2000,25,10,") << QString() << Money(120);
    QTest::newRow("1.200 in a 1,234.56 shop") << QStringLiteral("us") << QStringLiteral("New Soap,Household,1.200,25,10,")
                                              << QString() << Money(120);
    // This format groups with spaces, so a point can't be a thousands mark and 1.200 is read as
    // 1.20.
    QTest::newRow("1.200 in a 1 234,56 shop")
        << QStringLiteral("space") << QStringLiteral("New Soap,Household,1.200,25,10,") << QString() << Money(120);
}

// The file's points are decimal marks; an amount that this shop's money
// boxes would read as a grouped thousand is refused and named instead of
// being stored a thousand times too low.
void TestInventoryTransfer::amountsInTheShopsNumberFormat()
{
    QFETCH(QString, numberFormat);
    QFETCH(QString, line);
    QFETCH(QString, detail);
    QFETCH(Money, cost);
    BusinessSettings shop;
    shop.numberFormat = numberFormat;
    // The format applies to the whole process, and both parses have to run while it is set.
    applyMoneyFormat(shop);
    const ImportPlan plan = parseInventoryCsv(QStringLiteral("Name,Category,Cost,Profit %,Stock,Barcode\n") + line);
    // The export's selling price is read the same way.
    const ImportPlan exported = parseInventoryCsv(
        QStringLiteral("Product Name,Category,Cost Price,Selling Price,Stock Quantity\nNew Soap,Household,1,") +
        line.section(u',', 2, 2) + QStringLiteral(",10\n"));
    // The default goes back before the first check, because a failing QCOMPARE leaves the function
    // at once and would leave the later tests with this case's format.
    applyMoneyFormat(BusinessSettings{});
    QCOMPARE(plan.details, detail.isEmpty() ? QStringList() : QStringList{detail});
    QCOMPARE(plan.lines.size(), detail.isEmpty() ? 1 : 0);
    if (!detail.isEmpty()) {
        // The wording must be the same for both columns apart from the column's name. value(0)
        // gives an empty string if there is no detail, so a missing refusal fails the comparison
        // instead of reading past the list.
        QCOMPARE(exported.details.value(0), QString(detail).replace(QStringLiteral("cost price"),
                                                                    QStringLiteral("selling price")));
        return;
    }
    QCOMPARE(plan.lines.first().product.costPrice, cost);
    QCOMPARE(exported.lines.value(0).product.price, cost);
}

void TestInventoryTransfer::importTextEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("firstName"); // or the start of the refusal

    const QByteArray head = "Name,Category,Cost,Profit,Stock\r\n";
    // The literal is split after \xa9 because a hex escape takes every hex digit that follows, and
    // the next letter is an e.
    QTest::newRow("utf-8") << head + "Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e,Desserts,3,10,1\r\n" << true
                           << QStringLiteral("Crème brûlée");
    QTest::newRow("utf-8 with mark") << QByteArray("\xef\xbb\xbf") + head + "Chai \xe2\x98\x95,Tea,3,10,1\r\n" << true
                                     << QStringLiteral("Chai ☕");
    // 0x80, 0x93 and 0x94 are the euro sign and curly quotes in Windows-1252 but control codes in
    // Latin-1, so the case tells the two encodings apart.
    QTest::newRow("windows-1252") << head + "Cr\xe8me br\xfbl\xe9" "e \x80 \x93" "best\x94,Desserts,3,10,1\r\n" << true
                                  << QStringLiteral("Crème brûlée € “best”");
    // 0x81 can't stand alone in UTF-8 and has no character in Windows-1252, so neither reading
    // fits and the file is refused with the byte named.
    QTest::newRow("byte windows-1252 lacks") << head + "Caf\x81" ",Drinks,3,10,1\r\n" << false
                                             << QStringLiteral("The file is neither UTF-8 nor Windows text (byte 0x81)");
    // The test passes no list for undecoded lines, so one bad line after the mark refuses the
    // whole file.
    QTest::newRow("mark and a byte that is not utf-8")
        << QByteArray("\xef\xbb\xbf") + head + "Caf\xe9,Drinks,3,10,1\r\n" << false
        << QStringLiteral("Line 2: byte 0xe9 is not UTF-8 text, though the file starts with the UTF-8 mark");
    // The length is given because the text contains zero bytes, at which QByteArray would
    // otherwise stop: two bytes of mark and two for each of the two letters make 6.
    QTest::newRow("utf-16") << QByteArray("\xff\xfeN\0a\0", 6) << false << QStringLiteral("The file is UTF-16 text");
    // The 24 counts the zero byte and the line end. Without it the line would be cut off after
    // "Su" and the case would test nothing.
    QTest::newRow("a NUL byte in a utf-8 file")
        << head + "Salt,Staples,1,25,10\r\n" + QByteArray("Su\0gar,Staples,1,25,10\r\n", 24) << false
        << QStringLiteral("Line 3 holds a NUL byte");
}

void TestInventoryTransfer::importTextEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, read);
    QFETCH(QString, firstName);
    QString text;
    QString error;
    QCOMPARE(decodeImportText(bytes, &text, &error), read);
    if (!read) {
        // The table holds just the start of each refusal, so advice added after it can change
        // without touching the cases.
        QVERIFY2(error.startsWith(firstName), qPrintable(error));
        return;
    }
    const ImportPlan plan = parseInventoryCsv(text);
    QCOMPARE(plan.lines.size(), 1);
    QCOMPARE(plan.lines.first().product.name, firstName);
}

void TestInventoryTransfer::printedReportShowsEveryProduct()
{
    InventoryShop shop;
    shop.addProduct(QStringLiteral("Bolts <M8> & nuts"), 40, 20, 1000, 25, QString(), QStringLiteral("Hard<ware>"));
    shop.addProduct(QStringLiteral("Glue"), 2, 20, 300, 10);
    // The time is passed in rather than read from the clock, so the printed "Generated" line can
    // be compared exactly.
    const QString html =
        inventoryReportHtml(shop.db().products()->getAllProducts(), QDateTime(QDate(2026, 12, 31), QTime(9, 5, 0)));
    // Names are escaped for HTML. Otherwise <M8> would be taken for a tag and vanish from the
    // report; the PDF text further down must show it as typed again.
    QVERIFY(html.contains(QStringLiteral("Bolts &lt;M8&gt; &amp; nuts")));
    const QString pdf = TestEnv::newFolder(QStringLiteral("print")) + QStringLiteral("/report.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QString error;
    QVERIFY2(printInventoryReport(html, &printer, &error), qPrintable(error));
    QProcess text;
    // The check needs the pdftotext program. If it can't be started, waitForFinished returns false
    // and the test fails there. The last argument sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("Bolts <M8> & nuts")), qPrintable(out));
    QVERIFY(out.contains(QStringLiteral("Hard<ware>")));
    QVERIFY(out.contains(QStringLiteral("Glue")));
    QVERIFY(out.contains(QStringLiteral("Generated: 2026-12-31 09:05:00")));
    // 1000 x 1.25 = 1250 hundredths, the selling price of the bolts.
    QVERIFY(out.contains(QStringLiteral("KSh 12.50")));
}

// "Print to file" onto a disk that fills part way fails and leaves the
// earlier report of that name as it was.
void TestInventoryTransfer::printedReportOntoAFullDiskKeepsTheEarlierFile()
{
    SmallDisk disk(2048);
    // Mounting needs rights that a normal user may lack, so the test is skipped rather than
    // failed.
    if (!disk.ok())
        QSKIP("cannot mount a small tmpfs here (needs root)");
    InventoryShop shop;
    // 400 products make this report far larger than the single heading printed first, so it needs
    // room the filled disk doesn't have.
    for (int i = 0; i < 400; ++i)
        shop.addProduct(QStringLiteral("Product %1").arg(i), 10, 5, 1000 + i, 25);
    const QString pdf = disk.file(QStringLiteral("inventory.pdf"));
    // Each call sets up a new printer with the same file name, so the second print aims at the
    // file the first one left.
    const auto print = [&pdf](const QString& html, QString* error) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return printInventoryReport(html, &printer, error);
    };
    QString error;
    QVERIFY2(print(QStringLiteral("<h1>Inventory Report</h1>"), &error), qPrintable(error));
    QFile earlierFile(pdf);
    QVERIFY(earlierFile.open(QIODevice::ReadOnly));
    // The bytes are kept in memory before the disk is filled. The file object is closed so that it
    // can be opened afresh later and read what the path then holds.
    const QByteArray earlier = earlierFile.readAll();
    earlierFile.close();

    // Filling comes after the first report, which needs space of its own to succeed.
    QVERIFY(disk.fill(4096));
    const QString html = inventoryReportHtml(shop.db().products()->getAllProducts(), QDateTime::currentDateTime());
    QVERIFY(!print(html, &error));
    QVERIFY2(error.contains(QStringLiteral("the disk is full")), qPrintable(error));
    QVERIFY(earlierFile.open(QIODevice::ReadOnly));
    QCOMPARE(earlierFile.readAll(), earlier);
    // The failed print must not leave a partial file beside the old report either, where it would
    // go on taking up space.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{QStringLiteral("inventory.pdf")});
}

QUORVANE_TEST_MAIN(TestInventoryTransfer)
#include "tst_inventorytransfer.moc"
