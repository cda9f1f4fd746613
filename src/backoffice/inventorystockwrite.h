#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// Stock writes of the inventory window. Every change of a product's stock
// goes through here, so that the stock figure and its stock_adjustments row
// are written in the same transaction, named by the signed-in user.

// Statements of one run of row writes, each prepared once on first use.
class PreparedStatements
{
public:
    explicit PreparedStatements(QSqlDatabase db);

    QSqlDatabase database() const { return m_db; }
    // Binds the values in order and runs the statement; the query holds
    // the result and the error.
    QSqlQuery& run(const QString& sql, const QVariantList& values, bool* ok);

private:
    QSqlDatabase m_db;
    QHash<QString, QSqlQuery> m_queries;
    QSqlQuery m_failed; // the last statement that could not be prepared
};

// A savepoint inside the caller's transaction: release() keeps what was
// written since it was opened; without it the destructor rolls that back.
class RowSavepoint
{
public:
    explicit RowSavepoint(PreparedStatements& statements);
    ~RowSavepoint();
    RowSavepoint(const RowSavepoint&) = delete;
    RowSavepoint& operator=(const RowSavepoint&) = delete;

    bool isOpen() const { return m_open; }
    bool release();

private:
    PreparedStatements& m_statements;
    bool m_open = false;
};

// Sets the product's stock from `expectedOld` to `newQty` and logs the
// movement, inside the caller's transaction. Fails (writing nothing) when the
// stored stock is no longer `expectedOld`; `storedQty` then holds the stored
// figure. `error` receives a sentence on failure.
bool writeStockChange(PreparedStatements& statements, int productId, const QString& productName, int expectedOld,
                      int newQty, const QString& reason, const QString& adjustedBy, int* storedQty, QString* error);

// Logs the opening stock of a product inserted with it in this transaction.
bool logOpeningStock(PreparedStatements& statements, int productId, const QString& productName, int quantity,
                     const QString& reason, const QString& adjustedBy, QString* error);

// The stored stock and name of a product; false when it does not exist.
bool readStoredStock(PreparedStatements& statements, int productId, int* stock, QString* name);
