/*
 * Tests a barcode manager that keeps product codes and scan history in SQL tables, together with
 * the scanner panel and the label dialog built on it. Most tests build a small product database in
 * a file of its own, put a manager on it, and then call the manager directly, type keys into a
 * bench window or call the dialog's slots. Signal spies, widget texts and row counts show the
 * outcome. The manager comes before the panel or dialog that receives its pointer, so it is
 * destroyed after them. Calls that open a message box need an answerer alive beforehand, since the
 * box blocks until something closes it.
 */
#include "app/colorscheme.h"
#include "selling/barcodegeneratordialog.h"
#include "selling/barcodescannermanager.h"
#include "selling/barcodescannerwidget.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "fileconnection.h"
#include "tablesnapshot.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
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
    // Creates only the two product tables. The tables for codes and scans are missing until a
    // manager is built on db(), so a count() on them before that gives -1.
    KitStore()
        : m_path(TestEnv::newFolder(QStringLiteral("kit")) + QStringLiteral("/kit.db"))
        , m_file(m_path, QStringLiteral("kit-%1").arg(++s_counter))
        , m_db(m_file.db())
    {
        // SQLite keeps this switch per connection and not in the file, so it has to be set on this
        // connection; a second connection to the same file starts with its own setting.
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        exec(QStringLiteral("CREATE TABLE Products (ProductID INTEGER PRIMARY KEY, ProductName TEXT, Category TEXT, "
                            "RegularPrice REAL, HappyHourPrice REAL)"));
        exec(QStringLiteral("CREATE TABLE Inventory (ProductID INTEGER PRIMARY KEY, Quantity INTEGER)"));
    }

    QSqlDatabase& db() { return m_db; }
    QString path() const { return m_path; }

    // A negative quantity, the default, writes no Inventory row at all, which is a different case
    // from a stored quantity of 0. The lookup test relies on this to cover a product without stock
    // data.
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

    // A failing statement marks the running test as failed, but the macro returns only from this
    // helper, so the test function itself goes on with its next line.
    void exec(const QString& sql)
    {
        QSqlQuery q(m_db);
        QVERIFY2(q.exec(sql), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
    }

    // Reads the first column of the first row. A failed query or an empty result gives -1, so a
    // check for 0 rows cannot pass by accident when the table does not exist.
    int count(const QString& sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

private:
    // Gives each store its own connection name. Qt replaces an existing connection when a name is
    // used again, so two stores must not share one.
    static inline int s_counter = 0;
    QString m_path;
    // Keep the order of these members: the path is needed to open the file, and the reference
    // below is bound to the connection held here. Members are initialised in the order of
    // declaration, whatever the initialiser list says.
    FileConnection m_file;
    QSqlDatabase& m_db;
};

// Answers every message box that opens while it lives and keeps what it saw.
class BoxAnswerer : public QObject
{
public:
    struct Seen
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };

    // Create it before the call that opens the box. That call does not return while the box is
    // open, but its nested event loop still runs this timer, which looks for a box every 10 ms.
    explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : m_answer(answer)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Most ticks find no modal widget, or one that is not a message box. A box that is not
            // visible yet, or no longer, is skipped, so each box is recorded while it is on
            // screen.
            if (!box || !box->isVisible())
                return;
            // The entry is taken before the click, while the box is still open. The click hides
            // the box, so the next tick does not record it a second time.
            seen.append(Seen{box->icon(), box->windowTitle(), box->text()});
            if (QAbstractButton* button = box->button(m_answer))
                button->click();
            else
                box->reject();
        });
        m_timer.start(10);
    }

    QList<Seen> seen;

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};

// A window with the scanner panel, a plain field, a password field and a
// button, as a screen that hosts the panel would have.
struct ScannerBench
{
    // The manager is passed as a bare pointer, so tests declare it before the bench. Locals are
    // destroyed in reverse order, and the panel is gone before its manager.
    explicit ScannerBench(BarcodeScannerManager* manager)
    {
        auto* layout = new QVBoxLayout(&window);
        scanner = new BarcodeScannerWidget(manager, &window);
        field = new QLineEdit(&window);
        password = new QLineEdit(&window);
        password->setEchoMode(QLineEdit::Password);
        button = new QPushButton(QStringLiteral("Pay"), &window);
        for (QWidget* w : {static_cast<QWidget*>(scanner), static_cast<QWidget*>(field),
                           static_cast<QWidget*>(password), static_cast<QWidget*>(button)})
            layout->addWidget(w);
        // Showing the window also creates its native handle, which the test that sends keys
        // through windowHandle() depends on.
        window.show();
    }

    // The helpers reach the panel's inner widgets by object name, so scannerStatus and
    // scannerInput have to stay the same in the panel and here.
    QString status() const { return scanner->findChild<QLabel*>(QStringLiteral("scannerStatus"))->text(); }
    QString kind() const
    {
        // The kind is a dynamic property next to the text. Tests check both, because Ready and
        // Found share the kind "primary" and differ only in their text.
        return scanner->findChild<QLabel*>(QStringLiteral("scannerStatus"))->property("kind").toString();
    }
    QString shown() const { return scanner->findChild<QLineEdit*>(QStringLiteral("scannerInput"))->text(); }

    // Owns the panel, both fields and the button as child widgets, so the pointers below are valid
    // only as long as the bench lives and must not be deleted by hand.
    QWidget window;
    BarcodeScannerWidget* scanner = nullptr;
    QLineEdit* field = nullptr;
    QLineEdit* password = nullptr;
    QPushButton* button = nullptr;
};

