// A till that dies while selling: a child process (this same program started
// with --sell) sells in a loop and is killed at a random moment, again and
// again. After every kill, before anything else opens the file, every stored
// sale must have its journal entry, its hub mark and its activity row, the
// books must balance and no unit of stock may be lost or doubled.
//
// And a till that dies during its very first start (--first-start): the
// file holds all of the first-run data or none of it, and the next start
// always leaves an account to sign in with.

#include "access/passwordhasher.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "data/customerrepository.h"
#include "data/database.h"
#include "data/productrepository.h"
#include "selling/cartservice.h"
#include "selling/carttotals.h"
#include "selling/checkoutservice.h"
#include "selling/inventorymanager.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <cstdio>

namespace {

// The parent inserts this account and the child signs in with it, so both processes must use the
// same two constants.
const QString kCashier = QStringLiteral("nightshift");
const QString kPassword = QStringLiteral("Crash-pass1");
// One sale takes at most 15 units of a product (5 lines of 3), so the shelves outlast any run. The
// stock check compares against five times this number.
constexpr int kStockEach = 1000000;

// What the seller needs of a product to fill one cart line. A rateBp of -1 means the product row
// has no tax rate of its own (NULL in tax_rate_bp).
struct Shelf
{
    int id = 0;
    QString name;
    Money price = 0;
    Money cost = 0;
    int rateBp = -1;
};

// Reads the products once, before the selling starts. The order by id ties a list index to the
// same product in every child, so a seed picks the same items again.
QList<Shelf> shelves(QSqlDatabase db)
{
    QList<Shelf> list;
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT id, name, price, cost_price, COALESCE(tax_rate_bp, -1) FROM products ORDER BY id"));
    while (q.next())
        list.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toLongLong(), q.value(3).toLongLong(),
                     q.value(4).toInt()});
    return list;
}

// ---- The child: sells until it is killed.

int runSeller(int argc, char* argv[])
{
    // Runs until it is killed. It leaves by itself only on a failure: 3 when the file does not
    // open or the cashier cannot sign in, 4 when a sale is refused.
    QCoreApplication app(argc, argv);
    // Qt puts these two names into its per-application data paths, so they have to match the ones
    // main sets for the test process.
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));
    // The parent forwards this process's stderr to its own, so debug and info messages are dropped
    // and warnings and worse get through. Stdout stays free for the lines the parent reads.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    Database db;
    if (!db.initialize(false)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(db.getLastError()));
        return 3;
    }
    // Signing in comes before the selling because the operator's callback below logs through this
    // same UserManager instance.
    if (!UserManager::instance()->login(kCashier, kPassword)) {
        std::fprintf(stderr, "no cashier\n");
        return 3;
    }
    // The parent added one customer and gave it the credit and points that the payment cases below
    // spend.
    const int customerId = db.customers()->getAllCustomers(false).value(0).id;
    // The loop picks from this list with a draw below its size, so it needs at least one product.
    const QList<Shelf> stock = shelves(db.connection());
    InventoryManager inventory(db);
    OperatorContext op{kCashier, QStringLiteral("Night Shift"), [](const QString& action, const QString& details) {
                           UserManager::instance()->logUserAction(action, details);
                       }};
    CheckoutService checkout(db, &inventory, nullptr, op);
    // The parent expects pending_sync = 1 and an external_ref on every stored sale, which is why
    // the mark is switched on here.
    checkout.markPendingSync = true;
    BusinessSettings vat;
    vat.taxEnabled = true;
    vat.taxRate = 0.16;

    // The parent passes a fresh seed each round, so each child sells a different sequence. Without
    // the argument the seed is 1.
    QRandomGenerator rng(argc > 2 ? QByteArray(argv[2]).toUInt() : 1);
    std::printf("ready\n");
    // Stdout is a pipe here and would be buffered in blocks, so each line is flushed to reach the
    // parent at once.
    std::fflush(stdout);
    for (;;) {
        Cart cart;
        cart.id = 1;
        // One to five lines. The same product can be drawn twice and then stands on two lines of
        // the cart, so its stock is lowered from more than one line.
        const int lines = 1 + int(rng.bounded(5));
        for (int l = 0; l < lines; ++l) {
            const Shelf& s = stock.at(int(rng.bounded(stock.size())));
            CartItem item;
            item.productId = s.id;
            item.productName = s.name;
            item.price = s.price;
            item.costPrice = s.cost;
            item.taxRateBp = s.rateBp;
            item.quantity = 1 + int(rng.bounded(3));
            cart.items.append(item);
        }
        const CartTotals totals = computeCartTotals(cart.taxInputs(), 0, vat);
        const Money total = totals.total;
        QList<SalePayment> payments;
        Money paid = total;
        Money change = 0;
        Money credit = 0;
        int points = 0;
        // The draw is 0 to 3, so default is the fourth case, as likely as the others. Between them
        // the cases cover change, split payments, store credit and points.
        switch (rng.bounded(4)) {
        case 0: // cash from a larger note
            // The payment row holds the total, not the note handed over: a total of 250 with 4000
            // change is paid 4250, and the Cash row says 250.
            change = rng.bounded(5000);
            paid = total + change;
            payments = {{QStringLiteral("Cash"), total, QString()}};
            break;
        case 1: // card and cash
            // The cash part is what the halved card part leaves, so an odd total loses nothing:
            // 251 splits into 125 and 126.
            payments = {{QStringLiteral("Card"), total / 2, QStringLiteral("C-1")},
                        {QStringLiteral("Cash"), total - total / 2, QString()}};
            break;
        case 2: // store credit, mobile money for the rest
            // Credit is capped at the total, so paid cannot go below zero. A total of 300 uses 300
            // credit and leaves a Mobile Money row of 0.
            credit = std::min<Money>(total, 500);
            paid = total - credit;
            payments = {{QStringLiteral("Mobile Money"), paid, QString()}};
            break;
        default: // a few points off, cash for the rest
            // One to five points, each taking 10 off: 3 points on a total of 250 leave 220 to pay.
            // With 5 points on a total of 20 the amount stops at 0 and the payments list stays
            // empty.
            points = 1 + int(rng.bounded(5));
            paid = std::max<Money>(0, total - points * 10);
            if (paid > 0)
                payments = {{QStringLiteral("Cash"), paid, QString()}};
            break;
        }
        const SaleResult r = checkout.finalizeSale(cart, totals, QStringLiteral("Mixed"), QString(), paid, change,
                                                   customerId, credit, payments, QString(), QString(), points);
        if (!r.ok) {
            std::fprintf(stderr, "sale failed: %s\n", qPrintable(r.error));
            return 4;
        }
        // Printed once finalizeSale has reported success, so when the parent reads "sold" at least
        // one sale of this round is complete.
        std::printf("sold %d\n", r.saleId);
        std::fflush(stdout);
    }
}

