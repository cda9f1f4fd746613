#include "database.h"

#include "customerrepository.h"
#include "databasepath.h"
#include "ledger.h"
#include "salejournal.h"
#include "sqlitehandle.h"
#include "expenserepository.h"
#include "productrepository.h"
#include "purchaseorderrepository.h"
#include "refundrepository.h"
#include "salerepository.h"
#include "salesanalyticsrepository.h"
#include "supplierrepository.h"
#include "privatefiles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QDate>
#include <QHash>
#include <QSet>

namespace {
const char kTestConnectionName[] = "quorvane_test";

enum class FileKind { New, Till, Foreign, Unreadable };

// Columns by which a table of that name is known as the till's: ones every
// release has made, so an older till's file shows them too.
using TableShapes = QHash<QString, QStringList>;

const TableShapes& markTable()
{
    static const TableShapes shapes = {{QStringLiteral("schema_meta"), {"key", "value"}}};
    return shapes;
}

// The sales tables a till has had from its first release.
const TableShapes& coreTables()
{
    static const TableShapes shapes = {
        {QStringLiteral("products"), {"id", "name", "category", "price", "cost_price", "stock_quantity", "barcode"}},
        {QStringLiteral("sales"), {"id", "sale_date", "subtotal", "tax", "discount", "total", "payment_method"}},
        {QStringLiteral("sale_items"), {"id", "sale_id", "product_id", "product_name", "quantity", "price", "subtotal"}},
    };
    return shapes;
}

// Tables the till's other parts make on the same connection, beside the
// core schema: a file holding only these is the till's, started before its
// core schema was made.
const TableShapes& sideTables()
{
    static const TableShapes shapes = {
        {QStringLiteral("AppSettings"), {"key", "value"}},
        {QStringLiteral("DiscountLog"), {"logid", "discounttype", "discountamount", "appliedat"}},
        {QStringLiteral("PaymentRecords"), {"paymentid", "transactionid", "paymentmethod", "amount"}},
        {QStringLiteral("ProductBarcodes"), {"barcodeid", "productid", "barcode"}},
        {QStringLiteral("ScanHistory"), {"scanid", "barcode", "scantime"}},
        {QStringLiteral("Shifts"), {"shiftid", "cashiername", "openedat"}},
        {QStringLiteral("device_activity_log"), {"id", "terminal_id", "action"}},
        {QStringLiteral("employees"), {"id", "name", "gross_salary"}},
        {QStringLiteral("etims_log"), {"id", "sale_id", "status", "logged_at"}},
        {QStringLiteral("etims_queue"), {"id", "sale_id", "kind", "status"}},
        {QStringLiteral("gl_accounts"), {"code", "name", "type"}},
        {QStringLiteral("gl_entries"), {"id", "entry_date", "source"}},
        {QStringLiteral("gl_lines"), {"entry_id", "account_code", "debit", "credit"}},
        {QStringLiteral("message_schedules"), {"id", "name", "type"}},
        {QStringLiteral("pay_runs"), {"id", "period", "run_date"}},
        {QStringLiteral("payroll_config"), {"id", "personal_relief"}},
        {QStringLiteral("payslips"), {"run_id", "employee_id", "gross", "net"}},
        {QStringLiteral("vat_config"), {"id", "standard_rate"}},
    };
    return shapes;
}

// Whether `table` holds every column the till knows it by (names compared
// as SQLite does, without case). Read only.
bool hasColumns(QSqlDatabase db, const QString& table, const QStringList& columns)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)")))
        return false;
    q.addBindValue(table);
    if (!q.exec())
        return false;
    QSet<QString> present;
    while (q.next())
        present.insert(q.value(0).toString().toLower());
    for (const QString& column : columns)
        if (!present.contains(column))
            return false;
    return true;
}

// Every table of `shapes` is in the file, each with its columns.
bool holdsAll(QSqlDatabase db, const QSet<QString>& tables, const TableShapes& shapes)
{
    for (auto it = shapes.cbegin(); it != shapes.cend(); ++it)
        if (!tables.contains(it.key()) || !hasColumns(db, it.key(), it.value()))
            return false;
    return true;
}

// The till's schema mark: its schema_meta table holding none but the keys
// the till writes there (none yet when a first start was cut short).
// Another program's schema_meta of the same shape holds keys of its own.
bool holdsTheMark(QSqlDatabase db, const QSet<QString>& tables)
{
    if (!holdsAll(db, tables, markTable()))
        return false;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT 1 FROM schema_meta WHERE key NOT IN ('schema_version', 'money_in_cents') "
                               "LIMIT 1")))
        return false;
    return !q.next();
}

