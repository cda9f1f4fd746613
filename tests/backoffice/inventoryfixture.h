/*
 * Builds a ready shop for inventory tests: a test database, one account inserted and signed in,
 * and helpers that add products, sell them and count rows. The helpers write real rows, so a test
 * can compare what the tested code reads or changes with what it put in. The signed-in user is
 * held by the UserManager singleton, so two shops alive at once would share it.
 */
#pragma once

#include "access/accountfixture.h"
#include "access/usermanager.h"
#include "data/database.h"
#include "data/productrepository.h"
#include "data/salerepository.h"
#include "support/testdatabase.h"
#include "support/testsql.h"

#include <QSqlQuery>
#include <QString>

// A shop database with one signed-in user of the given role, and quick
// product rows. The user is signed out before the file goes away.
struct InventoryShop
{
    TestDatabase t;

    explicit InventoryShop(const QString& role = QStringLiteral("Admin"),
                           const QString& username = QStringLiteral("wambui"))
    {
        AccountFixture::insert({username, QStringLiteral("Shop-pass1"), role});
        UserManager::instance()->login(username, QStringLiteral("Shop-pass1"));
    }
    ~InventoryShop() { UserManager::instance()->logout(); }

    Database& db() { return t.db(); }

    // The selling price is not passed in but derived from cost and margin. Returns the new row's
    // id, or -1 when the insert fails, so a caller can check for id > 0.
    int addProduct(const QString& name, int stock, int reorderLevel = 20, Money cost = 1000, double margin = 25,
                   const QString& barcode = QString(), const QString& category = QStringLiteral("Grocery"))
    {
        ProductRepository* repo = t->products();
        repo->ensureCategory(category);
        // Without a connection argument the query runs on Qt's default connection, so the test
        // database has to be that one.
        QSqlQuery q;
        q.prepare(QStringLiteral("INSERT INTO products (name, category, price, cost_price, profit_margin, "
                                 "stock_quantity, reorder_level, barcode) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        q.addBindValue(name);
        q.addBindValue(category);
        q.addBindValue(derivedSellingPrice(cost, margin, 0));
        q.addBindValue(cost);
        q.addBindValue(margin);
        q.addBindValue(stock);
        q.addBindValue(reorderLevel);
        // A product without a barcode gets NULL, not empty text; under a unique index several
        // NULLs can stand side by side while empty texts would clash.
        q.addBindValue(barcode.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(barcode));
        if (!q.exec())
            return -1;
        return q.lastInsertId().toInt();
    }

    Product product(int id) { return t->products()->getProductById(id); }

    // A cash sale of `qty` units recorded as the till records it; its id.
    int sell(int productId, int qty)
    {
        const Product p = product(productId);
        SaleRequest sale;
        SaleItem item;
        item.productId = productId;
        item.productName = p.name;
        item.quantity = qty;
        item.price = p.price;
        item.costPrice = p.costPrice;
        item.subtotal = p.price * qty;
        sale.items = {item};
        // Paid in full with the exact amount: 3 units at 1250 put 3750 in the subtotal, the total,
        // the amount paid and the single payment.
        sale.subtotal = sale.total = sale.amountPaid = item.subtotal;
        sale.paymentMethod = QStringLiteral("Cash");
        sale.payments = {{QStringLiteral("Cash"), item.subtotal, QString()}};
        sale.cashier = QStringLiteral("amina");
        return t->sales()->recordSale(sale);
    }

    // Both arguments go into the SQL as written, so text values need their own quotes, as in
    // adjusted_by = 'otieno'. The default 1 is true for each row and counts the whole table.
    int count(const QString& table, const QString& where = QStringLiteral("1"))
    {
        return TestSql::scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toInt();
    }
};
