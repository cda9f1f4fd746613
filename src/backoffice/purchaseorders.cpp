#include "backoffice/purchaseorders.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "accounting/vat.h"
#include "data/database.h"
#include "data/ledger.h"
#include "data/salejournal.h"

#include <QDate>

void PurchaseOrderDraft::addLine(int productId, const QString& productName, int quantity, double unitCostMajor)
{
    PurchaseOrderItem line;
    line.productId = productId;
    line.productName = productName;
    line.quantity = quantity;
    line.unitCost = moneyFromMajor(unitCostMajor);
    line.subtotal = moneyMul(line.unitCost, quantity);
    m_lines.append(line);
}

bool PurchaseOrderDraft::removeLine(int position)
{
    if (position < 0 || position >= m_lines.size())
        return false;
    m_lines.removeAt(position);
    return true;
}

Money PurchaseOrderDraft::total() const
{
    Money sum = 0;
    for (const PurchaseOrderItem& line : m_lines)
        sum = moneyAdd(sum, line.subtotal);
    return sum;
}

namespace PurchaseOrders {

namespace {

bool allowed(PurchaseOrderOutcome& out)
{
    if (UserManager::instance()->hasPermission(Permission::AdjustStock))
        return true;
    out.error = QStringLiteral("You do not have permission to manage purchase orders.");
    return false;
}

} // namespace

PurchaseOrderOutcome create(Database& db, int supplierId, const PurchaseOrderDraft& draft)
{
    PurchaseOrderOutcome out;
    if (!allowed(out))
        return out;
    PurchaseOrderRepository* orders = db.purchaseOrders();
    const int id = orders->createPurchaseOrder(supplierId, draft.lines(), QString(),
                                               UserManager::instance()->getCurrentUsername());
    if (id < 0) {
        out.error = orders->getLastError();
        return out;
    }
    out.ok = true;
    out.orderId = id;
    UserManager::instance()->logUserAction(QStringLiteral("Purchase Order Created"),
                                           QStringLiteral("PO #%1, Total: %2").arg(id).arg(formatMoney(draft.total())));
    return out;
}

PurchaseOrderOutcome receive(Database& db, int orderId)
{
    PurchaseOrderOutcome out;
    out.orderId = orderId;
    if (!allowed(out))
        return out;
    UserManager* users = UserManager::instance();
    PurchaseOrderRepository* orders = db.purchaseOrders();
    if (!orders->receivePurchaseOrder(orderId, users->getCurrentUsername())) {
        out.error = orders->getLastError();
        return out;
    }
    out.ok = true;

    Vat vat(db.connection());
    vat.initSchema();
    const Money inputVat = vat.purchaseOrderInputVat(orderId);
    const PurchaseOrder order = orders->getPurchaseOrderById(orderId);
    users->logUserAction(QStringLiteral("Purchase Order Received"),
                         QStringLiteral("PO #%1, Total: %2").arg(orderId).arg(formatMoney(order.total)));

    const QList<GLLine> lines = buildPurchaseJournal(order.total, inputVat);
    if (lines.isEmpty())
        return out;
    Ledger ledger(db.connection());
    ledger.initSchema();
    if (ledger.postEntry(QDate::currentDate(), QStringLiteral("Purchase Order #%1").arg(orderId),
                         QStringLiteral("purchase"), lines)
        < 0) {
        users->logUserAction(QStringLiteral("Ledger Posting Failed"),
                             QStringLiteral("PO #%1 not posted to GL: %2").arg(orderId).arg(ledger.getLastError()));
        out.ledgerWarning = QStringLiteral("Saved, but the ledger was not updated: %1").arg(ledger.getLastError());
    }
    return out;
}

PurchaseOrderOutcome cancel(Database& db, int orderId)
{
    PurchaseOrderOutcome out;
    out.orderId = orderId;
    if (!allowed(out))
        return out;
    PurchaseOrderRepository* orders = db.purchaseOrders();
    if (!orders->cancelPurchaseOrder(orderId)) {
        out.error = orders->getLastError();
        return out;
    }
    out.ok = true;
    UserManager::instance()->logUserAction(QStringLiteral("Purchase Order Cancelled"),
                                           QStringLiteral("PO #%1").arg(orderId));
    return out;
}

QString itemsText(const QList<PurchaseOrderItem>& items)
{
    if (items.isEmpty())
        return QStringLiteral("(no line items)");
    QString text;
    for (const PurchaseOrderItem& item : items) {
        text += QStringLiteral("%1  x%2  @ %3  = %4\n")
                    .arg(item.productName, QString::number(item.quantity), formatMoney(item.unitCost),
                         formatMoney(item.subtotal));
    }
    return text;
}

} // namespace PurchaseOrders
