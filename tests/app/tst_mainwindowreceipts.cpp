/*
 * Exercises the main window's receipt, backup, preferences and About actions and checks what the
 * user is told, what is logged and what leaves the till. A fresh database is made before each test
 * slot and released after it, and the tests sign in the role whose rights matter. Message boxes
 * and dialogs are answered from a ModalScript filled beforehand, whose seen list keeps titles and
 * texts in the order they appeared. Mail goes to a scripted SMTP server on the local machine, so
 * the real sending path runs without a network.
 */
#include "access/modalscript.h"
#include "buildinfo.h"
#include "network/updatechecker.h"
#include "app/statusbarpanel.h"
#include "app/toast.h"
#include "data/backupfailurenotice.h"
#include "data/productrepository.h"
#include "output/receiptmail.h"
#include "output/receiptprinter.h"
#include "preferences/settingsdialog.h"
#include "output/scriptedsmtpserver.h"
#include "selling/cartservice.h"
#include "selling/paymentdialog.h"
#include "support/testsql.h"
#include "tillfixture.h"

#include <QDir>
#include <QProcess>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace TillFixture;

// Reprinting and e-mailing the last receipt, Backup Now and About.
class TestMainWindowReceipts : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> t;

    // Sells one unit through the real cart and payment dialog, so the till has a last receipt. A
    // failed QVERIFY here returns from this helper alone; the calling test carries on, already
    // marked as failed.
    static void sellOne(MainWindow& w, Database& db)
    {
        Product product;
        // The loop runs to the end, so the last product in stock is sold.
        for (const Product& p : db.products()->getAllProducts())
            if (p.stockQuantity > 0)
                product = p;
        CartItem line;
        line.productId = product.id;
        line.productName = product.name;
        line.price = product.price;
        line.costPrice = product.costPrice;
        line.quantity = 1;
        w.carts()->addItem(line);
        ModalScript script;
        // Queued before onCheckout, which does not return until the payment dialog is closed.
        script.handleDialog<PaymentDialog>([](PaymentDialog* d) { d->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click(); });
        w.onCheckout();
        QVERIFY(script.allAnswered());
    }

