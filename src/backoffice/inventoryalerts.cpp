/*
 * Picks the products at or below their reorder level and presents them as banner text, as a CSV
 * file and as a sortable table; it also adds stock to many products in one transaction. An alert
 * is a snapshot: its stock and status are set when it is selected, and the banner, the export and
 * the model read those stored values. After a restock the alerts must be selected again and handed
 * to the model before the table shows the new stock.
 */
#include "backoffice/inventoryalerts.h"

#include "app/colorscheme.h"
#include "backoffice/inventorystockwrite.h"
#include "data/csvwriter.h"
#include "data/database.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QSqlDatabase>
#include <QSqlError>
#include <limits>

QList<InventoryAlert> selectInventoryAlerts(const QList<Product>& products)
{
    QList<InventoryAlert> urgent;
    QList<InventoryAlert> low;
    for (const Product& p : products) {
        // With a reorder level of 10, a stock of 10 is listed and 11 is not; with a level of 0
        // even an empty stock is passed over.
        if (p.reorderLevel <= 0 || p.stockQuantity > p.reorderLevel)
            continue;
        InventoryAlert a;
        a.productId = p.id;
        a.productName = p.name;
        a.category = p.category;
        a.currentStock = p.stockQuantity;
        a.reorderLevel = p.reorderLevel;
        a.status = InventoryManager::calculateStatus(p.stockQuantity, p.reorderLevel);
        (a.isUrgent() ? urgent : low).append(a);
    }
    // Two lists filled in one pass and then joined put the urgent alerts first and keep the
    // incoming order within each group, with no sort needed.
    return urgent + low;
}

QString alertsBannerText(const QList<InventoryAlert>& alerts)
{
    if (alerts.isEmpty())
        return QStringLiteral("All inventory levels are healthy!");
    const qsizetype urgent = std::count_if(alerts.cbegin(), alerts.cend(),
                                           [](const InventoryAlert& a) { return a.isUrgent(); });
    QString text = QStringLiteral("%1 product%2 need attention")
                       .arg(alerts.size())
                       .arg(alerts.size() >= 2 ? QStringLiteral("s") : QString());
    // Out-of-stock alerts count here too: one critical, one out of stock and one low give "(2
    // CRITICAL)". With no urgent alert the bracket is left out.
    if (urgent > 0)
        text += QStringLiteral(" (%1 CRITICAL)").arg(urgent);
    return text;
}

QString alertsBannerKind(const QList<InventoryAlert>& alerts)
{
    return alerts.isEmpty() ? QStringLiteral("success") : QStringLiteral("danger");
}

QString alertActionText(InventoryStatus status)
{
    switch (status) {
    case InventoryStatus::OutOfStock:
        return QStringLiteral("CRITICAL: Out of stock!");
    case InventoryStatus::Critical:
        return QStringLiteral("URGENT: Restock immediately");
    default:
        return QStringLiteral("Schedule restock soon");
    }
}

// Writes the alerts in the order given. The error pointer may be null, in which case the caller
// learns only that the export failed.
bool exportAlertsCsv(const QList<InventoryAlert>& alerts, const QString& path, QString* error)
{
    CsvWriter writer(path);
    if (!writer.open()) {
        if (error)
            *error = writer.lastError();
        return false;
    }
    writer.writeTextRow({QStringLiteral("Product Name"), QStringLiteral("Category"), QStringLiteral("Current Stock"),
                         QStringLiteral("Reorder Level"), QStringLiteral("Status"), QStringLiteral("Action")});
    for (const InventoryAlert& a : alerts) {
        writer.writeRow({Csv::text(a.productName), Csv::text(a.category), Csv::number(qint64(a.currentStock)),
                         Csv::number(qint64(a.reorderLevel)), Csv::text(InventoryManager::getStatusText(a.status)),
                         Csv::text(a.isUrgent() ? QStringLiteral("URGENT: Restock immediately")
                                                : QStringLiteral("Schedule restock soon"))});
    }
    // The export counts as done only when this commit succeeds; before it, no row is reported as
    // written.
    if (!writer.commit()) {
        if (error)
            *error = writer.lastError();
        return false;
    }
    return true;
}

// One transaction spans the whole run and each product gets a savepoint inside it, so a product
// that fails can be dropped without losing the others.
BulkRestockResult bulkRestock(Database& database, const QList<int>& productIds, int quantity,
                              const QString& reason, const QString& adjustedBy)
{
    BulkRestockResult result;
    // Counts the ids asked for, not the successes: a total of 5 with 4 restocked means one was
    // passed over. An id listed twice counts twice.
    result.total = int(productIds.size());
    QSqlDatabase db = database.connection();
    if (!db.transaction()) {
        result.error = QStringLiteral("Could not start the restock: %1").arg(db.lastError().text());
        return result;
    }
    PreparedStatements statements(db);
    for (int id : productIds) {
        // Created anew in each round. Leaving the round by continue means the savepoint was never
        // released, which marks the product as not done.
        RowSavepoint row(statements);
        int stock = 0;
        QString name;
        if (!row.isOpen() || !readStoredStock(statements, id, &stock, &name))
            continue;
        // The sum is made in 64 bits because an int overflow is undefined: 2147483600 + 100 is
        // above the int limit of 2147483647, so that product is skipped.
        if (qint64(stock) + quantity > std::numeric_limits<int>::max())
            continue;
        // The savepoint is released only if the write succeeded, and the product is counted only
        // if the release did too.
        if (writeStockChange(statements, id, name, stock, stock + quantity, reason, adjustedBy, nullptr, nullptr)
            && row.release())
            ++result.restocked;
    }
    // Until this commit nothing is final. If it fails, the counted products were not saved either,
    // so the count goes back to 0.
    if (!db.commit()) {
        result.error = QStringLiteral("The restock could not be saved: %1").arg(db.lastError().text());
        db.rollback();
        result.restocked = 0;
    }
    return result;
}

