#pragma once

// One shop quarter (January to March 2026, Nairobi time) laid out through
// the till's own pricing and sale store, with the dates moved onto the
// quarter afterwards. Figures worked by hand at 16 % inclusive:
//
//   A  15 Jan  Bread x10               1600: net 100000 tax 16000
//   B  10 Feb  Bread x1, Milk x2, Book x1, discount 4160
//              1600: net 9000 tax 1440; 0 %: net 27000
//              (Milk zero-rated 10000, Book exempt 20000 of the lines:
//               exempt 18000, zero-rated 9000)
//   C   5 Mar  Bread x1, refunded 6 Mar 1600: net 10000 tax 1600 (nets out)
//   E  31 Mar 23:30  Soda x1 (code "Zero": standard) 1600: net 5000 tax 800
//   G  20 Dec 2025 Bread x1, refunded 5 Jan: -10000 net, -1600 tax in Q1
//   outside: 31 Dec 23:30 and 1 Apr 00:30 local
//
//   PO1 received 1 Feb: Bread 10 x 5800 (standard), Milk 10 x 3000 (zero)
//   PO2 'Received', no received date, ordered 10 Mar: Bread 2 x 5800
//   PO3 pending 15 Feb: Bread 10 x 5800; PO4 received 2 Apr: Bread 1 x 5800
//   input VAT 8000 + 1600 = 9600, purchases net 50000 + 10000 = 60000

#include "access/settingsmanager.h"
#include "data/database.h"
#include "data/refundrepository.h"
#include "data/salesfixture.h"
#include "data/salerepository.h"
#include "selling/carttotals.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QtTest>

namespace QuarterFixture {

inline QString utcOf(const QString& localText)
{
    QDateTime local = QDateTime::fromString(localText, QStringLiteral("yyyy-MM-dd HH:mm"));
    return local.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

inline bool exec(QSqlDatabase db, const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (q.exec())
        return true;
    qWarning() << "[QuarterFixture]" << sql << q.lastError().text();
    return false;
}

using SalesFixture::scalar;

inline BusinessSettings vatShop()
{
    BusinessSettings s;
    s.taxEnabled = true;
    s.taxRate = 0.16;
    s.taxInclusive = true;
    return s;
}

inline int addProduct(QSqlDatabase db, const QString& name, Money price, int rateBp, const QString& code,
                      Money cost = 0)
{
    exec(db, QStringLiteral("INSERT OR IGNORE INTO categories (name) VALUES ('General')"));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO products (name, category, price, cost_price, stock_quantity, "
                             "tax_rate_bp, tax_code) VALUES (?, 'General', ?, ?, 1000, ?, ?)"));
    q.addBindValue(name);
    q.addBindValue(price);
    q.addBindValue(cost);
    q.addBindValue(rateBp < 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(rateBp));
    q.addBindValue(code);
    if (!q.exec()) {
        qWarning() << "[QuarterFixture]" << q.lastError().text();
        return -1;
    }
    return q.lastInsertId().toInt();
}

struct Item
{
    int productId;
    QString name;
    int quantity;
    Money price;
    int rateBp;
    Money cost = 0;
};

// Prices the lines as the till does, stores the sale and dates it.
inline int sell(Database& db, const QList<Item>& items, Money discount, const QString& localWhen,
                const BusinessSettings& settings = vatShop())
{
    QList<TaxLineInput> inputs;
    SaleRequest r;
    for (const Item& i : items) {
        SaleItem s;
        s.productId = i.productId;
        s.productName = i.name;
        s.quantity = i.quantity;
        s.price = i.price;
        s.costPrice = i.cost;
        s.subtotal = i.price * i.quantity;
        s.taxRateBp = i.rateBp;
        r.items.append(s);
        inputs.append({s.subtotal, i.rateBp});
    }
    const CartTotals totals = computeCartTotals(inputs, discount, settings);
    r.taxLines = totals.taxes;
    r.subtotal = totals.subtotal;
    r.tax = totals.tax;
    r.discount = totals.discount;
    r.total = totals.total;
    r.paymentMethod = QStringLiteral("Cash");
    r.amountPaid = totals.total;
    r.cashier = QStringLiteral("cashier1");
    r.payments = {{QStringLiteral("Cash"), totals.total, QString()}};
    const int id = db.sales()->recordSale(r);
    if (id <= 0) {
        qWarning() << "[QuarterFixture] sale failed:" << db.sales()->getLastError();
        return -1;
    }
    exec(db.connection(), QStringLiteral("UPDATE sales SET sale_date = ? WHERE id = ?"), {utcOf(localWhen), id});
    return id;
}

inline bool refund(Database& db, int saleId, const QString& localWhen)
{
    if (!db.refunds()->processRefund(saleId, QStringLiteral("Returned"), QStringLiteral("manager1")))
        return false;
    return exec(db.connection(), QStringLiteral("UPDATE refunds SET refund_date = ? WHERE sale_id = ?"),
                {utcOf(localWhen), saleId});
}

// A purchase order with its lines; empty dates are stored as NULL.
inline int addOrder(QSqlDatabase db, const QString& status, const QString& orderedLocal,
                    const QString& receivedLocal, const QList<Item>& lines)
{
    exec(db, QStringLiteral("INSERT OR IGNORE INTO suppliers (id, name) VALUES (1, 'Wholesale Ltd')"));
    Money total = 0;
    for (const Item& l : lines)
        total += l.price * l.quantity;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO purchase_orders (supplier_id, status, order_date, received_date, total) "
                             "VALUES (1, ?, ?, ?, ?)"));
    q.addBindValue(status);
    q.addBindValue(utcOf(orderedLocal));
    q.addBindValue(receivedLocal.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(utcOf(receivedLocal)));
    q.addBindValue(total);
    if (!q.exec()) {
        qWarning() << "[QuarterFixture]" << q.lastError().text();
        return -1;
    }
    const int id = q.lastInsertId().toInt();
    for (const Item& l : lines)
        exec(db, QStringLiteral("INSERT INTO purchase_order_items (po_id, product_id, product_name, quantity, "
                                "unit_cost, subtotal) VALUES (?, ?, ?, ?, ?, ?)"),
             {id, l.productId, l.name, l.quantity, l.price, l.price * l.quantity});
    return id;
}

