#pragma once

// One trading day at a till three hours ahead of UTC (the tests run in
// Africa/Nairobi), laid out with plain SQL so every stamp is exact.
//
// Day D = 2026-03-10. Products: Tea (Drinks, 100.00), Bread (Bakery, 50.00),
// "Milk <Fresh> & Co" (Drinks, 80.00).
// Shifts: #1 Ann   D 08:00 - D 14:00,     float 1,000.00, closing 2,600.00
//         #2 Ben   D 14:30 - D+1 01:00,   float   500.00, closing   600.00
//         #3 Old   D-2 08:00 - D-2 17:00 (another day)
// Sales (local time; UTC three hours earlier):
//   S0 D-1 23:50  Cash          999.00                       (previous day)
//   S1 D   00:30  Cash          100.00  Tea x1, no tenders    (no shift)
//   S2 D   09:00  Card          200.00  Tea x2, tender Card 200
//   S3 D   10:00  Cash          140.00  Bread x3 (150) - 10 discount, tax 20,
//                                        tender Cash 140, handed 200, change 60
//   S4 D   11:00  Cash + Mobile Money 120.00  Milk x1 + Bread x1 (130) - 10,
//                                        tenders Cash 50 + Mobile Money 70
//   S5 D   15:00  Cash + Card   150.00  Tea x1 + Bread x1, tax 10, tenders
//                                        Card 100 + Cash 100 handed (50 change)
//   S6 D   16:00  M-Pesa         80.00  Milk x1, no tenders
//   S7 D   23:30  Cash          100.00  Tea x1, no tenders
//   S8 D+1 00:30  Cash           50.00  Bread x1, no tenders  (next day)
// Refunds: R1 D 12:00 of S2 200.00; R2 D 00:40 of S1 100.00 (UTC date D-1);
//          R3 D+1 00:20 of S7 100.00 (UTC date D).

#include "data/money.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QtTest>

namespace ZDay {

inline const QDate day(2026, 3, 10);

inline QString utc(const QDate& date, const QTime& local)
{
    return QDateTime(date, local).toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

inline QString localIso(const QDate& date, const QTime& local)
{
    return QDateTime(date, local).toString(Qt::ISODate);
}

inline bool run(QSqlDatabase db, const QString& sql, const QVariantList& values = {}, QVariant* id = nullptr)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        qWarning() << "[ZDay]" << sql << q.lastError().text();
        return false;
    }
    if (id)
        *id = q.lastInsertId();
    return true;
}

struct Line
{
    int product;
    QString name;
    int qty;
    Money price;
};

struct Pay
{
    QString method;
    Money amount;
};

