#pragma once

#include <QString>

class InventoryManager;

// The texts and the restock of the low stock window. The bands are the
// stock monitor's, by each product's own reorder level, so the group titles
// name the band without fixed numbers.
namespace LowStock {

QString criticalTitle(int count);
QString lowTitle(int count);
// "Total items requiring attention: ..." or "All inventory levels are
// healthy!"; healthy (when given) tells which.
QString summaryText(int critical, int low, bool* healthy = nullptr);
// "yyyy-MM-dd" as "MMM dd, yyyy" in English; empty as "N/A"; others unchanged.
QString formatDate(const QString& text);

// The restock prompt and the message after it, naming the product as stored.
QString restockPrompt(const QString& productName, int currentQty);
QString restockDoneText(const QString& productName, int added, int newQty);

// Adds the quantity through the monitor (stock and movement row together,
// under the signed-in user's user name). Refuses without Adjust Stock.
bool restock(InventoryManager* monitor, int productId, int quantity, const QString& supplier, QString* error);

} // namespace LowStock
