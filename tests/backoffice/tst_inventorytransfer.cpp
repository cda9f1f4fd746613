#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "backoffice/inventorytransfer.h"
#include "inventoryfixture.h"
#include "support/csvreader.h"
#include "support/goldenfile.h"
#include "support/testenv.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QtTest>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A catalogue as compared after a round trip: everything but the id.
QStringList catalogue(Database& db)
{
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

// Shop-made file: CRLF, quoted names with commas and quotes, UTF-8 names
// and a line without a barcode.
const char kShopFile[] = "Name,Category,Cost,Profit %,Stock,Barcode\r\n"
                         "\"Unga, maize 2kg\",Flour,10,25,5,600101\r\n"
                         "\"Tea \"\"Kericho\"\" gold\",Beverages,0.125,10,12,600102\r\n"
                         "Crème brûlée mix,,3.99,33.3333,0,\r\n"
                         "\r\n"
                         "Chai ☕ masala,Spices,250.5,0,7,600104\r\n";

} // namespace

class TestInventoryTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shopFileCreatesExactProducts();
    void secondImportOfTheSameFile();
    void impossibleValuesAreRefusedByLine_data();
    void impossibleValuesAreRefusedByLine();
    void summaryListsTheFirstTenDetails();
    void exportIsGoldenAndImportsBackToTheSameCatalogue();
    void ownExportImportedBackNeverDuplicates();
    void importTextEncodings_data();
    void importTextEncodings();
    void printedReportShowsEveryProduct();
};

void TestInventoryTransfer::initTestCase()
{
    applyMoneyFormat(BusinessSettings{});
}

void TestInventoryTransfer::shopFileCreatesExactProducts()
{
    InventoryShop shop(QStringLiteral("Manager"), QStringLiteral("otieno"));
    const ImportPlan plan = parseInventoryCsv(QString::fromUtf8(kShopFile));
    QVERIFY2(plan.details.isEmpty(), qPrintable(plan.details.join(u'\n')));
    QCOMPARE(plan.lines.size(), 4);
    QCOMPARE(plan.lines.at(3).line, 6);
    const ImportResult result = importInventory(shop.db(), plan, QStringLiteral("otieno"));
    QCOMPARE(result.imported, 4);
    QCOMPARE(result.errors, 0);

    const Product unga = shop.db().products()->getProductByBarcode(QStringLiteral("600101"));
    QCOMPARE(unga.name, QStringLiteral("Unga, maize 2kg"));
    QCOMPARE(unga.costPrice, Money(1000));
    QCOMPARE(unga.price, Money(1250));
    QCOMPARE(unga.stockQuantity, 5);
    QCOMPARE(unga.reorderLevel, 20);
    QCOMPARE(unga.taxRateBp, -1);
    const Product tea = shop.db().products()->getProductByBarcode(QStringLiteral("600102"));
    QCOMPARE(tea.name, QStringLiteral("Tea \"Kericho\" gold"));
    QCOMPARE(tea.costPrice, Money(13));
    QCOMPARE(tea.price, Money(14));
    const Product chai = shop.db().products()->getProductByBarcode(QStringLiteral("600104"));
    QCOMPARE(chai.name, QStringLiteral("Chai ☕ masala"));
    QCOMPARE(chai.costPrice, Money(25050));
    QCOMPARE(chai.price, Money(25050));
    QCOMPARE(shop.count(QStringLiteral("products"), QStringLiteral("barcode IS NULL AND category = 'Uncategorized' "
                                                                   "AND name = 'Crème brûlée mix' AND price = 532")),
             1);
    // Opening stock is a stock movement by the importing user.
    QCOMPARE(shop.count(QStringLiteral("stock_adjustments"), QStringLiteral("adjusted_by = 'otieno' AND old_qty = 0")), 3);
}

void TestInventoryTransfer::secondImportOfTheSameFile()
{
    InventoryShop shop;
    const ImportPlan plan = parseInventoryCsv(QString::fromUtf8(kShopFile));
    QCOMPARE(importInventory(shop.db(), plan, QStringLiteral("wambui")).imported, 4);
    // Again: every line finds its product (by barcode, or by name and
    // category for the line without one) and updates it; nothing is added.
    const ImportResult again = importInventory(shop.db(), plan, QStringLiteral("wambui"));
    QCOMPARE(again.imported, 0);
    QCOMPARE(again.updated, 4);
    QCOMPARE(again.errors, 0);
    const Product unga = shop.db().products()->getProductByBarcode(QStringLiteral("600101"));
    QCOMPARE(shop.count(QStringLiteral("products")), 4);
    QCOMPARE(shop.count(QStringLiteral("products"), QStringLiteral("barcode IS NULL")), 1);
    QCOMPARE(unga.stockQuantity, 5);
    QCOMPARE(shop.count(QStringLiteral("stock_adjustments")), 3);
    QCOMPARE(importSummary(again), QStringLiteral("Import complete:\n  Added: 0\n  Updated: 4\n  Refused: 0"));
}