// The first start of a brand-new till, to its end.
int runFirstStart(int argc, char* argv[])
{
    // Prints "done" and returns 0 once initialize has finished. The parent times one undisturbed
    // run of this and then kills later runs somewhere inside that time.
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Database db;
    if (!db.initialize(true))
        return 3;
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}

// Runs a query that yields one number. A failed query or a missing table gives -1, so a check for
// 0 cannot pass by accident, and the first-start check can tell "no tables yet" from a real count.
qint64 count(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

} // namespace

// Both tests start this same executable as a child and kill it over 32 rounds. The selling test
// keeps one database through all rounds, so damage from an early kill would still show later; the
// first-start test takes a new folder each round.
class TestSaleCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedWhileSellingLosesNothing();
    void killedDuringFirstStartStillLetsTheOwnerIn();
};

// Stocks a shop, then repeats: start a seller, wait for its first sale, kill it, and check the
// whole file with SQL. The checks run over every sale so far, not just those of the last round.
void TestSaleCrash::killedWhileSellingLosesNothing()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    ProductRepository* products = t->products();
    products->ensureCategory(QStringLiteral("Grocery"));
    // The prices reach down to 1, the smallest amount, whose cost of 1 / 2 is 0. The rates mix
    // products without a rate of their own, a zero rate and two different ones, so carts combine
    // them.
    const Money prices[] = {11999, 4550, 250, 78925, 1};
    const int rates[] = {-1, 0, 800, 1600, -1};
    for (int i = 0; i < 5; ++i) {
        Product p;
        p.name = QStringLiteral("Item %1").arg(i + 1);
        p.category = QStringLiteral("Grocery");
        p.price = prices[i];
        p.costPrice = prices[i] / 2;
        p.profitMargin = 100;
        p.stockQuantity = kStockEach;
        p.barcode = QStringLiteral("900%1").arg(i);
        p.taxRateBp = rates[i];
        QVERIFY(products->addProduct(p));
    }
    Customer c;
    c.name = QStringLiteral("Regular");
    QVERIFY(t->customers()->addCustomer(c));
    QSqlQuery setup(db);
    // Large enough not to run out: at 500 credit a sale the credit lasts two million sales, and at
    // 5 points a sale the points last 200,000.
    QVERIFY(setup.exec(QStringLiteral("UPDATE customers SET store_credit = 1000000000, loyalty_points = 1000000")));
    setup.prepare(QStringLiteral("INSERT INTO users (username, password_hash, full_name, email, role, is_active) "
                                 "VALUES (?, ?, 'Night Shift', 'night@shop.example', 'Cashier', 1)"));
    setup.addBindValue(kCashier);
    // The row holds just the hash; the child signs in with the plain kPassword.
    setup.addBindValue(PasswordHasher::hash(kPassword));
    QVERIFY(setup.exec());

    QRandomGenerator rng(QRandomGenerator::global()->generate());
    int kills = 0;
    qint64 lastSales = 0;
    for (int round = 0; round < 32; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the child's data folder at the one of this test's database, so both processes
        // work on the same file.
        env.insert(QStringLiteral("XDG_DATA_HOME"), t.folder());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--sell"), QString::number(rng.generate())});
        QVERIFY2(child.waitForStarted(60000), "the seller starts");
        // Until it has sold at least once, then a random moment later.
        QByteArray said;
        QElapsedTimer waited;
        waited.start();
        while (!said.contains("sold") && child.state() == QProcess::Running && waited.elapsed() < 120000) {
            if (child.waitForReadyRead(1000))
                said += child.readAllStandardOutput();
        }
        QVERIFY2(said.contains("sold"), said.constData());
        // A pause of less than 40 ms, different each round, lets the kill land at different steps
        // of a sale.
        QThread::usleep(rng.bounded(40000));
        QVERIFY2(child.state() == QProcess::Running, "the seller is still selling when killed");
        // On Unix this is SIGKILL: the child runs no destructor, rollback or flush, much as with a
        // power cut to the program.
        child.kill();
        // Waits until the process is really gone, so its file locks are released before the
        // queries below.
        QVERIFY(child.waitForFinished(60000));
        ++kills;

        const QByteArray where = QStringLiteral("after kill %1").arg(kills).toUtf8();
        const qint64 sales = count(db, QStringLiteral("SELECT COUNT(*) FROM sales"));
        // The child reported a sale, so the count has to grow every round; an equal count would
        // mean a finished sale was lost.
        QVERIFY2(sales > lastSales, where);
        lastSales = sales;
        // The journal entry is found by its memo text, "Sale #" and the sale's id, so this query
        // depends on that exact wording.
        QVERIFY2(count(db, QStringLiteral("SELECT COUNT(*) FROM sales s WHERE NOT EXISTS (SELECT 1 FROM gl_entries e "
                                          "WHERE e.source = 'sale' AND e.memo = 'Sale #' || s.id)"))
                     == 0,
                 where + " every sale has its journal");
        QVERIFY2(count(db, QStringLiteral("SELECT COALESCE(SUM(debit), 0) - COALESCE(SUM(credit), 0) FROM gl_lines"))
                     == 0,
                 where + " trial balance is zero");
        // The sum over all lines can be zero while two entries are wrong by 5 in opposite
        // directions, so each entry is also checked alone.
        QVERIFY2(count(db, QStringLiteral("SELECT COUNT(*) FROM (SELECT entry_id FROM gl_lines GROUP BY entry_id "
                                          "HAVING SUM(debit) <> SUM(credit))"))
                     == 0,
                 where + " every entry balances");
        QVERIFY2(count(db, QStringLiteral("SELECT COUNT(*) FROM sales WHERE pending_sync <> 1 OR external_ref IS NULL"))
                     == 0,
                 where + " every sale is marked for the hub");
        // Equality works both ways: it fails for a sale without its activity row and for an
        // activity row whose sale was rolled back.
        QVERIFY2(count(db, QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = 'Sale Completed'"))
                     == sales,
                 where + " every sale has its activity row");
        QVERIFY2(count(db, QStringLiteral("SELECT COUNT(*) FROM sales s WHERE NOT EXISTS "
                                          "(SELECT 1 FROM sale_items i WHERE i.sale_id = s.id)"))
                     == 0,
                 where + " every sale has its lines");
        // Units on the shelf plus units sold must stay at 5,000,000. Two units sold without
        // lowering the stock would give 5,000,002; stock lowered without its sale lines would give
        // 4,999,998.
        QVERIFY2(count(db, QStringLiteral("SELECT (SELECT SUM(stock_quantity) FROM products) + "
                                          "(SELECT COALESCE(SUM(quantity), 0) FROM sale_items)"))
                     == 5LL * kStockEach,
                 where + " stock sold is stock gone");
    }
    QVERIFY(kills >= 30);
}