InventoryAlertsModel::InventoryAlertsModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void InventoryAlertsModel::setAlerts(const QList<InventoryAlert>& alerts)
{
    // The list may change only between the begin and end calls, which tell attached views to drop
    // their old indexes.
    beginResetModel();
    m_alerts = alerts;
    endResetModel();
}

int InventoryAlertsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(m_alerts.size());
}

int InventoryAlertsModel::columnCount(const QModelIndex& parent) const
{
    // The six columns are also spelled out in data, headerData and sort; a new column has to be
    // added in all of them.
    return parent.isValid() ? 0 : 6;
}

QVariant InventoryAlertsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_alerts.size())
        return {};
    const InventoryAlert& a = m_alerts.at(index.row());
    const int c = index.column();
    // Fetched on each call and not kept, so cells are painted with the scheme in force at that
    // moment.
    const ColorScheme& scheme = ThemeManager::instance()->scheme();
    switch (role) {
    case Qt::DisplayRole:
        switch (c) {
        case 0:
            return a.productName;
        case 1:
            return a.category;
        case 2:
            return QString::number(a.currentStock);
        case 3:
            return QString::number(a.reorderLevel);
        case 4:
            return InventoryManager::getStatusText(a.status);
        case 5:
            return alertActionText(a.status);
        }
        return {};
    // Gives the stock as a number, where the display role gives it as text.
    case Qt::UserRole:
        return c == 2 ? QVariant(a.currentStock) : QVariant();
    case Qt::TextAlignmentRole:
        return (c >= 2 && c <= 4) ? QVariant(int(Qt::AlignCenter)) : QVariant();
    case Qt::FontRole:
        // Name, status and action are always bold, the stock figure only for urgent alerts.
        if (c == 0 || c == 4 || c == 5 || (c == 2 && a.isUrgent())) {
            QFont f;
            f.setWeight(QFont::Bold);
            return f;
        }
        return {};
    case Qt::ForegroundRole:
        if (c == 4)
            return QBrush(QColor(InventoryManager::getStatusColor(a.status)));
        if (c == 2 && a.isUrgent())
            return QBrush(QColor(scheme.error));
        return {};
    case Qt::BackgroundRole:
        // The same condition as for the text colour above, so the error text and its background
        // appear together.
        if (c == 2 && a.isUrgent())
            return QBrush(QColor(scheme.errorBg));
        return {};
    default:
        return {};
    }
}

QVariant InventoryAlertsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList headers{QStringLiteral("Product"),       QStringLiteral("Category"),
                                     QStringLiteral("Current Stock"), QStringLiteral("Reorder Level"),
                                     QStringLiteral("Status"),        QStringLiteral("Action Required")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers.size())
        return headers.at(section);
    // Row numbers and the other header roles are left to the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Reorders the stored list itself, so alerts() returns the sorted order too, until setAlerts
// replaces it.
void InventoryAlertsModel::sort(int column, Qt::SortOrder order)
{
    // Qt passes -1 for "no sort column"; the current order is then kept.
    if (column < 0)
        return;
    beginResetModel();
    // Being stable, it keeps ties in their earlier order: sorting by name and then by category
    // leaves the names in order within each category.
    std::stable_sort(m_alerts.begin(), m_alerts.end(), [&](const InventoryAlert& x, const InventoryAlert& y) {
        auto less = [column](const InventoryAlert& a, const InventoryAlert& b) {
            switch (column) {
            case 1:
                return QString::compare(a.category, b.category, Qt::CaseInsensitive) < 0;
            case 2:
                return a.currentStock < b.currentStock;
            case 3:
                return a.reorderLevel < b.reorderLevel;
            // The action text follows from the status, so both columns sort alike, by the numeric
            // order of the enum and not by the words shown.
            case 4:
            case 5:
                return int(a.status) < int(b.status);
            default:
                return QString::compare(a.productName, b.productName, Qt::CaseInsensitive) < 0;
            }
        };
        // Descending swaps the arguments and does not negate the result: a negated test would be
        // true for equal items, which std::stable_sort does not allow.
        return order == Qt::AscendingOrder ? less(x, y) : less(y, x);
    });
    endResetModel();
}
