#include "backoffice/inventorystockwrite.h"

#include "data/boundquery.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

RowSavepoint::RowSavepoint(QSqlDatabase db)
    : m_db(std::move(db))
{
    QSqlQuery q(m_db);
    m_open = q.exec(QStringLiteral("SAVEPOINT inventory_row"));
}

RowSavepoint::~RowSavepoint()
{
    if (!m_open)
        return;
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT inventory_row"));
    q.exec(QStringLiteral("RELEASE SAVEPOINT inventory_row"));
}

bool RowSavepoint::release()
{
    if (!m_open)
        return false;
    QSqlQuery q(m_db);
    m_open = false;
    return q.exec(QStringLiteral("RELEASE SAVEPOINT inventory_row"));
}

bool readStoredStock(QSqlDatabase db, int productId, int* stock, QString* name)
{
    QSqlQuery q(db);
    if (!execBound(q, QStringLiteral("SELECT stock_quantity, name FROM products WHERE id = ?"), {productId})
        || !q.next())
        return false;
    if (stock)
        *stock = q.value(0).toInt();
    if (name)
        *name = q.value(1).toString();
    return true;
}

bool writeStockChange(QSqlDatabase db, int productId, const QString& productName, int expectedOld, int newQty,
                      const QString& reason, const QString& adjustedBy, int* storedQty, QString* error)
{
    QSqlQuery q(db);
    if (!execBound(q,
                   QStringLiteral("UPDATE products SET stock_quantity = ? WHERE id = ? AND stock_quantity = ?"),
                   {newQty, productId, expectedOld})) {
        if (error)
            *error = q.lastError().databaseText();
        return false;
    }
    if (q.numRowsAffected() != 1) {
        int stored = 0;
        const bool exists = readStoredStock(db, productId, &stored, nullptr);
        if (storedQty)
            *storedQty = stored;
        if (error)
            *error = exists ? QStringLiteral("the stock changed to %1 meanwhile").arg(stored)
                            : QStringLiteral("the product no longer exists");
        return false;
    }
    QSqlQuery log(db);
    if (!execBound(log,
                   QStringLiteral("INSERT INTO stock_adjustments (product_id, product_name, change_qty, old_qty, "
                                  "new_qty, reason, adjusted_by) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {productId, productName, qint64(newQty) - qint64(expectedOld), expectedOld, newQty, reason,
                    adjustedBy})) {
        if (error)
            *error = log.lastError().databaseText();
        return false;
    }
    return true;
}
