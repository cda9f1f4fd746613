// The inventory window over a 50,000-product catalogue: opening it beside
// reading the rows, a search keystroke, Save All of 100 edited rows beside
// the same updates through the raw SQLite C API, a bulk restock of 1,000
// products (how often the grid reloads), the import of 50,000 lines beside
// the same inserts through the C API, and the memory of the open window and
// of a 50,000-product export, and a sale at the till with the window open
// beside the same sale with it closed. Each line prints its goal and "ok",
// "SLOW" when the goal is missed or "FAILED" when the measured work was
// refused; exits with 1 when a goal is missed or work failed.
#include "access/passwordhasher.h"
#include "access/usermanager.h"
#include "backoffice/inventoryalerts.h"
#include "backoffice/inventorydialog.h"
#include "backoffice/inventorygrid.h"
#include "backoffice/inventoryoverview.h"
#include "backoffice/inventorytransfer.h"
#include "data/database.h"
#include "data/productrepository.h"
#include "rawsqlite.h"
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "selling/barcodescan.h"
#include "selling/cartservice.h"
#include "selling/carttotals.h"
#include "selling/checkoutservice.h"
#include "selling/inventorymanager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The size of the catalogue and also the number of lines in the import file. Other numbers lean on
// it: Save All edits rows up to 2000 + 99 * 400 = 41600 and the till sells products from index
// 20000 on, so a much smaller value would leave those steps without their products.
constexpr int kProducts = 50000;
// Products below this index get a stock of 5 to 14, under the reorder level of 20 that the insert
// writes; the others get 50 to 89.
constexpr int kLowProducts = 1000;

