#include "selling/barcodescannermanager.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "tablesnapshot.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

namespace {

// A product store of the kit's own shape in a file of its own, with foreign
// keys enforced as on the till.
class KitStore
{
public:
    KitStore()
        : m_name(QStringLiteral("kit-%1").arg(++s_counter))
    {
        m_path = TestEnv::newFolder(QStringLiteral("kit")) + QStringLiteral("/kit.db");
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(m_path);
        m_db.open();
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        exec(QStringLiteral("CREATE TABLE Products (ProductID INTEGER PRIMARY KEY, ProductName TEXT, Category TEXT, "
                            "RegularPrice REAL, HappyHourPrice REAL)"));
        exec(QStringLiteral("CREATE TABLE Inventory (ProductID INTEGER PRIMARY KEY, Quantity INTEGER)"));
    }
    ~KitStore()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }

    QSqlDatabase& db() { return m_db; }
    QString path() const { return m_path; }

    void addProduct(int id, const QString& name, const QString& category, double regular, double happy,
                    int quantity = -1)
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("INSERT INTO Products VALUES (?, ?, ?, ?, ?)"));
        for (const QVariant& v : {QVariant(id), QVariant(name), QVariant(category), QVariant(regular), QVariant(happy)})
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        if (quantity >= 0)
            exec(QStringLiteral("INSERT INTO Inventory VALUES (%1, %2)").arg(id).arg(quantity));
    }

    void exec(const QString& sql)
    {
        QSqlQuery q(m_db);
        QVERIFY2(q.exec(sql), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
    }

    int count(const QString& sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

private:
    static inline int s_counter = 0;
    QString m_name;
    QString m_path;
    QSqlDatabase m_db;
};

} // namespace

class TestBarcodeScannerManager : public QObject
{
    Q_OBJECT

private slots:
    void tablesAppearOnlyWithTheManagerAndTouchNothingElse();
    void tillDatabaseRefusesCodeAssignments();

    void checkDigitOfRealCodes_data();
    void checkDigitOfRealCodes();
    void checkDigitOfIncompleteInput_data();
    void checkDigitOfIncompleteInput();
    void generatedCodes_data();
    void generatedCodes();

    void assignmentsRoundTripThroughTheFile();
    void sameCodeTwiceIsRefused();
    void otherKindOfCodeReplacesTheOld();
    void bulkGenerationCoversOnlyProductsWithoutCode();

    void lookupFillsProductAndRecordsTheScan();
    void processScanSignalsInOrder();
    void historyKeepsTheNewestHundred();
    void storedHistoryNewestFirstWithLimit();
};

void TestBarcodeScannerManager::tablesAppearOnlyWithTheManagerAndTouchNothingElse()
{
    TestDatabase t(true, true);
    QSqlDatabase db = t->connection();
    for (const QString& table : {QStringLiteral("ProductBarcodes"), QStringLiteral("ScanHistory")})
        QVERIFY(!db.tables().contains(table));
    const QStringList mine{QStringLiteral("ProductBarcodes"), QStringLiteral("ScanHistory")};
    const TableSnapshot before = TableSnapshot::take(db).without(mine);

    BarcodeScannerManager manager(db);

    for (const QString& table : mine)
        QVERIFY(db.tables().contains(table));
    const TableSnapshot after = TableSnapshot::take(db).without(mine);
    QCOMPARE(after.schema, before.schema);
    QCOMPARE(after.rows, before.rows);
}

void TestBarcodeScannerManager::tillDatabaseRefusesCodeAssignments()
{
    // The till's products table has other columns than the kit's product
    // store, so the code table's reference to it cannot be satisfied.
    TestDatabase t(true, true);
    QSqlDatabase db = t->connection();
    BarcodeScannerManager manager(db);
    QSignalSpy assigned(&manager, &BarcodeScannerManager::barcodeAssigned);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[BarcodeScannerManager\\] Error assigning barcode:")));
    QVERIFY(!manager.assignBarcode(1, BarcodeScannerManager::generateEAN13(1)));
    QCOMPARE(assigned.size(), 0);
    QCOMPARE(manager.getProductsWithoutBarcodes(), 0);
    QVERIFY(!manager.generateBarcodesForAllProducts());
    QVERIFY(!manager.lookupByBarcode(QStringLiteral("5900000000015")).found);
}

