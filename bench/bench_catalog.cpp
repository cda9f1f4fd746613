// A catalogue of 50,000 products: barcode lookup, canSell and a full refresh
// of the stock cache, each printed beside a plain-SQL baseline of the same
// work with the ratio. Exits with 1 when the barcode lookup does not use the
// unique index or the cache refresh takes more than twice its baseline.
#include "data/database.h"
#include "data/productrepository.h"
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

constexpr int kProducts = 50000;
constexpr int kLookups = 20000;

QString barcodeOf(int n)
{
    return QStringLiteral("600%1").arg(n, 9, 10, QLatin1Char('0'));
}

bool fillCatalogue(Database& db)
{
    QSqlDatabase c = db.connection();
    if (!db.products()->ensureCategory(QStringLiteral("General")) || !c.transaction())
        return false;
    QSqlQuery q(c);
    q.prepare(QStringLiteral("INSERT INTO products (name, category, price, cost_price, profit_margin, stock_quantity, "
                             "reorder_level, barcode) VALUES (?, 'General', ?, ?, 25, ?, 20, ?)"));
    QRandomGenerator rng(7);
    for (int i = 0; i < kProducts; ++i) {
        q.addBindValue(QStringLiteral("Product %1").arg(rng.bounded(1000000), 7, 10, QLatin1Char('0')));
        q.addBindValue(1250);
        q.addBindValue(1000);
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
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

void printFigure(const char* what, double ms, const char* baselineName, double baselineMs)
{
    std::printf("%-34s %10.3f ms   baseline (%s) %10.3f ms   ratio %.2f\n", what, ms, baselineName, baselineMs,
                ms / baselineMs);
}

void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
    plan.addBindValue(barcodeOf(1));
    plan.exec();
    bool usesIndex = false;
    std::printf("query plan of the barcode lookup:\n");
    while (plan.next()) {
        const QString detail = plan.value(3).toString();
        std::printf("  %s\n", qPrintable(detail));
        usesIndex = usesIndex || (detail.contains(QLatin1String("USING INDEX")) && detail.contains(QLatin1String("barcode=?")));
    }
    std::printf("  uses the unique barcode index: %s\n\n", usesIndex ? "yes" : "NO");

    std::vector<QString> codes;
    QRandomGenerator rng(11);
    for (int i = 0; i < kLookups; ++i)
        codes.push_back(barcodeOf(rng.bounded(kProducts)));

    int found = 0;
    const double lookup = bestOf(3, [&] {
        for (const QString& code : codes)
            found += repo->getProductByBarcode(code).id > 0;
    });
    // Baseline: the same statement prepared once, first column only.
    QSqlQuery raw(db.connection());
    raw.prepare(QStringLiteral("SELECT id, name, category, price, cost_price, profit_margin, stock_quantity, "
                               "reorder_level, barcode, is_active, tax_rate_bp FROM products WHERE barcode = ?"));
    const double lookupBase = bestOf(3, [&] {
        for (const QString& code : codes) {
            raw.addBindValue(code);
            raw.exec();
            found += raw.next();
        }
    });
    printFigure(qPrintable(QStringLiteral("%1 barcode lookups").arg(kLookups)), lookup, "same SELECT, prepared once",
                lookupBase);

    InventoryManager monitor(db);
    std::vector<int> ids;
    for (int i = 0; i < kLookups; ++i)
        ids.push_back(1 + rng.bounded(kProducts));
    int sellable = 0;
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
            sellable += stock.next() && stock.value(0).toInt() >= 5;
        }
    });
    printFigure(qPrintable(QStringLiteral("%1 canSell (cached)").arg(kLookups)), canSell, "stock SELECT by id",
                canSellBase);

    // A full check reloads the whole cache; the baseline reads the same rows.
    const double refresh = bestOf(5, [&] {
        QMetaObject::invokeMethod(&monitor, "checkAllInventoryLevels", Qt::DirectConnection);
    });
    qint64 sink = 0;
    const double refreshBase = bestOf(5, [&] {
        QSqlQuery q(db.connection());
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT id, name, category, price, cost_price, profit_margin, stock_quantity, "
                              "reorder_level, barcode, is_active, tax_rate_bp FROM products WHERE is_active = 1 "
                              "ORDER BY name ASC"));
        while (q.next())
            for (int c = 0; c < 11; ++c)
                sink += q.value(c).toString().size();
    });
    printFigure("full stock cache refresh", refresh, "plain SELECT of the rows", refreshBase);

    std::printf("\n(%d found, %d sellable, %lld read)\n", found, sellable, static_cast<long long>(sink));
    const bool refreshOk = refresh <= 2.0 * refreshBase;
    std::printf("cache refresh within 2x of its baseline: %s\n", refreshOk ? "yes" : "NO");
    return usesIndex && refreshOk ? 0 : 1;
}