// Returns false on the first category or row that fails, and main then stops with exit code 2, so
// no figure is taken on a partly filled catalogue.
bool fillProducts(Database& db)
{
    // The same forty names come back as i % 40 in the product rows, in the import file and in the
    // C API import, so these must change together.
    for (int aisle = 0; aisle < 40; ++aisle)
        if (!db.products()->ensureCategory(QStringLiteral("Aisle %1").arg(aisle)))
            return false;
    QSqlDatabase c = db.connection();
    // One transaction holds the 50,000 inserts. Without it SQLite would commit each row by itself,
    // and building the catalogue would take far longer.
    if (!c.transaction())
        return false;
    QSqlQuery q(c);
    q.prepare(QStringLiteral("INSERT INTO products (name, category, price, cost_price, profit_margin, "
                             "stock_quantity, reorder_level, barcode) VALUES (?, ?, ?, ?, 25, ?, 20, ?)"));
    for (int i = 0; i < kProducts; ++i) {
        // Values are bound by position, so the calls must keep the order of the question marks;
        // after exec() the next addBindValue() starts at the first one again. Even indexes become
        // Tea and odd ones Soap, as in "Item 0 Tea" and "Item 1 Soap".
        q.addBindValue(QStringLiteral("Item %1 %2").arg(i).arg(i % 2 ? QStringLiteral("Soap") : QStringLiteral("Tea")));
        q.addBindValue(QStringLiteral("Aisle %1").arg(i % 40));
        // Price, cost and margin agree with each other: 800 plus the 25 percent in the statement
        // is 1000.
        q.addBindValue(1000);
        q.addBindValue(800);
        // The first thousand are low on stock, the rest healthy.
        q.addBindValue(i < kLowProducts ? 5 + i % 10 : 50 + i % 40);
        // A 7 and the index padded to eleven digits: index 20000 gives 700000020000. The till
        // rounds build the same string to find a product again, while imported barcodes begin with
        // 9 and so cannot collide with these.
        q.addBindValue(QStringLiteral("7%1").arg(i, 11, 10, QLatin1Char('0')));
        if (!q.exec()) {
            std::fprintf(stderr, "insert failed: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return c.commit();
}

// Keeps the shortest run, since other work on the machine can only add time to a run. With runs at
// 0 it would return the huge starting value.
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

// The first column of the first row as a number, or -1 when the query fails or gives no row. No
// real count is -1, so a failed query cannot pass the comparison after the restock.
int countOf(Database& db, const char* sql)
{
    QSqlQuery q(db.connection());
    return q.exec(QString::fromLatin1(sql)) && q.next() ? q.value(0).toInt() : -1;
}

// Times a single run in milliseconds with fractions. Calls can be nested, as the search step does
// to time the model inside the whole keystroke.
double msOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// Resident and peak memory of this process in MiB.
double memoryMiB(const char* key)
{
    // Linux only: where this file cannot be opened the result is 0, and the memory figures print
    // as zero.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // A line looks like "VmRSS:   204800 kB". The key is cut off, the blanks are trimmed and the
    // first word is divided by 1024, which gives 200 MiB here.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// A failure outranks the goal, because refused work is often quick and would otherwise read as
// "ok". This only picks the word to print; the callers put the same conditions into their overall
// result themselves.
const char* verdict(bool met, bool failed = false)
{
    return failed ? "FAILED" : met ? "ok" : "SLOW";
}

QString importFile(int lines, int offset)
{
    QString text = QStringLiteral("Name,Category,Cost,Profit %,Stock,Barcode\r\n");
    text.reserve(lines * 48);
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("\"Imported %1, box\",Aisle %2,%3.25,25,%4,9%5\r\n")
                    .arg(i)
                    .arg(i % 40)
                    .arg(10 + i % 90)
                    .arg(i % 30)
                    .arg(offset + i, 11, 10, QLatin1Char('0'));
    return text;
}

} // namespace

// The steps share one database and one window, so their order matters: the restock relies on the
// low products being untouched, the sale rounds delete the window, and the import runs after that
// with no window listening.
int main(int argc, char** argv)
{
    // Set before QApplication is built, because that is when Qt loads its platform plugin. A value
    // already in the environment wins, so the run can also be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qSetMessagePattern(QStringLiteral("%{if-debug}%{endif}%{if-warning}%{message}%{endif}"));
    QTemporaryDir dir;
    // The till's own default connection on a file in the scratch folder, so
    // the sign-in and the activity log see the same database.
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    // Qt builds its per-application data paths from these two names, so they are set before the
    // database is opened.
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOSBench"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOSBench"));
    Database db;
    if (!db.initialize(true) || !fillProducts(db)) {
        std::fprintf(stderr, "could not build the catalogue: %s\n", qPrintable(db.getLastError()));
        return 2;
    }
    // An Admin signed in, so the window's writes are allowed.
    QSqlQuery account(db.connection());
    // The row is written straight into the table with a hashed password, so that the login below
    // can check the plain one against it. Neither a failed insert nor a failed login ends the run;
    // the steps that write check their own results.
    account.prepare(QStringLiteral("INSERT INTO users (username, password_hash, full_name, email, role, is_active, "
                                   "created_by) VALUES ('bench', ?, 'Bench', 'bench@shop.example', 'Admin', 1, 'bench')"));
    account.addBindValue(PasswordHasher::hash(QStringLiteral("Bench-pass1")));
    if (!account.exec())
        std::fprintf(stderr, "account: %s\n", qPrintable(account.lastError().text()));
    if (!UserManager::instance()->login(QStringLiteral("bench"), QStringLiteral("Bench-pass1")))
        std::fprintf(stderr, "sign-in failed; writes will be refused\n");
    // The C API baseline opens this same file on a connection of its own, so both sides work on
    // the same tables and indexes.
    const QString file = db.databasePath();
    ProductRepository* repo = db.products();
    InventoryManager inventory(db);
    std::printf("catalogue: %d products\n\n", kProducts);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool ok = true;

    // Opening the window.
    const double read = bestOf(3, [&] { repo->getAllProducts(); });
    // Read after the catalogue has been loaded three times, so memory the process kept from those
    // reads counts as "before" and not as the window's.
    const double rssBefore = memoryMiB("VmRSS:");
    double open = 1e300;
    for (int i = 0; i < 3; ++i) {
        auto* w = new InventoryDialog(db, &inventory);
        // The timed part closes one window and opens the next, so the cost of tearing down is
        // included. show() only queues work; processEvents() runs the first layout and paint, and
        // without it the figure would leave them out.
        open = std::min(open, msOf([&] {
            delete w;
            w = new InventoryDialog(db, &inventory);
            w->show();
            QApplication::processEvents();
        }));
        delete w;
    }
    // This window stays open through the search, the save, the restock and the first round of
    // sales. The model pointers taken from it below must not be used after the sale rounds delete
    // it.
    auto* window = new InventoryDialog(db, &inventory);
    window->show();
    QApplication::processEvents();
    const double rssOpen = memoryMiB("VmRSS:");
    const double openRatio = open / read;
    ok = ok && openRatio <= 3.0;
    std::printf("%-44s %9.1f ms   baseline (getAllProducts) %8.1f ms   ratio %.2f (goal <= 3) %s\n",
                "open the window and show the grid", open, read, openRatio, verdict(openRatio <= 3.0));
    std::printf("%-44s %9.1f MiB resident (%.1f MiB before)\n", "memory with the window open", rssOpen, rssBefore);

    // A search keystroke in the overview, the view repainting.
    InventoryOverviewModel* overview = window->overviewModel();
    const QString typed = QStringLiteral("item 4321 tea");
    double worst = 0;
    // Types the text one character at a time: "i", "it", "ite" and so on up to all 13 characters,
    // each prefix measured as one keystroke.
    for (int n = 1; n <= typed.size(); ++n) {
        double model = 0;
        // The outer time covers the model, the list update and the repaint, and it alone is held
        // against the goal. The inner one is kept for the detail line, which is printed after the
        // clock has stopped.
        const double all = msOf([&] {
            model = msOf([&] { overview->setSearchText(typed.left(n)); });
            window->updateProductsList();
            QApplication::processEvents();
        });
        if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
            std::printf("  keystroke %d: %.1f ms (model %.1f ms)\n", n, all, model);
        worst = std::max(worst, all);
    }
    const double clear = msOf([&] {
        overview->setSearchText(QString());
        window->updateProductsList();
        QApplication::processEvents();
    });
    // The goal is on the worst case and not on a median, so one slow keystroke, or a slow clear,
    // is enough to miss it.
    worst = std::max(worst, clear);
    ok = ok && worst < 50.0;
    std::printf("%-44s %9.1f ms worst over %lld keystrokes and the clear (goal < 50 ms) %s\n", "search keystroke",
                worst, static_cast<long long>(typed.size()), verdict(worst < 50.0));

    // Save All of 100 edited rows beside the same updates through the C API.
    InventoryGridModel* grid = window->gridModel();
    Raw raw(file);
    // Prepared once, outside the timing, and reused for the five runs, so the baseline pays for
    // running the update and not for compiling it.
    sqlite3_stmt* update = raw.prepare("UPDATE products SET name = ?, reorder_level = ? WHERE id = ?");
    std::vector<double> saves;
    std::vector<double> raws;
    bool saveFailed = false;
    for (int run = 0; run < 5; ++run) {
        for (int k = 0; k < 100; ++k) {
            // Rows 2000, 2400 and so on to 41600. They lie 400 apart, so the edits are spread over
            // the table. The baseline takes ids from 2001 in the same steps, as ids count from 1
            // in a fresh table.
            const int row = 2000 + k * 400;
            // The run number is part of both values, so each run writes something new: run 0 sets
            // the reorder level to 21 and run 4 to 25. Repeating the same values could leave the
            // save with nothing to do.
            grid->setData(grid->index(row, InventoryGrid::Name), QStringLiteral("Edited %1 %2").arg(run).arg(k));
            grid->setData(grid->index(row, InventoryGrid::Reorder), QString::number(21 + run));
        }
        saves.push_back(msOf([&] {
            const InventorySaveOutcome out = saveInventoryGrid(db, *grid);
            // A save that stores fewer rows would also be faster, so the count is checked and a
            // shortfall turns the line to FAILED whatever the ratio says.
            if (out.saved != 100) {
                saveFailed = true;
                std::fprintf(stderr, "saved %d of 100\n", out.saved);
            }
        }));
        raws.push_back(msOf([&] {
            // The hundred updates share one commit. Committing each by itself would slow the
            // baseline and flatter the ratio.
            raw.exec("BEGIN");
            for (int k = 0; k < 100; ++k) {
                const QByteArray name = QStringLiteral("Raw %1 %2").arg(run).arg(k).toUtf8();
                bindText(update, 1, name);
                sqlite3_bind_int(update, 2, 21 + run);
                sqlite3_bind_int(update, 3, 2001 + k * 400);
                sqlite3_step(update);
                // A statement that has been stepped must be reset before new values can be bound
                // to it.
                sqlite3_reset(update);
            }
            raw.exec("COMMIT");
        }));
    }
    const double saveRatio = median(saves) / median(raws);
    ok = ok && saveRatio <= 3.0 && !saveFailed;
    std::printf("%-44s %9.2f ms   baseline (C API) %8.2f ms   ratio %.2f (goal <= 3) %s\n",
                "Save All of 100 edited rows", median(saves), median(raws), saveRatio,
                verdict(saveRatio <= 3.0, saveFailed));

    // Bulk restock of the thousand low products through the window's action.
    const int listed = int(selectInventoryAlerts(repo->getAllProducts()).size());
    // Created after the searches and saves, so the only resets it records are those that happen
    // from here on.
    QSignalSpy resets(grid, &QAbstractItemModel::modelReset);
    QTimer answer;
    // The restock asks for a quantity in a modal dialog, which holds the call in an event loop of
    // its own. This timer keeps firing in that loop, finds the dialog, enters 40 and accepts it. A
    // dialog of another type is not answered and would keep the call waiting.
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            input->setIntValue(40);
            input->accept();
        }
    });
    answer.start();
    const double restock = msOf([&] { window->onBulkRestockClicked(); });
    answer.stop();
    // Expects one adjustment row of 40 for each listed product, so the number must match the one
    // typed into the dialog.
    const bool restocked = countOf(db, "SELECT COUNT(*) FROM stock_adjustments WHERE change_qty = 40") == listed;
    ok = ok && resets.size() == 1 && restocked;
    std::printf("%-44s %9.1f ms for %d products, grid reloaded %lld time(s) (goal 1) %s\n", "bulk restock", restock,
                listed, static_cast<long long>(resets.size()), verdict(resets.size() == 1, !restocked));

    // A sale at the till, one line, with the window open beside the same
    // sale with it closed: the window must not slow the till down.
    {
        applyMoneyFormat(BusinessSettings{});
        OperatorContext cashier{QStringLiteral("bench"), QStringLiteral("Bench Cashier"),
                                [](const QString& action, const QString& details) {
                                    UserManager::instance()->logUserAction(action, details);
                                }};
        CheckoutService checkout(db, &inventory, nullptr, cashier);
        CartService carts;
        int failedSales = 0;
        // Each sale takes the next product, so none sells out: 5 rounds of 18 sales use indexes
        // 20000 to 20089, each with a stock of at least 50.
        int next = 20000;
        // One whole sale: empty the cart, scan, total, pay the exact amount in cash. The closing
        // processEvents() belongs to the timed work, so whatever an open window does at once in
        // answer to the sale is charged to that sale.
        const auto sell = [&] {
            carts.clearCurrent();
            const QString code = QStringLiteral("7%1").arg(next++, 11, 10, QLatin1Char('0'));
            if (addBarcodeToCart(code, db, inventory, carts).status != BarcodeAddResult::Added) {
                ++failedSales;
                return;
            }
            const Cart& cart = *carts.current();
            const CartTotals totals = computeCartTotals(cart.taxInputs(), 0, BusinessSettings{});
            const QList<SalePayment> cash{{QStringLiteral("Cash"), totals.total, QString()}};
            failedSales += !checkout.finalizeSale(cart, totals, QStringLiteral("Cash"), QString(), totals.total, 0, 0, 0,
                                                  cash, QString(), QString())
                                .ok;
            QApplication::processEvents();
        };
        // Rounds of sales with the window open and closed in turn, so a
        // busy machine weighs on both sides alike.
        constexpr int kRounds = 5;
        constexpr int kSalesPerRound = 9;
        // Hides the opening time of the same name from further up, which has already been printed.
        std::vector<double> open;
        std::vector<double> closed;
        for (int round = 0; round < kRounds; ++round) {
            // The first round uses the window that is still open from the steps above; later
            // rounds build a new one. Building and waiting happen outside the timed sales.
            if (!window) {
                window = new InventoryDialog(db, &inventory);
                window->show();
                // Open as the clerk left it: shown and idle, its first
                // layout and paint done before the till sells.
                QTest::qWait(400);
            }
            for (int i = 0; i < kSalesPerRound; ++i)
                open.push_back(msOf(sell));
            // The run of sales is followed by one refresh of the window's
            // alerts and analytics once the till is idle again.
            QTest::qWait(400);
            // The pointer is cleared so that the next round knows to open a window again, and the
            // events left by the closing are handled before the next sale is timed. After the last
            // round no window is left.
            delete window;
            window = nullptr;
            QApplication::processEvents();
            for (int i = 0; i < kSalesPerRound; ++i)
                closed.push_back(msOf(sell));
        }
        const double saleRatio = median(open) / median(closed);
        const bool met = saleRatio <= 1.2;
        ok = ok && met && failedSales == 0;
        std::printf("%-44s %9.2f ms   baseline (window closed) %8.2f ms   ratio %.2f (goal <= 1.2) %s\n",
                    "a sale at the till, inventory window open", median(open), median(closed), saleRatio,
                    verdict(met, failedSales > 0));
    }

    // Import of 50,000 lines beside the same inserts through the C API:
    // three rounds in turn, each side starting from the same catalogue (the
    // rows a side added are deleted before the next side runs).
    const QString text = importFile(kProducts, 0);
    // Marks where the catalogue ends. New rows get higher ids, so removeAdded can tell what an
    // import added. COALESCE turns the NULL that MAX gives on an empty table into 0.
    const int lastProduct = countOf(db, "SELECT MAX(id) FROM products");
    const int lastAdjustment = countOf(db, "SELECT COALESCE(MAX(id), 0) FROM stock_adjustments");
    // Adjustments name their product by id, so they are deleted before the products. If the first
    // statement fails, the second is not tried and the result is false.
    const auto removeAdded = [&] {
        QSqlQuery q(db.connection());
        const bool removed = q.exec(QStringLiteral("DELETE FROM stock_adjustments WHERE id > %1").arg(lastAdjustment))
                             && q.exec(QStringLiteral("DELETE FROM products WHERE id > %1").arg(lastProduct));
        if (!removed)
            std::fprintf(stderr, "import: could not remove the added rows: %s\n", qPrintable(q.lastError().text()));
        return removed;
    };
    sqlite3_stmt* category = raw.prepare("INSERT OR IGNORE INTO categories (name) VALUES (?)");
    sqlite3_stmt* product = raw.prepare(
        "INSERT INTO products (name, category, cost_price, profit_margin, price, stock_quantity, reorder_level, "
        "barcode, tax_rate_bp) VALUES (?, ?, ?, 25, ?, 0, 20, ?, NULL)");
    sqlite3_stmt* stock = raw.prepare("UPDATE products SET stock_quantity = ? WHERE id = ? AND stock_quantity = 0");
    sqlite3_stmt* log = raw.prepare("INSERT INTO stock_adjustments (product_id, product_name, change_qty, old_qty, "
                                    "new_qty, reason, adjusted_by) VALUES (?, ?, ?, 0, ?, 'Imported', 'bench')");
    int rawFailures = 0;
    // A statement that returns no rows ends with SQLITE_DONE; any other code counts as one
    // failure. The reset follows in both cases, so the statement can be bound again.
    const auto step = [&rawFailures](sqlite3_stmt* s) {
        rawFailures += sqlite3_step(s) != SQLITE_DONE;
        sqlite3_reset(s);
    };
    const auto rawInsert = [&] {
        raw.exec("BEGIN");
        for (int i = 0; i < kProducts; ++i) {
            const QByteArray cat = QStringLiteral("Aisle %1").arg(i % 40).toUtf8();
            const QByteArray name = QStringLiteral("Imported %1, box").arg(i).toUtf8();
            const QByteArray code = QStringLiteral("9%1").arg(i, 11, 10, QLatin1Char('0')).toUtf8();
            // Cost in cents, equal to the decimal in the import file: for i = 5 it is 15 * 100 +
            // 25 = 1525, there written as 15.25. The price below adds 25 percent in whole numbers,
            // 1525 * 125 / 100 = 1906, dropping the fraction.
            const int cost = (10 + i % 90) * 100 + 25;
            const int qty = i % 30;
            bindText(category, 1, cat);
            step(category);
            bindText(product, 1, name);
            bindText(product, 2, cat);
            sqlite3_bind_int(product, 3, cost);
            sqlite3_bind_int(product, 4, cost * 125 / 100);
            bindText(product, 5, code);
            step(product);
            // Every thirtieth line has a quantity of 0 and gets neither a stock update nor a log
            // row.
            if (qty != 0) {
                // Must be read right after the product insert: the log insert below would replace
                // it with the id of its own row.
                const sqlite3_int64 id = sqlite3_last_insert_rowid(raw.handle());
                sqlite3_bind_int(stock, 1, qty);
                sqlite3_bind_int64(stock, 2, id);
                step(stock);
                sqlite3_bind_int64(log, 1, id);
                bindText(log, 2, name);
                sqlite3_bind_int(log, 3, qty);
                sqlite3_bind_int(log, 4, qty);
                step(log);
            }
        }
        // Called directly and not through raw.exec, so that a refused commit is counted among the
        // failures.
        rawFailures += sqlite3_exec(raw.handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK;
    };
    std::vector<double> parseRuns;
    std::vector<double> importRuns;
    std::vector<double> rawRuns;
    bool importFailed = false;
    for (int round = 0; round < 3; ++round) {
        ImportPlan plan;
        ImportResult imported;
        const double parseMs = msOf([&] { plan = parseInventoryCsv(text); });
        parseRuns.push_back(parseMs);
        // Parsing is part of what a user waits for, so its time is added to the import before the
        // ratio is taken; it is also kept apart for a line of its own.
        importRuns.push_back(parseMs + msOf([&] { imported = importInventory(db, plan, QStringLiteral("bench")); }));
        if (imported.imported != kProducts || !imported.fatal.isEmpty()) {
            importFailed = true;
            std::fprintf(stderr, "import: %d imported %s %s\n", imported.imported, qPrintable(imported.fatal),
                         qPrintable(imported.details.value(0)));
        }
        // The removal stands first in the condition so that it runs even when a failure is already
        // recorded. The other way round, || would skip it and the next side would start with
        // leftover rows.
        importFailed = !removeAdded() || importFailed;
        rawRuns.push_back(msOf(rawInsert));
        importFailed = !removeAdded() || importFailed;
    }
    // A baseline with failed statements did less work than it should have, so its time says
    // nothing and the line is marked FAILED as well.
    importFailed = importFailed || rawFailures > 0;
    if (rawFailures > 0)
        std::fprintf(stderr, "import baseline: %d statements failed\n", rawFailures);
    const double importRatio = median(importRuns) / median(rawRuns);
    ok = ok && importRatio <= 3.0 && !importFailed;
    std::printf("%-44s %9.1f ms of it reading and checking the file (median of three)\n", "import: parse",
                median(parseRuns));
    std::printf("%-44s %9.1f ms   baseline (C API) %8.1f ms   ratio %.2f (goal <= 3, medians of three) %s\n",
                "import of 50,000 lines", median(importRuns), median(rawRuns), importRatio,
                verdict(importRatio <= 3.0, importFailed));

    // Export of the catalogue: the memory stays flat.
    QApplication::processEvents();
    const double rssExport = memoryMiB("VmRSS:");
    QString error;
    const QString csv = dir.path() + QStringLiteral("/export.csv");
    const double exportMs = msOf([&] {
        if (!exportInventoryCsv(db, csv, &error))
            BenchTiming::expect(false, qPrintable(QStringLiteral("export failed: ") + error));
    });
    const double rssAfter = memoryMiB("VmRSS:");
    const double fileMiB = QFile(csv).size() / 1048576.0;
    // Growth must stay under half the size of the written file: with a 4 MiB file, less than 2
    // MiB. An export that held the whole text in memory would go past that.
    const bool flat = (rssAfter - rssExport) < fileMiB / 2;
    ok = ok && flat && error.isEmpty();
    std::printf("%-44s %9.1f ms, file %.1f MiB, resident %.1f -> %.1f MiB (goal: growth well under the file) %s\n",
                "export of the catalogue", exportMs, fileMiB, rssExport, rssAfter, verdict(flat, !error.isEmpty()));

    UserManager::instance()->logout();
    std::printf("\n%s\n", ok ? "goals met" : "GOALS MISSED");
    return BenchTiming::exitCode(ok);
}
