/*
 * Starts the till's Database on real SQLite files in many states (new, early schema, newer schema,
 * another program's, read-only, moved away) and checks what the start changed, refused or left
 * alone. A test usually prepares a file, calls initialize(), then reads the result back with raw
 * SQL, file bytes and mode bits instead of relying on the return value alone. Where TestDatabase
 * is built with false, the test itself makes the first initialize() call, so a fixture can be put
 * in place before it. Calling configureForTesting() again on the same path closes the file, and
 * the initialize() that follows stands for the next start of the till. Connection names, the Qt
 * message handler and the umask are process-wide, so the code that changes them puts them back or
 * drops them.
 */
#include "data/database.h"
#include "data/productrepository.h"
#include "data/ledger.h"
#include "data/refundrepository.h"
#include "data/salerepository.h"
#include "data/sqlitehandle.h"
#include "reports/zreport.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The names come back sorted, because callers compare the whole list with kCoreTables and
// kCoreIndexes. The filter drops what SQLite makes for itself, such as sqlite_sequence for
// AUTOINCREMENT and the sqlite_autoindex_ entries behind UNIQUE columns; without it these would
// turn up in both lists. A query that fails gives an empty list.
QStringList objectsOfType(QSqlDatabase db, const QString& type)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' "
                             "ORDER BY name"));
    q.addBindValue(type);
    q.exec();
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QStringList columnsOf(QSqlDatabase db, const QString& table)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    QStringList names;
    while (q.next())
        names << q.value(1).toString();
    return names;
}

// Returns the first column of the first row, or an invalid QVariant when the statement fails or
// finds nothing. An invalid QVariant converts to 0 or to an empty string, so an expected value
// other than those also proves that a row was there.
QVariant scalar(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return {};
    return q.value(0);
}

// A missing key and a missing schema_meta table both give an empty string.
// failingStepIsRolledBackWhole() uses this to show that the money_in_cents marker was never
// written.
QString metaValue(QSqlDatabase db, const QString& key)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT value FROM schema_meta WHERE key = ?"));
    q.addBindValue(key);
    q.exec();
    return q.next() ? q.value(0).toString() : QString();
}

// Writes an old-release file with raw SQL on a connection of its own.
void writeFixture(const QString& path, const QStringList& statements)
{
    // The name differs from the till's own connection, so both can exist in one process. A failing
    // QVERIFY in here returns from this helper only: the test is marked as failed, but the calling
    // function runs on.
    const QString name = QStringLiteral("fixture-writer");
    {
        // The inner block ends the life of db before removeDatabase() is called. Qt warns that the
        // connection is still in use, and its queries stop working, if a copy is alive at that
        // point.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            QVERIFY2(q.exec(sql), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
        }
        // Closing the last connection to a file in WAL mode folds the log into the file and
        // deletes it. Fixtures that switch to WAL therefore leave one complete file with no -wal
        // beside it.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// An early release: money as REAL major units, no schema_meta, a users table
// without the later columns and without the Accountant role.
QStringList earlyReleaseSchema()
{
    // Product 7, sale 3 and user 5 have fixed ids, so tests can name them after the migration. The
    // sale adds up as 10.99 + 1.6 - 0.29 = 12.3, and the refund covers that whole bill. Some tests
    // remove or rewrite the refund and sale INSERTs by their exact text, so a change to either
    // statement must be repeated in those tests.
    return {
        "CREATE TABLE categories (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL, description TEXT)",
        "CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, category TEXT NOT NULL, "
        "price REAL NOT NULL, cost_price REAL NOT NULL DEFAULT 0, profit_margin REAL NOT NULL DEFAULT 0, "
        "stock_quantity INTEGER DEFAULT 0, barcode TEXT UNIQUE, is_active INTEGER DEFAULT 1, "
        "created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)",
        "CREATE TABLE sales (id INTEGER PRIMARY KEY AUTOINCREMENT, sale_date TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
        "subtotal REAL NOT NULL, tax REAL DEFAULT 0, discount REAL DEFAULT 0, total REAL NOT NULL, "
        "payment_method TEXT DEFAULT 'Cash')",
        "CREATE TABLE sale_items (id INTEGER PRIMARY KEY AUTOINCREMENT, sale_id INTEGER NOT NULL, "
        "product_id INTEGER NOT NULL, product_name TEXT NOT NULL, quantity INTEGER NOT NULL, price REAL NOT NULL, "
        "cost_price REAL NOT NULL DEFAULT 0, subtotal REAL NOT NULL)",
        "CREATE TABLE refunds (id INTEGER PRIMARY KEY AUTOINCREMENT, sale_id INTEGER NOT NULL, "
        "refund_date TIMESTAMP DEFAULT CURRENT_TIMESTAMP, total_refunded REAL NOT NULL, reason TEXT, processed_by TEXT)",
        "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT UNIQUE NOT NULL, "
        "password_hash TEXT NOT NULL, full_name TEXT NOT NULL, email TEXT UNIQUE NOT NULL, "
        "role TEXT NOT NULL DEFAULT 'Cashier', is_active INTEGER DEFAULT 1, "
        "created_date TIMESTAMP DEFAULT CURRENT_TIMESTAMP, last_login TIMESTAMP, "
        "CHECK (role IN ('Admin', 'Manager', 'Cashier', 'Viewer')))",
        "INSERT INTO categories (name) VALUES ('Snacks')",
        "INSERT INTO products (id, name, category, price, cost_price, stock_quantity, barcode) "
        "VALUES (7, 'Crisps', 'Snacks', 2.5, 1.99, 10, 'CR1')",
        "INSERT INTO sales (id, subtotal, tax, discount, total, payment_method) VALUES (3, 10.99, 1.6, 0.29, 12.3, 'Cash')",
        "INSERT INTO sale_items (sale_id, product_id, product_name, quantity, price, cost_price, subtotal) "
        "VALUES (3, 7, 'Crisps', 4, 2.5, 1.99, 10.0)",
        "INSERT INTO refunds (sale_id, total_refunded) VALUES (3, 12.3)",
        "INSERT INTO users (id, username, password_hash, full_name, email, role) "
        "VALUES (5, 'amina', 'x', 'Amina W', 'amina@example.test', 'Manager')",
    };
}

// The order must match ORDER BY name, which compares bytes: the underscore sorts before the letter
// s, so sale_items, sale_payments and sale_tax stand before sales. The whole list is compared, so
// a table added to the schema needs its entry here at its sorted place.
const QStringList kCoreTables = {
    "categories", "customers", "etims_item", "expense_categories", "expenses", "gl_accounts", "gl_entries",
    "gl_lines", "products",
    "purchase_order_items", "purchase_orders", "refunds", "sale_items", "sale_payments", "sale_tax",
    "sales", "schema_meta", "stock_adjustments", "suppliers", "till_reconciliations",
    "user_activity_log", "users",
};

// Holds the indexes with names of their own; the ones SQLite makes for UNIQUE and PRIMARY KEY are
// filtered out by objectsOfType(). Where one name is the beginning of another the shorter comes
// first, as with idx_products_category and idx_products_category_name.
const QStringList kCoreIndexes = {
    "idx_activity_log_timestamp", "idx_activity_log_user", "idx_adj_product", "idx_adj_time",
    "idx_customers_phone", "idx_expenses_category", "idx_expenses_date", "idx_gl_entries_source_memo",
    "idx_gl_lines_entry", "idx_po_items_po",
    "idx_po_status", "idx_po_supplier", "idx_products_category", "idx_products_category_name",
    "idx_sale_items_sale",
    "idx_sale_payments_reference", "idx_sale_payments_sale", "idx_sale_tax_sale",
    "idx_sales_customer", "idx_sales_date", "idx_sales_external_ref", "idx_sales_pending",
    "idx_till_date", "idx_users_email", "idx_users_username",
};

// The error text up to the reason. usersWithoutEmailFailsAndKeepsVersion() adds the reason and
// compares the whole message, so rewording the description of migration 10 means changing it here
// too.
const char kMigration10[] = "Migration 10 (users: allow the Accountant role (SQLite cannot change a CHECK in "
                            "place, so the table is rebuilt with every existing row and its id kept)) failed: ";

// Counts debug lines that contain a text while an object lives.
class LogCounter
{
public:
    // Qt takes a plain function as its message handler, with no object attached, so the text and
    // the count are static. That allows one LogCounter at a time: a second one would replace the
    // text and reset the count of the first. Both are set before the handler is installed, so the
    // first message is already judged by the new text.
    explicit LogCounter(QString needle)
    {
        s_needle = std::move(needle);
        s_count = 0;
        m_previous = qInstallMessageHandler(&LogCounter::handle);
    }
    // Puts back the handler that was active before. Tests keep the object in a small block, so
    // later messages are reported normally again.
    ~LogCounter() { qInstallMessageHandler(m_previous); }
    int count() const { return s_count; }

private:
    // Counts a message once however often the text occurs in it. Nothing is passed on to the
    // previous handler, so messages logged while the object lives do not appear in the test's
    // output.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        if (msg.contains(s_needle))
            ++s_count;
    }
    static inline QString s_needle;
    static inline int s_count = 0;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot ending in _data
// is not a test: it is called before the slot it is named after and fills the table of rows which
// that slot reads with QFETCH, one run per row. The class has no data members and each test makes
// its own Database, so no test depends on what an earlier one left.
class TestDatabaseSchema : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshFileReachesCurrentSchema();
    void migratedColumnsArePresent();
    void constraintsHold_data();
    void constraintsHold();
    void earlyReleaseIsMigratedAndConvertedOnce();
    void earlyReleaseSaleAndItsRefundLeaveTheLedgerAsTheDrawer_data();
    void earlyReleaseSaleAndItsRefundLeaveTheLedgerAsTheDrawer();
    void earlyReleaseSaleIsBookedWhereItsMethodPaid_data();
    void earlyReleaseSaleIsBookedWhereItsMethodPaid();
    void storedVersionDecidesWhatRuns_data();
    void storedVersionDecidesWhatRuns();
    void usersWithoutEmailFailsAndKeepsVersion();
    void failingStepIsRolledBackWhole();
    void cannotOpenReportsDriverText_data();
    void cannotOpenReportsDriverText();
    void secondInitializeRunsNothing();
    void repositoriesAreMadeOnceOnDemand();
    void configureForTestingMovesToNewFile();
    void ensureColumnOnMissingTableFails();
    void integrityCheckOnHealthyFile();
    void salesWithoutJournalArePostedAtStart();
    void newerSchemaIsLeftUnchanged();
    void readOnlyFileIsReportedAtStart();
    void dataFilesAreOwnerOnly_data();
    void dataFilesAreOwnerOnly();
    void startOnlyTakesGroupAndOtherBitsAway_data();
    void startOnlyTakesGroupAndOtherBitsAway();
    void anotherProgramsFileIsLeftUnchanged_data();
    void anotherProgramsFileIsLeftUnchanged();
    void refusedFileKeepsItsLog_data();
    void refusedFileKeepsItsLog();
    void fileWithOnlyTheTillsSettingsTableOpens();
    void logWithoutItsFileIsRefused_data();
    void readOnlyDataFolderIsNamed_data();
    void readOnlyDataFolderIsNamed();
    void dataFolderUnderAReadOnlyOneIsNamed();
    void logWithoutItsFileIsRefused();
};

