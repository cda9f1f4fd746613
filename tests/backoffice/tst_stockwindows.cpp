// The purchase order, stock take, expense and customer windows driven as a
// user would, over a seeded till.
#include "access/modalscript.h"
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "app/moneyspinbox.h"
#include "backoffice/customerdialog.h"
#include "backoffice/expenses.h"
#include "backoffice/expensedialog.h"
#include "backoffice/lowstockdialog.h"
#include "backoffice/purchaseorderdialog.h"
#include "backoffice/stocktakedialog.h"
#include "backofficefixture.h"
#include "data/expenserepository.h"
#include "data/purchaseorderrepository.h"
#include "data/supplierrepository.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>
#include <QInputDialog>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace BackofficeFixture;

namespace {

// Finds a button by its exact label, the first match winning, or gives null. A changed label
// therefore breaks the tests that press it.
QPushButton* buttonNamed(QWidget* w, const QString& text)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Gives the first row whose cell in the column has exactly this text, or -1. Cells without an item
// are skipped. Tests look rows up again after a change instead of keeping an old index.
int rowNamed(QTableWidget* table, int column, const QString& text)
{
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, column) && table->item(r, column)->text() == text)
            return r;
    return -1;
}

// The customer list of a customer window (the history table is a view too).
QTableView* customerList(QWidget* window)
{
    // The model's type tells the list from the history table. A proxy model set on the view would
    // make the cast fail and the list go unfound.
    for (QTableView* view : window->findChildren<QTableView*>())
        if (qobject_cast<CustomerListModel*>(view->model()))
            return view;
    return nullptr;
}

// Fills the line edits of a plain form in their order and presses OK.
void fillForm(ModalScript& script, const QStringList& texts)
{
    // The texts are captured by value because the handler runs when the dialog opens, after this
    // function has returned.
    script.handleDialog<QDialog>([texts](QDialog* d) {
        // The fields are matched by the order findChildren gives them. Fewer texts than fields
        // leave the remaining fields untouched.
        const QList<QLineEdit*> edits = d->findChildren<QLineEdit*>();
        for (int i = 0; i < texts.size() && i < edits.size(); ++i)
            edits.at(i)->setText(texts.at(i));
        d->accept();
    });
}

// A fresh till with one product: price 15.00, cost 9.00, 3 in stock. As db refers into till and c
// comes from db, the declaration order of these members matters.
struct Shop
{
    Shop()
        : till(TillFixture::freshTill())
        , db(till->db())
        , c(db.connection())
    {
        sugar = SalesFixture::addProduct(c, QStringLiteral("AAA Sugar"), 1500, 900, 3);
    }
    // Suppliers are added by the tests that need one, so that the case of a shop without any can
    // be shown too.
    void addSupplier(const QString& name)
    {
        Supplier s;
        s.name = name;
        db.suppliers()->addSupplier(s);
    }
    // Declared first so that it outlives the reference and the connection handle below.
    std::unique_ptr<TestDatabase> till;
    Database& db;
    QSqlDatabase c;
    int sugar = 0;
};

// Pastes a text that is no amount, then an amount copied from a money text,
// into the field as a person does (Ctrl+V over the whole field), and gives
// how many refusals the field said (-1 for a field that is no money field).
int pasteWordsThenAnAmount(QDoubleSpinBox* field)
{
    // -1 cannot be mistaken for a count of refusals, so a plain spin box in the form fails the
    // caller's check for 1.
    auto* money = qobject_cast<MoneySpinBox*>(field);
    if (!money)
        return -1;
    // The spy has to exist before the first paste, or the refusal of the words would go uncounted.
    QSignalSpy said(money, &MoneySpinBox::pasteRefused);
    // The words come first, which also shows that a refused paste does not stop the next one from
    // being taken.
    for (const QString& text : {QStringLiteral("KSh one thousand"), QStringLiteral("KSh 1,500.00")}) {
        field->setFocus();
        // Selecting in the inner line edit covers the whole text, prefix included, so the paste
        // replaces it instead of landing inside it.
        field->findChild<QLineEdit*>()->selectAll();
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    }
    // Turns the pasted text into the field's value now, without waiting for the focus to leave.
    field->interpretText();
    return int(said.count());
}

} // namespace

class TestStockWindows : public QObject
{
    Q_OBJECT

private slots:
    // The signed-in user is shared by the whole process, so it is dropped even after a test that
    // failed halfway.
    void cleanup() { UserManager::instance()->logout(); }