// The label window's button with the given style kind (Close has none).
QPushButton* buttonOfKind(const QWidget& window, const QString& kind)
{
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
        if (b->property("kind").toString() == kind)
            return b;
    }
    return nullptr;
}

// Types text key by key; '\n' is Return and '\r' the keypad's Enter.
void typeKeys(QWidget* target, const QString& keys)
{
    for (const QChar c : keys) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(target, Qt::Key_Return);
        else if (c == QLatin1Char('\r'))
            QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        else
            QTest::keyClicks(target, QString(c));
    }
}

} // namespace

// Qt Test runs the private slots in order of declaration and pairs a slot with its data by name:
// checkDigitOfRealCodes runs once per row of checkDigitOfRealCodes_data. Renaming one without the
// other breaks the pair. Every test that needs a database makes its own, so none relies on rows
// left by another.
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

    void scannerCollectsFinishedCodes_data();
    void scannerCollectsFinishedCodes();
    void scannerCountsAPassedOnKeyOnce();
    void scannerCountsAKeyThroughTheWindowOnce();
    void scannerLeavesReturnAloneWithoutDigits();
    void scannerNeverReadsHiddenFields();
    void scannerDropsSlowDigits();
    void scannerShowsResultsThenReady();
    void scannerCanBeSwitchedOff();

    void labelWindowLayout();
    void labelWindowFollowsTheChosenProduct();
    void labelWindowCodeOfEachType_data();
    void labelWindowCodeOfEachType();
    void labelWindowRegeneratingTheSameCodeFails();
    void labelWindowPrintAndTestScan();
    void labelWindowBulkGeneration();
    void labelWindowWithoutProducts();
};

void TestBarcodeScannerManager::tablesAppearOnlyWithTheManagerAndTouchNothingElse()
{
    TestDatabase t(true, true);
    QSqlDatabase db = t->connection();
    // The manager is built and destroyed inside the lambda with no other call made on it, so its
    // constructor alone has to create both tables.
    checkOnlyTablesAppear(db, {QStringLiteral("ProductBarcodes"), QStringLiteral("ScanHistory")},
                          [&db] { BarcodeScannerManager manager(db); });
}

void TestBarcodeScannerManager::tillDatabaseRefusesCodeAssignments()
{
    // The till's products table has other columns than the kit's product
    // store, so the code table's reference to it cannot be satisfied.
    TestDatabase t(true, true);
    QSqlDatabase db = t->connection();
    BarcodeScannerManager manager(db);
    QSignalSpy assigned(&manager, &BarcodeScannerManager::barcodeAssigned);
    // Has to be set up before the call that logs. The pattern covers only the fixed start of the
    // message, since the rest may vary, and the test fails if no such message arrives.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[BarcodeScannerManager\\] Error assigning barcode:")));
    QVERIFY(!manager.assignBarcode(1, BarcodeScannerManager::generateEAN13(1)));
    QCOMPARE(assigned.size(), 0);
    // Zero here does not mean that every product has a code: the count also reads 0 on a database
    // without products of the expected shape. Bulk generation then has nothing to do and returns
    // false.
    QCOMPARE(manager.getProductsWithoutBarcodes(), 0);
    QVERIFY(!manager.generateBarcodesForAllProducts());
    // This is the text generateEAN13(1) builds, so the lookup asks for exactly the code whose
    // assignment failed above.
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
    // A check digit of 0 is the edge case of the sum: 978020163361 gives 29 + 3 * 17 = 80, already
    // a multiple of ten, so the result must be 0 and not 10.
    QTest::newRow("book, check 0") << "9780201633610";
    QTest::newRow("book, check 8") << "9780262033848";
    // A twelve-digit UPC-A code becomes an EAN-13 by a leading 0. The zero adds nothing to the sum
    // but moves each digit by one place, which keeps its weight right.
    QTest::newRow("UPC-A as EAN-13") << "0036000291452";
}

void TestBarcodeScannerManager::checkDigitOfRealCodes()
{
    QFETCH(QString, code);
    // The first twelve digits go in and the thirteenth is the expected answer. Weights 1 and 3
    // alternate from the left: 590123412345 gives 17 + 3 * 22 = 83, and 7 are missing to 90.
    QCOMPARE(BarcodeScannerManager::calculateEAN13Checksum(code.left(12)), code.right(1));
}