void TestDatabaseSchema::freshFileReachesCurrentSchema()
{
    TestDatabase t(false);
    QVERIFY2(t->initialize(false), qPrintable(t->getLastError()));
    QSqlDatabase db = t->connection();

    QCOMPARE(objectsOfType(db, "table"), kCoreTables);
    QCOMPARE(objectsOfType(db, "index"), kCoreIndexes);
    // The version is written out as a number here and in other tests, so a new migration means
    // raising it in each of them, along with the counts in storedVersionDecidesWhatRuns_data().
    QCOMPARE(metaValue(db, "schema_version"), QStringLiteral("12"));
    QCOMPARE(metaValue(db, "money_in_cents"), QStringLiteral("1"));
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM categories").toInt(), 28);
    // SQLite keeps foreign key enforcement per connection and not in the file, so this has to be
    // asked on the till's own connection. The WAL journal mode checked next is different: it is
    // stored in the file and stays after closing.
    QCOMPARE(scalar(db, "PRAGMA foreign_keys").toInt(), 1);
    QCOMPARE(scalar(db, "PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    QVERIFY(QFile::exists(t.path()));
    QVERIFY(t.path().endsWith(QStringLiteral("/pos_database.db")));
}

void TestDatabaseSchema::migratedColumnsArePresent()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    QCOMPARE(columnsOf(db, "sales"),
             QStringList({"id", "sale_date", "subtotal", "tax", "discount", "total", "payment_method",
                          "amount_paid", "change_due", "customer_id", "store_credit_used", "cashier",
                          "shift_id", "external_ref", "terminal_id", "terminal_name", "pending_sync",
                          "synced_at", "loyalty_points_earned", "loyalty_points_redeemed"}));
    QCOMPARE(columnsOf(db, "users"),
             QStringList({"id", "username", "password_hash", "full_name", "email", "role", "is_active",
                          "created_date", "last_login", "created_by", "must_change_password"}));
    // These three tables are checked by their last column only, since an added column goes to the
    // end. Adding another column to one of them later makes its check fail until the new last name
    // is put here.
    QVERIFY(columnsOf(db, "products").endsWith("tax_rate_bp"));
    QVERIFY(columnsOf(db, "sale_items").endsWith("tax_rate_bp"));
    QVERIFY(columnsOf(db, "customers").endsWith("tax_pin"));
    QCOMPARE(columnsOf(db, "sale_tax"), QStringList({"id", "sale_id", "rate_bp", "net", "tax"}));
    QCOMPARE(columnsOf(db, "etims_item"), QStringList({"product_id", "class_code", "zero_kind"}));
}

void TestDatabaseSchema::constraintsHold_data()
{
    // Each row holds statements that prepare the data, one statement to judge, and whether the
    // database should take it. The prepared rows exist so that a refusal can come from the named
    // constraint alone.
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("accepted");

    const QStringList none;
    // Products name their category by text, so 'Tea' must exist before product 1 can be stored.
    // The product is stored without a barcode, which the next rows build on.
    const QStringList product = {"INSERT INTO categories (name) VALUES ('Tea')",
                                 "INSERT INTO products (id, name, category, price) VALUES (1, 'Chai', 'Tea', 100)"};
    QTest::newRow("product of unknown category")
        << none << "INSERT INTO products (name, category, price) VALUES ('X', 'Nowhere', 1)" << false;
    // A UNIQUE column in SQLite lets several rows hold NULL, because one NULL never equals
    // another. Products without a barcode can therefore stand side by side, while 'B1' given twice
    // is refused in the next row.
    QTest::newRow("two products without barcode")
        << product << "INSERT INTO products (name, category, price) VALUES ('Chai 2', 'Tea', 100)" << true;
    QTest::newRow("two products with one barcode")
        << (QStringList(product) << "UPDATE products SET barcode = 'B1' WHERE id = 1")
        << "INSERT INTO products (name, category, price, barcode) VALUES ('Chai 2', 'Tea', 1, 'B1')" << false;
    QTest::newRow("two customers without phone")
        << QStringList({"INSERT INTO customers (name) VALUES ('A')"})
        << "INSERT INTO customers (name) VALUES ('B')" << true;
    QTest::newRow("two customers with one phone")
        << QStringList({"INSERT INTO customers (name, phone) VALUES ('A', '0700')"})
        << "INSERT INTO customers (name, phone) VALUES ('B', '0700')" << false;
    QTest::newRow("accountant role")
        << none << "INSERT INTO users (username, password_hash, full_name, email, role) "
                   "VALUES ('acc', 'h', 'A', 'a@x', 'Accountant')" << true;
    QTest::newRow("unknown role")
        << none << "INSERT INTO users (username, password_hash, full_name, email, role) "
                   "VALUES ('boss', 'h', 'B', 'b@x', 'Owner')" << false;
    // Supplier 1 is stored first, so the foreign key is satisfied and only the status 'Lost' is
    // left as a ground for refusal.
    QTest::newRow("unknown order status")
        << QStringList({"INSERT INTO suppliers (id, name) VALUES (1, 'S')"})
        << "INSERT INTO purchase_orders (supplier_id, status) VALUES (1, 'Lost')" << false;
    // The item still points at sale 1, so the delete must fail and not take the item with it. This
    // holds only while foreign keys are enforced on the connection.
    QTest::newRow("sale with items cannot be deleted")
        << (QStringList(product) << "INSERT INTO sales (id, subtotal, total) VALUES (1, 100, 100)"
                                 << "INSERT INTO sale_items (sale_id, product_id, product_name, quantity, price, "
                                    "subtotal) VALUES (1, 1, 'Chai', 1, 100, 100)")
        << "DELETE FROM sales WHERE id = 1" << false;
}

void TestDatabaseSchema::constraintsHold()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, statement);
    QFETCH(bool, accepted);

    TestDatabase t;
    // A preparing statement that failed unnoticed could make the judged one fail for another
    // reason, and a row expecting a refusal would then pass without testing its constraint.
    for (const QString& sql : setup)
        QVERIFY2(t->executeQuery(sql), qPrintable(sql));
    QCOMPARE(t->executeQuery(statement), accepted);
}

