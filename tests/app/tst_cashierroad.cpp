/*
 * Drives the main window's Sales menu with scripted answers to its modal dialogs, then checks the
 * result in the shift manager, the status bar and the database. Each test starts on a new till
 * database, signs in, shows a window, gives its answers to a ModalScript and then triggers a menu
 * action; the answers come first because a modal dialog holds up the code that opened it. One test
 * walks the whole day, while two change the Shifts table with plain SQL, standing in for a second
 * till. A float entered as 1000.0 reads back as 100000, in minor units.
 */
#include "access/modalscript.h"
#include "app/statusbarpanel.h"
#include "data/productrepository.h"
#include "reports/zreportdialog.h"
#include "selling/paymentdialog.h"
#include "selling/shiftdialogs.h"
#include "selling/shiftmanager.h"
#include "support/testsql.h"
#include "tillfixture.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

using namespace TillFixture;

// A cashier's day at the till, through the real main window and its menus:
// open a shift, sell, close the shift and cash it up.
class TestCashierRoad : public QObject
{
    Q_OBJECT

private:
    // Owned here rather than by the tests: their MainWindow is a local built on t->db(), so it is
    // gone before cleanup() drops the database.
    std::unique_ptr<TestDatabase> t;

private slots:
    void init() { t = freshTill(); }

    // Runs after a failed test too. The user manager is a shared instance that outlives the test,
    // so a sign-in left standing would carry over into the next one.
    void cleanup()
    {
        UserManager::instance()->logout();
        t.reset();
    }

    void cashierClosesAndCashesUp()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAction* openShift = entry(w, QStringLiteral("&Sales"), QStringLiteral("Open Shift..."));
        QAction* checkout = entry(w, QStringLiteral("&Sales"), QStringLiteral("Checkout"));
        QAction* closeShift = entry(w, QStringLiteral("&Sales"), QStringLiteral("Close Shift..."));
        // A failed lookup ends the test here, before a null action is triggered.
        QVERIFY(openShift && checkout && closeShift);

        {
            ModalScript script;
            script.handleDialog<OpenShiftDialog>([](OpenShiftDialog* d) {
                d->findChild<QLineEdit*>(QStringLiteral("cashierName"))->setText(QStringLiteral("Wanjiku"));
                d->findChild<QDoubleSpinBox*>(QStringLiteral("openingFloat"))->setValue(1000.0);
                d->accept();
            });
            openShift->trigger();
            QVERIFY(script.allAnswered());
        }
        // Kept now because the shift is no longer open by the time the report is compared with it.
        const int shiftId = w.shifts()->currentShift().shiftId;
        QVERIFY(shiftId > 0);

        // One cash sale paid exactly.
        const Product product = t->db().products()->getAllProducts().value(0);
        // value(0) gives a default Product when the list is empty, so this check also catches a
        // database without products.
        QVERIFY(product.id > 0);
        addToCart(w, product, 3);
        {
            ModalScript script;
            script.handleDialog<PaymentDialog>(
                [](PaymentDialog* d) { d->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click(); });
            checkout->trigger();
            QVERIFY(script.allAnswered());
        }
        QCOMPARE(TestSql::scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(), 1);
        // Read without a WHERE, which is sound because the count above proved there is a single
        // sale.
        const Money total = TestSql::scalar(QStringLiteral("SELECT total FROM sales")).toLongLong();
        QVERIFY(total > 0);

        // The drawer holds the float and the sale: the count says so.
        const double counted = QString::number(moneyToMajor(100000 + total), 'f', 2).toDouble();
        ZReportData shown;
        QString html;
        ModalScript script;
        script.handleDialog<CloseShiftDialog>([counted](CloseShiftDialog* d) {
            // The count goes in as major units: with a total of 4500, 100000 + 4500 becomes
            // 1045.00.
            d->findChild<QDoubleSpinBox*>(QStringLiteral("closingFloat"))->setValue(counted);
            d->accept();
        });
        // The report and its HTML are copied out while the dialog exists. The sign-off click
        // raises two message boxes, answered by the Yes and Ok queued below, and reject() then
        // closes the report.
        script.handleDialog<ZReportDialog>([&](ZReportDialog* z) {
            shown = z->currentReport();
            html = z->renderHtml(shown);
            z->findChild<QPushButton*>(QStringLiteral("zreportSignOff"))->click();
            z->reject();
        });
        script.answerMessage(QMessageBox::Yes);
        script.answerMessage(QMessageBox::Ok);
        closeShift->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(script.allAnswered(), 30000);

        QStringList titles;
        for (const ModalScript::Seen& s : script.seen)
            titles << s.title;
        // The order matters as much as the names: the report follows the close by itself, and the
        // sign-off boxes come from within it.
        QCOMPARE(titles, QStringList({"Close Shift", "Z-Report — End of Day", "Sign Off Till", "Signed Off"}));
        QCOMPARE(script.unexpectedCount(), 0);
        QVERIFY(!w.shifts()->currentShift().isOpen);

