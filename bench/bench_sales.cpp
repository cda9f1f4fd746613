// Sale recording and sale reads against a large history, each next to a
// baseline doing the same rows with SQLite's own C API on the same file with
// the same pragmas, run alternately in the same process.
//
//   bench_sales [--products N] [--sales M] [--runs K] [--db FILE]
//
// A FILE that already holds sales is reused as it is; otherwise it is filled
// first (see salesfill.h). Prints the median of each side and their ratio.
#include "rawsqlite.h"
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

// The fill options matter only when the file holds no sales yet, except that products is later
// replaced by the count found in the file. An empty file means a database in a temporary
// directory.
struct Args
{
    SalesFillOptions fill;
    int runs = 200;
    QString file;
};

// Takes the arguments as key and value pairs from index 1. An unknown key is skipped together with
// its value, and a last key without a value is dropped: in "--runs 50 --db" the list has four
// entries with the program name, so the loop stops before "--db". A number that does not parse
// becomes 0.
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
    // Resetting ends the statement's read and makes it bindable again. SQLite refuses a bind on a
    // statement that is still in the middle of its rows, so the next run's parameters depend on
    // this.
    sqlite3_reset(s);
    return rows;
}

// The moment a local calendar day begins, as UTC text. The fixed-width format sorts as text in
// time order, so SQL can compare it with stored stamps directly. In a zone three hours ahead of
// UTC, 2024-05-10 gives "2024-05-09 21:00:00".
QByteArray utcStartOf(const QDate& day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime).toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
}

// The verdict line under a compared pair: its goal, and SLOW when missed.
bool verdict(double ratio, double goal)
{
    const bool ok = ratio <= goal;
    std::printf("  goal: within %.1fx of the baseline -> %s\n", goal, ok ? "ok" : "SLOW");
    std::fflush(stdout);
    return ok;
}

