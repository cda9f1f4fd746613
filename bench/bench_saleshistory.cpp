// The sales history window's reads over a large generated history:
//   bench_saleshistory FILE [RUNS]
// FILE is a till database filled by fill_sales_db (filled here with the
// generator's defaults, 250,000 sales over a year, when it does not exist).
// Loading one month with its refunded marks (sales, tenders, refunded ids)
// is timed next to the indexed range read of the same sale rows plus one
// read of the refunded ids on a raw SQLite C-API connection; a search
// keystroke (filter and list model refill over the loaded month) is timed alone
// against its 50 ms goal.
#include "backoffice/saleshistory.h"
#include "backoffice/saleshistorymodel.h"
#include "data/database.h"
#include "data/localdays.h"
#include "rawsqlite.h"
#include "salesfill.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlQuery>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchTiming::failOnWarnings();
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_saleshistory FILE [RUNS]\n");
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
        const SalesFillResult filled = fillSalesDatabase(db, SalesFillOptions());
        if (!filled.ok) {
            std::fprintf(stderr, "fill failed: %s\n", qPrintable(filled.error));
            return 1;
        }
    }

    // A refund on every 50th sale of the last month, so the marks are real.
    const QDate to = QDate::currentDate();
    const QDate from = to.addDays(-30);
    const StampRange range = localDaysAsUtc(from, to);
    {
        QSqlQuery q(db.connection());
        q.exec(QStringLiteral("SELECT COUNT(*) FROM refunds"));
        if (q.next() && q.value(0).toInt() == 0) {
            QSqlQuery fill(db.connection());
            fill.prepare(QStringLiteral("INSERT INTO refunds (sale_id, total_refunded, reason, processed_by) "
                                        "SELECT id, total, 'bench', 'bench' FROM sales "
                                        "WHERE sale_date >= ? AND sale_date < ? AND id % 50 = 0"));
            fill.addBindValue(range.start);
            fill.addBindValue(range.end);
            fill.exec();
        }
    }

    Raw raw(file);
    sqlite3_stmt* salesRead = raw.prepare(
        "SELECT id, sale_date, subtotal, tax, discount, total, payment_method, amount_paid, change_due, cashier, "
        "shift_id, terminal_id, terminal_name FROM sales WHERE sale_date >= ?1 AND sale_date < ?2 "
        "ORDER BY sale_date DESC, id DESC");
    sqlite3_stmt* refundsRead = raw.prepare("SELECT sale_id FROM refunds");
    const QByteArray start = range.start.toUtf8(), end = range.end.toUtf8();

    SalesHistory history(db);
    history.load(from, to);
    std::printf("database %s: %lld sales in the month, %d refunded\n", qPrintable(file),
                static_cast<long long>(history.sales().size()),
                int(std::count_if(history.sales().cbegin(), history.sales().cend(),
                                  [&](const Sale& s) { return history.isRefunded(s.id); })));

    BenchTiming::expect(!history.sales().isEmpty(), "the month read no sales");
    qint64 sink = 0;
    const double ratio = compare(
        "month with refunded marks", runs, [&](int) { history.load(from, to); },
        [&](int) {
            sqlite3_reset(salesRead);
            bindText(salesRead, 1, start);
            bindText(salesRead, 2, end);
            while (sqlite3_step(salesRead) == SQLITE_ROW) {
                sink += sqlite3_column_int64(salesRead, 0) + sqlite3_column_int64(salesRead, 5);
                sink += sqlite3_column_bytes(salesRead, 1) + sqlite3_column_bytes(salesRead, 6);
                sink += sqlite3_column_bytes(salesRead, 9) + sqlite3_column_bytes(salesRead, 11);
            }
            sqlite3_reset(refundsRead);
            while (sqlite3_step(refundsRead) == SQLITE_ROW)
                sink += sqlite3_column_int64(refundsRead, 0);
        });
    std::printf("  goal: within 3x of the baseline -> %s\n", ratio <= 3.0 ? "ok" : "SLOW");

    // The same load against the raw read of every row it reads: the sales
    // with their tenders (the list shows their references) and the refunds.
    sqlite3_stmt* withTenders = raw.prepare(
        "SELECT s.id, s.sale_date, s.subtotal, s.tax, s.discount, s.total, s.payment_method, s.amount_paid, "
        "s.change_due, s.cashier, s.shift_id, s.terminal_id, s.terminal_name, p.method, p.amount, p.reference "
        "FROM sales s LEFT JOIN sale_payments p ON p.sale_id = s.id WHERE s.sale_date >= ?1 AND s.sale_date < ?2 "
        "ORDER BY s.sale_date DESC, s.id DESC, p.id");
    const double tendersRatio = compare(
        "month, tenders in the baseline", runs, [&](int) { history.load(from, to); },
        [&](int) {
            sqlite3_reset(withTenders);
            bindText(withTenders, 1, start);
            bindText(withTenders, 2, end);
            while (sqlite3_step(withTenders) == SQLITE_ROW) {
                sink += sqlite3_column_int64(withTenders, 0) + sqlite3_column_int64(withTenders, 5);
                sink += sqlite3_column_bytes(withTenders, 1) + sqlite3_column_bytes(withTenders, 6);
                sink += sqlite3_column_bytes(withTenders, 13) + sqlite3_column_bytes(withTenders, 15);
            }
            sqlite3_reset(refundsRead);
            while (sqlite3_step(refundsRead) == SQLITE_ROW)
                sink += sqlite3_column_int64(refundsRead, 0);
        });

    std::printf("  goal: within 3x of the baseline -> %s\n", tendersRatio <= 3.0 ? "ok" : "SLOW");

    // One keystroke: the filter over the loaded month with the text so far.
    const QStringList typed = {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("QX"),
                               QStringLiteral("qx7"), QStringLiteral("9")};
    SalesHistoryModel model(history);
    std::vector<double> keystrokes;
    for (int i = 0; i < runs; ++i) {
        for (const QString& text : typed)
            keystrokes.push_back(microsOf([&] {
                model.setRows(history.filter(text, QStringLiteral("All Payment Methods")));
                sink += model.rowCount();
            }));
    }
    const double key = median(keystrokes) / 1000.0;
    std::printf("%-30s median %10.2f ms   goal <= 50 ms -> %s\n", "search keystroke", key, key <= 50 ? "ok" : "SLOW");
    return sink == 42 ? 1 : BenchTiming::exitCode();
}