void TestBarcodeScannerManager::checkDigitOfIncompleteInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("digit");
    // The sum is 5 + 3 * 9 + 4 = 36, so 4 brings it to 40. The missing twelfth place adds nothing,
    // and the short input is not refused.
    QTest::newRow("eleven digits, last counts as 0") << "59000000004" << "4";
    // The letter keeps its place but adds nothing: 5 + 4 + 3 * 2 = 15 gives 5. With the 9 in place
    // of the A, the sum would be 42 and the digit 8.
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
    // The EAN-13 is 590, the id padded to nine digits, and the check digit: 590000000042 sums to 9
    // + 3 * 11 = 42, so the last digit is 8. The Code 128 text pads the id to eight digits, the QR
    // text not at all.
    QTest::newRow("42") << 42 << "5900000000428" << "CODE128-00000042" << "PRODUCT-42";
    QTest::newRow("0") << 0 << "5900000000008" << "CODE128-00000000" << "PRODUCT-0";
    // Nine digits fill the EAN-13's room for the id completely, with no padding left. In the Code
    // 128 text the id is longer than the eight padded places and is kept whole, not cut.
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
    // This product later gets a Code 128 text, so that the file holds codes of two kinds when it
    // is read back.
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

    {
        // A second connection with a name of its own, as the kit's connection is still open. What
        // the new manager reads must come from the file, not from anything the first manager held
        // in memory. Its constructor also has to accept tables that exist and leave their rows
        // alone.
        FileConnection file(kit.path(), QStringLiteral("kit-reader"));
        QVERIFY(file.isOpen());
        QSqlDatabase& other = file.db();
        BarcodeScannerManager reader(other);
        QCOMPARE(reader.getBarcode(42), QStringLiteral("5900000000428"));
        QCOMPARE(reader.getBarcode(43), QStringLiteral("CODE128-00000043"));
        // Product 44 does not exist. The answer is an empty string, the same as for a product that
        // has no code.
        QVERIFY(reader.getBarcode(44).isEmpty());
        QVERIFY(reader.barcodeExists(QStringLiteral("CODE128-00000043")));
        QVERIFY(!reader.barcodeExists(QStringLiteral("CODE128-00000044")));

        QSqlQuery type(other);
        // One distinct value for two rows: the type reads EAN13 even for product 43, whose code is
        // a Code 128 text. So this column does not tell which kind of code a row holds.
        QVERIFY(type.exec(QStringLiteral("SELECT DISTINCT BarcodeType FROM ProductBarcodes")));
        QVERIFY(type.next());
        QCOMPARE(type.value(0).toString(), QStringLiteral("EAN13"));
        QVERIFY(!type.next());

        QVERIFY(reader.removeBarcode(43));
        QVERIFY(reader.getBarcode(43).isEmpty());
        QVERIFY(!reader.barcodeExists(QStringLiteral("CODE128-00000043")));
    }
}

void TestBarcodeScannerManager::sameCodeTwiceIsRefused()
{
    KitStore kit;
    kit.addProduct(42, QStringLiteral("Tea 500g"), QStringLiteral("Drinks"), 3.5, 3.0);
    kit.addProduct(7, QStringLiteral("Milk"), QStringLiteral("Dairy"), 0.9, 0.8);
    BarcodeScannerManager manager(kit.db());
    const QString code = BarcodeScannerManager::generateEAN13(42);
    QVERIFY(manager.assignBarcode(42, code));

    // The spies start after the first, successful assignment, so they count only what the two
    // refused ones emit.
    QSignalSpy errors(&manager, &BarcodeScannerManager::scanError);
    QSignalSpy assigned(&manager, &BarcodeScannerManager::barcodeAssigned);
    // Regenerating the EAN-13 gives the same code; another product cannot take it either.
    QVERIFY(!manager.assignBarcode(42, BarcodeScannerManager::generateEAN13(42)));
    QVERIFY(!manager.assignBarcode(7, code));
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Barcode already exists"));
    QCOMPARE(assigned.size(), 0);
    // A refusal leaves the old state untouched: product 42 still has its code and product 7 still
    // has none. The check for a known code therefore has to come before any old code is removed.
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
    // A product has at most one row in the table. The new code takes the place of the old one,
    // which is then free and no longer finds the product.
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
    // A code of another kind counts as a code too, so product 11 is left out below and keeps its
    // QR text instead of getting an EAN-13.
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
    // No quantity is given, so there is no Inventory row. The lookup must still find the product
    // and report a quantity of 0, rather than lose it because the stock data is missing.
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
    // Id 0 stands for "no product" in the results and in the scan records, while the table stores
    // NULL for it, as the query on ScanHistory below shows.
    QCOMPARE(unknown.productId, 0);

    QCOMPARE(kit.count(QStringLiteral("SELECT COUNT(*) FROM ScanHistory WHERE Successful = 1 AND ProductID = 42")), 1);
    QCOMPARE(kit.count(QStringLiteral("SELECT COUNT(*) FROM ScanHistory "
                                      "WHERE Barcode = '4006381333931' AND Successful = 0 AND ProductID IS NULL")),
             1);
    // Nothing here calls recordScan(): each lookup, successful or not, records itself. The newest
    // is first, so the unknown code leads and the tea comes last.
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
    // The slots run directly inside the emit, so the list holds the true order across the three
    // signals, which separate spies could not show.
    connect(&manager, &BarcodeScannerManager::barcodeScanned, this,
            [&](const QString& code) { events << QStringLiteral("scanned ") + code; });
    connect(&manager, &BarcodeScannerManager::productFound, this, [&](int id, const QString& name, double price) {
        events << QStringLiteral("found %1 %2 %3").arg(id).arg(name).arg(price);
    });
    connect(&manager, &BarcodeScannerManager::productNotFound, this,
            [&](const QString& code) { events << QStringLiteral("missing ") + code; });

    manager.processScan(QStringLiteral("5900000000428"));
    manager.processScan(QStringLiteral("12345678"));
    // The scanned signal comes first for known and unknown codes alike, followed by exactly one
    // result. The price passed on is the regular 3.5, not the happy hour price of 3.0.
    QCOMPARE(events, (QStringList{QStringLiteral("scanned 5900000000428"), QStringLiteral("found 42 Tea 500g 3.5"),
                                  QStringLiteral("scanned 12345678"), QStringLiteral("missing 12345678")}));
}