void TestDatabaseSchema::earlyReleaseIsMigratedAndConvertedOnce()
{
    TestDatabase t(false);
    // The file must be complete before initialize() opens it, because the start decides from its
    // content what to migrate.
    writeFixture(t.path(), earlyReleaseSchema());

    QVERIFY2(t->initialize(false), qPrintable(t->getLastError()));
    QSqlDatabase db = t->connection();
    QCOMPARE(metaValue(db, "schema_version"), QStringLiteral("12"));
    QCOMPARE(metaValue(db, "money_in_cents"), QStringLiteral("1"));

    // The lambda takes db by reference, so after db is set again further down the same checks read
    // the connection of the second start. A failing QCOMPARE inside it leaves the lambda only,
    // though the test still counts as failed.
    auto checkMoney = [&] {
        QCOMPARE(scalar(db, "SELECT price FROM products WHERE id = 7").toLongLong(), 250);
        QCOMPARE(scalar(db, "SELECT cost_price FROM products WHERE id = 7").toLongLong(), 199);
        // The old columns keep their REAL affinity; the values are whole hundredths.
        QCOMPARE(scalar(db, "SELECT CAST(subtotal AS INTEGER) || '/' || CAST(tax AS INTEGER) || '/' || "
                            "CAST(discount AS INTEGER) || '/' || CAST(total AS INTEGER) FROM sales").toString(),
                 QStringLiteral("1099/160/29/1230"));
        QCOMPARE(scalar(db, "SELECT CAST(price AS INTEGER) || '/' || CAST(cost_price AS INTEGER) || '/' || "
                            "CAST(subtotal AS INTEGER) FROM sale_items").toString(),
                 QStringLiteral("250/199/1000"));
        QCOMPARE(scalar(db, "SELECT total_refunded FROM refunds").toLongLong(), 1230);
    };
    checkMoney();

    // The old user keeps its id; the new columns take their defaults; the
    // rebuilt table now admits the Accountant role.
    QCOMPARE(scalar(db, "SELECT username || '/' || role || '/' || must_change_password FROM users WHERE id = 5")
                 .toString(),
             QStringLiteral("amina/Manager/0"));
    QVERIFY(t->executeQuery("INSERT INTO users (username, password_hash, full_name, email, role) "
                            "VALUES ('acc', 'h', 'A', 'a@x', 'Accountant')"));
    // The fixture's products table has no reorder_level, so 20 can only be the default of the
    // added column.
    QCOMPARE(scalar(db, "SELECT reorder_level FROM products WHERE id = 7").toInt(), 20);

    // A second start (a fresh object on the same file) converts nothing twice.
    const QString path = t.path();
    t.db().configureForTesting(path);
    QVERIFY(t->initialize(false));
    // The first connection was closed by configureForTesting(), so the handle is fetched again
    // before the checks. Had the conversion run twice, the price would have gone from 250 to
    // 25000.
    db = t->connection();
    checkMoney();
}

void TestDatabaseSchema::earlyReleaseSaleAndItsRefundLeaveTheLedgerAsTheDrawer_data()
{
    QTest::addColumn<bool>("refundedHere");
    QTest::newRow("refunded by the early release") << false;
    QTest::newRow("refunded after the move") << true;
}

// The early release kept no money handed over: its cash sale is booked on
// account when its journal is posted at the first start. Its refund, paid
// from the drawer, takes the bill back off that account, so Cash on Hand
// ends where the day's cash-up expects the drawer and nothing is left owed.
void TestDatabaseSchema::earlyReleaseSaleAndItsRefundLeaveTheLedgerAsTheDrawer()
{
    QFETCH(bool, refundedHere);
    TestDatabase t(false);
    // The refund statement is found by its full text. If that text no longer matched the one in
    // earlyReleaseSchema(), removeAll() would remove nothing and the sale would already be
    // refunded before processRefund() is called.
    QStringList schema = earlyReleaseSchema();
    if (refundedHere)
        schema.removeAll(QStringLiteral("INSERT INTO refunds (sale_id, total_refunded) VALUES (3, 12.3)"));
    writeFixture(t.path(), schema);
    QVERIFY2(t->initialize(false), qPrintable(t->getLastError()));
    QSqlDatabase db = t->connection();
    // In one row the refund is already in the old file and its reversal is posted by the first
    // start. In the other the till makes the refund itself after the migration. Both must end with
    // the same ledger entry, which is looked up by its source and memo.
    if (refundedHere)
        QVERIFY2(t->refunds()->processRefund(3, QStringLiteral("faulty"), QStringLiteral("amina")),
                 qPrintable(t->refunds()->getLastError()));
    Ledger ledger(db);
    QVERIFY(ledger.findEntry(QStringLiteral("refund"), QStringLiteral("Refund of Sale #3")) > 0);

    ZReportRequest day;
    // sale_date defaults to CURRENT_TIMESTAMP, which is UTC, while the report works with the local
    // day. Without 'localtime' a sale at 22:30 UTC would be looked for on the wrong day in a zone
    // three hours ahead, where it is already 01:30 of the next day.
    day.date = QDate::fromString(scalar(db, "SELECT DATE(sale_date, 'localtime') FROM sales").toString(), Qt::ISODate);
    QCOMPARE(day.date, QDate::currentDate());
    const ZReportData z = ZReport::build(db, day);
    const QDate from(2000, 1, 1), to(2100, 1, 1);
    QCOMPARE(ledger.accountBalance(QStringLiteral("1000"), from, to), ZReport::expectedCash(0, z.cashSales, z.refundCash));
    // The sale and its reversal have to cancel account by account, 1230 against 1230. A reversal
    // booked to a different account would keep the ledger's total at zero but leave two rows that
    // are not, so each row is checked alone.
    for (const TrialRow& row : ledger.trialBalance(from, to))
        QVERIFY2(row.balance == 0, qPrintable(row.code + QStringLiteral(" ") + QString::number(row.balance)));
}

void TestDatabaseSchema::earlyReleaseSaleIsBookedWhereItsMethodPaid_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("account");
    QTest::addColumn<Money>("drawer"); // the day's cash-up before the refund
    // The same bill of 12.3, stored as 1230, is expected on a different account for each method.
    // Only cash reaches the drawer, so the other two rows expect 0 there and the full 1230 on
    // their own account.
    QTest::newRow("cash") << "Cash" << "1000" << Money(1230);
    QTest::newRow("M-Pesa") << "M-Pesa" << "1010" << Money(0);
    QTest::newRow("card") << "Card" << "1020" << Money(0);
}

// The early release kept no money handed over: its sale was paid in full
// by its method. The journal posted at the first start books the bill
// there, and its refund after the move goes back the same way.
void TestDatabaseSchema::earlyReleaseSaleIsBookedWhereItsMethodPaid()
{
    QFETCH(QString, method);
    QFETCH(QString, account);
    QFETCH(Money, drawer);
    TestDatabase t(false);
    QStringList schema = earlyReleaseSchema();
    schema.removeAll(QStringLiteral("INSERT INTO refunds (sale_id, total_refunded) VALUES (3, 12.3)"));
    // The search text includes the discount and the total, so only the sale's INSERT is rewritten.
    // The column default 'Cash' in the CREATE TABLE statement is not preceded by those figures and
    // stays as it is.
    schema.replaceInStrings(QStringLiteral("0.29, 12.3, 'Cash')"), QStringLiteral("0.29, 12.3, '%1')").arg(method));
    writeFixture(t.path(), schema);
    QVERIFY2(t->initialize(false), qPrintable(t->getLastError()));
    QSqlDatabase db = t->connection();

    ZReportRequest day;
    day.date = QDate::currentDate();
    Ledger ledger(db);
    const QDate from(2000, 1, 1), to(2100, 1, 1);
    const ZReportData before = ZReport::build(db, day);
    QCOMPARE(ZReport::expectedCash(0, before.cashSales, before.refundCash), drawer);
    // The ledger and the day's report must agree on the drawer before the refund. In the cash row,
    // account is 1000 as well, so the next check asks for the same 1230 again; in the others it
    // proves where the money went.
    QCOMPARE(ledger.accountBalance(QStringLiteral("1000"), from, to), drawer);
    QCOMPARE(ledger.accountBalance(account, from, to), Money(1230));
    // A balance on 1100 would mean that part of the bill was not booked to the account of its
    // method.
    QCOMPARE(ledger.accountBalance(QStringLiteral("1100"), from, to), Money(0));

    QVERIFY2(t->refunds()->processRefund(3, QStringLiteral("faulty"), QStringLiteral("amina")),
             qPrintable(t->refunds()->getLastError()));
    // Only the cash sale gives cash back, 1230 out of the drawer. For M-Pesa and card the refund
    // must record 0 here, or the cash-up would expect less in the drawer than it holds.
    QCOMPARE(scalar(db, "SELECT cash_refunded FROM refunds").toLongLong(), drawer);
    for (const TrialRow& row : ledger.trialBalance(from, to))
        QVERIFY2(row.balance == 0, qPrintable(row.code + QStringLiteral(" ") + QString::number(row.balance)));
}

