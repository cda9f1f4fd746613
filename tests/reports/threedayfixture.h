#pragma once

// Three trading days, 2026-04-01 .. 04-03, at a till three hours ahead of
// UTC, for the detailed reports and the dashboard. Built on the helpers of
// zdayfixture.h. Products (id: name, category, price, cost, stock):
//   1 "Soda"            Drinks  60.00  40.00   10
//   2 "Soda"            Snacks  80.00  50.00    5   (a second product of that name)
//   3 "Crisps, Salted"  Snacks  50.00  30.00   -2
//   4 =Cake "Big"       Bakery 200.00 120.00    3
// Sales (local time), ids 1..7:
//   1 03-31 23:00 Cash       Crisps x1                  50.00  (before the period)
//   2 04-01 00:15 Cash       Soda#1 x2                 120.00  (UTC day before)
//   3 04-01 13:00 Card       Cake x1 + Crisps x2 = 300 - 20 discount = 280.00, tax 40, tender Card
//   4 04-02 09:30 Cash + Card  Soda#2 x1 + Crisps x1   130.00, tenders Cash 50 + Card 80
//   5 04-02 23:45 M-Pesa     Soda#1 x1                  60.00
//   6 04-03 10:00 Cash       Cake x2                   400.00
//   7 01-15 12:00 Cash       Soda#2 x3                 240.00  (long before)
// Refunds: of sale 6 on 04-03 18:00 (400.00); of sale 2 on 04-02 00:30 local (120.00).
// Expenses: 04-01 Rent 100.00, 04-03 Power 30.00, 03-30 Rent 10.00.

#include "zdayfixture.h"

namespace ThreeDays {

inline const QDate first(2026, 4, 1);
inline const QDate last(2026, 4, 3);

inline int product(QSqlDatabase db, const QString& name, const QString& category, Money price, Money cost, int stock)
{
    ZDay::run(db, QStringLiteral("INSERT OR IGNORE INTO categories (name) VALUES (?)"), {category});
    QVariant id;
    if (!ZDay::run(db,
                   QStringLiteral("INSERT INTO products (name, category, price, cost_price, stock_quantity) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   {name, category, price, cost, stock}, &id))
        return -1;
    return id.toInt();
}

inline bool line(QSqlDatabase db, int sale, int productId, const QString& name, int qty, Money price, Money cost)
{
    return ZDay::run(db,
                     QStringLiteral("INSERT INTO sale_items (sale_id, product_id, product_name, quantity, price, "
                                    "cost_price, subtotal) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {sale, productId, name, qty, price, cost, price * qty});
}

inline int sale(QSqlDatabase db, const QString& stamp, Money subtotal, Money discount, Money tax, Money total,
                const QString& method)
{
    QVariant id;
    if (!ZDay::run(db,
                   QStringLiteral("INSERT INTO sales (sale_date, subtotal, tax, discount, total, payment_method, "
                                  "amount_paid) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {stamp, subtotal, tax, discount, total, method, total}, &id))
        return -1;
    return id.toInt();
}

inline bool tender(QSqlDatabase db, int saleId, const QString& method, Money amount)
{
    return ZDay::run(db, QStringLiteral("INSERT INTO sale_payments (sale_id, method, amount) VALUES (?, ?, ?)"),
                     {saleId, method, amount});
}

inline bool seed(QSqlDatabase db)
{
    using ZDay::utc;
    const QString soda = QStringLiteral("Soda");
    const QString crisps = QStringLiteral("Crisps, Salted");
    const QString cake = QStringLiteral("=Cake \"Big\"");
    bool ok = product(db, soda, QStringLiteral("Drinks"), 6000, 4000, 10) == 1
        && product(db, soda, QStringLiteral("Snacks"), 8000, 5000, 5) == 2
        && product(db, crisps, QStringLiteral("Snacks"), 5000, 3000, -2) == 3
        && product(db, cake, QStringLiteral("Bakery"), 20000, 12000, 3) == 4;
    ok = ok && sale(db, utc(QDate(2026, 3, 31), {23, 0}), 5000, 0, 0, 5000, QStringLiteral("Cash")) == 1
        && line(db, 1, 3, crisps, 1, 5000, 3000);
    ok = ok && sale(db, utc(first, {0, 15}), 12000, 0, 0, 12000, QStringLiteral("Cash")) == 2
        && line(db, 2, 1, soda, 2, 6000, 4000);
    ok = ok && sale(db, utc(first, {13, 0}), 30000, 2000, 4000, 28000, QStringLiteral("Card")) == 3
        && line(db, 3, 4, cake, 1, 20000, 12000) && line(db, 3, 3, crisps, 2, 5000, 3000)
        && tender(db, 3, QStringLiteral("Card"), 28000);
    ok = ok && sale(db, utc(first.addDays(1), {9, 30}), 13000, 0, 0, 13000, QStringLiteral("Cash + Card")) == 4
        && line(db, 4, 2, soda, 1, 8000, 5000) && line(db, 4, 3, crisps, 1, 5000, 3000)
        && tender(db, 4, QStringLiteral("Cash"), 5000) && tender(db, 4, QStringLiteral("Card"), 8000);
    ok = ok && sale(db, utc(first.addDays(1), {23, 45}), 6000, 0, 0, 6000, QStringLiteral("M-Pesa")) == 5
        && line(db, 5, 1, soda, 1, 6000, 4000);
    ok = ok && sale(db, utc(last, {10, 0}), 40000, 0, 0, 40000, QStringLiteral("Cash")) == 6
        && line(db, 6, 4, cake, 2, 20000, 12000);
    ok = ok && sale(db, utc(QDate(2026, 1, 15), {12, 0}), 24000, 0, 0, 24000, QStringLiteral("Cash")) == 7
        && line(db, 7, 2, soda, 3, 8000, 5000);
    ok = ok && ZDay::refund(db, 6, utc(last, {18, 0}), 40000) && ZDay::refund(db, 2, utc(first.addDays(1), {0, 30}), 12000);
    ok = ok && ZDay::run(db, QStringLiteral("INSERT OR IGNORE INTO expense_categories (name) VALUES ('Rent'), ('Power')"));
    const QString rent = QStringLiteral("(SELECT id FROM expense_categories WHERE name = 'Rent')");
    const QString power = QStringLiteral("(SELECT id FROM expense_categories WHERE name = 'Power')");
    ok = ok
        && ZDay::run(db, QStringLiteral("INSERT INTO expenses (category_id, amount, date) VALUES "
                                        "(%1, 10000, '2026-04-01'), (%2, 3000, '2026-04-03'), (%1, 1000, '2026-03-30')")
                             .arg(rent, power));
    return ok;
}

} // namespace ThreeDays
