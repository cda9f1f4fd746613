/*
 * Tests the main window of the till against a real test database with the administrator signed in.
 * init() builds that state anew for each test and cleanup() takes it down, because the signed-in
 * user, the stored settings and the money format are shared by the whole process. The tests change
 * carts or settings through the window's own services and then read labels, tabs, receipts or the
 * activity log. Message boxes block their caller, so a test queues its answers in ModalAnswers or
 * ModalScript before the step that opens one.
 */
#include "access/modalscript.h"
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "app/cartpanel.h"
#include "app/mainwindow.h"
#include "app/windowplacement.h"
#include "output/receiptprinter.h"
#include "selling/cartservice.h"
#include "selling/checkoutservice.h"
#include "selling/shiftmanager.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testsql.h"

#include "modalanswers.h"

#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QSignalSpy>
#include <QtTest>

namespace {

int countRows(const QString& sql)
{
    return TestSql::scalar(sql).toInt();
}

// Returns the first label below parent whose text starts with prefix, or null, so callers can use
// the result as a yes or no. Labels that are not visible count too, which allows checks on a
// window that was never shown.
QLabel* labelWithText(QWidget* parent, const QString& prefix)
{
    for (QLabel* label : parent->findChildren<QLabel*>())
        if (label->text().startsWith(prefix))
            return label;
    return nullptr;
}

CartItem cartItem(const QString& name, Money price, int quantity)
{
    CartItem item;
    // The same product id for every item; name, price and quantity are what the tests vary.
    item.productId = 1;
    item.productName = name;
    item.price = price;
    item.quantity = quantity;
    return item;
}

// A one-line receipt, enough to show the shop lines.
Receipt sampleReceipt()
{
    Receipt r;
    r.saleId = 1;
    r.dateTime = QDateTime(QDate(2024, 3, 1), QTime(10, 0));
    r.items = {cartItem(QStringLiteral("Bread"), 6000, 1)};
    // Money counts hundredths, so this is 60.00, paid exactly.
    r.subtotal = r.total = r.amountPaid = 6000;
    r.paymentMethod = QStringLiteral("Cash");
    r.cashierName = QStringLiteral("Till Admin");
    return r;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Made in init() and destroyed in cleanup(), so rows written by one test, such as log entries,
    // do not reach the counts of another.
    std::unique_ptr<TestDatabase> t;

private slots:
    void init()
    {
        // Comes first so that no test starts with a window size or maximized state kept by an
        // earlier one.
        TestEnv::clearSettings();
        t = std::make_unique<TestDatabase>(true, true);
        QVERIFY(UserManager::instance()->login(QStringLiteral("admin"), Database::startingAdminPassword()));
        // The money format is global and the settings tests change it; without this reset their
        // symbol and separators would carry over to later tests.
        applyMoneyFormat(BusinessSettings{});
    }

    void cleanup()
    {
        // UserManager is a singleton that outlives the database, so the user is signed out while
        // the database still exists.
        UserManager::instance()->logout();
        t.reset();
    }

    void windowPlacement_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<bool>("wasMaximized");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("maximized");
        const QSize minimum(1024, 640);
        QTest::newRow("default on a big screen") << QSize(1400, 900) << false << QRect(0, 0, 1920, 1040)
                                                 << QSize(1400, 900) << false;
        // In these rows a size that does not fit is cut to 16 less than the available width and 48
        // less than the height, and the window is maximized: 1366 x 768 gives 1350 x 720.
        QTest::newRow("default on 1366x768") << QSize(1400, 900) << false << QRect(0, 0, 1366, 768)
                                             << QSize(1350, 720) << true;
        // The minimum wins over the cut: 1024 - 16 = 1008 is raised to 1024, while the height of
        // 720 is above 640 and stays.
        QTest::newRow("default on 1024x768") << QSize(1400, 900) << false << QRect(0, 0, 1024, 768)
                                             << QSize(1024, 720) << true;
        QTest::newRow("kept size that fits") << QSize(1200, 700) << false << QRect(0, 0, 1366, 768)
                                             << QSize(1200, 700) << false;
        // The size is kept beside the maximized flag, so the window has a normal size to return
        // to.
        QTest::newRow("kept maximized") << QSize(1200, 700) << true << QRect(0, 0, 1920, 1040)
                                        << QSize(1200, 700) << true;
        QTest::newRow("kept on a larger screen") << QSize(1800, 1000) << false << QRect(0, 0, 1366, 728)
                                                 << QSize(1350, 680) << true;
        // An invalid size falls back to the minimum, not to the default of 1400 x 900.
        QTest::newRow("nothing kept") << QSize() << false << QRect(0, 0, 1920, 1040) << minimum << false;
    }