void TestDatabaseSchema::storedVersionDecidesWhatRuns_data()
{
    // appliedCount is the distance from the stored version to 12: version 4 leaves 12 - 4 = 8
    // steps, and "abc" counts as 0 and leaves all 12. Version 13 is beyond the last known step, so
    // nothing runs and the file does not open.
    QTest::addColumn<QString>("storedVersion");
    QTest::addColumn<int>("appliedCount");
    QTest::addColumn<QString>("versionAfter");
    QTest::addColumn<bool>("terminalColumnsAfter");
    QTest::addColumn<bool>("opens");

    // The fixture's sales table lacks the columns of migration 7.
    QTest::newRow("version 4") << "4" << 8 << "12" << true << true;
    QTest::newRow("not a number counts as 0") << "abc" << 12 << "12" << true << true;
    // A later release's file is refused and left as it is.
    QTest::newRow("later release") << "13" << 0 << "13" << false << false;
    // The fixture says it is at version 12 but its sales table has no terminal_id, and the test
    // expects it to stay that way. The stored number alone decides which steps run; the columns
    // are not compared with it.
    QTest::newRow("current") << "12" << 0 << "12" << false << true;
}

void TestDatabaseSchema::storedVersionDecidesWhatRuns()
{
    QFETCH(QString, storedVersion);
    QFETCH(int, appliedCount);
    QFETCH(QString, versionAfter);
    QFETCH(bool, terminalColumnsAfter);
    QFETCH(bool, opens);

    TestDatabase t(false);
    QStringList schema = earlyReleaseSchema();
    // The version and the money marker are written by hand, as if an earlier start had left them.
    // The marker's value is 'yes' where the till itself writes 1, to show that its presence is
    // what counts.
    schema << "CREATE TABLE schema_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"
           << QStringLiteral("INSERT INTO schema_meta VALUES ('schema_version', '%1')").arg(storedVersion)
           << "INSERT INTO schema_meta VALUES ('money_in_cents', 'yes')";
    writeFixture(t.path(), schema);

    {
        // The counter lives only in this block, so the normal message handler is back before the
        // checks that follow.
        LogCounter applied(QStringLiteral("Applied schema migration"));
        QCOMPARE(t->initialize(false), opens);
        QCOMPARE(applied.count(), appliedCount);
    }
    // After a refusal the till's connection is closed, and the test opens it again itself to look
    // into the file. This goes around initialize(), so no migration can run here.
    QSqlDatabase db = t->connection();
    if (!opens)
        QVERIFY(db.open());
    QCOMPARE(metaValue(db, "schema_version"), versionAfter);
    QCOMPARE(columnsOf(db, "sales").contains("terminal_id"), terminalColumnsAfter);
    // The marker is present (whatever its value), so nothing was converted.
    QCOMPARE(scalar(db, "SELECT price FROM products WHERE id = 7").toDouble(), 2.5);
}

void TestDatabaseSchema::usersWithoutEmailFailsAndKeepsVersion()
{
    TestDatabase t(false);
    // The users table has no email column, which both the index on it and the rebuild in migration
    // 10 need. Version 8 leaves migration 9 to run first, so the test can tell a committed step
    // from a failed one.
    writeFixture(t.path(), {"CREATE TABLE customers (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL)",
                            "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT UNIQUE NOT NULL, "
                            "password_hash TEXT NOT NULL, full_name TEXT NOT NULL, role TEXT NOT NULL)",
                            "INSERT INTO users (username, password_hash, full_name, role) VALUES ('a', 'h', 'A', 'Admin')",
                            "CREATE TABLE schema_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
                            "INSERT INTO schema_meta VALUES ('schema_version', '8')"});

    // The core index on users(email) already refuses such a file at start-up.
    QVERIFY(!t->initialize(false));
    QVERIFY2(t->getLastError().startsWith(QStringLiteral("Failed to create table: no such column: email")),
             qPrintable(t->getLastError()));

    // The migrations on their own stop at the rebuild, before any statement of it.
    QVERIFY(!t->runMigrations());
    QCOMPARE(t->getLastError(), QString::fromLatin1(kMigration10) + QStringLiteral("users table has no column email"));

    QSqlDatabase db = t->connection();
    // The version moved from 8 to 9 and stopped there: a step's number is stored when that step
    // succeeds, not when the whole run does. The next start would begin again at migration 10.
    QCOMPARE(metaValue(db, "schema_version"), QStringLiteral("9"));
    // A table that others refer to is usually rebuilt with foreign keys switched off. Whichever
    // way the step ends, they must be on again, or later writes on this connection would go
    // unchecked.
    QCOMPARE(scalar(db, "PRAGMA foreign_keys").toInt(), 1);
    QVERIFY(!objectsOfType(db, "table").contains("users_v10"));
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM users").toInt(), 1);
    // Migration 9 ran before the failure and stays committed.
    QVERIFY(columnsOf(db, "customers").contains("tax_pin"));
}

void TestDatabaseSchema::failingStepIsRolledBackWhole()
{
    // A view named sale_tax makes the last part of migration 8 (its index)
    // fail after the first two parts have added their columns.
    TestDatabase t(false);
    // Version 7 makes migration 8 the first to run, so what is missing or present afterwards can
    // be put down to that step alone.
    QStringList schema = earlyReleaseSchema();
    schema << "CREATE TABLE schema_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"
           << "INSERT INTO schema_meta VALUES ('schema_version', '7')"
           << "CREATE VIEW sale_tax AS SELECT id AS sale_id FROM sales";
    writeFixture(t.path(), schema);

    QVERIFY(!t->initialize(false));
    const QString error = t->getLastError();
    QVERIFY2(error.startsWith(QStringLiteral("Migration 8 (per-product tax rates: products.tax_rate_bp / "
                                             "sale_items.tax_rate_bp (basis points, NULL = shop default) + "
                                             "sale_tax (tax split by rate)) failed: ")),
             qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("views may not be indexed")), qPrintable(error));

    QSqlDatabase db = t->connection();
    // SQLite rolls back ALTER TABLE like any other write, so the columns added before the failure
    // must be gone and the version must still be 7. If the columns stayed while the version did
    // not move, the file would match neither release.
    QCOMPARE(metaValue(db, "schema_version"), QStringLiteral("7"));
    QVERIFY(!columnsOf(db, "products").contains("tax_rate_bp"));
    QVERIFY(!columnsOf(db, "sale_items").contains("tax_rate_bp"));
    QCOMPARE(scalar(db, "PRAGMA foreign_keys").toInt(), 1);
    // The money conversion never ran after the failure.
    QVERIFY(metaValue(db, "money_in_cents").isEmpty());
}

void TestDatabaseSchema::cannotOpenReportsDriverText_data()
{
    // The empty path leaves only the folder and a slash, so the database is asked to open a
    // directory. The other row names a file in folders that do not exist.
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("missing folder") << "no/such/folder/pos.db";
    QTest::newRow("a folder of that name") << "";
}

void TestDatabaseSchema::cannotOpenReportsDriverText()
{
    QFETCH(QString, relativePath);
    const QString folder = TestEnv::newFolder(QStringLiteral("unopenable"));
    Database db;
    db.configureForTesting(folder + QStringLiteral("/") + relativePath);
    QVERIFY(!db.initialize(true));
    const QString error = db.getLastError();
    // SQLite may report a bad path when opening or only at the first statement that touches the
    // file, so either prefix is accepted.
    QVERIFY2(error.startsWith(QStringLiteral("Failed to open database: ")) ||
                 error.startsWith(QStringLiteral("Failed to create table: ")),
             qPrintable(error));
    // The longer prefix has 25 characters. A message longer than that must carry some text of the
    // driver after it, whichever of the two prefixes it has.
    QVERIFY(error.size() > QStringLiteral("Failed to open database: ").size());
}