void TestBarcodeScannerManager::historyKeepsTheNewestHundred()
{
    KitStore kit;
    BarcodeScannerManager manager(kit.db());
    // No products with these ids exist, and foreign keys are enforced on this connection, yet all
    // 130 rows are stored. A reference from ScanHistory to Products would make these inserts fail.
    for (int i = 1; i <= 130; ++i)
        manager.recordScan(QStringLiteral("CODE%1").arg(i), i, i % 2 == 0);

    const QList<BarcodeScannerManager::ScanRecord> recent = manager.recentScans();
    QCOMPARE(recent.size(), BarcodeScannerManager::kMaxHistory);
    QCOMPARE(recent.first().barcode, QStringLiteral("CODE130"));
    // With 130 scans and room for 100, the oldest one left in memory is 130 - 100 + 1 = 31.
    QCOMPARE(recent.last().barcode, QStringLiteral("CODE31"));
    // The stored history keeps every scan.
    QCOMPARE(kit.count(QStringLiteral("SELECT COUNT(*) FROM ScanHistory")), 130);

    // Clears both sides at once, the list in memory and the table, although only the list is
    // limited in length.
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
    // An id of 0 or below means no product: it is stored as NULL and read back as 0, so the -3
    // does not survive.
    manager.recordScan(QStringLiteral("C"), -3, false);

    // The limit has to cut after sorting, so that 2 gives C and B and leaves out A, the oldest.
    const QList<BarcodeScannerManager::ScanRecord> stored = manager.getScanHistory(2);
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).barcode, QStringLiteral("C"));
    QCOMPARE(stored.at(0).productId, 0);
    QVERIFY(!stored.at(0).successful);
    QCOMPARE(stored.at(1).barcode, QStringLiteral("B"));
    QVERIFY(stored.at(1).scanTime.isValid());
    // The minute of slack allows for a slow run, yet still catches a time written in one zone and
    // read back in another wherever the two differ by more than that.
    QVERIFY(qAbs(stored.at(1).scanTime.secsTo(QDateTime::currentDateTime())) < 60);

    const QList<BarcodeScannerManager::ScanRecord> all = manager.getScanHistory(10);
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.at(2).barcode, QStringLiteral("A"));
    QCOMPARE(all.at(2).productId, 5);
    QVERIFY(all.at(2).successful);
    QCOMPARE(kit.count(QStringLiteral("SELECT COUNT(*) FROM ScanHistory WHERE ProductID IS NULL")), 2);
}

void TestBarcodeScannerManager::scannerCollectsFinishedCodes_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("scanned");
    QTest::addColumn<QString>("status");
    QTest::newRow("known code") << "5900000000428\n" << QStringList{"5900000000428"} << "Found: Tea 500g";
    QTest::newRow("keypad enter") << "5900000000428\r" << QStringList{"5900000000428"} << "Found: Tea 500g";
    QTest::newRow("unknown, eight digits") << "12345678\n" << QStringList{"12345678"} << "Not Found: 12345678";
    // One digit short: eight is the smallest length that counts as a code, as the row above shows.
    // The Return then emits nothing, and the status stays as it was.
    QTest::newRow("seven digits") << "1234567\n" << QStringList{} << "Scanner Ready";
    // The letters are left out and the digits on both sides join up: 59000 and 00000428 make
    // 5900000000428.
    QTest::newRow("letters are not collected") << "59000AB00000428\n" << QStringList{"5900000000428"}
                                                << "Found: Tea 500g";
    // Ten characters but only four digits, so the length must be measured after the letters are
    // dropped.
    QTest::newRow("letters do not make up the length") << "ABC1234XYZ\n" << QStringList{} << "Scanner Ready";
    // The digits of the first code must be gone when the second starts, or the two would run
    // together. The status shows the later result.
    QTest::newRow("two codes") << "12345678\n5900000000428\n" << QStringList{"12345678", "5900000000428"}
                               << "Found: Tea 500g";
}

void TestBarcodeScannerManager::scannerCollectsFinishedCodes()
{
    QFETCH(QString, keys);
    QFETCH(QStringList, scanned);
    QFETCH(QString, status);
    KitStore kit;
    kit.addProduct(42, QStringLiteral("Tea 500g"), QStringLiteral("Drinks"), 3.5, 3.0, 12);
    BarcodeScannerManager manager(kit.db());
    QVERIFY(manager.assignBarcode(42, QStringLiteral("5900000000428")));
    ScannerBench bench(&manager);
    QSignalSpy codes(&manager, &BarcodeScannerManager::barcodeScanned);
    QSignalSpy products(bench.scanner, &BarcodeScannerWidget::productScanned);

    // The keys go to the plain field and not to the panel, which has to pick them up while another
    // widget is being typed in.
    typeKeys(bench.field, keys);

    QStringList got;
    for (const QList<QVariant>& args : codes)
        got << args.at(0).toString();
    QCOMPARE(got, scanned);
    QCOMPARE(bench.status(), status);
    // The panel's own signal follows only a code that belongs to a product, so the unknown codes
    // in these rows add nothing to the count.
    QCOMPARE(products.size(), int(scanned.count(QStringLiteral("5900000000428"))));
    if (!products.isEmpty()) {
        QCOMPARE(products.last().at(0).toInt(), 42);
        QCOMPARE(products.last().at(1).toString(), QStringLiteral("Tea 500g"));
        QCOMPARE(products.last().at(2).toDouble(), 3.5);
    }
}

