/*
 * Builds the customers and finished sales that back-office tests start from, and reads back the
 * ledger and the activity log to check results. A sale goes through the store first, and the id it
 * returns then labels the journal entry in the ledger. Tests can afterwards ask whether the
 * accounts cancel out or which activity was logged last.
 */
#pragma once

// A seeded till with one account per role, products and sales recorded
// through the sale store with their journals posted as the checkout posts
// them, for the back-office tests.

#include "app/tillfixture.h"
#include "data/customerrepository.h"
#include "data/ledger.h"
#include "data/productrepository.h"
#include "data/salejournal.h"
#include "data/salerepository.h"
#include "data/salesfixture.h"

#include <QSqlQuery>

namespace BackofficeFixture {

// Change and tax are taken as given, not worked out from lines and payments, so the caller must
// supply figures that fit together.
struct SaleSpec
{
    QList<SalesFixture::Line> lines;
    QList<SalePayment> payments;
    int customerId = 0;
    Money storeCreditUsed = 0;
    int pointsRedeemed = 0;
    Money tax = 0;
    Money changeDue = 0;
};

// Records the sale with the store and posts its journal like the checkout.
inline int recordSale(Database& db, const SaleSpec& spec)
{
    SaleRequest r;
    Money subtotal = 0, cost = 0;
    for (const SalesFixture::Line& l : spec.lines) {
        SaleItem item;
        item.productId = l.productId;
        item.productName = l.name;
        item.quantity = l.quantity;
        item.price = l.price;
        item.costPrice = l.cost;
        item.subtotal = l.price * l.quantity;
        r.items << item;
        subtotal += item.subtotal;
        cost += l.cost * l.quantity;
    }
    r.subtotal = subtotal;
    r.tax = spec.tax;
    // Tax is recorded beside the total and not added to it: two pieces at 500 with a tax of 50
    // give a total of 1000.
    r.total = subtotal;
    QStringList methods;
    Money paid = 0;
    for (const SalePayment& p : spec.payments) {
        methods << p.method;
        paid += p.amount;
    }
    // Payments by Cash and Card become "Cash + Card", while the single amounts stay in the
    // payments list.
    r.paymentMethod = methods.join(QStringLiteral(" + "));
    r.amountPaid = paid;
    r.changeDue = spec.changeDue;
    r.payments = spec.payments;
    r.customerId = spec.customerId;
    r.storeCreditUsed = spec.storeCreditUsed;
    r.loyaltyPointsRedeemed = spec.pointsRedeemed;
    r.cashier = QStringLiteral("cashier");
    const int id = db.sales()->recordSale(r);
    // A refused sale returns -1 before any journal is posted.
    if (id < 0) {
        qWarning() << "[BackofficeFixture]" << db.sales()->getLastError();
        return -1;
    }
    SaleJournalFacts facts;
    facts.total = r.total;
    facts.tax = r.tax;
    facts.paymentMethod = r.paymentMethod;
    for (const SalePayment& p : spec.payments)
        facts.payments.append({p.method, p.amount});
    facts.amountPaid = r.amountPaid;
    facts.changeDue = r.changeDue;
    facts.storeCreditUsed = spec.storeCreditUsed;
    facts.pointsRedeemed = spec.pointsRedeemed > 0;
    facts.costOfGoods = cost;
    Ledger ledger;
    ledger.initSchema();
    // A failed posting is only logged; the sale stands and its id is still returned.
    if (ledger.postEntry(QDate::currentDate(), QStringLiteral("Sale #%1").arg(id), QStringLiteral("sale"),
                         buildSaleJournal(facts))
        < 0)
        qWarning() << "[BackofficeFixture] sale journal" << ledger.getLastError();
    return id;
}

inline int addCustomer(Database& db, const QString& name, const QString& phone, Money credit, int points)
{
    Customer c;
    c.name = name;
    c.phone = phone;
    if (!db.customers()->addCustomer(c))
        return -1;
    // Takes the highest id as the new customer's, which holds as long as nothing else adds
    // customers in between.
    const int id = SalesFixture::scalar(db.connection(), QStringLiteral("SELECT MAX(id) FROM customers")).toInt();
    QSqlQuery q(db.connection());
    q.prepare(QStringLiteral("UPDATE customers SET store_credit = ?, loyalty_points = ? WHERE id = ?"));
    q.addBindValue(credit);
    q.addBindValue(points);
    q.addBindValue(id);
    q.exec();
    return id;
}

// Every account's balance over all time is zero (a sale and its reversal).
inline bool ledgerNetsToZero(QString* detail)
{
    Ledger ledger;
    for (const TrialRow& row : ledger.trialBalance(QDate(2000, 1, 1), QDate(2100, 1, 1))) {
        if (row.balance != 0) {
            *detail = row.code + QStringLiteral(" ") + QString::number(row.balance);
            return false;
        }
    }
    return true;
}

// The highest id is the newest entry. With no match the result is empty and user keeps its old
// value.
inline QString lastActivity(const QString& action, QString* user = nullptr)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT details, username FROM user_activity_log WHERE action = ? ORDER BY id DESC LIMIT 1"));
    q.addBindValue(action);
    if (!q.exec() || !q.next())
        return {};
    if (user)
        *user = q.value(1).toString();
    return q.value(0).toString();
}

} // namespace BackofficeFixture
