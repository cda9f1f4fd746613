/*
 * Builds the texts of the low stock window and carries out its restock, with no widget of its own.
 * The text functions depend only on their arguments; the restock checks the signed-in user's
 * permission first and then hands the change to the monitor it is given. A failure comes back as
 * false with a sentence, and the caller decides how to show it.
 */
#include "backoffice/lowstock.h"

#include "access/usermanager.h"
#include "selling/inventorymanager.h"

#include <QDate>
#include <QLocale>

namespace LowStock {

namespace {

QString titled(const QString& band, int count)
{
    return count > 0 ? QStringLiteral("%1 - %2 items").arg(band).arg(count) : band + QStringLiteral(" - None");
}

} // namespace

QString criticalTitle(int count)
{
    return titled(QStringLiteral("Critical Stock (a fifth of the reorder level or less)"), count);
}

QString lowTitle(int count)
{
    return titled(QStringLiteral("Low Stock (at or below the reorder level)"), count);
}

QString summaryText(int critical, int low, bool* healthy)
{
    const int total = critical + low;
    if (healthy)
        *healthy = total == 0;
    if (total == 0)
        return QStringLiteral("All inventory levels are healthy!");
    return QStringLiteral("Total items requiring attention: %1 (%2 critical, %3 low stock)")
        .arg(total)
        .arg(critical)
        .arg(low);
}

QString formatDate(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("N/A");
    // The whole text has to match: "2024-03-05" becomes "Mar 05, 2024", while a date followed by a
    // time does not parse and is returned as it came.
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return text;
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("MMM dd, yyyy"));
}

QString restockPrompt(const QString& productName, int currentQty)
{
    // Both values go in through one arg call, so a product name that itself contains "%2" is kept
    // as it is and not taken for the place of the quantity.
    return QStringLiteral("Restock %1\nCurrent quantity: %2\n\nEnter quantity to add:")
        .arg(productName, QString::number(currentQty));
}

QString restockDoneText(const QString& productName, int added, int newQty)
{
    return QStringLiteral("%1 has been restocked.\n\nAdded: %2 units\nNew quantity: %3 units")
        .arg(productName, QString::number(added), QString::number(newQty));
}

bool restock(InventoryManager* monitor, int productId, int quantity, const QString& supplier, QString* error)
{
    if (!UserManager::instance()->hasPermission(Permission::AdjustStock)) {
        if (error)
            *error = QStringLiteral("You do not have permission to restock products.");
        return false;
    }
    // A null monitor is reported like a refused update.
    if (!monitor || !monitor->restockProduct(productId, quantity, supplier)) {
        if (error)
            *error = QStringLiteral("The stock could not be updated.");
        return false;
    }
    return true;
}

} // namespace LowStock