void TestBarcodeScannerManager::scannerCountsAPassedOnKeyOnce()
{
    KitStore kit;
    BarcodeScannerManager manager(kit.db());
    ScannerBench bench(&manager);
    QSignalSpy codes(&manager, &BarcodeScannerManager::barcodeScanned);
    // A button does not take digits, so each one travels on to the window.
    typeKeys(bench.button, QStringLiteral("12345678"));
    // Qt offers a key that a widget ignores to its parent, so the panel can meet the same press
    // twice. Counting both would show sixteen digits here instead of eight.
    QCOMPARE(bench.shown(), QStringLiteral("12345678"));
    typeKeys(bench.button, QStringLiteral("\n"));
    QCOMPARE(codes.size(), 1);
    QCOMPARE(codes.first().at(0).toString(), QStringLiteral("12345678"));
}

void TestBarcodeScannerManager::scannerCountsAKeyThroughTheWindowOnce()
{
    KitStore kit;
    BarcodeScannerManager manager(kit.db());
    ScannerBench bench(&manager);
    bench.window.activateWindow();
    // Qt gives a widget the focus only in the active window. Without this wait the keys below
    // might not end up in the field.
    QVERIFY(QTest::qWaitForWindowActive(&bench.window));
    bench.field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(bench.field));
    QSignalSpy codes(&manager, &BarcodeScannerManager::barcodeScanned);

    // Keys from the platform reach the window before the focused field.
    QWindow* handle = bench.window.windowHandle();
    for (const QChar c : QStringLiteral("87654321"))
        QTest::keyClick(handle, Qt::Key(Qt::Key_0 + c.digitValue()));
    QCOMPARE(bench.shown(), QStringLiteral("87654321"));
    QCOMPARE(bench.field->text(), QStringLiteral("87654321"));
    QTest::keyClick(handle, Qt::Key_Return);
    QCOMPARE(codes.size(), 1);
    QCOMPARE(codes.first().at(0).toString(), QStringLiteral("87654321"));
}

// A scanner ends its code with Return, which would otherwise also submit the field being typed in.
// A plain Return with no digits collected belongs to the user and must get through.
void TestBarcodeScannerManager::scannerLeavesReturnAloneWithoutDigits()
{
    KitStore kit;
    BarcodeScannerManager manager(kit.db());
    ScannerBench bench(&manager);
    QSignalSpy returns(bench.field, &QLineEdit::returnPressed);
    typeKeys(bench.field, QStringLiteral("\n"));
    QCOMPARE(returns.size(), 1);
    // A finished code's Return is taken by the scanner and never reaches the field.
    typeKeys(bench.field, QStringLiteral("12345678\n"));
    QCOMPARE(returns.size(), 1);
    // The digits themselves still reach the field.
    QCOMPARE(bench.field->text(), QStringLiteral("12345678"));
}

void TestBarcodeScannerManager::scannerNeverReadsHiddenFields()
{
    KitStore kit;
    BarcodeScannerManager manager(kit.db());
    ScannerBench bench(&manager);
    QSignalSpy codes(&manager, &BarcodeScannerManager::barcodeScanned);
    // These are all the echo modes except Normal. The input would make a complete code, eight
    // digits and Return, so both the empty display and the missing signal show that the panel left
    // it alone.
    for (QLineEdit::EchoMode mode : {QLineEdit::Password, QLineEdit::NoEcho, QLineEdit::PasswordEchoOnEdit}) {
        bench.password->clear();
        bench.password->setEchoMode(mode);
        typeKeys(bench.password, QStringLiteral("98765432\n"));
        QVERIFY(bench.shown().isEmpty());
    }
    QCOMPARE(codes.size(), 0);
}

void TestBarcodeScannerManager::scannerDropsSlowDigits()
{
    KitStore kit;
    BarcodeScannerManager manager(kit.db());
    ScannerBench bench(&manager);
    QSignalSpy codes(&manager, &BarcodeScannerManager::barcodeScanned);
    typeKeys(bench.field, QStringLiteral("1234"));
    QCOMPARE(bench.shown(), QStringLiteral("1234"));
    // The second is only an upper bound for the wait, not the panel's own limit. The display has
    // to empty without another key being pressed.
    QTRY_VERIFY_WITH_TIMEOUT(bench.shown().isEmpty(), 1000);
    // Together with the four digits before the pause this would be eight, enough for a code. No
    // signal means that the first half was really dropped and not just hidden.
    typeKeys(bench.field, QStringLiteral("5678\n"));
    QCOMPARE(codes.size(), 0);
}

void TestBarcodeScannerManager::scannerShowsResultsThenReady()
{
    KitStore kit;
    kit.addProduct(42, QStringLiteral("Tea 500g"), QStringLiteral("Drinks"), 3.5, 3.0, 12);
    BarcodeScannerManager manager(kit.db());
    QVERIFY(manager.assignBarcode(42, QStringLiteral("5900000000428")));
    ScannerBench bench(&manager);

    typeKeys(bench.field, QStringLiteral("11112222\n"));
    QCOMPARE(bench.status(), QStringLiteral("Not Found: 11112222"));
    QCOMPARE(bench.kind(), QStringLiteral("danger"));
    // The result goes back to Ready on a timer of its own, and the input display is cleared with
    // it. The timeouts here and below are upper bounds for that, not its exact length.
    QTRY_COMPARE_WITH_TIMEOUT(bench.status(), QStringLiteral("Scanner Ready"), 4000);
    QCOMPARE(bench.kind(), QStringLiteral("primary"));
    QVERIFY(bench.shown().isEmpty());

    typeKeys(bench.field, QStringLiteral("5900000000428\n"));
    QCOMPARE(bench.status(), QStringLiteral("Found: Tea 500g"));
    QCOMPARE(bench.kind(), QStringLiteral("primary"));
    // The finished code stays visible next to its result until the status returns to Ready.
    QCOMPARE(bench.shown(), QStringLiteral("5900000000428"));
    QTRY_COMPARE_WITH_TIMEOUT(bench.status(), QStringLiteral("Scanner Ready"), 3000);
    QVERIFY(bench.shown().isEmpty());
}

