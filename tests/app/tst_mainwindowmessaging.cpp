/*
 * Checks messaging as the running till wires it up: who may open its set-up dialogs, what the
 * senders hold after a reset, and whether a sale triggers a scheduled message. The test slots
 * share one database pointer, renewed before and released after each of them, and build their own
 * main windows on it. Modal dialogs are answered by scripts queued before the call that opens
 * them. The sale test swaps in a fake provider, so the outgoing text can be read from memory.
 */
#include "access/modalscript.h"
#include "access/secretstore.h"
#include "preferences/settingsdialog.h"
#include "data/productrepository.h"
#include "messaging/fakeprovider.h"
#include "messaging/mpesasetupdialog.h"
#include "messaging/scheduledialog.h"
#include "messaging/schedulemanager.h"
#include "selling/cartservice.h"
#include "selling/paymentdialog.h"
#include "tillfixture.h"

#include <QPushButton>
#include <QSettings>

using namespace TillFixture;

// The till starts the message engine with its providers, and a sale that
// takes the day over a threshold sends that schedule's message.
class TestMainWindowMessaging : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> t;

private slots:
    void init() { t = freshTill(); }
    // QtTest runs this after a failed test too, so a user left signed in does not reach the next
    // one. The logout comes first, while the database still exists.
    void cleanup()
    {
        UserManager::instance()->logout();
        t.reset();
    }

    // Both launchers ask Access Settings themselves.
    void launchersAskAccessSettings()
    {
        QVERIFY(signIn(QStringLiteral("Manager")));
        MainWindow w(t->db());
        ModalScript script;
        // One answer per launcher: each call has to raise its own refusal, which the size check of
        // 2 below confirms.
        script.answerMessage(QMessageBox::Ok);
        script.answerMessage(QMessageBox::Ok);
        w.onManageSchedules();
        w.onMpesaSetup();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(script.seen.size(), 2);
        for (const auto& seen : std::as_const(script.seen)) {
            QCOMPARE(seen.title, QStringLiteral("Access Denied"));
            QCOMPARE(seen.text, QStringLiteral("You do not have permission to access settings."));
        }
        UserManager::instance()->logout();

        QVERIFY(signIn(QStringLiteral("Admin")));
        MainWindow admin(t->db());
        ModalScript opened;
        bool schedulesShown = false;
        opened.handleDialog<ScheduleDialog>([&schedulesShown](ScheduleDialog* d) {
            schedulesShown = true;
            // Accepting closes the dialog, which lets onManageSchedules return; the flag shows
            // that the handler really ran.
            d->accept();
        });
        admin.onManageSchedules();
        QVERIFY(opened.allAnswered());
        QVERIFY(schedulesShown);
    }

    // Reset Defaults removes this till's messaging keys at once; leaving the
    // preferences with "Discard changes" afterwards leaves the running
    // senders with what the store holds, not the old details.
    void resetThenDiscardLeavesTheSendersWithTheStore()
    {
        {
            // The block ends before the window is built, so the QSettings destructor has written
            // the values by the time the till reads them. The token is stored encrypted, the other
            // two as plain text.
            QSettings store(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
            store.setValue(QStringLiteral("twilio/sid"), QStringLiteral("AC0123456789"));
            store.setValue(QStringLiteral("twilio/token"), SecretStore::encrypt(QStringLiteral("token-1")));
            store.setValue(QStringLiteral("twilio/number"), QStringLiteral("whatsapp:+14155238886"));
        }
        QVERIFY(signIn(QStringLiteral("Admin")));
        MainWindow w(t->db());
        // Looks the provider up afresh on each call instead of keeping a pointer, so the last
        // check sees the sender registered after the reset. It may not be there right after
        // construction, hence the null test and the retry below.
        const auto whatsapp = [&w] { return w.messageSchedules()->getProvider(QStringLiteral("WhatsApp (Twilio)")); };
        QTRY_VERIFY(whatsapp() && whatsapp()->isConfigured());
        ModalScript script;
        // The queue follows the order of the questions: the preferences, Yes and Ok for the reset,
        // then the box about leaving.
        script.handleDialog<SettingsDialog>([](SettingsDialog* d) {
            d->resetToDefaults();
            d->reject();
        });
        script.answerMessage(QMessageBox::Yes);
        script.answerMessage(QMessageBox::Ok);
        // The wanted button is found by its text, since answerMessage picks by standard button.
        script.handleDialog<QMessageBox>([](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QLatin1String("Discard changes"))
                    b->click();
        });
        w.onPreferences();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(script.unexpectedCount(), 0);
        QVERIFY(!QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS")).contains(QStringLiteral("twilio/sid")));
        QVERIFY(!whatsapp()->isConfigured());
    }

    void saleOverTheThresholdSendsItsMessage()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        // The exact list, order included, is compared before the fake is registered, because that
        // would add a third name.
        QTRY_COMPARE(w.messageSchedules()->getAvailableProviders(),
                     (QStringList{QStringLiteral("WhatsApp (Twilio)"), QStringLiteral("Africa's Talking SMS")}));
        FakeProvider provider(QStringLiteral("Fake"));
        w.messageSchedules()->registerProvider(&provider);
        MessageSchedule s;
        s.name = QStringLiteral("Good day");
        s.type = int(ScheduleType::OnSalesThreshold);
        s.reportType = int(ReportType::SalesSummary);
        s.salesThreshold = 1.0; // major units
        s.recipients = {QStringLiteral("0712345678")};
        s.providerName = QStringLiteral("Fake");
        QVERIFY(w.messageSchedules()->addSchedule(s) > 0);

        Product product;
        // Prices are in hundredths, so 100 is 1.00 and one unit at that price already reaches the
        // threshold of 1.0. Without a break, the last match is the one sold.
        for (const Product& p : t->db().products()->getAllProducts())
            if (p.stockQuantity > 0 && p.price >= 100)
                product = p;
        QVERIFY(product.id > 0);
        CartItem line;
        line.productId = product.id;
        line.productName = product.name;
        line.price = product.price;
        line.costPrice = product.costPrice;
        line.quantity = 1;
        w.carts()->addItem(line);
        ModalScript script;
        script.handleDialog<PaymentDialog>([](PaymentDialog* d) { d->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click(); });
        w.onCheckout();
        QVERIFY(script.allAnswered());
        // Nothing waits between checkout and this line, so the message must go out within
        // onCheckout. The database is fresh, which makes this sale the day's first and the count
        // in the text 1.
        QCOMPARE(provider.sent.size(), 1);
        QVERIFY(provider.sent.at(0).second.contains(QStringLiteral("Transactions: 1")));
    }
};

QUORVANE_TEST_MAIN(TestMainWindowMessaging)
#include "tst_mainwindowmessaging.moc"