    void purchaseOrderRaisedAndReceivedOnce();
    void newOrderNeedsASupplierAndLines();
    void stockTakeCountsAndSummary();
    void stockTakeAsksBeforeDroppingCounts();
    void stockTakeWithAMovedRowClosesAndNamesItsCount();
    void quantityEditorsRefuseADecimal();
    void lowStockOffersTheChosenRowAndFollowsTheStock();
    void expensesRecordedAndViewOnlyRole();
    void newAmountsFollowTheNumberFormat();
    void pastedAmountsInAShopWithoutGrouping_data();
    void pastedAmountsInAShopWithoutGrouping();
    void customersAddEditTopUpAndPick();
};

// Follows one order from the list window through the compose dialog to its receipt, then tries to
// receive it again. Stock goes 3 + 12 = 15 and must stay there.
void TestStockWindows::purchaseOrderRaisedAndReceivedOnce()
{
    Shop shop;
    shop.addSupplier(QStringLiteral("Acme"));
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    PurchaseOrderDialog list(shop.db);
    auto* orders = list.findChild<QTableWidget*>();
    QCOMPARE(orders->rowCount(), 0);

    {
        ModalScript script;
        // Answers are queued before the click: the slot runs the dialog to its end, and by the
        // time it returns the script must be used up.
        script.handleDialog<NewPurchaseOrderDialog>([&](NewPurchaseOrderDialog* d) {
            // The product box is the second combo box of the dialog, so this index depends on the
            // order in which the dialog creates them.
            auto* product = d->findChildren<QComboBox*>().at(1);
            product->setCurrentIndex(product->findText(QStringLiteral("AAA Sugar")));
            QCOMPARE(d->findChild<QDoubleSpinBox*>()->value(), 9.00); // the product's cost
            d->findChild<QSpinBox*>()->setValue(12);
            // The cost offered from the product can be overridden for this order; the total below
            // uses 8.50, not 9.00.
            d->findChild<QDoubleSpinBox*>()->setValue(8.50);
            buttonNamed(d, QStringLiteral("Add Line"))->click();
            buttonNamed(d, QStringLiteral("Add Line"))->click(); // the same product again: a second line
            auto* lines = d->findChild<QTableWidget*>();
            QCOMPARE(lines->rowCount(), 2);
            // Removes the second of two equal lines, leaving 12 x 8.50 = 102.00, which is 10200 in
            // cents.
            lines->selectRow(1);
            buttonNamed(d, QStringLiteral("Remove Selected Line"))->click();
            QCOMPARE(lines->rowCount(), 1);
            QCOMPARE(d->draft().total(), Money(10200));
            buttonNamed(d, QStringLiteral("Create Purchase Order"))->click();
        });
        // Answers the box that follows once the dialog has closed; the script takes its answers in
        // the order they were queued.
        script.answerMessage(QMessageBox::Ok);
        list.onNewOrderClicked();
        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.last().title, QStringLiteral("Purchase Order Created"));
    }
    QCOMPARE(orders->rowCount(), 1);
    QCOMPARE(orders->item(0, 2)->text(), QStringLiteral("Pending"));
    QCOMPARE(orders->item(0, 5)->text(), QStringLiteral("manager"));

    // Receiving works on the selected row, so the order is selected first.
    orders->selectRow(0);
    {
        ModalScript script;
        // Yes confirms the receipt, Ok closes the box that reports it.
        script.answerMessage(QMessageBox::Yes);
        script.answerMessage(QMessageBox::Ok);
        list.onReceiveClicked();
        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.last().title, QStringLiteral("Received"));
    }
    QCOMPARE(SalesFixture::stockOf(shop.c, shop.sugar), 15);
    QCOMPARE(orders->item(0, 2)->text(), QStringLiteral("Received"));

    // The second attempt still asks for confirmation and is then refused. Were it carried out, the
    // stock would read 27.
    orders->selectRow(0);
    ModalScript again;
    again.answerMessage(QMessageBox::Yes);
    again.answerMessage(QMessageBox::Ok);
    list.onReceiveClicked();
    QVERIFY(again.allAnswered());
    QCOMPARE(again.seen.last().title, QStringLiteral("Error"));
    QCOMPARE(again.seen.last().text, QStringLiteral("Failed to receive purchase order: Purchase order is not pending "
                                                    "\u2014 already received or cancelled"));
    QCOMPARE(SalesFixture::stockOf(shop.c, shop.sugar), 15);
}

