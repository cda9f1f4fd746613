#pragma once

#include "data/money.h"
#include "data/purchaseorderrepository.h"

#include <QList>
#include <QString>

class Database;

// The lines of a purchase order being composed, parallel to the window's
// table. Lines of the same product are never merged.
class PurchaseOrderDraft
{
public:
    // The unit cost is typed in major units and rounded half away from zero
    // to hundredths; the subtotal saturates.
    void addLine(int productId, const QString& productName, int quantity, double unitCostMajor);
    bool removeLine(int position);
    const QList<PurchaseOrderItem>& lines() const { return m_lines; }
    Money total() const;

private:
    QList<PurchaseOrderItem> m_lines;
};

// What a purchase-order action ended in.
struct PurchaseOrderOutcome
{
    bool ok = false;
    int orderId = -1;
    QString error;         // the refusal or the store's error text
    QString ledgerWarning; // saved, but the purchase journal was not posted
};

// Creating, receiving and cancelling orders under the Adjust Stock right,
// in the signed-in user's user name. A receipt raises stock and cost in one
// transaction, then posts the purchase journal with its input VAT; a
// posting that fails is logged and handed back as a warning for the user.
namespace PurchaseOrders {

PurchaseOrderOutcome create(Database& db, int supplierId, const PurchaseOrderDraft& draft);
PurchaseOrderOutcome receive(Database& db, int orderId);
PurchaseOrderOutcome cancel(Database& db, int orderId);

// One "%1  x%2  @ %3  = %4" line per order line; "(no line items)" for none.
QString itemsText(const QList<PurchaseOrderItem>& items);

} // namespace PurchaseOrders
