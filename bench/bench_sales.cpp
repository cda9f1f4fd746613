// Sale recording and sale reads against a large history, each next to a
// baseline doing the same rows with SQLite's own C API on the same file with
// the same pragmas, run alternately in the same process.
//
//   bench_sales [--products N] [--sales M] [--runs K] [--db FILE]
//
// A FILE that already holds sales is reused as it is; otherwise it is filled
// first (see salesfill.h). Prints the median of each side and their ratio.
#include "salesfill.h"

#include "data/database.h"
#include "data/salerepository.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

struct Args
{
    SalesFillOptions fill;
    int runs = 200;
    QString file;
};

Args parseArgs(const QStringList& args)
{
    Args a;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args.at(i);
        const QString& value = args.at(i + 1);
        if (key == QLatin1String("--products"))
            a.fill.products = value.toInt();
        else if (key == QLatin1String("--sales"))
            a.fill.sales = value.toInt();
        else if (key == QLatin1String("--runs"))
            a.runs = value.toInt();
        else if (key == QLatin1String("--db"))
            a.file = value;
    }
    return a;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double microsOf(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Runs both sides alternately and prints their medians and ratio.
void compare(const char* name, int runs, const std::function<void(int)>& measured,
             const std::function<void(int)>& baseline)
{
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(microsOf([&] { measured(i); }));
        b.push_back(microsOf([&] { baseline(i); }));
    }
    const double ma = median(a), mb = median(b);
    std::printf("%-30s median %10.1f us   baseline %10.1f us   ratio %5.2f\n", name, ma, mb, mb > 0 ? ma / mb : 0.0);
    std::fflush(stdout);
}

// The C-API side: statements prepared once and reused.
class Raw
{
public:
    explicit Raw(const QString& file)
    {
        sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        exec("PRAGMA foreign_keys = ON");
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA busy_timeout = 5000");
    }
    ~Raw()
    {
        for (sqlite3_stmt* s : m_statements)
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }
    void exec(const char* sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "prepare failed: %s: %s\n", sql, sqlite3_errmsg(m_db));
        m_statements.push_back(s);
        return s;
    }
    int pragmaValue(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr);
        const int v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        return v;
    }
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
};

void bindText(sqlite3_stmt* s, int i, const QByteArray& text)
{
    sqlite3_bind_text(s, i, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Steps through every row reading every column, as a reader filling records would.
int drain(sqlite3_stmt* s)
{
    int rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(s);
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(s, c) == SQLITE_TEXT)
                (void)sqlite3_column_text(s, c);
            else
                (void)sqlite3_column_int64(s, c);
        }
        ++rows;
    }
    sqlite3_reset(s);
    return rows;
}

QByteArray utcStartOf(const QDate& day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime).toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
}

