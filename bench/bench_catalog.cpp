// A catalogue of 50,000 products: barcode lookup, canSell, scan to cart and
// a full refresh of the stock cache, each printed beside a plain-SQL
// baseline of the same work with the ratio. Exits with 1 when the barcode
// lookup does not use the unique index, a goal is missed (canSell within
// 1.5x of the stock SELECT, scan to cart within 3x and the cache refresh
// within 2x of the C API), or any measured work failed: a lookup that found
// nothing, answers that differ from the baseline's, or a warning from the
// code under measure.
#include "benchtiming.h"
#include "data/database.h"
#include "data/productrepository.h"
#include "data/sqlitehandle.h"
#include "selling/barcodescan.h"
#include "selling/cartservice.h"
#include "selling/inventorymanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Barcodes run from barcodeOf(0) to barcodeOf(49999). The random draws in main use this bound too,
// so the codes they pick exist.
constexpr int kProducts = 50000;
// Questions asked in one timed pass. Counters raised inside a pass add up over the passes of
// bestOf, so three passes should find 60,000.
constexpr int kLookups = 20000;

// Puts "600" before the number padded to nine digits: 42 becomes "600000000042". Different numbers
// give different codes, as the unique barcode index requires.
QString barcodeOf(int n)
{
    return QStringLiteral("600%1").arg(n, 9, 10, QLatin1Char('0'));
}

