/*
 * Builds a benchmark database by adding products, customers and sales through the repositories,
 * with the amounts drawn from one seeded random generator. Products go in first and leave their
 * cost prices in a vector that the sale loop reads by product id, so ids must count up from 1, as
 * in an empty product table. The catalogue shares one transaction, while the sales come after its
 * commit because each has a transaction of its own. A step that fails ends the fill and leaves its
 * message in the result.
 */
#include "salesfill.h"

#include "data/customerrepository.h"
#include "data/database.h"
#include "data/ledger.h"
#include "data/productrepository.h"
#include "data/salejournal.h"
#include "data/salerepository.h"

#include <QDateTime>

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

#include <vector>

namespace {

// On failure the SQL goes in front of the driver's message, so the caller can tell which statement
// it was; on success error is left as it was.
bool exec(Database& db, const QString& sql, QString& error)
{
    QSqlQuery q(db.connection());
    if (q.exec(sql))
        return true;
    error = sql + QStringLiteral(": ") + q.lastError().text();
    return false;
}

} // namespace

// When sales are requested, options.products must be at least 1, because each sale line draws a
// product id and looks up its cost.
SalesFillResult fillSalesDatabase(Database& db, const SalesFillOptions& options)
{
    SalesFillResult result;
    // The fixed seed repeats the same draws on each run with the same options. Adding, removing or
    // moving a draw shifts the ones after it and so changes the data being measured.
    QRandomGenerator random(20240301);
    // Only the fill runs without waiting for the disk; the measurements after
    // it use the connection's normal settings.
    int synchronous = 2;
    {
        QSqlQuery q(db.connection());
        if (q.exec(QStringLiteral("PRAGMA synchronous")) && q.next())
            synchronous = q.value(0).toInt();
    }
    // This must come before BEGIN, since SQLite does not let the setting change inside a
    // transaction.
    if (!exec(db, QStringLiteral("PRAGMA synchronous = OFF"), result.error))
        return result;

    ProductRepository* products = db.products();
    if (!exec(db, QStringLiteral("BEGIN"), result.error))
        return result;
    std::vector<Money> costs; // by product id - 1
    costs.reserve(size_t(options.products));
    for (int i = 0; i < options.products; ++i) {
        Product p;
        p.name = QStringLiteral("Product %1").arg(i + 1);
        p.category = QStringLiteral("Electronics");
        // Costs run from 100 to 50099, and the price adds a quarter in whole units: a cost of 1003
        // gives 1003 + 250 = 1253.
        p.costPrice = 100 + random.bounded(50000);
        costs.push_back(p.costPrice);
        p.price = p.costPrice + p.costPrice / 4;
        p.stockQuantity = 10000000;
        // Products with i = 0, 5, 10 get ids 1, 6, 11 and carry no tax. The sale lines below find
        // the same products with id % 5 == 1, so the two tests must change together.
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
        // The counter is padded to eight digits, so i = 12 gives 0700000012 and the numbers stay
        // distinct.
        c.phone = QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0'));
        if (!customers->addCustomer(c)) {
            result.error = customers->getLastError();
            return result;
        }
    }
    if (!exec(db, QStringLiteral("COMMIT"), result.error))
        return result;

    // Each sale is stored as the till stores it: with its journal entry in
    // the sale's own transaction, dated on the local day of the sale, so
    // opening the file finds nothing to post.
    SaleRepository* sales = db.sales();
    Ledger ledger(db.connection());
    // The span is 64-bit because it is multiplied by the sale number below. With the defaults it
    // is 31536000 seconds, which puts 250000 sales about 126 seconds apart.
    const qint64 span = qint64(options.days) * 86400;
    const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(-span);
    const QStringList methods = {QStringLiteral("Cash"), QStringLiteral("Card"), QStringLiteral("Mobile Money")};
    for (int s = 0; s < options.sales; ++s) {
        SaleRequest r;
        const int lines = 1 + static_cast<int>(random.bounded(7)); // 4 lines on average
        Money taxed = 0, untaxed = 0;
        for (int l = 0; l < lines; ++l) {
            SaleItem item;
            item.productId = 1 + static_cast<int>(random.bounded(options.products));
            item.productName = QStringLiteral("Product %1").arg(item.productId);
            item.costPrice = costs[size_t(item.productId - 1)];
            item.quantity = 1 + static_cast<int>(random.bounded(3));
            // The selling price is drawn afresh, from 1000 to 20999, and is independent of the
            // catalogue price; only the cost comes from the product.
            item.price = 1000 + random.bounded(20000);
            item.taxRateBp = item.productId % 5 == 1 ? 0 : 1600;
            item.subtotal = moneyMul(item.price, item.quantity);
            (item.taxRateBp == 0 ? untaxed : taxed) += item.subtotal;
            r.items.append(item);
        }
        // Prices include 16 % tax, so the tax is 16/116 of the taxed sum: 11600 holds 1600 tax and
        // 10000 net. The net is found by subtraction, so the two add up to the taxed sum even when
        // the division rounds down.
        const Money tax = taxed * 16 / 116;
        r.taxLines = {{1600, taxed - tax, tax}, {0, untaxed, 0}};
        r.subtotal = taxed + untaxed;
        r.tax = tax;
        r.total = r.subtotal;
        r.amountPaid = r.total;
        r.cashier = QStringLiteral("bench");
        // Every fourth sale gets a customer, whose id is assumed to lie between 1 and
        // options.customers.
        if (s % 4 == 0 && options.customers > 0)
            r.customerId = 1 + static_cast<int>(random.bounded(options.customers));
        // Every third sale is split between two methods. The second part is the remainder, so an
        // odd total of 1001 becomes 500 + 501 and loses nothing.
        if (s % 3 == 0) {
            r.paymentMethod = QStringLiteral("Cash + Mobile Money");
            r.payments = {{methods[0], r.total / 2, QString()},
                          {methods[2], r.total - r.total / 2, QStringLiteral("QB%1").arg(s, 8, 10, QLatin1Char('0'))}};
        } else {
            r.paymentMethod = methods[s % 2];
            r.payments = {{r.paymentMethod, r.total, QString()}};
        }
        // Spread evenly over the past days, oldest first.
        r.saleDate = first.addSecs(qint64(s) * span / std::max(1, options.sales));
        SaleJournalFacts facts;
        facts.total = r.total;
        facts.tax = r.tax;
        facts.paymentMethod = r.paymentMethod;
        for (const SalePayment& p : r.payments)
            facts.payments.append({p.method, p.amount});
        facts.amountPaid = r.amountPaid;
        for (const SaleItem& item : r.items)
            facts.costOfGoods += item.costPrice * item.quantity;
        const QList<GLLine> journal = buildSaleJournal(facts);
        const QDate day = r.saleDate.toLocalTime().date();
        // recordSale supplies the sale id, which the entry's description needs. An empty journal
        // counts as success, and a negative result from the ledger is passed on as an error.
        const auto withJournal = [&](int saleId, QString* error) {
            if (journal.isEmpty()
                || ledger.postEntryInTransaction(day, QStringLiteral("Sale #%1").arg(saleId), QStringLiteral("sale"),
                                                 journal)
                    >= 0)
                return true;
            *error = ledger.getLastError();
            return false;
        };
        if (sales->recordSale(r, withJournal) < 0) {
            result.error = sales->getLastError();
            return result;
        }
        result.saleLines += lines;
    }

    // Puts back the setting read at the start; ok becomes true only once this has worked too.
    if (!exec(db, QStringLiteral("PRAGMA synchronous = %1").arg(synchronous), result.error))
        return result;
    result.ok = true;
    return result;
}
