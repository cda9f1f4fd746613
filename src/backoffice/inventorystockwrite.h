#pragma once

#include <QSqlDatabase>
#include <QString>

// Stock writes of the inventory window. Every change of a product's stock
// goes through here, so that the stock figure and its stock_adjustments row
// are written in the same transaction, named by the signed-in user.

// A savepoint inside the caller's transaction: release() keeps what was
// written since it was opened; without it the destructor rolls that back.
class RowSavepoint
{
public:
    explicit RowSavepoint(QSqlDatabase db);
    ~RowSavepoint();
    RowSavepoint(const RowSavepoint&) = delete;
    RowSavepoint& operator=(const RowSavepoint&) = delete;

    bool isOpen() const { return m_open; }
    bool release();

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

// Sets the product's stock from `expectedOld` to `newQty` and logs the
// movement, inside the caller's transaction. Fails (writing nothing) when the
// stored stock is no longer `expectedOld`; `storedQty` then holds the stored
// figure. `error` receives a sentence on failure.
bool writeStockChange(QSqlDatabase db, int productId, const QString& productName, int expectedOld, int newQty,
                      const QString& reason, const QString& adjustedBy, int* storedQty, QString* error);

// The stored stock and name of a product; false when it does not exist.
bool readStoredStock(QSqlDatabase db, int productId, int* stock, QString* name);
