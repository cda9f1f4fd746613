/*
 * Turns a priced cart into a recorded sale. finalizeSale copies the cart, totals and payment
 * details into a request and hands it to the sale repository with a callback that posts the ledger
 * entry and writes the activity row while the sale is still being recorded. Only after the
 * repository returns a valid id do the stock refresh, the recorded hook and the receipt follow,
 * and none of them changes the result. The ledger entry and the receipt's points value are both
 * built from the same journal facts.
 */
#include "selling/checkoutservice.h"

#include "access/moneyformat.h"
#include "data/customerrepository.h"
#include "data/database.h"
#include "data/ledger.h"
#include "data/salejournal.h"
#include "output/receiptprinter.h"
#include "selling/inventorymanager.h"

#include <QDate>
#include <QDateTime>

namespace {

// Uses the unit cost carried on each cart line, the same figure saleItemsOf stores with the sale,
// so a later change to the product's cost does not enter here.
Money costOfGoods(const Cart& cart)
{
    Money cost = 0;
    for (const CartItem& line : cart.items)
        cost = moneyAdd(cost, moneyMul(line.costPrice, line.quantity));
    return cost;
}

// Leaves costOfGoods unset: postToLedger fills it in afterwards, while receiptFor needs only the
// payment side.
SaleJournalFacts journalFacts(const CartTotals& totals, const QString& paymentMethod, Money amountPaid,
                              Money changeDue, Money storeCreditUsed, const QList<SalePayment>& payments,
                              bool pointsRedeemed)
{
    SaleJournalFacts facts;
    facts.total = totals.total;
    facts.tax = totals.tax;
    facts.paymentMethod = paymentMethod;
    for (const SalePayment& p : payments)
        facts.payments.append({p.method, p.amount});
    facts.amountPaid = amountPaid;
    facts.changeDue = changeDue;
    facts.storeCreditUsed = storeCreditUsed;
    facts.pointsRedeemed = pointsRedeemed;
    return facts;
}

} // namespace

QList<SaleItem> saleItemsOf(const Cart& cart)
{
    QList<SaleItem> items;
    items.reserve(cart.items.size());
    for (const CartItem& line : cart.items) {
        SaleItem item;
        item.productId = line.productId;
        item.productName = line.productName;
        item.quantity = line.quantity;
        item.price = line.price;
        item.costPrice = line.costPrice;
        item.taxRateBp = line.taxRateBp;
        // This is the line amount before any discount, the same product Cart::taxInputs feeds to
        // pricing. The discount is recorded for the sale as a whole, so these subtotals add up to
        // the sale's subtotal, not its total.
        item.subtotal = moneyMul(line.price, line.quantity);
        items.append(item);
    }
    return items;
}

// The printer may be null, and then no receipt is built. The inventory manager is used without a
// check for every sold stock entry, so it must be valid.
CheckoutService::CheckoutService(Database& database, InventoryManager* inventory, ReceiptPrinter* printer,
                                 OperatorContext operatorContext)
    : m_database(database)
    , m_inventory(inventory)
    , m_printer(printer)
    , m_operator(std::move(operatorContext))
{
}

// The totals must have been computed from this same cart, since nothing is priced again here. On
// failure the result carries id -1 and the repository's error text.
SaleResult CheckoutService::finalizeSale(const Cart& cart, const CartTotals& totals, const QString& paymentMethod,
                                         const QString& paymentReference, Money amountPaid, Money changeDue,
                                         int customerId, Money storeCreditUsed, const QList<SalePayment>& payments,
                                         const QString& terminalId, const QString& terminalName,
                                         int loyaltyPointsRedeemed, const QString& externalRef,
                                         const QDateTime& saleTime) const
{
    SaleRequest request;
    request.items = saleItemsOf(cart);
    request.taxLines = totals.taxes;
    request.subtotal = totals.subtotal;
    request.tax = totals.tax;
    request.discount = totals.discount;
    request.total = totals.total;
    request.paymentMethod = paymentMethod;
    request.amountPaid = amountPaid;
    request.changeDue = changeDue;
    request.customerId = customerId;
    request.storeCreditUsed = storeCreditUsed;
    request.loyaltyPointsRedeemed = loyaltyPointsRedeemed;
    request.payments = payments;
    request.cashier = m_operator.userName;
    request.terminalId = terminalId;
    request.terminalName = terminalName;
    // A pushed sale's key and time are stored in the sale's own transaction.
    request.externalRef = externalRef;
    request.saleDate = saleTime;

    request.pendingSync = markPendingSync;
    request.accountKeptElsewhere = accountsKeptElsewhere;
    request.spendPerPoint = loyaltySpendPerPoint;

    // The journal and the activity row commit with the sale or not at all; a
    // refused or failed posting alone still lets the sale through.
    const auto withinSale = [&](int saleId, QString* error) {
        // The hook runs first, so its refusal ends the callback before anything is posted or
        // logged; it receives the error pointer to explain itself.
        if (withinSaleHook && !withinSaleHook(saleId, error))
            return false;
        // A sale pushed later by a terminal is booked on the day it was made.
        const QDate bookedOn = saleTime.isValid() ? saleTime.toLocalTime().date() : QDate::currentDate();
        // The booking day is taken after conversion to local time: a sale made at 23:30 UTC on a
        // till two hours ahead belongs to the next day. An invalid saleTime means today.
        postToLedger(saleId, bookedOn, cart, totals, paymentMethod, amountPaid, changeDue, storeCreditUsed, payments,
                     loyaltyPointsRedeemed > 0);
        const QString reference =
            paymentReference.isEmpty() ? QString() : QStringLiteral(" (ref %1)").arg(paymentReference);
        // All five values go in through one arg call, so a percent sign inside a payment method or
        // reference is not taken for a placeholder. The item figure counts cart lines, not units:
        // three of one product count as 1.
        log(QStringLiteral("Sale Completed"), QStringLiteral("Sale #%1, Total: %2, Method: %3%4, Items: %5")
                                                  .arg(QString::number(saleId), formatMoney(totals.total), paymentMethod,
                                                       reference, QString::number(cart.items.size())));
        // True even if the ledger posting failed, because postToLedger reports that through the
        // log and returns nothing.
        return true;
    };
    SaleRepository* sales = m_database.sales();
    const int saleId = sales->recordSale(request, withinSale);
    // A negative id means no sale was recorded, so stock, hook and printer are left untouched.
    if (saleId < 0)
        return {false, -1, sales->getLastError()};

    // The sale is committed: from here on the result stays successful.
    const SaleResult result{true, saleId, QString()};

    // soldStock is read from the same repository object straight after recordSale, before another
    // sale could go through it in this call.
    for (const SoldStock& sold : sales->soldStock())
        m_inventory->refreshAfterSale(sold);

    // Runs before printing and, unlike withinSaleHook, has no say in whether the sale stands.
    if (saleRecordedHook)
        saleRecordedHook(saleId);
    // The owner reads the printer's own error for its warning.
    if (m_printer)
        m_printer->printReceipt(
            receiptFor(saleId, cart, totals, paymentMethod, paymentReference, amountPaid, changeDue, customerId,
                       storeCreditUsed, payments, loyaltyPointsRedeemed));
    return result;
}

