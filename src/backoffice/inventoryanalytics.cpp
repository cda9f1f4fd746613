/*
 * Turns a product list into stock values, counts per status, an average stock and two short lists
 * of names, and formats such names as bullet lines. The order of the list matters: the names come
 * from its first five and last five products.
 */
#include "backoffice/inventoryanalytics.h"

#include "selling/inventorymanager.h"

InventoryFigures computeInventoryFigures(const QList<Product>& products)
{
    InventoryFigures f;
    f.products = int(products.size());
    // Summed in 64 bits so that many large stocks cannot overflow an int before the division.
    qint64 stockSum = 0;
    for (const Product& p : products) {
        f.valueAtPrice = moneyAdd(f.valueAtPrice, moneyMul(p.price, p.stockQuantity));
        f.valueAtCost = moneyAdd(f.valueAtCost, moneyMul(p.costPrice, p.stockQuantity));
        stockSum += p.stockQuantity;
        switch (InventoryManager::calculateStatus(p.stockQuantity, p.reorderLevel)) {
        case InventoryStatus::Healthy:
            ++f.healthy;
            break;
        case InventoryStatus::LowStock:
            ++f.low;
            break;
        case InventoryStatus::Critical:
            ++f.critical;
            break;
        case InventoryStatus::OutOfStock:
            ++f.out;
            break;
        }
    }
    // The check avoids a division by zero, and whole-number division drops the fraction: stocks of
    // 10, 15 and 4 give 29 / 3 = 9.
    f.averageStock = products.isEmpty() ? 0 : int(stockSum / products.size());

    for (qsizetype i = 0; i < qMin<qsizetype>(5, products.size()); ++i) {
        const Product& p = products.at(i);
        const InventoryStatus s = InventoryManager::calculateStatus(p.stockQuantity, p.reorderLevel);
        if (s == InventoryStatus::LowStock || s == InventoryStatus::Critical)
            f.fastMovers << p.name;
    }
    // Walks back from the last product and stops at the start of a short list. A healthy stock of
    // 80 is left out, 81 is taken. With fewer than ten products both loops can visit the same one,
    // but the status tests exclude each other, so it lands in one list at most.
    for (qsizetype i = products.size() - 1; i >= 0 && i >= products.size() - 5; --i) {
        const Product& p = products.at(i);
        if (InventoryManager::calculateStatus(p.stockQuantity, p.reorderLevel) == InventoryStatus::Healthy
            && p.stockQuantity > 80)
            f.slowMovers << p.name;
    }
    return f;
}

QString moversText(const QStringList& names)
{
    if (names.isEmpty())
        return QStringLiteral("No data available");
    QStringList lines;
    for (const QString& n : names)
        lines << QStringLiteral("• ") + n;
    return lines.join(u'\n');
}
