#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Database;

// One product of a physical count: the stock as loaded and the typed count.
struct StockCountRow
{
    int productId = 0;
    QString name;
    QString category;
    int systemQty = 0;
    QString counted;
};

// What applying a count ended in.
struct StockTakeResult
{
    bool ok = false;        // the transaction committed (possibly with no change)
    QString error;          // a refusal or the database's error; nothing written
    QStringList adjusted;   // one summary line per product written
    QStringList moved;      // products whose stock changed since the count was loaded: left alone
    QStringList failures;   // "Failed to update stock for %1: %2", each left alone
};

// The logic of the stock take window: which counts differ, and writing them
// in one transaction that compares each product's current stock with the
// figure the count was taken against.
namespace StockTake {

enum class CountRead { Number, NotANumber, Negative };
CountRead readCount(const QString& text, int* value);

// Active products by name, of one category ("" or "All Categories": all).
QList<StockCountRow> load(Database& db, const QString& category);

// Rows whose count reads as a number that differs from the system figure.
int changedCount(const QList<StockCountRow>& rows);
// Names of rows whose count is a number below 0.
QStringList negativeCounts(const QList<StockCountRow>& rows);
// "<name>: <count>" of rows whose count holds a decimal point or comma.
QStringList fractionalCounts(const QList<StockCountRow>& rows);
// True when any row's count was typed over (differs from the system figure as text).
bool hasTypedCounts(const QList<StockCountRow>& rows);

// "%1: %2 → %3 (variance %4%5)".
QString summaryLine(const QString& name, int systemQty, int counted);
// A count left unwritten because the stock moved while counting; it keeps
// the typed count so the person can check it.
QString movedLine(const QString& name, int counted, int systemQty, int storedQty);

// Writes every changed count (stock and movement row "Stock Take" under the
// signed-in user's user name) in one transaction. Refuses without Adjust
// Stock, when any count is below 0 and when any holds a decimal.
StockTakeResult apply(Database& db, const QList<StockCountRow>& rows);

} // namespace StockTake
