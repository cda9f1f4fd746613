/*
 * Turns the typed counts of a stock take into stock changes. load gives rows whose count starts
 * equal to the system figure, and the caller hands the rows back with the typed text in place.
 * readCount decides how that text is read, and the checks and apply build on it, so they agree on
 * what a changed or negative count is. apply refuses the whole set on a missing permission, a
 * negative or a fraction; after that, a row that moved or failed is reported and skipped while the
 * others go on.
 */
#include "backoffice/stocktake.h"

#include "access/usermanager.h"
#include "backoffice/inventorystockadjust.h"
#include "backoffice/inventorystockwrite.h"
#include "data/database.h"
#include "data/productrepository.h"

#include <QSqlError>

namespace StockTake {

CountRead readCount(const QString& text, int* value)
{
    // toInt accepts the whole trimmed text or nothing: " 12 " gives 12, while "", "12a", "2.5" and
    // "3000000000" (beyond int) come back as NotANumber and leave *value untouched.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        return CountRead::NotANumber;
    if (value)
        *value = n;
    // A negative still reaches *value: "-3" stores -3 and returns Negative, so a caller that wants
    // usable counts must test for Number.
    return n < 0 ? CountRead::Negative : CountRead::Number;
}

QList<StockCountRow> load(Database& db, const QString& category)
{
    const bool all = category.isEmpty() || category == QLatin1String("All Categories");
    QList<StockCountRow> rows;
    for (const Product& p : db.products()->getAllProducts()) {
        if (!all && p.category != category)
            continue;
        // The last field starts the count as the system figure in text, so a row nobody types over
        // counts as unchanged.
        rows.append({p.id, p.name, p.category, p.stockQuantity, QString::number(p.stockQuantity)});
    }
    return rows;
}

int changedCount(const QList<StockCountRow>& rows)
{
    int n = 0;
    for (const StockCountRow& row : rows) {
        int counted = 0;
        // Compared as numbers: with 7 in the system, "07" is no change. A blank cell reads as
        // NotANumber and is not counted either. apply skips rows by the same test.
        if (readCount(row.counted, &counted) == CountRead::Number && counted != row.systemQty)
            ++n;
    }
    return n;
}

QStringList negativeCounts(const QList<StockCountRow>& rows)
{
    QStringList names;
    for (const StockCountRow& row : rows) {
        if (readCount(row.counted, nullptr) == CountRead::Negative)
            names << row.name;
    }
    return names;
}

QStringList fractionalCounts(const QList<StockCountRow>& rows)
{
    QStringList lines;
    for (const StockCountRow& row : rows) {
        // wholeQuantityRefusal returns an empty string for an acceptable text. This check is
        // needed beside readCount, which sees "2.5" as NotANumber, so the row would otherwise be
        // passed over as unchanged.
        if (!wholeQuantityRefusal(row.counted).isEmpty())
            lines << row.name + QStringLiteral(": ") + row.counted.trimmed();
    }
    return lines;
}

bool hasTypedCounts(const QList<StockCountRow>& rows)
{
    for (const StockCountRow& row : rows) {
        // Compared as text, unlike changedCount: a blanked cell or "07" against 7 is typing that a
        // reload would lose.
        if (row.counted.trimmed() != QString::number(row.systemQty))
            return true;
    }
    return false;
}

QString summaryLine(const QString& name, int systemQty, int counted)
{
    // The number brings its own minus sign, so just the plus is added: 10 to 12 ends in "variance
    // +2", 10 to 7 in "variance -3".
    const int variance = counted - systemQty;
    return QStringLiteral("%1: %2 \u2192 %3 (variance %4%5)")
        .arg(name, QString::number(systemQty), QString::number(counted),
             variance > 0 ? QStringLiteral("+") : QString(), QString::number(variance));
}

QString movedLine(const QString& name, int counted, int systemQty, int storedQty)
{
    return QStringLiteral("%1: counted %2; the stock moved from %3 to %4 since the count was loaded")
        .arg(name, QString::number(counted), QString::number(systemQty), QString::number(storedQty));
}

StockTakeResult apply(Database& db, const QList<StockCountRow>& rows)
{
    StockTakeResult result;
    UserManager* users = UserManager::instance();
    if (!users->hasPermission(Permission::AdjustStock)) {
        result.error = QStringLiteral("You do not have permission to perform stock take.");
        return result;
    }
    // Both checks run over all rows before the transaction opens, so one bad count stops the set
    // with nothing written.
    const QStringList negatives = negativeCounts(rows);
    if (!negatives.isEmpty()) {
        result.error = QStringLiteral("Counted quantities cannot be below 0: %1").arg(negatives.join(QStringLiteral(", ")));
        return result;
    }
    const QStringList fractions = fractionalCounts(rows);
    if (!fractions.isEmpty()) {
        result.error = QStringLiteral("Counted quantities are whole units: ") + fractions.join(QStringLiteral(", "));
        return result;
    }
    QString by = users->getCurrentUsername();
    if (by.isNull())
        by = QStringLiteral("");

    QSqlDatabase c = db.connection();
    PreparedStatements statements(c);
    if (!c.transaction()) {
        result.error = c.lastError().text();
        return result;
    }
    for (const StockCountRow& row : rows) {
        int counted = 0;
        if (readCount(row.counted, &counted) != CountRead::Number || counted == row.systemQty)
            continue;
        int stored = 0;
        if (!readStoredStock(statements, row.productId, &stored, nullptr)) {
            result.failures << QStringLiteral("Failed to update stock for %1: %2")
                                   .arg(row.name, QStringLiteral("the product no longer exists"));
            continue;
        }
        // The count was taken against systemQty, so it says nothing about a stock that has changed
        // since. Loaded at 10, counted 9, with 3 sold meanwhile, the stored figure is 7; writing 9
        // would wipe out those sales.
        if (stored != row.systemQty) {
            result.moved << movedLine(row.name, counted, row.systemQty, stored);
            continue;
        }
        // The savepoint is per product, inside the one transaction; a row that fails at opening,
        // writing or releasing goes to failures and the loop moves on to the next.
        RowSavepoint savepoint(statements);
        QString error;
        if (!savepoint.isOpen()
            || !writeStockChange(statements, row.productId, row.name, stored, counted, QStringLiteral("Stock Take"), by,
                                 nullptr, &error)
            || !savepoint.release()) {
            result.failures << QStringLiteral("Failed to update stock for %1: %2")
                                   .arg(row.name, error.isEmpty() ? c.lastError().text() : error);
            continue;
        }
        result.adjusted << summaryLine(row.name, stored, counted);
    }
    if (!c.commit()) {
        result.error = c.lastError().text();
        c.rollback();
        // The summary lines describe writes that did not survive the commit, so they must not
        // reach the caller.
        result.adjusted.clear();
        return result;
    }
    // ok means the commit went through, even if every row was skipped; callers must look at
    // adjusted, moved and failures too. The action is logged after the commit, and not at all when
    // no product was adjusted.
    result.ok = true;
    if (!result.adjusted.isEmpty())
        users->logUserAction(QStringLiteral("Stock Take"),
                             QStringLiteral("%1 product(s) adjusted").arg(result.adjusted.size()));
    return result;
}

} // namespace StockTake
