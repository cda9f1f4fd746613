/*
 * Runs sync cycles of a terminal against scripted local servers and checks what is sent, what is
 * stored and how the outcome is told. Terminal ties a test database, a scripted hub and an agent
 * paired to it together; a typical test adds a product, records a sale marked for the hub, scripts
 * the answers and calls runCycle. A cycle pulls the catalogue, then pushes the waiting sales, and
 * ends with syncFinished, which carries a success flag and a summary. Spies must be in place
 * before syncNow, because some outcomes are reported before it returns.
 */
#include "access/moneyformat.h"
#include "data/database.h"
#include "data/productrepository.h"
#include "data/salerepository.h"
#include "network/hubsyncagent.h"
#include "support/scriptedhttpserver.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <utility>

namespace {

using Answer = ScriptedHttpServer::Answer;

// Wraps products in the hub's reply form. An empty array is still a valid catalogue, which is not
// the same as a failed pull.
QByteArray catalogue(const QJsonArray& products)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("products"), products}})
        .toJson(QJsonDocument::Compact);
}

QJsonObject hubProduct(const QString& barcode, const QString& name, qint64 price, qint64 cost, int stock,
                       const QString& category = QStringLiteral("General"))
{
    // The id is the same for all products, so a terminal that matched on it instead of the barcode
    // would mix them up. The formatted price is not a number, to show that the cents are what is
    // read.
    return {{QStringLiteral("id"), 99},
            {QStringLiteral("barcode"), barcode},
            {QStringLiteral("name"), name},
            {QStringLiteral("category"), category},
            {QStringLiteral("priceCents"), price},
            {QStringLiteral("priceFormatted"), QStringLiteral("ignored")},
            {QStringLiteral("costPriceCents"), cost},
            {QStringLiteral("stockQuantity"), stock},
            {QStringLiteral("reorderLevel"), 5},
            {QStringLiteral("isActive"), true},
            {QStringLiteral("taxRateBp"), -1}};
}

// The agent works on the database and talks to the hub, so both are declared before it and outlive
// it.
struct Terminal
{
    TestDatabase t;
    ScriptedHttpServer hub;
    HubSyncAgent agent{t.db()};

    Terminal()
    {
        TerminalConfig c;
        c.enabled = true;
        c.hubHost = QStringLiteral("127.0.0.1");
        // The hub member is already listening when the constructor body runs, so its port is
        // known. The configuration goes straight to the agent and is not saved.
        c.hubPort = hub.port();
        c.bearerToken = QStringLiteral("tok123");
        c.terminalId = QStringLiteral("T");
        c.terminalName = QStringLiteral("Front");
        agent.setConfig(c);
        // A default pull that succeeds and changes nothing, for tests that look at the pushes.
        // Scripting the same route again replaces it.
        hub.script(QStringLiteral("GET /inventory/products"), Answer::json(200, catalogue({})));
        t->products()->ensureCategory(QStringLiteral("General"));
    }

    // Reads the product back by barcode to learn its id, so barcodes must be unique within a test.
    int addProduct(const QString& barcode, Money price, int stock)
    {
        Product p;
        p.name = QStringLiteral("P ") + barcode;
        p.barcode = barcode;
        p.category = QStringLiteral("General");
        p.price = price;
        p.stockQuantity = stock;
        t->products()->addProduct(p);
        return t->products()->getProductByBarcode(barcode).id;
    }

    // A recorded sale marked for the hub.
    int pendingSale(int productId, int quantity, Money price)
    {
        // The amounts agree with each other: no tax or discount is added, and one cash payment
        // covers the total. At quantity 3 and price 2500, subtotal, total and paid amount are all
        // 7500.
        SaleRequest r;
        SaleItem item;
        item.productId = productId;
        item.productName = QStringLiteral("x");
        item.quantity = quantity;
        item.price = price;
        item.subtotal = price * quantity;
        r.items = {item};
        r.subtotal = r.total = price * quantity;
        r.paymentMethod = QStringLiteral("Cash");
        r.amountPaid = r.total;
        r.payments = {{QStringLiteral("Cash"), r.total, QString()}};
        const int id = t->sales()->recordSale(r);
        // Marking is a step apart from recording; this puts the sale in the queue the agent pushes
        // from.
        t->sales()->markPendingSync(id);
        return id;
    }

    // Runs one Sync Now and waits for its end. True means that the cycle ended, not that it
    // succeeded. The count is taken first because a spy keeps earlier cycles, and because the end
    // may be signalled before syncNow returns.
    bool runCycle(QSignalSpy& finished, int timeoutMs = 20000)
    {
        const int before = int(finished.count());
        agent.syncNow();
        return QTest::qWaitFor([&] { return finished.count() > before; }, timeoutMs);
    }
};

// Gives -1 when the query fails, so a missing table is not taken for an empty one.
int stockAdjustments()
{
    QSqlQuery q(QSqlDatabase::database());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM stock_adjustments"));
    return q.next() ? q.value(0).toInt() : -1;
}

// What answers in the hub's place: its status, body and where it points.
struct Impostor
{
    // The data rows fill these fields by position, so their order is part of the table further
    // down.
    int status = 200;
    QByteArray body;
    bool pointsElsewhere = false;
    // A dribbling reply sends its body too slowly to finish. It is used for all routes, while
    // cutOff applies to the sales route alone.
    bool dribbles = false;
    bool cutOff = false;
};

} // namespace