// Creating an order is refused first for want of a supplier and then for want of lines, and
// neither attempt stores an order.
void TestStockWindows::newOrderNeedsASupplierAndLines()
{
    Shop shop;
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    NewPurchaseOrderDialog compose(shop.db);
    bool banner = false;
    // The banner is recognised by how its text begins, so the rest of the wording can change
    // freely.
    for (QLabel* l : compose.findChildren<QLabel*>())
        banner = banner || l->text().startsWith(QStringLiteral("No suppliers yet"));
    QVERIFY(banner);
    ModalScript script;
    // This dialog has no lines either, so the title shows that the supplier is checked before the
    // lines.
    script.answerMessage(QMessageBox::Ok);
    compose.onCreateClicked();
    QCOMPARE(script.seen.last().title, QStringLiteral("No Supplier"));

    shop.addSupplier(QStringLiteral("Acme"));
    // A second dialog is built after the supplier was added, so that it starts with one to choose.
    NewPurchaseOrderDialog second(shop.db);
    script.answerMessage(QMessageBox::Ok);
    second.onCreateClicked();
    QCOMPARE(script.seen.last().title, QStringLiteral("No Items"));
    QCOMPARE(shop.db.purchaseOrders()->getAllPurchaseOrders().size(), 0);
}

// Types counts straight into the table and follows the variance column, then submits a refused
// count and a good one. Column 1 is the name, 4 the count and 5 the variance.
void TestStockWindows::stockTakeCountsAndSummary()
{
    Shop shop;
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    StockTakeDialog window(shop.db);
    auto* table = window.findChild<QTableWidget*>();
    const int row = rowNamed(table, 1, QStringLiteral("AAA Sugar"));
    QVERIFY(row >= 0);
    // Setting the item's text recalculates the variance as typing would: 5 - 3 = 2. The cell shows
    // no plus sign, unlike the summary line.
    table->item(row, 4)->setText(QStringLiteral("5"));
    QCOMPARE(table->item(row, 5)->text(), QStringLiteral("2"));
    QCOMPARE(table->item(row, 5)->foreground().color(), QColor(Qt::darkGreen));
    table->item(row, 4)->setText(QStringLiteral("abc")); // unreadable: the variance stays
    QCOMPARE(table->item(row, 5)->text(), QStringLiteral("2"));

    {
        // A negative count is refused before the confirmation box, so one answer is enough here,
        // and the stock is still 3.
        table->item(row, 4)->setText(QStringLiteral("-1"));
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        window.onSubmitCount();
        QCOMPARE(script.seen.last().title, QStringLiteral("Invalid Count"));
        QCOMPARE(SalesFixture::stockOf(shop.c, shop.sugar), 3);
    }
    // A count of 1 against 3 gives the -2 of the summary. The boxes come in the order
    // confirmation, then result.
    table->item(row, 4)->setText(QStringLiteral("1"));
    ModalScript script;
    script.answerMessage(QMessageBox::Yes);
    script.answerMessage(QMessageBox::Ok);
    window.onSubmitCount();
    QVERIFY(script.allAnswered());
    QCOMPARE(script.seen.at(0).title, QStringLiteral("Apply Stock Count"));
    QCOMPARE(script.seen.at(1).title, QStringLiteral("Stock Take Complete"));
    QCOMPARE(script.seen.at(1).text,
             QStringLiteral("1 product(s) adjusted:\n\nAAA Sugar: 3 \u2192 1 (variance -2)"));
    // A completed count closes the window as accepted.
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QCOMPARE(SalesFixture::stockOf(shop.c, shop.sugar), 1);
}

// Switching the category would drop what was typed, so the window asks first. No has to restore
// both the old category and the typed count; Yes goes on without them.
void TestStockWindows::stockTakeAsksBeforeDroppingCounts()
{
    Shop shop;
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    StockTakeDialog window(shop.db);
    auto* table = window.findChild<QTableWidget*>();
    auto* combo = window.findChild<QComboBox*>();
    // Index 1 has to exist, or the category switches below would test nothing.
    QVERIFY(combo->count() > 1);
    const int row = rowNamed(table, 1, QStringLiteral("AAA Sugar"));
    table->item(row, 4)->setText(QStringLiteral("9"));
    {
        ModalScript script;
        script.answerMessage(QMessageBox::No);
        combo->setCurrentIndex(1);
        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.last().title, QStringLiteral("Discard Counts"));
    }
    // The combo box had already moved to 1 when the question came, so No has to set it back to 0.
    QCOMPARE(combo->currentIndex(), 0);
    // The row is looked up again in case the table was filled anew in between.
    QCOMPARE(table->item(rowNamed(table, 1, QStringLiteral("AAA Sugar")), 4)->text(), QStringLiteral("9"));
    {
        ModalScript script;
        script.answerMessage(QMessageBox::Yes);
        combo->setCurrentIndex(1);
        QVERIFY(script.allAnswered());
    }
    QCOMPARE(combo->currentIndex(), 1);
    // The rows of the new category start without typed counts, so leaving them would lose nothing.
    QVERIFY(!StockTake::hasTypedCounts(window.countRows()));
}

