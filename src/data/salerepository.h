#pragma once

#include "data/money.h"
#include "selling/carttotals.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

// One sale line (table sale_items).
struct SaleItem
{
    int id = 0;
    int saleId = 0;
    int productId = 0;
    QString productName;
    int quantity = 0;
    Money price = 0;
    Money costPrice = 0;
    Money subtotal = 0; // stored value is always price x quantity
    int taxRateBp = -1; // -1: the shop's standard rate, stored as NULL
};

// One tender of a split payment (table sale_payments).
struct SalePayment
{
    QString method;
    Money amount = 0;
    QString reference; // empty is stored as NULL
};

// Everything one sale stores.
struct SaleRequest
{
    QList<SaleItem> items;
    QList<TaxBreakdown> taxLines;
    Money subtotal = 0;
    Money tax = 0;
    Money discount = 0;
    Money total = 0;
    QString paymentMethod;
    Money amountPaid = 0;
    Money changeDue = 0;
    int customerId = 0; // 0 or less: walk-in customer
    Money storeCreditUsed = 0;
    // Points the customer spent on this sale. Their value already lowered
    // what the tenders cover; they leave the account with the sale itself.
    int loyaltyPointsRedeemed = 0;
    QList<SalePayment> payments;
    QString cashier;
    int shiftId = 0;
    QString terminalId;
    QString terminalName;
    // Idempotency key of a sale pushed by a terminal; stored with the sale
    // row itself so a replayed push can never store a second sale.
    QString externalRef;
    // When the sale was made (UTC); invalid means now. A terminal's sale
    // keeps its own time when the hub records it.
    QDateTime saleDate;
    // A terminal's own sale: stored already marked for pushing to the hub,
    // with a fresh idempotency key when externalRef is empty.
    bool pendingSync = false;
    // Hundredths of the total that earn the customer one point; 0 or less
    // earns at the standard 100.00 per point.
    Money spendPerPoint = 10000;
    // The credit and points were taken from an account another till keeps
    // (a terminal's pushed sale): they are recorded as paid with no
    // customer of this till's.
    bool accountKeptElsewhere = false;
};

// What a sale took from its customer's account.
struct SaleAccountUse
{
    Money storeCredit = 0;
    int loyaltyPoints = 0;
};

// A sold product's stock after the sale, from the sale's own reads.
struct SoldStock
{
    int productId = 0;
    QString productName;
    QString category;
    int reorderLevel = 0;
    int stockAfter = 0;
};

// One sale as read back.
struct Sale
{
    int id = 0;
    QDateTime saleDate; // UTC
    Money subtotal = 0;
    Money tax = 0;
    Money discount = 0;
    Money total = 0;
    QString paymentMethod;
    Money amountPaid = 0;
    Money changeDue = 0;
    QString cashier;
    int shiftId = 0;
    QString terminalId;
    QString terminalName;
};

// Both hold only relocatable members: lists of a month of sales grow by a
// plain move of memory.
Q_DECLARE_TYPEINFO(SalePayment, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(Sale, Q_RELOCATABLE_TYPE);

class SaleStatements;

// Writes sales in one transaction each and reads them back for receipts,
// reports, refunds and the terminal-to-hub sync.
class SaleRepository
{
public:
    explicit SaleRepository(QSqlDatabase db);
    ~SaleRepository();
    SaleRepository(const SaleRepository&) = delete;
    SaleRepository& operator=(const SaleRepository&) = delete;

    // Work that must commit with the sale or not at all (its journal, its
    // activity row). Runs after the sale's rows are written, inside its
    // transaction; false rolls the whole sale back with `error` as the text.
    using WithinSale = std::function<bool(int saleId, QString* error)>;

    int recordSale(const SaleRequest& request, const WithinSale& withinSale = {});
    // Stock of each product of the last recorded sale, in order of first
    // occurrence.
    const QList<SoldStock>& soldStock() const { return m_soldStock; }

    Sale getSaleById(int saleId) const;
    QList<Sale> getAllSales() const;
    QList<Sale> getSalesByDateRange(const QDate& from, const QDate& to) const;
    QList<Sale> getCustomerPurchaseHistory(int customerId) const;
    // ok (when given) is false when the lines could not be read.
    QList<SaleItem> getSaleItems(int saleId, bool* ok = nullptr) const;
    QList<SalePayment> getSalePayments(int saleId) const;
    QMap<int, QList<SalePayment>> getPaymentsByDateRange(const QDate& from, const QDate& to) const;
    // The sales of the local days from..to (newest first) and their tenders
    // (in stored order, by sale id) in one indexed read; a sale without
    // tender rows has no entry.
    QList<Sale> getSalesWithPaymentsByDateRange(const QDate& from, const QDate& to,
                                                QHash<int, QList<SalePayment>>* payments) const;
    QList<TaxBreakdown> getSaleTaxLines(int saleId) const;
    QList<TaxBreakdown> taxByRate(const QDate& from, const QDate& to) const;

    // True when any stored tender carries this reference (ignoring case).
    // A failed lookup also answers true, so a payment is never let through
    // unchecked; the error text is kept and *lookupOk (when given) is false.
    bool paymentReferenceUsed(const QString& reference, bool* lookupOk = nullptr);

    int getSaleIdByExternalRef(const QString& key) const;
    bool setExternalRef(int saleId, const QString& key);
    QString getExternalRef(int saleId) const;
    SaleAccountUse getAccountUse(int saleId) const;
    bool markPendingSync(int saleId);
    bool markSynced(int saleId, const QDateTime& when);
    QList<int> getPendingSyncSaleIds() const;

    QString getLastError() const { return m_lastError; }

private:
    int failSale(const QString& error);
    bool runUpdate(const QString& sql, const QVariantList& values);
    QList<Sale> readSales(const QString& clause, const QVariantList& values) const;

    QSqlDatabase m_db;
    QString m_lastError;
    QList<SoldStock> m_soldStock;
    // The reads run for every receipt, details view and refund, prepared
    // once on the connection (see salerepository.cpp).
    std::unique_ptr<SaleStatements> m_statements;
};