void TestInventoryTransfer::impossibleValuesAreRefusedByLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("detail");

    QTest::newRow("infinite cost") << QStringLiteral("Salt,Spices,inf,10,5") << QStringLiteral("Line 3: the cost price is not a finite number");
    QTest::newRow("nan cost") << QStringLiteral("Salt,Spices,nan,10,5") << QStringLiteral("Line 3: the cost price is not a finite number");
    QTest::newRow("negative cost") << QStringLiteral("Salt,Spices,-1,10,5") << QStringLiteral("Line 3: the cost price is negative");
    QTest::newRow("cost beyond money") << QStringLiteral("Salt,Spices,1e17,10,5")
                                       << QStringLiteral("Line 3: the cost price is beyond the money range");
    QTest::newRow("price beyond money") << QStringLiteral("Salt,Spices,9e15,1e6,5")
                                        << QStringLiteral("Line 3: the selling price is beyond the money range");
    QTest::newRow("infinite profit") << QStringLiteral("Salt,Spices,1,inf,5")
                                     << QStringLiteral("Line 3: the profit % is not a finite number: inf");
    QTest::newRow("negative price") << QStringLiteral("Salt,Spices,1,-150,5")
                                    << QStringLiteral("Line 3: the selling price would be negative");
    QTest::newRow("negative stock") << QStringLiteral("Salt,Spices,1,10,-5") << QStringLiteral("Line 3: the stock quantity is negative");
    QTest::newRow("fractional stock") << QStringLiteral("Salt,Spices,1,10,2.5")
                                      << QStringLiteral("Line 3: the stock quantity is not a whole number: 2.5");
    QTest::newRow("decimal comma in quotes") << QStringLiteral("Salt,Spices,\"12,50\",10,5")
                                             << QStringLiteral("Line 3: the cost price is not a number: 12,50");
    QTest::newRow("blank name") << QStringLiteral("  ,Spices,1,10,5") << QStringLiteral("Line 3: the product name is empty");
    QTest::newRow("four fields") << QStringLiteral("Salt,Spices,1,10")
                                 << QStringLiteral("Line 3: skipped (too few columns): Salt,Spices,1,10");
}

void TestInventoryTransfer::impossibleValuesAreRefusedByLine()
{
    QFETCH(QString, line);
    QFETCH(QString, detail);
    InventoryShop shop;
    const QString text = QStringLiteral("Name,Category,Cost,Profit,Stock\nSugar,Staples,1.10,10,4\n") + line
                         + QStringLiteral("\nRice,Staples,2,10,4\n");
    const ImportPlan plan = parseInventoryCsv(text);
    QCOMPARE(plan.details, QStringList{detail});
    const ImportResult result = importInventory(shop.db(), plan, QStringLiteral("wambui"));
    QCOMPARE(result.imported, 2);
    QCOMPARE(result.errors + result.skipped, 1);
    QCOMPARE(shop.count(QStringLiteral("products"), QStringLiteral("name = 'Salt'")), 0);
    QCOMPARE(shop.count(QStringLiteral("categories"), QStringLiteral("name = 'Spices'")), 0);
}

void TestInventoryTransfer::summaryListsTheFirstTenDetails()
{
    QString text = QStringLiteral("Name,Category,Cost,Profit,Stock\n");
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("Bad %1,Cat,x,1,1\n").arg(i);
    ImportResult r;
    const ImportPlan plan = parseInventoryCsv(text);
    r.errors = plan.invalid;
    r.details = plan.details;
    const QStringList lines = importSummary(r).split(u'\n');
    QCOMPARE(lines.size(), 4 + 2 + 10);
    QCOMPARE(lines.last(), QStringLiteral("Line 11: the cost price is not a number: x"));
}

void TestInventoryTransfer::exportIsGoldenAndImportsBackToTheSameCatalogue()
{
    const QString folder = TestEnv::newFolder(QStringLiteral("export"));
    const QString path = folder + QStringLiteral("/inventory.csv");
    QStringList before;
    {
        InventoryShop shop;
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
    const QList<QStringList> rows = readCsv(QString::fromUtf8(bytes));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).at(5), QStringLiteral("Profit %"));
    // The guard is on text cells only; the amounts stay numbers.
    QCOMPARE(rows.at(1).at(1), QStringLiteral("'=cmd|' /C calc'!A0"));
    QCOMPARE(rows.at(1).at(4), QStringLiteral("12.50"));
    QCOMPARE(rows.at(1).at(6), QStringLiteral("15.63"));
    QCOMPARE(rows.at(2).at(3), QStringLiteral("'-00012"));
    QCOMPARE(rows.at(3).at(1), QStringLiteral("Rope \"sisal\", 10m\nthick"));
    QCOMPARE(rows.at(3).at(5), QStringLiteral("33.3333"));

    InventoryShop fresh;
    const ImportPlan plan = parseInventoryCsv(QString::fromUtf8(bytes));
    QVERIFY2(plan.details.isEmpty(), qPrintable(plan.details.join(u'\n')));
    QCOMPARE(importInventory(fresh.db(), plan, QStringLiteral("wambui")).imported, 3);
    QCOMPARE(catalogue(fresh.db()), before);
}

