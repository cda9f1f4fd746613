// The till window's back-office launchers and its customer picker, over a
// seeded till with one account per role.
#include "access/modalscript.h"
#include "backoffice/customerdialog.h"
#include "backoffice/saleshistorydialog.h"
#include "backofficefixture.h"
#include "output/receiptprinter.h"
#include "selling/cartservice.h"
#include "selling/paymentdialog.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace BackofficeFixture;

namespace {

// Reads the first value of a query on the default connection as an int, so it also serves for ids
// and totals. NULL becomes 0: MAX(id) over an empty sales table gives 0, which a test can tell
// from a real id.
int count(const QString& sql)
{
    return SalesFixture::scalar(QSqlDatabase::database(), sql).toInt();
}

// Picks the customer of the given name in the next customer window.
void pickCustomer(ModalScript& script, const QString& name)
{
    // The handler is only stored here and runs once the window is open, so this must be called
    // before the slot that opens it. The name is captured by value because the handler outlives
    // this call.
    script.handleDialog<CustomerDialog>([name](CustomerDialog* d) {
        QTableView* table = nullptr;
        // The table is found by the type of its model, so other tables in the window do not get in
        // the way. Putting a proxy model in between would make the cast fail and leave the pointer
        // null.
        for (QTableView* view : d->findChildren<QTableView*>())
            if (qobject_cast<CustomerListModel*>(view->model()))
                table = view;
        // Column 1 of the list model holds the customer's name. The row has to be selected before
        // the button is clicked, since the click acts on the selection.
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            if (table->model()->index(r, 1).data().toString() == name)
                table->selectRow(r);
        }
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Select Customer"))
                b->click();
    });
}

} // namespace

// Qt Test calls init() and cleanup() around each test and each data row, so every run has its own
// database. The windows are locals of the tests and are gone by the time cleanup() drops the till
// they refer to.
class TestBackofficeLaunchers : public QObject
{
    Q_OBJECT

private slots:
    void init() { till = TillFixture::freshTill(); }
    void cleanup()
    {
        // Sign out while the database is still there, then let it go.
        UserManager::instance()->logout();
        till.reset();
    }

    void rightsOfEachLauncher_data();
    void rightsOfEachLauncher();
    void salesHistoryIsOneNonModalWindow();
    void pickedCustomerGoesOnTheSale();
    void closingThePickerKeepsTheCustomer();

private:
    std::unique_ptr<TestDatabase> till;
};

// Slots are given by name so that one test body can drive them all. A row with a text expects a
// refusal for a cashier; a row without one expects a window to open.
void TestBackofficeLaunchers::rightsOfEachLauncher_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("deniedText"); // for a cashier; empty: no right asked
    QTest::newRow("refund") << "onProcessRefund" << "You do not have permission to process refunds.";
    QTest::newRow("stock take") << "onStockTake" << "You do not have permission to perform stock take.";
    QTest::newRow("suppliers") << "onManageSuppliers" << "You do not have permission to manage suppliers.";
    QTest::newRow("purchase orders") << "onManagePurchaseOrders"
                                     << "You do not have permission to manage purchase orders.";
    QTest::newRow("expenses") << "onExpenses" << "You do not have permission to open expenses.";
    QTest::newRow("low stock") << "onShowLowStock" << "";
    QTest::newRow("customers") << "onCustomers" << "";
}

void TestBackofficeLaunchers::rightsOfEachLauncher()
{
    QFETCH(QString, slot);
    QFETCH(QString, deniedText);
    QVERIFY(TillFixture::signIn(QStringLiteral("Cashier")));
    MainWindow w(till->db());
    // The script has to know its answer before the slot runs, because a modal window holds up the
    // call until something closes it.
    ModalScript script;
    if (deniedText.isEmpty()) // the window opens; close it
        script.handleDialog<QDialog>([](QDialog* d) { d->reject(); });
    else
        script.answerMessage(QMessageBox::Ok);
    // invokeMethod returns false when no slot has that name, so a renamed slot fails here. The
    // direct connection runs it within this call, and its window is closed again when the call
    // returns.
    QVERIFY(QMetaObject::invokeMethod(&w, slot.toLatin1().constData(), Qt::DirectConnection));
    QVERIFY(script.allAnswered());
    // Exactly one window: a refused launcher must show its message and not open the real window as
    // well.
    QCOMPARE(script.seen.size(), 1);
    if (deniedText.isEmpty()) {
        QCOMPARE(script.seen.at(0).kind == QStringLiteral("message"), false);
    } else {
        QCOMPARE(script.seen.at(0).title, QStringLiteral("Access Denied"));
        QCOMPARE(script.seen.at(0).text, deniedText);
    }
}

