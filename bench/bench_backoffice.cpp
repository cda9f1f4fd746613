// Back-office figures and the daily backup over a large sales history:
//   bench_backoffice FILE [RUNS]
// FILE is a till database filled by fill_sales_db (when it does not exist and
// the generator is built in, it is filled here with the generator's
// defaults). Each analytics figure is timed next to the same aggregate run on
// a raw SQLite C-API connection with the day index forced; the backup is timed
// next to the sqlite3 shell's own ".backup" and integrity check. Prints
// medians and ratios.
#include "data/database.h"
#include "data/salesanalyticsrepository.h"
#ifdef QUORVANE_HAVE_SALESFILL
#include "salesfill.h"
#endif

#include "benchtiming.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

// The shared timing, which marks a line FAILED when its measured side logged
// a warning (a failed read).
using BenchTiming::compare;
using BenchTiming::median;
using BenchTiming::timeMs;

QString utcStamp(const QDate& localDay)
{
    return localDay.startOfDay().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A raw connection that runs one aggregate with two bound time stamps.
class RawQuery
{
public:
    RawQuery(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~RawQuery() { sqlite3_finalize(m_stmt); }
    qint64 run(const QStringList& binds)
    {
        sqlite3_reset(m_stmt);
        for (int i = 0; i < binds.size(); ++i) {
            const QByteArray text = binds.at(i).toUtf8();
            sqlite3_bind_text(m_stmt, i + 1, text.constData(), text.size(), SQLITE_TRANSIENT);
        }
        qint64 sum = 0;
        while (sqlite3_step(m_stmt) == SQLITE_ROW)
            sum += sqlite3_column_int64(m_stmt, 0) + sqlite3_column_int64(m_stmt, 1);
        return sum;
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

void printPlan(sqlite3* db, const char* label, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray explain = QByteArray("EXPLAIN QUERY PLAN ") + sql;
    if (sqlite3_prepare_v2(db, explain.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return;
    std::printf("plan of %s:\n", label);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        std::printf("  %s\n", reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)));
    sqlite3_finalize(stmt);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchTiming::failOnWarnings();
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_backoffice FILE [RUNS]\n");
        return 2;
    }
    const QString file = QFileInfo(args.at(1)).absoluteFilePath();
    const int runs = args.size() > 2 ? args.at(2).toInt() : 9;

    const bool fresh = !QFileInfo::exists(file);
    Database db;
    db.configureForTesting(file);
    if (!db.initialize(false)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(db.getLastError()));
        return 1;
    }
    if (fresh) {
#ifdef QUORVANE_HAVE_SALESFILL
        const SalesFillResult filled = fillSalesDatabase(db, SalesFillOptions());
        if (!filled.ok) {
            std::fprintf(stderr, "fill failed: %s\n", qPrintable(filled.error));
            return 1;
        }
#else
        std::fprintf(stderr, "%s does not exist; fill it with fill_sales_db first\n", qPrintable(file));
        return 1;
#endif
    }

    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "raw open failed\n");
        return 1;
    }
    sqlite3_exec(raw, "PRAGMA busy_timeout = 5000", nullptr, nullptr, nullptr);

    SalesAnalyticsRepository* analytics = db.salesAnalytics();
    const QDate today = QDate::currentDate();
    const QDate firstOfMonth(today.year(), today.month(), 1);
    const QStringList day = {utcStamp(today), utcStamp(today.addDays(1))};
    const QStringList month = {utcStamp(firstOfMonth), utcStamp(firstOfMonth.addMonths(1))};
    const QStringList monthTwice = month + month;

    const char* totalSql = "SELECT SUM(total), 0 FROM sales INDEXED BY idx_sales_date "
                           "WHERE sale_date >= ?1 AND sale_date < ?2";
    const char* countSql = "SELECT COUNT(*), 0 FROM sales INDEXED BY idx_sales_date "
                           "WHERE sale_date >= ?1 AND sale_date < ?2";
    const char* profitSql = "SELECT SUM((si.price - si.cost_price) * si.quantity), 0 "
                            "FROM sales s INDEXED BY idx_sales_date JOIN sale_items si ON si.sale_id = s.id "
                            "WHERE s.sale_date >= ?1 AND s.sale_date < ?2";
    const char* topSql = "SELECT SUM(quantity), 0 FROM sale_items GROUP BY product_name "
                         "ORDER BY SUM(quantity) DESC LIMIT 10";
    const char* paySql =
        "SELECT SUM(amount), COUNT(*) FROM ("
        " SELECT sp.method AS method, sp.amount AS amount FROM sales s INDEXED BY idx_sales_date"
        "  JOIN sale_payments sp ON sp.sale_id = s.id WHERE s.sale_date >= ?1 AND s.sale_date < ?2"
        " UNION ALL"
        " SELECT s.payment_method, s.total FROM sales s INDEXED BY idx_sales_date"
        "  WHERE s.sale_date >= ?3 AND s.sale_date < ?4"
        "  AND NOT EXISTS (SELECT 1 FROM sale_payments sp2 WHERE sp2.sale_id = s.id)) GROUP BY method";

    std::printf("database %s, %lld bytes, today has %d sales\n", qPrintable(file),
                static_cast<long long>(QFileInfo(file).size()), analytics->getTotalTransactionsToday());
    printPlan(raw, "the day filter",
              "SELECT SUM(total) FROM sales WHERE sale_date >= '2024-01-01' AND sale_date < '2024-01-02'");

    RawQuery total(raw, totalSql), count(raw, countSql), profit(raw, profitSql), top(raw, topSql), pay(raw, paySql);
    compare("today's figures", runs, 3,
            [&] {
                analytics->getTotalSalesToday();
                analytics->getTotalTransactionsToday();
                analytics->getActualGrossProfitToday();
            },
            [&] {
                total.run(day);
                count.run(day);
                profit.run(day);
            });
    compare("this month's figures", runs, 3,
            [&] {
                analytics->getTotalSalesThisMonth();
                analytics->getActualGrossProfitThisMonth();
            },
            [&] {
                total.run(month);
                profit.run(month);
            });
    compare("top sellers", runs, 3, [&] { analytics->getTopSellingProducts(10); }, [&] { top.run({}); });
    compare("payment totals (month)", runs, 3,
            [&] { analytics->getPaymentTotalsByMethod(firstOfMonth, today); }, [&] { pay.run(monthTwice); });
    sqlite3_close(raw);

    // The daily copy (online copy, integrity check, rename) against the shell's
// copy and check of the same file.
    QTemporaryDir scratch;
    int copy = 0;
    QString lastCopy;
    compare("daily backup", std::max(3, runs / 3), 2,
            [&] {
                const QString folder = scratch.path() + QStringLiteral("/ours%1").arg(copy++);
                if (!db.backupTo(folder, &lastCopy))
                    BenchTiming::expect(false, qPrintable(QStringLiteral("backup failed: ") + db.getLastError()));
            },
            [&] {
                // The same work in the shell: the copy and its check.
                const QString target = scratch.path() + QStringLiteral("/shell%1.db").arg(copy++);
                QProcess::execute(QStringLiteral("sqlite3"), {file, QStringLiteral(".backup '%1'").arg(target)});
                QProcess::execute(QStringLiteral("sqlite3"), {target, QStringLiteral("PRAGMA integrity_check")});
            });
    // The share of the integrity check in the daily copy.
    std::vector<double> checks;
    for (int i = 0; i < std::max(3, runs / 3); ++i)
        checks.push_back(timeMs([&] { BenchTiming::expect(db.verifyBackup(lastCopy), "the copy did not verify"); }));
    std::printf("%-26s median %10.2f ms   (part of the daily backup)\n", "integrity check of a copy",
                median(checks));
    return BenchTiming::exitCode();
}