// One product adjusted and one sold while it was counted: the Stock Moved box
// names the unwritten count, then the window closes as done.
void TestStockWindows::stockTakeWithAMovedRowClosesAndNamesItsCount()
{
    Shop shop;
    // Salt is in stock at 10 when the window loads, the figure its count is later compared with.
    const int salt = SalesFixture::addProduct(shop.c, QStringLiteral("BBB Salt"), 500, 300, 10);
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    StockTakeDialog window(shop.db);
    auto* table = window.findChild<QTableWidget*>();
    table->item(rowNamed(table, 1, QStringLiteral("AAA Sugar")), 4)->setText(QStringLiteral("1"));
    table->item(rowNamed(table, 1, QStringLiteral("BBB Salt")), 4)->setText(QStringLiteral("9"));
    // Changes the stock behind the window's back. It has to come after the window was built, or
    // the window would load 8 and see no move.
    SalesFixture::run(shop.c, QStringLiteral("UPDATE products SET stock_quantity = 8 WHERE id = %1").arg(salt));

    ModalScript script;
    // Three boxes in this order: the confirmation, the moved stock, the completed count.
    script.answerMessage(QMessageBox::Yes);
    script.answerMessage(QMessageBox::Ok);
    script.answerMessage(QMessageBox::Ok);
    // Shown first, because a window that was never shown is not visible anyway and the check for
    // closing would prove nothing.
    window.show();
    window.onSubmitCount();
    QVERIFY(script.allAnswered());
    QCOMPARE(script.seen.at(1).title, QStringLiteral("Stock Moved"));
    QVERIFY2(script.seen.at(1).text.contains(
                 QStringLiteral("BBB Salt: counted 9; the stock moved from 10 to 8 since the count was loaded")),
             qPrintable(script.seen.at(1).text));
    QCOMPARE(script.seen.at(2).title, QStringLiteral("Stock Take Complete"));
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QVERIFY(!window.isVisible());
    QCOMPARE(SalesFixture::stockOf(shop.c, shop.sugar), 1);
    // Salt keeps the 8 written meanwhile; its count of 9 is not applied.
    QCOMPARE(SalesFixture::stockOf(shop.c, salt), 8);
}