// Lets the struct travel through QVariant as a test data column. The macro must stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Impostor)

class TestHubSyncAgent : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnv::clearSettings(); }

    void anUnpairedTillSendsNothing()
    {
        TestDatabase t;
        HubSyncAgent agent(t.db());
        QSignalSpy started(&agent, &HubSyncAgent::syncStarted);
        QSignalSpy finished(&agent, &HubSyncAgent::syncFinished);
        agent.syncNow();
        QCOMPARE(started.count(), 0);
        // Told at once, without an event loop, and with no syncStarted before it: a cycle that
        // cannot run does not begin.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toBool(), false);
        QCOMPARE(finished.first().at(1).toString(), QStringLiteral("not paired to a hub"));
        QVERIFY(!agent.isTimerActive());
        TerminalConfig c;
        // The switch alone is not a pairing: without a token the timer must stay off.
        c.enabled = true; // switched on but never paired
        agent.setConfig(c);
        QVERIFY(!agent.isTimerActive());
    }

    void hubAddressIsBuiltWithSetters()
    {
        TestDatabase t;
        HubSyncAgent agent(t.db());
        TerminalConfig c;
        c.enabled = true;
        c.bearerToken = QStringLiteral("x");
        // Pasted into a URL string, this text would become host hub.local with a path and a query.
        // Set as a host it is invalid, and the request has nowhere to go.
        c.hubHost = QStringLiteral("hub.local/evil?x=");
        c.hubPort = 8420;
        agent.setConfig(c);
        QVERIFY(!agent.hubUrl(QStringLiteral("/pair")).isValid());
        c.hubHost = QStringLiteral("192.168.1.10");
        agent.setConfig(c);
        QCOMPARE(agent.hubUrl(QStringLiteral("/sales/sync")).toString(), QStringLiteral("http://192.168.1.10:8420/sales/sync"));
        QVERIFY(agent.isTimerActive());
    }

    void noPendingSalesPullsThenSaysSynced()
    {
        Terminal term;
        QSignalSpy finished(&term.agent, &HubSyncAgent::syncFinished);
        QVERIFY(term.runCycle(finished));
        QCOMPARE(finished.last().at(0).toBool(), true);
        QCOMPARE(finished.last().at(1).toString(), QStringLiteral("synced"));
        // The one request is the pull; with no sale waiting nothing is posted.
        QCOMPARE(term.hub.requests.size(), 1);
        QCOMPARE(term.hub.requests.first().headers.value("authorization"), QByteArray("Bearer tok123"));
    }

    // Two program copies on one file (two agents over it): while one syncs
    // the other sends nothing, so each waiting sale is pushed once.
    void twoCopiesOnOneFilePushEachSaleOnce()
    {
        Terminal term;
        const int product = term.addProduct(QStringLiteral("100"), 500, 10);
        term.pendingSale(product, 1, 500);
        Answer slowPull = Answer::json(200, catalogue({}));
        // Keeps the first agent inside its pull long enough for the other one to try.
        slowPull.delayMs = 400;
        term.hub.script(QStringLiteral("GET /inventory/products"), slowPull);
        term.hub.script(QStringLiteral("POST /sales/sync"), Answer::json(200, R"({"ok":true,"saleId":1})"));
        HubSyncAgent other(term.t.db());
        other.setConfig(term.agent.config());
        QSignalSpy finished(&term.agent, &HubSyncAgent::syncFinished);
        QSignalSpy otherFinished(&other, &HubSyncAgent::syncFinished);

        term.agent.syncNow();
        QVERIFY(term.agent.isBusy());
        other.syncNow();
        // The refusal arrives before syncNow returns. The first agent therefore holds its claim
        // from the moment it starts, not only once its pull is answered.
        QCOMPARE(otherFinished.size(), 1);
        QCOMPARE(otherFinished.last().at(0).toBool(), false);
        QCOMPARE(otherFinished.last().at(1).toString(),
                 QStringLiteral("waiting for another copy of the program on this till"));
        QVERIFY(!HubSyncAgent::statusLine(false, otherFinished.last().at(1).toString()).contains(u"unreachable"));
        QVERIFY(!other.isBusy());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished.last().at(0).toBool(), true);

        // The cycle ended and gave its claim back: the other copy syncs now.
        other.syncNow();
        QTRY_COMPARE_WITH_TIMEOUT(otherFinished.size(), 2, 20000);
        // Says synced and not pushed 1: the first agent has already sent the sale, so the second
        // finds nothing waiting.
        QCOMPARE(otherFinished.last().at(1).toString(), QStringLiteral("synced"));
        qsizetype pushes = 0;
        for (const ScriptedHttpServer::Request& r : term.hub.requests)
            pushes += r.path == QLatin1String("/sales/sync") ? 1 : 0;
        // Both agents talk to this hub, so the count covers the pushes of the two together.
        QCOMPARE(pushes, 1);
    }

    // A terminal killed while its push was out, started again at once: its
    // first Sync Now pushes the waiting sales (the hub sees each accepted
    // once, by its key) and says so; no claim of the killed run holds it up.
    // The status bar line of each outcome: waiting for another copy of the
    // program on this till is not a hub fault.
    void theStatusLineTellsWaitingFromUnreachable_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("line");
        QTest::newRow("synced") << true << QStringLiteral("synced") << QStringLiteral("Synced: synced");
        // statusLine receives only a flag and a text, so waiting is recognised by its wording. The
        // row takes that wording from the agent to keep the two in step.
        QTest::newRow("waiting") << false << HubSyncAgent::waitingForAnotherCopy()
                                 << QStringLiteral("Sync waiting for another copy of the program on this till");
        QTest::newRow("refused") << false << QStringLiteral("Connection refused")
                                 << QStringLiteral("Hub unreachable (Connection refused)");
    }

    void theStatusLineTellsWaitingFromUnreachable()
    {
        QFETCH(bool, ok);
        QFETCH(QString, summary);
        QFETCH(QString, line);
        QCOMPARE(HubSyncAgent::statusLine(ok, summary), line);
    }

    // A catalogue reply past the cap, announced whole or still coming when
    // the cap is passed, is dropped unread: no product is written, the
    // status says why (not an unreachable hub) and the waiting sale is
    // still pushed.
    void aCatalogueReplyPastTheCapIsRefused_data()
    {
        // The first row is served by the scripted hub, the other two by the socket server built in
        // the test.
        QTest::addColumn<bool>("endless");
        QTest::addColumn<bool>("heldBack");
        QTest::newRow("whole reply past the cap") << false << false;
        QTest::newRow("endless reply") << true << false;
        QTest::newRow("announced past the cap, body held back") << true << true;
    }
    void aCatalogueReplyPastTheCapIsRefused()
    {
        QFETCH(bool, endless);
        QFETCH(bool, heldBack);
        Terminal term;
        const int product = term.addProduct(QStringLiteral("100"), 500, 10);
        term.pendingSale(product, 1, 500);
        // The cap is lowered to 262144 bytes so that a small reply can pass it. With 4000 products
        // an average of 66 bytes each is enough; the check on the size confirms it.
        const qint64 cap = 256 * 1024;
        term.agent.setCatalogueCap(cap);
        QJsonArray many;
        for (int i = 0; many.size() < 4000; ++i)
            many.append(hubProduct(QStringLiteral("9%1").arg(i), QStringLiteral("Maize flour %1").arg(i), 19999,
                                   15000, 30));
        const QByteArray listed = catalogue(many);
        QVERIFY(listed.size() > cap);

        // A hub whose catalogue never ends: products, 64 KB at a time, for
        // as long as the terminal reads (at most 40 MB).
        QTcpServer endlessHub;
        QVERIFY(endlessHub.listen(QHostAddress::LocalHost));
        qint64 sent = 0;
        // Searching from index 1 skips the outer brace and lands on the first product. The 65536
        // bytes may end in the middle of a product, which does no harm as the reply is refused
        // before it is complete.
        const QByteArray chunk = listed.mid(listed.indexOf('{', 1), 64 * 1024);
        connect(&endlessHub, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* socket = endlessHub.nextPendingConnection();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [socket, &chunk, heldBack, cap] {
                // This server answers the pull alone. A pushed sale is cut off, which is why the
                // endless rows do not check that the sale went through.
                if (!socket->readAll().contains("GET /inventory/products"))
                    return socket->abort();
                // Held back: a length past the cap is announced, then the
                // body waits.
                if (heldBack) {
                    // Announces 1048576 bytes and sends a single one, so the terminal has to
                    // refuse on the header without waiting for the body to pass the cap.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                  + QByteArray::number(4 * cap) + "\r\n\r\n{");
                    return;
                }
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
                              "{\"ok\":true,\"products\":[");
                socket->write(chunk);
            });
            connect(socket, &QTcpSocket::bytesWritten, socket, [socket, &sent, &chunk, heldBack](qint64 n) {
                sent += n;
                // The next chunk waits until the last has left the buffer, so sent follows what
                // the terminal takes in and not what has been queued here. The 40 MB limit ends
                // the stream if the terminal never stops reading.
                if (!heldBack && socket->bytesToWrite() == 0 && sent < 40LL * 1024 * 1024)
                    socket->write(chunk);
            });
        });
        if (endless) {
            TerminalConfig c = term.agent.config();
            c.hubPort = endlessHub.serverPort();
            term.agent.setConfig(c);
        } else {
            term.hub.script(QStringLiteral("GET /inventory/products"), Answer::json(200, listed));
            term.hub.script(QStringLiteral("POST /sales/sync"), Answer::json(201, R"({"ok":true,"saleId":1})"));
        }
        QSignalSpy written(&term.agent, &HubSyncAgent::catalogUpdated);
        QSignalSpy finished(&term.agent, &HubSyncAgent::syncFinished);
        QVERIFY(term.runCycle(finished, 60000));

        QCOMPARE(written.size(), 0);
        // The one product is the terminal's own; nothing from the refused reply was stored.
        QCOMPARE(term.t->products()->getAllProducts().size(), 1);
        QCOMPARE(finished.last().at(0).toBool(), false);
        const QString line = HubSyncAgent::statusLine(false, finished.last().at(1).toString());
        QVERIFY2(line.contains(u"catalogue") && !line.contains(u"unreachable", Qt::CaseInsensitive),
                 qPrintable(line));
        QVERIFY2(line.startsWith(HubSyncAgent::catalogueTooLarge(cap)), qPrintable(line));
        if (endless) {
            // Allows 2 MB, eight times the cap, since data already in socket buffers is counted as
            // sent before the terminal breaks off.
            QVERIFY2(sent < 8 * cap, qPrintable(QString::number(sent)));
        } else {
            // The refused pull does not end the cycle: the sale leaves the queue, and the push
            // result follows the catalogue message in the same line.
            QVERIFY(term.t->sales()->getPendingSyncSaleIds().isEmpty());
            QVERIFY2(line.endsWith(u"pushed 1 of 1"), qPrintable(line));
        }
    }

    // A catalogue that keeps coming under the cap but never ends is given
    // up at the deadline: the status says so (not an unreachable hub) and
    // the waiting sale is still pushed.
    void aCatalogueThatNeverEndsIsToldAndTheSaleStillGoes()
    {
        Terminal term;
        // Shortened so that the test does not sit through the agent's normal limit.
        term.agent.setDeadline(1500);
        // The dribbling reply announces 100 MB: under this cap.
        term.agent.setCatalogueCap(200LL * 1024 * 1024);
        term.hub.handler = [](const ScriptedHttpServer::Request& r, Answer* a) {
            *a = r.path == QLatin1String("/inventory/products") ? Answer::dribble(200, 100)
                                                                : Answer::json(201, R"({"ok":true,"saleId":1})");
            // True means the handler has filled in the answer; returning false, as other tests do,
            // leaves the request to the scripted routes.
            return true;
        };
        const int product = term.addProduct(QStringLiteral("100"), 500, 10);
        term.pendingSale(product, 1, 500);
        QSignalSpy finished(&term.agent, &HubSyncAgent::syncFinished);
        QVERIFY(term.runCycle(finished, 60000));

        QVERIFY(term.t->sales()->getPendingSyncSaleIds().isEmpty());
        QCOMPARE(finished.last().at(0).toBool(), false);
        const QString line = HubSyncAgent::statusLine(false, finished.last().at(1).toString());
        // Both results appear, joined by a semicolon: why the pull failed, then how many sales
        // went out.
        QCOMPARE(line, HubSyncAgent::catalogueNotInTime() + QStringLiteral("; pushed 1 of 1"));
    }

    // A lock file the till cannot make (a folder in its place) stops the
    // sync: the status names the file and what to do, and never reads as
    // an unreachable hub. Nothing goes out; once the folder is gone the
    // next Sync Now pushes.
    void aClaimThatCannotBeMadeIsToldInTheSyncStatus()
    {
        Terminal term;
        const int product = term.addProduct(QStringLiteral("100"), 500, 10);
        const int sale = term.pendingSale(product, 1, 500);
        term.hub.script(QStringLiteral("POST /sales/sync"), Answer::json(201, R"({"ok":true,"saleId":1})"));
        const QString lockPath = WorkClaim::lockPathFor(term.t.path(), QStringLiteral("hub-sync"));
        // The path comes from the function that names claim files, so the folder stands just where
        // the agent needs its lock file.
        QVERIFY(QDir().mkpath(lockPath));
        QSignalSpy started(&term.agent, &HubSyncAgent::syncStarted);
        QSignalSpy finished(&term.agent, &HubSyncAgent::syncFinished);

        term.agent.syncNow();
        QCOMPARE(finished.size(), 1);
        // The claim is taken before the cycle is announced, so a failed claim ends with
        // syncFinished alone.
        QCOMPARE(started.size(), 0);
        QCOMPARE(finished.last().at(0).toBool(), false);
        const QString line = HubSyncAgent::statusLine(false, finished.last().at(1).toString());
        QVERIFY2(!line.contains(u"unreachable", Qt::CaseInsensitive), qPrintable(line));
        QVERIFY2(line.contains(lockPath), qPrintable(line));
        QVERIFY2(line.contains(u"remove", Qt::CaseInsensitive) && line.contains(u"Sync Now"), qPrintable(line));
        QVERIFY(term.hub.requests.isEmpty());
        // The sale keeps its place in the queue; not being able to sync must not cost a sale.
        QCOMPARE(term.t->sales()->getPendingSyncSaleIds(), QList<int>{sale});

        QVERIFY(QDir(lockPath).removeRecursively());
        QVERIFY(term.runCycle(finished));
        QCOMPARE(finished.last().at(0).toBool(), true);
        QVERIFY(term.t->sales()->getPendingSyncSaleIds().isEmpty());
    }

    void terminalKilledDuringAPushSyncsAtOnceWhenStartedAgain()
    {
        Terminal term;
        const int product = term.addProduct(QStringLiteral("100"), 500, 10);
        term.pendingSale(product, 1, 500);
        term.pendingSale(product, 2, 500);
        // The set holds distinct keys and the counter all accepted pushes. Both at 2 means that
        // two different sales were accepted and neither was accepted twice.
        QSet<QString> acceptedKeys;
        int accepted = 0;
        bool stallFirst = true;
        term.hub.handler = [&](const ScriptedHttpServer::Request& r, Answer* answer) {
            if (r.path != QLatin1String("/sales/sync"))
                return false;
            // exchange returns true once and sets the flag to false, so only the first push hangs.
            // It returns before the counters, as the hub never accepted it.
            if (std::exchange(stallFirst, false)) {
                *answer = Answer::stall();
                return true;
            }
            acceptedKeys.insert(QJsonDocument::fromJson(r.body).object().value("idempotencyKey").toString());
            ++accepted;
            *answer = Answer::json(200, R"({"ok":true,"saleId":1})");
            return true;
        };
        auto startCopy = [&] {
            auto* copy = new QProcess(this);
            // A process of its own is needed because the test kills it, leaving behind whatever
            // claim it held. It opens the same database file and reaches the hub in this process
            // by its port.
            copy->start(QStringLiteral(TERMINALPEER_PATH), {term.t.path(), QString::number(term.hub.port())});
            return copy;
        };
        std::unique_ptr<QProcess> killed(startCopy());
        // Killing must wait until the push has reached the hub; earlier, the run would die with
        // nothing under way.
        QTRY_COMPARE_WITH_TIMEOUT(term.hub.count(QStringLiteral("/sales/sync")), 1, 60000);
        killed->kill();
        QVERIFY(killed->waitForFinished(30000));

        std::unique_ptr<QProcess> restarted(startCopy());
        // Polls the state so that this process's event loop keeps turning and the hub can answer.
        // waitForFinished would block the very server the copy is waiting for.
        QTRY_VERIFY_WITH_TIMEOUT(restarted->state() == QProcess::NotRunning, 60000);
        const QByteArray said = restarted->readAllStandardOutput();
        QVERIFY2(said.startsWith("FINISHED 1 pushed 2 sale(s)"), said.constData());
        QCOMPARE(accepted, 2);
        QCOMPARE(acceptedKeys.size(), 2);
        QCOMPARE(term.t->sales()->getPendingSyncSaleIds(), QList<int>());
        // Lets go of the connection still held open from the killed copy's push.
        term.hub.releaseStalled();
    }

    void thePullWritesTheHubsProductsAndPrices()
    {
        Terminal term;
        // The terminal starts with 15 in stock and the hub reports 12, the one stock change to an
        // existing product in this pull.
        term.addProduct(QStringLiteral("STOCK"), 1000, 15);
        term.hub.script(QStringLiteral("GET /inventory/products"),
                        Answer::json(200, catalogue({hubProduct("", "No code", 100, 0, 1),
                                                     hubProduct("M25", "Margin", 5000, 4000, 3),
                                                     hubProduct("NEW", "New one", 700, 300, 2, "Fresh"),
                                                     hubProduct("STOCK", "Stocked", 1000, 0, 12),
                                                     hubProduct("FREE", "No cost", 30000, 0, 4),
                                                     hubProduct("ODD", "Odd price", 333, 7, 1)})));
        QSignalSpy finished(&term.agent, &HubSyncAgent::syncFinished);
        QSignalSpy updated(&term.agent, &HubSyncAgent::catalogUpdated);
        QVERIFY(term.runCycle(finished));
        QCOMPARE(finished.last().at(0).toBool(), true);
        ProductRepository* p = term.t->products();
        // Margin is reckoned on cost: (5000 - 4000) / 4000 = 25 %.
        QCOMPARE(p->getProductByBarcode("M25").profitMargin, 25.0);
        QCOMPARE(p->getProductByBarcode("M25").price, Money(5000));
        QCOMPARE(p->getProductByBarcode("NEW").category, QStringLiteral("Fresh"));
        QCOMPARE(p->getProductByBarcode("STOCK").stockQuantity, 12);
        QCOMPARE(p->getProductByBarcode("STOCK").name, QStringLiteral("Stocked"));
        // With a cost of 0 no price can be worked back from a margin, so the hub's price must be
        // stored as it came.
        QCOMPARE(p->getProductByBarcode("FREE").price, Money(30000));
        // The margin here is (333 - 7) / 7, about 4657.14 %, which does not come out even. The
        // price has to survive to the cent regardless.
        QCOMPARE(p->getProductByBarcode("ODD").price, Money(333));
        QVERIFY(p->getProductByBarcode("").id == 0);
        QCOMPARE(updated.count(), 1);
        // Six products came and five were written: the one without a barcode is passed over, as
        // nothing could match it on the next pull.
        QCOMPARE(updated.first().first().toInt(), 5);
        // One row, for STOCK going from 15 to 12. New products arrive with their stock and add no
        // adjustment.
        QCOMPARE(stockAdjustments(), 1);

        // An unchanged catalogue writes nothing.
        QVERIFY(term.runCycle(finished));
        QCOMPARE(updated.count(), 1);
        QCOMPARE(stockAdjustments(), 1);
    }

    void pushesOldestFirstAndSetsAsideWhatTheHubRefusesForGood()
    {
        Terminal term;
        const int product = term.addProduct(QStringLiteral("111"), 1000, 100);
        const int s1 = term.pendingSale(product, 1, 1000);
        const int s2 = term.pendingSale(product, 2, 1000);
        const int s3 = term.pendingSale(product, 3, 1000);
        int pushes = 0;
        term.hub.handler = [&](const ScriptedHttpServer::Request& r, Answer* a) {
            if (r.path != QLatin1String("/sales/sync"))
                return false;
            ++pushes;
            const QJsonObject body = QJsonDocument::fromJson(r.body).object();
            // The three sales differ in quantity, so quantity 2 marks the second sale, the one
            // this hub refuses.
            const int quantity = body.value("items").toArray().first().toObject().value("quantity").toInt();
            *a = quantity == 2 ? Answer::json(409, "{\"ok\":false,\"error\":\"insufficient_stock\",\"barcode\":\"111\"}")
                               : Answer::json(201, "{\"ok\":true,\"saleId\":5}");
            return true;
        };
        QSignalSpy finished(&term.agent, &HubSyncAgent::syncFinished);
        QSignalSpy rejected(&term.agent, &HubSyncAgent::salePushRejected);
        QVERIFY(term.runCycle(finished));
        // A refusal for good does not hold up the sales behind it: the third is still offered.
        QCOMPARE(pushes, 3);
        QCOMPARE(finished.last().at(0).toBool(), false);
        QCOMPARE(finished.last().at(1).toString(), QStringLiteral("pushed 2 of 3"));
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(rejected.first().at(0).toInt(), s2);
        QCOMPARE(rejected.first().at(1).toString(), QStringLiteral("insufficient_stock"));
        // The refused sale stays pending in the database; that it is set aside is something the
        // agent keeps besides.
        QCOMPARE(term.t->sales()->getPendingSyncSaleIds(), QList<int>{s2});
        QCOMPARE(term.agent.setAsideSales(), QSet<int>{s2});
        Q_UNUSED(s1);
        Q_UNUSED(s3);

        // The timer's cycles leave it alone; Sync Now offers it again.
        const int before = int(finished.count());
        // Stands in for the timer running out, called by name so that the test need not wait for
        // the interval.
        QMetaObject::invokeMethod(&term.agent, "onTimerTick");
        QVERIFY(QTest::qWaitFor([&] { return finished.count() > before; }, 20000));
        QCOMPARE(pushes, 3);
        QCOMPARE(rejected.count(), 1);
        // The cycle counts as synced although one sale is still pending, because a sale set aside
        // is not offered and so cannot fail.
        QCOMPARE(finished.last().at(1).toString(), QStringLiteral("synced"));
        QVERIFY(term.runCycle(finished));
        QCOMPARE(pushes, 4);
        QCOMPARE(rejected.count(), 2);
    }

    void thePushCarriesKeyLinesTendersAndTime()
    {
        Terminal term;
        const int product = term.addProduct(QStringLiteral("4006"), 2500, 10);
        const int sale = term.pendingSale(product, 3, 2500);
        term.hub.script(QStringLiteral("POST /sales/sync"), Answer::json(201, "{\"ok\":true,\"saleId\":1}"));
        QSignalSpy finished(&term.agent, &HubSyncAgent::syncFinished);
        QVERIFY(term.runCycle(finished));
        QCOMPARE(finished.last().at(1).toString(), QStringLiteral("pushed 1 sale(s)"));
        // The pull comes first in a cycle, so the last request is the push.
        const ScriptedHttpServer::Request& push = term.hub.requests.last();
        QCOMPARE(push.headers.value("content-type"), QByteArray("application/json"));
        const QJsonObject body = QJsonDocument::fromJson(push.body).object();
        // The key is stored with the sale and not made up for each push, so a repeated push can be
        // recognised by the hub.
        QCOMPARE(body.value("idempotencyKey").toString(), term.t->sales()->getExternalRef(sale));
        // The price of one unit; the line total would be 3 x 2500 = 7500.
        QCOMPARE(body.value("items").toArray().first().toObject().value("unitPriceCents").toInteger(), 2500);
        QCOMPARE(body.value("items").toArray().first().toObject().value("barcode").toString(), QStringLiteral("4006"));
        // The time the sale was made at the till, not the time it was pushed.
        QCOMPARE(body.value("saleDate").toString(), term.t->sales()->getSaleById(sale).saleDate.toString(Qt::ISODate));
        QVERIFY(term.t->sales()->getPendingSyncSaleIds().isEmpty());
    }

    void aRevokedTokenStopsSyncingWithOneNotice()
    {
        Terminal term;
        const int product = term.addProduct(QStringLiteral("111"), 1000, 100);
        term.pendingSale(product, 1, 1000);
        term.pendingSale(product, 1, 1000);
        // The hub's own not_paired code makes this a revoked token. A 401 without it, as in the
        // impostor rows below, is not taken as one.
        term.hub.script(QStringLiteral("POST /sales/sync"), Answer::json(401, "{\"ok\":false,\"error\":\"not_paired\"}"));
        QSignalSpy finished(&term.agent, &HubSyncAgent::syncFinished);
        QSignalSpy revoked(&term.agent, &HubSyncAgent::pairingRevoked);
        QSignalSpy rejected(&term.agent, &HubSyncAgent::salePushRejected);
        QVERIFY(term.runCycle(finished));
        QCOMPARE(revoked.count(), 1);
        QCOMPARE(rejected.count(), 0);
        // Two sales wait but one push goes out: the token will not work for the second either, so
        // the cycle stops there.
        QCOMPARE(term.hub.count(QStringLiteral("/sales/sync")), 1);
        QVERIFY(!term.agent.isTimerActive());
        const int sent = int(term.hub.requests.size());
        QVERIFY(term.runCycle(finished));
        // Sync Now still ends with syncFinished, but sends nothing, not even the pull, and the
        // notice is not repeated.
        QCOMPARE(int(term.hub.requests.size()), sent);
        QCOMPARE(revoked.count(), 1);
        QCOMPARE(term.t->sales()->getPendingSyncSaleIds().size(), 2);

        // Pairing again (a new configuration) resumes.
        term.hub.script(QStringLiteral("POST /sales/sync"), Answer::json(201, "{\"ok\":true,\"saleId\":1}"));
        // The same configuration is set again, so it is the call itself, not a different token,
        // that clears the revoked state.
        term.agent.setConfig(term.agent.config());
        QVERIFY(term.runCycle(finished));
        QCOMPARE(finished.last().at(0).toBool(), true);
        QVERIFY(term.t->sales()->getPendingSyncSaleIds().isEmpty());
    }

    // A sale the hub prices otherwise is refused for good with both
    // figures, and the notice names them.
    void aSaleTheHubPricesOtherwiseIsToldWithBothFigures()
    {
        Terminal term;
        const int product = term.addProduct(QStringLiteral("111"), 19999, 100);
        const int sale = term.pendingSale(product, 1, 19999);
        // The figures show one 16 % tax reckoned two ways: on top of 19999 it is 3200, giving
        // 23199; contained in 19999 it is 2758.
        term.hub.script(QStringLiteral("POST /sales/sync"),
                        Answer::json(409, R"({"ok":false,"error":"totals_differ","totalCents":23199,"taxCents":3200,)"
                                          R"("terminalTotalCents":19999,"terminalTaxCents":2758})"));
        QSignalSpy finished(&term.agent, &HubSyncAgent::syncFinished);
        QSignalSpy rejected(&term.agent, &HubSyncAgent::salePushRejected);
        QVERIFY(term.runCycle(finished));
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(rejected.last().at(0).toInt(), sale);
        const QString reason = rejected.last().at(1).toString();
        // The reason must show the amounts as formatted money and not as bare cents.
        for (const Money figure : {Money(23199), Money(3200), Money(19999), Money(2758)})
            QVERIFY2(reason.contains(formatMoney(figure)), qPrintable(reason));
        QVERIFY(reason.startsWith(u"totals_differ"));
        QVERIFY(term.agent.setAsideSales().contains(sale));
        QCOMPARE(term.t->sales()->getPendingSyncSaleIds(), QList<int>{sale});
    }

    void rateLimitedAndUnreachableKeepTheSalesQuietly()
    {
        Terminal term;
        const int product = term.addProduct(QStringLiteral("111"), 1000, 100);
        term.pendingSale(product, 1, 1000);
        // Unlike a 409, this status says nothing against the sale itself, so it stays queued
        // without being set aside or reported.
        term.hub.script(QStringLiteral("POST /sales/sync"), Answer::json(429, "{\"ok\":false,\"error\":\"rate_limited\"}"));
        QSignalSpy finished(&term.agent, &HubSyncAgent::syncFinished);
        QSignalSpy rejected(&term.agent, &HubSyncAgent::salePushRejected);
        QVERIFY(term.runCycle(finished));
        QCOMPARE(rejected.count(), 0);
        QCOMPARE(finished.last().at(1).toString(), QStringLiteral("pushed 0 of 1"));
        QCOMPARE(term.t->sales()->getPendingSyncSaleIds().size(), 1);

        TerminalConfig c = term.agent.config();
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            // The port is read while the probe listens; the end of the block then frees it, so the
            // terminal's connection is refused.
            closedPort = probe.serverPort();
        }
        c.hubPort = closedPort;
        term.agent.setConfig(c);
        QVERIFY(term.runCycle(finished));
        QCOMPARE(finished.last().at(0).toBool(), false);
        QCOMPARE(finished.last().at(1).toString(), QStringLiteral("pushed 0 of 1"));
        QCOMPARE(rejected.count(), 0);
    }

    // A Wi-Fi login page or proxy in the hub's place: no redirect is
    // followed (the other host hears nothing, not the token nor a sale) and
    // only the sync route's own success marks a sale synced.
    void onlyTheHubsOwnAnswerMarksASaleSynced_data()
    {
        // A sale counts as recorded on status 200 or 201 with ok true, a numeric saleId and a
        // whole body. The false rows each miss at least one of these: 202 has the right body but
        // the wrong status, and the cut-off row has both but breaks off.
        QTest::addColumn<Impostor>("impostor");
        QTest::addColumn<bool>("synced");
        QTest::newRow("302 elsewhere") << Impostor{302, {}, true} << false;
        QTest::newRow("307 elsewhere") << Impostor{307, {}, true} << false;
        QTest::newRow("200 login page") << Impostor{200, "<html><form>Log in to Wi-Fi</form></html>"} << false;
        QTest::newRow("200 not ok") << Impostor{200, R"({"ok":false})"} << false;
        QTest::newRow("401 login page") << Impostor{401, "<html><form>Log in to Wi-Fi</form></html>"} << false;
        QTest::newRow("401 without the hub's code") << Impostor{401, R"({"message":"Unauthorized"})"} << false;
        QTest::newRow("502 proxy page") << Impostor{502, "<html>Bad gateway</html>"} << false;
        QTest::newRow("201 without a sale id") << Impostor{201, R"({"ok":true})"} << false;
        QTest::newRow("200 sale id as text") << Impostor{200, R"({"ok":true,"saleId":"7"})"} << false;
        QTest::newRow("202 accepted") << Impostor{202, R"({"ok":true,"saleId":7})"} << false;
        QTest::newRow("201 that never ends") << Impostor{201, {}, false, true} << false;
        QTest::newRow("201 cut off") << Impostor{201, R"({"ok":true,"saleId":7})", false, false, true} << false;
        QTest::newRow("201 recorded") << Impostor{201, R"({"ok":true,"saleId":7})"} << true;
        QTest::newRow("200 recorded before") << Impostor{200, R"({"ok":true,"saleId":7})"} << true;
    }

    void onlyTheHubsOwnAnswerMarksASaleSynced()
    {
        QFETCH(Impostor, impostor);
        QFETCH(bool, synced);
        Terminal term;
        term.agent.setDeadline(1500);
        ScriptedHttpServer elsewhere;
        // Answers with a perfect success for any method, so a followed redirect would mark the
        // sales synced and not go unnoticed, even if the POST had turned into a GET.
        elsewhere.script(QStringLiteral("* /sales/sync"), Answer::json(201, R"({"ok":true,"saleId":9})"));
        elsewhere.script(QStringLiteral("* /inventory/products"), Answer::json(200, catalogue({})));
        term.hub.handler = [&](const ScriptedHttpServer::Request& r, Answer* a) {
            // Comes before the sales route check so that the catalogue pull dribbles as well. In
            // the cut-off row the pull gets the plain JSON answer instead.
            if (impostor.dribbles) {
                *a = Answer::dribble(impostor.status, 100);
                return true;
            }
            if (impostor.cutOff && r.path == QLatin1String("/sales/sync")) {
                *a = Answer::cutOff(impostor.status, impostor.body);
                return true;
            }
            *a = Answer::json(impostor.status, impostor.body);
            a->contentType = impostor.body.startsWith('<') ? "text/html" : "application/json";
            // Points to the same path on the other server, for which that server has an answer
            // ready.
            if (impostor.pointsElsewhere)
                a->headers = {{"Location", (elsewhere.baseUrl() + r.path).toUtf8()}};
            return true;
        };
        const int product = term.addProduct(QStringLiteral("111"), 1000, 100);
        term.pendingSale(product, 1, 1000);
        term.pendingSale(product, 2, 1000);
        QSignalSpy finished(&term.agent, &HubSyncAgent::syncFinished);
        QSignalSpy revoked(&term.agent, &HubSyncAgent::pairingRevoked);
        QVERIFY(term.runCycle(finished, 60000));
        // Both sales are offered in all rows: an answer that is not the hub's does not stop the
        // queue the way a revoked token does.
        QCOMPARE(term.hub.count(QStringLiteral("/sales/sync")), 2);
        QCOMPARE(revoked.count(), 0);
        QCOMPARE(term.t->sales()->getPendingSyncSaleIds().isEmpty(), synced);
        // In the rows expected to sync, the pull gets the same saleId body, without products, and
        // the cycle still counts as a success.
        QCOMPARE(finished.last().at(0).toBool(), synced);
        const QString summary = finished.last().at(1).toString();
        const QString why = impostor.dribbles ? QStringLiteral("the hub did not answer in time")
                            : impostor.cutOff ? QStringLiteral("the answer was cut off (HTTP %1)").arg(impostor.status)
                                              : QStringLiteral("not the hub's answer (HTTP %1)").arg(impostor.status);
        // The summary has to end in the cause, so a slow reply, a broken one and a stranger's
        // answer can be told apart.
        if (!synced)
            QVERIFY2(summary.endsWith(QStringLiteral(": ") + why), qPrintable(summary));
        // Gives a redirect followed late time to arrive before checking that the other server
        // heard nothing.
        QTest::qWait(200);
        QVERIFY(elsewhere.requests.isEmpty());
    }

    void aHubThatNeverAnswersEndsTheCycleWithinTheLimit()
    {
        Terminal term;
        term.hub.script(QStringLiteral("GET /inventory/products"), Answer::stall());
        QSignalSpy finished(&term.agent, &HubSyncAgent::syncFinished);
        QSignalSpy started(&term.agent, &HubSyncAgent::syncStarted);
        term.agent.syncNow();
        term.agent.syncNow(); // dropped: a cycle runs
        QCOMPARE(started.count(), 1);
        // No deadline is set here, so this runs against the agent's built-in limit; the 60 seconds
        // are merely the most the test will wait.
        QVERIFY(QTest::qWaitFor([&] { return finished.count() == 1; }, 60000));
        QCOMPARE(finished.first().at(0).toBool(), false);
    }
};

QUORVANE_TEST_MAIN(TestHubSyncAgent)
#include "tst_hubsyncagent.moc"