void TestBackofficeLaunchers::salesHistoryIsOneNonModalWindow()
{
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    MainWindow w(till->db());
    // Taken after signing in and before the first view, so the check below measures just what the
    // two calls add.
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = 'Viewed Sales History'"));
    w.onViewSalesHistory();
    w.onViewSalesHistory();
    const QList<SalesHistoryDialog*> open = w.findChildren<SalesHistoryDialog*>();
    QCOMPARE(open.size(), 1);
    QVERIFY(!open.first()->isModal());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = 'Viewed Sales History'")),
             before + 1);
    // A QPointer turns null when its object is deleted, which makes the deletion visible to the
    // test.
    QPointer<SalesHistoryDialog> window = open.first();
    window->close();
    // Qt defers the deletion of a closed window to the event loop, so the check has to keep the
    // loop running instead of looking once.
    QTRY_VERIFY(window.isNull()); // deleted on close
    // With the first window deleted, the launcher has to build a new one and not reach for the
    // old.
    w.onViewSalesHistory();
    QCOMPARE(w.findChildren<SalesHistoryDialog*>().size(), 1);
}

void TestBackofficeLaunchers::pickedCustomerGoesOnTheSale()
{
    Database& db = till->db();
    // The markup in the name must come through as plain characters, from the picker's list to the
    // receipt.
    const int anna = addCustomer(db, QStringLiteral("Anna <b>Wanjiru</b>"), QStringLiteral("0711"), 0, 0);
    QVERIFY(TillFixture::signIn(QStringLiteral("Cashier")));
    MainWindow w(db);
    {
        ModalScript script;
        pickCustomer(script, QStringLiteral("Anna <b>Wanjiru</b>"));
        w.onSelectCustomer();
        QVERIFY(script.allAnswered());
    }
    QVERIFY(w.hasSaleCustomer());
    QCOMPARE(w.saleCustomer().id, anna);

    // A sale of 2 x 150.00: the receipt names the customer, who earns 3 points.
    const int tea = SalesFixture::addProduct(db.connection(), QStringLiteral("Tea Box"), 15000, 9000, 10);
    CartItem line;
    line.productId = tea;
    line.productName = QStringLiteral("Tea Box");
    line.price = 15000;
    line.costPrice = 9000;
    line.quantity = 2;
    // The line goes straight into the cart, so the test does not depend on how the till looks
    // products up.
    w.carts()->addItem(line);
    ModalScript pay;
    pay.handleDialog<PaymentDialog>([](PaymentDialog* d) {
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->objectName() == QLatin1String("confirmButton"))
                b->click();
    });
    w.onCheckout();
    QVERIFY(pay.allAnswered());
    // The newest sale is the one just made; 0 would mean that the checkout recorded nothing.
    const int saleId = count(QStringLiteral("SELECT MAX(id) FROM sales"));
    QVERIFY(saleId > 0);
    QCOMPARE(count(QStringLiteral("SELECT customer_id FROM sales WHERE id = %1").arg(saleId)), anna);
    QCOMPARE(w.receipts()->getLastReceipt().customerName, QStringLiteral("Anna <b>Wanjiru</b>"));
    // Points are worked out from the stored total, one for each full 10000: 30000 / 10000 = 3. The
    // lower bound afterwards keeps the comparison from passing with 0 points on a total of 0.
    const int total = count(QStringLiteral("SELECT total FROM sales WHERE id = %1").arg(saleId));
    QCOMPARE(db.customers()->getCustomerById(anna).loyaltyPoints, total / 10000);
    QVERIFY(total / 10000 >= 3);
}

void TestBackofficeLaunchers::closingThePickerKeepsTheCustomer()
{
    Database& db = till->db();
    addCustomer(db, QStringLiteral("Anna"), QStringLiteral("0711"), 0, 0);
    const int bob = addCustomer(db, QStringLiteral("Bob"), QStringLiteral("0722"), 0, 0);
    QVERIFY(TillFixture::signIn(QStringLiteral("Cashier")));
    MainWindow w(db);
    // Bob is already on the sale when the picker opens, so a rejected picker that cleared the
    // customer or took Anna from the list would show up below.
    w.setSaleCustomer(db.customers()->getCustomerById(bob));
    ModalScript script;
    script.handleDialog<CustomerDialog>([](CustomerDialog* d) { d->reject(); });
    w.onSelectCustomer();
    QVERIFY(script.allAnswered());
    QCOMPARE(w.saleCustomer().id, bob);
}

// The test class is declared in this .cpp file, so its moc output has to be included after it.
QUORVANE_TEST_MAIN(TestBackofficeLaunchers)
#include "tst_backofficelaunchers.moc"