// What an opened file holds, read without writing anything: no tables (a
// new file), the till's (its schema mark, or the sales tables of a till
// from before the mark, each known by its columns too), or another
// program's, whatever names its tables carry.
FileKind kindOfFile(QSqlDatabase db, QString* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))) {
        // SQLITE_NOTADB: the file is not SQLite at all, so not the till's.
        if (q.lastError().nativeErrorCode() == QLatin1String("26"))
            return FileKind::Foreign;
        *error = q.lastError().text();
        return FileKind::Unreadable;
    }
    QSet<QString> tables;
    while (q.next())
        tables.insert(q.value(0).toString());
    q.finish();
    if (tables.isEmpty())
        return FileKind::New;
    if (holdsTheMark(db, tables) || holdsAll(db, tables, coreTables()))
        return FileKind::Till;
    const TableShapes& side = sideTables();
    for (const QString& table : tables)
        if (!side.contains(table) || !hasColumns(db, table, side.value(table)))
            return FileKind::Foreign;
    return FileKind::Till;
}
}

Database::Database()
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));

    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    // Owner-only: the file holds customers, password hashes and payments.
    PrivateFiles::makeFolder(folder); // a failure shows later as a failure to open

    m_databasePath = folder + QStringLiteral("/pos_database.db");
    m_db.setDatabaseName(m_databasePath);
}

Database::~Database()
{
    // Repositories may hold statements prepared on the connection; they go
    // first so the connection closes cleanly.
    resetRepositories();
    if (m_db.isOpen())
        m_db.close();
}

bool Database::initialize(bool seed)
{
    if (m_initialized && m_db.isOpen())
        return true;

    // A new file is created owner-only, so its log and shared-memory files
    // (which take its mode) are too. An existing one is looked at before
    // anything is changed.
    const bool onDisk = isFileDatabase(m_databasePath);
    // The till writes its log, its backups and new files beside the shop
    // file. A folder its owner made read-only stays so, also for an account
    // the system would let write there.
    auto readOnly = [](const QFileInfo& dir) {
        return !dir.permissions().testFlag(QFile::WriteOwner) || !dir.isWritable();
    };
    const QFileInfo folder(QFileInfo(m_databasePath).absolutePath());
    if (onDisk && !folder.exists()) {
        // A data folder that could not be made names the read-only folder
        // above it that stopped it.
        QFileInfo above(folder.absolutePath());
        while (!above.exists() && !above.isRoot())
            above = QFileInfo(above.absolutePath());
        if (above.isDir() && readOnly(above)) {
            m_lastError = QStringLiteral("The data folder %1 cannot be made, because the folder %2 is read-only. Make "
                                         "%2 writable for this account, then start again.")
                              .arg(QDir::toNativeSeparators(folder.absoluteFilePath()),
                                   QDir::toNativeSeparators(above.absoluteFilePath()));
            qWarning() << "[Database]" << m_lastError;
            return false;
        }
    }
    if (onDisk && folder.isDir() && readOnly(folder)) {
        m_lastError = QStringLiteral("The data folder %1 is read-only: the till cannot keep its shop file %2 there, "
                                     "so no sale could be recorded. Make the folder writable for this account, then "
                                     "start again.")
                          .arg(QDir::toNativeSeparators(folder.absoluteFilePath()),
                               QDir::toNativeSeparators(m_databasePath));
        qWarning() << "[Database]" << m_lastError;
        return false;
    }
    if (onDisk && !QFileInfo::exists(m_databasePath)) {
        // A log with no file beside it belongs to a file moved or deleted
        // while the till ran: a new empty shop here would hide its sales.
        for (const char* side : {"-wal", "-shm"}) {
            const QString log = m_databasePath + QLatin1String(side);
            if (QFileInfo::exists(log)) {
                m_lastError = QStringLiteral("The shop file %1 is missing, but its log %2 is still beside it: the "
                                             "file was moved or deleted while the till was running. Put the shop "
                                             "file back beside its log, then start again.")
                                  .arg(QDir::toNativeSeparators(m_databasePath), QDir::toNativeSeparators(log));
                qWarning() << "[Database]" << m_lastError;
                return false;
            }
        }
        PrivateFiles::prepareFile(m_databasePath);
    }
    // A file its owner made read-only is never opened for writing, also by
    // an account the system would let write it.
    const QFileInfo existing(m_databasePath);
    if (onDisk && existing.isFile() && !existing.permissions().testFlag(QFile::WriteOwner)) {
        m_lastError = readOnlyMessage();
        qWarning() << "[Database]" << m_lastError;
        return false;
    }
    if (!m_db.open()) {
        m_lastError = QStringLiteral("Failed to open database: ") + m_db.lastError().text();
        qDebug() << "[Database]" << m_lastError;
        return false;
    }
    qDebug() << "[Database] Database opened successfully";
    if (!checkFileBeforeWriting())
        return false;
    // An older till's files lose what others may do with them.
    if (onDisk) {
        PrivateFiles::tighten(QFileInfo(m_databasePath).absolutePath());
        PrivateFiles::tightenDatabase(m_databasePath);
        PrivateFiles::tightenFolder(backupDirectory());
    }

    {
        QSqlQuery pragma(m_db);
        pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        pragma.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    }

    if (!createTables()) {
        qDebug() << "[Database] Failed to create tables";
        return false;
    }
    qDebug() << "[Database] Tables created successfully";

    // The ledger's tables are set up once here, not on every posting.
    {
        Ledger ledger(m_db);
        if (ledger.initSchema()) {
            postSalesWithoutJournal();
            refunds()->reverseRefundsLeftUnbooked();
        } else {
            qWarning() << "[Database] Ledger tables could not be set up:" << ledger.getLastError();
        }
    }

    if (seed) {
        QSqlQuery count(m_db);
        if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM products")) || !count.next()) {
            qDebug() << "[Database] Failed to query product count:" << count.lastError().text();
        } else {
            const int products = count.value(0).toInt();
            count.finish();
            qDebug() << "[Database] Current product count:" << products;
            if (products != 0) {
                qDebug() << "[Database] Database already has products, skipping sample data";
                // A first start that died before its seed committed, or a file
                // whose accounts were lost, must still let someone sign in.
                ensureFirstAdministrator();
            } else {
                qDebug() << "[Database] Inserting sample data...";
                insertSampleData();
                qDebug() << "[Database] Sample data inserted successfully";
            }
        }
    }

    m_initialized = true;
    return true;
}