struct Quarter
{
    int bread = 0, milk = 0, book = 0, soda = 0;
    int saleA = 0, saleB = 0, saleC = 0, saleE = 0, saleG = 0;
    int po1 = 0, po2 = 0, po3 = 0, po4 = 0;
    bool ok = false;
};

inline QDate first() { return QDate(2026, 1, 1); }
inline QDate last() { return QDate(2026, 3, 31); }

// Needs the VAT column on products (Vat::initSchema) before it runs.
inline Quarter seed(Database& db)
{
    Quarter q;
    QSqlDatabase c = db.connection();
    q.bread = addProduct(c, QStringLiteral("Bread"), 11600, -1, QStringLiteral("standard"));
    q.milk = addProduct(c, QStringLiteral("Milk"), 5000, 0, QStringLiteral("zero"));
    q.book = addProduct(c, QStringLiteral("Book"), 20000, 0, QStringLiteral("exempt"));
    q.soda = addProduct(c, QStringLiteral("Soda"), 5800, -1, QStringLiteral("Zero"));
    const Item bread{q.bread, QStringLiteral("Bread"), 1, 11600, -1};
    auto times = [](Item i, int n) { i.quantity = n; return i; };

    q.saleA = sell(db, {times(bread, 10)}, 0, QStringLiteral("2026-01-15 12:00"));
    q.saleB = sell(db,
                   {bread, {q.milk, QStringLiteral("Milk"), 2, 5000, 0}, {q.book, QStringLiteral("Book"), 1, 20000, 0}},
                   4160, QStringLiteral("2026-02-10 09:30"));
    q.saleC = sell(db, {bread}, 0, QStringLiteral("2026-03-05 14:00"));
    q.saleE = sell(db, {{q.soda, QStringLiteral("Soda"), 1, 5800, -1}}, 0, QStringLiteral("2026-03-31 23:30"));
    q.saleG = sell(db, {bread}, 0, QStringLiteral("2025-12-20 10:00"));
    const int before = sell(db, {bread}, 0, QStringLiteral("2025-12-31 23:30"));
    const int after = sell(db, {bread}, 0, QStringLiteral("2026-04-01 00:30"));
    const bool refunds = refund(db, q.saleC, QStringLiteral("2026-03-06 10:00"))
        && refund(db, q.saleG, QStringLiteral("2026-01-05 10:00"));

    const Item cost{q.bread, QStringLiteral("Bread"), 10, 5800, -1};
    q.po1 = addOrder(c, QStringLiteral("Received"), QStringLiteral("2026-01-25 10:00"),
                     QStringLiteral("2026-02-01 10:00"), {cost, {q.milk, QStringLiteral("Milk"), 10, 3000, 0}});
    q.po2 = addOrder(c, QStringLiteral("Received"), QStringLiteral("2026-03-10 10:00"), QString(), {times(cost, 2)});
    q.po3 = addOrder(c, QStringLiteral("Pending"), QStringLiteral("2026-02-15 10:00"), QString(), {cost});
    q.po4 = addOrder(c, QStringLiteral("Received"), QStringLiteral("2026-03-30 10:00"),
                     QStringLiteral("2026-04-02 10:00"), {times(cost, 1)});
    q.ok = q.saleA > 0 && q.saleB > 0 && q.saleC > 0 && q.saleE > 0 && q.saleG > 0 && before > 0 && after > 0
        && refunds && q.po1 > 0 && q.po2 > 0 && q.po3 > 0 && q.po4 > 0;
    return q;
}

} // namespace QuarterFixture
