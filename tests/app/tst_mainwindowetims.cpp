/*
 * Drives a real main window against a scripted HTTP server and checks the etims_queue rows, the
 * status chip, the receipt block and the requests that arrive. Before each test, init supplies the
 * database, tax settings and a filing config aimed at the server; the test then signs in, builds
 * the window and mostly sells through sellOne. Conditions the window must meet at start, such as a
 * bad key file or another country, are set before it is built. The window is a local of each test,
 * so it is gone before cleanup drops the server and the database.
 */
#include "access/modalscript.h"
#include "app/statusbarpanel.h"
#include "app/toast.h"
#include "platform/dataprotection.h"
#include "backoffice/refundservice.h"
#include "data/productrepository.h"
#include "etims/etimsqueuedialog.h"
#include "etims/etimsservice.h"
#include "data/workclaim.h"
#include "output/receiptprinter.h"
#include "selling/cartservice.h"
#include "selling/paymentdialog.h"
#include "support/digitaxserver.h"
#include "support/testsql.h"
#include "tillfixture.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>

using namespace TillFixture;

// Filing inside the till window: the service starts with the window, each
// checkout queues its sale before the receipt, the receipt asks for the
// sale's block, refunds queue their credit note and the chip follows.
class TestMainWindowEtims : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<DigitaxServer> server;

    // Sells one unit through the window's own cart and checkout. A failing QVERIFY in here returns
    // only from this helper: the failure is recorded, but the calling test runs on.
    void sellOne(MainWindow& w)
    {
        Product cookies;
        for (const Product& p : t->db().products()->getAllProducts())
            if (p.name == QLatin1String("Cookies"))
                cookies = p;
        QVERIFY(cookies.id > 0);
        CartItem line;
        line.productId = cookies.id;
        line.productName = cookies.name;
        line.price = cookies.price;
        line.costPrice = cookies.costPrice;
        line.quantity = 1;
        w.carts()->addItem(line);
        // The answer is registered before onCheckout because the payment dialog opens during that
        // call. allAnswered then fails if no such dialog came up.
        ModalScript script;
        script.handleDialog<PaymentDialog>([](PaymentDialog* d) {
            d->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        });
        w.onCheckout();
        QVERIFY(script.allAnswered());
    }

