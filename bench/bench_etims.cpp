// Tax invoice filing never slows the sale, and the sender's tick stays an
// indexed look-up however long the queue grows. Run alternately in one
// process:
//   - finalizeSale of a 5-line cart with filing on (the invoice row is one
//     more INSERT in the sale's transaction; its body is built later, off
//     the sale's path) against the same checkout with filing off (goal:
//     within 1.2x);
//   - one sender tick over a 10,000-row queue (take the oldest due row, send
//     it through a transport that answers at once, write the outcome back)
//     against the indexed due query alone (goal: within 3x).
//
//   bench_etims [--runs K]
//
// Prints the medians and ratios, each line with its goal and "ok" or "SLOW",
// and exits with 1 when a goal is missed; FAILED when the measured work was
// refused.
#include "rawsqlite.h"
#include "salesfill.h"

#include "access/passwordhasher.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "data/database.h"
#include "etims/etimssender.h"
#include "etims/etimsservice.h"
#include "selling/barcodescan.h"
#include "selling/cartservice.h"
#include "selling/carttotals.h"
#include "selling/checkoutservice.h"
#include "selling/inventorymanager.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

constexpr int kProducts = 5000;
constexpr int kQueueRows = 10000;

void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

bool run(Database& db, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(db.connection());
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// A DigiTax that is never reached: every request fails at once, as when the
// till is offline, so each tick does its whole work without the network.
class Unreachable : public IDigitaxTransport
{
public:
    void post(const QString&, const QByteArray&, Done done) override { done(Reply{0, {}}); }
    void get(const QString&, Done done) override { done(Reply{0, {}}); }
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8() + "/data");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8() + "/config");
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));
    if (!qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        qInstallMessageHandler(quietDebug);
    int runs = 300;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--runs"));
    if (at >= 0 && at + 1 < args.size())
        runs = std::max(1, args.at(at + 1).toInt());

    Database db;
    if (!db.initialize(false)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(db.getLastError()));
        return 2;
    }
    SalesFillOptions fill;
    fill.products = kProducts;
    fill.sales = 0;
    fill.customers = 10;
    const SalesFillResult filled = fillSalesDatabase(db, fill);
    if (!filled.ok || !run(db, QStringLiteral("UPDATE products SET barcode = printf('600%09d', id), "
                                              "stock_quantity = 1000000")))
        return 2;
    const QString password = QStringLiteral("Bench-pass1");
    if (!run(db,
             QStringLiteral("INSERT INTO users (username, password_hash, full_name, email, role, is_active) "
                            "VALUES ('bench', ?, 'Bench Cashier', 'bench@shop.example', 'Cashier', 1)"),
             {PasswordHasher::hash(password)})
        || !UserManager::instance()->login(QStringLiteral("bench"), password))
        return 2;

    BusinessSettings shop;
    shop.country = QStringLiteral("KE");
    shop.taxEnabled = true;
    shop.taxInclusive = true;
    shop.taxRate = 0.16;
    Unreachable offline;
    EtimsService service(db.connection(), [&shop] { return shop; }, nullptr, &offline);
    service.start();
    EtimsConfig config;
    config.enabled = true;
    config.apiKey = QStringLiteral("bench-key");
    service.setConfig(config);
    service.sender()->stop(); // no timer: only the measured ticks send
    EtimsQueue& queue = service.queue();

    InventoryManager inventory(db);
    CartService carts;
    QRandomGenerator random(23);
    OperatorContext cashier{QStringLiteral("bench"), QStringLiteral("Bench Cashier"),
                            [](const QString& action, const QString& details) {
                                UserManager::instance()->logUserAction(action, details);
                            }};
    CheckoutService plain(db, &inventory, nullptr, cashier);
    CheckoutService filing(db, &inventory, nullptr, cashier);
    filing.withinSaleHook = [&service](int saleId, QString* error) { return service.queueWithinSale(saleId, error); };
    filing.saleRecordedHook = [&service](int saleId) { service.saleRecorded(saleId); };

    struct PaidCart
    {
        Cart cart;
        CartTotals totals;
        QList<SalePayment> payments;
    };
    std::vector<PaidCart> sales;
    for (int i = 0; i < 2 * runs; ++i) {
        carts.clearCurrent();
        for (int l = 0; l < 5; ++l)
            addBarcodeToCart(QStringLiteral("600%1").arg(1 + static_cast<int>(random.bounded(kProducts)), 9, 10,
                                                         QLatin1Char('0')),
                             db, inventory, carts);
        PaidCart p;
        p.cart = *carts.current();
        p.totals = computeCartTotals(p.cart.taxInputs(), 0, shop);
        p.payments = {{QStringLiteral("Cash"), p.totals.total, QString()}};
        sales.push_back(p);
    }
    int failed = 0;
    const auto sell = [&](CheckoutService& checkout, const PaidCart& p) {
        failed += !checkout.finalizeSale(p.cart, p.totals, QStringLiteral("Cash"), QString(), p.totals.total, 0, 0,
                                         0, p.payments, QString(), QString())
                       .ok;
    };
    const double saleRatio = compare(
        "finalize a sale, filing on", runs, [&](int i) { sell(filing, sales[2 * i]); },
        [&](int i) { sell(plain, sales[2 * i + 1]); });
    const int queued = service.queue().count(QStringLiteral("pending"));
    if (qEnvironmentVariableIsSet("BENCH_PARTS")) {
        compare("  build the body", runs, [&](int i) { (void)service.mapper().saleBody(1 + i); },
                [&](int) {});
        compare("  insert a row", runs, [&](int i) {
            queue.enqueue(100000 + i, QStringLiteral("sale"), QStringLiteral("x"), "{}", 0, QDateTime::currentDateTimeUtc());
        }, [&](int) {});
    }

    // A queue of 10,000 rows: most waiting for later, a few due now.
    const QDateTime now(QDate(2026, 3, 14), QTime(9, 0), QTimeZone::utc());
    service.sender()->setClock([&now] { return now; });
    run(db, QStringLiteral("DELETE FROM etims_queue"));
    db.connection().transaction();
    for (int i = 1; i <= kQueueRows; ++i) {
        const bool due = i % 10 == 0;
        const QString kind = i % 7 == 0 ? QStringLiteral("credit_note") : QStringLiteral("sale");
        const int id = queue.enqueue(i, kind, QStringLiteral("QP-%1").arg(i), R"({"trader_invoice_number":"x"})",
                                     kind == QLatin1String("credit_note") ? i - 1 : 0,
                                     due ? now.addSecs(-60) : now.addSecs(3600));
        if (i % 3 == 0 && id > 0)
            run(db, QStringLiteral("UPDATE etims_queue SET status = 'accepted' WHERE id = ?"), {id});
    }
    db.connection().commit();
    // The due query on a connection of its own, as the sender has.
    QSqlDatabase dueConnection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-due"));
    dueConnection.setDatabaseName(db.connection().databaseName());
    dueConnection.open();
    EtimsQueue dueQueue(dueConnection);
    // Timed apart, not through compare(): the tick's writes leave the other
    // connection's page cache stale, so its due query is warmed (untimed)
    // before it is timed, and the baseline is the warm indexed query alone.
    std::vector<double> tickTimes, dueTimes;
    for (int i = 0; i < runs; ++i) {
        tickTimes.push_back(microsOf([&] { service.sender()->tick(); }));
        (void)dueQueue.due(now, 1);
        dueTimes.push_back(microsOf([&] { (void)dueQueue.due(now, 1); }));
    }
    const double tickMedian = median(tickTimes), dueMedian = median(dueTimes);
    const double tickRatio = dueMedian > 0 ? tickMedian / dueMedian : 0.0;
    std::printf("%-30s median %10.1f us   baseline %10.1f us   ratio %5.2f\n", "sender tick, 10,000 rows", tickMedian,
                dueMedian, tickRatio);

    // The measured ticks really sent: their rows carry the failed attempts.
    int sent = 0;
    {
        QSqlQuery q(db.connection());
        if (q.exec(QStringLiteral("SELECT COALESCE(SUM(sends), 0) FROM etims_queue")) && q.next())
            sent = q.value(0).toInt();
    }
    UserManager::instance()->logout();
    std::printf("\n(%d sales failed, %d invoices queued)\n", failed, queued);
    const bool saleDone = failed == 0 && queued == runs;
    const bool saleOk = saleDone && saleRatio <= 1.2;
    const bool tickOk = sent > 0 && tickRatio <= 3.0;
    std::printf("finalize a sale with filing on    ratio %5.2f (goal <= 1.2x of filing off) %s\n", saleRatio,
                !saleDone ? "FAILED" : saleOk ? "ok" : "SLOW");
    std::printf("filing sender tick, 10,000 rows   ratio %5.2f (goal <= 3x of its indexed due query) %s\n", tickRatio,
                sent > 0 ? (tickOk ? "ok" : "SLOW") : "FAILED");
    BenchTiming::expect(failed == 0, "a sale was refused or failed");
    BenchTiming::expect(queued == runs, "a sale with filing on was not queued for filing");
    BenchTiming::expect(sent > 0, "the measured ticks sent nothing");
    return BenchTiming::exitCode(saleOk && tickOk);
}
