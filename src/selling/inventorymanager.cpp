/*
 * Keeps an in-memory table of each product's stock, reorder level and status, and emits signals
 * when a status worsens or changes. The database holds the true figures: the table is loaded from
 * it in full, filled one product at a time on a miss, and corrected whenever a sale check, sale,
 * restock or stock list brings newer numbers. The status last announced is kept apart from the
 * table in m_announced, so a reload neither repeats an alert nor loses one. Entries move when the
 * table grows, so pointers and references into it hold only until the next insert or reload.
 */
#include "inventorymanager.h"

#include "access/usermanager.h"
#include "app/colorscheme.h"
#include "data/boundquery.h"
#include "data/database.h"
#include "data/productrepository.h"

#include <QAnyStringView>
#include <QDate>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// The bound never falls below 1: levels under 5 would divide to 0, and then no stock above zero
// could be critical. Whole-number division gives 2 for a level of 10 or 14, and 5 for 25.
int criticalBound(int reorderLevel)
{
    return reorderLevel <= 9 ? 1 : reorderLevel / 5;
}

// The id comes from the caller, not from the product, so an entry for a product that was not found
// still sits under the id that was looked up.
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

// Binary search over m_ids, which must stay in ascending order and in step with m_infos: the same
// index in both vectors means the same product. Returns null when the id is not held.
InventoryInfo* StockTable::find(int productId)
{
    const auto at = std::lower_bound(m_ids.begin(), m_ids.end(), productId);
    if (at == m_ids.end() || *at != productId)
        return nullptr;
    return &m_infos[size_t(at - m_ids.begin())];
}

// Puts the entry at its sorted place, or overwrites the one already held for that id, so no id
// occurs twice.
InventoryInfo& StockTable::insert(const InventoryInfo& info)
{
    const auto at = std::lower_bound(m_ids.begin(), m_ids.end(), info.productId);
    // Taken as a number before the vectors change, since inserting into m_ids invalidates the
    // iterator.
    const size_t index = size_t(at - m_ids.begin());
    if (at != m_ids.end() && *at == info.productId)
        return m_infos[index] = info;
    m_ids.insert(at, info.productId);
    return *m_infos.insert(m_infos.begin() + qsizetype(index), info);
}

// Adds at the end without searching. The id must be higher than those already held, or the binary
// search stops finding entries.
void StockTable::append(InventoryInfo&& info)
{
    m_ids.push_back(info.productId);
    m_infos.push_back(std::move(info));
}

// Hands the entries over and leaves the table empty. The ids are cleared along with them so that
// the two vectors keep the same length.
std::vector<InventoryInfo> StockTable::takeEntries()
{
    m_ids.clear();
    return std::exchange(m_infos, {});
}

void StockTable::truncate(qsizetype count)
{
    if (count < size()) {
        m_ids.resize(size_t(count));
        m_infos.erase(m_infos.begin() + count, m_infos.end());
    }
}

void StockTable::reserve(qsizetype count)
{
    m_ids.reserve(size_t(count));
    m_infos.reserve(size_t(count));
}

