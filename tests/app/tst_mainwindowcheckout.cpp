/*
 * Drives the till's main window through whole checkouts and checks the outcome in the database,
 * the cart, the shift record, the status line, the toast and the receipt folder. Test functions
 * start from a new till, sign in, build a window on its database and fill the cart by clicks,
 * scans or a direct helper. Checkout and discount calls block inside modal dialogs, so a script of
 * answers is queued first and then asked whether the whole of it was used. Expected figures are in
 * hundredths of the currency unit, while shift records and dialog fields hold major units. Scanner
 * behaviour is told apart by typing speed, so the pauses between keys are part of what is tested.
 */
#include "access/logindialog.h"
#include "access/modalscript.h"
#include "app/cartpanel.h"
#include "app/productspanel.h"
#include "app/statusbarpanel.h"
#include "app/toast.h"
#include "backoffice/customerdialog.h"
#include "data/customerrepository.h"
#include "data/productrepository.h"
#include "output/receiptprinter.h"
#include "selling/barcodereader.h"
#include "selling/cartservice.h"
#include "selling/checkoutservice.h"
#include "selling/carttotals.h"
#include "selling/discountdialog.h"
#include "selling/inventorymanager.h"
#include "selling/cartmodel.h"
#include "selling/paymentdialog.h"
#include "selling/productgridmodel.h"
#include "selling/shiftmanager.h"
#include "support/testsql.h"
#include "tillfixture.h"
#include "tillscript.h"
#include "app/startup.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

using namespace TillFixture;

namespace {

// Both offsets have to equal the roles the product grid's model answers to. If they drift apart,
// cardOf() matches no name and gridStockOf() reads 0.
constexpr int ProductNameRole = Qt::UserRole + 2;
constexpr int ProductStockRole = Qt::UserRole + 4;

// A value that does not convert comes back as 0, so tests that read a sale id this way check that
// it is above 0 before using it.
int intOf(const QString& sql, const QVariantList& values = {})
{
    return TestSql::scalar(sql, values).toInt();
}

// Reads 64-bit hundredths, so 416.56 arrives as 41656 and is compared exactly, without
// floating-point rounding.
qint64 moneyOf(const QString& sql, const QVariantList& values = {})
{
    return TestSql::scalar(sql, values).toLongLong();
}

// Scans the full product list and returns the first exact name match, or a default Product when
// there is none. The result is a snapshot: tests keep it from before a sale and compare later
// stock with its stockQuantity, for example bread.stockQuantity - 1.
Product productNamed(Database& db, const QString& name)
{
    for (const Product& p : db.products()->getAllProducts())
        if (p.name == name)
            return p;
    return {};
}

// Looks a card up by name in the model behind the grid and so sees the rows as the window holds
// them, not as the database does. A name with no card gives an invalid index, which clickCard()
// checks for.
QModelIndex cardOf(MainWindow& w, const QString& name)
{
    QAbstractItemModel* model = w.products()->productGrid()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(ProductNameRole).toString() == name)
            return index;
    }
    return {};
}

// Reads the stock figure carried by the grid's own model, which shows whether the grid was
// refreshed after a sale. A missing card also reads as 0, because data() of an invalid index is an
// empty variant.
int gridStockOf(MainWindow& w, const QString& name)
{
    return cardOf(w, name).data(ProductStockRole).toInt();
}

// A mouse click in the middle of the product's card.
void clickCard(MainWindow& w, const QString& name)
{
    QListView* grid = w.products()->productGrid();
    const QModelIndex index = cardOf(w, name);
    // A failed check here leaves this helper and not the test that called it; the test is marked
    // as failed but its next lines still run.
    QVERIFY2(index.isValid(), qPrintable(name));
    // The card has to be scrolled into view first, since visualRect() gives viewport coordinates
    // and a click on a point outside the viewport would miss it. For the same reason the click
    // goes to the viewport and not to the view itself.
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
}

// What a keyboard-wedge scanner does: the code's keys in one fast burst,
// then Enter, into whichever widget has the focus.
void wedgeScan(QWidget* target, const QString& code)
{
    // No delay is given between the keys, and that speed is what marks the text as a scan. The
    // same characters typed with pauses of 120 ms are treated as a person's typing in the tests
    // further down.
    QTest::keyClicks(target, code);
    QTest::keyClick(target, Qt::Key_Return);
}

// Adds up quantities over the matching cart lines, so the answer does not depend on whether a
// product sits on one line or several. It is 0 when the product is not in the cart.
int unitsInCart(MainWindow& w, int productId)
{
    int units = 0;
    for (const CartItem& line : w.carts()->current()->items)
        if (line.productId == productId)
            units += line.quantity;
    return units;
}

// An empty string stands for no toast on screen, so a test can compare against it without testing
// the pointer first.
QString toastText(MainWindow& w)
{
    QLabel* toast = w.toastPresenter()->current();
    return toast ? toast->text() : QString();
}

// Tells the kind of a toast by its style sheet: the sheet is rebuilt from the current colour
// scheme and the named kind, then compared whole. It is false when no toast is showing.
bool toastIs(MainWindow& w, const QString& kind)
{
    QLabel* toast = w.toastPresenter()->current();
    return toast && toast->styleSheet() == toastStyleSheet(toastColor(ThemeManager::instance()->scheme(), kind));
}

QString statusText(MainWindow& w)
{
    return w.statusArea()->statusLabel()->text();
}

// Built from the documents location that Qt reports for the running process, so it has to name the
// same subfolder the receipt printer writes its PDFs to.
QString receiptsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/QuorvanePOS/Receipts");
}

// The underscore after the number keeps ids apart: for sale 1 the pattern is Receipt_1_*.pdf,
// which does not match a file that begins with Receipt_12_.
QStringList receiptFiles(int saleId)
{
    return QDir(receiptsFolder()).entryList({QStringLiteral("Receipt_%1_*.pdf").arg(saleId)}, QDir::Files);
}

// Finds a descendant by type and object name together and returns null when either differs. The
// callers use the pointer directly, so the object names in the dialogs are part of what these
// tests depend on and have to be renamed in both places.
template<class T>
T* child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QLatin1String(name));
}

// Takes payment in the dialog: the given tenders in major units (a method
// left out stays unticked), then Confirm.
void pay(PaymentDialog* d, double cash, double card = 0.0)
{
    // The boxes are set explicitly both ways, so a method that the dialog ticks by default is
    // unticked when its amount is 0. The amounts follow afterwards, and those of unticked methods
    // are left untouched.
    child<QCheckBox>(d, "cashCheck")->setChecked(cash > 0.0);
    child<QCheckBox>(d, "cardCheck")->setChecked(card > 0.0);
    if (card > 0.0)
        child<QDoubleSpinBox>(d, "cardAmount")->setValue(card);
    if (cash > 0.0)
        child<QDoubleSpinBox>(d, "cashAmount")->setValue(cash);
    child<QPushButton>(d, "confirmButton")->click();
}

// Stores a customer and returns the id, or 0 when the insert is refused. The phone number is made
// from the points, padded to six digits: 300 points give 0722000300. Two customers with the same
// points in one database would therefore share a number, and the lookup by phone could not tell
// them apart.
int addCustomer(Database& db, const QString& name, int points)
{
    Customer c;
    c.name = name;
    c.phone = QStringLiteral("0722%1").arg(points, 6, 10, QLatin1Char('0'));
    c.loyaltyPoints = points;
    if (!db.customers()->addCustomer(c))
        return 0;
    const int id = db.customers()->getCustomerByPhone(c.phone).id;
    // The balance is written straight to the table, so the test starts from exactly this number of
    // points whatever the repository does with the field on insert.
    TestSql::exec(QStringLiteral("UPDATE customers SET loyalty_points = ? WHERE id = ?"), {points, id});
    return id;
}

// Puts the line into the cart without a click or a scan. It takes a quantity above the stock on
// hand, which the tests of a refused sale need: they add stockQuantity + 1 and expect the refusal
// when the sale is saved.
void addLine(MainWindow& w, const Product& p, int quantity)
{
    addToCart(w, p, quantity);
}

} // namespace

// Test functions share no till: init() replaces it before each function and each data row. The
// helpers above the slots use checks that return from the helper alone, so a caller that depends
// on one finishing needs its own proof, as the sold flag gives.
class TestMainWindowCheckout : public QObject
{
    Q_OBJECT

private:
    // Owns the test database for the length of one test. Windows built on t->db() are locals of
    // the test body, so they are gone before cleanup() releases it.
    std::unique_ptr<TestDatabase> t;