// Creates the category first, because the products name it, then inserts the rows in one
// transaction to avoid a commit per row. A failed insert returns false, and main stops before
// measuring.
bool fillCatalogue(Database& db)
{
    QSqlDatabase c = db.connection();
    if (!db.products()->ensureCategory(QStringLiteral("General")) || !c.transaction())
        return false;
    QSqlQuery q(c);
    q.prepare(QStringLiteral("INSERT INTO products (name, category, price, cost_price, profit_margin, stock_quantity, "
                             "reorder_level, barcode) VALUES (?, 'General', ?, ?, 25, ?, 20, ?)"));
    // The fixed seed gives the same names and stock on each run, so runs can be compared. Names
    // are random and may repeat; barcodes come from the counter and cannot.
    QRandomGenerator rng(7);
    for (int i = 0; i < kProducts; ++i) {
        q.addBindValue(QStringLiteral("Product %1").arg(rng.bounded(1000000), 7, 10, QLatin1Char('0')));
        // A price of 1250 over a cost of 1000 agrees with the margin of 25 written into the SQL.
        q.addBindValue(1250);
        q.addBindValue(1000);
        // Stock lies from 0 to 199, so the canSell question for 5 pieces gets both answers.
        q.addBindValue(rng.bounded(200));
        q.addBindValue(barcodeOf(i));
        if (!q.exec()) {
            std::fprintf(stderr, "insert failed: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return c.commit();
}

// Best of several runs, in milliseconds.
double bestOf(int runs, const std::function<void()>& work)
{
    // Larger than a real pass can take, so the first pass replaces it. Taking the least time
    // leaves out passes slowed by other work on the machine.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// Prints the figure with its verdict; returns whether the goal was met.
bool printFigure(const char* what, double ms, const char* baselineName, double baselineMs, double goal = 0)
{
    // Below 1 means faster than the baseline: 3 ms against 2 ms gives 1.50.
    const double ratio = ms / baselineMs;
    std::printf("%-34s %10.3f ms   baseline (%s) %10.3f ms   ratio %.2f", what, ms, baselineName, baselineMs, ratio);
    if (goal > 0)
        std::printf(" (goal <= %.1fx) %s", goal, ratio <= goal ? "ok" : "SLOW");
    std::printf("\n");
    // A goal of 0, the default, means none was set: no verdict is printed and the figure counts as
    // met.
    return goal <= 0 || ratio <= goal;
}

// A warning of the code under measure means its work failed.
void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    // Debug and info messages are dropped without a trace; warnings and worse are printed and
    // recorded as failed work.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::fprintf(stderr, "%s\n", qPrintable(msg));
    BenchTiming::expect(false, "a warning was logged");
}

} // namespace

// Builds the catalogue in a scratch folder, then times each piece of work next to its baseline.
// Counters filled during the timing are checked afterwards, so a side that was fast because it did
// nothing is caught. Returns 2 when the catalogue cannot be built.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Installed before the database is opened, so warnings from opening and filling count as
    // failures too.
    qInstallMessageHandler(quietDebug);
    QTemporaryDir dir;
    Database db;
    db.configureForTesting(dir.path() + QStringLiteral("/catalog.db"));
    if (!db.initialize(false) || !fillCatalogue(db)) {
        std::fprintf(stderr, "could not build the catalogue: %s\n", qPrintable(db.getLastError()));
        return 2;
    }
    ProductRepository* repo = db.products();
    std::printf("catalogue: %d products\n\n", kProducts);

    // The barcode lookup's plan.
    QSqlQuery plan(db.connection());
    plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT id, name, category, price, cost_price, profit_margin, "
                                "stock_quantity, reorder_level, barcode, is_active, tax_rate_bp FROM products "
                                "WHERE barcode = ?"));
    // EXPLAIN QUERY PLAN describes the statement without running it, so the code bound here does
    // not affect the outcome.
    plan.addBindValue(barcodeOf(1));
    plan.exec();
    bool usesIndex = false;
    std::printf("query plan of the barcode lookup:\n");
    while (plan.next()) {
        const QString detail = plan.value(3).toString();
        std::printf("  %s\n", qPrintable(detail));
        // Both texts must stand in one plan row, as in "SEARCH products USING INDEX ...
        // (barcode=?)". A full scan reads "SCAN products" and leaves the flag false.
        usesIndex = usesIndex || (detail.contains(QLatin1String("USING INDEX")) && detail.contains(QLatin1String("barcode=?")));
    }
    std::printf("  uses the unique barcode index: %s\n\n", usesIndex ? "yes" : "NO");

    // The codes are drawn before the clock starts, so building the strings is not timed. Both
    // sides look up this same list in the same order.
    std::vector<QString> codes;
    QRandomGenerator rng(11);
    for (int i = 0; i < kLookups; ++i)
        codes.push_back(barcodeOf(rng.bounded(kProducts)));

    int found = 0, foundBase = 0;
    const double lookup = bestOf(3, [&] {
        for (const QString& code : codes)
            found += repo->getProductByBarcode(code).id > 0;
    });
    BenchTiming::expect(found == 3 * kLookups, "a barcode lookup found nothing");
    // Baseline: the same statement prepared once, first column only.
    QSqlQuery raw(db.connection());
    raw.prepare(QStringLiteral("SELECT id, name, category, price, cost_price, profit_margin, stock_quantity, "
                               "reorder_level, barcode, is_active, tax_rate_bp FROM products WHERE barcode = ?"));
    const double lookupBase = bestOf(3, [&] {
        for (const QString& code : codes) {
            // After exec, addBindValue starts again at the first placeholder, so the statement
            // prepared once outside the timing serves the whole list.
            raw.addBindValue(code);
            raw.exec();
            foundBase += raw.next();
        }
    });
    BenchTiming::expect(foundBase == 3 * kLookups, "a baseline lookup found nothing");
    printFigure(qPrintable(QStringLiteral("%1 barcode lookups").arg(kLookups)), lookup, "same SELECT, prepared once",
                lookupBase);

    // The same monitor answers canSell, takes part in the scans and is refreshed further down.
    InventoryManager monitor(db);
    std::vector<int> ids;
    // bounded gives 0 to 49999; the added 1 moves that to product ids 1 to 50000.
    for (int i = 0; i < kLookups; ++i)
        ids.push_back(1 + rng.bounded(kProducts));
    int sellable = 0, sellableBase = 0;
    const double canSell = bestOf(3, [&] {
        for (int id : ids)
            sellable += monitor.canSell(id, 5);
    });
    QSqlQuery stock(db.connection());
    stock.prepare(QStringLiteral("SELECT stock_quantity FROM products WHERE id = ?"));
    const double canSellBase = bestOf(3, [&] {
        for (int id : ids) {
            stock.addBindValue(id);
            stock.exec();
            // The same rule as canSell(id, 5), asked of the stored row. A missing row counts as
            // not sellable.
            sellableBase += stock.next() && stock.value(0).toInt() >= 5;
        }
    });
    // Compares the totals of three passes on both sides. They can agree only while the monitor's
    // stock matches the table, so this must come before anything that changes one of them.
    BenchTiming::expect(sellable == sellableBase, "canSell answered otherwise than the stored stock");
    const bool canSellOk = printFigure(qPrintable(QStringLiteral("%1 canSell").arg(kLookups)), canSell,
                                       "stock SELECT by id", canSellBase, 1.5);

    // Scan to cart (lookup, the stock answer, the cart line) against the
    // raw C API doing the barcode lookup: the statement prepared once, the
    // columns read as numbers and text as they are stored.
    sqlite3* handle = sqliteHandle(db.connection());
    // Prepared on the handle of Qt's own connection, so the statement is finalized here but the
    // handle is left for Qt to close.
    sqlite3_stmt* byCode = nullptr;
    sqlite3_prepare_v2(handle,
                       "SELECT id, name, category, price, cost_price, profit_margin, stock_quantity, reorder_level, "
                       "barcode, is_active, tax_rate_bp FROM products WHERE barcode = ?",
                       -1, &byCode, nullptr);
    // Converted before the timing, and kept in place until the baseline is done because the
    // binding below does not copy the bytes.
    std::vector<QByteArray> rawCodes;
    for (const QString& code : codes)
        rawCodes.push_back(code.toUtf8());
    CartService carts;
    int added = 0, unknown = 0;
    const double scans = bestOf(3, [&] {
        for (qsizetype i = 0; i < qsizetype(codes.size()); ++i) {
            // Empties the cart at the start of each pass and after every 50 scans, so a growing
            // cart does not slow the later scans. That is 400 times a pass.
            if (i % 50 == 0)
                carts.clearCurrent();
            const int status = addBarcodeToCart(codes[size_t(i)], db, monitor, carts).status;
            // A status other than these two is counted in neither, for example when the product
            // cannot be sold. The check below therefore asks for no unknown code and at least one
            // added, not for 60,000 added.
            added += status == BarcodeAddResult::Added;
            unknown += status == BarcodeAddResult::UnknownBarcode;
        }
    });
    BenchTiming::expect(unknown == 0 && added > 0, "a scan found no product or none was added");
    qint64 rawSink = 0;
    const double scansBase = bestOf(3, [&] {
        for (const QByteArray& code : rawCodes) {
            // SQLITE_STATIC promises that the bytes stay valid while bound; rawCodes outlives the
            // statement and is not changed.
            sqlite3_bind_text(byCode, 1, code.constData(), int(code.size()), SQLITE_STATIC);
            if (sqlite3_step(byCode) == SQLITE_ROW) {
                // The values go into a sum that is printed at the end, so the compiler cannot drop
                // the reads.
                rawSink += sqlite3_column_int(byCode, 0) + sqlite3_column_int64(byCode, 3)
                    + sqlite3_column_int(byCode, 6) + sqlite3_column_bytes(byCode, 1);
                rawSink += sqlite3_column_text(byCode, 1)[0];
            }
            // Needed before the next binding: the statement still stands on its row, and SQLite
            // rejects a bind to a running statement.
            sqlite3_reset(byCode);
        }
    });
    sqlite3_finalize(byCode);
    const bool scansOk = printFigure(qPrintable(QStringLiteral("%1 scans to cart").arg(kLookups)), scans,
                                     "C-API barcode lookup", scansBase, 3.0);

    // A full check reloads the whole cache; the baseline reads the same rows.
    const double refresh = bestOf(5, [&] {
        // Called by name, so the compiler does not check it; a wrong name makes Qt log a warning,
        // which fails the run. The direct connection runs the refresh inside the timed span.
        QMetaObject::invokeMethod(&monitor, "checkAllInventoryLevels", Qt::DirectConnection);
    });
    qint64 sink = 0;
    const double refreshBase = bestOf(5, [&] {
        // Built anew in each pass, so this baseline includes preparing the statement, unlike the
        // C-API ones below.
        QSqlQuery q(db.connection());
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT id, name, category, price, cost_price, profit_margin, stock_quantity, "
                              "reorder_level, barcode, is_active, tax_rate_bp FROM products WHERE is_active = 1 "
                              "ORDER BY name ASC"));
        while (q.next())
            for (int c = 0; c < 11; ++c)
                sink += q.value(c).toString().size();
    });
    // Printed for comparison without a goal, so the result is not kept.
    printFigure("full stock cache refresh", refresh, "plain SELECT, name order", refreshBase);
    // The rows the refresh reads, through the C API, values read as stored:
    // the active products' stock figures in id order, the cache's own order.
    sqlite3_stmt* stockRows = nullptr;
    sqlite3_prepare_v2(handle,
                       "SELECT id, name, category, stock_quantity, reorder_level FROM products WHERE is_active = 1 "
                       "ORDER BY id",
                       -1, &stockRows, nullptr);
    const double refreshRaw = bestOf(5, [&] {
        while (sqlite3_step(stockRows) == SQLITE_ROW) {
            sink += sqlite3_column_int(stockRows, 0) + sqlite3_column_int(stockRows, 3)
                + sqlite3_column_int(stockRows, 4);
            sink += sqlite3_column_bytes(stockRows, 1) + sqlite3_column_bytes(stockRows, 2);
            sink += sqlite3_column_text(stockRows, 1)[0];
        }
        // Puts the statement back at its first row for the next pass.
        sqlite3_reset(stockRows);
    });
    sqlite3_finalize(stockRows);
    // The refresh time measured once above is set against this leaner read. This is the refresh
    // comparison that counts towards the exit code.
    const bool refreshOk = printFigure("full stock cache refresh", refresh, "C-API SELECT of the rows", refreshRaw, 2.0);
    // For reference: all columns in name order, as the cache once read them.
    sqlite3_stmt* all = nullptr;
    sqlite3_prepare_v2(handle,
                       "SELECT id, name, category, price, cost_price, profit_margin, stock_quantity, reorder_level, "
                       "barcode, is_active, tax_rate_bp FROM products WHERE is_active = 1 ORDER BY name ASC",
                       -1, &all, nullptr);
    const double byName = bestOf(5, [&] {
        while (sqlite3_step(all) == SQLITE_ROW) {
            sink += sqlite3_column_int(all, 0) + sqlite3_column_int64(all, 3) + sqlite3_column_int64(all, 4)
                + sqlite3_column_int(all, 6) + sqlite3_column_int(all, 7) + sqlite3_column_int(all, 9)
                + sqlite3_column_int(all, 10) + sqlite3_column_double(all, 5);
            sink += sqlite3_column_bytes(all, 1) + sqlite3_column_bytes(all, 2) + sqlite3_column_bytes(all, 8);
            sink += sqlite3_column_text(all, 1)[0];
        }
        sqlite3_reset(all);
    });
    sqlite3_finalize(all);
    printFigure("full stock cache refresh", refresh, "C-API all columns, name order", byName);
    // The fill starts each name with "Product", so another answer means the cache no longer holds
    // this id.
    BenchTiming::expect(monitor.getInventoryInfo(ids.front()).productName.startsWith(QLatin1String("Product")),
                        "the refreshed cache lost a product");
    std::printf("scan to cart within 3x of the C-API lookup: %s (%d added, %lld read)\n", scansOk ? "yes" : "NO",
                added, static_cast<long long>(rawSink));

    std::printf("\n(%d found, %d sellable, %lld read)\n", found, sellable, static_cast<long long>(sink));
    std::printf("canSell within 1.5x of the stock SELECT: %s\n", canSellOk ? "yes" : "NO");
    std::printf("cache refresh within 2x of the C-API baseline: %s\n", refreshOk ? "yes" : "NO");
    BenchTiming::expect(usesIndex, "the barcode lookup does not use the unique index");
    // The three goals are passed in here; failed checks were recorded along the way through
    // expect.
    return BenchTiming::exitCode(canSellOk && scansOk && refreshOk);
}
