// The product grid over a 50,000-product catalogue: a refresh of an
// unchanged catalogue (syncProducts) beside reading the same rows from the
// database, the panel's 10-second refresh measured as the longest time the
// GUI thread's event loop stood still while it ran, and the search proxy's
// re-filter per keystroke. Exits with 1 when syncProducts takes more than
// 1.5 times the read, the unchanged refresh blocks the window 50 ms or more,
// or a keystroke takes 50 ms or more.
#include "benchtiming.h"

#include "app/productspanel.h"
#include "data/database.h"
#include "data/productrepository.h"
#include "selling/cartservice.h"
#include "selling/inventorymanager.h"
#include "selling/productgridmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kProducts = 50000;

bool fillProducts(Database& db)
{
    for (int aisle = 0; aisle < 40; ++aisle) {
        if (!db.products()->ensureCategory(QStringLiteral("Aisle %1").arg(aisle)))
            return false;
    }
    QSqlDatabase c = db.connection();
    if (!c.transaction())
        return false;
    QSqlQuery q(c);
    q.prepare(QStringLiteral("INSERT INTO products (name, category, price, cost_price, stock_quantity, barcode) "
                             "VALUES (?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < kProducts; ++i) {
        q.addBindValue(QStringLiteral("Item %1 %2").arg(i).arg(i % 2 ? QStringLiteral("Soap") : QStringLiteral("Tea")));
        q.addBindValue(QStringLiteral("Aisle %1").arg(i % 40));
        q.addBindValue(1000 + i % 700);
        q.addBindValue(800);
        q.addBindValue(i % 90);
        q.addBindValue(QStringLiteral("7%1").arg(i, 11, 10, QLatin1Char('0')));
        if (!q.exec()) {
            std::fprintf(stderr, "insert failed: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return c.commit();
}

// The longest stretch in milliseconds that the event loop did not turn
// while one quiet refresh of the panel ran from its start to its end.
double longestStall(ProductsPanel& panel)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    QEventLoop loop;
    QObject::connect(&panel, &ProductsPanel::productGridSynced, &loop, [&] {
        // A few more ticks, so a stall right after the refresh is seen too.
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
    });
    clock.start();
    ticker.start();
    QTimer::singleShot(20, &panel, [&] {
        // The refresh starts from the event loop, as its timer starts it.
        longest = 0;
        last = clock.nsecsElapsed();
        panel.syncProductGrid();
    });
    loop.exec();
    return longest / 1e6;
}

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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qSetMessagePattern(QStringLiteral("%{if-debug}%{endif}%{if-warning}%{message}%{endif}"));
    QTemporaryDir dir;
    Database db;
    db.configureForTesting(dir.path() + QStringLiteral("/grid.db"));
    if (!db.initialize(false) || !fillProducts(db)) {
        std::fprintf(stderr, "could not build the catalogue: %s\n", qPrintable(db.getLastError()));
        return 2;
    }
    ProductRepository* repo = db.products();
    QList<Product> catalogue = repo->getAllProducts();
    std::printf("catalogue: %lld products\n\n", static_cast<long long>(catalogue.size()));
    BenchTiming::expect(catalogue.size() == kProducts, "the catalogue read did not return every product");

    const double read = bestOf(5, [&] { catalogue = repo->getAllProducts(); });
    ProductGridModel model;
    model.setProducts(catalogue);
    const double sync = bestOf(5, [&] { model.syncProducts(catalogue); });
    const double ratio = sync / read;
    std::printf("%-40s %9.3f ms   baseline (getAllProducts) %9.3f ms   ratio %.2f (goal <= 1.50)\n",
                "syncProducts of an unchanged catalogue", sync, read, ratio);

    InventoryManager inventory(db);
    CartService carts;
    ProductsPanel panel(db, &inventory, &carts);
    panel.resize(900, 700);
    panel.loadProducts();
    panel.show();
    QApplication::processEvents();
    double stall = 0.0;
    double stallSum = 0.0;
    constexpr int kRefreshes = 5;
    for (int i = 0; i < kRefreshes; ++i) {
        const double ms = longestStall(panel);
        stall = std::max(stall, ms);
        stallSum += ms;
    }
    std::printf("%-40s %9.3f ms worst, %.3f ms mean over %d refreshes (goal < 50 ms)\n",
                "refresh of an unchanged catalogue", stall, stallSum / kRefreshes, kRefreshes);
    // For comparison: one card's stock changed since the last refresh.
    QSqlQuery other(db.connection());
    other.exec(QStringLiteral("UPDATE products SET stock_quantity = stock_quantity + 1 WHERE id = 777"));
    std::printf("%-40s %9.3f ms\n", "refresh after one stock change", longestStall(panel));
    std::printf("%-40s %9.3f ms (the refresh read rows on the GUI thread before)\n\n",
                "blocking read of the rows, for reference", read);

    ProductFilterProxy proxy;
    proxy.setSourceModel(&model);
    const QString typed = QStringLiteral("item 4321 tea");
    double worst = 0.0;
    double sum = 0.0;
    int shown = proxy.rowCount();
    for (int n = 1; n <= typed.size(); ++n) {
        const QString text = typed.left(n);
        // rowCount() makes the proxy build its mapping, as a showing view does.
        const double ms = bestOf(3, [&] {
            proxy.setSearchText(text);
            shown = proxy.rowCount();
        });
        worst = std::max(worst, ms);
        sum += ms;
    }
    proxy.setCategory(QStringLiteral("Aisle 7"));
    const double category = bestOf(3, [&] {
        proxy.setSearchText(QStringLiteral("soap"));
        shown = proxy.rowCount();
    });
    std::printf("%-40s %9.3f ms worst, %.3f ms mean over %lld keystrokes (goal < 50 ms)\n", "search keystroke",
                worst, sum / typed.size(), static_cast<long long>(typed.size()));
    std::printf("%-40s %9.3f ms (%d shown)\n", "search within a category", category, shown);

    const bool ok = ratio <= 1.5 && stall < 50.0 && worst < 50.0;
    std::printf("\n%s\n", ok ? "goals met" : "GOALS MISSED");
    return BenchTiming::exitCode(ok);
}
