#pragma once

#include "data/productrepository.h"
#include "selling/inventorymanager.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <functional>

class Database;

// One product of the inventory window's Alerts tab.
struct InventoryAlert
{
    int productId = 0;
    QString productName;
    QString category;
    int currentStock = 0;
    int reorderLevel = 0;
    InventoryStatus status = InventoryStatus::Healthy;

    bool isUrgent() const
    {
        return status == InventoryStatus::Critical || status == InventoryStatus::OutOfStock;
    }
};

// The products that need restocking: a reorder level above 0 (0 means no
// alerts) and a stock at or below it, out-of-stock products included. Out of
// stock and critical products come first, then the low ones, each group in
// the order given (the catalogue's name order).
QList<InventoryAlert> selectInventoryAlerts(const QList<Product>& products);

// "3 products need attention (2 CRITICAL)", or the all-healthy text.
QString alertsBannerText(const QList<InventoryAlert>& alerts);
// "danger" while anything is listed, "success" otherwise.
QString alertsBannerKind(const QList<InventoryAlert>& alerts);
// The Action Required column of the table.
QString alertActionText(InventoryStatus status);

// The alerts as CSV: Product Name, Category, Current Stock, Reorder Level,
// Status, Action. Written through the shared CSV writer.
bool exportAlertsCsv(const QList<InventoryAlert>& alerts, const QString& path, QString* error);

struct BulkRestockResult
{
    int restocked = 0;
    int total = 0;
    QString error; // the transaction itself failed; nothing was written
};

// Adds `quantity` to the stock of every listed product in one transaction;
// each product gets its stock_adjustments row by `adjustedBy`. A product
// whose write fails is passed over (counted out of `restocked`) and leaves
// nothing behind.
BulkRestockResult bulkRestock(Database& database, const QList<int>& productIds, int quantity,
                              const QString& reason, const QString& adjustedBy);

// The Alerts tab's table: Product, Category, Current Stock, Reorder Level,
// Status, Action Required.
class InventoryAlertsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit InventoryAlertsModel(QObject* parent = nullptr);

    void setAlerts(const QList<InventoryAlert>& alerts);
    const QList<InventoryAlert>& alerts() const { return m_alerts; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QList<InventoryAlert> m_alerts;
};