void TestDatabaseSchema::secondInitializeRunsNothing()
{
    TestDatabase t;
    QVERIFY(t->executeQuery(QStringLiteral("DROP TABLE till_reconciliations")));
    QVERIFY(t->initialize(true));
    // Had the schema step run again, the table would be back.
    QVERIFY(!objectsOfType(t->connection(), "table").contains("till_reconciliations"));
}

void TestDatabaseSchema::repositoriesAreMadeOnceOnDemand()
{
    TestDatabase t;
    // The same address on the second call shows that the repository is kept and handed out again,
    // not built anew each time.
    ProductRepository* first = t->products();
    QVERIFY(first);
    QCOMPARE(t->products(), first);
    QVERIFY(t->sales() && t->salesAnalytics() && t->refunds() && t->suppliers() && t->purchaseOrders() &&
            t->expenses() && t->customers());
}

void TestDatabaseSchema::configureForTestingMovesToNewFile()
{
    const QString file = TestEnv::newFolder(QStringLiteral("cft")) + QStringLiteral("/other.db");
    TestDatabase t;
    t.db().configureForTesting(file);
    QCOMPARE(t->databasePath(), file);
    QCOMPARE(t->connection().connectionName(), QStringLiteral("quorvane_test"));
    // Moving to another file closes the old connection and notes the new path. Nothing is open
    // until initialize() is called, so no query should be run between the two.
    QVERIFY(!t->isOpen());
    QVERIFY(t->initialize(false));
    QCOMPARE(t->connection().databaseName(), file);
    QCOMPARE(metaValue(t->connection(), "schema_version"), QStringLiteral("12"));
}

void TestDatabaseSchema::ensureColumnOnMissingTableFails()
{
    TestDatabase t;
    // products already has a name column, so this call has nothing to add and must still succeed.
    // That lets the same step run again on a file that has the column.
    QVERIFY(t->ensureColumn("products", "name", "TEXT"));
    QVERIFY(!t->ensureColumn("no_such_table", "x", "TEXT"));
    QVERIFY(t->getLastError().contains(QStringLiteral("no_such_table")));
}

void TestDatabaseSchema::integrityCheckOnHealthyFile()
{
    TestDatabase t;
    // The text is set beforehand to show that a healthy file leaves the caller's variable alone.
    // Callers should go by the return value and not by whether the text is empty.
    QString error = QStringLiteral("untouched");
    QVERIFY(t->verifyDatabaseIntegrity(&error));
    QCOMPARE(error, QStringLiteral("untouched"));
}

// A file from before sales and their journals committed together: sales
// stored without an entry get one at the next start, with the sale's own
// day, and a refunded one gets its reversal as well. Nothing is posted twice.
void TestDatabaseSchema::salesWithoutJournalArePostedAtStart()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    QSqlQuery q(db);
    // The category is not created here: foreign keys are on, so 'Electronics' has to be among the
    // categories a fresh file is given.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO products (name, category, price, cost_price, stock_quantity) "
                                  "VALUES ('Tea', 'Electronics', 11600, 7000, 10)")));
    const int tea = scalar(db, QStringLiteral("SELECT MAX(id) FROM products")).toInt();
    // The figures fit together: 12000 handed over less 400 change is 11600, which is 6000 by card
    // plus 5600 in cash. The tax of 1600 is contained in the total, leaving 10000 as net sales.
    // The ledger checks below rely on this split.
    SaleRequest r;
    SaleItem item;
    item.productId = tea;
    item.productName = QStringLiteral("Tea");
    item.quantity = 1;
    item.price = 11600;
    item.costPrice = 7000;
    r.items = {item};
    r.subtotal = r.total = 11600;
    r.tax = 1600;
    r.paymentMethod = QStringLiteral("Cash + Card");
    r.amountPaid = 12000;
    r.changeDue = 400;
    r.payments = {{QStringLiteral("Card"), 6000, QString()}, {QStringLiteral("Cash"), 5600, QString()}};
    const int kept = t->sales()->recordSale(r);
    const int refunded = t->sales()->recordSale(r);
    QVERIFY(kept > 0 && refunded > 0);
    // One sale is moved to a past day, so that its entry can be seen to carry the day of the sale
    // and not the day of the start that posts it.
    QVERIFY(q.exec(QStringLiteral("UPDATE sales SET sale_date = '2024-03-01 10:00:00' WHERE id = %1").arg(kept)));
    // The refund is written as a plain row, past the refund repository, so that it has no reversal
    // in the ledger yet. That is how an old file would hold it.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO refunds (sale_id, total_refunded, reason, processed_by) "
                                  "VALUES (%1, 11600, 'faulty', 'amina')")
                       .arg(refunded)));
    // Confirms the starting point: recordSale() on its own has posted nothing here, so whatever
    // entries appear later come from the next start.
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM gl_entries")).toInt(), 0);

    // The next start of the till on this file.
    const QString file = t.path();
    t->configureForTesting(file);
    QVERIFY2(t->initialize(false), qPrintable(t->getLastError()));
    QSqlDatabase reopened = t->connection();
    Ledger ledger(reopened);
    for (const int sale : {kept, refunded}) {
        // findEntry() gives a positive id when the entry exists and zero or less when it does not.
        // The sale entry is expected for the refunded sale too, since its reversal is a separate
        // entry.
        const int entry = ledger.findEntry(QStringLiteral("sale"), QStringLiteral("Sale #%1").arg(sale));
        QVERIFY2(entry > 0, "posted at start");
        // Debits count as plus and credits as minus. Money received gives 5600 + 6000 = 11600 and
        // is matched by -10000 and -1600. The cost of 7000 has its opposite line on an account not
        // named here; the sum over all lines further down covers it.
        QMap<QString, Money> net;
        for (const GLLine& l : ledger.entryLines(entry))
            net[l.account] += l.debit - l.credit;
        QCOMPARE(net.value(QStringLiteral("1000")), Money(5600));
        QCOMPARE(net.value(QStringLiteral("1020")), Money(6000));
        QCOMPARE(net.value(QStringLiteral("4000")), Money(-10000));
        QCOMPARE(net.value(QStringLiteral("2100")), Money(-1600));
        QCOMPARE(net.value(QStringLiteral("5000")), Money(7000));
    }
    QCOMPARE(scalar(reopened, QStringLiteral("SELECT entry_date FROM gl_entries WHERE memo = 'Sale #%1'").arg(kept))
                 .toString(),
             QStringLiteral("2024-03-01"));
    QVERIFY(ledger.findEntry(QStringLiteral("refund"), QStringLiteral("Refund of Sale #%1").arg(refunded)) > 0);
    QVERIFY(ledger.findEntry(QStringLiteral("refund"), QStringLiteral("Refund of Sale #%1").arg(kept)) <= 0);
    QCOMPARE(scalar(reopened, QStringLiteral("SELECT SUM(debit) - SUM(credit) FROM gl_lines")).toLongLong(), 0);

    // Once posted, never again.
    const int entries = scalar(reopened, QStringLiteral("SELECT COUNT(*) FROM gl_entries")).toInt();
    // The call returns how many sales it posted. The number of entries is compared as well, so a
    // second posting would show even if it were not counted.
    QCOMPARE(t->postSalesWithoutJournal(), 0);
    QCOMPARE(scalar(reopened, QStringLiteral("SELECT COUNT(*) FROM gl_entries")).toInt(), entries);
}

