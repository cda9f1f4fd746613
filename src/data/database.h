#pragma once

#include "data/money.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class ProductRepository;
class SaleRepository;
class SalesAnalyticsRepository;
class RefundRepository;
class SupplierRepository;
class PurchaseOrderRepository;
class ExpenseRepository;
class CustomerRepository;

// The till's one database: opens the default SQLite connection on
// pos_database.db, brings the file to the current schema, and hands out the
// repositories that read and write the domain records.
class Database
{
public:
    // One local day of the profit-and-loss report.
    struct ProfitLossRow
    {
        QString day; // "yyyy-MM-dd"
        Money revenue = 0;
        Money cogs = 0;
        Money expenses = 0;
    };

    // One row of the stock movement log.
    struct StockAdjustment
    {
        int id = 0;
        int productId = 0;
        QString productName;
        int changeQty = 0;
        int oldQty = 0;
        int newQty = 0;
        QString reason;
        QString adjustedBy;
        QString adjustedAt;
    };

    // One active product of the stock valuation; the report multiplies.
    struct StockValuationRow
    {
        QString name;
        QString category;
        int stockQuantity = 0;
        Money costPrice = 0;
    };

    Database();
    ~Database();

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool initialize(bool seed = true);
    bool isOpen() const;
    QString getLastError() const { return m_lastError; }
    QString databasePath() const { return m_databasePath; }

    // The connection the repositories share.
    QSqlDatabase connection() const { return m_db; }

    ProductRepository* products();
    SaleRepository* sales();
    SalesAnalyticsRepository* salesAnalytics();
    RefundRepository* refunds();
    SupplierRepository* suppliers();
    PurchaseOrderRepository* purchaseOrders();
    ExpenseRepository* expenses();
    CustomerRepository* customers();

    // Backups beside the database file.
    bool backupIfDue(int keep, QString* createdPath = nullptr);
    bool backupTo(const QString& folder, QString* createdPath = nullptr);
    // Keeps the `keep` newest copies by name; `newCopy` (a file name) is
    // never deleted and counts as one of them, whatever its date says.
    void rotateBackups(const QString& folder, int keep, const QString& newCopy = QString());
    QString backupDirectory() const;
    bool verifyBackup(const QString& file, QString* error = nullptr);

    bool executeQuery(const QString& sql);
    bool verifyDatabaseIntegrity(QString* error = nullptr);
    void configureForTesting(const QString& file);
    void resetRepositories();

    // Schema steps of initialize(); public so the tests can drive them.
    bool createTables();
    // Refuses (closed, reason kept) a file this release must not write: a
    // read-only one, another program's, or one of a newer release.
    bool checkFileBeforeWriting();
    QString readOnlyMessage() const;
    bool runMigrations();
    int schemaVersion();
    bool setSchemaVersion(int version);
    bool ensureColumn(const QString& table, const QString& column, const QString& definition);
    bool rebuildUsersTableForAccountantRole();
    bool migrateMoneyToCents();
    void insertSampleData();
    // Adds the first administrator when the users table is empty; true when
    // one was added.
    bool ensureFirstAdministrator();
    // The schema version this release brings a file to.
    int latestSchemaVersion();

    // Posts every stored sale that has no journal entry (files written before
    // sales and their journals committed together, or a posting the ledger
    // refused at checkout), each logged; a refunded one gets its reversal
    // too. Returns how many were posted.
    int postSalesWithoutJournal();

    // The first administrator's password on a new till, from the
    // installation's settings.
    static QString startingAdminPassword();

private:
    struct Migration
    {
        int version;
        const char* description;
        std::function<bool()> step;
    };
    std::vector<Migration> migrationList();

    QSqlDatabase m_db;
    QString m_lastError;
    QString m_databasePath;
    bool m_initialized = false;

    // Destroyed in reverse order: customers first, products last.
    std::unique_ptr<ProductRepository> m_products;
    std::unique_ptr<SaleRepository> m_sales;
    std::unique_ptr<SalesAnalyticsRepository> m_salesAnalytics;
    std::unique_ptr<RefundRepository> m_refunds;
    std::unique_ptr<SupplierRepository> m_suppliers;
    std::unique_ptr<PurchaseOrderRepository> m_purchaseOrders;
    std::unique_ptr<ExpenseRepository> m_expenses;
    std::unique_ptr<CustomerRepository> m_customers;
};
