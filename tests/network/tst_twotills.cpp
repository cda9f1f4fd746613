// Two real tills on this machine: a hub process (tillpeer) with its own
// data, and this process as its terminal, ringing up sales and pushing them.

#include "access/settingsmanager.h"
#include "data/database.h"
#include "network/hubsyncagent.h"
#include "network/tillinstance.h"
#include "rawhttp.h"
#include "selling/carttotals.h"
#include "selling/checkoutservice.h"
#include "selling/inventorymanager.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>

namespace {

// Owns one hub process and what it announced about itself. port, pin and databasePath hold usable
// values only after start() has returned true.
struct HubProcess
{
    QProcess process;
    quint16 port = 0;
    QString pin;
    QString databasePath;

    // Launches the hub and blocks until it prints its READY line, so a caller can connect as soon
    // as this returns true. Extra arguments go after the fixed ones.
    bool start(const QString& instance, const QStringList& extra = {})
    {
        // In each product the first number is the price in hundredths and the last the opening
        // stock. Later checks count on them: Bread starts at 30 and Milk at 50.
        QStringList args{QStringLiteral("--instance"), instance,
                         QStringLiteral("--product"), QStringLiteral("111:Milk:10000:8000:50"),
                         QStringLiteral("--product"), QStringLiteral("222:Bread:5000:4000:30"),
                         QStringLiteral("--product"), QStringLiteral("333:Eggs:45000:0:12")};
        args += extra;
        process.setProgram(QStringLiteral(TILLPEER_PATH));
        process.setArguments(args);
        // Error output goes straight to the test's own, which keeps standard output free for the
        // READY line.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted(30000))
            return false;
        QByteArray line;
        QElapsedTimer timer;
        timer.start();
        // Output may arrive in pieces, so it is gathered until a newline shows up. A quiet second
        // is no failure while the hub still runs; a hub that has exited ends the wait early, and
        // 60 seconds ends it in any case.
        while (!line.contains('\n') && timer.elapsed() < 60000) {
            if (!process.waitForReadyRead(1000) && process.state() != QProcess::Running)
                return false;
            line += process.readAllStandardOutput();
        }
        // The fields are READY, port, PIN and path. The path comes last because it may hold
        // spaces: "READY 40123 5678 /tmp/my hub/a.db" splits into five parts, and joining those
        // from index 3 gives "/tmp/my hub/a.db" back.
        const QList<QByteArray> f = line.trimmed().split(' ');
        if (f.size() < 4 || f.at(0) != "READY")
            return false;
        port = quint16(f.at(1).toUInt());
        pin = QString::fromUtf8(f.at(2));
        databasePath = QString::fromUtf8(f.mid(3).join(' '));
        return true;
    }

    void stop()
    {
        // Does nothing for a hub that never started or has already died, so the destructor can
        // call it after any outcome. Waiting after kill() lets the process end before its QProcess
        // is destroyed.
        if (process.state() == QProcess::Running) {
            process.kill();
            process.waitForFinished(30000);
        }
    }

    ~HubProcess() { stop(); }
};

// Reads the hub's database through a connection of its own.
struct HubReader
{
    // The connection name is fixed, so two readers must not be alive together: addDatabase() with
    // a name in use replaces the earlier connection.
    QString name = QStringLiteral("hub-reader");
    explicit HubReader(const QString& path)
    {
        // The local handle is gone when the constructor returns. removeDatabase() needs that,
        // since it warns about a connection still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
    }
    ~HubReader() { QSqlDatabase::removeDatabase(name); }
    // Returns the first column of the first row. A failed query or an empty result gives -1, which
    // no check here expects, so it shows up as a mismatch; SQL NULL would read as 0.
    qint64 value(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(name));
        if (!q.exec(sql) || !q.next()) {
            qWarning() << sql << q.lastError().text();
            return -1;
        }
        return q.value(0).toLongLong();
    }
};

// The terminal side, living in the test process. Member order matters: t comes first because the
// services are built on its database, and finished comes after the agent it listens to.
// Destruction runs the other way round.
struct TerminalTill
{
    TestDatabase t;
    InventoryManager inventory{t.db()};
    SettingsManager settings{QSqlDatabase::database()};
    CheckoutService checkout{t.db(), &inventory, nullptr, OperatorContext{}};
    HubSyncAgent agent{t.db()};
    QSignalSpy finished{&agent, &HubSyncAgent::syncFinished};