void TestBarcodeScannerManager::scannerCanBeSwitchedOff()
{
    KitStore kit;
    BarcodeScannerManager manager(kit.db());
    ScannerBench bench(&manager);
    QSignalSpy codes(&manager, &BarcodeScannerManager::barcodeScanned);

    bench.scanner->setEnabled(false);
    // The call stops the capturing but leaves the widget enabled in Qt's sense, so the panel has
    // its own setEnabled(). QWidget's version is not virtual: a call through a QWidget pointer
    // would grey out the panel instead.
    QVERIFY(bench.scanner->isEnabled());
    QVERIFY(!bench.scanner->isCapturing());
    QCOMPARE(bench.status(), QStringLiteral("Scanner Disabled"));
    QCOMPARE(bench.kind(), QStringLiteral("secondary"));
    typeKeys(bench.field, QStringLiteral("12345678\n"));
    QCOMPARE(codes.size(), 0);

    bench.scanner->setEnabled(true);
    QCOMPARE(bench.status(), QStringLiteral("Scanner Ready"));
    QCOMPARE(bench.kind(), QStringLiteral("primary"));
    typeKeys(bench.field, QStringLiteral("12345678\n"));
    QCOMPARE(codes.size(), 1);
}

void TestBarcodeScannerManager::labelWindowLayout()
{
    KitStore kit;
    // Neither the ids nor the order of insertion follow the names, so the picker's order can only
    // come from sorting by name.
    kit.addProduct(2, QStringLiteral("Sugar 1kg"), QStringLiteral("Grocery"), 1.75, 1.5);
    kit.addProduct(1, QStringLiteral("Tea 500g"), QStringLiteral("Drinks"), 3.5, 3.0);
    kit.addProduct(3, QStringLiteral("Bread"), QStringLiteral("Bakery"), 1.2, 1.0);
    BarcodeScannerManager manager(kit.db());
    BarcodeGeneratorDialog dialog(&manager, kit.db());

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Barcode Generator"));
    QCOMPARE(dialog.size(), QSize(600, 400));
    auto* products = dialog.findChild<QComboBox*>(QStringLiteral("productPicker"));
    QStringList names;
    QList<int> ids;
    for (int i = 0; i < products->count(); ++i) {
        names << products->itemText(i);
        // Each entry carries its product id as item data. The row number says nothing about the
        // id: row 0 is Bread with id 3, and it is already selected when the dialog opens.
        ids << products->itemData(i).toInt();
    }
    QCOMPARE(names, (QStringList{"Bread", "Sugar 1kg", "Tea 500g"}));
    QCOMPARE(ids, (QList<int>{3, 2, 1}));
    QCOMPARE(dialog.selectedProductId(), 3);

    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("typePicker"));
    QStringList typeNames;
    for (int i = 0; i < types->count(); ++i)
        typeNames << types->itemText(i);
    QCOMPARE(typeNames, (QStringList{"EAN-13", "Code 128", "QR Code"}));

    QStringList buttons;
    // The child widgets are listed in the order they were made, so this pins the order of the
    // buttons as well as their texts and kinds. Close has no kind and ends in a bare "=".
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        buttons << b->text() + QLatin1Char('=') + b->property("kind").toString();
    QCOMPARE(buttons, (QStringList{"Generate New Barcode=primary", "Print Label=info",
                                   "Generate for All Products=warning", "Test Scanner=tertiary", "Close="}));

    auto* code = dialog.findChild<QLineEdit*>(QStringLiteral("barcodeText"));
    QVERIFY(code->isReadOnly());
    QCOMPARE(code->property("textScale").toString(), QStringLiteral("xl"));
    QCOMPARE(code->property("bold").toString(), QStringLiteral("true"));

    auto* preview = dialog.findChild<QLabel*>(QStringLiteral("barcodePreview"));
    QVERIFY(preview->minimumHeight() >= 100);
    QCOMPARE(preview->alignment(), Qt::AlignCenter);
    // The expected style is built from the current scheme instead of fixed colors, so the check
    // holds under any theme.
    const ColorScheme& colors = ThemeManager::instance()->scheme();
    QCOMPARE(preview->styleSheet(), QStringLiteral("border: 1px solid %1; background: %2; color: %3;")
                                        .arg(colors.border, colors.inputBg, colors.text));

    dialog.show();
    buttonOfKind(dialog, QString())->click();
    // Close must end the dialog with accept(). A fresh dialog's result is Rejected, so this would
    // fail if the button merely hid or rejected it.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestBarcodeScannerManager::labelWindowFollowsTheChosenProduct()
{
    KitStore kit;
    kit.addProduct(1, QStringLiteral("Bread"), QStringLiteral("Bakery"), 1.2, 1.0);
    kit.addProduct(42, QStringLiteral("Tea 500g"), QStringLiteral("Drinks"), 3.5, 3.0);
    BarcodeScannerManager manager(kit.db());
    QVERIFY(manager.assignBarcode(42, QStringLiteral("5900000000428")));
    BarcodeGeneratorDialog dialog(&manager, kit.db());
    auto* products = dialog.findChild<QComboBox*>(QStringLiteral("productPicker"));
    auto* code = dialog.findChild<QLineEdit*>(QStringLiteral("barcodeText"));
    auto* preview = dialog.findChild<QLabel*>(QStringLiteral("barcodePreview"));
    QPushButton* generate = buttonOfKind(dialog, QStringLiteral("primary"));
    QPushButton* print = buttonOfKind(dialog, QStringLiteral("info"));

    // Bread comes first and has no code.
    QCOMPARE(products->currentText(), QStringLiteral("Bread"));
    QVERIFY(code->text().isEmpty());
    QCOMPARE(preview->text(), QStringLiteral("No barcode assigned"));
    QVERIFY(!print->isEnabled());
    QCOMPARE(generate->text(), QStringLiteral("Generate New Barcode"));

    // Row 1 is Tea, as the picker sorts by name. Changing the row alone has to refresh the code,
    // the preview and both buttons.
    products->setCurrentIndex(1);
    QCOMPARE(dialog.selectedProductId(), 42);
    QCOMPARE(dialog.currentBarcode(), QStringLiteral("5900000000428"));
    QCOMPARE(code->text(), QStringLiteral("5900000000428"));
    // The preview holds the code twice, large in a barcode font and small as readable digits. Only
    // these parts are compared, so the markup around them may change.
    QVERIFY(preview->text().contains(QStringLiteral("font-family: 'Libre Barcode 128', monospace; font-size: 48pt;\">"
                                                    "5900000000428</div>")));
    QVERIFY(preview->text().contains(QStringLiteral("font-size: 14pt;\">5900000000428</div>")));
    QVERIFY(print->isEnabled());
    QCOMPARE(generate->text(), QStringLiteral("Regenerate Barcode"));

    // Back to a product without a code: nothing of Tea's code is left to print or scan.
    products->setCurrentIndex(0);
    QVERIFY(dialog.currentBarcode().isEmpty());
    QVERIFY(!print->isEnabled());
    QCOMPARE(generate->text(), QStringLiteral("Generate New Barcode"));
    // Needed before the slot is called, because the warning blocks until it is answered.
    BoxAnswerer answerer;
    dialog.onTestScan();
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().title, QStringLiteral("No Barcode"));
    QCOMPARE(answerer.seen.first().text, QStringLiteral("Generate a barcode first"));
    QCOMPARE(answerer.seen.first().icon, QMessageBox::Warning);

    // A negative index changes nothing.
    dialog.onProductSelected(-1);
    QCOMPARE(dialog.selectedProductId(), 1);
}