// Builds a made-up sale whose parts add up to its total. Product ids are drawn from 1 to products,
// so the catalogue has to be numbered from 1 without gaps.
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
    // The net is what remains after the tax is taken off, so the two add up to the total whatever
    // the division rounds away: a total of 50005 gives tax 5000 and net 45005. The second entry
    // belongs to the fifth line, whose rate is 0.
    r.taxLines = {{1600, total - total / 10, total / 10}, {0, 0, 0}};
    r.subtotal = total;
    r.tax = total / 10;
    r.total = total;
    r.paymentMethod = QStringLiteral("Cash + Card");
    r.amountPaid = total;
    r.customerId = 1;
    r.cashier = QStringLiteral("bench");
    // The card takes the remainder instead of a second half, so an odd total is still fully paid:
    // 50005 splits into 25002 cash and 25003 card.
    r.payments = {{QStringLiteral("Cash"), total / 2, QString()}, {QStringLiteral("Card"), total - total / 2, QString()}};
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchTiming::failOnWarnings();
    Args args = parseArgs(app.arguments());
    // Declared before the database and the raw connection, so it is destroyed after them: both
    // have closed the file by the time the directory is removed.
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
        // A reused file may hold another number of products than the option says, and the sales
        // built below pick their product ids from this count.
        QSqlQuery q(db.connection());
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM products")) && q.next())
            args.fill.products = q.value(0).toInt();
    }

    // Opened only now because Raw does not create a file; the database above has made it by this
    // point.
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
    // The fixed seed makes the drawn sales, days and sale ids repeat from one start to the next,
    // as long as the options and the product count stay the same.
    QRandomGenerator random(7);

    // Recording: the same writes in one transaction on both sides.
    RawSaleWriter rawWriter(raw);

    // Built ahead of the timing so that generating a sale is charged to neither side. Both sides
    // record the same request for a given run, so each one ends up in the file twice.
    std::vector<SaleRequest> requests;
    for (int i = 0; i < args.runs; ++i)
        requests.push_back(fiveLineSale(random, args.fill.products));

    verdict(compare(
                "record a 5-line sale", args.runs,
                [&](int i) {
                    if (sales->recordSale(requests[i]) < 0)
                        BenchTiming::expect(false,
                                            qPrintable(QStringLiteral("record failed: ") + sales->getLastError()));
                },
                [&](int i) { rawWriter.record(requests[i]); }),
            2.0);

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
    // Both days are included, which the SQL expresses as a half-open range ending where the day
    // after the last one starts. Each midnight is converted by itself, so a day of 23 or 25 hours
    // at a clock change is still covered exactly.
    const auto rangeBaseline = [&](sqlite3_stmt* s, const QDate& from, const QDate& to) {
        bindText(s, 1, utcStartOf(from));
        bindText(s, 2, utcStartOf(to.addDays(1)));
        return drain(s);
    };
    // Each range ends on the drawn day and counts it, hence 1 - span: seven days ending on 10 May
    // start on 4 May. The 30-day read gets a fifth of the runs, 40 of 200, but at least one.
    for (const int span : {1, 7, 30}) {
        const QByteArray label = span == 1 ? QByteArray("sales of one day") : QByteArray("sales of ") + QByteArray::number(span) + " days";
        verdict(compare(
                    label.constData(), span == 30 ? std::max(1, args.runs / 5) : args.runs,
                    [&](int i) { (void)sales->getSalesByDateRange(days[i].addDays(1 - span), days[i]); },
                    [&](int i) { rangeBaseline(salesInRange, days[i].addDays(1 - span), days[i]); }),
                3.0);
        // Checked once per span outside the timing: a fast read that returns other rows than the
        // baseline would make the ratio meaningless. Only the row counts are compared, not the
        // contents.
        const int check = static_cast<int>(sales->getSalesByDateRange(days[0].addDays(1 - span), days[0]).size());
        if (check != rangeBaseline(salesInRange, days[0].addDays(1 - span), days[0]))
            ++mismatches;
    }
    verdict(compare(
                "tenders of one day", args.runs, [&](int i) { (void)sales->getPaymentsByDateRange(days[i], days[i]); },
                [&](int i) { rangeBaseline(tendersInRange, days[i], days[i]); }),
            3.0);
    verdict(compare(
                "tax by rate of 30 days", std::max(1, args.runs / 5),
                [&](int i) { (void)sales->taxByRate(days[i].addDays(-29), days[i]); },
                [&](int i) { rangeBaseline(taxInRange, days[i].addDays(-29), days[i]); }),
            3.0);

    // Per-sale reads by index.
    sqlite3_stmt* itemsOf = raw.prepare(
        "SELECT id, sale_id, product_id, product_name, quantity, price, cost_price, subtotal, tax_rate_bp "
        "FROM sale_items WHERE sale_id = ? ORDER BY id");
    sqlite3_stmt* tendersOf = raw.prepare("SELECT method, amount, reference FROM sale_payments WHERE sale_id = ? ORDER BY id");
    // Ids run from 1 to the sales option, which is not corrected from the file as the product
    // count is. For a reused file the option therefore has to fit the sales it holds, since an id
    // without a sale counts as a short read.
    std::vector<int> saleIds;
    for (int i = 0; i < args.runs; ++i)
        saleIds.push_back(1 + static_cast<int>(random.bounded(std::max(1, args.fill.sales))));
    // A read that comes back short of the baseline's rows failed.
    int shortReads = 0;
    verdict(compare(
                "lines of one sale", args.runs,
                [&](int i) {
                    bool ok = false;
                    if (sales->getSaleItems(saleIds[i], &ok).isEmpty() || !ok)
                        ++shortReads;
                },
                [&](int i) {
                    sqlite3_bind_int(itemsOf, 1, saleIds[i]);
                    drain(itemsOf);
                }),
            3.0);
    verdict(compare(
                "tenders of one sale", args.runs,
                [&](int i) {
                    if (sales->getSalePayments(saleIds[i]).isEmpty())
                        ++shortReads;
                },
                [&](int i) {
                    sqlite3_bind_int(tendersOf, 1, saleIds[i]);
                    drain(tendersOf);
                }),
            3.0);
    // How the day read is served.
    sqlite3_stmt* plan = raw.prepare(
        "EXPLAIN QUERY PLAN SELECT id FROM sales WHERE sale_date >= '2024-01-01' AND sale_date < '2024-01-02' "
        "ORDER BY sale_date DESC, id DESC");
    // Column 3 of a plan row is its readable text. It tells whether an index serves the date range
    // and whether SQLite needs a temporary B-tree for the ordering.
    while (sqlite3_step(plan) == SQLITE_ROW)
        std::printf("plan of the day read: %s\n", reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
    BenchTiming::expect(mismatches == 0, "a range read returned a different row count from the baseline");
    BenchTiming::expect(shortReads == 0, "a per-sale read came back empty");
    // Only failed work decides the exit status. The results of the verdict calls are not
    // collected, so a SLOW line is printed but still lets the bench exit with 0.
    return BenchTiming::exitCode();
}