        // The report is the shift's, with its float and the count typed at the close.
        QCOMPARE(shown.shiftId, shiftId);
        QCOMPARE(shown.cashierName, QStringLiteral("Wanjiku"));
        QCOMPARE(shown.transactionCount, 1);
        QCOMPARE(shown.cashSales, total);
        QCOMPARE(shown.openingFloat, 100000);
        QCOMPARE(shown.closingFloat, 100000 + total);
        // Counted cash less float and cash sales: (100000 + total) - (100000 + total) = 0.
        QCOMPARE(shown.variance, 0);
        QVERIFY(html.contains(QStringLiteral("<span class='kv-value positive'>+") + formatMoney(0) + "</span>"));

        // Signed off in the cashier's own name.
        QSqlQuery q(t->db().connection());
        QVERIFY(q.exec(QStringLiteral("SELECT signed_off_by, cashier_name, opening_float, cash_sales, counted_cash, "
                                      "variance FROM till_reconciliations")));
        QVERIFY(q.next());
        // The account name that signed in, as opposed to the name typed when the shift was opened,
        // which the next column holds.
        QCOMPARE(q.value(0).toString(), QStringLiteral("cashier"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("Wanjiku"));
        QCOMPARE(q.value(2).toLongLong(), 100000);
        QCOMPARE(q.value(3).toLongLong(), total);
        QCOMPARE(q.value(4).toLongLong(), 100000 + total);
        QCOMPARE(q.value(5).toLongLong(), 0);
        // A second row would mean the till had been signed off twice.
        QVERIFY(!q.next());
        QCOMPARE(TestSql::scalar(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = 'Till Signed Off' "
                                                "AND username = 'cashier'"))
                     .toInt(),
                 1);
    }

    // Another copy on the file closes the shift while this till's Close
    // Shift window is open: this close is refused, saying why, and the
    // status bar no longer calls the shift open.
    void shiftClosedMeanwhileByAnotherCopy()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.shifts()->openShift(QStringLiteral("Wanjiku"), 1000.0));
        // The shift was opened through the manager and not the menu, so the label is refreshed by
        // hand.
        w.statusArea()->updateShiftLabel();
        QCOMPARE(w.statusArea()->shiftLabel()->text(), QStringLiteral("Shift open: Wanjiku"));

        ModalScript script;
        script.handleDialog<CloseShiftDialog>([](CloseShiftDialog* d) {
            // Runs while the dialog is open and before it is accepted, so the till still believes
            // in its shift when the close goes ahead.
            TestSql::exec(QStringLiteral("UPDATE Shifts SET IsOpen = 0, ClosedAt = '2030-01-01T08:00:00'"));
            d->accept();
        });
        script.answerMessage(QMessageBox::Ok);
        entry(w, QStringLiteral("&Sales"), QStringLiteral("Close Shift..."))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(script.allAnswered(), 30000);

        QCOMPARE(script.seen.last().title, QStringLiteral("Close Shift"));
        QCOMPARE(script.seen.last().text, QStringLiteral("The shift was closed meanwhile on another till."));
        QCOMPARE(w.statusArea()->shiftLabel()->text(), QStringLiteral("No shift open"));
        // The other till's closing time survives, so the refused close wrote nothing over it.
        QCOMPARE(TestSql::scalar(QStringLiteral("SELECT ClosedAt FROM Shifts")).toString(),
                 QStringLiteral("2030-01-01T08:00:00"));
    }

    // Another copy on the file opened a shift since this till last looked:
    // Open Shift says so and the status bar now shows that shift.
    void shiftOpenedMeanwhileByAnotherCopy()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.statusArea()->shiftLabel()->text(), QStringLiteral("No shift open"));
        TestSql::exec(QStringLiteral("INSERT INTO Shifts (CashierName, OpeningFloat, OpenedAt, IsOpen) "
                                     "VALUES ('Amina', 500, '2030-01-01T07:30:00', 1)"));

        // Just a message is scripted, with no OpenShiftDialog handler, since the refusal is
        // expected in place of the form.
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        entry(w, QStringLiteral("&Sales"), QStringLiteral("Open Shift..."))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(script.allAnswered(), 30000);

        QCOMPARE(script.seen.last().text,
                 QStringLiteral("A shift is already open for Amina (since 01 Jan 07:30). Close it first."));
        QCOMPARE(w.statusArea()->shiftLabel()->text(), QStringLiteral("Shift open: Amina"));
        // Still the inserted row alone: the refusal added no second shift.
        QCOMPARE(TestSql::scalar(QStringLiteral("SELECT COUNT(*) FROM Shifts")).toInt(), 1);
    }
};

QUORVANE_TEST_MAIN(TestCashierRoad)
#include "tst_cashierroad.moc"