void TestBarcodeScannerManager::labelWindowCodeOfEachType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("code");
    QTest::newRow("EAN-13") << "EAN-13" << "5900000000428";
    QTest::newRow("Code 128") << "Code 128" << "CODE128-00000042";
    QTest::newRow("QR Code") << "QR Code" << "PRODUCT-42";
}

void TestBarcodeScannerManager::labelWindowCodeOfEachType()
{
    QFETCH(QString, type);
    QFETCH(QString, code);
    KitStore kit;
    kit.addProduct(42, QStringLiteral("Tea 500g"), QStringLiteral("Drinks"), 3.5, 3.0);
    BarcodeScannerManager manager(kit.db());
    BarcodeGeneratorDialog dialog(&manager, kit.db());
    // The text has to match a picker entry exactly. In a combo box that is not editable an unknown
    // text changes nothing, and the first type would stay selected.
    dialog.findChild<QComboBox*>(QStringLiteral("typePicker"))->setCurrentText(type);

    BoxAnswerer answerer;
    dialog.onGenerateBarcode();
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().icon, QMessageBox::Information);
    QCOMPARE(answerer.seen.first().title, QStringLiteral("Success"));
    QCOMPARE(answerer.seen.first().text, QStringLiteral("Barcode %1 assigned to product").arg(code));
    QCOMPARE(dialog.currentBarcode(), code);
    QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("barcodeText"))->text(), code);
    // The dialog's own text could be right without anything being stored, so the manager is asked
    // as well.
    QCOMPARE(manager.getBarcode(42), code);
}

void TestBarcodeScannerManager::labelWindowRegeneratingTheSameCodeFails()
{
    KitStore kit;
    kit.addProduct(42, QStringLiteral("Tea 500g"), QStringLiteral("Drinks"), 3.5, 3.0);
    BarcodeScannerManager manager(kit.db());
    QVERIFY(manager.assignBarcode(42, QStringLiteral("5900000000428")));
    BarcodeGeneratorDialog dialog(&manager, kit.db());
    QSignalSpy errors(&manager, &BarcodeScannerManager::scanError);

    BoxAnswerer answerer;
    // The type picker still stands on its first entry, EAN-13, so the dialog builds 5900000000428
    // again, the code the product already has.
    dialog.onGenerateBarcode();
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Barcode already exists"));
    // The manager's signal carries the reason, while the dialog shows one box with a general text.
    // The signal must not open a second box.
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().icon, QMessageBox::Critical);
    QCOMPARE(answerer.seen.first().title, QStringLiteral("Error"));
    QCOMPARE(answerer.seen.first().text, QStringLiteral("Failed to assign barcode"));

    dialog.findChild<QComboBox*>(QStringLiteral("typePicker"))->setCurrentText(QStringLiteral("Code 128"));
    // Another type gives another text, so the same product can get a new code after the failure,
    // and it replaces the old one.
    dialog.onGenerateBarcode();
    QCOMPARE(answerer.seen.size(), 2);
    QCOMPARE(answerer.seen.last().title, QStringLiteral("Success"));
    QCOMPARE(manager.getBarcode(42), QStringLiteral("CODE128-00000042"));
}