// A file a newer release brought further is refused before anything is
// written to it.
void TestDatabaseSchema::newerSchemaIsLeftUnchanged()
{
    TestDatabase t;
    const int known = t->latestSchemaVersion();
    QVERIFY(known >= 11);
    QVERIFY(t->setSchemaVersion(known + 1));
    // The dropped table works as a probe. If the start created its schema before looking at the
    // version, gl_lines would be back in the file.
    QVERIFY(t->executeQuery(QStringLiteral("DROP TABLE gl_lines")));
    const QString file = t.path();
    t->configureForTesting(file);
    QVERIFY(!t->initialize(true));
    QCOMPARE(t->getLastError(),
             QStringLiteral("This database was written by a newer version of Quorvane POS (schema version %1; this "
                            "version knows up to %2). It was left unchanged: open it with the newer version.")
                 .arg(known + 1)
                 .arg(known));
    QVERIFY(!t->isOpen());

    // The till has refused the file, so it is read through a separate connection. As in
    // writeFixture(), the block makes sure the handle is gone before the connection is removed.
    const QString name = QStringLiteral("newer-check");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QCOMPARE(metaValue(db, "schema_version"), QString::number(known + 1));
        QVERIFY(!objectsOfType(db, "table").contains(QStringLiteral("gl_lines")));
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM products").toInt(), 0);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A file the till may not write is reported when it opens, not at the
// first checkout. The test opens it read-only, as the driver does with a
// file whose permissions forbid writing.
void TestDatabaseSchema::readOnlyFileIsReportedAtStart()
{
    TestDatabase t;
    const QString file = t.path();
    t->configureForTesting(file);
    // Connect options take effect when a connection is opened, so they are set after
    // configureForTesting() has closed the file and before initialize() opens it. The returned
    // QSqlDatabase is a handle to the shared connection, so setting them on it reaches the one the
    // till uses.
    t->connection().setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    QVERIFY(!t->initialize(true));
    QVERIFY2(t->getLastError().startsWith(QStringLiteral("The database file ")), qPrintable(t->getLastError()));
    QVERIFY2(t->getLastError().contains(QStringLiteral(" is read-only: no sale could be recorded.")),
             qPrintable(t->getLastError()));
}

namespace {

// Whatever others (group, everybody) may do with the file or folder.
QFile::Permissions othersMay(const QString& path)
{
    // The owner's bits are left out, so an empty result means that nobody but the owner has
    // access, whatever the owner may do. A missing path gives an empty result too, and callers
    // have to check that it exists.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    return QFileInfo(path).permissions() & others;
}

} // namespace

void TestDatabaseSchema::dataFilesAreOwnerOnly_data()
{
    QTest::addColumn<bool>("olderTill");
    QTest::newRow("fresh start") << false;
    QTest::newRow("files an older till left readable") << true;
}

void TestDatabaseSchema::dataFilesAreOwnerOnly()
{
    QFETCH(bool, olderTill);
    // This mask would let new files be read by everybody, so private modes in the result must come
    // from the till and not from the environment of the test. It applies to the whole process and
    // is put back once the backup has been written.
    const mode_t previousMask = ::umask(022);
    TestDatabase t(false);
    const QString folder = QFileInfo(t.path()).absolutePath();
    const QString oldCopy = t->backupDirectory() + QStringLiteral("/pos_database_20260101_080000.db");
    if (olderTill) {
        // These bits are mode 0644. Both files are created empty, and SQLite takes a file of no
        // bytes as a new database, so the start can go on with it. The folder gets the execute
        // bits as well, which makes it 0755.
        const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QDir().mkpath(t->backupDirectory()));
        for (const QString& file : {t.path(), oldCopy}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            QVERIFY(QFile::setPermissions(file, readable));
        }
        QVERIFY(QFile::setPermissions(folder, readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        // Makes sure that the file really is open to others before the start, since a file system
        // that ignores modes would let the test pass without proving anything.
        QVERIFY(othersMay(t.path()) != QFile::Permissions());
    }
    QVERIFY2(t->initialize(false), qPrintable(t->getLastError()));
    QSqlQuery write(t->connection());
    // The write makes SQLite create the -wal and -shm files, which hold shop data too. They exist
    // only while the connection is open, so the modes are checked without closing it.
    QVERIFY(write.exec(QStringLiteral("INSERT INTO categories (name) VALUES ('Private')")));
    QString copy;
    QVERIFY2(t->backupTo(t->backupDirectory(), &copy), qPrintable(t->getLastError()));
    ::umask(previousMask);

    QStringList paths{folder, t.path(), t.path() + QStringLiteral("-wal"), t.path() + QStringLiteral("-shm"),
                      t->backupDirectory(), copy};
    if (olderTill)
        paths << oldCopy;
    for (const QString& path : paths) {
        // The existence check comes first because a file that is not there has no permissions at
        // all and would count as private in the next line.
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QVERIFY2(othersMay(path) == QFile::Permissions(), qPrintable(path));
    }
}

namespace {

// A file that is missing or cannot be read gives the same empty result as an empty one, so a
// comparison means something only when the first reading had content.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mode bits alone (the "User" flags tell what this process may do).
QFile::Permissions modeOf(const QString& path)
{
    const QFile::Permissions bits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                    | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                                    | QFile::ExeOther;
    return QFileInfo(path).permissions() & bits;
}

QFile::Permissions fromOctal(int mode)
{
    // The order of the list is the order of the bits, from the lowest (others may execute) to the
    // ninth (owner may read). For 0640 bits 8, 7 and 5 are set, which gives read and write for the
    // owner and read for the group. Higher bits are ignored.
    const QFile::Permissions bits[] = {QFile::ExeOther, QFile::WriteOther, QFile::ReadOther,
                                       QFile::ExeGroup, QFile::WriteGroup, QFile::ReadGroup,
                                       QFile::ExeOwner, QFile::WriteOwner, QFile::ReadOwner};
    QFile::Permissions permissions;
    for (int bit = 0; bit < 9; ++bit)
        if (mode & (1 << bit))
            permissions |= bits[bit];
    return permissions;
}

} // namespace

void TestDatabaseSchema::startOnlyTakesGroupAndOtherBitsAway_data()
{
    QTest::addColumn<QString>("which"); // "database", "data folder" or "backups folder"
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("refused");
    // Where the owner may write, the bits of group and others go: 0644 becomes 0600 and 0750
    // becomes 0700. Where the owner has no write bit, the mode stays whole, so 0555 is expected to
    // remain 0555 and not turn into 0500.
    QTest::newRow("0444 database file") << "database" << 0444 << 0444 << true;
    QTest::newRow("0400 database file") << "database" << 0400 << 0400 << true;
    QTest::newRow("0644 database file of an older till") << "database" << 0644 << 0600 << false;
    QTest::newRow("0555 data folder") << "data folder" << 0555 << 0555 << false;
    QTest::newRow("0755 data folder of an older till") << "data folder" << 0755 << 0700 << false;
    QTest::newRow("0555 backups folder") << "backups folder" << 0555 << 0555 << false;
    QTest::newRow("0750 backups folder") << "backups folder" << 0750 << 0700 << false;
}

// The start makes the till's files private by taking permissions away from
// group and others only; the owner's own choice (read-only) stays, and a
// database the owner made read-only is refused without a byte or a bit of
// it changed.
void TestDatabaseSchema::startOnlyTakesGroupAndOtherBitsAway()
{
    QFETCH(QString, which);
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(bool, refused);
    TestDatabase t;
    const QString file = t.path();
    // The backups folder may not exist yet, and its mode can only be set if it does.
    QVERIFY(QDir().mkpath(t->backupDirectory()));
    t->configureForTesting(file); // closes the file
    const QString target = which == QLatin1String("database")      ? file
                           : which == QLatin1String("data folder") ? QFileInfo(file).absolutePath()
                                                                   : t->backupDirectory();
    QVERIFY(QFile::setPermissions(target, fromOctal(before)));
    const QByteArray bytes = bytesOf(file);

    // Result, mode and error are all stored before the first check. A failing check returns at
    // once, so the mode has to be put back before any of them or the folder could not be removed
    // afterwards.
    const bool opened = t->initialize(false);
    const QFile::Permissions mode = modeOf(target);
    const QString error = t->getLastError();
    t->configureForTesting(file);
    QFile::setPermissions(target, fromOctal(0700)); // the folder can be removed again
    QCOMPARE(mode, fromOctal(after));
    if (refused) {
        QVERIFY(!opened);
        QVERIFY2(error.contains(QStringLiteral(" is read-only: no sale could be recorded.")), qPrintable(error));
        QCOMPARE(bytesOf(file), bytes);
        // Opening a file in WAL mode can leave a log beside it even when nothing is written, so a
        // refusal must not leave one here. The file's bytes alone would not show it.
        QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
    } else if (which != QLatin1String("data folder")) {
        QVERIFY2(opened, qPrintable(error)); // a folder the owner cannot write may stop the till's own account
    }
}

void TestDatabaseSchema::anotherProgramsFileIsLeftUnchanged_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QByteArray>("notSqlite"); // the file's bytes when it is not SQLite at all
    QTest::newRow("another program's tables")
        << QStringList{QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"),
                       QStringLiteral("INSERT INTO notes (body) VALUES ('keep me')")}
        << QByteArray();
    // The table name matches one of the till's but the columns do not, so a name alone must not
    // mark a file as the till's. The employees and AppSettings rows and the one with three tables
    // test the same rule.
    QTest::newRow("a products table of its own")
        << QStringList{QStringLiteral("CREATE TABLE products (sku TEXT PRIMARY KEY, title TEXT)"),
                       QStringLiteral("INSERT INTO products VALUES ('A1', 'Lamp')")}
        << QByteArray();
    // Names the till's other parts use, with another program's columns.
    QTest::newRow("an employees table of its own")
        << QStringList{QStringLiteral("CREATE TABLE employees (id INTEGER PRIMARY KEY, name TEXT, salary REAL)"),
                       QStringLiteral("INSERT INTO employees (name, salary) VALUES ('Wanjiru', 42000)")}
        << QByteArray();
    QTest::newRow("an AppSettings table of its own")
        << QStringList{QStringLiteral("CREATE TABLE AppSettings (id INTEGER PRIMARY KEY, k TEXT, v TEXT)"),
                       QStringLiteral("INSERT INTO AppSettings (k, v) VALUES ('theme', 'dark')")}
        << QByteArray();
    QTest::newRow("products, sales and sale_items of its own")
        << QStringList{QStringLiteral("CREATE TABLE products (sku TEXT PRIMARY KEY, title TEXT, price REAL)"),
                       QStringLiteral("CREATE TABLE sales (ref TEXT PRIMARY KEY, amount REAL)"),
                       QStringLiteral("CREATE TABLE sale_items (ref TEXT, sku TEXT, qty INTEGER)"),
                       QStringLiteral("INSERT INTO products VALUES ('A1', 'Lamp', 12.5)")}
        << QByteArray();
    // This schema_meta has no key and value columns at all. The next row has both columns but no
    // schema_version entry, so the table's shape is not enough either.
    QTest::newRow("a schema_meta table of its own")
        << QStringList{QStringLiteral("CREATE TABLE schema_meta (version INTEGER)"),
                       QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"),
                       QStringLiteral("INSERT INTO schema_meta VALUES (3)")}
        << QByteArray();
    QTest::newRow("a key and value schema_meta of its own")
        << QStringList{QStringLiteral("CREATE TABLE schema_meta (key TEXT PRIMARY KEY, value TEXT)"),
                       QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"),
                       QStringLiteral("INSERT INTO schema_meta VALUES ('app', 'notebook')"),
                       QStringLiteral("INSERT INTO notes (body) VALUES ('keep me')")}
        << QByteArray();
    // The fixture is closed normally, so its log is folded in and gone while the file itself still
    // asks for WAL. A start that merely looked into it carelessly could leave a new -wal behind.
    QTest::newRow("another program's file in WAL mode")
        << QStringList{QStringLiteral("PRAGMA journal_mode=WAL"),
                       QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"),
                       QStringLiteral("INSERT INTO notes (body) VALUES ('keep me')")}
        << QByteArray();
    QTest::newRow("a spreadsheet's text") << QStringList() << QByteArray("sku,title,price\nA1,Lamp,12.50\n");
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end. 16 bytes repeated 64 times make a file of 1024 bytes.
    QTest::newRow("a binary file") << QStringList()
                                   << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16).repeated(64);
}