void TestBarcodeScannerManager::checkDigitOfRealCodes_data()
{
    // Codes as printed on real goods and books.
    QTest::addColumn<QString>("code");
    QTest::newRow("GS1 sample") << "5901234123457";
    QTest::newRow("pen, Germany") << "4006381333931";
    QTest::newRow("cola can") << "5449000000996";
    QTest::newRow("hazelnut spread") << "3017620422003";
    QTest::newRow("biscuits") << "7622210449283";
    QTest::newRow("book, check 7") << "9780306406157";
    QTest::newRow("book, check 0") << "9780201633610";
    QTest::newRow("book, check 8") << "9780262033848";
    QTest::newRow("UPC-A as EAN-13") << "0036000291452";
}

void TestBarcodeScannerManager::checkDigitOfRealCodes()
{
    QFETCH(QString, code);
    QCOMPARE(BarcodeScannerManager::calculateEAN13Checksum(code.left(12)), code.right(1));
}

void TestBarcodeScannerManager::checkDigitOfIncompleteInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("digit");
    QTest::newRow("eleven digits, last counts as 0") << "59000000004" << "4";
    QTest::newRow("letter counts as 0") << "5A0000000042" << "5";
    QTest::newRow("empty") << "" << "0";
    QTest::newRow("more than twelve, rest ignored") << "5901234123459999" << "7";
}

void TestBarcodeScannerManager::checkDigitOfIncompleteInput()
{
    QFETCH(QString, input);
    QFETCH(QString, digit);
    QCOMPARE(BarcodeScannerManager::calculateEAN13Checksum(input), digit);
}

void TestBarcodeScannerManager::generatedCodes_data()
{
    QTest::addColumn<int>("productId");
    QTest::addColumn<QString>("ean13");
    QTest::addColumn<QString>("code128");
    QTest::addColumn<QString>("qr");
    QTest::newRow("42") << 42 << "5900000000428" << "CODE128-00000042" << "PRODUCT-42";
    QTest::newRow("0") << 0 << "5900000000008" << "CODE128-00000000" << "PRODUCT-0";
    QTest::newRow("nine digits") << 123456789 << "5901234567893" << "CODE128-123456789" << "PRODUCT-123456789";
}

void TestBarcodeScannerManager::generatedCodes()
{
    QFETCH(int, productId);
    QFETCH(QString, ean13);
    QFETCH(QString, code128);
    QFETCH(QString, qr);
    QCOMPARE(BarcodeScannerManager::generateEAN13(productId), ean13);
    QCOMPARE(BarcodeScannerManager::generateCode128(productId), code128);
    QCOMPARE(BarcodeScannerManager::generateQRCode(productId), qr);
}

