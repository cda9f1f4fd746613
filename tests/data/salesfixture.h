#pragma once

// Small helpers that write products and sales with plain SQL, so the
// back-office and analytics tests can lay out exact fixtures (time stamps
// included) without going through the checkout.

#include "data/money.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QtTest>

namespace SalesFixture {

struct Line
{
    int productId = 0;
    QString name;
    int quantity = 0;
    Money price = 0;
    Money cost = 0;
};

struct Tender
{
    QString method;
    Money amount = 0;
};

inline bool exec(QSqlQuery& q)
{
    if (q.exec())
        return true;
    qWarning() << "[SalesFixture]" << q.lastQuery() << q.lastError().text();
    return false;
}

inline QVariant scalar(QSqlDatabase db, const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!exec(q) || !q.next())
        return {};
    return q.value(0);
}

// Runs one statement of a test's setup; fails the test when it cannot.
inline void run(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    QVERIFY2(q.exec(sql), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
}

inline int stockOf(QSqlDatabase db, int productId)
{
    return scalar(db, QStringLiteral("SELECT stock_quantity FROM products WHERE id = ?"), {productId}).toInt();
}

inline int rowCount(QSqlDatabase db, const QString& table)
{
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// The UTC text that CURRENT_TIMESTAMP would have written at a local time.
inline QString utcStamp(const QDateTime& local)
{
    return local.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

inline int addProduct(QSqlDatabase db, const QString& name, Money price, Money cost, int stock)
{
    QSqlQuery cat(db);
    cat.exec(QStringLiteral("INSERT OR IGNORE INTO categories (name) VALUES ('General')"));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO products (name, category, price, cost_price, stock_quantity) "
                             "VALUES (?, 'General', ?, ?, ?)"));
    q.addBindValue(name);
    q.addBindValue(price);
    q.addBindValue(cost);
    q.addBindValue(stock);
    return exec(q) ? q.lastInsertId().toInt() : -1;
}

// A sale stamped at `utc` ("yyyy-MM-dd HH:mm:ss"); the line subtotals are
// quantity x price and the sale's subtotal is their sum.
inline int addSale(QSqlDatabase db, const QString& utc, Money total, const QString& method,
                   const QList<Line>& lines, const QList<Tender>& tenders = {})
{
    Money subtotal = 0;
    for (const Line& l : lines)
        subtotal += l.price * l.quantity;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO sales (sale_date, subtotal, total, payment_method, amount_paid) "
                             "VALUES (?, ?, ?, ?, ?)"));
    q.addBindValue(utc);
    q.addBindValue(subtotal);
    q.addBindValue(total);
    q.addBindValue(method);
    q.addBindValue(total);
    if (!exec(q))
        return -1;
    const int saleId = q.lastInsertId().toInt();
    for (const Line& l : lines) {
        QSqlQuery item(db);
        item.prepare(QStringLiteral("INSERT INTO sale_items (sale_id, product_id, product_name, quantity, price, "
                                    "cost_price, subtotal) VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariant& v : QVariantList{saleId, l.productId, l.name, l.quantity, l.price, l.cost,
                                              l.price * l.quantity})
            item.addBindValue(v);
        if (!exec(item))
            return -1;
    }
    for (const Tender& t : tenders) {
        QSqlQuery pay(db);
        pay.prepare(QStringLiteral("INSERT INTO sale_payments (sale_id, method, amount) VALUES (?, ?, ?)"));
        pay.addBindValue(saleId);
        pay.addBindValue(t.method);
        pay.addBindValue(t.amount);
        if (!exec(pay))
            return -1;
    }
    return saleId;
}

} // namespace SalesFixture
