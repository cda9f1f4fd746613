#pragma once

#include "data/money.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// One order as read back, with its supplier's current name.
struct PurchaseOrder
{
    int id = 0; // 0: no such order
    int supplierId = 0;
    QString supplierName;
    QString status;       // "Pending", "Received" or "Cancelled"
    QString orderDate;    // UTC time stamp of the insert
    QString receivedDate; // empty until received
    QString notes;
    QString createdBy;
    Money total = 0;
};

struct PurchaseOrderItem
{
    int id = 0;
    int poId = 0;
    int productId = 0;
    QString productName;
    int quantity = 0;
    Money unitCost = 0;
    Money subtotal = 0; // as the caller computed it; stored unchanged
};

// Orders to suppliers. An order starts Pending and ends either Cancelled
// (nothing else changes) or Received, which brings every line into stock at
// the line's unit cost in one transaction.
class PurchaseOrderRepository
{
public:
    explicit PurchaseOrderRepository(QSqlDatabase db);

    int createPurchaseOrder(int supplierId, const QList<PurchaseOrderItem>& items, const QString& notes,
                            const QString& createdBy);
    bool cancelPurchaseOrder(int poId);
    bool receivePurchaseOrder(int poId, const QString& receivedBy);

    PurchaseOrder getPurchaseOrderById(int poId);
    QList<PurchaseOrder> getAllPurchaseOrders();
    QList<PurchaseOrder> getPurchaseOrdersBySupplier(int supplierId);
    QList<PurchaseOrderItem> getPurchaseOrderItems(int poId);

    QString getLastError() const { return m_lastError; }

private:
    QList<PurchaseOrder> readOrders(const QString& clause, const QVariantList& values);
    bool applyReceipt(int poId, const QString& receivedBy);
    bool fail(const QString& error);
    bool rollBackWith(const QString& error);

    QSqlDatabase m_db;
    QString m_lastError;
};