    void windowPlacement()
    {
        QFETCH(QSize, wanted);
        QFETCH(bool, wasMaximized);
        QFETCH(QRect, available);
        QFETCH(QSize, size);
        QFETCH(bool, maximized);
        const WindowPlacement placement = placeWindow(wanted, wasMaximized, available, QSize(1024, 640));
        QCOMPARE(placement.size, size);
        QCOMPARE(placement.maximized, maximized);
    }

    // The last size and maximized state come back at the next sign-in.
    void windowKeepsItsSizePerTill()
    {
        {
            MainWindow w(t->db());
            // The window may start maximized if its default size does not fit the screen; the size
            // to be kept has to be that of a normal window.
            w.setWindowState(Qt::WindowNoState);
            w.resize(1100, 660);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // Closing is what stores the state. The end of the block then destroys the window
            // before its successor is built.
            QVERIFY(w.close());
        }
        QCOMPARE(loadWindowState().size, QSize(1100, 660));
        QVERIFY(!loadWindowState().maximized);
        {
            // Placed from the kept size, not the default 1400 x 900 (the
            // test screen may be smaller than the kept size).
            MainWindow w(t->db());
            const WindowPlacement kept =
                placeWindow(QSize(1100, 660), false, w.screen()->availableGeometry(), QSize(1024, 640));
            QCOMPARE(w.size(), kept.size);
            // 660 is neither the default height of 900 nor the minimum of 640, so it can only stem
            // from the kept size.
            QCOMPARE(w.size().height(), 660);
            QCOMPARE(bool(w.windowState() & Qt::WindowMaximized), kept.maximized);
            w.show();
            // Changes only the state, so the next window shows whether the maximized flag alone
            // comes back.
            w.setWindowState(Qt::WindowMaximized);
            QVERIFY(w.close());
        }
        QVERIFY(loadWindowState().maximized);
        MainWindow w(t->db());
        QVERIFY(w.windowState() & Qt::WindowMaximized);
    }

    // Exit and Log out ask before carts with unpaid items are lost; an
    // empty till closes without a question about carts.
    void unpaidCartsAreNotLostWithoutAsking()
    {
        MainWindow w(t->db());
        w.show();
        CartItem tea;
        tea.productId = 1;
        tea.productName = QStringLiteral("Tea");
        tea.price = 5000;
        tea.quantity = 2;
        w.carts()->addItem(tea);
        // Items go to the current cart, so the new cart must be switched to before the second tea;
        // otherwise one cart would hold both.
        w.carts()->switchTo(w.carts()->createCart());
        w.carts()->addItem(tea);
        QSignalSpy logout(&w, &MainWindow::logoutRequested);
        {
            ModalAnswers answers;
            answers.push(QMessageBox::No);
            // close() returns false when the window refuses, here because the question was
            // answered with No.
            QVERIFY(!w.close());
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(answers.seen[0].title, QStringLiteral("Unpaid Carts"));
            QVERIFY(answers.seen[0].text.startsWith(QStringLiteral("2 carts still hold items")));
            QVERIFY(w.isVisible());
        }
        {
            ModalAnswers answers;
            answers.push(QMessageBox::No);
            w.onLogout();
            QCOMPARE(answers.seen.size(), 1);
            // With items in the carts this question takes the place of the plain "Logout" one that
            // logoutAsksFirst() sees.
            QCOMPARE(answers.seen[0].title, QStringLiteral("Unpaid Carts"));
            QCOMPARE(logout.size(), 0);
            QVERIFY(UserManager::instance()->isLoggedIn());
        }
        {
            // One question on the way out, not a second one from closing.
            ModalAnswers answers;
            answers.push(QMessageBox::Yes);
            w.onLogout();
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(logout.size(), 1);
            QVERIFY(!w.isVisible());
        }
        // The Yes above signed the user out, and the next window needs one signed in.
        QVERIFY(UserManager::instance()->login(QStringLiteral("admin"), Database::startingAdminPassword()));
        MainWindow empty(t->db());
        empty.show();
        // No answer is queued, since no question is expected; seen must stay empty.
        ModalAnswers none;
        QVERIFY(empty.close());
        QVERIFY(none.seen.isEmpty());
    }

