// The customer window and the stock take over a large generated history:
//   bench_customers FILE [RUNS]
// FILE is a till database filled by fill_sales_db (filled here with the
// generator's defaults when it does not exist); it is brought to 10,000
// customers. Timed: a search keystroke in the customer list (goal 50 ms),
// one customer's purchase history next to its indexed read on a raw SQLite
// C-API connection (goal 3x), and a stock take of 1,000 changed counts in
// one transaction next to the same writes through the raw C API (goal 3x).
// Exits non-zero when the sign-in or any measured work failed.
#include "access/passwordhasher.h"
#include "access/usermanager.h"
#include "backoffice/customerdialog.h"
#include "backoffice/stocktake.h"
#include "data/database.h"
#include "data/salerepository.h"
#include "benchtiming.h"
#include "rawsqlite.h"
#include "salesfill.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace {

void verdict(const char* goal, bool ok, bool workDone = true)
{
    std::printf("  goal: %s -> %s\n", goal, BenchTiming::verdict(workDone, ok));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchTiming::failOnWarnings();
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_customers FILE [RUNS]\n");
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
    QSqlDatabase c = db.connection();
    {
        QSqlQuery q(c);
        q.exec(QStringLiteral("SELECT COUNT(*) FROM customers"));
        const int have = q.next() ? q.value(0).toInt() : 0;
        c.transaction();
        QSqlQuery add(c);
        add.prepare(QStringLiteral("INSERT INTO customers (name, phone) VALUES (?, ?)"));
        for (int i = have; i < 10000; ++i) {
            add.addBindValue(QStringLiteral("Bench Customer %1").arg(i));
            add.addBindValue(QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0')));
            add.exec();
        }
        c.commit();
    }
    // The stock take writes under a signed-in user: an account of its own,
    // since the generated file carries none.
    {
        QSqlQuery user(c);
        user.prepare(QStringLiteral("INSERT OR IGNORE INTO users (username, password_hash, full_name, email, role) "
                                    "VALUES ('benchadmin', ?, 'Bench Admin', 'bench@shop.example', 'Admin')"));
        user.addBindValue(PasswordHasher::hash(QStringLiteral("bench-pass")));
        user.exec();
    }
    // The accounts and the activity log live on the default connection
    // (registered, not opened, by Database): open it on the same file.
    QSqlDatabase accounts = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    accounts.close();
    accounts.setDatabaseName(file);
    accounts.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!BenchTiming::expect(accounts.open(), "the default connection did not open")
        || !BenchTiming::expect(UserManager::instance()->login(QStringLiteral("benchadmin"), QStringLiteral("bench-pass")),
                                "sign-in failed: the stock take would be refused"))
        return BenchTiming::exitCode();

    qint64 sink = 0;
    Raw raw(file);

    // 1. A search keystroke: the list model narrowed in memory.
    CustomerListModel model;
    model.setCustomers(db.customers()->getAllCustomers(false));
    std::printf("%d customers listed\n", model.rowCount());
    const QStringList typed = {QStringLiteral("b"), QStringLiteral("be"), QStringLiteral("ben"),
                               QStringLiteral("0712"), QStringLiteral("customer 99")};
    std::vector<double> keys;
    for (int i = 0; i < runs; ++i) {
        for (const QString& t : typed)
            keys.push_back(microsOf([&] {
                model.setFilter(t);
                sink += model.rowCount();
            }));
    }
    const double key = median(keys) / 1000.0;
    std::printf("%-30s median %10.2f ms\n", "customer search keystroke", key);
    verdict("within 50 ms", key <= 50);

    // 2. The purchase history of the customer with the most sales.
    int busiest = 1;
    {
        QSqlQuery q(c);
        q.exec(QStringLiteral("SELECT customer_id FROM sales WHERE customer_id > 0 GROUP BY customer_id "
                              "ORDER BY COUNT(*) DESC LIMIT 1"));
        if (q.next())
            busiest = q.value(0).toInt();
    }
    sqlite3_stmt* history = raw.prepare(
        "SELECT id, sale_date, subtotal, tax, discount, total, payment_method, amount_paid, change_due, cashier, "
        "shift_id, terminal_id, terminal_name FROM sales WHERE customer_id = ?1 ORDER BY sale_date DESC, id DESC");
    const qsizetype historySize = db.sales()->getCustomerPurchaseHistory(busiest).size();
    std::printf("customer %d has %lld sales\n", busiest, static_cast<long long>(historySize));
    if (historySize == 0) {
        std::printf("FAILED: the purchase history read no sales\n");
        return 1;
    }
    const double historyRatio = compare(
        "purchase history", runs, [&](int) { sink += db.sales()->getCustomerPurchaseHistory(busiest).size(); },
        [&](int) {
            sqlite3_reset(history);
            sqlite3_bind_int(history, 1, busiest);
            while (sqlite3_step(history) == SQLITE_ROW)
                sink += sqlite3_column_int64(history, 0) + sqlite3_column_bytes(history, 1)
                    + sqlite3_column_bytes(history, 6);
        });
    verdict("within 3x of the indexed read", historyRatio <= 3.0);

    // 3. A stock take of 1,000 changed counts in one transaction, each run
    // moving the stock one way and the baseline back the other way.
    QList<StockCountRow> rows = StockTake::load(db, QString());
    if (rows.size() > 1000)
        rows = rows.mid(0, 1000);
    sqlite3_stmt* update =
        raw.prepare("UPDATE products SET stock_quantity = ?1 WHERE id = ?2 AND stock_quantity = ?3");
    sqlite3_stmt* log = raw.prepare("INSERT INTO stock_adjustments (product_id, product_name, change_qty, old_qty, "
                                    "new_qty, reason, adjusted_by) VALUES (?1, ?2, ?3, ?4, ?5, 'Stock Take', 'admin')");
    std::vector<double> ours, base;
    bool taken = !rows.isEmpty();
    for (int i = 0; i < std::max(3, runs / 3); ++i) {
        QList<StockCountRow> counted = StockTake::load(db, QString()).mid(0, rows.size());
        for (StockCountRow& row : counted)
            row.counted = QString::number(row.systemQty + 1);
        StockTakeResult result;
        ours.push_back(microsOf([&] { result = StockTake::apply(db, counted); }));
        sink += result.adjusted.size();
        if (!result.ok || result.adjusted.size() != counted.size()) {
            std::printf("stock take: %s\n", qPrintable(result.error.isEmpty() ? result.failures.value(0) : result.error));
            taken = false;
        }
        const QList<StockCountRow> now = StockTake::load(db, QString()).mid(0, rows.size());
        base.push_back(microsOf([&] {
            raw.exec("BEGIN");
            for (const StockCountRow& row : now) {
                const QByteArray name = row.name.toUtf8();
                sqlite3_reset(update);
                sqlite3_bind_int(update, 1, row.systemQty - 1);
                sqlite3_bind_int(update, 2, row.productId);
                sqlite3_bind_int(update, 3, row.systemQty);
                sqlite3_step(update);
                sqlite3_reset(log);
                sqlite3_bind_int(log, 1, row.productId);
                bindText(log, 2, name);
                sqlite3_bind_int(log, 3, -1);
                sqlite3_bind_int(log, 4, row.systemQty);
                sqlite3_bind_int(log, 5, row.systemQty - 1);
                sqlite3_step(log);
            }
            raw.exec("COMMIT");
        }));
    }
    const double mo = median(ours), mb = median(base);
    const double takeRatio = mb > 0 ? mo / mb : 0;
    std::printf("%-30s median %10.1f us   baseline %10.1f us   ratio %5.2f\n", "stock take of 1,000 rows", mo, mb,
                takeRatio);
    BenchTiming::expect(taken, "the stock take was refused or did not adjust every row");
    verdict("within 3x of the raw writes", takeRatio <= 3.0, taken);
    return sink == 42 ? 1 : BenchTiming::exitCode();
}