    TerminalTill()
    {
        // Puts finished sales in the pending queue from which the agent pushes them.
        checkout.markPendingSync = true;
        settings.settings().taxEnabled = true;
        settings.settings().taxRate = 0.16;
        settings.settings().taxInclusive = true;
        // Stored as the preferences window stores them: the sync agent
        // prices each push under the till's stored terms.
        settings.save();
    }

    // Trades the hub's PIN for a token and terminal id, then hands them to the agent directly
    // without saving a record. It can be called again for a restarted hub, whose port and PIN may
    // differ.
    bool pairWith(const HubProcess& hub)
    {
        const RawReply r = rawHttp(hub.port, "POST", "/pair",
                                   QJsonDocument(QJsonObject{{QStringLiteral("pin"), hub.pin},
                                                             {QStringLiteral("terminalName"), QStringLiteral("Till 2")}})
                                       .toJson(QJsonDocument::Compact));
        if (r.status != 200)
            return false;
        TerminalConfig c;
        c.enabled = true;
        c.hubHost = QStringLiteral("127.0.0.1");
        c.hubPort = hub.port;
        c.bearerToken = r.json().value(QStringLiteral("token")).toString();
        c.terminalId = r.json().value(QStringLiteral("terminalId")).toString();
        c.terminalName = QStringLiteral("Till 2");
        agent.setConfig(c);
        return true;
    }

    // True means that a sync ended, not that it succeeded; the outcome is in the arguments of
    // finished.last(): success flag first, message second.
    bool sync()
    {
        // Counted before syncNow(), so a signal emitted during that call is not missed.
        const int before = int(finished.count());
        agent.syncNow();
        return QTest::qWaitFor([&] { return finished.count() > before; }, 60000);
    }

    // Reads the terminal's own catalogue, so a sync must have pulled the hub's products before
    // this is used.
    CartItem item(const QString& barcode, int quantity)
    {
        const Product p = t->products()->getProductByBarcode(barcode);
        CartItem line;
        line.productId = p.id;
        line.productName = p.name;
        line.price = p.price;
        line.costPrice = p.costPrice;
        line.category = p.category;
        line.quantity = quantity;
        return line;
    }

    // One sale paid by the given tenders (amounts in hundredths).
    bool sell(const QList<CartItem>& lines, Money discount, const QList<SalePayment>& tenders)
    {
        Cart cart;
        cart.items = lines;
        cart.discount = discount;
        const CartTotals totals = computeCartTotals(cart.taxInputs(), discount, settings.settings());
        // Tenders may add up to more than the total; the difference is passed on as change. The
        // third sale pays 14000 against 3 x 5000 - 1000, leaving none.
        Money paid = 0;
        for (const SalePayment& p : tenders)
            paid += p.amount;
        const QString method = tenders.size() == 1 ? tenders.first().method : QStringLiteral("Cash + M-Pesa");
        return checkout.finalizeSale(cart, totals, method, QString(), paid, paid - totals.total, 0, 0, tenders, {}, {})
            .ok;
    }

    // Gives three sales with four lines and four payments: 2 x 10000 + 5000 = 25000 in cash, 45000
    // split as 20000 + 25000, and 15000 less 1000 by card. Results of sell() are dropped here, so
    // a refused sale shows up in the callers' later counts.
    void ringUpThreeSales()
    {
        sell({item("111", 2), item("222", 1)}, 0, {{QStringLiteral("Cash"), 25000, {}}});
        sell({item("333", 1)}, 0,
             {{QStringLiteral("Cash"), 20000, {}}, {QStringLiteral("M-Pesa"), 25000, QStringLiteral("QK7TEST01")}});
        sell({item("222", 3)}, 1000, {{QStringLiteral("Card"), 14000, QStringLiteral("AUTH9")}});
    }
};

} // namespace