// An existing file without the till's schema mark or tables (or not SQLite
// at all) is not written into: no table, no journal mode, no mode bits.
void TestDatabaseSchema::anotherProgramsFileIsLeftUnchanged()
{
    QFETCH(QStringList, statements);
    QFETCH(QByteArray, notSqlite);
    TestDatabase t(false);
    const QString file = t.path();
    // An empty notSqlite means that the row describes its file by SQL statements; otherwise the
    // bytes are written just as they are.
    if (notSqlite.isEmpty()) {
        writeFixture(file, statements);
    } else {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(notSqlite);
    }
    // The mode is opened to others on purpose. A start that made the file private before finding
    // out whose it is would change 0644 to 0600, and the check at the end would show it.
    QVERIFY(QFile::setPermissions(file, fromOctal(0644)));
    const QByteArray bytes = bytesOf(file);

    QVERIFY(!t->initialize(true));
    QVERIFY2(t->getLastError().startsWith(QStringLiteral("This file is not a Quorvane POS database")),
             qPrintable(t->getLastError()));
    QVERIFY(!t->isOpen());
    // The file is closed before it is compared, because closing a SQLite database can write to it
    // as well.
    t->configureForTesting(file);
    QCOMPARE(bytesOf(file), bytes);
    QCOMPARE(modeOf(file), fromOctal(0644));
    QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
}

void TestDatabaseSchema::refusedFileKeepsItsLog_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("another program's file")
        << QStringList{QStringLiteral("CREATE TABLE employees (id INTEGER PRIMARY KEY, name TEXT, salary REAL)"),
                       QStringLiteral("INSERT INTO employees (name, salary) VALUES ('Wanjiru', 42000)")}
        << QStringLiteral("This file is not a Quorvane POS database");
    // Here schema_meta has a schema_version, so the file counts as the till's, but 999 lies beyond
    // the known steps. The two rows thus reach different refusals, and the log must survive both.
    QTest::newRow("a newer till's file")
        << QStringList{QStringLiteral("CREATE TABLE schema_meta (key TEXT PRIMARY KEY, value TEXT)"),
                       QStringLiteral("INSERT INTO schema_meta VALUES ('schema_version', '999')")}
        << QStringLiteral("This database was written by a newer version");
}

// A refused file whose log still holds rows its program wrote (it ended
// without folding the log in) keeps file and log as they were: closing the
// refused file must not fold the log into it.
void TestDatabaseSchema::refusedFileKeepsItsLog()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, refusal);
    TestDatabase t(false);
    const QString file = t.path();
    const QString log = file + QStringLiteral("-wal");
    // The journal mode is stored in the file, so the connection opened next works in WAL mode
    // without asking for it again.
    writeFixture(file, {QStringLiteral("PRAGMA journal_mode=WAL")});
    {
        const QString name = QStringLiteral("log-writer");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            QVERIFY(db.open());
            sqlite3* handle = sqliteHandle(db);
            QVERIFY(handle);
            // Normally the last connection to close folds the log into the file and deletes it.
            // This setting turns that off for the connection, so the rows stay in the -wal as if
            // the program had ended abruptly. It needs the raw SQLite handle, which exists only
            // while the connection is open.
            QCOMPARE(sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
            for (const QString& sql : statements) {
                QSqlQuery q(db);
                QVERIFY2(q.exec(sql), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    const QByteArray fileBytes = bytesOf(file);
    const QByteArray logBytes = bytesOf(log);
    // Without rows in the log the test would prove nothing, as there would be nothing that closing
    // could fold in.
    QVERIFY(!logBytes.isEmpty());

    QVERIFY(!t->initialize(true));
    QVERIFY2(t->getLastError().startsWith(refusal), qPrintable(t->getLastError()));
    t->configureForTesting(file);
    QCOMPARE(bytesOf(file), fileBytes);
    QCOMPARE(bytesOf(log), logBytes);
}

// The till's settings table made on the connection before the core schema
// (a start cut short) marks the file as the till's own.
void TestDatabaseSchema::fileWithOnlyTheTillsSettingsTableOpens()
{
    TestDatabase t(false);
    // This table has the columns Key and Value, unlike the AppSettings table with id, k and v that
    // anotherProgramsFileIsLeftUnchanged() expects to be refused. The columns make the difference,
    // not the name.
    writeFixture(t.path(), {QStringLiteral("CREATE TABLE AppSettings (Key TEXT PRIMARY KEY, Value TEXT NOT NULL)"),
                            QStringLiteral("INSERT INTO AppSettings VALUES ('businessName', 'Duka')")});
    QVERIFY2(t->initialize(false), qPrintable(t->getLastError()));
    QCOMPARE(scalar(t->connection(), QStringLiteral("SELECT Value FROM AppSettings")).toString(), QStringLiteral("Duka"));
    QCOMPARE(t->schemaVersion(), t->latestSchemaVersion());
}

void TestDatabaseSchema::logWithoutItsFileIsRefused_data()
{
    // An empty value leaves the second connection open with its real log. The other two rows close
    // it and leave just the one named file behind.
    QTest::addColumn<QString>("left");
    QTest::newRow("file moved while the till runs") << QString();
    QTest::newRow("only its -shm left") << QStringLiteral("-shm");
    QTest::newRow("only its -wal left") << QStringLiteral("-wal");
}

// A start that finds the shop file's log but not the file makes no new
// empty shop beside it: the sales in the log belong to the file that went.
void TestDatabaseSchema::logWithoutItsFileIsRefused()
{
    QFETCH(QString, left);
    TestDatabase t;
    const QString file = t.path();
    const QString moved = file + QStringLiteral(".moved");
    const QString running = QStringLiteral("running-till");
    {
        // The till still running on the file, a sale in its log.
        QSqlDatabase till = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), running);
        till.setDatabaseName(file);
        QVERIFY(till.open());
        QSqlQuery q(till);
        // Automatic folding is switched off so that the new category stays in the log and does not
        // move into the main file.
        QVERIFY(q.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO categories (name) VALUES ('Moved along')")));
        // This closes the test's own connection. The second one is still open, so this is not the
        // last to close and the log stays where it is, as the next line checks.
        t->configureForTesting(file);
        QVERIFY(QFileInfo::exists(file + QStringLiteral("-wal")));
        QVERIFY(QFile::rename(file, moved));
        if (!left.isEmpty()) {
            // An unfinished query can keep the connection busy, so it is finished before closing.
            // Both side files are then removed, whatever closing left of them, and one is made
            // again with filler: its presence alone must be enough for the refusal.
            q.finish();
            till.close();
            QFile::remove(file + QStringLiteral("-wal"));
            QFile::remove(file + QStringLiteral("-shm"));
            QFile log(file + left);
            QVERIFY(log.open(QIODevice::WriteOnly));
            log.write(QByteArray(4096, '\0'));
        }

        QVERIFY(!t->initialize(true));
        const QString error = t->getLastError();
        QVERIFY2(error.contains(QDir::toNativeSeparators(file)), qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("is missing")), qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("log")), qPrintable(error));
        // A refused start must not create a new database under the old name, since the old log
        // would then lie beside a file it does not belong to. No backups folder may appear either.
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!QFileInfo::exists(t->backupDirectory()));
    }
    QSqlDatabase::removeDatabase(running);
}

