#pragma once

// A hub till that rings sales through its own checkout and refunds them
// through the refund service, for days whose drawer figures are worked out
// by hand. The shop charges no VAT, so each total is its lines' sum.

#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "backoffice/refundservice.h"
#include "data/customerrepository.h"
#include "data/database.h"
#include "data/ledger.h"
#include "data/salesanalyticsrepository.h"
#include "data/salesfixture.h"
#include "output/receiptprinter.h"
#include "reports/zreport.h"
#include "selling/checkoutservice.h"
#include "selling/inventorymanager.h"
#include "selling/shiftmanager.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QtTest>

#include <memory>

inline QString utcText(const QDateTime& local)
{
    return local.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

inline CartItem lineOf(int productId, const QString& name, Money price, int quantity)
{
    CartItem item;
    item.productId = productId;
    item.productName = name;
    item.price = price;
    item.quantity = quantity;
    return item;
}

// The Z-report's sales by method, "method count total" per row.
inline QStringList zPaymentRows(const ZReportData& d)
{
    QStringList rows;
    for (const auto& p : d.payments)
        rows << QStringLiteral("%1 %2 %3").arg(p.method, QString::number(p.count), formatMoney(p.total));
    return rows;
}

// The payment report of one day, "method total count" per row.
inline QStringList paymentReportRows(QSqlDatabase db, const QDate& day)
{
    QStringList rows;
    for (const PaymentTotal& p : SalesAnalyticsRepository(db).getPaymentTotalsByMethod(day, day))
        rows << QStringLiteral("%1 %2 %3").arg(p.method, formatMoney(p.total), QString::number(p.count));
    return rows;
}

// What one checkout hands over, as the payment dialog gives it.
struct Paid
{
    QString method;
    Money amountPaid = 0;
    Money change = 0;
    QList<SalePayment> tenders;
    int customerId = 0;
    Money storeCredit = 0;
    int points = 0;
    QString terminalId;
};

class CashUpTill
{
public:
    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<InventoryManager> inventory;
    std::unique_ptr<ShiftManager> shifts;
    std::unique_ptr<ReceiptPrinter> printer;
    std::unique_ptr<CheckoutService> checkout;
    QSqlDatabase db;
    QMap<QString, int> sale;
    QMap<QString, RefundOutcome> refund;
    QMap<QString, QString> receipt;
    QMap<QString, CartTotals> totals;
    BusinessSettings pricing; // the shop's tax settings the carts are priced at

    // Signs the admin in over a fresh database in the "us" number format.
    void open()
    {
        TestEnv::clearSettings();
        BusinessSettings format;
        format.numberFormat = QStringLiteral("us");
        applyMoneyFormat(format);
        t = std::make_unique<TestDatabase>(true, true);
        db = t->db().connection();
        UserManager::instance()->login(QStringLiteral("admin"), Database::startingAdminPassword());
        inventory = std::make_unique<InventoryManager>(t->db());
        shifts = std::make_unique<ShiftManager>(db);
        printer = std::make_unique<ReceiptPrinter>();
        checkout = std::make_unique<CheckoutService>(t->db(), inventory.get(), printer.get(),
                                                     OperatorContext{QStringLiteral("amina"), QStringLiteral("Amina")});
    }

    void close()
    {
        UserManager::instance()->logout();
        checkout.reset();
        printer.reset();
        shifts.reset();
        inventory.reset();
        db = QSqlDatabase();
        t.reset();
    }

    int customer(const QString& name, const QString& phone, Money credit, int points)
    {
        Customer c;
        c.name = name;
        c.phone = phone;
        if (!t->db().customers()->addCustomer(c))
            return -1;
        const int id = t->db().customers()->getCustomerByPhone(phone).id;
        SalesFixture::scalar(db, QStringLiteral("UPDATE customers SET store_credit = ?, loyalty_points = ? WHERE id = ?"),
                             {credit, points, id});
        return id;
    }

    CartItem product(const QString& name, Money price, Money cost, int stock = 50)
    {
        return lineOf(SalesFixture::addProduct(db, name, price, cost, stock), name, price, 1);
    }

    // A product charged at its own rate (basis points) under a VAT code.
    CartItem taxedProduct(const QString& name, Money price, Money cost, int rateBp, const QString& code)
    {
        CartItem item = product(name, price, cost);
        item.costPrice = cost;
        item.taxRateBp = rateBp;
        SalesFixture::scalar(db, QStringLiteral("UPDATE products SET tax_rate_bp = ?, tax_code = ? WHERE id = ?"),
                             {rateBp, code, item.productId});
        return item;
    }

    bool sell(const QString& name, const QDateTime& when, const QList<CartItem>& lines, const Paid& paid,
              Money discount = 0)
    {
        Cart cart;
        cart.id = 1;
        cart.items = lines;
        cart.discount = discount;
        const CartTotals totals = computeCartTotals(cart.taxInputs(), discount, pricing);
        this->totals[name] = totals;
        const bool pushed = !paid.terminalId.isEmpty();
        const SaleResult r = checkout->finalizeSale(
            cart, totals, paid.method, QString(), paid.amountPaid, paid.change, paid.customerId, paid.storeCredit,
            paid.tenders, paid.terminalId, pushed ? QStringLiteral("Counter 2") : QString(), paid.points,
            pushed ? QStringLiteral("t1-") + name : QString(), when.toUTC());
        if (!r.ok) {
            qWarning() << name << r.error;
            return false;
        }
        sale[name] = r.saleId;
        receipt[name] = printer->generateReceiptText(printer->getLastReceipt());
        return true;
    }

    bool refundOf(const QString& name, const QString& saleName, const QDateTime& when)
    {
        // A terminal's sale is refunded here as the user who was told where
        // its credit note belongs and went on.
        const RefundOutcome outcome =
            RefundService(t->db()).refund(sale.value(saleName), QStringLiteral("returned"), true);
        refund[name] = outcome;
        if (!outcome.ok) {
            qWarning() << name << outcome.error;
            return false;
        }
        SalesFixture::scalar(db, QStringLiteral("UPDATE refunds SET refund_date = ? WHERE sale_id = ?"),
                             {utcText(when), sale.value(saleName)});
        return true;
    }

    bool shift(int id, const QString& cashier, const QDateTime& opened, const QDateTime& closed, double openingFloat,
               double counted)
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO Shifts (ShiftID, CashierName, OpeningFloat, ClosingFloat, OpenedAt, "
                                 "ClosedAt, IsOpen) VALUES (?, ?, ?, ?, ?, ?, 0)"));
        for (const QVariant& v : QVariantList{id, cashier, openingFloat, counted, opened.toString(Qt::ISODate),
                                              closed.toString(Qt::ISODate)})
            q.addBindValue(v);
        return q.exec();
    }

    // The cash-up of one shift, or of the whole day when shiftId is 0.
    ZReportData cashUp(const QDate& day, int shiftId)
    {
        ZReportRequest r;
        r.date = day;
        if (shiftId > 0)
            r.shift = shifts->getShift(shiftId);
        return ZReport::build(db, r);
    }

    Money balanceOf(const QString& account)
    {
        return Ledger(db).accountBalance(account, QDate(2000, 1, 1), QDate(2100, 1, 1));
    }
};