// Runs whole exchanges between a hub process and a terminal. The usual order is start, pair, sync
// to get the catalogue, sell, then sync again to push; the hub's database is read directly
// afterwards.
class TestTwoTills : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnv::clearSettings(); }

    void instanceNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("word") << "hub" << true;
        QTest::newRow("dash and digits") << "till-2_b" << true;
        QTest::newRow("path") << "../x" << false;
        QTest::newRow("space") << "a b" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("33 characters") << QString(33, 'a') << false;
    }
    void instanceNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(TillInstance::isValidName(name), valid);
        // Parsing does not validate: "../x" comes back as given, and an empty name comes back as a
        // present but empty value. Only a missing value yields nothing, so callers have to ask
        // isValidName() themselves.
        QCOMPARE(TillInstance::fromArguments({QStringLiteral("pos"), QStringLiteral("--instance"), name}).value(), name);
        QVERIFY(!TillInstance::fromArguments({QStringLiteral("pos"), QStringLiteral("--instance")}).has_value());
    }

    void aTerminalsSalesReachTheHubOnce()
    {
        HubProcess hub;
        QVERIFY(hub.start(QStringLiteral("hub-a")));
        TerminalTill till;
        QVERIFY(till.pairWith(hub));
        QVERIFY(till.sync()); // pulls the hub's catalogue
        QCOMPARE(till.t->products()->getProductByBarcode("333").price, Money(45000));
        till.inventory.checkAllInventoryLevels();
        till.ringUpThreeSales();
        QCOMPARE(till.t->sales()->getPendingSyncSaleIds().size(), 3);

        QVERIFY(till.sync());
        QCOMPARE(till.finished.last().at(0).toBool(), true);
        QCOMPARE(till.finished.last().at(1).toString(), QStringLiteral("pushed 3 sale(s)"));
        QVERIFY(till.t->sales()->getPendingSyncSaleIds().isEmpty());

        HubReader hubDb(hub.databasePath);
        QCOMPARE(hubDb.value("SELECT COUNT(*) FROM sales"), 3);
        QCOMPARE(hubDb.value("SELECT COUNT(DISTINCT external_ref) FROM sales"), 3);
        QCOMPARE(hubDb.value("SELECT COUNT(*) FROM sales WHERE terminal_name = 'Till 2' AND cashier = 'mobile-sync'"), 3);
        QCOMPARE(hubDb.value("SELECT COUNT(*) FROM sale_items"), 4);
        QCOMPARE(hubDb.value("SELECT COUNT(*) FROM sale_payments"), 4);
        QCOMPARE(hubDb.value("SELECT COUNT(*) FROM sale_payments WHERE reference = 'QK7TEST01'"), 1);
        QCOMPARE(hubDb.value("SELECT COUNT(DISTINCT sale_id) FROM sale_tax"), 3);
        QCOMPARE(hubDb.value("SELECT COALESCE(SUM(total), 0) FROM sales"), 25000 + 45000 + 14000);
        QCOMPARE(hubDb.value("SELECT discount FROM sales WHERE total = 14000"), 1000);
        // Bread is in two of the sales: 30 - 1 - 3 = 26. Milk is in one: 50 - 2 = 48.
        QCOMPARE(hubDb.value("SELECT stock_quantity FROM products WHERE barcode = '222'"), 26);
        QCOMPARE(hubDb.value("SELECT stock_quantity FROM products WHERE barcode = '111'"), 48);
        QVERIFY(hubDb.value("SELECT COUNT(*) FROM gl_entries") >= 3);
        // The keys on the hub are the terminal's own.
        for (int id : {1, 2, 3}) {
            // The terminal's database is new, so its sales have the ids 1 to 3. Hub rows are
            // looked up by external_ref because ids there are the hub's own.
            const QString key = till.t->sales()->getExternalRef(id);
            QCOMPARE(hubDb.value(QStringLiteral("SELECT COUNT(*) FROM sales WHERE external_ref = '%1'").arg(key)), 1);
        }
        // The next pull brings the hub's lowered stock back to the terminal.
        QVERIFY(till.sync());
        QCOMPARE(till.t->products()->getProductByBarcode("222").stockQuantity, 26);
    }

    // The terminal's price terms changed while its sales waited: each still
    // reaches the hub at the total and VAT it was charged.
    void salesWaitingThroughATermsChangeReachTheHubAsCharged_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("inclusive");
        QTest::newRow("rate lowered") << 0.08 << true;
        QTest::newRow("prices now exclusive") << 0.16 << false;
        QTest::newRow("both") << 0.08 << false;
    }
    void salesWaitingThroughATermsChangeReachTheHubAsCharged()
    {
        QFETCH(double, rate);
        QFETCH(bool, inclusive);
        HubProcess hub;
        QVERIFY(hub.start(QStringLiteral("hub-c")));
        TerminalTill till;
        QVERIFY(till.pairWith(hub));
        QVERIFY(till.sync());
        till.inventory.checkAllInventoryLevels();
        till.ringUpThreeSales();
        // Changed after the sales are rung up and before the push, so the stored terms no longer
        // match those the sales were charged under.
        till.settings.settings().taxRate = rate;
        till.settings.settings().taxInclusive = inclusive;
        till.settings.save();

        QVERIFY(till.sync());
        QCOMPARE(till.finished.last().at(1).toString(), QStringLiteral("pushed 3 sale(s)"));
        HubReader hubDb(hub.databasePath);
        for (int id : {1, 2, 3}) {
            const Sale sale = till.t->sales()->getSaleById(id);
            const QString key = till.t->sales()->getExternalRef(id);
            // Total and tax are both needed. At 0.08 inclusive the first sale would still total
            // 25000 and differ only in its tax, while at 0.16 exclusive it would come to 29000.
            QCOMPARE(hubDb.value(QStringLiteral("SELECT total FROM sales WHERE external_ref = '%1'").arg(key)),
                     sale.total);
            QCOMPARE(hubDb.value(QStringLiteral("SELECT tax FROM sales WHERE external_ref = '%1'").arg(key)), sale.tax);
        }
    }

    void aHubKilledAfterItsCommitStillHoldsEachSaleOnce()
    {
        // Declared outside the block so that the till and its waiting sales outlive the first hub.
        TerminalTill till;
        {
            HubProcess hub;
            QVERIFY(hub.start(QStringLiteral("hub-b"), {QStringLiteral("--kill-after-sales"), QStringLiteral("2")}));
            QVERIFY(till.pairWith(hub));
            QVERIFY(till.sync());
            till.inventory.checkAllInventoryLevels();
            till.ringUpThreeSales();
            // Sale 1 is accepted; sale 2 is committed and the hub dies before
            // replying; sale 3 finds no hub.
            QVERIFY(till.sync());
            QCOMPARE(till.finished.last().at(0).toBool(), false);
            QCOMPARE(till.finished.last().at(1).toString(), QStringLiteral("pushed 1 of 3"));
            QVERIFY(QTest::qWaitFor([&] { return hub.process.state() == QProcess::NotRunning; }, 30000));
            // QProcess reports CrashExit for a process ended by a signal, which tells this death
            // from an orderly exit.
            QCOMPARE(hub.process.exitStatus(), QProcess::CrashExit);
            // Sale 2 still counts as waiting although the hub holds it: without a reply the
            // terminal cannot know, so it sends the sale again.
            QCOMPARE(till.t->sales()->getPendingSyncSaleIds().size(), 2);
        }
        HubProcess hub;
        // The same instance name brings back the data of the killed hub, this time without the
        // option that ends it.
        QVERIFY(hub.start(QStringLiteral("hub-b")));
        // A restarted hub knows no token: the terminal pairs again.
        QVERIFY(till.pairWith(hub));
        // Sale 2 arrives a second time under its old key and sale 3 for the first time. The hub
        // has to answer the repeat as a success, or sale 2 would stay in the queue.
        QVERIFY(till.sync());
        QCOMPARE(till.finished.last().at(0).toBool(), true);
        QVERIFY(till.t->sales()->getPendingSyncSaleIds().isEmpty());
        // Replaying every key once more records nothing new.
        for (int id : {1, 2, 3})
            till.t->sales()->markPendingSync(id);
        QVERIFY(till.sync());
        QCOMPARE(till.finished.last().at(0).toBool(), true);

        HubReader hubDb(hub.databasePath);
        QCOMPARE(hubDb.value("SELECT COUNT(*) FROM sales"), 3);
        QCOMPARE(hubDb.value("SELECT COUNT(DISTINCT external_ref) FROM sales"), 3);
        // Stock shows a repeat that row counts might not: booking the replayed sales again would
        // take another 4 Bread and leave 22.
        QCOMPARE(hubDb.value("SELECT stock_quantity FROM products WHERE barcode = '222'"), 26);
    }
};

QUORVANE_TEST_MAIN(TestTwoTills)
#include "tst_twotills.moc"