private slots:
    void init() { t = freshTill(); }
    // Also runs after a test that stopped early, so neither the signed-in user nor the database
    // carries over.
    void cleanup()
    {
        UserManager::instance()->logout();
        t.reset();
    }

    void mailAddressesAndSetUp()
    {
        // The check is loose: "a@b" passes without a dot in the domain, while a text with no @ is
        // refused.
        QVERIFY(ReceiptMail::looksLikeAddress(QStringLiteral("a@b")));
        QVERIFY(!ReceiptMail::looksLikeAddress(QStringLiteral("customer.example.com")));
        SmtpConfig config;
        // Host and sender address are both needed: an empty set-up fails, the host alone still
        // fails, and adding the address passes.
        QVERIFY(!ReceiptMail::isSetUp(config));
        config.host = QStringLiteral("mail.shop");
        QVERIFY(!ReceiptMail::isSetUp(config));
        config.fromAddress = QStringLiteral("shop@shop");
        QVERIFY(ReceiptMail::isSetUp(config));
        QCOMPARE(ReceiptMail::subject(7, QStringLiteral("Duka")), QStringLiteral("Receipt #7 from Duka"));
    }

    void nothingToReprintOrMailBeforeASale()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        script.answerMessage(QMessageBox::Ok);
        w.onEmailReceipt();
        w.onReprintReceipt();
        QTRY_VERIFY(script.allAnswered());
        // The indexes follow the order of the calls: mailing was asked first, reprinting second.
        QCOMPARE(script.seen.at(0).title, QStringLiteral("No Receipt"));
        QCOMPARE(script.seen.at(1).title, QStringLiteral("Reprint Failed"));
        QCOMPARE(script.seen.at(1).text, QStringLiteral("No previous receipt to reprint"));
    }

    void lastReceiptIsMailedAndReprinted()
    {
        using Step = ScriptedSmtpServer::Step;
        // One reply per stage of a plain SMTP talk: greeting, EHLO, MAIL FROM, RCPT TO, DATA, end
        // of the message and QUIT. There is no step for a login or for TLS, so the settings below
        // must not ask for either.
        ScriptedSmtpServer server({Step{"220 mail.test ESMTP\r\n"}, Step{"250 mail.test\r\n"}, Step{"250 sender ok\r\n"},
                                   Step{"250 recipient ok\r\n"}, Step{"354 go on\r\n"}, Step{"250 queued\r\n"},
                                   Step{"221 bye\r\n"}});
        {
            // Saved before the main window exists, so the till starts with these values. The port
            // comes from the running server because it is not fixed in advance.
            SettingsManager settings;
            settings.settings().businessName = QStringLiteral("Duka Letu");
            settings.settings().email = QStringLiteral("shop@duka.test");
            settings.settings().smtpHost = QStringLiteral("127.0.0.1");
            settings.settings().smtpPort = server.port();
            settings.settings().smtpSecurity = 0;
            QVERIFY(settings.save());
        }
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        sellOne(w, t->db());

        ModalScript script;
        // The first round gives a text without an @, so the prompt is followed by a refusal and
        // not by a mail.
        script.answerInput(QStringLiteral("  customer.example.com "));
        script.answerMessage(QMessageBox::Ok);
        w.onEmailReceipt();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(script.seen.at(0).text, QStringLiteral("Send receipt #1 to:"));
        QCOMPARE(script.seen.at(1).title, QStringLiteral("Invalid Email"));

        // The blanks around the address must be trimmed: the message below and the RCPT line both
        // show it bare.
        script.answerInput(QStringLiteral(" buyer@example.com "));
        script.answerMessage(QMessageBox::Ok);
        w.onEmailReceipt();
        // Sending goes over a socket after the prompt is answered, so this waits up to 20 seconds
        // instead of the default 5.
        QTRY_VERIFY_WITH_TIMEOUT(script.allAnswered(), 20000);
        QCOMPARE(script.seen.last().title, QStringLiteral("Receipt Sent"));
        QCOMPARE(script.seen.last().text, QStringLiteral("The receipt was emailed to buyer@example.com."));
        const QByteArray mail = server.transcript();
        QVERIFY(mail.contains("RCPT TO:<buyer@example.com>"));
        QVERIFY(mail.contains("Subject: Receipt #1 from Duka Letu"));
        // Exactly one row after two attempts: the refused address was not logged as a mail.
        QCOMPARE(TestSql::scalar(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = 'Email Receipt'")).toInt(), 1);

        w.onReprintReceipt();
        QCOMPARE(TestSql::scalar(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = 'Reprint Receipt'")).toInt(), 1);
    }

    void backupNowNeedsItsRightAndKeepsACopy()
    {
        QVERIFY(signIn(QStringLiteral("Manager")));
        {
            // The Manager's window is destroyed at the end of this block, before the logout and
            // the sign-in as Admin.
            MainWindow w(t->db());
            ModalScript script;
            script.answerMessage(QMessageBox::Ok);
            w.onBackupNow();
            QTRY_VERIFY(script.allAnswered());
            QCOMPARE(script.seen.at(0).title, QStringLiteral("Access Denied"));
        }
        UserManager::instance()->logout();
        QVERIFY(signIn(QStringLiteral("Admin")));
        MainWindow w(t->db());
        const QString folder = t->db().backupDirectory();
        const int before = QDir(folder).entryList({QStringLiteral("pos_database_*.db")}, QDir::Files).size();
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        w.onBackupNow();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(script.seen.at(0).title, QStringLiteral("Backup Complete"));
        QVERIFY(script.seen.at(0).text.startsWith(QStringLiteral("Database backed up to:\n")));
        // The count must not drop and must be at least 1: starting from 0 it needs 1, starting
        // from 3 it needs 3. It does not have to grow; the message above is what reports the new
        // copy.
        QVERIFY(QDir(folder).entryList({QStringLiteral("pos_database_*.db")}, QDir::Files).size() >= qMax(before, 1));
    }

    // A failed day's backup is told in the status bar and a toast, whether
    // it failed before the window was up or after, and only once.
    void dailyBackupFailureIsToldOnce()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        const QString before = QStringLiteral("No space left on device <b>1</b>");
        // Reported while no window exists, so the notice has to be held until one is built to show
        // it.
        BackupFailureNotice::instance()->report(before);
        {
            MainWindow w(t->db());
            QTRY_COMPARE(w.statusArea()->statusLabel()->text(), QStringLiteral("Daily backup failed: ") + before);
            QVERIFY(w.toastPresenter()->current());
            // The reported text contains <b> tags; plain text format shows them as typed instead
            // of turning the 1 bold.
            QCOMPARE(w.toastPresenter()->current()->textFormat(), Qt::PlainText);
            const QString after = QStringLiteral("Backup copy failed integrity check: malformed");
            BackupFailureNotice::instance()->report(after);
            // No retry here: with the window up, the label must have changed by the time report()
            // returns.
            QCOMPARE(w.statusArea()->statusLabel()->text(), QStringLiteral("Daily backup failed: ") + after);
        }
        MainWindow next(t->db());
        // Gives a late notice time to arrive. Checked at once, the label could pass simply because
        // nothing had been delivered yet.
        QTest::qWait(50);
        QVERIFY(!next.statusArea()->statusLabel()->text().startsWith(QStringLiteral("Daily backup failed")));
    }

    // Preferences ask Access Settings; a saved name and footer reach the
    // next receipt at once and the save is logged.
    void preferencesReachTheNextReceipt()
    {
        QVERIFY(signIn(QStringLiteral("Manager")));
        {
            MainWindow w(t->db());
            ModalScript script;
            script.answerMessage(QMessageBox::Ok);
            w.onPreferences();
            QTRY_VERIFY(script.allAnswered());
            QCOMPARE(script.seen.at(0).title, QStringLiteral("Access Denied"));
        }
        UserManager::instance()->logout();
        QVERIFY(signIn(QStringLiteral("Admin")));
        MainWindow w(t->db());
        ModalScript script;
        // The receipt entry opens the shared preferences dialog, so the handler first checks that
        // it starts on the Receipt page. The footer box is looked up by type alone, which takes
        // the first plain text edit in the dialog.
        script.handleDialog<SettingsDialog>([](SettingsDialog* d) {
            QCOMPARE(d->pageName(d->pages()->currentRow()), QStringLiteral("Receipt"));
            d->findChild<QLineEdit*>(QStringLiteral("businessName"))->setText(QStringLiteral("Duka Jipya"));
            d->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("Karibu tena"));
            d->save();
        });
        script.answerMessage(QMessageBox::Ok);
        w.onReceiptSettings();
        QTRY_VERIFY(script.allAnswered());
        // An empty receipt is enough, since the shop name and footer come from the settings. It is
        // the same window as before the save, so no restart is involved.
        const QString html = w.receipts()->generateReceiptHTML(Receipt{});
        QVERIFY(html.contains(QStringLiteral("Duka Jipya")));
        QVERIFY(html.contains(QStringLiteral("Karibu tena")));
        QCOMPARE(TestSql::scalar(QStringLiteral("SELECT details FROM user_activity_log WHERE action = 'Updated Settings'")).toString(),
                 QStringLiteral("Receipt settings changed"));
    }

    void aboutNamesTheVersion()
    {
        QVERIFY(signIn(QStringLiteral("Viewer")));
        MainWindow w(t->db());
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        w.onAbout();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(script.seen.at(0).title, QStringLiteral("About QuorvanePOS"));
        // The commit is the tree's own, asked of git here, not a copy.
        QProcess git;
        // Git runs inside the source tree, because the test's own working directory may lie
        // outside it. A git that cannot start fails the test, while a non-zero exit, as outside a
        // repository, expects "unknown".
        git.setWorkingDirectory(QStringLiteral(QUORVANE_TEST_DATA_DIR));
        git.start(QStringLiteral("git"), {QStringLiteral("rev-parse"), QStringLiteral("--short=7"), QStringLiteral("HEAD")});
        QVERIFY(git.waitForFinished(10000));
        const QString commit = git.exitCode() == 0 ? QString::fromUtf8(git.readAllStandardOutput()).trimmed()
                                                   : QStringLiteral("unknown");
        // Takes the text up to the first line break; the rest of the About box is not compared.
        QCOMPARE(script.seen.at(0).text.section(QStringLiteral("\n"), 0, 0),
                 QStringLiteral("QuorvanePOS v%1 (commit %2)").arg(QLatin1String(quorvaneVersion()), commit));
        // The version the update check compares with is the one shown.
        QCOMPARE(QLatin1String(quorvaneVersion()), QLatin1String(UpdateChecker::kCurrentVersion));
    }
};

QUORVANE_TEST_MAIN(TestMainWindowReceipts)
#include "tst_mainwindowreceipts.moc"