// The shop's own export fed back after a sale and an edit: every line finds
// its product (by barcode, the export's id, or name and category), prices
// follow the file, stock stays as stored and the sold line is named.
void TestInventoryTransfer::ownExportImportedBackNeverDuplicates()
{
    InventoryShop shop(QStringLiteral("Manager"), QStringLiteral("otieno"));
    shop.addProduct(QStringLiteral("Bread"), 40, 20, 4000, 25, QStringLiteral("B100"));
    const int milk = shop.addProduct(QStringLiteral("Milk"), 60, 20, 5000, 20);
    shop.addProduct(QStringLiteral("Eggs"), 30, 20, 1200, 25);
    shop.addProduct(QStringLiteral("Sugar"), 50, 20, 9000, 10, QStringLiteral("S200"));
    shop.addProduct(QStringLiteral("Salt"), 55, 20, 3000, 30, QString(), QStringLiteral("Spices"));
    const QString path = TestEnv::newFolder(QStringLiteral("reimport")) + QStringLiteral("/stock.csv");
    QString error;
    QVERIFY2(exportInventoryCsv(shop.db(), path, &error), qPrintable(error));
    QVERIFY(shop.sell(milk, 5) > 0);
    QString text = QString::fromUtf8(readFile(path));
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        if (line.contains(QStringLiteral("\"Eggs\"")))
            line.replace(QStringLiteral(",12.00,"), QStringLiteral(",13.00,"));
    text = lines.join(u'\n');

    const ImportPlan plan = parseInventoryCsv(text);
    QVERIFY2(plan.details.isEmpty(), qPrintable(plan.details.join(u'\n')));
    const ImportResult result = importInventory(shop.db(), plan, QStringLiteral("otieno"));
    QCOMPARE(result.imported, 0);
    QCOMPARE(result.updated, 5);
    QCOMPARE(result.errors, 0);
    QCOMPARE(shop.count(QStringLiteral("products")), 5);
    QCOMPARE(TestSql::scalar(QStringLiteral("SELECT SUM(stock_quantity) FROM products")).toInt(), 230);
    QCOMPARE(shop.product(milk).stockQuantity, 55);
    QCOMPARE(shop.count(QStringLiteral("products"), QStringLiteral("name = 'Eggs' AND cost_price = 1300")), 1);
    QCOMPARE(result.details.size(), 1);
    QVERIFY2(result.details.first().contains(QStringLiteral("updated Milk; its stock stays 55 (the file says 60)")),
             qPrintable(result.details.first()));
    QVERIFY(importSummary(result).startsWith(QStringLiteral("Import complete:\n  Added: 0\n  Updated: 5\n  Refused: 0")));
}

void TestInventoryTransfer::importTextEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("firstName"); // or the start of the refusal

    const QByteArray head = "Name,Category,Cost,Profit,Stock\r\n";
    QTest::newRow("utf-8") << head + "Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e,Desserts,3,10,1\r\n" << true
                           << QStringLiteral("Crème brûlée");
    QTest::newRow("utf-8 with mark") << QByteArray("\xef\xbb\xbf") + head + "Chai \xe2\x98\x95,Tea,3,10,1\r\n" << true
                                     << QStringLiteral("Chai ☕");
    QTest::newRow("windows-1252") << head + "Cr\xe8me br\xfbl\xe9" "e \x80 \x93" "best\x94,Desserts,3,10,1\r\n" << true
                                  << QStringLiteral("Crème brûlée € “best”");
    QTest::newRow("byte windows-1252 lacks") << head + "Caf\x81" ",Drinks,3,10,1\r\n" << false
                                             << QStringLiteral("The file is neither UTF-8 nor Windows text (byte 0x81)");
    QTest::newRow("utf-16") << QByteArray("\xff\xfeN\0a\0", 6) << false << QStringLiteral("The file is UTF-16 text");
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
    const QString html =
        inventoryReportHtml(shop.db().products()->getAllProducts(), QDateTime(QDate(2026, 12, 31), QTime(9, 5, 0)));
    QVERIFY(html.contains(QStringLiteral("Bolts &lt;M8&gt; &amp; nuts")));
    const QString pdf = TestEnv::newFolder(QStringLiteral("print")) + QStringLiteral("/report.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QString error;
    QVERIFY2(printInventoryReport(html, &printer, &error), qPrintable(error));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("Bolts <M8> & nuts")), qPrintable(out));
    QVERIFY(out.contains(QStringLiteral("Hard<ware>")));
    QVERIFY(out.contains(QStringLiteral("Glue")));
    QVERIFY(out.contains(QStringLiteral("Generated: 2026-12-31 09:05:00")));
    QVERIFY(out.contains(QStringLiteral("KSh 12.50")));
}

QUORVANE_TEST_MAIN(TestInventoryTransfer)
#include "tst_inventorytransfer.moc"
