/*
 * Works out new stock figures, writes them for one product or a whole selection, and words the
 * texts shown around such a change. Both writers read the stored stock first and hand it to
 * writeStockChange as the expected old figure, so a sale in between makes the write fail instead
 * of being overwritten. A single change stands or falls with its transaction, while a bulk run
 * isolates each row in a savepoint and commits the rest together.
 */
#include "backoffice/inventorystockadjust.h"

#include "backoffice/inventorystockwrite.h"
#include "data/database.h"

#include <QSqlError>
#include <QStringList>
#include <limits>

QStringList stockAdjustRuleTexts()
{
    return {QStringLiteral("Set absolute quantity"), QStringLiteral("Add to current quantity"),
            QStringLiteral("Subtract from current quantity")};
}

int adjustedQuantity(StockAdjustRule rule, int oldQty, int value)
{
    // 64-bit arithmetic keeps the sum from overflowing before the clamp: 2147483647 plus 1 stays
    // 2147483647. Subtracting 5 from 3 gives 0, while setting passes a negative value through
    // unchanged.
    qint64 q = value;
    if (rule == StockAdjustRule::Add)
        q = qint64(oldQty) + value;
    else if (rule == StockAdjustRule::Subtract)
        q = qMax<qint64>(0, qint64(oldQty) - value);
    return int(qBound(qint64(std::numeric_limits<int>::min()), q, qint64(std::numeric_limits<int>::max())));
}

QString adjustPromptText(const QString& productName, int currentStock)
{
    return QStringLiteral("Set new quantity for:\n%1\nCurrent: %2").arg(productName, QString::number(currentStock));
}

QString stockAdjustedText(const QString& productName, int oldQty, int newQty)
{
    return QStringLiteral("%1: %2 \u2192 %3 units").arg(productName, QString::number(oldQty), QString::number(newQty));
}

bool adjustProductStock(Database& database, int productId, int newQty, const QString& reason,
                        const QString& adjustedBy, int* oldQty, QString* error)
{
    QSqlDatabase db = database.connection();
    PreparedStatements statements(db);
    int stored = 0;
    QString name;
    if (!readStoredStock(statements, productId, &stored, &name)) {
        *error = QStringLiteral("Product not found");
        return false;
    }
    if (oldQty)
        *oldQty = stored;
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    if (!writeStockChange(statements, productId, name, stored, newQty, reason, adjustedBy, nullptr, error)
        || !db.commit()) {
        // Still empty means the write gave no message, as when only the commit failed; this relies
        // on the caller passing `error` in empty.
        if (error->isEmpty())
            *error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

BulkAdjustResult bulkAdjustStock(Database& database, const QList<int>& productIds, StockAdjustRule rule, int value,
                                 const QString& reason, const QString& adjustedBy)
{
    BulkAdjustResult result;
    QSqlDatabase db = database.connection();
    if (!db.transaction()) {
        result.error = db.lastError().text();
        return result;
    }
    PreparedStatements statements(db);
    for (int id : productIds) {
        int stored = 0;
        QString name;
        if (!readStoredStock(statements, id, &stored, &name)) {
            ++result.failed;
            continue;
        }
        const int next = adjustedQuantity(rule, stored, value);
        // An unchanged product counts neither as adjusted nor as failed, so the two can add up to
        // less than the list.
        if (next == stored)
            continue;
        // Ends with this pass of the loop: if the log row fails after the stock update, the
        // destructor takes back this product alone.
        RowSavepoint row(statements);
        if (row.isOpen() && writeStockChange(statements, id, name, stored, next, reason, adjustedBy, nullptr, nullptr)
            && row.release())
            ++result.adjusted;
        else
            ++result.failed;
    }
    if (!db.commit()) {
        result.error = db.lastError().text();
        db.rollback();
        result.adjusted = 0;
    }
    return result;
}

QString wholeQuantityRefusal(const QString& text)
{
    const QString t = text.trimmed();
    // The mark alone decides: "5." is refused too, while "abc" passes.
    if (!t.contains(u'.') && !t.contains(u','))
        return QString();
    return QStringLiteral("Quantities are whole units: \"") + t
        + QStringLiteral("\" holds a decimal point or comma. Type a whole number such as 1, 2 or 10.");
}
