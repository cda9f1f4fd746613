/*
 * Creates, cancels, receives and reads purchase orders. An order starts as Pending and leaves that
 * state once, to Received or Cancelled; both changes test for Pending first. Creating and
 * receiving each run in one write transaction, so an order is stored with all its lines, and a
 * receipt books stock, cost and log entries together or not at all. Failures of these operations
 * pass through fail or rollBackWith, which keep the text in m_lastError, while the reads answer a
 * failure with an empty result.
 */
#include "purchaseorderrepository.h"

#include "data/writetransaction.h"

#include "data/productrepository.h"
#include "data/sqlstatement.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// orderFromRow reads these columns by position. The inner join leaves out an order whose supplier
// row is missing. A clause added behind this text must start with a space.
const char kSelectOrders[] =
    "SELECT po.id, po.supplier_id, s.name, po.status, po.order_date, po.received_date, po.notes, "
    "po.created_by, po.total FROM purchase_orders po JOIN suppliers s ON s.id = po.supplier_id";

const char kNewest[] = " ORDER BY po.order_date DESC, po.id DESC";

PurchaseOrder orderFromRow(const QSqlQuery& q)
{
    PurchaseOrder po;
    po.id = q.value(0).toInt();
    po.supplierId = q.value(1).toInt();
    po.supplierName = q.value(2).toString();
    po.status = q.value(3).toString();
    po.orderDate = q.value(4).toString();
    po.receivedDate = q.value(5).toString();
    po.notes = q.value(6).toString();
    po.createdBy = q.value(7).toString();
    po.total = q.value(8).toLongLong();
    return po;
}

} // namespace

PurchaseOrderRepository::PurchaseOrderRepository(QSqlDatabase db)
    : m_db(std::move(db))
{
}

bool PurchaseOrderRepository::fail(const QString& error)
{
    m_lastError = error;
    return false;
}

// For use inside an open transaction. The caller builds error before this call, so a database
// message in it is taken before the rollback can replace it.
bool PurchaseOrderRepository::rollBackWith(const QString& error)
{
    m_db.rollback();
    return fail(error);
}

// Returns the new order's id, or -1 with the reason in m_lastError. All lines are checked before
// the transaction starts, so an order refused for its lines needs no rollback.
int PurchaseOrderRepository::createPurchaseOrder(int supplierId, const QList<PurchaseOrderItem>& items,
                                                 const QString& notes, const QString& createdBy)
{
    if (items.isEmpty()) {
        fail(QStringLiteral("Cannot create a purchase order with no items"));
        return -1;
    }
    // An order of no units, a negative cost or a line whose amount is not
    // its units at their cost would bring wrong stock, costs and payables.
    for (const PurchaseOrderItem& item : items) {
        if (item.quantity <= 0) {
            fail(QStringLiteral("Quantity of %1 must be at least 1 (got %2)").arg(item.productName, QString::number(item.quantity)));
            return -1;
        }
        if (item.unitCost < 0) {
            fail(QStringLiteral("Unit cost of %1 cannot be negative").arg(item.productName));
            return -1;
        }
        // Money is compared exactly: 12 units at 250 must come with a subtotal of 3000. A unit
        // cost of 0 passes with a subtotal of 0.
        if (item.subtotal != moneyMul(item.unitCost, item.quantity)) {
            fail(QStringLiteral("Line amount of %1 (%2) is not its quantity times its unit cost (%3)")
                     .arg(item.productName, QString::number(item.subtotal),
                          QString::number(moneyMul(item.unitCost, item.quantity))));
            return -1;
        }
    }
    QString beginError;
    if (!beginWriteTransaction(m_db, &beginError)) {
        fail(QStringLiteral("Failed to start transaction: ") + beginError);
        return -1;
    }

    // The total is summed from the checked lines, so the stored order agrees with them: 3000 and
    // 500 give 3500.
    Money total = 0;
    for (const PurchaseOrderItem& item : items)
        total = moneyAdd(total, item.subtotal);

    QSqlQuery order(m_db);
    if (!execBound(order,
                   QStringLiteral("INSERT INTO purchase_orders (supplier_id, status, notes, created_by, total) "
                                  "VALUES (?, 'Pending', ?, ?, ?)"),
                   {supplierId, notes, createdBy, total})) {
        rollBackWith(QStringLiteral("Failed to create purchase order: ") + order.lastError().text());
        return -1;
    }
    // SQLite keeps the last inserted id per connection, so it must be read before the line inserts
    // below replace it.
    const int poId = order.lastInsertId().toInt();

    for (const PurchaseOrderItem& item : items) {
        QSqlQuery line(m_db);
        if (!execBound(line,
                       QStringLiteral("INSERT INTO purchase_order_items (po_id, product_id, product_name, "
                                      "quantity, unit_cost, subtotal) VALUES (?, ?, ?, ?, ?, ?)"),
                       {poId, item.productId, item.productName, item.quantity, item.unitCost, item.subtotal})) {
            rollBackWith(QStringLiteral("Failed to add purchase order item: ") + line.lastError().text());
            return -1;
        }
    }

    // A failed commit can leave the transaction open, so it is rolled back before the connection
    // is used again.
    if (!m_db.commit()) {
        rollBackWith(QStringLiteral("Failed to commit purchase order: ") + m_db.lastError().text());
        return -1;
    }
    return poId;
}