InventoryManager::InventoryManager(Database& database, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_timer(new QTimer(this))
{
    // Fills the table without announcing anything. The timer is connected here but does not run
    // until startAutoRefresh.
    loadCache();
    connect(m_timer, &QTimer::timeout, this, &InventoryManager::checkAllInventoryLevels);
}

// The order of the tests matters: empty stock counts as out of stock even without a reorder level,
// and a level of 0 turns the other warnings off. With a level of 25, stock of 1 to 5 is critical,
// 6 to 25 is low and 26 is healthy.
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
    // Asks the current theme on each call, so a color fetched earlier does not follow a theme
    // change.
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

namespace {

// An entry as a full reload leaves it: the row's figures, texts that did not
// change keeping their strings, the restock texts forgotten.
void refreshFromRow(InventoryInfo& info, const StockRow& row, QString& lastCategory)
{
    info.productId = row.id;
    if (!QAnyStringView::equal(info.productName, row.name))
        info.productName = row.name.toString();
    if (!QAnyStringView::equal(info.category, row.category)) {
        // Neighboring rows often share a category. Reusing the last string lets their entries
        // share one buffer, as QString copies share their data, instead of making a new one per
        // product.
        if (!QAnyStringView::equal(lastCategory, row.category))
            lastCategory = row.category.toString();
        info.category = lastCategory;
    }
    info.currentStock = row.stock;
    info.reorderLevel = row.reorderLevel;
    info.maxStock = 100;
    info.status = InventoryManager::calculateStatus(row.stock, row.reorderLevel);
    info.lastRestockDate.clear();
    info.restockSupplier.clear();
}

} // namespace

void InventoryManager::loadCache()
{
    // The rows come in ascending id, the table's own order. While they match
    // the entries one to one (the usual case) each entry is refreshed where
    // it stands; from the first product added or no longer active on, the
    // rest is rebuilt, taking over the old entries of ids still there.
    QString category;
    qsizetype at = 0;
    bool aligned = true;
    std::vector<InventoryInfo> old;
    StockTable rebuilt;
    // With entries 1, 2, 4 and rows 1, 2, 3, 4, the first two are refreshed in place. Row 3 breaks
    // the match, so 1 and 2 move to the rebuilt table, 3 is added as new, and row 4 takes over the
    // old entry 4.
    const bool read = m_database.products()->readActiveStock([&](const StockRow& row) {
        if (aligned) {
            if (at < m_cache.size() && m_cache.entries()[size_t(at)].productId == row.id) {
                refreshFromRow(m_cache.entryAt(at++), row, category);
                return;
            }
            aligned = false;
            old = m_cache.takeEntries();
            rebuilt.reserve(qsizetype(old.size()) + 1);
            // The entries before this point were already refreshed from their rows, so they move
            // across as they are.
            for (qsizetype i = 0; i < at; ++i)
                rebuilt.append(std::move(old[size_t(i)]));
        }
        // Passes over products that are no longer among the rows. Both sides ascend, so the
        // position never has to go back.
        while (at < qsizetype(old.size()) && old[size_t(at)].productId < row.id)
            ++at;
        InventoryInfo info;
        // The position stays on the entry just taken; its id is still readable after the move, and
        // the next, higher row id steps past it.
        if (at < qsizetype(old.size()) && old[size_t(at)].productId == row.id)
            info = std::move(old[size_t(at)]);
        refreshFromRow(info, row, category);
        rebuilt.append(std::move(info));
    });
    // A failed read may have refreshed just part of the table, so everything is dropped and later
    // lookups load products singly. If all rows matched, entries left beyond the last row belong
    // to products no longer active and are cut off.
    if (!read)
        m_cache = StockTable();
    else if (aligned)
        m_cache.truncate(at);
    else
        m_cache = std::move(rebuilt);
    qDebug() << "[InventoryManager] Loaded" << m_cache.size() << "items into inventory cache";
}

// Reads the database on a miss alone, so a cached entry may be older than the stored stock. The
// reference points into the table: finish with it before looking up another product.
InventoryInfo& InventoryManager::loadEntry(int productId)
{
    if (InventoryInfo* cached = m_cache.find(productId))
        return *cached;
    return m_cache.insert(infoFor(m_database.products()->getProductById(productId), productId));
}

InventoryInfo InventoryManager::getInventoryInfo(int productId)
{
    return loadEntry(productId);
}

// For a caller that has just read the product: the answer comes from its figures without another
// query, and the cached stock, level and status are brought up to date on the way. No alert is
// emitted here.
bool InventoryManager::canSell(const Product& fresh, int quantity)
{
    if (fresh.id <= 0)
        return false;
    InventoryInfo* cached = m_cache.find(fresh.id);
    InventoryInfo& info = cached ? *cached : m_cache.insert(infoFor(fresh, fresh.id));
    info.currentStock = fresh.stockQuantity;
    info.reorderLevel = fresh.reorderLevel;
    info.status = calculateStatus(info.currentStock, info.reorderLevel);
    return info.currentStock >= quantity;
}

bool InventoryManager::canSell(int productId, int quantity)
{
    // Another window (stock take, inventory, refund) may have changed the
    // stock since the last check: answer from the stored figure, so that a
    // refusal never contradicts the stock the cashier is shown. The read is
    // the stock and reorder level alone, on a statement kept prepared.
    InventoryInfo& info = loadEntry(productId);
    const StockLevel stored = m_database.products()->stockLevel(productId);
    // If the stock row is not found, the cached figure decides.
    if (stored.found) {
        info.currentStock = stored.stock;
        info.reorderLevel = stored.reorderLevel;
        info.status = calculateStatus(info.currentStock, info.reorderLevel);
    }
    return info.currentStock >= quantity;
}

void InventoryManager::alertOnChange(const InventoryInfo& info)
{
    // A product never announced counts as healthy, so a healthy one stays silent at first sight
    // while one that starts out low is reported.
    const InventoryStatus previous = m_announced.value(info.productId, InventoryStatus::Healthy);
    if (info.status == previous)
        return;
    // Recorded before emitting, so a slot that leads back here with the same status does not
    // announce it twice. A return to healthy is recorded without a signal, which lets the next
    // drop be announced again.
    m_announced.insert(info.productId, info.status);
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
    // An id of 0 means the product was not found; nothing is cached or emitted then.
    if (product.id == 0)
        return;
    refreshAfterSale(SoldStock{productId, product.name, product.category, product.reorderLevel,
                               product.stockQuantity});
}

// Takes the figures the sale already has, so no query is needed. The stock passed in is the stock
// after the sale, not the quantity sold.
void InventoryManager::refreshAfterSale(const SoldStock& sold)
{
    const int productId = sold.productId;
    InventoryInfo* cached = m_cache.find(productId);
    InventoryInfo& info = cached ? *cached : m_cache.insert(InventoryInfo{productId});
    info.productId = productId;
    info.productName = sold.productName;
    info.category = sold.category;
    info.currentStock = sold.stockAfter;
    info.reorderLevel = sold.reorderLevel;
    if (info.maxStock < 1)
        info.maxStock = 100;
    info.status = calculateStatus(info.currentStock, info.reorderLevel);
    // Slots may look up other products and so move the entries, which would leave the reference
    // dangling. Both the signal and the alert therefore work on a copy.
    const InventoryInfo snapshot = info;
    emit inventoryUpdated(productId, snapshot.currentStock);
    alertOnChange(snapshot);
}

// Adds stock and brings the cached entry into line. On false, neither the cache nor the announced
// status has been touched and no signal is sent.
bool InventoryManager::restockProduct(int productId, int quantity, const QString& supplier)
{
    // The stock write and its movement row go together, under the signed-in
    // user's user name.
    ProductRepository* products = m_database.products();
    // A negative or zero quantity is refused, as is an id that does not read back as itself,
    // meaning an unknown product.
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
    InventoryInfo* it = m_cache.find(productId);
    if (!it) {
        loadEntry(productId);
    } else {
        // Read again after the write instead of adding the quantity to the cached stock, which may
        // have been out of date.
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
    // No stock alert is raised here. A restock from 0 to 2 with a reorder level of 10 is still
    // critical, and the next level check announces it.
    emit inventoryRestocked(productId, quantity);
    return true;
}

// Negative levels are stored as 0, which leaves out of stock as the sole warning. The cache
// changes only once the write has succeeded, and any alert that follows from the new level waits
// for the next check.
bool InventoryManager::setReorderLevel(int productId, int level)
{
    const int stored = qMax(0, level);
    if (!m_database.products()->setReorderLevel(productId, stored))
        return false;
    if (InventoryInfo* it = m_cache.find(productId)) {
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
        // Products without a reorder level are in neither list, even when their stock is 0.
        if (p.reorderLevel <= 0)
            continue;
        // Out of stock is the most critical of all: it cannot be sold.
        const bool isCritical = p.stockQuantity <= criticalBound(p.reorderLevel);
        // The two lists never overlap: with a level of 10, stock of 2 or less is critical, 3 to 10
        // is low, and 11 is in neither.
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
    // The timer first fires after a full period, so the first check is made at once. Slots should
    // be connected before this call, or they miss the alerts it emits.
    checkAllInventoryLevels();
}

void InventoryManager::stopAutoRefresh()
{
    // The announced statuses are kept, so starting again does not repeat alerts for products whose
    // status is unchanged.
    m_timer->stop();
}

void InventoryManager::checkAllInventoryLevels()
{
    loadCache();
    // By index, on a copy: a slot may look up a product the table does not
    // hold yet, which inserts it and moves the entries.
    for (qsizetype i = 0; i < m_cache.size(); ++i) {
        const InventoryInfo& entry = m_cache.entries()[size_t(i)];
        // Tested here as well as in alertOnChange so that unchanged entries are not copied. If a
        // slot inserts a product at a lower index, the current entry can come up a second time,
        // and this test then passes over it.
        if (m_announced.value(entry.productId, InventoryStatus::Healthy) != entry.status)
            alertOnChange(InventoryInfo(entry));
    }
}
