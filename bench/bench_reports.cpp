// The end-of-day report, the detailed reports and the dashboard over a large
// generated sales history:
//   bench_reports FILE [RUNS]
// FILE is a till database filled by fill_sales_db. Each figure is timed next
// to one SQL aggregate of the same figures on a raw SQLite C-API connection
// (the day index forced). Prints medians and ratios.
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "data/database.h"
#include "data/localdays.h"
#include "reports/analyticsdata.h"
#include "reports/detailedreports.h"
#include "reports/zreport.h"

#include "benchtiming.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sqlite3.h>

namespace {

// Runs one statement with text binds and steps every row.
qint64 rawRun(sqlite3* db, const char* sql, const QStringList& binds)
{
    // If the prepare below fails, SQLite leaves this null, so the early return has no statement to
    // finalize.
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare failed: %s\n%s\n", sqlite3_errmsg(db), sql);
        BenchTiming::expect(false, "a baseline query could not be prepared");
        return 0;
    }
    // SQLite numbers parameters from 1 while the list counts from 0, so binds.at(0) fills ?1 and
    // binds.at(1) fills ?2. An empty list binds nothing, which suits the queries without a date
    // range.
    for (int i = 0; i < binds.size(); ++i) {
        const QByteArray text = binds.at(i).toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy. The byte array dies at the end of each
        // pass, before the first step reads the value.
        sqlite3_bind_text(stmt, i + 1, text.constData(), text.size(), SQLITE_TRANSIENT);
    }
    // The sum over column 0 gives the loop a result to build; the callers in main ignore it. A SUM
    // over no rows is NULL, which sqlite3_column_int64 reads as 0.
    qint64 sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        sum += sqlite3_column_int64(stmt, 0);
    // A statement left open would make the sqlite3_close at the end of main fail with SQLITE_BUSY.
    sqlite3_finalize(stmt);
    return sum;
}

} // namespace