void CheckoutService::postToLedger(int saleId, const QDate& bookedOn, const Cart& cart, const CartTotals& totals,
                                   const QString& paymentMethod, Money amountPaid, Money changeDue,
                                   Money storeCreditUsed, const QList<SalePayment>& payments,
                                   bool pointsRedeemed) const
{
    SaleJournalFacts facts =
        journalFacts(totals, paymentMethod, amountPaid, changeDue, storeCreditUsed, payments, pointsRedeemed);
    facts.costOfGoods = costOfGoods(cart);
    const QList<GLLine> lines = buildSaleJournal(facts);
    // With no journal lines there is nothing to post, which is not treated as a failure and is not
    // logged.
    if (lines.isEmpty())
        return;
    // The ledger's tables are set up when the database opens. A failed
    // posting leaves the sale alone; it is logged and posted at the next start.
    Ledger ledger(m_database.connection());
    // Runs inside recordSale's callback on the same database's connection, so the entry belongs to
    // the sale's open transaction. A negative return signals failure.
    if (ledger.postEntryInTransaction(bookedOn, QStringLiteral("Sale #%1").arg(saleId),
                                      QStringLiteral("sale"), lines)
        < 0) {
        // The error text is substituted last, so any percent sequence in it is left as it is.
        log(QStringLiteral("Ledger Posting Failed"),
            QStringLiteral("Sale #%1 not posted to GL: %2").arg(saleId).arg(ledger.getLastError()));
    }
}

Receipt CheckoutService::receiptFor(int saleId, const Cart& cart, const CartTotals& totals,
                                    const QString& paymentMethod, const QString& paymentReference,
                                    Money amountPaid, Money changeDue, int customerId, Money storeCreditUsed,
                                    const QList<SalePayment>& payments, int loyaltyPointsRedeemed) const
{
    Receipt r;
    r.saleId = saleId;
    r.dateTime = QDateTime::currentDateTime();
    r.items = cart.items;
    r.subtotal = totals.subtotal;
    r.taxTotal = totals.tax;
    r.taxes = totals.taxes;
    r.defaultRateBp = totals.defaultRateBp;
    r.discount = totals.discount;
    r.discountReason = cart.discountReason;
    r.total = totals.total;
    r.paymentMethod = paymentMethod;
    r.paymentReference = paymentReference;
    r.amountPaid = amountPaid;
    r.changeDue = changeDue;
    // The receipt adds up: paid - change + credit + the points' value = total.
    r.storeCreditUsed = storeCreditUsed;
    r.loyaltyPointsRedeemed = loyaltyPointsRedeemed;
    // The value is worked out from the journal facts, not from a points rate. By the sum above, a
    // total of 5000 met by 4000 paid, no change and 500 of credit leaves 500 for the points.
    if (loyaltyPointsRedeemed > 0)
        r.loyaltyPointsValue = redeemedPointsValue(
            journalFacts(totals, paymentMethod, amountPaid, changeDue, storeCreditUsed, payments, true));
    // Ids of zero or below stand for a sale without a customer, so no lookup is made.
    if (customerId > 0)
        r.customerName = m_database.customers()->getCustomerById(customerId).name;
    r.cashierName = m_operator.displayName;
    return r;
}

void CheckoutService::log(const QString& action, const QString& details) const
{
    // The log callback is optional; without one, entries are dropped and the sale goes on.
    if (m_operator.log)
        m_operator.log(action, details);
}