    void buildsTheTillOverTheOpenDatabase()
    {
        MainWindow w(t->db());
        QVERIFY(w.isReady());
        QCOMPARE(w.windowTitle(), QStringLiteral("QuorvanePOS"));
        // Never larger than the screen: maximized when 1400 x 900 does not fit.
        const QRect free = w.screen()->availableGeometry();
        // Calculated with the same function the other placement tests use, because the screen of
        // the test machine is not known in advance. The settings were cleared, so the default size
        // applies.
        const WindowPlacement expected = placeWindow(QSize(1400, 900), false, free, QSize(1024, 640));
        QCOMPARE(w.size(), expected.size);
        QCOMPARE(bool(w.windowState() & Qt::WindowMaximized), expected.maximized);
        // Smaller than the minimum in both directions, so the window must stop at 1024 x 640.
        w.resize(800, 500);
        QCOMPARE(w.size(), QSize(1024, 640));

        QVERIFY(w.businessSettings());
        // Being children of the window, the settings and the carts are deleted with it.
        QCOMPARE(w.businessSettings()->parent(), &w);
        QCOMPARE(w.carts()->parent(), &w);
        QVERIFY(w.inventory());
        QVERIFY(w.receipts());
        QVERIFY(w.findChild<QWidget*>(QStringLiteral("productGrid")));
        auto* checkout = w.findChild<QPushButton*>(QStringLiteral("checkoutButton"));
        QVERIFY(checkout);
        // A new cart is empty, so there is nothing to pay for yet.
        QVERIFY(!checkout->isEnabled());
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("currentUserLabel"))->text(),
                 QStringLiteral("System Administrator (Admin)"));
        // The count must be exactly 1, which also catches an entry written twice.
        QCOMPARE(countRows(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = 'Application "
                                          "Started' AND details = 'Opened POS application'")),
                 1);
    }

    void checkoutActsForTheSignedInUser()
    {
        MainWindow w(t->db());
        QVERIFY(w.checkout());
        QCOMPARE(w.shifts()->parent(), &w);
        w.carts()->addItem(cartItem(QStringLiteral("Sold item"), 1000, 1));
        // A copy, so the sale works on a fixed cart whatever happens to the current one meanwhile.
        const Cart cart = *w.carts()->current();
        const CartTotals totals = computeCartTotals(cart.taxInputs(), 0, w.businessSettings()->settings());
        const SaleResult sale = w.checkout()->finalizeSale(cart, totals, QStringLiteral("Cash"), QString(), 1000, 0,
                                                           0, 0, {{QStringLiteral("Cash"), 1000, QString()}},
                                                           QString(), QString());
        QVERIFY2(sale.ok, qPrintable(sale.error));
        // The sale row stores the login name, while the receipt below carries the display name of
        // the same user.
        QCOMPARE(TestSql::scalar(QStringLiteral("SELECT cashier FROM sales WHERE id = ?"), {sale.saleId}).toString(),
                 QStringLiteral("admin"));
        // The receipt went through the window's printer with the display name.
        QCOMPARE(w.receipts()->getLastReceipt().saleId, sale.saleId);
        QCOMPARE(w.receipts()->getLastReceipt().cashierName, QStringLiteral("System Administrator"));
        QCOMPARE(countRows(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = 'Sale Completed' "
                                          "AND username = 'admin'")),
                 1);
    }

    void checkoutFollowsTheCartContent()
    {
        MainWindow w(t->db());
        auto* checkout = w.findChild<QPushButton*>(QStringLiteral("checkoutButton"));
        // The item goes straight into the cart service, so the button and the label must react to
        // its change without being refreshed by the test. 2 x 12050 gives the 24100 looked for
        // below.
        w.carts()->addItem(cartItem(QStringLiteral("Milk"), 12050, 2));
        QVERIFY(checkout->isEnabled());
        QVERIFY(labelWithText(&w, formatMoney(24100)));
        w.carts()->clearCurrent();
        QVERIFY(!checkout->isEnabled());
    }

    void databaseThatCannotOpenBuildsNothing()
    {
        // The path names a folder, which cannot be opened as a database file.
        t->db().configureForTesting(TestEnv::newFolder(QStringLiteral("not-a-file")));
        ModalScript script;
        // Queued before the window is built because its constructor already shows the message and
        // waits for the answer.
        script.answerMessage(QMessageBox::Ok);
        MainWindow w(t->db());

        QVERIFY(!w.isReady());
        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.first().title, QStringLiteral("Database Error"));
        QVERIFY(script.seen.first().text.startsWith(QStringLiteral("Failed to initialize database: Failed to open")));
        // After a failed start these pointers are null, so isReady() has to be asked before they
        // are used.
        QVERIFY(!w.businessSettings());
        QVERIFY(!w.carts());
        QVERIFY(!w.centralWidget());
        QCOMPARE(countRows(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = 'Application "
                                          "Started'")),
                 0);
    }

    void settingsChangeReappliesMoneyFormat_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("numberFormat");
        QTest::addColumn<bool>("after");
        QTest::addColumn<QString>("shown");

        QTest::newRow("us") << "USD" << 2 << "us" << false << "USD 1,234,567.89";
        // A symbol of nothing but spaces is replaced by "KSh".
        QTest::newRow("blank symbol") << "   " << 2 << "us" << false << "KSh 1,234,567.89";
        QTest::newRow("eu after") << "€" << 2 << "eu" << true << "1.234.567,89 €";
        QTest::newRow("swiss") << "CHF" << 2 << "swiss" << false << "CHF 1'234'567.89";
        // The groups are parted by no-break spaces, so a line break cannot split the amount; an
        // ordinary space here would not compare equal.
        QTest::newRow("space") << "zł" << 2 << "space" << true << QStringLiteral("1\u00A0234\u00A0567,89 zł");
        // Format codes are case-sensitive. An unknown one gives a decimal point and no grouping.
        QTest::newRow("upper-case code is no format") << "$" << 2 << "US" << false << "$ 1234567.89";
        // Decimals are held between 0 and 3: 5 becomes 3 and adds a zero, while -1 in the next row
        // becomes 0 and rounds 1,234,567.89 up to 1,234,568.
        QTest::newRow("decimals above 3") << "KSh" << 5 << "us" << false << "KSh 1,234,567.890";
        QTest::newRow("decimals below 0") << "KSh" << -1 << "us" << false << "KSh 1,234,568";
    }

    void settingsChangeReappliesMoneyFormat()
    {
        QFETCH(QString, symbol);
        QFETCH(int, decimals);
        QFETCH(QString, numberFormat);
        QFETCH(bool, after);
        QFETCH(QString, shown);

        MainWindow w(t->db());
        w.carts()->addItem(cartItem(QStringLiteral("Safe"), 123456789, 1));
        // A reference to the window's live settings; the checks come after save(), which makes the
        // window apply them.
        BusinessSettings& s = w.businessSettings()->settings();
        s.currencySymbol = symbol;
        s.currencyDecimals = decimals;
        s.numberFormat = numberFormat;
        s.currencySymbolAfter = after;
        // Without tax the total equals the price, so the label and the tab both show exactly the
        // amount of the row.
        s.taxEnabled = false;
        QVERIFY(w.businessSettings()->save());
        QCOMPARE(formatMoney(123456789), shown);
        QVERIFY(labelWithText(&w, shown));
        // The open cart's tab writes its total in the new format too.
        const QTabWidget* tabs = w.findChild<CartPanel*>()->cartTabs();
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("Cart 1 (1 items) - %1").arg(shown));
    }

    void settingsChangeRetitlesTax_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("inclusive");
        QTest::addColumn<QString>("title");
        QTest::newRow("off") << false << 0.16 << false << "Tax:";
        // A rate of 0 counts like tax switched off: the title falls back to "Tax:" although a
        // label is set.
        QTest::newRow("zero rate") << true << 0.0 << false << "Tax:";
        QTest::newRow("exclusive") << true << 0.16 << false << "VAT (16%):";
        QTest::newRow("inclusive") << true << 0.16 << true << "VAT (16%) incl.:";
        // The rate is a fraction, so 0.075 is shown as 7.5%, with a decimal only where it is
        // needed.
        QTest::newRow("fraction") << true << 0.075 << false << "VAT (7.5%):";
    }

    void settingsChangeRetitlesTax()
    {
        QFETCH(bool, enabled);
        QFETCH(double, rate);
        QFETCH(bool, inclusive);
        QFETCH(QString, title);

        MainWindow w(t->db());
        BusinessSettings& s = w.businessSettings()->settings();
        s.taxEnabled = enabled;
        s.taxRate = rate;
        s.taxInclusive = inclusive;
        s.taxLabel = QStringLiteral("VAT");
        QVERIFY(w.businessSettings()->save());
        // The titles end in a colon, so the search for "VAT (16%):" cannot be satisfied by "VAT
        // (16%) incl.:".
        QVERIFY2(labelWithText(&w, title), qPrintable(title));
    }

    void receiptPrinterTakesShopDetailsAtStartAndOnEverySave()
    {
        {
            // A separate manager stores the name before the window exists, so the window can only
            // get it by loading the saved settings.
            SettingsManager before;
            before.settings().businessName = QStringLiteral("Opening Name Shop");
            QVERIFY(before.save());
        }
        MainWindow w(t->db());
        QVERIFY(w.receipts()->generateReceiptText(sampleReceipt()).contains(QStringLiteral("Opening Name Shop")));

        BusinessSettings& s = w.businessSettings()->settings();
        s.businessName = QStringLiteral("Mama Njeri Grocers");
        s.address = QStringLiteral("Moi Avenue 12");
        s.receiptFooter = QStringLiteral("Karibu tena!");
        // A blank tax label must reach the printer as "Tax".
        s.taxLabel = QStringLiteral("  ");
        s.email = QStringLiteral("shop@example.test");
        // With no sender address of its own, mail goes out under the shop's e-mail address.
        s.smtpFromEmail.clear();
        s.smtpHost = QStringLiteral("mail.example.test");
        s.smtpPort = 465;
        s.smtpSecurity = 2;
        QVERIFY(w.businessSettings()->save());

        const QString text = w.receipts()->generateReceiptText(sampleReceipt());
        QVERIFY(text.contains(QStringLiteral("Mama Njeri Grocers")));
        // The new name must replace the one taken at the start, not appear beside it.
        QVERIFY(!text.contains(QStringLiteral("Opening Name Shop")));
        QVERIFY(text.contains(QStringLiteral("Moi Avenue 12")));
        QVERIFY(text.contains(QStringLiteral("Karibu tena!")));
        QCOMPARE(w.receipts()->taxLabel, QStringLiteral("Tax"));
        // A copy of the configuration as it stands now; after the next save the test reads from
        // the printer again.
        const SmtpConfig mail = w.receipts()->smtpConfig;
        QCOMPARE(mail.host, QStringLiteral("mail.example.test"));
        QCOMPARE(mail.port, 465);
        QCOMPARE(mail.security, 2);
        QCOMPARE(mail.fromAddress, QStringLiteral("shop@example.test"));
        QCOMPARE(mail.fromName, QStringLiteral("Mama Njeri Grocers"));

        // An explicit sender address now takes precedence over the shop's, and the spaces around
        // the tax label are trimmed.
        s.smtpFromEmail = QStringLiteral("receipts@example.test");
        s.taxLabel = QStringLiteral(" VAT ");
        QVERIFY(w.businessSettings()->save());
        QCOMPARE(w.receipts()->smtpConfig.fromAddress, QStringLiteral("receipts@example.test"));
        QCOMPARE(w.receipts()->taxLabel, QStringLiteral("VAT"));
    }

    void logoutAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("loggedOut");
        QTest::newRow("no") << int(QMessageBox::No) << false;
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    }

    void logoutAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, loggedOut);
        MainWindow w(t->db());
        w.show();
        // Counts the signal that asks for the sign-out, which must come once after Yes and not at
        // all after No.
        QSignalSpy logout(&w, &MainWindow::logoutRequested);
        ModalScript script;
        script.answerMessage(QMessageBox::StandardButton(answer));
        w.onLogout();

        QCOMPARE(script.seen.first().title, QStringLiteral("Logout"));
        // The cart is empty, so this is the plain question and not the one about unpaid carts.
        QCOMPARE(script.seen.first().text, QStringLiteral("Are you sure you want to logout?"));
        QCOMPARE(logout.count(), loggedOut ? 1 : 0);
        QCOMPARE(UserManager::instance()->isLoggedIn(), !loggedOut);
        QCOMPARE(w.isVisible(), !loggedOut);
    }

    void logOutSitsBeforeExitInTheFileMenu()
    {
        MainWindow w(t->db());
        const QList<QAction*> menus = w.menuBar()->actions();
        QVERIFY(!menus.isEmpty());
        QStringList entries;
        // Each entry becomes "text|shortcut" with the mnemonic sign removed, for example
        // "Exit|Ctrl+Q". A separator would give an entry without text, so none may stand between
        // or after the last two.
        for (QAction* a : menus.first()->menu()->actions())
            entries << QString(a->text()).remove(QLatin1Char('&')) + QLatin1Char('|') + a->shortcut().toString();
        QVERIFY(entries.size() >= 2);
        QCOMPARE(entries.mid(entries.size() - 2),
                 QStringList({QStringLiteral("Log out|Ctrl+L"), QStringLiteral("Exit|Ctrl+Q")}));
    }
};

// The .moc include below has to stay: the class with Q_OBJECT is declared in a .cpp file, and its
// generated code is compiled through that include.
QUORVANE_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