namespace {

// What initialize() says in a child process run as an ordinary account, for
// whom file modes hold as they do at a shop.
QString initializeAsOrdinaryUser(const QString& file)
{
    // The child writes its answer into one end of the pipe and the parent reads it from the other.
    // A separate process is needed because giving up root cannot be undone, and the remaining
    // tests may still need it.
    int answer[2];
    if (::pipe(answer) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        // The group is changed first, because after setuid() the process no longer has the right
        // to do so. _exit() ends the child without running the exit handlers or flushing the
        // buffers it copied from the test process.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        Database db;
        db.configureForTesting(file);
        const QByteArray said = db.initialize(false) ? QByteArray("opened") : db.getLastError().toUtf8();
        const bool written = ::write(answer[1], said.constData(), size_t(said.size())) == said.size();
        ::_exit(written ? 0 : 101);
    }
    ::close(answer[1]);
    // Reading ends when no writer is left. The parent has closed its own writing end just before;
    // had it kept that open, the loop would wait forever after the child ended.
    QByteArray said;
    char buffer[512];
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, n);
    ::close(answer[0]);
    // waitpid() collects the ended child so that it does not stay behind as a zombie. The status
    // is not evaluated: a child that could not change its account leaves an empty text, and the
    // caller's check of the message then fails.
    int status = 0;
    ::waitpid(child, &status, 0);
    return QString::fromUtf8(said);
}

} // namespace

// A data folder that cannot be made, its folder above read-only, is named
// with the folder that stops it; nothing is made.
void TestDatabaseSchema::dataFolderUnderAReadOnlyOneIsNamed()
{
    const QString above = TestEnv::newFolder(QStringLiteral("read-only above"));
    // Two levels are missing below the read-only folder. The message must name the full folder
    // that was wanted and the existing one above it that prevents it, since that is where the
    // owner has to act.
    const QString folder = above + QStringLiteral("/QuorvanePOS/QuorvanePOS");
    QVERIFY(QFile::setPermissions(above, fromOctal(0555)));
    Database db;
    db.configureForTesting(folder + QStringLiteral("/pos_database.db"));
    const bool opened = db.initialize(false);
    const QString error = db.getLastError();
    // Hidden entries are listed too, so that nothing left behind is overlooked. The listing is
    // taken before the mode is put back and before any check can end the test.
    const QStringList made = QDir(above).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QFile::setPermissions(above, fromOctal(0700));
    QVERIFY(!opened);
    QVERIFY2(error.startsWith(QStringLiteral("The data folder %1 cannot be made, because the folder %2 is read-only")
                                  .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(above))),
             qPrintable(error));
    QVERIFY2(made.isEmpty(), qPrintable(made.join(u' ')));
}

void TestDatabaseSchema::readOnlyDataFolderIsNamed_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the owner took its write bit away") << QStringLiteral("mode");
    QTest::newRow("an ordinary account's read-only folder") << QStringLiteral("account");
    QTest::newRow("a read-only file system") << QStringLiteral("mount");
}

// A data folder the till may not write in is refused by its name, the shop
// file left as it was.
void TestDatabaseSchema::readOnlyDataFolderIsNamed()
{
    QFETCH(QString, how);
    // Changing the account and mounting both need root, so those rows are skipped for other users.
    // The row that only takes the write bit away runs under any account.
    if (how != QLatin1String("mode") && ::geteuid() != 0)
        QSKIP("needs root to run as another account or to mount");
    TestDatabase t(false);
    QString folder = QFileInfo(t.path()).absolutePath();
    if (how == QLatin1String("mount")) {
        folder = TestEnv::newFolder(QStringLiteral("read-only mount"));
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=16m") != 0)
            QSKIP("no file system can be mounted here");
    }
    const QString file = folder + QStringLiteral("/pos_database.db");
    t->configureForTesting(file);
    // The database is first made while the folder can still be written to, then closed so that its
    // log is folded in. The later start therefore meets a complete file with no -wal, and any
    // change or new file is its own doing.
    QVERIFY2(t->initialize(false), qPrintable(t->getLastError()));
    t->configureForTesting(file); // closed, its log folded in
    QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
    const QByteArray bytes = bytesOf(file);

    QString error;
    if (how == QLatin1String("mode")) {
        QVERIFY(QFile::setPermissions(folder, fromOctal(0555)));
        QVERIFY(!t->initialize(false));
        error = t->getLastError();
        QFile::setPermissions(folder, fromOctal(0700));
    } else if (how == QLatin1String("account")) {
        const QByteArray name = QFile::encodeName(folder);
        // Folder and file are given to the same id that initializeAsOrdinaryUser() switches to.
        // With 0555 even the owner of the folder cannot create anything in it, while the file
        // itself remains writable.
        QVERIFY(::chown(name.constData(), 65534, 65534) == 0);
        QVERIFY(::chown(QFile::encodeName(file).constData(), 65534, 65534) == 0);
        QVERIFY(QFile::setPermissions(folder, fromOctal(0555)));
        // The folders above it let the account through.
        for (QDir up(folder); up.cdUp() && up.path() != QDir::rootPath();) {
            // Only the right to pass through is added, and only where it is missing: 0700 becomes
            // 0701, which lets the account reach the folder below but not list this one. The mask
            // 07777 keeps the permission bits and drops the file type that st_mode also carries.
            const QByteArray above = QFile::encodeName(up.path());
            struct stat info;
            if (::stat(above.constData(), &info) == 0 && !(info.st_mode & S_IXOTH))
                ::chmod(above.constData(), (info.st_mode & 07777) | S_IXOTH);
        }
        error = initializeAsOrdinaryUser(file);
        QFile::setPermissions(folder, fromOctal(0700));
    } else {
        // Linux refuses to make a mount read-only while a file on it is open for writing, so this
        // works only because the database was closed above.
        QVERIFY(::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=16m")
                == 0);
        QVERIFY(!t->initialize(false));
        error = t->getLastError();
    }
    QVERIFY2(error.contains(QStringLiteral("The data folder %1 is read-only").arg(QDir::toNativeSeparators(folder))),
             qPrintable(error));
    // The bytes are compared while the file system is still mounted, since unmounting takes the
    // file away with it.
    QCOMPARE(bytesOf(file), bytes);
    QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
    if (how == QLatin1String("mount"))
        ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

// A class with Q_OBJECT declared in a .cpp file needs its moc code included in that same file,
// after the declaration. Without it the slots are unknown to Qt Test and the program does not
// link.
QUORVANE_TEST_MAIN(TestDatabaseSchema)
#include "tst_database.moc"