// Stock, restock, purchase order and stock take: "0.5" is never taken as 5.
void TestStockWindows::quantityEditorsRefuseADecimal()
{
    Shop shop;
    shop.addSupplier(QStringLiteral("Acme"));
    // A reorder level of 20 against a stock of 3 puts the sugar in the low stock window used
    // further down.
    SalesFixture::run(shop.c, QStringLiteral("UPDATE products SET reorder_level = 20 WHERE id = %1").arg(shop.sugar));
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));

    // Purchase order: the point stays in the field and Add Line refuses it.
    {
        NewPurchaseOrderDialog compose(shop.db);
        auto* spin = compose.findChild<QSpinBox*>(QStringLiteral("quantitySpin"));
        QVERIFY(spin);
        // Selecting everything makes the keys replace the starting quantity instead of adding to
        // it.
        spin->selectAll();
        QTest::keyClicks(spin, QStringLiteral("0.5"));
        // If the field swallowed the point, the text would become 05 and be read as 5, so the
        // point has to survive until Add Line sees it.
        QVERIFY2(spin->text().contains(u'.'), qPrintable(spin->text()));
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        buttonNamed(&compose, QStringLiteral("Add Line"))->click();
        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.last().title, QStringLiteral("Whole Units"));
        QCOMPARE(compose.draft().lines().size(), 0);
    }

    // Quick restock: OK with "0.5" keeps the box open and says why.
    {
        InventoryManager monitor(shop.db);
        LowStockDialog low(&monitor);
        // The critical table is the first of the window's tables, the low one the second.
        auto* critical = low.findChildren<QTableWidget*>().at(0);
        QVERIFY(rowNamed(critical, 1, QStringLiteral("AAA Sugar")) >= 0);
        critical->selectRow(rowNamed(critical, 1, QStringLiteral("AAA Sugar")));
        QString refused;
        ModalScript script;
        // The handler first tries to leave the box with "0.5", by the Return key and by accept,
        // and then corrects it. The label is kept because the box is gone by the time it is
        // checked.
        script.handleDialog<QInputDialog>([&refused](QInputDialog* in) {
            auto* spin = in->findChild<QSpinBox*>();
            spin->setFocus();
            spin->selectAll();
            QTest::keyClicks(spin, QStringLiteral("0.5"));
            QTest::keyClick(spin, Qt::Key_Return);
            in->accept();
            QVERIFY(in->isVisible());
            refused = in->labelText();
            // A whole number lets the same box close: 3 + 5 = 8 in stock.
            in->setIntValue(5);
            in->accept();
        });
        // The second input box, after the quantity, is answered with the supplier's name.
        script.answerInput(QStringLiteral("Acme"));
        script.answerMessage(QMessageBox::Ok);
        low.onRestockClicked();
        QVERIFY(script.allAnswered());
        QVERIFY2(refused.contains(QStringLiteral("Quantities are whole units")), qPrintable(refused));
        QCOMPARE(SalesFixture::stockOf(shop.c, shop.sugar), 8);
    }

    // Stock take: the cell editor stays open on "0.5"; a typed decimal count
    // is refused at submission, never left out in silence.
    StockTakeDialog window(shop.db);
    // The window is really shown here, since an editor inside a hidden window never counts as
    // visible.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* table = window.findChild<QTableWidget*>();
    const int row = rowNamed(table, 1, QStringLiteral("AAA Sugar"));
    table->setCurrentCell(row, 4);
    table->editItem(table->item(row, 4));
    // Qt creates the cell editor as a child of the table's viewport, so it is found there once
    // editing has begun.
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(QStringLiteral("0.5"));
    // Return would normally commit the text and close the editor; here it has to do neither.
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(editor->isVisible()); // still open on what was typed
    // The count cell starts out with the stock on hand, 8 after the restock, and the refused text
    // has not reached it.
    QCOMPARE(table->item(row, 4)->text(), QStringLiteral("8"));
    // Escape drops the "0.5" and closes the editor before the cell is written directly.
    QTest::keyClick(editor, Qt::Key_Escape);
    // Setting the item's text goes round the editor's check, so this shows that submission checks
    // for itself, with a decimal comma too.
    table->item(row, 4)->setText(QStringLiteral("2,5"));
    ModalScript script;
    script.answerMessage(QMessageBox::Ok);
    window.onSubmitCount();
    QVERIFY(script.allAnswered());
    QCOMPARE(script.seen.last().title, QStringLiteral("Invalid Count"));
    QVERIFY(script.seen.last().text.contains(QStringLiteral("AAA Sugar: 2,5")));
    QCOMPARE(SalesFixture::stockOf(shop.c, shop.sugar), 8);
}

// Quick Restock offers the row picked last, and the window shows the stock
// that a sale or refund wrote, as the till's grid does.
void TestStockWindows::lowStockOffersTheChosenRowAndFollowsTheStock()
{
    Shop shop;
    // With a level of 20, 12 units are low but not critical, while the sugar's 3 are critical, so
    // each table gets a row.
    const int tea = SalesFixture::addProduct(shop.c, QStringLiteral("BBB Tea"), 500, 300, 12);
    SalesFixture::run(shop.c, QStringLiteral("UPDATE products SET reorder_level = 20"));
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    InventoryManager monitorObject(shop.db);
    InventoryManager* monitor = &monitorObject;
    // The monitor takes in the tea at 12, which is out of date after the next statement.
    monitor->checkAllInventoryLevels();
    // A refund written straight to the file, the monitor not yet told.
    SalesFixture::run(shop.c, QStringLiteral("UPDATE products SET stock_quantity = 15 WHERE id = %1").arg(tea));

    LowStockDialog low(monitor);
    auto tables = low.findChildren<QTableWidget*>();
    QTableWidget* critical = tables.at(0);
    QTableWidget* lowTable = tables.at(1);
    QVERIFY(rowNamed(lowTable, 1, QStringLiteral("BBB Tea")) >= 0);
    // 15 is the figure in the database; the 12 the monitor last saw must not be shown.
    QCOMPARE(lowTable->item(rowNamed(lowTable, 1, QStringLiteral("BBB Tea")), 2)->text(), QStringLiteral("15"));

    // Each table has its own selection, so a row is picked in both; the later pick decides what is
    // offered.
    critical->selectRow(rowNamed(critical, 1, QStringLiteral("AAA Sugar")));
    lowTable->selectRow(rowNamed(lowTable, 1, QStringLiteral("BBB Tea")));
    QString offered;
    ModalScript script;
    // Keeps the label and cancels, so the stock is not changed by the restock.
    script.handleDialog<QInputDialog>([&offered](QInputDialog* in) {
        offered = in->labelText();
        in->reject();
    });
    low.onRestockClicked();
    QVERIFY(script.allAnswered());
    QVERIFY2(offered.startsWith(QStringLiteral("Restock BBB Tea\n")), qPrintable(offered));

    // A sale at the till tells the monitor, which tells the window.
    SalesFixture::run(shop.c, QStringLiteral("UPDATE products SET stock_quantity = 11 WHERE id = %1").arg(tea));
    // Nothing is reopened: the window already on screen has to go from 15 to 11 once the monitor
    // is told.
    monitor->refreshAfterSale(tea);
    QCOMPARE(lowTable->item(rowNamed(lowTable, 1, QStringLiteral("BBB Tea")), 2)->text(), QStringLiteral("11"));
}

