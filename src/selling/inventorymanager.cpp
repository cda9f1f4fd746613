#include "inventorymanager.h"

#include "access/usermanager.h"
#include "app/colorscheme.h"
#include "data/boundquery.h"
#include "data/database.h"
#include "data/productrepository.h"

#include <QDate>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

namespace {

int criticalBound(int reorderLevel)
{
    return reorderLevel <= 9 ? 1 : reorderLevel / 5;
}

InventoryInfo infoFor(const Product& product, int productId)
{
    InventoryInfo info;
    info.productId = productId;
    info.productName = product.name;
    info.category = product.category;
    info.currentStock = product.stockQuantity;
    info.reorderLevel = product.reorderLevel;
    info.maxStock = 100;
    info.status = InventoryManager::calculateStatus(product.stockQuantity, product.reorderLevel);
    return info;
}

} // namespace

InventoryManager::InventoryManager(Database& database, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_timer(new QTimer(this))
{
    loadCache();
    connect(m_timer, &QTimer::timeout, this, &InventoryManager::checkAllInventoryLevels);
}

InventoryStatus InventoryManager::calculateStatus(int stock, int reorderLevel)
{
    if (stock <= 0)
        return InventoryStatus::OutOfStock;
    if (reorderLevel <= 0)
        return InventoryStatus::Healthy;
    if (stock <= criticalBound(reorderLevel))
        return InventoryStatus::Critical;
    if (stock <= reorderLevel)
        return InventoryStatus::LowStock;
    return InventoryStatus::Healthy;
}

QString InventoryManager::getStatusText(InventoryStatus status)
{
    switch (status) {
    case InventoryStatus::Healthy:
        return QStringLiteral("Healthy");
    case InventoryStatus::LowStock:
        return QStringLiteral("Low Stock");
    case InventoryStatus::Critical:
        return QStringLiteral("Critical");
    case InventoryStatus::OutOfStock:
        return QStringLiteral("Out of Stock");
    }
    return QStringLiteral("Unknown");
}

QString InventoryManager::getStatusColor(InventoryStatus status)
{
    const ColorScheme& scheme = ThemeManager::instance()->scheme();
    switch (status) {
    case InventoryStatus::Healthy:
        return scheme.stockHealthy;
    case InventoryStatus::LowStock:
        return scheme.stockLow;
    case InventoryStatus::Critical:
        return scheme.stockCritical;
    case InventoryStatus::OutOfStock:
        return scheme.stockOut;
    }
    return scheme.info;
}

void InventoryManager::loadCache()
{
    m_cache.clear();
    const QList<Product> products = m_database.products()->getAllProducts();
    for (const Product& p : products)
        m_cache.insert(p.id, infoFor(p, p.id));
    qDebug() << "[InventoryManager] Loaded" << m_cache.size() << "items into inventory cache";
}

InventoryInfo& InventoryManager::loadEntry(int productId)
{
    auto it = m_cache.find(productId);
    if (it == m_cache.end())
        it = m_cache.insert(productId, infoFor(m_database.products()->getProductById(productId), productId));
    return it.value();
}

InventoryInfo InventoryManager::getInventoryInfo(int productId)
{
    return loadEntry(productId);
}

bool InventoryManager::canSell(const Product& fresh, int quantity)
{
    if (fresh.id <= 0)
        return false;
    auto it = m_cache.find(fresh.id);
    if (it == m_cache.end())
        it = m_cache.insert(fresh.id, infoFor(fresh, fresh.id));
    InventoryInfo& info = it.value();
    info.currentStock = fresh.stockQuantity;
    info.reorderLevel = fresh.reorderLevel;
    info.status = calculateStatus(info.currentStock, info.reorderLevel);
    return info.currentStock >= quantity;
}

bool InventoryManager::canSell(int productId, int quantity)
{
    // Another window (stock take, inventory, refund) may have changed the
    // stock since the last check: answer from the stored figure, so that a
    // refusal never contradicts the stock the cashier is shown.
    InventoryInfo& info = loadEntry(productId);
    const Product product = m_database.products()->getProductById(productId);
    if (product.id == productId) {
        info.currentStock = product.stockQuantity;
        info.reorderLevel = product.reorderLevel;
        info.status = calculateStatus(info.currentStock, info.reorderLevel);
    }
    return info.currentStock >= quantity;
}

void InventoryManager::alertOnChange(const InventoryInfo& info)
{
    const InventoryStatus previous = m_announced.value(info.productId, InventoryStatus::Healthy);
    m_announced.insert(info.productId, info.status);
    if (info.status == previous)
        return;
    switch (info.status) {
    case InventoryStatus::LowStock:
        emit inventoryLow(info.productId, info.productName, info.currentStock);
        break;
    case InventoryStatus::Critical:
        emit inventoryCritical(info.productId, info.productName, info.currentStock);
        break;
    case InventoryStatus::OutOfStock:
        emit inventoryOutOfStock(info.productId, info.productName);
        break;
    case InventoryStatus::Healthy:
        break;
    }
}

void InventoryManager::refreshAfterSale(int productId)
{
    const Product product = m_database.products()->getProductById(productId);
    if (product.id == 0)
        return;
    refreshAfterSale(SoldStock{productId, product.name, product.category, product.reorderLevel,
                               product.stockQuantity});
}

void InventoryManager::refreshAfterSale(const SoldStock& sold)
{
    const int productId = sold.productId;
    InventoryInfo& info = m_cache[productId];
    info.productId = productId;
    info.productName = sold.productName;
    info.category = sold.category;
    info.currentStock = sold.stockAfter;
    info.reorderLevel = sold.reorderLevel;
    if (info.maxStock < 1)
        info.maxStock = 100;
    info.status = calculateStatus(info.currentStock, info.reorderLevel);
    const InventoryInfo snapshot = info;
    emit inventoryUpdated(productId, snapshot.currentStock);
    alertOnChange(snapshot);
}

bool InventoryManager::restockProduct(int productId, int quantity, const QString& supplier)
{
    // The stock write and its movement row go together, under the signed-in
    // user's user name.
    ProductRepository* products = m_database.products();
    if (quantity <= 0 || products->getProductById(productId).id != productId) {
        qDebug() << "[InventoryManager] Nothing to restock for product" << productId;
        return false;
    }
    const QString from = supplier.trimmed();
    const QString reason = from.isEmpty() ? QStringLiteral("Restock") : QStringLiteral("Restock from ") + from;
    QString by = UserManager::instance()->getCurrentUsername();
    if (by.isNull())
        by = QStringLiteral(""); // nobody signed in: an empty name, never NULL
    if (!products->adjustStockWithLog(productId, quantity, reason, by)) {
        qDebug() << "[InventoryManager] Error restocking inventory:"
                 << m_database.connection().lastError().text();
        return false;
    }
    auto it = m_cache.find(productId);
    if (it == m_cache.end()) {
        loadEntry(productId);
    } else {
        const Product product = m_database.products()->getProductById(productId);
        it->currentStock = product.stockQuantity;
        it->reorderLevel = product.reorderLevel;
        it->lastRestockDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        it->restockSupplier = supplier;
        it->status = calculateStatus(it->currentStock, it->reorderLevel);
    }
    // A restocked product starts afresh: falling back to the status last
    // announced must be announced again.
    m_announced.remove(productId);
    emit inventoryRestocked(productId, quantity);
    return true;
}

bool InventoryManager::setReorderLevel(int productId, int level)
{
    const int stored = qMax(0, level);
    if (!m_database.products()->setReorderLevel(productId, stored))
        return false;
    auto it = m_cache.find(productId);
    if (it != m_cache.end()) {
        it->reorderLevel = stored;
        it->status = calculateStatus(it->currentStock, stored);
    }
    return true;
}

QList<InventoryInfo> InventoryManager::itemsWhere(bool critical)
{
    QList<InventoryInfo> out;
    const QList<Product> products = m_database.products()->getAllProducts();
    for (const Product& p : products) {
        if (p.reorderLevel <= 0 || p.stockQuantity <= 0)
            continue;
        const bool isCritical = p.stockQuantity <= criticalBound(p.reorderLevel);
        const bool isLow = !isCritical && p.stockQuantity <= p.reorderLevel;
        if (!(critical ? isCritical : isLow))
            continue;
        // The list shows the stock just read, not an older cached figure
        // (a refund or a stock count may have written it since).
        InventoryInfo& info = loadEntry(p.id);
        info.productName = p.name;
        info.category = p.category;
        info.currentStock = p.stockQuantity;
        info.reorderLevel = p.reorderLevel;
        info.status = calculateStatus(p.stockQuantity, p.reorderLevel);
        out.append(info);
    }
    return out;
}

QList<InventoryInfo> InventoryManager::getLowStockItems()
{
    return itemsWhere(false);
}

QList<InventoryInfo> InventoryManager::getCriticalStockItems()
{
    return itemsWhere(true);
}

void InventoryManager::startAutoRefresh(int periodMs)
{
    m_timer->start(periodMs);
    checkAllInventoryLevels();
}

void InventoryManager::stopAutoRefresh()
{
    m_timer->stop();
}

void InventoryManager::checkAllInventoryLevels()
{
    loadCache();
    for (const InventoryInfo& info : std::as_const(m_cache))
        alertOnChange(info);
}