SaleRequest fiveLineSale(QRandomGenerator& random, int products)
{
    SaleRequest r;
    Money total = 0;
    for (int l = 0; l < 5; ++l) {
        SaleItem item;
        item.productId = 1 + static_cast<int>(random.bounded(products));
        item.productName = QStringLiteral("Product %1").arg(item.productId);
        item.quantity = 1;
        item.price = 1000 + random.bounded(20000);
        item.costPrice = item.price / 2;
        item.taxRateBp = l == 4 ? 0 : 1600;
        item.subtotal = item.price;
        total += item.price;
        r.items.append(item);
    }
    r.taxLines = {{1600, total - total / 10, total / 10}, {0, 0, 0}};
    r.subtotal = total;
    r.tax = total / 10;
    r.total = total;
    r.paymentMethod = QStringLiteral("Cash + Card");
    r.amountPaid = total;
    r.customerId = 1;
    r.cashier = QStringLiteral("bench");
    r.payments = {{QStringLiteral("Cash"), total / 2, QString()}, {QStringLiteral("Card"), total - total / 2, QString()}};
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Args args = parseArgs(app.arguments());
    QTemporaryDir scratch;
    if (args.file.isEmpty())
        args.file = scratch.path() + QStringLiteral("/bench_sales.db");

    Database db;
    db.configureForTesting(args.file);
    if (!db.initialize(false)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(db.getLastError()));
        return 1;
    }
    int existing = 0;
    {
        QSqlQuery q(db.connection());
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM sales")) && q.next())
            existing = q.value(0).toInt();
    }
    if (existing == 0) {
        std::printf("filling %s with %d products and %d sales...\n", qPrintable(args.file), args.fill.products,
                    args.fill.sales);
        std::fflush(stdout);
        const auto start = std::chrono::steady_clock::now();
        const SalesFillResult filled = fillSalesDatabase(db, args.fill);
        if (!filled.ok) {
            std::fprintf(stderr, "fill failed: %s\n", qPrintable(filled.error));
            return 1;
        }
        std::printf("filled in %.0f s, %lld sale lines\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                    static_cast<long long>(filled.saleLines));
    }
    {
        QSqlQuery q(db.connection());
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM products")) && q.next())
            args.fill.products = q.value(0).toInt();
    }

    Raw raw(args.file);
    int qtSynchronous = -1;
    {
        QSqlQuery q(db.connection());
        if (q.exec(QStringLiteral("PRAGMA synchronous")) && q.next())
            qtSynchronous = q.value(0).toInt();
    }
    if (qtSynchronous >= 0)
        raw.exec(QStringLiteral("PRAGMA synchronous = %1").arg(qtSynchronous).toUtf8().constData());
    std::printf("pragmas: synchronous %d/%d, foreign_keys %d, busy_timeout %d\n", qtSynchronous,
                raw.pragmaValue("PRAGMA synchronous"), raw.pragmaValue("PRAGMA foreign_keys"),
                raw.pragmaValue("PRAGMA busy_timeout"));

    SaleRepository* sales = db.sales();
    QRandomGenerator random(7);

    // Recording: the same writes in one transaction on both sides.
    sqlite3_stmt* stock = raw.prepare("SELECT stock_quantity FROM products WHERE id = ?");
    sqlite3_stmt* insertSale = raw.prepare(
        "INSERT INTO sales (subtotal, tax, discount, total, payment_method, amount_paid, change_due, customer_id, "
        "store_credit_used, cashier, shift_id, terminal_id, terminal_name, external_ref) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* insertLine = raw.prepare(
        "INSERT INTO sale_items (sale_id, product_id, product_name, quantity, price, cost_price, subtotal, "
        "tax_rate_bp) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* lowerStock = raw.prepare("UPDATE products SET stock_quantity = stock_quantity - ? WHERE id = ?");
    sqlite3_stmt* insertTax = raw.prepare("INSERT INTO sale_tax (sale_id, rate_bp, net, tax) VALUES (?, ?, ?, ?)");
    sqlite3_stmt* updateCustomer = raw.prepare(
        "UPDATE customers SET loyalty_points = loyalty_points + ?, store_credit = store_credit - ? WHERE id = ?");
    sqlite3_stmt* insertTender =
        raw.prepare("INSERT INTO sale_payments (sale_id, method, amount, reference) VALUES (?, ?, ?, ?)");

    std::vector<SaleRequest> requests;
    for (int i = 0; i < args.runs; ++i)
        requests.push_back(fiveLineSale(random, args.fill.products));

    compare(
        "record a 5-line sale", args.runs,
        [&](int i) {
            if (sales->recordSale(requests[i]) < 0)
                std::fprintf(stderr, "record failed: %s\n", qPrintable(sales->getLastError()));
        },
        [&](int i) {
            const SaleRequest& r = requests[i];
            raw.exec("BEGIN");
            for (const SaleItem& item : r.items) {
                sqlite3_bind_int(stock, 1, item.productId);
                sqlite3_step(stock);
                (void)sqlite3_column_int64(stock, 0);
                sqlite3_reset(stock);
            }
            sqlite3_bind_int64(insertSale, 1, r.subtotal);
            sqlite3_bind_int64(insertSale, 2, r.tax);
            sqlite3_bind_int64(insertSale, 3, r.discount);
            sqlite3_bind_int64(insertSale, 4, r.total);
            bindText(insertSale, 5, r.paymentMethod.toUtf8());
            sqlite3_bind_int64(insertSale, 6, r.amountPaid);
            sqlite3_bind_int64(insertSale, 7, r.changeDue);
            sqlite3_bind_int(insertSale, 8, r.customerId);
            sqlite3_bind_int64(insertSale, 9, r.storeCreditUsed);
            bindText(insertSale, 10, r.cashier.toUtf8());
            sqlite3_bind_int(insertSale, 11, r.shiftId);
            bindText(insertSale, 12, r.terminalId.toUtf8());
            bindText(insertSale, 13, r.terminalName.toUtf8());
            sqlite3_bind_null(insertSale, 14);
            sqlite3_step(insertSale);
            sqlite3_reset(insertSale);
            const sqlite3_int64 saleId = sqlite3_last_insert_rowid(raw.handle());
            for (const SaleItem& item : r.items) {
                sqlite3_bind_int64(insertLine, 1, saleId);
                sqlite3_bind_int(insertLine, 2, item.productId);
                bindText(insertLine, 3, item.productName.toUtf8());
                sqlite3_bind_int(insertLine, 4, item.quantity);
                sqlite3_bind_int64(insertLine, 5, item.price);
                sqlite3_bind_int64(insertLine, 6, item.costPrice);
                sqlite3_bind_int64(insertLine, 7, item.price * item.quantity);
                sqlite3_bind_int(insertLine, 8, item.taxRateBp);
                sqlite3_step(insertLine);
                sqlite3_reset(insertLine);
                sqlite3_bind_int(lowerStock, 1, item.quantity);
                sqlite3_bind_int(lowerStock, 2, item.productId);
                sqlite3_step(lowerStock);
                sqlite3_reset(lowerStock);
            }
            for (const TaxBreakdown& t : r.taxLines) {
                sqlite3_bind_int64(insertTax, 1, saleId);
                sqlite3_bind_int(insertTax, 2, t.rateBp);
                sqlite3_bind_int64(insertTax, 3, t.net);
                sqlite3_bind_int64(insertTax, 4, t.tax);
                sqlite3_step(insertTax);
                sqlite3_reset(insertTax);
            }
            sqlite3_bind_int64(updateCustomer, 1, r.total / 10000);
            sqlite3_bind_int64(updateCustomer, 2, r.storeCreditUsed);
            sqlite3_bind_int(updateCustomer, 3, r.customerId);
            sqlite3_step(updateCustomer);
            sqlite3_reset(updateCustomer);
            for (const SalePayment& p : r.payments) {
                sqlite3_bind_int64(insertTender, 1, saleId);
                bindText(insertTender, 2, p.method.toUtf8());
                sqlite3_bind_int64(insertTender, 3, p.amount);
                sqlite3_bind_null(insertTender, 4);
                sqlite3_step(insertTender);
                sqlite3_reset(insertTender);
            }
            raw.exec("COMMIT");
        });

    // Day and range reads: the indexed range scan of the same rows.
    sqlite3_stmt* salesInRange = raw.prepare(
        "SELECT id, sale_date, subtotal, tax, discount, total, payment_method, amount_paid, change_due, cashier, "
        "shift_id, terminal_id, terminal_name FROM sales WHERE sale_date >= ? AND sale_date < ? "
        "ORDER BY sale_date DESC, id DESC");
    sqlite3_stmt* tendersInRange = raw.prepare(
        "SELECT p.sale_id, p.method, p.amount, p.reference FROM sale_payments p JOIN sales s ON s.id = p.sale_id "
        "WHERE s.sale_date >= ? AND s.sale_date < ? ORDER BY p.id");
    sqlite3_stmt* taxInRange = raw.prepare(
        "SELECT t.rate_bp, SUM(t.net), SUM(t.tax) FROM sale_tax t JOIN sales s ON s.id = t.sale_id "
        "WHERE s.sale_date >= ? AND s.sale_date < ? GROUP BY t.rate_bp ORDER BY t.rate_bp DESC");
    const QDate today = QDate::currentDate();
    std::vector<QDate> days;
    for (int i = 0; i < args.runs; ++i)
        days.push_back(today.addDays(-1 - static_cast<int>(random.bounded(std::max(1, args.fill.days - 2)))));
    int mismatches = 0;
    const auto rangeBaseline = [&](sqlite3_stmt* s, const QDate& from, const QDate& to) {
        bindText(s, 1, utcStartOf(from));
        bindText(s, 2, utcStartOf(to.addDays(1)));
        return drain(s);
    };
    for (const int span : {1, 7, 30}) {
        const QByteArray label = span == 1 ? QByteArray("sales of one day") : QByteArray("sales of ") + QByteArray::number(span) + " days";
        compare(
            label.constData(), span == 30 ? std::max(1, args.runs / 5) : args.runs,
            [&](int i) { (void)sales->getSalesByDateRange(days[i].addDays(1 - span), days[i]); },
            [&](int i) { rangeBaseline(salesInRange, days[i].addDays(1 - span), days[i]); });
        const int check = static_cast<int>(sales->getSalesByDateRange(days[0].addDays(1 - span), days[0]).size());
        if (check != rangeBaseline(salesInRange, days[0].addDays(1 - span), days[0]))
            ++mismatches;
    }
    compare(
        "tenders of one day", args.runs, [&](int i) { (void)sales->getPaymentsByDateRange(days[i], days[i]); },
        [&](int i) { rangeBaseline(tendersInRange, days[i], days[i]); });
    compare(
        "tax by rate of 30 days", std::max(1, args.runs / 5),
        [&](int i) { (void)sales->taxByRate(days[i].addDays(-29), days[i]); },
        [&](int i) { rangeBaseline(taxInRange, days[i].addDays(-29), days[i]); });

    // Per-sale reads by index.
    sqlite3_stmt* itemsOf = raw.prepare(
        "SELECT id, sale_id, product_id, product_name, quantity, price, cost_price, subtotal, tax_rate_bp "
        "FROM sale_items WHERE sale_id = ? ORDER BY id");
    sqlite3_stmt* tendersOf = raw.prepare("SELECT method, amount, reference FROM sale_payments WHERE sale_id = ? ORDER BY id");
    std::vector<int> saleIds;
    for (int i = 0; i < args.runs; ++i)
        saleIds.push_back(1 + static_cast<int>(random.bounded(std::max(1, args.fill.sales))));
    compare(
        "lines of one sale", args.runs, [&](int i) { (void)sales->getSaleItems(saleIds[i]); },
        [&](int i) {
            sqlite3_bind_int(itemsOf, 1, saleIds[i]);
            drain(itemsOf);
        });
    compare(
        "tenders of one sale", args.runs, [&](int i) { (void)sales->getSalePayments(saleIds[i]); },
        [&](int i) {
            sqlite3_bind_int(tendersOf, 1, saleIds[i]);
            drain(tendersOf);
        });
    // How the day read is served.
    sqlite3_stmt* plan = raw.prepare(
        "EXPLAIN QUERY PLAN SELECT id FROM sales WHERE sale_date >= '2024-01-01' AND sale_date < '2024-01-02' "
        "ORDER BY sale_date DESC, id DESC");
    while (sqlite3_step(plan) == SQLITE_ROW)
        std::printf("plan of the day read: %s\n", reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
    if (mismatches)
        std::printf("WARNING: %d range reads returned a different row count from the baseline\n", mismatches);
    return 0;
}