// The amount of a new expense and the unit cost of a new order line read in
// the shop's grouping, as the lists beside them do, and take a grouped
// amount typed in.
void TestStockWindows::newAmountsFollowTheNumberFormat()
{
    Shop shop;
    // The money format is shared by the whole process. The guard puts the default back even when a
    // failed check leaves the test early, and it needs a name, since an unnamed one would run at
    // once.
    const auto back = qScopeGuard([] { applyMoneyFormat(BusinessSettings{}); });
    BusinessSettings format;
    format.numberFormat = QStringLiteral("us");
    applyMoneyFormat(format);
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    ExpenseDialog window(shop.db);
    {
        ModalScript script;
        script.answerInput(QStringLiteral("Office Rent"));
        window.onAddCategoryClicked();
        QVERIFY(script.allAnswered());
    }
    QString shown;
    double typed = 0.0;
    ModalScript script;
    script.handleDialog<QDialog>([&](QDialog* d) {
        auto* amount = d->findChild<QDoubleSpinBox*>();
        // Set by code to see how the field writes an amount; the typing after it shows that the
        // field also reads one back.
        amount->setValue(1500.0);
        shown = amount->text();
        amount->setFocus();
        amount->selectAll();
        // The comma is a grouping mark here, so the value has to be 25000.50 and not 25 or
        // 25.00050.
        QTest::keyClicks(amount, QStringLiteral("25,000.50"));
        typed = amount->value();
        // Cancelled, as only the field's text and value matter here.
        d->reject();
    });
    window.onAddExpenseClicked();
    QVERIFY(script.allAnswered());
    QCOMPARE(shown, QStringLiteral("KSh 1,500.00"));
    QCOMPARE(typed, 25000.50);

    // The unit cost of a new purchase order line alike.
    shop.addSupplier(QStringLiteral("Acme"));
    PurchaseOrderDialog orders(shop.db);
    ModalScript order;
    order.handleDialog<NewPurchaseOrderDialog>([&](NewPurchaseOrderDialog* d) {
        auto* cost = d->findChild<QDoubleSpinBox*>();
        cost->setValue(1500.0);
        shown = cost->text();
        d->reject();
    });
    orders.onNewOrderClicked();
    QVERIFY(order.allAnswered());
    QCOMPARE(shown, QStringLiteral("KSh 1,500.00"));
}

// An amount copied from a money text ("KSh 1,500.00") pastes into the
// expense, the order line's cost and the store credit top-up of a shop that
// groups no digits, and is stored as that amount; words pasted before it
// are refused aloud and change nothing.
void TestStockWindows::pastedAmountsInAShopWithoutGrouping_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("expense") << "expense";
    QTest::newRow("order line cost") << "cost";
    QTest::newRow("store credit") << "credit";
}