    // Saves a 16 % tax and the discount PIN 2468 through a settings object of its own. It has to
    // run before the window is built, so that the window starts with these values. Tax is added on
    // top here: 359.10 becomes 416.56 in the cashier's sale.
    void useVat16()
    {
        SettingsManager settings;
        settings.settings().taxEnabled = true;
        settings.settings().taxRate = 0.16;
        settings.settings().taxLabel = QStringLiteral("VAT");
        settings.setDiscountPin(QStringLiteral("2468"));
        QVERIFY(settings.save());
    }

    // A receipt printer that cannot print: thermal over the network with
    // no address.
    static void breakThePrinter()
    {
        QSettings s(QStringLiteral("QuorvanePOS"), QStringLiteral("ReceiptPrinter"));
        s.setValue(QStringLiteral("print/mode"), QStringLiteral("thermal"));
        s.setValue(QStringLiteral("print/link"), QStringLiteral("network"));
        s.setValue(QStringLiteral("print/host"), QString());
    }

    // Runs inside the window callback of the scripted login. A failed check returns from this
    // function early and leaves sold false, so the last line is the proof that every step was
    // reached. The discount and payment dialogs opened by F4 and F2 are answered by the script
    // that the caller queued.
    void sellAsCashier(MainWindow& w, bool& sold)
    {
        QCOMPARE(UserManager::instance()->getCurrentUsername(), QStringLiteral("cashier"));
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The barcode reader is created by work that runs after the window is shown. Without this
        // wait the scan below would be typed while no reader exists to collect it.
        QTRY_VERIFY(w.barcodes()); // the deferred start-up has run
        QVERIFY(w.shifts()->openShift(QStringLiteral("Cashier Person"), 100.0));

        // These copies are taken before the sale and serve below as the stock figures to count
        // down from.
        const Product cola = productNamed(t->db(), QStringLiteral("Coca-Cola 500ml"));
        const Product chocolate = productNamed(t->db(), QStringLiteral("Chocolate Bar"));
        const Product bread = productNamed(t->db(), QStringLiteral("White Bread"));
        clickCard(w, cola.name);
        clickCard(w, chocolate.name);
        QCOMPARE(statusText(w), QStringLiteral("Added Chocolate Bar to cart"));
        // The scan is typed into the product grid and not into a text field, which shows that the
        // reader picks up keys from whichever till widget has the focus.
        w.products()->productGrid()->setFocus();
        wedgeScan(w.products()->productGrid(), bread.barcode);
        QCOMPARE(unitsInCart(w, cola.id), 1);
        QCOMPARE(unitsInCart(w, chocolate.id), 1);
        QCOMPARE(unitsInCart(w, bread.id), 1);
        QCOMPARE(toastText(w), QStringLiteral("White Bread  —  %1").arg(formatMoney(bread.price)));
        QVERIFY(toastIs(w, QStringLiteral("success")));

        // F4 returns after the PIN prompt and the discount dialog have both been answered. The
        // fixed amount of 50 typed there is stored as 5000 hundredths.
        QTest::keyClick(&w, Qt::Key_F4);
        QCOMPARE(w.carts()->current()->discount, 5000);
        QCOMPARE(statusText(w), QStringLiteral("Discount of %1 applied").arg(formatMoney(5000)));
        const Cart cart = *w.carts()->current();
        // Recomputes the bill with the same function and settings the till uses: 40910 - 5000 =
        // 35910, 16 % of that is 5745.6, rounded to 5746, and 35910 + 5746 = 41656.
        const CartTotals totals = computeCartTotals(cart.taxInputs(), cart.discount, w.businessSettings()->settings());
        QCOMPARE(totals.subtotal, 40910);
        QCOMPARE(totals.total, 41656); // 359.10 net after the discount, plus 16 % VAT

        // The shortcut below is sent to the main window, so the window has to be active again
        // after the modal dialogs or F2 might not reach its action.
        w.activateWindow(); // back from the discount window
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_F2);

        // The recorded sale.
        QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM sales")), 1);
        const int saleId = intOf(QStringLiteral("SELECT id FROM sales"));
        QCOMPARE(moneyOf(QStringLiteral("SELECT subtotal FROM sales")), 40910);
        QCOMPARE(moneyOf(QStringLiteral("SELECT discount FROM sales")), 5000);
        QCOMPARE(moneyOf(QStringLiteral("SELECT tax FROM sales")), 5746);
        QCOMPARE(moneyOf(QStringLiteral("SELECT total FROM sales")), 41656);
        // The amount paid is what the customer handed over, 200.00 in cash and 300.00 by card. The
        // change is 50000 - 41656 = 8344.
        QCOMPARE(moneyOf(QStringLiteral("SELECT amount_paid FROM sales")), 50000);
        QCOMPARE(moneyOf(QStringLiteral("SELECT change_due FROM sales")), 8344);
        QCOMPARE(TestSql::scalar(QStringLiteral("SELECT payment_method FROM sales")).toString(),
                 QStringLiteral("Cash + Card"));
        QCOMPARE(TestSql::scalar(QStringLiteral("SELECT cashier FROM sales")).toString(), QStringLiteral("cashier"));
        QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM sale_items WHERE sale_id = ?"), {saleId}), 3);
        // The card tender is recorded in full and the cash tender without the change: 20000 - 8344
        // = 11656. The two rows then add up to the sale's total, 30000 + 11656 = 41656.
        QCOMPARE(moneyOf(QStringLiteral("SELECT amount FROM sale_payments WHERE method = 'Card'")), 30000);
        QCOMPARE(moneyOf(QStringLiteral("SELECT amount FROM sale_payments WHERE method = 'Cash'")), 11656);
        // The rate is stored as a whole number of hundredths of a percent, so 0.16 is looked up as
        // 1600.
        QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM sale_tax WHERE sale_id = ? AND rate_bp = 1600"), {saleId}),
                 1);
        // Stock falls in the database with the sale; the grid's own copy is compared separately at
        // the end.
        QCOMPARE(intOf(QStringLiteral("SELECT stock_quantity FROM products WHERE id = ?"), {bread.id}),
                 bread.stockQuantity - 1);
        QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = 'Applied Discount' AND "
                                      "details = ?"),
                       {QStringLiteral("Amount: %1, Reason: Regular customer").arg(formatMoney(5000))}),
                 1);
        QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = 'Sale Completed'")), 1);

        // The shift counted it, with the cash that stayed in the drawer.
        const ShiftRecord shift = w.shifts()->currentShift();
        // The record in memory and the row in the Shifts table are both checked, since the two
        // could differ. Amounts are doubles in major units here, and QCOMPARE compares doubles
        // with a tolerance.
        QCOMPARE(shift.transactionCount, 1);
        QCOMPARE(shift.totalSales, 416.56);
        QCOMPARE(shift.totalDiscounts, 50.0);
        QCOMPARE(shift.cashSales, 116.56);
        QCOMPARE(intOf(QStringLiteral("SELECT TransactionCount FROM Shifts WHERE IsOpen = 1")), 1);
        QCOMPARE(TestSql::scalar(QStringLiteral("SELECT CashSales FROM Shifts")).toDouble(), 116.56);

        // The receipt went to a PDF, and the cashier is told about the change.
        QCOMPARE(receiptFiles(saleId).size(), 1);
        QVERIFY(QFileInfo(receiptsFolder() + QLatin1Char('/') + receiptFiles(saleId).first()).size() > 0);
        const QString done = QStringLiteral("Sale #%1 complete — Change due: %2").arg(saleId).arg(formatMoney(8344));
        QCOMPARE(statusText(w), done);
        QCOMPARE(toastText(w), done);
        QVERIFY(toastIs(w, QStringLiteral("success")));

        // Ready for the next customer.
        QVERIFY(w.carts()->current()->items.isEmpty());
        QCOMPARE(w.carts()->current()->discount, 0);
        QVERIFY(!w.cartSide()->checkoutButton()->isEnabled());
        QCOMPARE(gridStockOf(w, bread.name), bread.stockQuantity - 1);
        QCOMPARE(gridStockOf(w, cola.name), cola.stockQuantity - 1);
        QVERIFY(w.products()->searchEdit()->text().isEmpty());
        // The search field is empty and has the focus again, so the next product can be typed or
        // scanned without touching the mouse.
        QCOMPARE(w.focusWidget(), w.products()->searchEdit());
        QCOMPARE(w.cartSide()->customerButton()->text(), QStringLiteral("Customer: Walk-in"));
        // Counts the cart panel's labels that read as zero money. The number is tied to the
        // panel's layout: another label that shows an amount would change it.
        int zeros = 0;
        for (QLabel* label : w.cartSide()->findChildren<QLabel*>())
            zeros += label->text() == formatMoney(0) ? 1 : 0;
        QCOMPARE(zeros, 4);
        // Reached only when no check above has returned early.
        sold = true;
    }