// Times one complete first start, then kills others at random points within that time. Each killed
// folder is inspected as it was left, and then started again in this process.
void TestSaleCrash::killedDuringFirstStartStillLetsTheOwnerIn()
{
    // Only launches the child; the caller waits for it, to the end or for the kill.
    const auto startIn = [](QProcess& child, const QString& folder) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-start")});
    };
    // How long a whole first start takes here, to kill inside it.
    qint64 whole = 0;
    {
        QProcess child;
        QElapsedTimer took;
        took.start();
        startIn(child, TestEnv::newFolder(QStringLiteral("first-start")));
        QVERIFY(child.waitForFinished(120000));
        whole = took.elapsed();
        QCOMPARE(child.exitCode(), 0);
    }
    QRandomGenerator rng(QRandomGenerator::global()->generate());
    int kills = 0;
    for (int round = 0; round < 32; ++round) {
        const QString folder = TestEnv::newFolder(QStringLiteral("first-start"));
        QProcess child;
        startIn(child, folder);
        QVERIFY(child.waitForStarted(60000));
        // Whole is in milliseconds and the pause in microseconds: a run of 400 ms gives a pause of
        // 0 to 399,999. The lower limit of 1 keeps the range from being empty.
        QThread::usleep(rng.bounded(quint32(std::max<qint64>(1, whole) * 1000)));
        if (child.state() == QProcess::Running) {
            child.kill();
            ++kills;
        }
        QVERIFY(child.waitForFinished(60000));

        const QByteArray where = QStringLiteral("round %1").arg(round).toUtf8();
        // The file lies somewhere below the folder, so it is searched for by name. A kill before
        // it was created finds nothing, and the inspection is skipped.
        QDirIterator found(folder, {QStringLiteral("pos_database.db")}, QDir::Files, QDirIterator::Subdirectories);
        const QString file = found.hasNext() ? found.next() : QString();
        if (!file.isEmpty()) {
            const QString name = QStringLiteral("first-start-check");
            {
                // Opened with the plain driver under its own connection name, because Database
                // would fill in the first-run data before it could be counted. The block ends
                // before removeDatabase, which wants no copy of the connection left.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(file);
                QVERIFY(db.open());
                const qint64 products = count(db, QStringLiteral("SELECT COUNT(*) FROM products"));
                const qint64 users = count(db, QStringLiteral("SELECT COUNT(*) FROM users"));
                // All of the first-run data or none of it (a file killed
                // before its tables exist reads as none).
                QVERIFY2((products == 36 && users == 1) || (products <= 0 && users <= 0), where);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }

        // The next start of that till.
        const QByteArray previous = qgetenv("XDG_DATA_HOME");
        // Database runs in this process now, so the variable is pointed at the killed till's
        // folder and put back after the check.
        qputenv("XDG_DATA_HOME", folder.toUtf8());
        {
            Database db;
            QVERIFY2(db.initialize(true), qPrintable(db.getLastError()));
            QVERIFY2(count(db.connection(), QStringLiteral("SELECT COUNT(*) FROM users WHERE username = 'admin' "
                                                           "AND role = 'Admin' AND is_active = 1"))
                         == 1,
                     where + " an administrator can sign in");
            // Exactly 36: a restart must neither leave products out nor add them a second time to
            // a file that already had them.
            QVERIFY2(count(db.connection(), QStringLiteral("SELECT COUNT(*) FROM products")) == 36, where);
        }
        // Comes after the block, once the Database is destroyed, so the next round does not meet a
        // connection to this folder.
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
        qputenv("XDG_DATA_HOME", previous);
    }
    QVERIFY2(kills >= 20, qPrintable(QStringLiteral("%1 kills in a first start of %2 ms").arg(kills).arg(whole)));
}

int main(int argc, char* argv[])
{
    // The child modes branch off before anything else: each builds its own application object, of
    // which Qt allows one per process, and keeps the data folder its parent put in the
    // environment.
    if (argc > 1 && qstrcmp(argv[1], "--sell") == 0)
        return runSeller(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--first-start") == 0)
        return runFirstStart(argc, argv);
    TestEnv::prepare();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));
    TestSaleCrash tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_salecrash.moc"