// The data row picks the form; the three branches each leave a refusal count and the stored amount
// for the shared checks at the end.
void TestStockWindows::pastedAmountsInAShopWithoutGrouping()
{
    QFETCH(QString, box);
    Shop shop;
    // Sets the default format explicitly, so the result does not depend on what ran before.
    applyMoneyFormat(BusinessSettings{});
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    // -2 is neither a count nor the helper's -1, so a handler that never ran can be told apart
    // from both.
    int refusals = -2;
    Money stored = 0;
    if (box == QLatin1String("expense")) {
        ExpenseDialog window(shop.db);
        // The category is added after the window was built, and the expense form still finds it
        // when it opens.
        QVERIFY(Expenses::addCategory(shop.db, QStringLiteral("Rent")).ok);
        ModalScript script;
        script.handleDialog<QDialog>([&](QDialog* d) {
            refusals = pasteWordsThenAnAmount(d->findChild<QDoubleSpinBox*>());
            d->accept();
        });
        window.onAddExpenseClicked();
        QVERIFY(script.allAnswered());
        const QList<Expense> expenses = shop.db.expenses()->getAllExpenses();
        QCOMPARE(expenses.size(), 1);
        stored = expenses.first().amount;
    } else if (box == QLatin1String("cost")) {
        NewPurchaseOrderDialog compose(shop.db);
        // This form is not run by a script as the others are, so the test shows it itself to give
        // the field focus and keys.
        compose.show();
        QVERIFY(QTest::qWaitForWindowExposed(&compose));
        refusals = pasteWordsThenAnAmount(compose.findChild<QDoubleSpinBox*>());
        compose.onAddLineClicked();
        QCOMPARE(compose.draft().lines().size(), 1);
        // Taken from the draft, since the order is not created in this branch.
        stored = compose.draft().lines().first().unitCost;
    } else {
        const int id = addCustomer(shop.db, QStringLiteral("Joanne"), QStringLiteral("0711"), 0, 0);
        CustomerDialog window(shop.db);
        // A fresh till has no other customers, so row 0 is the one just added.
        customerList(&window)->selectRow(0);
        ModalScript script;
        script.handleDialog<QDialog>([&](QDialog* d) {
            refusals = pasteWordsThenAnAmount(d->findChild<QDoubleSpinBox*>());
            d->accept();
        });
        window.onTopUpCreditClicked();
        QVERIFY(script.allAnswered());
        stored = shop.db.customers()->getCustomerById(id).storeCredit;
    }
    // One refusal, for the words, means the amount went in without complaint: 1,500.00 is 150000
    // in cents.
    QCOMPARE(refusals, 1);
    QCOMPARE(stored, Money(150000));
}

// An accountant may open the expenses but not add to them. A manager then adds a category and an
// expense, which has to show in the list and in the ledger.
void TestStockWindows::expensesRecordedAndViewOnlyRole()
{
    Shop shop;
    QVERIFY(TillFixture::signIn(QStringLiteral("Accountant")));
    {
        ExpenseDialog viewOnly(shop.db);
        QPushButton* record = buttonNamed(&viewOnly, QStringLiteral("Record Expense"));
        QVERIFY(!record->isEnabled());
        // The disabled button says why it cannot be pressed.
        QCOMPARE(record->toolTip(), QStringLiteral("Your role can view this but not change it."));
    }
    UserManager::instance()->logout();
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    ExpenseDialog window(shop.db);
    {
        ModalScript script;
        // No category exists yet, so the click leads to a message and not to the form.
        script.answerMessage(QMessageBox::Ok);
        window.onAddExpenseClicked();
        QCOMPARE(script.seen.last().title, QStringLiteral("No Categories"));
    }
    {
        ModalScript script;
        // The blanks around the name are cut off; the list below shows plain "Office Rent".
        script.answerInput(QStringLiteral("  Office Rent "));
        window.onAddCategoryClicked();
        QVERIFY(script.allAnswered());
    }
    {
        ModalScript script;
        script.handleDialog<QDialog>([](QDialog* d) {
            d->findChild<QDoubleSpinBox*>()->setValue(25000.50);
            // Spin boxes have line edits of their own, so the text field is taken from the end of
            // the list and not from its start.
            d->findChildren<QLineEdit*>().last()->setText(QStringLiteral("March"));
            d->accept();
        });
        window.onAddExpenseClicked();
        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.size(), 1); // no confirmation box
    }
    auto* table = window.findChildren<QTableWidget*>().at(0);
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Office Rent"));
    QCOMPARE(table->item(0, 4)->text(), QStringLiteral("manager"));
    Ledger ledger(shop.c);
    // The expense is posted to the ledger as well: 25000.50 is 2500050 in cents. The wide date
    // range keeps the check independent of the day it runs.
    QCOMPARE(ledger.accountBalance(QStringLiteral("6100"), QDate(2000, 1, 1), QDate(2100, 1, 1)), Money(2500050));
}