inline int sale(QSqlDatabase db, const QString& stamp, Money total, const QString& method,
                const QList<Line>& lines, const QList<Pay>& tenders = {}, Money discount = 0, Money tax = 0,
                Money paid = -1, Money change = 0)
{
    Money subtotal = 0;
    for (const Line& l : lines)
        subtotal += l.price * l.qty;
    QVariant id;
    if (!run(db,
             QStringLiteral("INSERT INTO sales (sale_date, subtotal, tax, discount, total, payment_method, "
                            "amount_paid, change_due) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {stamp, subtotal, tax, discount, total, method, paid < 0 ? total : paid, change}, &id))
        return -1;
    const int saleId = id.toInt();
    for (const Line& l : lines)
        if (!run(db,
                 QStringLiteral("INSERT INTO sale_items (sale_id, product_id, product_name, quantity, price, "
                                "cost_price, subtotal) VALUES (?, ?, ?, ?, ?, 0, ?)"),
                 {saleId, l.product, l.name, l.qty, l.price, l.price * l.qty}))
            return -1;
    for (const Pay& p : tenders)
        if (!run(db, QStringLiteral("INSERT INTO sale_payments (sale_id, method, amount) VALUES (?, ?, ?)"),
                 {saleId, p.method, p.amount}))
            return -1;
    return saleId;
}

inline int product(QSqlDatabase db, const QString& name, const QString& category, Money price)
{
    run(db, QStringLiteral("INSERT OR IGNORE INTO categories (name) VALUES (?)"), {category});
    QVariant id;
    if (!run(db,
             QStringLiteral("INSERT INTO products (name, category, price, cost_price, stock_quantity) "
                            "VALUES (?, ?, ?, 0, 100)"),
             {name, category, price}, &id))
        return -1;
    return id.toInt();
}

inline bool shift(QSqlDatabase db, int id, const QString& cashier, const QString& opened, const QString& closed,
                  double openingFloat, double closingFloat)
{
    return run(db,
               QStringLiteral("INSERT INTO Shifts (ShiftID, CashierName, OpeningFloat, ClosingFloat, OpenedAt, "
                              "ClosedAt, IsOpen) VALUES (?, ?, ?, ?, ?, ?, 0)"),
               {id, cashier, openingFloat, closingFloat, opened, closed});
}

// A refund of `amount`, of which `storeCredit` went back as store credit
// and the rest was paid out as money.
inline bool refund(QSqlDatabase db, int saleId, const QString& stamp, Money amount, Money storeCredit = 0)
{
    return run(db,
               QStringLiteral("INSERT INTO refunds (sale_id, refund_date, total_refunded, reason, processed_by, "
                              "money_refunded, store_credit_returned) VALUES (?, ?, ?, 'test', 'admin', ?, ?)"),
               {saleId, stamp, amount, amount - storeCredit, storeCredit});
}

// Lays the day out; the Shifts table must exist (a ShiftManager creates it).
inline bool seed(QSqlDatabase db)
{
    const QString milkName = QStringLiteral("Milk <Fresh> & Co");
    const int tea = product(db, QStringLiteral("Tea"), QStringLiteral("Drinks"), 10000);
    const int bread = product(db, QStringLiteral("Bread"), QStringLiteral("Bakery"), 5000);
    const int milk = product(db, milkName, QStringLiteral("Drinks"), 8000);
    const QDate prev = day.addDays(-1);
    const QDate next = day.addDays(1);
    const Line teaLine{tea, QStringLiteral("Tea"), 1, 10000};
    const Line breadLine{bread, QStringLiteral("Bread"), 1, 5000};
    const Line milkLine{milk, milkName, 1, 8000};
    bool ok = tea > 0 && bread > 0 && milk > 0;
    ok = ok && shift(db, 1, QStringLiteral("Ann"), localIso(day, {8, 0}), localIso(day, {14, 0}), 1000.0, 2600.0);
    ok = ok && shift(db, 2, QStringLiteral("Ben"), localIso(day, {14, 30}), localIso(next, {1, 0}), 500.0, 600.0);
    ok = ok && shift(db, 3, QStringLiteral("Old"), localIso(day.addDays(-2), {8, 0}),
                     localIso(day.addDays(-2), {17, 0}), 300.0, 300.0);
    ok = ok && sale(db, utc(prev, {23, 50}), 99900, QStringLiteral("Cash"), {{tea, QStringLiteral("Tea"), 9, 11100}}) > 0;
    const int s1 = sale(db, utc(day, {0, 30}), 10000, QStringLiteral("Cash"), {teaLine});
    const int s2 = sale(db, utc(day, {9, 0}), 20000, QStringLiteral("Card"), {{tea, QStringLiteral("Tea"), 2, 10000}},
                        {{QStringLiteral("Card"), 20000}});
    ok = ok && s1 > 0 && s2 > 0;
    ok = ok && sale(db, utc(day, {10, 0}), 14000, QStringLiteral("Cash"), {{bread, QStringLiteral("Bread"), 3, 5000}},
                    {{QStringLiteral("Cash"), 14000}}, 1000, 2000, 20000, 6000) > 0;
    ok = ok && sale(db, utc(day, {11, 0}), 12000, QStringLiteral("Cash + Mobile Money"), {milkLine, breadLine},
                    {{QStringLiteral("Cash"), 5000}, {QStringLiteral("Mobile Money"), 7000}}, 1000) > 0;
    ok = ok && sale(db, utc(day, {15, 0}), 15000, QStringLiteral("Cash + Card"), {teaLine, breadLine},
                    {{QStringLiteral("Card"), 10000}, {QStringLiteral("Cash"), 10000}}, 0, 1000, 20000, 5000) > 0;
    ok = ok && sale(db, utc(day, {16, 0}), 8000, QStringLiteral("M-Pesa"), {milkLine}) > 0;
    const int s7 = sale(db, utc(day, {23, 30}), 10000, QStringLiteral("Cash"), {teaLine});
    ok = ok && s7 > 0;
    ok = ok && sale(db, utc(next, {0, 30}), 5000, QStringLiteral("Cash"), {breadLine}) > 0;
    ok = ok && refund(db, s2, utc(day, {12, 0}), 20000);
    ok = ok && refund(db, s1, utc(day, {0, 40}), 10000);
    ok = ok && refund(db, s7, utc(next, {0, 20}), 10000);
    return ok;
}

} // namespace ZDay