// Opens the same file twice, once through Database for the reports and once through the C API for
// the baselines, then hands both to BenchTiming::compare as a pair of callbacks per figure.
// Returns 2 for a missing argument and 1 when the file is absent or cannot be opened.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchTiming::failOnWarnings();
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_reports FILE [RUNS]\n");
        return 2;
    }
    const QString file = QFileInfo(args.at(1)).absoluteFilePath();
    const int runs = args.size() > 2 ? args.at(2).toInt() : 7;
    // Checked before either connection is set up, so a mistyped path ends here instead of reaching
    // the database layer.
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr, "%s does not exist; fill it with fill_sales_db first\n", qPrintable(file));
        return 1;
    }
    Database db;
    db.configureForTesting(file);
    if (!db.initialize(false)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(db.getLastError()));
        return 1;
    }
    QSqlDatabase conn = db.connection();
    // The Z-report reads the shift table.
    ShiftManager shifts(conn);
    sqlite3* raw = nullptr;
    // Without SQLITE_OPEN_CREATE this open never makes a new, empty database.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "raw open failed\n");
        return 1;
    }
    // Two connections share the file, so a baseline query that meets a lock waits up to 5 seconds
    // instead of failing at once.
    sqlite3_exec(raw, "PRAGMA busy_timeout = 5000", nullptr, nullptr, nullptr);

    const QDate today = QDate::currentDate();
    const QDate day = today.addDays(-100);
    // Both ends count, so days -130 to -100 make a window of 31 dates, the last of which is the
    // Z-report's day.
    const QDate monthFrom = today.addDays(-130);
    const QDate monthTo = today.addDays(-100);
    const QDate ever(2000, 1, 1);
    // Turns local calendar days into the two stamps the queries bind. They test >= ?1 and < ?2, so
    // the end stamp itself lies outside the range.
    const auto binds = [](const QDate& from, const QDate& to) {
        const StampRange r = localDaysAsUtc(from, to);
        return QStringList{r.start, r.end};
    };
    std::printf("database %s, %lld bytes\n", qPrintable(file), static_cast<long long>(QFileInfo(file).size()));

    // One day's Z-report against its figures from indexed range queries.
    const char* daySql =
        "SELECT COUNT(*), SUM(total), SUM(discount), SUM(tax) FROM sales INDEXED BY idx_sales_date "
        "WHERE sale_date >= ?1 AND sale_date < ?2";
    // Kept apart from the totals query because the join yields one row per line: a sale of 500
    // with three lines would add 1500 to SUM(total).
    const char* dayLinesSql =
        "SELECT SUM(si.subtotal), SUM(si.quantity) FROM sales s INDEXED BY idx_sales_date "
        "JOIN sale_items si ON si.sale_id = s.id WHERE s.sale_date >= ?1 AND s.sale_date < ?2";
    const char* dayPaySql =
        "SELECT SUM(sp.amount) FROM sales s INDEXED BY idx_sales_date JOIN sale_payments sp ON sp.sale_id = s.id "
        "WHERE s.sale_date >= ?1 AND s.sale_date < ?2";
    // Selects by the refund's own date, so a refund counts on the day it was made, whatever the
    // day of the sale. The dashboard baseline uses this query too.
    const char* refundSql = "SELECT COUNT(*), SUM(total_refunded) FROM refunds WHERE refund_date >= ?1 AND refund_date < ?2";
    const char* dayMethodSql = "SELECT SUM(total), COUNT(*) FROM sales INDEXED BY idx_sales_date "
                               "WHERE sale_date >= ?1 AND sale_date < ?2 GROUP BY payment_method";
    // The inner join drops lines whose product row is gone, while the category report's baseline
    // keeps them with a LEFT JOIN, under a NULL category.
    const char* dayCategorySql = "SELECT SUM(si.subtotal), SUM(si.quantity) FROM sales s INDEXED BY idx_sales_date "
                                 "JOIN sale_items si ON si.sale_id = s.id JOIN products p ON p.id = si.product_id "
                                 "WHERE s.sale_date >= ?1 AND s.sale_date < ?2 GROUP BY p.category";
    // LIMIT trims the result to ten rows, but the day's lines must still be grouped by product and
    // ranked first.
    const char* dayProductSql = "SELECT SUM(si.subtotal) AS t, SUM(si.quantity) FROM sales s INDEXED BY "
                                "idx_sales_date JOIN sale_items si ON si.sale_id = s.id "
                                "WHERE s.sale_date >= ?1 AND s.sale_date < ?2 GROUP BY si.product_id "
                                "ORDER BY t DESC LIMIT 10";
    ZReportRequest zr;
    zr.date = day;
    BenchTiming::compare("Z-report, one day", runs, 3, [&] { ZReport::build(conn, zr); },
            [&] {
                // Built inside the callback, so the date conversion is part of the baseline's
                // work.
                const QStringList b = binds(day, day);
                rawRun(raw, daySql, b);
                rawRun(raw, dayLinesSql, b);
                rawRun(raw, dayPaySql, b);
                rawRun(raw, refundSql, b);
                rawRun(raw, dayMethodSql, b);
                rawRun(raw, dayCategorySql, b);
                rawRun(raw, dayProductSql, b);
            });

    // The detailed reports against one aggregate of their figures.
    const char* salesAgg = "SELECT COUNT(*), SUM(total), SUM(tax), SUM(discount) FROM sales INDEXED BY idx_sales_date "
                           "WHERE sale_date >= ?1 AND sale_date < ?2";
    // Has no date condition and no parameters, so its entry below has period set to false.
    const char* categoryAgg = "SELECT SUM(si.subtotal), COUNT(*) FROM sale_items si JOIN sales s ON s.id = si.sale_id "
                              "LEFT JOIN products p ON p.id = si.product_id GROUP BY p.category";
    const char* paymentAgg = "SELECT SUM(sp.amount), COUNT(*) FROM sales s INDEXED BY idx_sales_date JOIN sale_payments "
                             "sp ON sp.sale_id = s.id WHERE s.sale_date >= ?1 AND s.sale_date < ?2 GROUP BY sp.method";
    // ORDER BY 1 sorts by the first result column, the summed quantity.
    const char* topAgg = "SELECT SUM(quantity) FROM sale_items GROUP BY product_name ORDER BY 1 DESC LIMIT 20";
    // Stamps are stored in UTC, so they are shifted to local time before the date is cut out. At
    // UTC+2, a sale stamped 23:30 belongs to the next day.
    const char* dailyAgg = "SELECT SUM(total), COUNT(*) FROM sales INDEXED BY idx_sales_date "
                           "WHERE sale_date >= ?1 AND sale_date < ?2 GROUP BY DATE(sale_date, 'localtime')";
    // Takes the cost stored on the sale line, not the product's present cost price.
    const char* plAgg = "SELECT SUM(si.quantity * si.cost_price), SUM(si.subtotal) FROM sales s INDEXED BY "
                        "idx_sales_date JOIN sale_items si ON si.sale_id = s.id WHERE s.sale_date >= ?1 AND "
                        "s.sale_date < ?2 GROUP BY DATE(s.sale_date, 'localtime')";
    const char* stockAgg = "SELECT SUM(stock_quantity * cost_price), COUNT(*) FROM products WHERE is_active = 1";
    // Pairs a report with its baseline. The period flag must agree with the SQL: true means the
    // query has ?1 and ?2, and the report is measured over both the month and the whole history.
    struct Case
    {
        const char* name;
        int type;
        const char* baseline;
        bool period;
    };
    const Case cases[] = {
        {"Sales by Date Range", DetailedReports::SalesByDate, salesAgg, true},
        {"Sales by Category", DetailedReports::SalesByCategory, categoryAgg, false},
        {"Sales by Payment Method", DetailedReports::SalesByPayment, paymentAgg, true},
        {"Top Selling Products", DetailedReports::TopSelling, topAgg, false},
        {"Daily Sales Summary", DetailedReports::DailySummary, dailyAgg, true},
        {"Profit & Loss", DetailedReports::ProfitLoss, plAgg, true},
        {"Stock Valuation", DetailedReports::StockValuation, stockAgg, false},
    };
    for (const Case& c : cases) {
        if (c.period) {
            // The text behind qPrintable lives until the end of this full statement, long enough
            // for the call. Keeping the pointer in a variable would leave it dangling.
            BenchTiming::compare(qPrintable(QStringLiteral("%1, month").arg(QLatin1String(c.name))), runs, 3,
                    [&] { DetailedReports::run(db, c.type, monthFrom, monthTo); },
                    [&] { rawRun(raw, c.baseline, binds(monthFrom, monthTo)); });
            BenchTiming::compare(qPrintable(QStringLiteral("%1, history").arg(QLatin1String(c.name))), runs, 3,
                    [&] { DetailedReports::run(db, c.type, ever, today); },
                    [&] { rawRun(raw, c.baseline, binds(ever, today)); });
        } else {
            BenchTiming::compare(c.name, runs, 3, [&] { DetailedReports::run(db, c.type, ever, today); },
                    [&] { rawRun(raw, c.baseline, {}); });
        }
    }

    // The dashboard's "This Year" against its baseline queries.
    Analytics::Period year;
    Analytics::quickRange(QStringLiteral("This Year"), QDateTime::currentDateTime(), &year);
    // The queries exclude ?2, so the end moves on by one second: an end of 23:59:59 becomes
    // 00:00:00, and sales in that last second still count.
    const QStringList yb = {utcStampText(year.start), utcStampText(year.end.addSecs(1))};
    const char* productAgg = "SELECT SUM(si.subtotal) AS r FROM sales s INDEXED BY idx_sales_date JOIN sale_items si "
                             "ON si.sale_id = s.id WHERE s.sale_date >= ?1 AND s.sale_date < ?2 "
                             "GROUP BY si.product_id ORDER BY r DESC LIMIT 10";
    // Groups by local hour of day, so a whole year gives at most 24 rows.
    const char* hourAgg = "SELECT COUNT(*), SUM(total), SUM(tax), SUM(discount) FROM sales INDEXED BY idx_sales_date WHERE sale_date >= ?1 "
                          "AND sale_date < ?2 GROUP BY strftime('%H', sale_date, 'localtime')";
    const char* linesAgg = "SELECT SUM(si.quantity), SUM((si.price - si.cost_price) * si.quantity) FROM sales s "
                           "INDEXED BY idx_sales_date JOIN sale_items si ON si.sale_id = s.id "
                           "WHERE s.sale_date >= ?1 AND s.sale_date < ?2";
    BenchTiming::compare("Dashboard, This Year", runs, 3, [&] { Analytics::load(conn, year); },
                         [&] {
                             rawRun(raw, hourAgg, yb);
                             rawRun(raw, linesAgg, yb);
                             rawRun(raw, refundSql, yb);
                             rawRun(raw, productAgg, yb);
                         });
    sqlite3_close(raw);
    return BenchTiming::exitCode();
}