QString Database::readOnlyMessage() const
{
    return QStringLiteral("The database file %1 is read-only: no sale could be recorded. Make the file and its "
                          "folder writable, then start again.")
        .arg(QDir::toNativeSeparators(m_databasePath));
}

bool Database::checkFileBeforeWriting()
{
    auto refuse = [this] {
        qWarning() << "[Database]" << m_lastError;
        // A log left with rows in it (its program ended without folding it
        // in) stays as it is: closing would fold it into the refused file.
        sqlite3* handle = sqliteHandle(m_db);
        if (handle && QFileInfo(m_databasePath + QStringLiteral("-wal")).size() > 0)
            sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        m_db.close();
        return false;
    };
    // Found now rather than at the first checkout.
    if (sqlite3* handle = sqliteHandle(m_db); handle && sqlite3_db_readonly(handle, "main") == 1) {
        m_lastError = readOnlyMessage();
        return refuse();
    }
    // Another program's file is never written into: not a table, not its
    // journal mode.
    QString why;
    switch (kindOfFile(m_db, &why)) {
    case FileKind::New:
    case FileKind::Till:
        break;
    case FileKind::Foreign:
        m_lastError = QStringLiteral("This file is not a Quorvane POS database: %1. It was left unchanged: choose the "
                                     "till's own database file.")
                          .arg(QDir::toNativeSeparators(m_databasePath));
        return refuse();
    case FileKind::Unreadable:
        m_lastError = QStringLiteral("Failed to open database: ") + why;
        return refuse();
    }
    // A file from a newer release is left as it is: its tables may no
    // longer be what this release would write.
    const int stored = schemaVersion();
    const int known = latestSchemaVersion();
    if (stored > known) {
        m_lastError = QStringLiteral("This database was written by a newer version of Quorvane POS (schema version "
                                     "%1; this version knows up to %2). It was left unchanged: open it with the "
                                     "newer version.")
                          .arg(stored)
                          .arg(known);
        return refuse();
    }

    return true;
}

bool Database::isOpen() const
{
    return m_db.isOpen();
}

template <typename Repo>
static Repo* repositoryIn(std::unique_ptr<Repo>& slot, const QSqlDatabase& db)
{
    if (!slot)
        slot = std::make_unique<Repo>(db);
    return slot.get();
}

