#pragma once

#include <QList>
#include <QString>

class Database;

// The rules of the bulk stock adjustment, in the order offered.
enum class StockAdjustRule { SetAbsolute = 0, Add, Subtract };

QStringList stockAdjustRuleTexts();
// The new quantity from the old one: set, add (no lower bound) or subtract
// (never below 0); kept inside the int range.
int adjustedQuantity(StockAdjustRule rule, int oldQty, int value);

// "Set new quantity for:\n<name>\nCurrent: <stock>".
QString adjustPromptText(const QString& productName, int currentStock);
// "<name>: <old> → <new> units".
QString stockAdjustedText(const QString& productName, int oldQty, int newQty);

// Sets one product's stock and logs the movement in one transaction; the
// old figure is the stored one. False with a sentence in `error`.
bool adjustProductStock(Database& database, int productId, int newQty, const QString& reason,
                        const QString& adjustedBy, int* oldQty, QString* error);

struct BulkAdjustResult
{
    int adjusted = 0;
    int failed = 0;
    QString error; // the transaction failed as a whole; nothing was written
};

// Applies the rule to every listed product in one transaction; a product
// whose new figure equals the stored one is passed over, each adjusted
// product gets its stock_adjustments row.
BulkAdjustResult bulkAdjustStock(Database& database, const QList<int>& productIds, StockAdjustRule rule, int value,
                                 const QString& reason, const QString& adjustedBy);

// Stock is counted in whole units: a quantity typed with a decimal point or
// comma ("0.5", "1,5") gets the sentence that refuses it; any other text an
// empty one.
QString wholeQuantityRefusal(const QString& text);