void TestBarcodeScannerManager::assignmentsRoundTripThroughTheFile()
{
    KitStore kit;
    kit.addProduct(42, QStringLiteral("Tea 500g"), QStringLiteral("Drinks"), 3.5, 3.0, 12);
    kit.addProduct(43, QStringLiteral("Sugar 1kg"), QStringLiteral("Grocery"), 1.75, 1.5, 4);
    {
        BarcodeScannerManager manager(kit.db());
        QSignalSpy assigned(&manager, &BarcodeScannerManager::barcodeAssigned);
        QVERIFY(manager.assignBarcode(42, QStringLiteral("5900000000428")));
        QVERIFY(manager.assignBarcode(43, QStringLiteral("CODE128-00000043")));
        QCOMPARE(assigned.size(), 2);
        QCOMPARE(assigned.at(0).at(0).toInt(), 42);
        QCOMPARE(assigned.at(0).at(1).toString(), QStringLiteral("5900000000428"));
    }

    const QString name = QStringLiteral("kit-reader");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(kit.path());
        QVERIFY(other.open());
        BarcodeScannerManager reader(other);
        QCOMPARE(reader.getBarcode(42), QStringLiteral("5900000000428"));
        QCOMPARE(reader.getBarcode(43), QStringLiteral("CODE128-00000043"));
        QVERIFY(reader.getBarcode(44).isEmpty());
        QVERIFY(reader.barcodeExists(QStringLiteral("CODE128-00000043")));
        QVERIFY(!reader.barcodeExists(QStringLiteral("CODE128-00000044")));

        QSqlQuery type(other);
        QVERIFY(type.exec(QStringLiteral("SELECT DISTINCT BarcodeType FROM ProductBarcodes")));
        QVERIFY(type.next());
        QCOMPARE(type.value(0).toString(), QStringLiteral("EAN13"));
        QVERIFY(!type.next());

        QVERIFY(reader.removeBarcode(43));
        QVERIFY(reader.getBarcode(43).isEmpty());
        QVERIFY(!reader.barcodeExists(QStringLiteral("CODE128-00000043")));
        other.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void TestBarcodeScannerManager::sameCodeTwiceIsRefused()
{
    KitStore kit;
    kit.addProduct(42, QStringLiteral("Tea 500g"), QStringLiteral("Drinks"), 3.5, 3.0);
    kit.addProduct(7, QStringLiteral("Milk"), QStringLiteral("Dairy"), 0.9, 0.8);
    BarcodeScannerManager manager(kit.db());
    const QString code = BarcodeScannerManager::generateEAN13(42);
    QVERIFY(manager.assignBarcode(42, code));

    QSignalSpy errors(&manager, &BarcodeScannerManager::scanError);
    QSignalSpy assigned(&manager, &BarcodeScannerManager::barcodeAssigned);
    // Regenerating the EAN-13 gives the same code; another product cannot take it either.
    QVERIFY(!manager.assignBarcode(42, BarcodeScannerManager::generateEAN13(42)));
    QVERIFY(!manager.assignBarcode(7, code));
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Barcode already exists"));
    QCOMPARE(assigned.size(), 0);
    QCOMPARE(manager.getBarcode(42), code);
    QVERIFY(manager.getBarcode(7).isEmpty());
}

void TestBarcodeScannerManager::otherKindOfCodeReplacesTheOld()
{
    KitStore kit;
    kit.addProduct(42, QStringLiteral("Tea 500g"), QStringLiteral("Drinks"), 3.5, 3.0);
    BarcodeScannerManager manager(kit.db());
    QVERIFY(manager.assignBarcode(42, BarcodeScannerManager::generateEAN13(42)));
    QVERIFY(manager.assignBarcode(42, BarcodeScannerManager::generateCode128(42)));
    QCOMPARE(manager.getBarcode(42), QStringLiteral("CODE128-00000042"));
    QVERIFY(!manager.barcodeExists(QStringLiteral("5900000000428")));
    QCOMPARE(kit.count(QStringLiteral("SELECT COUNT(*) FROM ProductBarcodes")), 1);
    QVERIFY(!manager.lookupByBarcode(QStringLiteral("5900000000428")).found);
    QVERIFY(manager.lookupByBarcode(QStringLiteral("CODE128-00000042")).found);
}

void TestBarcodeScannerManager::bulkGenerationCoversOnlyProductsWithoutCode()
{
    KitStore kit;
    for (int id : {3, 11, 42})
        kit.addProduct(id, QStringLiteral("Item %1").arg(id), QStringLiteral("General"), 1.0, 1.0);
    BarcodeScannerManager manager(kit.db());
    QVERIFY(manager.assignBarcode(11, QStringLiteral("PRODUCT-11")));
    QCOMPARE(manager.getProductsWithoutBarcodes(), 2);

    QVERIFY(manager.generateBarcodesForAllProducts());
    QCOMPARE(manager.getProductsWithoutBarcodes(), 0);
    QCOMPARE(manager.getBarcode(3), QStringLiteral("5900000000039"));
    QCOMPARE(manager.getBarcode(11), QStringLiteral("PRODUCT-11"));
    QCOMPARE(manager.getBarcode(42), QStringLiteral("5900000000428"));

    // Nothing left to do is not a success.
    QVERIFY(!manager.generateBarcodesForAllProducts());
}

void TestBarcodeScannerManager::lookupFillsProductAndRecordsTheScan()
{
    KitStore kit;
    kit.addProduct(42, QStringLiteral("Tea 500g"), QStringLiteral("Drinks"), 3.5, 3.0, 12);
    kit.addProduct(43, QStringLiteral("Sugar 1kg"), QStringLiteral("Grocery"), 1.75, 1.5);
    BarcodeScannerManager manager(kit.db());
    QVERIFY(manager.assignBarcode(42, QStringLiteral("5900000000428")));
    QVERIFY(manager.assignBarcode(43, QStringLiteral("5900000000435")));

    const BarcodeScannerManager::ProductInfo tea = manager.lookupByBarcode(QStringLiteral("5900000000428"));
    QVERIFY(tea.found);
    QCOMPARE(tea.productId, 42);
    QCOMPARE(tea.productName, QStringLiteral("Tea 500g"));
    QCOMPARE(tea.category, QStringLiteral("Drinks"));
    QCOMPARE(tea.regularPrice, 3.5);
    QCOMPARE(tea.happyHourPrice, 3.0);
    QCOMPARE(tea.quantity, 12);
    QCOMPARE(tea.barcode, QStringLiteral("5900000000428"));

    const BarcodeScannerManager::ProductInfo sugar = manager.lookupByBarcode(QStringLiteral("5900000000435"));
    QVERIFY(sugar.found);
    QCOMPARE(sugar.quantity, 0);

    const BarcodeScannerManager::ProductInfo unknown = manager.lookupByBarcode(QStringLiteral("4006381333931"));
    QVERIFY(!unknown.found);
    QCOMPARE(unknown.productId, 0);

    QCOMPARE(kit.count(QStringLiteral("SELECT COUNT(*) FROM ScanHistory WHERE Successful = 1 AND ProductID = 42")), 1);
    QCOMPARE(kit.count(QStringLiteral("SELECT COUNT(*) FROM ScanHistory "
                                      "WHERE Barcode = '4006381333931' AND Successful = 0 AND ProductID IS NULL")),
             1);
    const QList<BarcodeScannerManager::ScanRecord> recent = manager.recentScans();
    QCOMPARE(recent.size(), 3);
    QCOMPARE(recent.first().barcode, QStringLiteral("4006381333931"));
    QVERIFY(!recent.first().successful);
    QCOMPARE(recent.last().productId, 42);
    QVERIFY(recent.last().successful);
}

void TestBarcodeScannerManager::processScanSignalsInOrder()
{
    KitStore kit;
    kit.addProduct(42, QStringLiteral("Tea 500g"), QStringLiteral("Drinks"), 3.5, 3.0, 12);
    BarcodeScannerManager manager(kit.db());
    QVERIFY(manager.assignBarcode(42, QStringLiteral("5900000000428")));

    QStringList events;
    connect(&manager, &BarcodeScannerManager::barcodeScanned, this,
            [&](const QString& code) { events << QStringLiteral("scanned ") + code; });
    connect(&manager, &BarcodeScannerManager::productFound, this, [&](int id, const QString& name, double price) {
        events << QStringLiteral("found %1 %2 %3").arg(id).arg(name).arg(price);
    });
    connect(&manager, &BarcodeScannerManager::productNotFound, this,
            [&](const QString& code) { events << QStringLiteral("missing ") + code; });

    manager.processScan(QStringLiteral("5900000000428"));
    manager.processScan(QStringLiteral("12345678"));
    QCOMPARE(events, (QStringList{QStringLiteral("scanned 5900000000428"), QStringLiteral("found 42 Tea 500g 3.5"),
                                  QStringLiteral("scanned 12345678"), QStringLiteral("missing 12345678")}));
}

void TestBarcodeScannerManager::historyKeepsTheNewestHundred()
{
    KitStore kit;
    BarcodeScannerManager manager(kit.db());
    for (int i = 1; i <= 130; ++i)
        manager.recordScan(QStringLiteral("CODE%1").arg(i), i, i % 2 == 0);

    const QList<BarcodeScannerManager::ScanRecord> recent = manager.recentScans();
    QCOMPARE(recent.size(), BarcodeScannerManager::kMaxHistory);
    QCOMPARE(recent.first().barcode, QStringLiteral("CODE130"));
    QCOMPARE(recent.last().barcode, QStringLiteral("CODE31"));
    // The stored history keeps every scan.
    QCOMPARE(kit.count(QStringLiteral("SELECT COUNT(*) FROM ScanHistory")), 130);

    manager.clearScanHistory();
    QVERIFY(manager.recentScans().isEmpty());
    QCOMPARE(kit.count(QStringLiteral("SELECT COUNT(*) FROM ScanHistory")), 0);
}

void TestBarcodeScannerManager::storedHistoryNewestFirstWithLimit()
{
    KitStore kit;
    BarcodeScannerManager manager(kit.db());
    // Scans within one second share their time text; the later one still
    // comes first.
    manager.recordScan(QStringLiteral("A"), 5, true);
    manager.recordScan(QStringLiteral("B"), 0, false);
    manager.recordScan(QStringLiteral("C"), -3, false);

    const QList<BarcodeScannerManager::ScanRecord> stored = manager.getScanHistory(2);
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).barcode, QStringLiteral("C"));
    QCOMPARE(stored.at(0).productId, 0);
    QVERIFY(!stored.at(0).successful);
    QCOMPARE(stored.at(1).barcode, QStringLiteral("B"));
    QVERIFY(stored.at(1).scanTime.isValid());
    QVERIFY(qAbs(stored.at(1).scanTime.secsTo(QDateTime::currentDateTime())) < 60);

    const QList<BarcodeScannerManager::ScanRecord> all = manager.getScanHistory(10);
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.at(2).barcode, QStringLiteral("A"));
    QCOMPARE(all.at(2).productId, 5);
    QVERIFY(all.at(2).successful);
    QCOMPARE(kit.count(QStringLiteral("SELECT COUNT(*) FROM ScanHistory WHERE ProductID IS NULL")), 2);
}

QUORVANE_TEST_MAIN(TestBarcodeScannerManager)
#include "tst_barcodescannermanager.moc"
