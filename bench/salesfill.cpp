#include "salesfill.h"

#include "data/customerrepository.h"
#include "data/database.h"
#include "data/productrepository.h"
#include "data/salerepository.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

namespace {

bool exec(Database& db, const QString& sql, QString& error)
{
    QSqlQuery q(db.connection());
    if (q.exec(sql))
        return true;
    error = sql + QStringLiteral(": ") + q.lastError().text();
    return false;
}

} // namespace

SalesFillResult fillSalesDatabase(Database& db, const SalesFillOptions& options)
{
    SalesFillResult result;
    QRandomGenerator random(20240301);
    // Only the fill runs without waiting for the disk; the measurements after
    // it use the connection's normal settings.
    int synchronous = 2;
    {
        QSqlQuery q(db.connection());
        if (q.exec(QStringLiteral("PRAGMA synchronous")) && q.next())
            synchronous = q.value(0).toInt();
    }
    if (!exec(db, QStringLiteral("PRAGMA synchronous = OFF"), result.error))
        return result;

    ProductRepository* products = db.products();
    if (!exec(db, QStringLiteral("BEGIN"), result.error))
        return result;
    for (int i = 0; i < options.products; ++i) {
        Product p;
        p.name = QStringLiteral("Product %1").arg(i + 1);
        p.category = QStringLiteral("Electronics");
        p.costPrice = 100 + random.bounded(50000);
        p.price = p.costPrice + p.costPrice / 4;
        p.stockQuantity = 10000000;
        p.taxRateBp = i % 5 == 0 ? 0 : 1600;
        if (!products->addProduct(p)) {
            result.error = products->getLastError();
            return result;
        }
    }
    CustomerRepository* customers = db.customers();
    for (int i = 0; i < options.customers; ++i) {
        Customer c;
        c.name = QStringLiteral("Customer %1").arg(i + 1);
        c.phone = QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0'));
        if (!customers->addCustomer(c)) {
            result.error = customers->getLastError();
            return result;
        }
    }
    if (!exec(db, QStringLiteral("COMMIT"), result.error))
        return result;

    SaleRepository* sales = db.sales();
    const QStringList methods = {QStringLiteral("Cash"), QStringLiteral("Card"), QStringLiteral("Mobile Money")};
    for (int s = 0; s < options.sales; ++s) {
        SaleRequest r;
        const int lines = 1 + static_cast<int>(random.bounded(7)); // 4 lines on average
        Money taxed = 0, untaxed = 0;
        for (int l = 0; l < lines; ++l) {
            SaleItem item;
            item.productId = 1 + static_cast<int>(random.bounded(options.products));
            item.productName = QStringLiteral("Product %1").arg(item.productId);
            item.quantity = 1 + static_cast<int>(random.bounded(3));
            item.price = 1000 + random.bounded(20000);
            item.taxRateBp = item.productId % 5 == 1 ? 0 : 1600;
            item.subtotal = moneyMul(item.price, item.quantity);
            (item.taxRateBp == 0 ? untaxed : taxed) += item.subtotal;
            r.items.append(item);
        }
        const Money tax = taxed * 16 / 116;
        r.taxLines = {{1600, taxed - tax, tax}, {0, untaxed, 0}};
        r.subtotal = taxed + untaxed;
        r.tax = tax;
        r.total = r.subtotal;
        r.amountPaid = r.total;
        r.cashier = QStringLiteral("bench");
        if (s % 4 == 0 && options.customers > 0)
            r.customerId = 1 + static_cast<int>(random.bounded(options.customers));
        if (s % 3 == 0) {
            r.paymentMethod = QStringLiteral("Cash + Mobile Money");
            r.payments = {{methods[0], r.total / 2, QString()},
                          {methods[2], r.total - r.total / 2, QStringLiteral("QB%1").arg(s, 8, 10, QLatin1Char('0'))}};
        } else {
            r.paymentMethod = methods[s % 2];
            r.payments = {{r.paymentMethod, r.total, QString()}};
        }
        if (sales->recordSale(r) < 0) {
            result.error = sales->getLastError();
            return result;
        }
        result.saleLines += lines;
    }

    // Spread the history evenly over the past days, oldest first.
    const qint64 span = qint64(options.days) * 86400;
    const QString spread = QStringLiteral(
        "UPDATE sales SET sale_date = datetime('now', '-%1 seconds', '+' || ((id - 1) * %1 / %2) || ' seconds')")
                               .arg(span)
                               .arg(std::max(1, options.sales));
    if (!exec(db, spread, result.error)
        || !exec(db, QStringLiteral("PRAGMA synchronous = %1").arg(synchronous), result.error))
        return result;
    result.ok = true;
    return result;
}