// Takes two customers through adding, searching, a credit top-up and being chosen, on one window,
// so later steps rely on the rows of the earlier ones.
void TestStockWindows::customersAddEditTopUpAndPick()
{
    Shop shop;
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    CustomerDialog window(shop.db);
    QTableView* table = customerList(&window);
    QPushButton* select = buttonNamed(&window, QStringLiteral("Select Customer"));
    // Nothing is selected yet, so there is no customer to hand back.
    QVERIFY(!select->isEnabled());

    {
        ModalScript script;
        // The name is stored without its blanks and the tax PIN in capitals, as the stored
        // customer shows below. The empty texts keep the PIN in its place as the fifth field.
        fillForm(script, {QStringLiteral(" Joanne "), QStringLiteral("0711"), QString(), QString(), QStringLiteral("p051234567x")});
        window.onAddClicked();
        fillForm(script, {QStringLiteral("ANNA"), QStringLiteral("0722")});
        window.onAddClicked();
        // A name of blanks alone counts as missing: the form is followed by a message, and the
        // list stays at two customers.
        fillForm(script, {QStringLiteral("   ")});
        script.answerMessage(QMessageBox::Ok);
        window.onAddClicked();
        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.last().title, QStringLiteral("Missing Name"));
    }
    QCOMPARE(table->model()->rowCount(), 2);
    const Customer joanne = shop.db.customers()->getCustomerByPhone(QStringLiteral("0711"));
    QCOMPARE(joanne.name, QStringLiteral("Joanne"));
    QCOMPARE(joanne.taxPin, QStringLiteral("P051234567X"));

    // The search narrows after its pause; "ann" finds both.
    auto* search = window.findChild<QLineEdit*>();
    search->setText(QStringLiteral("0722"));
    // Polls for up to five seconds, because the list changes some time after the text does.
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 1, 5000);
    search->clear();
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 2, 5000);
    // Calls the slot directly, so the result is there at once. The match ignores case and may lie
    // inside a name: "ann" is in Joanne and in ANNA.
    window.onSearchChanged(QStringLiteral("ann"));
    QCOMPARE(table->model()->rowCount(), 2);

    // Top-up of 12.35 on Joanne, typed as the shop writes amounts, then the
    // choice.
    table->selectRow(table->model()->index(1, 1).data().toString() == QStringLiteral("Joanne") ? 1 : 0);
    QVERIFY(select->isEnabled());
    {
        // The guard ends with this block, so the grouped format applies to the top-up alone.
        const auto back = qScopeGuard([] { applyMoneyFormat(BusinessSettings{}); });
        BusinessSettings format;
        format.numberFormat = QStringLiteral("us");
        applyMoneyFormat(format);
        ModalScript script;
        QString shown;
        script.handleDialog<QDialog>([&shown](QDialog* box) {
            auto* amount = box->findChild<QDoubleSpinBox*>();
            // 1000 is large enough to show the grouping; it is then replaced by the amount that is
            // really added.
            amount->setValue(1000.0);
            shown = amount->text();
            amount->selectAll();
            QTest::keyClicks(amount, QStringLiteral("12.35"));
            box->accept();
        });
        window.onTopUpCreditClicked();
        QVERIFY(script.allAnswered());
        QCOMPARE(shown, QStringLiteral("KSh 1,000.00"));
    }
    // 12.35 is 1235 in cents, so neither the 1000 set before nor a rounded amount was stored.
    QCOMPARE(shop.db.customers()->getCustomerById(joanne.id).storeCredit, Money(1235));
    QCOMPARE(lastActivity(QStringLiteral("Store Credit Added")),
             QStringLiteral("Customer #%1 Joanne, Amount: KSh 12.35, By: manager").arg(joanne.id));

    // The row is searched for again, since the top-up may have filled the list anew and dropped
    // the selection.
    for (int r = 0; r < table->model()->rowCount(); ++r)
        if (table->model()->index(r, 1).data().toString() == QStringLiteral("Joanne"))
            table->selectRow(r);
    select->click();
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QCOMPARE(window.selectedCustomer().id, joanne.id);
    // The customer handed back carries the credit after the top-up, not the one from before it.
    QCOMPARE(window.selectedCustomer().storeCredit, Money(1235));
}

QUORVANE_TEST_MAIN(TestStockWindows)
#include "tst_stockwindows.moc"