ProductRepository* Database::products() { return repositoryIn(m_products, m_db); }
SaleRepository* Database::sales() { return repositoryIn(m_sales, m_db); }
SalesAnalyticsRepository* Database::salesAnalytics() { return repositoryIn(m_salesAnalytics, m_db); }
RefundRepository* Database::refunds() { return repositoryIn(m_refunds, m_db); }
SupplierRepository* Database::suppliers() { return repositoryIn(m_suppliers, m_db); }
PurchaseOrderRepository* Database::purchaseOrders() { return repositoryIn(m_purchaseOrders, m_db); }
ExpenseRepository* Database::expenses() { return repositoryIn(m_expenses, m_db); }
CustomerRepository* Database::customers() { return repositoryIn(m_customers, m_db); }

bool Database::executeQuery(const QString& sql)
{
    QSqlQuery query(m_db);
    return query.exec(sql);
}

bool Database::verifyDatabaseIntegrity(QString* error)
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("PRAGMA integrity_check"))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    if (query.next()) {
        const QString first = query.value(0).toString();
        if (first != QLatin1String("ok")) {
            if (error)
                *error = first;
            return false;
        }
    }
    return true;
}

void Database::configureForTesting(const QString& file)
{
    resetRepositories();
    if (m_db.isOpen())
        m_db.close();
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(QLatin1String(kTestConnectionName)))
        QSqlDatabase::removeDatabase(QLatin1String(kTestConnectionName));
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kTestConnectionName));
    m_db.setDatabaseName(file);
    m_databasePath = file;
    m_initialized = false;
}

void Database::resetRepositories()
{
    m_products.reset();
    m_sales.reset();
    m_salesAnalytics.reset();
    m_refunds.reset();
    m_suppliers.reset();
    m_purchaseOrders.reset();
    m_expenses.reset();
    m_customers.reset();
}

int Database::postSalesWithoutJournal()
{
    struct Unposted
    {
        int id = 0;
        QDate day;
        SaleJournalFacts facts;
    };
    QList<Unposted> unposted;
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral(
                "SELECT s.id, DATE(s.sale_date, 'localtime'), s.total, s.tax, s.payment_method, s.amount_paid, "
                "s.change_due, s.store_credit_used, "
                "(SELECT COALESCE(SUM(i.cost_price * i.quantity), 0) FROM sale_items i WHERE i.sale_id = s.id), "
                "COALESCE(s.loyalty_points_redeemed, 0) "
                "FROM sales s WHERE NOT EXISTS (SELECT 1 FROM gl_entries e "
                "WHERE e.source = 'sale' AND e.memo = 'Sale #' || s.id) ORDER BY s.id"))) {
            qWarning() << "[Database] Could not look for sales without a journal:" << q.lastError().text();
            return 0;
        }
        while (q.next()) {
            Unposted u;
            u.id = q.value(0).toInt();
            u.day = QDate::fromString(q.value(1).toString(), Qt::ISODate);
            u.facts.total = q.value(2).toLongLong();
            u.facts.tax = q.value(3).toLongLong();
            u.facts.paymentMethod = q.value(4).toString();
            u.facts.amountPaid = q.value(5).toLongLong();
            u.facts.changeDue = q.value(6).toLongLong();
            u.facts.storeCreditUsed = q.value(7).toLongLong();
            u.facts.costOfGoods = q.value(8).toLongLong();
            u.facts.pointsRedeemed = q.value(9).toInt() > 0;
            unposted.append(u);
        }
    }
    int posted = 0;
    for (Unposted& u : unposted) {
        for (const SalePayment& p : sales()->getSalePayments(u.id))
            u.facts.payments.append({p.method, p.amount});
        const QList<GLLine> lines = buildSaleJournal(u.facts);
        if (lines.isEmpty())
            continue; // nothing to post, as at checkout
        Ledger ledger(m_db);
        const QString memo = QStringLiteral("Sale #%1").arg(u.id);
        if (ledger.postEntry(u.day.isValid() ? u.day : QDate::currentDate(), memo, QStringLiteral("sale"), lines) < 0) {
            qWarning().noquote() << "[Database]" << memo << "has no journal and could not be posted:"
                                 << ledger.getLastError();
            continue;
        }
        ++posted;
        qInfo().noquote() << "[Database]" << memo << "had no journal entry; posted it now";
        if (refunds()->isRefunded(u.id))
            refunds()->reverseSaleInLedger(u.id);
    }
    return posted;
}