// The status test sits in the UPDATE itself, so checking and changing are one step and need no
// explicit transaction.
bool PurchaseOrderRepository::cancelPurchaseOrder(int poId)
{
    QSqlQuery q(m_db);
    const QString sql = QStringLiteral("UPDATE purchase_orders SET status = 'Cancelled' WHERE id = ? AND status = 'Pending'");
    if (!execBound(q, sql, {poId}))
        return fail(QStringLiteral("Failed to cancel purchase order: ") + q.lastError().text());
    // No changed row means an unknown id or an order that has left Pending; both get the same
    // text.
    if (q.numRowsAffected() < 1)
        return fail(QStringLiteral("Purchase order is not pending — cannot cancel"));
    return true;
}

bool PurchaseOrderRepository::receivePurchaseOrder(int poId, const QString& receivedBy)
{
    QString beginError;
    if (!beginWriteTransaction(m_db, &beginError))
        return fail(QStringLiteral("Failed to start transaction: ") + beginError);
    if (!applyReceipt(poId, receivedBy))
        return false; // rolled back with its own text
    if (!m_db.commit())
        return rollBackWith(QStringLiteral("Failed to commit purchase order receipt: ") + m_db.lastError().text());
    return true;
}

// The steps of a receipt inside its transaction; every failure rolls back.
bool PurchaseOrderRepository::applyReceipt(int poId, const QString& receivedBy)
{
    QSqlQuery status(m_db);
    if (!execBound(status, QStringLiteral("SELECT status FROM purchase_orders WHERE id = ?"), {poId})
        || !status.next())
        return rollBackWith(QStringLiteral("Purchase order not found"));
    // Checked inside the transaction, so a second receipt of the same order finds Received and
    // cannot add the stock twice.
    if (status.value(0).toString() != QLatin1String("Pending"))
        return rollBackWith(QStringLiteral("Purchase order is not pending — already received or cancelled"));
    status.finish();

    // All lines are read before stock is touched.
    QSqlQuery lines(m_db);
    if (!execBound(lines,
                   QStringLiteral("SELECT product_id, product_name, quantity, unit_cost FROM purchase_order_items "
                                  "WHERE po_id = ? ORDER BY id"),
                   {poId}))
        return rollBackWith(QStringLiteral("Failed to read purchase order items: ") + lines.lastError().text());
    QList<PurchaseOrderItem> items;
    while (lines.next()) {
        PurchaseOrderItem item;
        item.productId = lines.value(0).toInt();
        item.productName = lines.value(1).toString();
        item.quantity = lines.value(2).toInt();
        item.unitCost = lines.value(3).toLongLong();
        items.append(item);
    }
    lines.finish();

    // Built on the same connection, so its log rows belong to this transaction and vanish with a
    // rollback.
    ProductRepository products(m_db);
    const QString reason = QStringLiteral("PO #%1 Receipt").arg(poId);
    for (const PurchaseOrderItem& item : items) {
        // Stock is read again for each line, so a product listed twice adds up: from 5, lines of 3
        // and 4 units give 8, then 12. Its cost ends as that of the later line.
        QSqlQuery stock(m_db);
        if (!execBound(stock, QStringLiteral("SELECT stock_quantity FROM products WHERE id = ?"), {item.productId})
            || !stock.next())
            return rollBackWith(QStringLiteral("Product not found: ") + item.productName);
        const int oldQty = stock.value(0).toInt();
        int newQty = 0;
        stock.finish();
        // The builtin reports a sum that does not fit an int, so 2147483647 plus 1 stops the whole
        // receipt instead of wrapping.
        if (__builtin_add_overflow(oldQty, item.quantity, &newQty))
            return rollBackWith(QStringLiteral("Failed to update stock for ") + item.productName
                                + QStringLiteral(": the stock count would leave its range"));

        QSqlQuery update(m_db);
        if (!execBound(update, QStringLiteral("UPDATE products SET stock_quantity = ?, cost_price = ? WHERE id = ?"),
                       {newQty, item.unitCost, item.productId}))
            return rollBackWith(QStringLiteral("Failed to update stock for ") + item.productName + QStringLiteral(": ")
                                + update.lastError().text());
        if (!products.logStockAdjustment(item.productId, item.productName, oldQty, newQty, reason, receivedBy))
            return rollBackWith(QStringLiteral("Failed to log stock adjustment for ") + item.productName);
    }

    // Comes last, so the order turns Received only after all its lines are booked. The WHERE needs
    // no status test, because the status was checked in this same transaction. CURRENT_TIMESTAMP
    // is UTC in SQLite.
    QSqlQuery finalize(m_db);
    if (!execBound(finalize,
                   QStringLiteral("UPDATE purchase_orders SET status = 'Received', received_date = CURRENT_TIMESTAMP "
                                  "WHERE id = ?"),
                   {poId}))
        return rollBackWith(QStringLiteral("Failed to finalize purchase order: ") + finalize.lastError().text());
    return true;
}