private slots:
    void init()
    {
        t = freshTill();
        SettingsManager settings;
        settings.settings().taxEnabled = true;
        settings.settings().taxRate = 0.16;
        QVERIFY(settings.save());
        // Created before the config is filled in, since its base URL goes into the saved settings.
        server = std::make_unique<DigitaxServer>();
        EtimsConfig config;
        config.enabled = true;
        config.apiKey = QStringLiteral("dt-key");
        config.businessId = QStringLiteral("biz-42");
        config.baseUrl = server->baseUrl();
        config.save();
    }

    void cleanup()
    {
        // The user manager is a singleton that outlives the test, so without this the next test
        // would start with somebody signed in. Cleanup also runs after a failed test.
        UserManager::instance()->logout();
        server.reset();
        t.reset();
    }

    // The saved key cannot be opened (the secret store's key file was
    // copied readable by others): the till says at start why it cannot file.
    void anUnreadableKeyIsToldAtStart()
    {
        const QString keyFile = DataProtection::keyFilePath();
        // Set up before the permissions change, so that an early return from a failed check still
        // restores them; otherwise later tests would meet the same unreadable key.
        const auto restore = qScopeGuard([keyFile] { QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner); });
        QVERIFY(QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        QVERIFY(!w.filing()->isActive());
        QVERIFY2(w.filing()->inactiveReason().contains(QStringLiteral("cannot be read")),
                 qPrintable(w.filing()->inactiveReason()));
        QPushButton* chip = w.statusArea()->etimsChip();
        QTRY_VERIFY(!chip->isHidden());
        QCOMPARE(chip->text(), QStringLiteral("eTIMS: saved key unreadable"));
        // current() is tested first because it may be null while the wait is polling.
        QTRY_VERIFY(w.toastPresenter()->current()
                    && w.toastPresenter()->current()->text().contains(QStringLiteral("cannot be read")));
    }

    void checkoutQueuesAndTheReceiptFollows()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        // The stalled answer keeps the request open, so the row stays pending and the checks below
        // cannot race with the reply.
        server->scriptPost(QStringLiteral("QP-1"), {ScriptedHttpServer::Answer::stall()});
        MainWindow w(t->db());
        QVERIFY(w.filing());
        QCOMPARE(EtimsService::current(), w.filing());
        QVERIFY(w.filing()->isActive());
        QPushButton* chip = w.statusArea()->etimsChip();
        QVERIFY(chip->isHidden());

        sellOne(w);
        // Has no WHERE clause, so it relies on the sale just made being the only one in the new
        // database.
        const int saleId = TestSql::scalar(QStringLiteral("SELECT id FROM sales")).toInt();
        QVERIFY(saleId > 0);
        QCOMPARE(TestSql::scalar(QStringLiteral("SELECT status FROM etims_queue WHERE sale_id = ? AND kind = 'sale'"),
                                 {saleId})
                     .toString(),
                 QStringLiteral("pending"));
        // Checked without waiting: the chip must already be up to date when onCheckout returns.
        QVERIFY(!chip->isHidden());
        QCOMPARE(chip->text(), QStringLiteral("eTIMS: 1 waiting"));
        QCOMPARE(chip->property("kind").toString(), QStringLiteral("info"));
        TaxInvoiceInfo info = w.receipts()->taxInvoiceProvider(saleId);
        // value(2) gives an empty string when the list is too short, so the comparison fails
        // instead of the test aborting.
        QCOMPARE(info.lines.value(2), QStringLiteral("Being filed with KRA - reprint for the final copy"));
        QCOMPARE(info.qrUrl, Digitax::kReceiptSiteRoot + QStringLiteral("/r/biz-42/QP-1"));

        // DigiTax answers: filed, the chip goes, a reprint has the final block.
        QTRY_COMPARE(server->http.requests.size(), 1);
        const ScriptedHttpServer::Answer done = DigitaxServer::sale(201, QStringLiteral("QP-1"), QStringLiteral("COMPLETED"));
        // Released only after the wait above has seen the request arrive.
        server->http.releaseStalled(&done);
        QTRY_VERIFY(chip->isHidden());
        info = w.receipts()->taxInvoiceProvider(saleId);
        QCOMPARE(info.lines.first(), QStringLiteral("KRA eTIMS TAX INVOICE"));
        QVERIFY(info.lines.contains(QStringLiteral("CU invoice no: 1203")));

        // A refund of the filed sale queues its credit note.
        UserManager::instance()->logout();
        QVERIFY(signIn(QStringLiteral("Manager")));
        // The refund is given only the database, so w has to stay alive for its filing service to
        // send the credit note awaited below.
        const RefundOutcome refund = RefundService(t->db()).refund(saleId, QStringLiteral("Damaged"));
        QVERIFY2(refund.ok, qPrintable(refund.error));
        QCOMPARE(TestSql::scalar(QStringLiteral("SELECT COUNT(*) FROM etims_queue WHERE kind = 'credit_note' AND "
                                                "original_sale_id = ?"),
                                 {saleId})
                     .toInt(),
                 1);
        QTRY_COMPARE(server->posts(QStringLiteral("/credit-notes/express")), 1);
    }

    void chipOpensANewQueueWindowEachClick()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        // With the server down the sale stays queued, which keeps the chip visible and gives the
        // table its one row.
        server->down = true;
        MainWindow w(t->db());
        w.show();
        sellOne(w);
        QPushButton* chip = w.statusArea()->etimsChip();
        QTRY_VERIFY(!chip->isHidden());
        chip->click();
        chip->click();
        const QList<EtimsQueueDialog*> windows = w.findChildren<EtimsQueueDialog*>();
        QCOMPARE(windows.size(), 2);
        QVERIFY(!windows.first()->isModal());
        // Each click makes another window, so each must free itself on closing; otherwise they
        // would pile up as children of w.
        QVERIFY(windows.first()->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(windows.first()->table()->rowCount(), 1);
    }

    // A folder in the place of the filing lock file: the chip says filing
    // stopped, in the danger colour; once the folder is gone the next sale's
    // kick files the first, and the chip counts the one still waiting.
    void anUnusableLockFileTurnsTheChipToDanger()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        const QString lock = WorkClaim::lockPathFor(t->path(), QStringLiteral("filing-sender"));
        // A directory at this path cannot be opened as a file, so the lock cannot be taken. It has
        // to exist before the sale tries to file.
        QVERIFY(QDir().mkpath(lock));
        const auto removeLock = qScopeGuard([lock] { QDir(lock).removeRecursively(); });
        MainWindow w(t->db());
        QPushButton* chip = w.statusArea()->etimsChip();
        sellOne(w);
        QTRY_COMPARE(chip->text(), QStringLiteral("eTIMS: not filing - lock file unusable"));
        QCOMPARE(chip->property("kind").toString(), QStringLiteral("danger"));
        QCOMPARE(server->http.requests.size(), 0);

        QVERIFY(QDir(lock).removeRecursively());
        sellOne(w);
        // Two sales are queued by now and one is accepted, which leaves 2 - 1 = 1 for the chip.
        // The request count of 1 below shows that the second has not been sent.
        QTRY_COMPARE(TestSql::scalar(QStringLiteral("SELECT COUNT(*) FROM etims_queue WHERE status = 'accepted'")).toInt(),
                     1);
        QTRY_COMPARE(chip->text(), QStringLiteral("eTIMS: 1 waiting"));
        QCOMPARE(chip->property("kind").toString(), QStringLiteral("info"));
        QCOMPARE(server->http.requests.size(), 1);
    }

    void noFilingOutsideKenya()
    {
        SettingsManager settings;
        // The config from init still has filing enabled with a key, so the country alone must keep
        // the queue empty.
        settings.settings().country = QStringLiteral("GB");
        QVERIFY(settings.save());
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        sellOne(w);
        QCOMPARE(TestSql::scalar(QStringLiteral("SELECT COUNT(*) FROM etims_queue")).toInt(), 0);
        QVERIFY(w.statusArea()->etimsChip()->isHidden());
        QVERIFY(w.receipts()->taxInvoiceProvider(1).lines.isEmpty());
    }
};

// The Q_OBJECT class lives in a .cpp, so its moc output is included below, after the class
// definition.
QUORVANE_TEST_MAIN(TestMainWindowEtims)
#include "tst_mainwindowetims.moc"
