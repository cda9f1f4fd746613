/*
 * Runs the SQL behind stock changes and pairs each new stock figure with a row in
 * stock_adjustments. Statements go through a cache keyed by their SQL text, so a loop over many
 * products prepares each one once. No function here begins or commits a transaction: the caller
 * opens it, may wrap each row in a savepoint, and must roll back when a write returns false, since
 * the stock update may already have been made.
 */
#include "backoffice/inventorystockwrite.h"

#include <QSqlError>
#include <QVariant>

PreparedStatements::PreparedStatements(QSqlDatabase db)
    : m_db(std::move(db))
{
}

// The reference points into the cache, so read the result before the next run(): the same SQL
// executes again on this query, and new SQL may move the entries.
QSqlQuery& PreparedStatements::run(const QString& sql, const QVariantList& values, bool* ok)
{
    auto it = m_queries.find(sql);
    if (it == m_queries.end()) {
        QSqlQuery q(m_db);
        if (!q.prepare(sql)) {
            *ok = false;
            // A failed prepare is not cached, so the same SQL is tried afresh next time; this copy
            // keeps its error readable.
            m_failed = q;
            return m_failed;
        }
        it = m_queries.insert(sql, q);
    }
    QSqlQuery& q = it.value();
    for (qsizetype i = 0; i < values.size(); ++i)
        q.bindValue(int(i), values.at(i));
    *ok = q.exec();
    return q;
}

RowSavepoint::RowSavepoint(PreparedStatements& statements)
    : m_statements(statements)
{
    statements.run(QStringLiteral("SAVEPOINT inventory_row"), {}, &m_open);
}

RowSavepoint::~RowSavepoint()
{
    if (!m_open)
        return;
    bool ok = false;
    // ROLLBACK TO undoes the writes but leaves the savepoint in place, so RELEASE must follow to
    // remove it.
    m_statements.run(QStringLiteral("ROLLBACK TO SAVEPOINT inventory_row"), {}, &ok);
    m_statements.run(QStringLiteral("RELEASE SAVEPOINT inventory_row"), {}, &ok);
}

bool RowSavepoint::release()
{
    if (!m_open)
        return false;
    m_open = false;
    bool ok = false;
    m_statements.run(QStringLiteral("RELEASE SAVEPOINT inventory_row"), {}, &ok);
    return ok;
}

bool readStoredStock(PreparedStatements& statements, int productId, int* stock, QString* name)
{
    bool ok = false;
    QSqlQuery& q =
        statements.run(QStringLiteral("SELECT stock_quantity, name FROM products WHERE id = ?"), {productId}, &ok);
    if (!ok || !q.next())
        return false;
    if (stock)
        *stock = q.value(0).toInt();
    if (name)
        *name = q.value(1).toString();
    // Ends the SELECT once its values are copied, so the cached statement does not stay active
    // into later writes.
    q.finish();
    return true;
}

namespace {

bool logMovement(PreparedStatements& statements, int productId, const QString& productName, int oldQty, int newQty,
                 const QString& reason, const QString& adjustedBy, QString* error)
{
    bool ok = false;
    // The difference is taken in 64 bits, as two ints can lie further apart than an int holds;
    // going from 12 to 7 logs -5.
    QSqlQuery& log = statements.run(
        QStringLiteral("INSERT INTO stock_adjustments (product_id, product_name, change_qty, old_qty, new_qty, "
                       "reason, adjusted_by) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {productId, productName, qint64(newQty) - qint64(oldQty), oldQty, newQty, reason, adjustedBy}, &ok);
    if (!ok && error)
        *error = log.lastError().databaseText();
    return ok;
}

} // namespace

bool writeStockChange(PreparedStatements& statements, int productId, const QString& productName, int expectedOld,
                      int newQty, const QString& reason, const QString& adjustedBy, int* storedQty, QString* error)
{
    bool ok = false;
    QSqlQuery& q =
        statements.run(QStringLiteral("UPDATE products SET stock_quantity = ? WHERE id = ? AND stock_quantity = ?"),
                       {newQty, productId, expectedOld}, &ok);
    if (!ok) {
        if (error)
            *error = q.lastError().databaseText();
        return false;
    }
    // If 10 was expected but a sale left 8, no row matches; the second read tells that case,
    // reported with the 8, from a deleted product.
    if (q.numRowsAffected() != 1) {
        int stored = 0;
        const bool exists = readStoredStock(statements, productId, &stored, nullptr);
        if (storedQty)
            *storedQty = stored;
        if (error)
            *error = exists ? QStringLiteral("the stock changed to %1 meanwhile").arg(stored)
                            : QStringLiteral("the product no longer exists");
        return false;
    }
    return logMovement(statements, productId, productName, expectedOld, newQty, reason, adjustedBy, error);
}

bool logOpeningStock(PreparedStatements& statements, int productId, const QString& productName, int quantity,
                     const QString& reason, const QString& adjustedBy, QString* error)
{
    // Starting from 0 makes the logged change equal the quantity; the product's own row is not
    // touched.
    return logMovement(statements, productId, productName, 0, quantity, reason, adjustedBy, error);
}
