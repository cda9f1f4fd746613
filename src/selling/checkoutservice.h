#pragma once

#include "data/money.h"
#include "data/salerepository.h"
#include "selling/cartservice.h"
#include "selling/carttotals.h"

#include <QList>
#include <QString>

#include <functional>

class Database;
class InventoryManager;
class ReceiptPrinter;
struct Receipt;

// The sale lines of a cart, in cart order: subtotal = price x quantity.
QList<SaleItem> saleItemsOf(const Cart& cart);

// Who acts at the till.
struct OperatorContext
{
    QString userName;    // written to the sale's cashier
    QString displayName; // printed as the receipt's cashier
    // One activity-log entry; does nothing unless bound.
    std::function<void(const QString& action, const QString& details)> log = [](const QString&, const QString&) {};
};

struct SaleResult
{
    bool ok = false;
    int saleId = -1;
    QString error;
};

// Turns a paid cart into a recorded sale. The sale, its hub-sync mark (on a
// terminal), its tax-invoice queue row, its ledger journal and its "Sale
// Completed" activity row are one transaction, so a crash leaves all or none of them; a journal the
// ledger refuses alone is rolled back to its savepoint and logged, and the
// sale still stands. After the commit: the stock refresh, the sale-recorded
// hook and the receipt. Once the sale is committed nothing later can undo it
// or turn the result into a failure.
class CheckoutService
{
public:
    // A null printer means no receipt is produced.
    CheckoutService(Database& database, InventoryManager* inventory, ReceiptPrinter* printer,
                    OperatorContext operatorContext);

    // The totals must be computeCartTotals' for this cart; they are not
    // computed again. A customer id of 0 or less is a walk-in customer.
    // Redeemed loyalty points leave the customer's balance in the sale's own
    // transaction; their value is already taken off the tenders.
    SaleResult finalizeSale(const Cart& cart, const CartTotals& totals, const QString& paymentMethod,
                            const QString& paymentReference, Money amountPaid, Money changeDue, int customerId,
                            Money storeCreditUsed, const QList<SalePayment>& payments, const QString& terminalId,
                            const QString& terminalName, int loyaltyPointsRedeemed = 0,
                            const QString& externalRef = QString(), const QDateTime& saleTime = QDateTime()) const;

    // Set when the till works as a paired terminal: every new sale is then
    // marked for pushing to the hub.
    bool markPendingSync = false;
    // Set on the hub's checkout of pushed sales: their credit and points
    // left the terminal's customer account, none of this till's.
    bool accountsKeptElsewhere = false;
    // Runs inside the sale's transaction (the tax-invoice queue row); false
    // with *error fails the sale, so no sale is stored unqueued.
    std::function<bool(int saleId, QString* error)> withinSaleHook;
    // The shop's "Spend per point" in hundredths: a customer earns one
    // point for each full amount of it in a sale's total.
    Money loyaltySpendPerPoint = 10000;
    std::function<void(int saleId)> saleRecordedHook;

private:
    void log(const QString& action, const QString& details) const;
    void postToLedger(int saleId, const QDate& bookedOn, const Cart& cart, const CartTotals& totals,
                      const QString& paymentMethod,
                      Money amountPaid, Money changeDue, Money storeCreditUsed,
                      const QList<SalePayment>& payments, bool pointsRedeemed) const;
    Receipt receiptFor(int saleId, const Cart& cart, const CartTotals& totals, const QString& paymentMethod,
                       const QString& paymentReference, Money amountPaid, Money changeDue, int customerId,
                       Money storeCreditUsed, const QList<SalePayment>& payments, int loyaltyPointsRedeemed) const;

    Database& m_database;
    InventoryManager* m_inventory;
    ReceiptPrinter* m_printer;
    OperatorContext m_operator;
};