private slots:
    // Qt Test calls this before each test function and each data row, so the rows of one table do
    // not see each other's sales or settings in the database.
    void init() { t = freshTill(); }

    void cleanup()
    {
        // The signed-in user is held by a process-wide instance and outlives the window. Without
        // the logout the next test would begin with a user already signed in.
        UserManager::instance()->logout();
        t.reset();
    }

    // The rows cover when the title names the tax and how the rate is written. With tax off or at
    // rate 0 it is the plain "Tax:". Otherwise the rate is shown as a percentage without needless
    // decimals, 0.16 as 16 and 0.125 as 12.5, and a label that is empty or only spaces falls back
    // to "Tax".
    void taxTitleFollowsTheSettings_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("inclusive");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::newRow("tax off") << false << 0.16 << false << "VAT" << "Tax:";
        QTest::newRow("rate zero") << true << 0.0 << false << "VAT" << "Tax:";
        QTest::newRow("added") << true << 0.16 << false << "VAT" << "VAT (16%):";
        QTest::newRow("included") << true << 0.16 << true << "VAT" << "VAT (16%) incl.:";
        QTest::newRow("fraction") << true << 0.125 << false << "VAT" << "VAT (12.5%):";
        QTest::newRow("blank label") << true << 0.16 << false << "" << "Tax (16%):";
        QTest::newRow("label of spaces") << true << 0.16 << true << "   " << "Tax (16%) incl.:";
    }

    void taxTitleFollowsTheSettings()
    {
        QFETCH(bool, enabled);
        QFETCH(double, rate);
        QFETCH(bool, inclusive);
        QFETCH(QString, label);
        QFETCH(QString, title);
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        // This is a reference into the window's own settings, so the assignments change them in
        // place. The title is checked after save(), and no refresh of the cart panel is asked for.
        BusinessSettings& s = w.businessSettings()->settings();
        s.taxEnabled = enabled;
        s.taxRate = rate;
        s.taxInclusive = inclusive;
        s.taxLabel = label;
        QVERIFY(w.businessSettings()->save());
        bool found = false;
        // Searches the whole window for a label with exactly this text, so the test does not
        // depend on the label's name or place. The loop variable hides the fetched label, which
        // has already been copied into the settings.
        for (QLabel* label : w.findChildren<QLabel*>())
            found = found || label->text() == title;
        QVERIFY2(found, qPrintable(title));
    }

    // One whole sale as a cashier rings it up: sign-in, two card clicks, a
    // scanned item, a discount that the manager authorises with the PIN,
    // cash and card together.
    void cashierSellsFromSignInToReceipt()
    {
        // The settings are saved before the login loop builds its window, so the PIN and the tax
        // are in force from the start.
        useVat16();
        TillScript script;
        // The script is queued in the order the till will ask: sign-in, PIN, discount dialog,
        // payment dialog. The main window has its own callback, which performs the sale and sets
        // the other dialogs off.
        script.signIn(usernameOf(QStringLiteral("Cashier")), passwordOf(QStringLiteral("Cashier")));
        // The manager types the discount PIN at the cashier's till.
        script.answerInput(QStringLiteral("2468"));
        script.handleDialog<DiscountDialog>([](DiscountDialog* d) {
            child<QRadioButton>(d, "fixedRadio")->click();
            child<QLineEdit>(d, "valueField")->setText(QStringLiteral("50"));
            child<QLineEdit>(d, "reasonField")->setText(QStringLiteral("Regular customer"));
            child<QPushButton>(d, "applyButton")->click();
        });
        script.handleDialog<PaymentDialog>([](PaymentDialog* d) { pay(d, 200.0, 300.0); });
        bool sold = false;
        script.onWindow([this, &sold](MainWindow* w) {
            sellAsCashier(*w, sold);
            // Closing the window lets runLoginLoop() return; without it the test would stay in the
            // event loop.
            w->close();
        });
        QCOMPARE(Startup::runLoginLoop(t->db()), 0);
        // Checks made inside the callback cannot end this function, so the flag carries the result
        // out: false means that sellAsCashier() stopped part of the way.
        QVERIFY(sold);
        QVERIFY(script.allDone());
        QCOMPARE(script.unexpectedCount(), 0);
        // Windows are recorded in the order they appeared: entry 0 is the sign-in and entry 1 the
        // PIN prompt. The echo mode is checked too, because the PIN is typed where the cashier can
        // see the screen.
        QCOMPARE(script.seen[1].title, QStringLiteral("Discount PIN"));
        QCOMPARE(script.seen[1].text, QStringLiteral("Enter the discount authorization PIN\n(it is set in Settings > "
                                                      "Preferences > Security):"));
        QCOMPARE(script.seen[1].echo, QLineEdit::Password);
    }

    // With no change due the status line tells whether the receipt was kept:
    // a receipt that failed never reads "receipt saved".
    void exactPaymentSaysWhetherTheReceiptWasSaved_data()
    {
        QTest::addColumn<bool>("printerBroken");
        QTest::addColumn<QString>("status"); // %1: the sale id
        QTest::newRow("receipt saved") << false << QStringLiteral("Sale #%1 complete — receipt saved");
        QTest::newRow("receipt failed") << true << QStringLiteral("Sale #%1 complete — receipt not saved");
    }
    void exactPaymentSaysWhetherTheReceiptWasSaved()
    {
        QFETCH(bool, printerBroken);
        QFETCH(QString, status);
        // The printer settings are written before the window exists, so they are in place whenever
        // its printer reads them.
        if (printerBroken)
            breakThePrinter();
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        addLine(w, productNamed(t->db(), QStringLiteral("Cookies")), 2);
        ModalScript script;
        // Confirm is pressed without touching the amounts. The dialog therefore has to start with
        // a tender equal to the bill, which the zero change below confirms.
        script.handleDialog<PaymentDialog>([](PaymentDialog* d) { child<QPushButton>(d, "confirmButton")->click(); });
        w.onCheckout();
        QVERIFY(script.allAnswered());
        const int saleId = intOf(QStringLiteral("SELECT id FROM sales"));
        QVERIFY(saleId > 0);
        QCOMPARE(statusText(w), status.arg(saleId));
        QCOMPARE(moneyOf(QStringLiteral("SELECT change_due FROM sales")), 0);
        // The printer's last error has to be empty exactly when the receipt was kept. This ties
        // the status text to the printer's own report and not just to the test's setup.
        QCOMPARE(w.receipts()->getLastError().isEmpty(), !printerBroken);
        if (printerBroken)
            QCOMPARE(toastText(w), QStringLiteral("Receipt didn't print: ") + w.receipts()->getLastError());
        // No shift open: nothing is counted and nothing fails.
        QVERIFY(!w.shifts()->currentShift().isOpen);
    }

    // The sale stands when the receipt does not print, and the warning is
    // the toast left on screen while the success text stays in the status bar.
    void receiptThatDoesNotPrintIsWarnedAfterTheSuccess()
    {
        breakThePrinter();
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        w.show();
        // One packet paid with 500.00 in cash leaves change to give back. The success text then
        // speaks of the change and not of the receipt, and the failure is left to the toast.
        addLine(w, productNamed(t->db(), QStringLiteral("Cookies")), 1);
        ModalScript script;
        script.handleDialog<PaymentDialog>([](PaymentDialog* d) { pay(d, 500.0); });
        w.onCheckout();
        QVERIFY(script.allAnswered());

        const int saleId = intOf(QStringLiteral("SELECT id FROM sales"));
        QVERIFY(saleId > 0);
        // The error is read from the printer instead of being spelled out here, so the toast is
        // held to the printer's own wording.
        const QString printerError = w.receipts()->getLastError();
        QVERIFY(!printerError.isEmpty());
        QVERIFY(statusText(w).startsWith(QStringLiteral("Sale #%1 complete — Change due: ").arg(saleId)));
        QCOMPARE(toastText(w), QStringLiteral("Receipt didn't print: ") + printerError);
        QVERIFY(toastIs(w, QStringLiteral("warning")));
        QVERIFY(w.toastPresenter()->current()->isVisible());
        QTest::qWait(50); // the replaced success toast goes, the warning stays
        QCOMPARE(toastText(w), QStringLiteral("Receipt didn't print: ") + printerError);
        QVERIFY(w.carts()->current()->items.isEmpty());
    }

    // A name holding "%1" or "%2" reaches every text whole.
    void namesWithPercentPlaceholdersStayWhole()
    {
        const QString name = QStringLiteral("Juice 100%2 pack %1");
        TestSql::exec(QStringLiteral("UPDATE products SET name = ? WHERE name = 'Dish Soap'"), {name});
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        Product juice = productNamed(t->db(), name);
        // Signals are public functions in Qt, so the test can raise the alert itself with chosen
        // numbers and need not bring the stock down first.
        emit w.inventory()->inventoryLow(juice.id, name, 7);
        QCOMPARE(statusText(w), QStringLiteral("Low stock: Juice 100%2 pack %1 (7 units)"));
        emit w.inventory()->inventoryCritical(juice.id, name, 1);
        QCOMPARE(statusText(w), QStringLiteral("CRITICAL: Juice 100%2 pack %1 (1 units)"));

        // One unit more than the stock makes the save fail, which brings the product's name into
        // the error message.
        addLine(w, juice, juice.stockQuantity + 1);
        ModalScript script;
        script.handleDialog<PaymentDialog>([](PaymentDialog* d) { child<QPushButton>(d, "confirmButton")->click(); });
        script.answerMessage(QMessageBox::Ok);
        w.onCheckout();
        QVERIFY(script.allAnswered());
        // The expected text is joined with + and not built by arg(), which would alter the name's
        // own markers here as well.
        QCOMPARE(script.seen.last().text,
                 QStringLiteral("The sale was NOT recorded:\nInsufficient stock for Juice 100%2 pack %1 (available: ")
                     + QString::number(juice.stockQuantity) + QStringLiteral(", requested: ")
                     + QString::number(juice.stockQuantity + 1)
                     + QStringLiteral(")\n\nThe cart has been kept so you can retry."));
    }

    // A sale refused for lack of stock has to leave things as they were before checkout: no sale
    // row, the full quantity in the cart, the customer attached and the checkout button usable.
    // The refusal is shown in a message box and logged, and no toast appears.
    void failedSaveKeepsTheCartAndTheCustomer()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        Product soap = productNamed(t->db(), QStringLiteral("Dish Soap"));
        // The cart accepts this quantity and the payment dialog still opens; the shortage is
        // reported after Confirm, when the sale is saved.
        addLine(w, soap, soap.stockQuantity + 1);
        const int customerId = addCustomer(t->db(), QStringLiteral("Akinyi"), 0);
        w.setSaleCustomer(t->db().customers()->getCustomerById(customerId));
        ModalScript script;
        script.handleDialog<PaymentDialog>([](PaymentDialog* d) { child<QPushButton>(d, "confirmButton")->click(); });
        script.answerMessage(QMessageBox::Ok);
        w.onCheckout();
        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.last().title, QStringLiteral("Checkout Failed"));
        QCOMPARE(script.seen.last().icon, QMessageBox::Critical);
        QCOMPARE(script.seen.last().text,
                 QStringLiteral("The sale was NOT recorded:\nInsufficient stock for Dish Soap (available: %1, "
                                "requested: %2)\n\nThe cart has been kept so you can retry.")
                     .arg(soap.stockQuantity)
                     .arg(soap.stockQuantity + 1));
        QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM sales")), 0);
        QCOMPARE(unitsInCart(w, soap.id), soap.stockQuantity + 1);
        QVERIFY(w.hasSaleCustomer());
        QCOMPARE(w.cartSide()->customerButton()->text(), QStringLiteral("Customer: Akinyi"));
        QVERIFY(w.cartSide()->checkoutButton()->isEnabled());
        QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = 'Checkout Failed'")), 1);
        QVERIFY(!w.toastPresenter()->current());
    }

    // A quantity still open in its editor when checkout starts is the one
    // charged and recorded.
    void openQuantityEditIsChargedAtCheckout()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        w.show();
        const Product cookies = productNamed(t->db(), QStringLiteral("Cookies"));
        addLine(w, cookies, 1);
        QTableView* table = w.cartSide()->cartTable();
        // The editor is opened through the view, as a cell edit would be, and then fetched as the
        // widget on that index. Setting its value changes the spin box alone; the cart still holds
        // 1 until the edit is committed.
        const QModelIndex qty = table->model()->index(0, CartModel::QtyCol);
        table->setCurrentIndex(qty);
        table->edit(qty);
        auto* editor = qobject_cast<QSpinBox*>(table->indexWidget(qty));
        QVERIFY(editor);
        editor->setValue(3);
        QCOMPARE(unitsInCart(w, cookies.id), 1); // not saved yet

        ModalScript script;
        QString dueText;
        // The amount due is read while the dialog is open, which proves that the edit was
        // committed before the bill was shown and not just before the sale was saved. With 275.20
        // a packet the bill for three is 825.60.
        script.handleDialog<PaymentDialog>([&](PaymentDialog* d) {
            dueText = child<QLabel>(d, "dueLabel")->text();
            child<QPushButton>(d, "confirmButton")->click();
        });
        w.onCheckout();
        QVERIFY(script.allAnswered());
        QCOMPARE(dueText, QStringLiteral("Amount Due: %1").arg(formatMoney(3 * cookies.price)));
        QCOMPARE(intOf(QStringLiteral("SELECT quantity FROM sale_items")), 3);
        QCOMPARE(moneyOf(QStringLiteral("SELECT total FROM sales")), 3 * cookies.price);
    }

    // A cart changed while payment is taken is not recorded unlike the bill.
    void cartChangedDuringPaymentIsNotRecorded()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        const Product cookies = productNamed(t->db(), QStringLiteral("Cookies"));
        addLine(w, cookies, 1);
        ModalScript script;
        // The second product is added from inside the payment handler, after the bill was drawn up
        // and before Confirm. Checkout has to notice the difference, record nothing and keep both
        // lines so that the cashier can start again.
        script.handleDialog<PaymentDialog>([&](PaymentDialog* d) {
            addLine(w, productNamed(t->db(), QStringLiteral("Coffee")), 1);
            child<QPushButton>(d, "confirmButton")->click();
        });
        script.answerMessage(QMessageBox::Ok);
        w.onCheckout();
        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.last().title, QStringLiteral("Cart Changed"));
        QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM sales")), 0);
        QCOMPARE(w.carts()->current()->items.size(), 2);
    }

    // Rejecting the payment dialog has to end checkout quietly: no message is queued, no sale is
    // written, and the cart line and the customer stay for another try.
    void cancelledPaymentChangesNothing()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        addLine(w, productNamed(t->db(), QStringLiteral("Cookies")), 1);
        const int customerId = addCustomer(t->db(), QStringLiteral("Otieno"), 0);
        w.setSaleCustomer(t->db().customers()->getCustomerById(customerId));
        ModalScript script;
        script.handleDialog<PaymentDialog>([](PaymentDialog* d) { d->reject(); });
        w.onCheckout();
        QVERIFY(script.allAnswered());
        QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM sales")), 0);
        QCOMPARE(w.carts()->current()->items.size(), 1);
        QVERIFY(w.hasSaleCustomer());
    }

    // Redeemed points leave the account once, inside the sale; their value
    // paid part of the bill and does not come back as store credit.
    void redeemedPointsLeaveTheAccountWithTheSale()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        const int customerId = addCustomer(t->db(), QStringLiteral("Wanjiru"), 300);
        w.setSaleCustomer(t->db().customers()->getCustomerById(customerId));
        addLine(w, productNamed(t->db(), QStringLiteral("Cookies")), 2); // 2 x 275.20
        ModalScript script;
        script.handleDialog<PaymentDialog>([](PaymentDialog* d) {
            child<QPushButton>(d, "redeemButton")->click(); // 300 points x 10 cents = 30.00 off
            child<QPushButton>(d, "confirmButton")->click();
        });
        w.onCheckout();
        QVERIFY(script.allAnswered());
        QCOMPARE(script.unexpectedCount(), 0);
        const Customer after = t->db().customers()->getCustomerById(customerId);
        const qint64 total = moneyOf(QStringLiteral("SELECT total FROM sales"));
        // The bill is 55040 and one point is earned for each full 10000, so the customer ends with
        // 5 points: 300 - 300 spent + 5 earned.
        QCOMPARE(after.loyaltyPoints, int(total / 10000)); // all 300 spent, the points of this sale earned
        QCOMPARE(after.storeCredit, 0);
        // The payment rows leave out what the points paid for: 55040 - 3000 = 52040. The sale's
        // total stays the full bill, which is also the figure the new points are counted from.
        QCOMPARE(moneyOf(QStringLiteral("SELECT SUM(amount) FROM sale_payments")), total - 3000);
        // A completed sale lets go of the customer, so the next one begins as a walk-in.
        QVERIFY(!w.hasSaleCustomer());
    }

    // A customer earns one point for every full "Spend per point" of the
    // sale's total, as the Loyalty page says; 100.00 is the standard.
    void pointsAreEarnedBySpendPerPoint_data()
    {
        QTest::addColumn<int>("spendPerPoint"); // hundredths
        QTest::newRow("50.00") << 5000;
        QTest::newRow("100.00 (standard)") << 10000;
        QTest::newRow("250.00") << 25000;
    }

    // The setting is changed and saved in the window's own settings before checkout, and the
    // points are then checked both on the customer and on the sale row. Four packets come to
    // 110080, which gives 22 points at 50.00, 11 at 100.00 and 4 at 250.00.
    void pointsAreEarnedBySpendPerPoint()
    {
        QFETCH(int, spendPerPoint);
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        QCOMPARE(w.businessSettings()->settings().loyaltySpendPerPoint, 10000); // the shop's default
        w.businessSettings()->settings().loyaltySpendPerPoint = spendPerPoint;
        QVERIFY(w.businessSettings()->save());
        const int customerId = addCustomer(t->db(), QStringLiteral("Achieng"), 0);
        w.setSaleCustomer(t->db().customers()->getCustomerById(customerId));
        addLine(w, productNamed(t->db(), QStringLiteral("Cookies")), 4); // 4 x 275.20
        ModalScript script;
        script.handleDialog<PaymentDialog>([](PaymentDialog* d) { child<QPushButton>(d, "confirmButton")->click(); });
        w.onCheckout();
        QVERIFY(script.allAnswered());
        QCOMPARE(script.unexpectedCount(), 0);
        const qint64 total = moneyOf(QStringLiteral("SELECT total FROM sales"));
        // Guards the test's own figures: with at least 1000.00 spent, the dearest setting still
        // earns 4 points, so no row can pass by comparing zero with zero.
        QVERIFY(total >= 100000);
        const int earned = int(total / spendPerPoint);
        QCOMPARE(t->db().customers()->getCustomerById(customerId).loyaltyPoints, earned);
        QCOMPARE(intOf(QStringLiteral("SELECT loyalty_points_earned FROM sales")), earned);
    }

    // Points spent elsewhere while the payment window was open: the sale
    // is refused as a whole and the cashier sees why.
    void failedRedemptionIsShownAndLogged()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        const int customerId = addCustomer(t->db(), QStringLiteral("Kamau"), 300);
        w.setSaleCustomer(t->db().customers()->getCustomerById(customerId));
        addLine(w, productNamed(t->db(), QStringLiteral("Cookies")), 1);
        ModalScript script;
        script.handleDialog<PaymentDialog>([customerId](PaymentDialog* d) {
            child<QPushButton>(d, "redeemButton")->click();
            // The balance drops from 300 to 10 after the redemption was accepted in the dialog and
            // before the sale is saved. The check that counts is therefore the one made while
            // saving, not the one the dialog made earlier.
            TestSql::exec(QStringLiteral("UPDATE customers SET loyalty_points = 10 WHERE id = ?"), {customerId});
            child<QPushButton>(d, "confirmButton")->click();
        });
        script.answerMessage(QMessageBox::Ok);
        w.onCheckout();
        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.last().title, QStringLiteral("Checkout Failed"));
        QVERIFY(script.seen.last().text.contains(QStringLiteral("Insufficient loyalty points")));
        QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM sales")), 0);
        // The balance stays at the 10 set from outside: the refused sale neither took points nor
        // gave back the 300 it had seen at the start.
        QCOMPARE(t->db().customers()->getCustomerById(customerId).loyaltyPoints, 10);
        QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = 'Checkout Failed' AND "
                                      "details LIKE '%Insufficient loyalty points%'")),
                 1);
        QVERIFY(!statusText(w).startsWith(QStringLiteral("Sale #")));
        QVERIFY(!w.toastPresenter()->current());
        QCOMPARE(w.carts()->current()->items.size(), 1);
        QVERIFY(w.hasSaleCustomer());
    }

    // An empty title means that no message is expected and the sale goes through. The other two
    // rows have to stop the sale, with different titles, so a failed lookup is not taken for an
    // unused reference.
    void usedReferenceAnswersThreeWays_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("title");
        QTest::newRow("unused") << "unused" << "";
        QTest::newRow("used") << "used" << "Reference Already Used";
        QTest::newRow("lookup failed") << "broken" << "Reference Not Checked";
    }

    // Pays by the "other" method with a reference and checks what the till does when that
    // reference is new, already used, or cannot be looked up. Both refusals leave the sales count
    // and the cart unchanged.
    void usedReferenceAnswersThreeWays()
    {
        QFETCH(QString, state);
        QFETCH(QString, title);
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        const Product cookies = productNamed(t->db(), QStringLiteral("Cookies"));
        if (state == QLatin1String("used")) {
            TestSql::exec(QStringLiteral("INSERT INTO sales (subtotal, tax, discount, total, payment_method) VALUES "
                                         "(100, 0, 0, 100, 'Cheque')"));
            // The earlier payment is attached to sale 1, the first id in a new database. Its
            // reference is in lower case while the cashier types CHQ-77, so the comparison has to
            // ignore case.
            TestSql::exec(QStringLiteral("INSERT INTO sale_payments (sale_id, method, amount, reference) "
                                         "VALUES (1, 'Cheque', 100, 'chq-77')"));
        } else if (state == QLatin1String("broken")) {
            // Renaming the table makes the lookup itself fail, unlike a lookup that finds nothing.
            // The name is put back after checkout.
            TestSql::exec(QStringLiteral("ALTER TABLE sale_payments RENAME TO sale_payments_away"));
        }
        addLine(w, cookies, 1);
        const int salesBefore = intOf(QStringLiteral("SELECT COUNT(*) FROM sales"));
        ModalScript script;
        script.handleDialog<PaymentDialog>([](PaymentDialog* d) {
            child<QCheckBox>(d, "cashCheck")->setChecked(false);
            child<QCheckBox>(d, "otherCheck")->setChecked(true);
            child<QLineEdit>(d, "otherRef")->setText(QStringLiteral("CHQ-77"));
            child<QPushButton>(d, "confirmButton")->click();
            // A refused reference leaves the dialog open. It has to be rejected here, or the
            // checkout call would wait for it without end.
            if (d->isVisible())
                d->reject();
        });
        // A message is queued only where one is expected, because allAnswered() would fail on an
        // answer that was left over.
        if (!title.isEmpty())
            script.answerMessage(QMessageBox::Ok);
        w.onCheckout();
        QVERIFY(script.allAnswered());
        if (state == QLatin1String("broken"))
            TestSql::exec(QStringLiteral("ALTER TABLE sale_payments_away RENAME TO sale_payments"));
        if (title.isEmpty()) {
            // The count is taken relative to salesBefore, as the "used" row already holds the sale
            // inserted by hand.
            QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM sales")), salesBefore + 1);
        } else {
            QCOMPARE(script.seen.last().title, title);
            QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM sales")), salesBefore);
            QCOMPARE(w.carts()->current()->items.size(), 1);
        }
    }

    // Checkout of an empty cart answers as Apply Discount does.
    void checkoutOfAnEmptyCartSaysSo()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        w.onCheckout();
        QVERIFY(script.allAnswered());
        // Exactly one window appears, so the payment dialog was not opened for an empty cart. The
        // value() calls below give a default entry and do not fail on an index when nothing was
        // recorded.
        QCOMPARE(script.seen.size(), 1);
        QCOMPARE(script.seen.value(0).title, QStringLiteral("Empty Cart"));
        QCOMPARE(script.seen.value(0).text, QStringLiteral("Add items to cart first."));
        QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM sales")), 0);
    }

    // Walks through the ways a discount can end: empty cart, wrong PIN, prompt cancelled, and two
    // accepted amounts in a row. Each block has a script of its own, so leftover or missing
    // answers show up at the step that caused them.
    void discountRefusalsAndReplacement()
    {
        useVat16();
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        // Counts the log entries for refused attempts with exactly these details; it is asked
        // again at the end to show that nothing else added one.
        const auto attempts = [](const QString& details) {
            return intOf(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = 'Attempted Discount' "
                                        "AND details = ?"),
                         {details});
        };
        {
            ModalScript script;
            // No PIN is queued here: the empty cart has to be reported before the prompt would
            // appear.
            script.answerMessage(QMessageBox::Ok);
            w.onApplyDiscount();
            QCOMPARE(script.seen.value(0).title, QStringLiteral("Empty Cart"));
            QCOMPARE(script.seen.value(0).text, QStringLiteral("Add items to cart first."));
        }
        addLine(w, productNamed(t->db(), QStringLiteral("Cookies")), 2);
        {
            ModalScript script;
            script.answerInput(QStringLiteral("1111"));
            script.answerMessage(QMessageBox::Ok);
            w.onApplyDiscount();
            QVERIFY(script.allAnswered());
            QCOMPARE(script.seen[1].title, QStringLiteral("Wrong PIN"));
            QCOMPARE(script.seen[1].text, QStringLiteral("The PIN entered is incorrect."));
            QCOMPARE(attempts(QStringLiteral("Wrong discount PIN entered")), 1);
        }
        {
            ModalScript script;
            // The false dismisses the prompt instead of accepting it. That has to end without a
            // message, so the prompt is the one window seen, and it does not count as a wrong PIN.
            script.answerInput(QString(), false);
            w.onApplyDiscount();
            QVERIFY(script.allAnswered());
            QCOMPARE(script.seen.size(), 1);
        }
        QCOMPARE(w.carts()->current()->discount, 0);
        // The second discount replaces the first and is not added to it: after 40 and then 25 the
        // cart holds 2500, not 6500.
        for (const char* amount : {"40", "25"}) {
            ModalScript script;
            script.answerInput(QStringLiteral("2468"));
            script.handleDialog<DiscountDialog>([amount](DiscountDialog* d) {
                child<QRadioButton>(d, "fixedRadio")->click();
                child<QLineEdit>(d, "valueField")->setText(QString::fromLatin1(amount));
                child<QLineEdit>(d, "reasonField")->setText(QStringLiteral("Price match"));
                child<QPushButton>(d, "applyButton")->click();
            });
            w.onApplyDiscount();
            QVERIFY(script.allAnswered());
        }
        QCOMPARE(w.carts()->current()->discount, 2500);
        QCOMPARE(attempts(QStringLiteral("Wrong discount PIN entered")), 1);
    }

    void customerIsAttachedAndDropped()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        QPushButton* button = w.cartSide()->customerButton();
        QPushButton* clear = w.cartSide()->clearCustomerButton();
        // A customer without an id counts as no customer, so handing one over leaves the sale as a
        // walk-in.
        w.setSaleCustomer(Customer{});
        QVERIFY(!w.hasSaleCustomer());
        // The tags in the name have to appear on the button as typed, since a customer's name is
        // plain text and not markup.
        const int id = addCustomer(t->db(), QStringLiteral("Njeri <b>B</b>"), 0);
        w.setSaleCustomer(t->db().customers()->getCustomerById(id));
        QVERIFY(w.hasSaleCustomer());
        QCOMPARE(button->text(), QStringLiteral("Customer: Njeri <b>B</b>"));
        QVERIFY(clear->isEnabled());
        w.carts()->createCart(QString());
        QVERIFY(w.hasSaleCustomer()); // the customer belongs to the window, not a cart
        clear->click();
        QVERIFY(!w.hasSaleCustomer());
        QCOMPARE(w.saleCustomer().id, 0);
        QCOMPARE(button->text(), QStringLiteral("Customer: Walk-in"));
        QVERIFY(!clear->isEnabled());
    }

    // The Customers window opened on the quick-actions bar is the same
    // picker as the cart's: Select Customer attaches, Close leaves the sale
    // as it was.
    void customersWindowFromTheToolbarAttachesTheChosenCustomer()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        const int id = addCustomer(t->db(), QStringLiteral("Wanjiku"), 0);
        auto* bar = w.findChild<QToolBar*>(QStringLiteral("quickActionsToolBar"));
        QVERIFY(bar);
        QAction* customers = nullptr;
        // The action is found by the text shown on the bar, because the action itself is not
        // reached by an object name here.
        for (QAction* a : bar->actions())
            if (a->iconText() == QLatin1String("Customers"))
                customers = a;
        QVERIFY(customers);
        // Builds the handler for one visit to the window. It selects the same customer both times
        // and differs in the button pressed, so Close is tested with a row selected. The id and
        // the choice are copied into the returned function, which runs after pick() has returned.
        const auto pick = [id](bool select) {
            return [id, select](CustomerDialog* d) {
                QPushButton* choose = nullptr;
                QPushButton* close = nullptr;
                for (QPushButton* b : d->findChildren<QPushButton*>()) {
                    if (b->text() == QLatin1String("Select Customer"))
                        choose = b;
                    if (b->text() == QLatin1String("Close"))
                        close = b;
                }
                QTableView* table = nullptr;
                // The table is recognised by its first column heading, "ID", which keeps any other
                // table in the dialog from being taken for the customer list.
                for (QTableView* view : d->findChildren<QTableView*>())
                    if (view->model()->headerData(0, Qt::Horizontal).toString() == QLatin1String("ID"))
                        table = view;
                QVERIFY(table);
                for (int row = 0; row < table->model()->rowCount(); ++row)
                    if (table->model()->index(row, 0).data().toInt() == id)
                        table->selectRow(row);
                QCOMPARE(d->selectedCustomerId(), id);
                (select ? choose : close)->click();
            };
        };
        {
            ModalScript script;
            script.handleDialog<CustomerDialog>(pick(false));
            customers->trigger();
            QVERIFY(script.allAnswered());
        }
        QVERIFY(!w.hasSaleCustomer());
        QCOMPARE(w.cartSide()->customerButton()->text(), QStringLiteral("Customer: Walk-in"));
        {
            ModalScript script;
            script.handleDialog<CustomerDialog>(pick(true));
            customers->trigger();
            QVERIFY(script.allAnswered());
        }
        QVERIFY(w.hasSaleCustomer());
        QCOMPARE(w.saleCustomer().id, id);
        QCOMPARE(w.cartSide()->customerButton()->text(), QStringLiteral("Customer: Wanjiku"));
        QVERIFY(w.cartSide()->clearCustomerButton()->isEnabled());
    }

    // "Ready" in the status column means that the scan left the status line alone. The first two
    // codes carry blanks around them that have to be removed before the lookup and before the code
    // is shown; a scan of blanks alone is ignored without any message.
    void scansAreAnswered_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("lines");
        QTest::newRow("known") << "  CHOC001 " << "Ready" << "Chocolate Bar  —  KSh 112.20" << "success" << 1;
        QTest::newRow("unknown") << " NOPE-1 " << "Unknown barcode: NOPE-1" << "Unknown barcode: NOPE-1"
                                 << "warning" << 0;
        QTest::newRow("sold out") << "COOK001" << "Out of stock: Cookies" << "Out of stock: Cookies" << "error" << 0;
        QTest::newRow("blanks") << "   " << "Ready" << "" << "" << 0;
    }

    void scansAreAnswered()
    {
        QFETCH(QString, code);
        QFETCH(QString, status);
        QFETCH(QString, toast);
        QFETCH(QString, kind);
        QFETCH(int, lines);
        // Every row runs with this product sold out, though one row scans it. It is set before the
        // window is built, so the window never sees the old stock.
        TestSql::exec(QStringLiteral("UPDATE products SET stock_quantity = 0 WHERE barcode = 'COOK001'"));
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        // A known text is put in place first, so an unchanged status line can be told from one
        // that was rewritten.
        w.statusArea()->statusLabel()->setText(QStringLiteral("Ready"));
        w.onBarcodeScanned(code);
        QCOMPARE(statusText(w), status);
        QCOMPARE(toastText(w), toast);
        if (!kind.isEmpty())
            QVERIFY(toastIs(w, kind));
        QCOMPARE(w.carts()->current()->items.size(), lines);
    }

    // A scan while the payment window is open does not join the cart that
    // checkout is about to clear.
    void scanDuringPaymentLeavesTheCartAlone()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        addLine(w, productNamed(t->db(), QStringLiteral("Cookies")), 1);
        ModalScript script;
        QString statusDuringPayment;
        QString toastDuringPayment;
        int linesDuringPayment = -1;
        script.handleDialog<PaymentDialog>([&](PaymentDialog* d) {
            w.onBarcodeScanned(QStringLiteral("CHOC001"));
            statusDuringPayment = statusText(w);
            toastDuringPayment = toastText(w);
            linesDuringPayment = int(w.carts()->current()->items.size());
            child<QPushButton>(d, "confirmButton")->click();
        });
        w.onCheckout();
        QVERIFY(script.allAnswered());
        // The ignored text may be a card reference: it is never shown.
        QCOMPARE(statusDuringPayment, QStringLiteral("Scan ignored while payment or another window is open"));
        // Checked apart from the status line, because the toast is a second place where the
        // scanned text could appear.
        QVERIFY(!toastDuringPayment.contains(QStringLiteral("CHOC001")));
        QCOMPARE(linesDuringPayment, 1);
        QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM sale_items")), 1);
        QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM sale_items WHERE product_name = 'Chocolate Bar'")), 0);
    }

    // The shift's figures are stored with the sale: once the sale is in
    // the file (a till killed from here on, while the receipt prints, keeps
    // it), its shift already counts it.
    void saleCountsInItsShiftOnceStored()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        QVERIFY(w.shifts()->openShift(QStringLiteral("Cashier Person"), 100.0));
        const Product cookies = productNamed(t->db(), QStringLiteral("Cookies"));
        addLine(w, cookies, 2);
        QVariantList shiftWhenStored;
        w.checkout()->saleRecordedHook = [&](int) {
            shiftWhenStored = {intOf(QStringLiteral("SELECT TransactionCount FROM Shifts WHERE IsOpen = 1")),
                               TestSql::scalar(QStringLiteral("SELECT TotalSales FROM Shifts WHERE IsOpen = 1")).toDouble()};
        };
        ModalScript script;
        script.handleDialog<PaymentDialog>(
            [&](PaymentDialog* d) { child<QPushButton>(d, "confirmButton")->click(); });
        w.onCheckout();
        QVERIFY(script.allAnswered());
        const Money total = moneyOf(QStringLiteral("SELECT total FROM sales"));
        QCOMPARE(shiftWhenStored, (QVariantList{1, moneyToMajor(total)}));
        // Counted once, not again after the receipt.
        QCOMPARE(intOf(QStringLiteral("SELECT TransactionCount FROM Shifts WHERE IsOpen = 1")), 1);
        QCOMPARE(w.shifts()->currentShift().totalSales, moneyToMajor(total));
    }

    // Printing the receipt turns the event loop after the payment window
    // has closed; a scan then must not join the cart checkout clears next.
    void scanWhileTheSaleIsBeingCompletedIsRefused()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        addLine(w, productNamed(t->db(), QStringLiteral("Cookies")), 1);
        int linesDuringRecording = -1;
        QString statusDuringRecording;
        w.checkout()->saleRecordedHook = [&](int) {
            w.onBarcodeScanned(QStringLiteral("CHOC001"));
            linesDuringRecording = int(w.carts()->current()->items.size());
            statusDuringRecording = statusText(w);
        };
        ModalScript script;
        script.handleDialog<PaymentDialog>(
            [&](PaymentDialog* d) { child<QPushButton>(d, "confirmButton")->click(); });
        w.onCheckout();
        QVERIFY(script.allAnswered());
        QCOMPARE(linesDuringRecording, 1);
        QCOMPARE(statusDuringRecording, QStringLiteral("Scan ignored while payment or another window is open"));
        QVERIFY(w.carts()->current()->items.isEmpty());
        QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM sale_items WHERE product_name = 'Chocolate Bar'")), 0);
        // Once the cart is cleared the next scan is taken again.
        w.onBarcodeScanned(QStringLiteral("CHOC001"));
        QCOMPARE(w.carts()->current()->items.size(), 1);
    }

    // A code typed at scanner speed is scanned to the cart only from the
    // till window; in a field of another window (an inventory cell) it acts
    // on nothing: the cell gets its text back, its Return is kept and the
    // till says the scan was ignored. A person's typing there stays.
    void scansCountOnlyInTheTill_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("msPerKey");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("cellAfter");
        QTest::newRow("till's product search") << "search" << "CHOC001" << 0 << 1 << "";
        QTest::newRow("another window's cell, a code") << "other" << "CHOC001" << 0 << 0 << "";
        QTest::newRow("another window's cell, a percentage") << "other" << "19.44" << 0 << 0 << "";
        QTest::newRow("another window's cell, typed by a person") << "other" << "19.44" << 120 << 0 << "19.44";
    }
    void scansCountOnlyInTheTill()
    {
        QFETCH(QString, where);
        QFETCH(QString, typed);
        QFETCH(int, msPerKey);
        QFETCH(int, lines);
        QFETCH(QString, cellAfter);
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        w.show();
        QTRY_VERIFY(w.barcodes());
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const QString statusBefore = statusText(w);
        // The second window is a plain top-level widget with one field, standing in for an
        // inventory cell. The field is its child and is deleted with it.
        QWidget other;
        auto* cell = new QLineEdit(&other);
        int cellReturns = 0;
        // Counts the Return presses that reach the field. After a scan it has to stay 0, so that a
        // form behind the field is not submitted by the scanner's closing Enter.
        connect(cell, &QLineEdit::returnPressed, this, [&cellReturns] { ++cellReturns; });
        QLineEdit* field = w.products()->searchEdit();
        if (where == QLatin1String("other")) {
            other.show();
            // The second window has to be the active one before any key is sent, because where the
            // focus is decides whether the scan counts.
            QApplication::setActiveWindow(&other);
            QVERIFY(QTest::qWaitForWindowActive(&other));
            field = cell;
        }
        field->setFocus();
        for (const QChar c : typed) {
            QTest::keyClick(field, c.toLatin1());
            if (msPerKey > 0)
                QTest::qWait(msPerKey);
        }
        QTest::keyClick(field, Qt::Key_Return);
        // Lets the event loop run before the outcome is read, so that work started by the last key
        // has been done.
        QTest::qWait(150);
        QCOMPARE(int(w.carts()->current()->items.size()), lines);
        if (where == QLatin1String("other")) {
            const bool scanned = msPerKey == 0;
            QCOMPARE(cell->text(), cellAfter);
            QCOMPARE(cellReturns, scanned ? 0 : 1);
            if (scanned)
                QCOMPARE(statusText(w), QStringLiteral("Scan ignored while payment or another window is open"));
            else
                QCOMPARE(statusText(w), statusBefore);
            QVERIFY(!toastText(w).contains(typed));
        } else {
            // The till's search field is emptied as well: the code went to the cart and must not
            // stay behind as a search filter.
            QCOMPARE(field->text(), QString());
        }
    }

    // A numeric code scanned into the open payment window pays nothing and
    // closes nothing; into the discount window it applies nothing. A
    // person's amount and Enter in the payment window still pay.
    void scansIntoThePaymentAndDiscountWindowsActOnNothing()
    {
        {
            // The PIN prompt is switched off so that the discount dialog opens at once and the
            // script needs no PIN. The setting is saved before the window is built.
            SettingsManager settings;
            settings.settings().requirePinForDiscount = false;
            QVERIFY(settings.save());
        }
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        w.show();
        QTRY_VERIFY(w.barcodes());
        QVERIFY(QTest::qWaitForWindowActive(&w));
        addLine(w, productNamed(t->db(), QStringLiteral("Cookies")), 1);

        // The discount window: a scan of 5000 into the value, then Cancel.
        ModalScript script;
        QString valueBefore;
        // Starts with a text the field will not hold. If the handler stops early, the comparison
        // with valueBefore then fails instead of matching two empty strings.
        QString valueAfterScan = QStringLiteral("<not seen>");
        bool discountOpenAfterScan = false;
        script.handleDialog<DiscountDialog>([&](DiscountDialog* d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            auto* value = child<QLineEdit>(d, "valueField");
            QVERIFY(value);
            value->setFocus();
            valueBefore = value->text();
            wedgeScan(value, QStringLiteral("5000"));
            QTest::qWait(150);
            valueAfterScan = value->text();
            // Both parts are needed: a dialog that was rejected also has the result 0, and
            // visibility alone says nothing about the result.
            discountOpenAfterScan = d->isVisible() && d->result() == 0;
            d->reject();
        });
        w.onApplyDiscount();
        QVERIFY(script.allAnswered());
        QVERIFY(discountOpenAfterScan);
        QCOMPARE(valueAfterScan, valueBefore);
        QCOMPARE(w.carts()->current()->discount, 0);

        // The payment window: a scan of 2000 into Cash given, then the
        // cashier types the money and Enter at a person's pace.
        QString cashBefore;
        QString cashAfterScan;
        bool paymentOpenAfterScan = false;
        QString cashAfterTyping;
        script.handleDialog<PaymentDialog>([&](PaymentDialog* d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            auto* cash = child<QDoubleSpinBox>(d, "cashAmount");
            cash->setFocus();
            cash->selectAll();
            cashBefore = cash->text();
            // The keys go to the widget that really holds the keyboard focus, as a scanner's
            // would, and not to one the test picked.
            QWidget* typedInto = QApplication::focusWidget();
            QVERIFY(cash->hasFocus());
            wedgeScan(typedInto, QStringLiteral("2000"));
            QTest::qWait(150);
            cashAfterScan = cash->text();
            paymentOpenAfterScan = d->isVisible() && d->result() == 0;
            // The toast that says so shows over this window (the offscreen
            // platform lets it take the focus, a real display does not).
            QVERIFY(toastText(w).startsWith(QStringLiteral("Scan ignored")));
            // The focus is taken back and the content selected once more, so that the typed 500
            // replaces the amount and is not added to it.
            cash->setFocus();
            cash->selectAll();
            for (const QChar c : QStringLiteral("500")) {
                QTest::keyClick(cash, c.toLatin1());
                // The pause makes these keys a person's typing. Sent without it, the same digits
                // and Return would be taken for a scan and removed.
                QTest::qWait(120);
            }
            QTest::keyClick(cash, Qt::Key_Return);
            QTest::qWait(50);
            // Enter should have confirmed the payment and closed the dialog. If it is still open,
            // its amount is kept for the failure report and the dialog is rejected so that
            // checkout can return.
            if (d->isVisible()) {
                cashAfterTyping = cash->text();
                d->reject();
            }
        });
        w.onCheckout();
        // Compared before the other checks, so that a payment Enter did not confirm is reported
        // with the amount that was in the field.
        QCOMPARE(cashAfterTyping, QString());
        QVERIFY(script.allAnswered());
        QVERIFY(paymentOpenAfterScan);
        QCOMPARE(cashAfterScan, cashBefore);
        QCOMPARE(intOf(QStringLiteral("SELECT COUNT(*) FROM sales")), 1);
        // The typed 500.00 is what was paid; the scanned 2000 would have given 200000.
        QCOMPARE(intOf(QStringLiteral("SELECT amount_paid FROM sales")), 50000);
    }

    // The three stock alerts write to the status line and raise no toast, which is checked before
    // the scanner error, as that one raises both.
    void stockAlertsAndScannerErrorsReachTheStatusBar()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        emit w.inventory()->inventoryLow(3, QStringLiteral("Milk"), 7);
        QCOMPARE(statusText(w), QStringLiteral("Low stock: Milk (7 units)"));
        emit w.inventory()->inventoryCritical(4, QStringLiteral("Eggs"), 1);
        QCOMPARE(statusText(w), QStringLiteral("CRITICAL: Eggs (1 units)"));
        emit w.inventory()->inventoryOutOfStock(5, QStringLiteral("Salt"));
        QCOMPARE(statusText(w), QStringLiteral("OUT OF STOCK: Salt"));
        QVERIFY(!w.toastPresenter()->current());
        w.onBarcodeError(QStringLiteral("Port vanished"));
        QCOMPARE(statusText(w), QStringLiteral("Scanner error: Port vanished"));
        QVERIFY(toastIs(w, QStringLiteral("error")));
    }

    // A sale that leaves a product low raises the alert, and the sale's own
    // message then takes the status line.
    void saleMessageFollowsItsStockAlert()
    {
        // Selling 2 of 6 leaves 4, below the reorder level of 5 but not at zero, so the low-stock
        // alert is the one raised.
        TestSql::exec(QStringLiteral("UPDATE products SET stock_quantity = 6, reorder_level = 5 WHERE barcode = "
                                     "'COOK001'"));
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        QStringList seen;
        // The test listens beside the window and keeps the names in order, so it can tell that the
        // alert was raised even though the sale's message has replaced it in the status line.
        connect(w.inventory(), &InventoryManager::inventoryLow, this,
                [&seen](int, const QString& name, int) { seen << name; });
        addLine(w, productNamed(t->db(), QStringLiteral("Cookies")), 2);
        ModalScript script;
        script.handleDialog<PaymentDialog>([](PaymentDialog* d) { child<QPushButton>(d, "confirmButton")->click(); });
        w.onCheckout();
        // The first stock check of the deferred start-up may announce
        // other products of the sample shop; the sale's own alert comes last.
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), QStringLiteral("Cookies"));
        QVERIFY(statusText(w).startsWith(QStringLiteral("Sale #")));
    }

    // The first row writes no setting and shows the default. The mode is matched with its case, so
    // "SERIAL" is treated as a keyboard reader. A serial reader without a port keeps its mode but
    // reports that it could not open.
    void deferredStartUpOpensTheReaderFromTheTillSettings_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("status");
        QTest::newRow("default") << "" << "" << int(BarcodeReader::KeyboardWedge) << "Barcode scanner ready.";
        QTest::newRow("other case") << "SERIAL" << "" << int(BarcodeReader::KeyboardWedge)
                                    << "Barcode scanner ready.";
        QTest::newRow("serial without a port") << "serial" << "" << int(BarcodeReader::SerialPort)
                                               << "Barcode scanner failed to open — check settings.";
    }

    void deferredStartUpOpensTheReaderFromTheTillSettings()
    {
        QFETCH(QString, mode);
        QFETCH(QString, port);
        QFETCH(int, expected);
        QFETCH(QString, status);
        QSettings s(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
        if (!mode.isEmpty()) {
            s.setValue(QStringLiteral("barcode/inputMode"), mode);
            s.setValue(QStringLiteral("barcode/portName"), port);
        }
        // The values are written out before the window is built, since the deferred start-up reads
        // them through a settings object of its own.
        s.sync();
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        w.show();
        // Directly after show() there is no reader yet; it appears once the event loop runs, and
        // the status text below is its report.
        QVERIFY(!w.barcodes());
        QTRY_VERIFY(w.barcodes());
        QCOMPARE(int(w.barcodes()->inputMode()), expected);
        QCOMPARE(statusText(w), status);
        QCOMPARE(w.products()->refreshTimer()->interval(), 10000);
        QVERIFY(w.products()->refreshTimer()->isActive());

        // Typing a code anywhere reaches the cart only through a wedge reader.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QWidget* table = static_cast<QWidget*>(w.cartSide()->cartTable());
        table->setFocus();
        wedgeScan(table, QStringLiteral("CHOC001"));
        const bool wedge = expected == int(BarcodeReader::KeyboardWedge);
        // Under the serial mode the same keys are ordinary typing into the table and add nothing,
        // even though the reader failed to open.
        QCOMPARE(w.carts()->current()->items.size(), wedge ? 1 : 0);
    }
};

// The generated moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QUORVANE_TEST_MAIN(TestMainWindowCheckout)
#include "tst_mainwindowcheckout.moc"