// An unknown id and a failed read both give a default PurchaseOrder.
PurchaseOrder PurchaseOrderRepository::getPurchaseOrderById(int poId)
{
    const QList<PurchaseOrder> found = readOrders(QStringLiteral(" WHERE po.id = ?"), {poId});
    return found.isEmpty() ? PurchaseOrder() : found.first();
}

QList<PurchaseOrder> PurchaseOrderRepository::getAllPurchaseOrders()
{
    return readOrders(QLatin1String(kNewest), {});
}

QList<PurchaseOrder> PurchaseOrderRepository::getPurchaseOrdersBySupplier(int supplierId)
{
    return readOrders(QStringLiteral(" WHERE po.supplier_id = ?") + QLatin1String(kNewest), {supplierId});
}

// A failed read looks the same as an order without lines and leaves m_lastError unchanged.
QList<PurchaseOrderItem> PurchaseOrderRepository::getPurchaseOrderItems(int poId)
{
    QList<PurchaseOrderItem> items;
    QSqlQuery q(m_db);
    if (!execBound(q,
                   QStringLiteral("SELECT id, po_id, product_id, product_name, quantity, unit_cost, subtotal "
                                  "FROM purchase_order_items WHERE po_id = ? ORDER BY id"),
                   {poId}))
        return items;
    while (q.next()) {
        PurchaseOrderItem item;
        item.id = q.value(0).toInt();
        item.poId = q.value(1).toInt();
        item.productId = q.value(2).toInt();
        item.productName = q.value(3).toString();
        item.quantity = q.value(4).toInt();
        item.unitCost = q.value(5).toLongLong();
        item.subtotal = q.value(6).toLongLong();
        items.append(item);
    }
    return items;
}

// The clause is joined to the SQL as it stands, so callers pass fixed text and hand over their
// data in values, one entry for each ?.
QList<PurchaseOrder> PurchaseOrderRepository::readOrders(const QString& clause, const QVariantList& values)
{
    QList<PurchaseOrder> orders;
    QSqlQuery q(m_db);
    if (!execBound(q, QLatin1String(kSelectOrders) + clause, values))
        return orders;
    while (q.next())
        orders.append(orderFromRow(q));
    return orders;
}
