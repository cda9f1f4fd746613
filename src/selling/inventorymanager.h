#pragma once

#include "data/productrepository.h"
#include "data/salerepository.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <vector>

class Database;
class QTimer;

enum class InventoryStatus : qint32 {
    Healthy = 0,
    LowStock = 1,
    Critical = 2,
    OutOfStock = 3,
};

// The stock state of one product as the monitor last saw it.
struct InventoryInfo
{
    int productId = 0;
    QString productName;
    QString category;
    int currentStock = 0;
    int reorderLevel = 0;
    int maxStock = 0;
    InventoryStatus status = InventoryStatus::OutOfStock;
    QString lastRestockDate; // "yyyy-MM-dd", local; empty until a restock here
    QString restockSupplier;
};

// The monitor's entries in ascending product id. The ids sit in an array of
// their own, so a lookup is a binary search over a few hundred kilobytes
// rather than a walk through scattered tree nodes.
class StockTable
{
public:
    InventoryInfo* find(int productId);
    // The entry of info.productId, added (or replaced) in its place.
    InventoryInfo& insert(const InventoryInfo& info);
    // Adds an entry after every other one; ids must come in ascending order.
    void append(InventoryInfo&& info);
    qsizetype size() const { return qsizetype(m_ids.size()); }
    const std::vector<InventoryInfo>& entries() const { return m_infos; }
    // The entry at a position; its productId must stay as it is.
    InventoryInfo& entryAt(qsizetype index) { return m_infos[size_t(index)]; }
    // Leaves the table empty and hands over its entries.
    std::vector<InventoryInfo> takeEntries();
    void truncate(qsizetype count);
    void reserve(qsizetype count);

private:
    std::vector<int> m_ids;
    std::vector<InventoryInfo> m_infos;
};

// The till's stock monitor: an in-memory table of every product's stock
// state that the selling paths ask before adding to a cart, refreshed after
// each sale and reloaded by a repeating check. A stock alert is raised when a
// product's status changes, not again while it stays the same.
class InventoryManager : public QObject
{
    Q_OBJECT

public:
    explicit InventoryManager(Database& database, QObject* parent = nullptr);

    static InventoryStatus calculateStatus(int stock, int reorderLevel);
    static QString getStatusText(InventoryStatus status);
    // The current theme's colour for the status, read at each call.
    static QString getStatusColor(InventoryStatus status);

    InventoryInfo getInventoryInfo(int productId);
    bool canSell(int productId, int quantity);
    // The same answer from a product row the caller has just read (fresh),
    // without reading it again.
    bool canSell(const Product& fresh, int quantity);
    void refreshAfterSale(int productId);
    // The same from the stock the sale itself read and lowered, without
    // reading the product again.
    void refreshAfterSale(const SoldStock& sold);
    bool restockProduct(int productId, int quantity, const QString& supplier);
    bool setReorderLevel(int productId, int level);

    QList<InventoryInfo> getLowStockItems();
    QList<InventoryInfo> getCriticalStockItems();

    void startAutoRefresh(int periodMs);
    void stopAutoRefresh();

signals:
    void inventoryUpdated(int productId, int newQuantity);
    void inventoryLow(int productId, const QString& productName, int quantity);
    void inventoryCritical(int productId, const QString& productName, int quantity);
    void inventoryOutOfStock(int productId, const QString& productName);
    void inventoryRestocked(int productId, int quantity);

public slots:
    // Re-reads every product's stock and alerts on each status change.
    void checkAllInventoryLevels();

private:
    void loadCache();
    InventoryInfo& loadEntry(int productId);
    void alertOnChange(const InventoryInfo& info);
    QList<InventoryInfo> itemsWhere(bool critical);

    Database& m_database;
    StockTable m_cache;
    // The status each product was last announced with; a product never
    // announced counts as healthy.
    QHash<int, InventoryStatus> m_announced;
    QTimer* m_timer = nullptr;
};