void TestBarcodeScannerManager::labelWindowPrintAndTestScan()
{
    KitStore kit;
    kit.addProduct(42, QStringLiteral("Tea 500g"), QStringLiteral("Drinks"), 3.5, 3.0);
    BarcodeScannerManager manager(kit.db());
    QVERIFY(manager.assignBarcode(42, QStringLiteral("5900000000428")));
    BarcodeGeneratorDialog dialog(&manager, kit.db());
    QSignalSpy found(&manager, &BarcodeScannerManager::productFound);

    BoxAnswerer answerer;
    // The slot reports the label in a message box with the product name and the code. No print
    // dialog comes into this check.
    dialog.onPrintLabel();
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().icon, QMessageBox::Information);
    QCOMPARE(answerer.seen.first().title, QStringLiteral("Print Label"));
    QCOMPARE(answerer.seen.first().text, QStringLiteral("Printing barcode label for:\nTea 500g\nBarcode: 5900000000428"));

    dialog.onTestScan();
    // The test scan goes through the manager and emits productFound like a typed code. The count
    // of boxes stays at 1, so a scan that finds its product opens none.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().at(0).toInt(), 42);
    QCOMPARE(answerer.seen.size(), 1);
}

void TestBarcodeScannerManager::labelWindowBulkGeneration()
{
    KitStore kit;
    kit.addProduct(1, QStringLiteral("Bread"), QStringLiteral("Bakery"), 1.2, 1.0);
    kit.addProduct(42, QStringLiteral("Tea 500g"), QStringLiteral("Drinks"), 3.5, 3.0);
    BarcodeScannerManager manager(kit.db());
    BarcodeGeneratorDialog dialog(&manager, kit.db());
    auto* code = dialog.findChild<QLineEdit*>(QStringLiteral("barcodeText"));

    {
        // Each answerer lives in a block of its own. Two alive at once would both poll for the
        // same box, and the wrong answer could win.
        BoxAnswerer no(QMessageBox::No);
        dialog.onBulkGenerate();
        QCOMPARE(no.seen.size(), 1);
        QCOMPARE(no.seen.first().icon, QMessageBox::Question);
        QCOMPARE(no.seen.first().title, QStringLiteral("Bulk Generate"));
        QCOMPARE(no.seen.first().text, QStringLiteral("Generate barcodes for 2 products?"));
        // Answering No must leave the products as they were, so the next block starts from the
        // same two.
        QCOMPARE(manager.getProductsWithoutBarcodes(), 2);
    }
    {
        BoxAnswerer yes(QMessageBox::Yes);
        dialog.onBulkGenerate();
        // The question comes first and the success notice second. Yes is meant for the question;
        // the answerer rejects a box that has no such button.
        QCOMPARE(yes.seen.size(), 2);
        QCOMPARE(yes.seen.last().title, QStringLiteral("Success"));
        QCOMPARE(yes.seen.last().text, QStringLiteral("Generated barcodes for 2 products"));
        QCOMPARE(manager.getProductsWithoutBarcodes(), 0);
        // The list was reloaded, so the first product now shows its new code.
        QCOMPARE(code->text(), QStringLiteral("5900000000015"));
    }
    {
        BoxAnswerer ok;
        dialog.onBulkGenerate();
        // With no product left the dialog skips the question and shows a single notice, instead of
        // asking about 0 products.
        QCOMPARE(ok.seen.size(), 1);
        QCOMPARE(ok.seen.first().title, QStringLiteral("All Set"));
        QCOMPARE(ok.seen.first().text, QStringLiteral("All products already have barcodes assigned!"));
    }
}

void TestBarcodeScannerManager::labelWindowWithoutProducts()
{
    // On the till's own database the kit finds no product of its shape.
    TestDatabase t(true, true);
    QSqlDatabase db = t->connection();
    BarcodeScannerManager manager(db);
    BarcodeGeneratorDialog dialog(&manager, db);
    QCOMPARE(dialog.findChild<QComboBox*>(QStringLiteral("productPicker"))->count(), 0);
    // With an empty picker the id is -1, not 0, since 0 is an id that codes can be generated for.
    QCOMPARE(dialog.selectedProductId(), -1);

    BoxAnswerer answerer;
    dialog.onGenerateBarcode();
    // The dialog has to stop at the missing selection. Only this warning appears, and no second
    // box about a failed assignment.
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().icon, QMessageBox::Warning);
    QCOMPARE(answerer.seen.first().title, QStringLiteral("No Selection"));
    QCOMPARE(answerer.seen.first().text, QStringLiteral("Please select a product first."));
}

// The test class with its Q_OBJECT is declared in a .cpp, so the moc output has to be included at
// the end. Without it the program would not link for lack of the class's meta-object code.
QUORVANE_TEST_MAIN(TestBarcodeScannerManager)
#include "tst_barcodescannermanager.moc"
