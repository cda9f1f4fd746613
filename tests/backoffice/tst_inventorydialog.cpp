/*
 * Runs InventoryDialog over an InventoryShop fixture and checks both what the window shows and
 * what reaches the store. Edits go in through the type helper, which writes to the window's grid
 * model, while button presses are made by calling the dialog's slots. Those slots open modal
 * dialogs, so a ModalScript has to be given its answers, in the order the dialogs will appear,
 * before the slot is called. Its seen list then supplies the titles and texts to compare. Signal
 * spies count how often the window announces changed products or resets its grid.
 */
#include "access/modalscript.h"
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "app/appstyle.h"
#include "app/colorscheme.h"
#include "backoffice/inventoryalerts.h"
#include "backoffice/inventorydialog.h"
#include "backoffice/inventorygrid.h"
#include "backoffice/inventoryoverview.h"
#include "inventoryfixture.h"
#include "selling/inventorymanager.h"
#include "support/testenv.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionFrame>
#include <QFileInfo>
#include <QLineEdit>
#include <QLabel>
#include <QTableWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace InventoryGrid;

namespace {

// Writes the text through setData, as a committed cell edit would, but opens no editor, so what
// the editor itself refuses is not exercised. False means the product has no row or the model
// turned the text down. A stock of -1 is still taken at this point; it is the save that refuses
// it.
bool type(InventoryDialog& w, int productId, int column, const QString& text)
{
    InventoryGridModel* m = w.gridModel();
    const int row = m->rowOfProduct(productId);
    return row >= 0 && m->setData(m->index(row, column), text);
}

// Reads the display text, so a typed value hides the stored one for as long as the edit is
// pending. The product must have a row in the grid.
QString shown(InventoryDialog& w, int productId, int column)
{
    InventoryGridModel* m = w.gridModel();
    return m->data(m->index(m->rowOfProduct(productId), column)).toString();
}

// Picks `path` in the next file dialog, as a person typing its name would.
void answerFile(ModalScript& script, const QString& path)
{
    // The handler runs once the dialog is open, after answerFile has returned, so the path is
    // captured by value and not by reference.
    script.handleDialog<QFileDialog>([path](QFileDialog* d) {
        const QFileInfo info(path);
        // The name typed below is bare and is resolved against this directory. For
        // folder/stock.csv the dialog is moved to folder and stock.csv is typed.
        d->setDirectory(info.absolutePath());
        // fileNameEdit is the object name of the line edit inside Qt's own file dialog. A native
        // platform dialog has no such child, and the name is then left untyped.
        if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(info.fileName());
        // QFileDialog declares accept as protected, while QDialog has it public. Calling through
        // the base still reaches the file dialog's override, because accept is virtual.
        static_cast<QDialog*>(d)->accept();
    });
}

void answerInt(ModalScript& script, int value)
{
    // QInputDialog holds its value to the prompt's range, so a number outside that range would
    // arrive clamped, not as given here.
    script.handleDialog<QInputDialog>([value](QInputDialog* d) {
        d->setIntValue(value);
        d->accept();
    });
}

} // namespace

// Each test function builds its own InventoryShop, so none depends on products another one left
// behind. The role and user name passed to the shop decide which actions are allowed and whose
// name the log and stock records carry. A slot ending in _data supplies the rows for the slot of
// the same name.
class TestInventoryDialog : public QObject
{
    Q_OBJECT

private slots:
    void editAddDeleteThroughTheWindowAndReopen();
    void failedSaveFromTheClosePromptKeepsTheWindowOpen();
    void saleWhileEditingKeepsTheTypedRowAndRefreshesTheOthers();
    void bulkRestockWritesEachMovementAndReloadsOnce();
    void rightsAreAskedAtEachAction();
    void overviewSearchAndFilterCount();
    void analyticsAndCardsOnAHandComputedFixture();
    void quickAdjustAndItsHistory();
    void exportAndImportThroughTheWindow();
    void exportsAskExportReports();
    void stockControlsTakeAnyStockAndNoBulkAdjust();
    void gridStockCellRefusesADecimal();
    void gridEditorFillsTheRow_data();
    void gridEditorFillsTheRow();
};

// Goes through one editing session and then opens a second window on the same store, since values
// still held in the first grid would prove nothing about the save. Tea's cost goes from 10.00 to
// 12.50 while its margin stays 25, so the price must follow to 15.625, shown as 15.63.
void TestInventoryDialog::editAddDeleteThroughTheWindowAndReopen()
{
    InventoryShop shop(QStringLiteral("Admin"), QStringLiteral("njeri"));
    InventoryManager monitor(shop.db());
    const int tea = shop.addProduct(QStringLiteral("Tea"), 12, 20, 1000, 25, QStringLiteral("T1"));
    const int gone = shop.addProduct(QStringLiteral("Old stock"), 3, 20, 500, 10, QStringLiteral("OLD1"));
    {
        InventoryDialog w(shop.db(), &monitor);
        // Expected to count one signal for the save of two products together, and a second one for
        // the deletion.
        QSignalSpy changed(&w, &InventoryDialog::productsChanged);
        QVERIFY(type(w, tea, Name, QStringLiteral("Tea 500g")));
        QVERIFY(type(w, tea, Cost, QStringLiteral("12.50")));
        QVERIFY(type(w, tea, Stock, QStringLiteral("40")));
        QVERIFY(type(w, tea, Reorder, QStringLiteral("6")));
        w.tabs()->setCurrentIndex(InventoryDialog::StockTab);
        w.onAddNewItemClicked();
        // A product that has not been saved has no id to look up, so the added row is found by its
        // place at the end of the grid.
        const int row = w.gridModel()->rowCount() - 1;
        QVERIFY(w.gridModel()->setData(w.gridModel()->index(row, Name), QStringLiteral("Cocoa")));
        QVERIFY(w.unsavedBanner()->isHidden() == false);
        QVERIFY(w.onSaveChangesClicked());
        QCOMPARE(changed.size(), 1);
        QVERIFY(w.unsavedBanner()->isHidden());
        // The figure counts products, not cells: four edits on Tea and one new row make 2.
        QCOMPARE(w.statusLine()->text(), QStringLiteral("Successfully saved 2 products!"));
        // Delete a stored product through the confirmation.
        const int goneRow = w.gridModel()->rowOfProduct(gone);
        // The deletion acts on the view's current row, so that has to be set before the slot is
        // called.
        w.stockView()->setCurrentIndex(w.gridModel()->index(goneRow, Name));
        ModalScript script;
        script.answerMessage(QMessageBox::Yes);
        w.onDeleteItemClicked();
        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.first().title, QStringLiteral("Confirm Deletion"));
        QCOMPARE(script.seen.first().text, QStringLiteral("Delete 'Old stock'?"));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(w.gridModel()->rowOfProduct(gone), -1);
    }
    // The first window is gone with its block, so the texts below come from the store.
    InventoryDialog again(shop.db(), &monitor);
    QCOMPARE(shown(again, tea, Name), QStringLiteral("Tea 500g"));
    QCOMPARE(shown(again, tea, Cost), QStringLiteral("12.50"));
    QCOMPARE(shown(again, tea, Price), QStringLiteral("15.63"));
    QCOMPARE(shown(again, tea, Stock), QStringLiteral("40"));
    QCOMPARE(shown(again, tea, Reorder), QStringLiteral("6"));
    QStringList names;
    // A fresh load lists products by name, which puts Cocoa ahead of Tea 500g although it was
    // added last. Old stock is left out, as the grid does not load inactive products.
    for (const InventoryGridRow& r : again.gridModel()->rows())
        names << r.stored.name;
    QCOMPARE(names, (QStringList{QStringLiteral("Cocoa"), QStringLiteral("Tea 500g")}));
    // The deleted product stays findable by id, inactive.
    const Product old = shop.product(gone);
    QCOMPARE(old.name, QStringLiteral("Old stock"));
    QVERIFY(!old.isActive);
    QCOMPARE(shop.count(QStringLiteral("user_activity_log"), QStringLiteral("action = 'Delete Product' AND username = 'njeri'")), 1);
}

// Closing with unsaved changes offers to save, and a save that fails in part must not let the
// window go, or the refused entry would be lost. Flour's stock of -1 is refused while Yeast's
// reorder level of 4 is stored, so one save has both outcomes.
void TestInventoryDialog::failedSaveFromTheClosePromptKeepsTheWindowOpen()
{
    InventoryShop shop;
    InventoryManager monitor(shop.db());
    const int a = shop.addProduct(QStringLiteral("Flour"), 10);
    const int b = shop.addProduct(QStringLiteral("Yeast"), 10);
    InventoryDialog w(shop.db(), &monitor);
    w.show();
    QVERIFY(type(w, a, Stock, QStringLiteral("-1")));
    QVERIFY(type(w, b, Reorder, QStringLiteral("4")));
    QSignalSpy finished(&w, &QDialog::finished);

    {
    // A single reject call needs two answers: Save for the question about unsaved changes, then Ok
    // for the results message that the refused row brings up. The enclosing block ends this script
    // before the next one is created.
    ModalScript script;
    script.answerMessage(QMessageBox::Save);
    script.answerMessage(QMessageBox::Ok);
    w.reject();
    // The dialogs may still be waiting for the event loop when reject returns, so this keeps
    // events running for up to ten seconds before it gives up.
    QTRY_VERIFY_WITH_TIMEOUT(script.allAnswered(), 10000);
    QCOMPARE(script.seen.at(0).title, QStringLiteral("Unsaved Changes"));
    QCOMPARE(script.seen.at(1).title, QStringLiteral("Save Results"));
    QCOMPARE(script.seen.at(1).text, QStringLiteral("Some products could not be saved"));
    QVERIFY(w.isVisible());
    QCOMPARE(finished.size(), 0);
    QCOMPARE(shown(w, a, Stock), QStringLiteral("-1"));
    // Messages number rows from 1, and Flour sorts ahead of Yeast. The error stays on the row
    // together with the typed -1, so the entry can be corrected in place.
    QCOMPARE(w.gridModel()->rowAt(w.gridModel()->rowOfProduct(a)).error, QStringLiteral("Row 1: Invalid quantity"));
    QCOMPARE(shop.product(b).reorderLevel, 4);
    QVERIFY(w.unsavedBanner()->text().contains(QStringLiteral("1 row not saved")));
    }

    // Flour is still pending after the failed save, so closing asks again. Discard lets the dialog
    // finish, once, and the stored stock stays 10.
    ModalScript discard;
    discard.answerMessage(QMessageBox::Discard);
    w.reject();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(shop.product(a).stockQuantity, 10);
}

// Both products are sold while one of them is being edited. The edited row has to go on showing
// the typed 100, and the untouched one must drop from 30 to 25.
void TestInventoryDialog::saleWhileEditingKeepsTheTypedRowAndRefreshesTheOthers()
{
    InventoryShop shop;
    InventoryManager monitor(shop.db());
    const int typed = shop.addProduct(QStringLiteral("Eggs tray"), 30);
    const int other = shop.addProduct(QStringLiteral("Eggs single"), 30);
    InventoryDialog w(shop.db(), &monitor);
    QVERIFY(type(w, typed, Stock, QStringLiteral("100")));
    const QString banner = w.unsavedBanner()->text();
    QCOMPARE(banner, QStringLiteral("1 unsaved change"));

    QVERIFY(shop.sell(typed, 4) > 0);
    QVERIFY(shop.sell(other, 5) > 0);
    // The test tells the monitor of each sale itself. The wait below gives the window time to pick
    // the news up, as the refresh need not happen within the call.
    monitor.refreshAfterSale(typed);
    monitor.refreshAfterSale(other);
    QTRY_COMPARE(shown(w, other, Stock), QStringLiteral("25"));
    QCOMPARE(shown(w, typed, Stock), QStringLiteral("100"));
    // A refresh asked for by hand takes the same care: it must neither drop the typed value nor
    // change the count in the banner.
    w.onRefreshClicked();
    QCOMPARE(shown(w, typed, Stock), QStringLiteral("100"));
    QCOMPARE(w.unsavedBanner()->text(), banner);
    QVERIFY(w.unsavedBanner()->isHidden() == false);
}

// One restock covers ten parts at 1 and ten at 2. Adding 10 lifts them to 11 and 12, above the
// reorder level of 9, so the alerts list must end up empty and the banner must change with it.
void TestInventoryDialog::bulkRestockWritesEachMovementAndReloadsOnce()
{
    InventoryShop shop(QStringLiteral("Manager"), QStringLiteral("otieno"));
    InventoryManager monitor(shop.db());
    QList<int> listed;
    for (int i = 0; i < 30; ++i) {
        const int stock = i % 3 == 0 ? 50 : i % 3; // healthy, 1 (critical) or 2 (low at reorder 9)
        const int id = shop.addProduct(QStringLiteral("Part %1").arg(i, 2, 10, QLatin1Char('0')), stock, 9);
        // Collects the parts expected among the alerts: the ones holding 1 or 2 pass this test,
        // the ones holding 50 do not, which gives 20.
        if (stock <= 9)
            listed.append(id);
    }
    InventoryDialog w(shop.db(), &monitor);
    QCOMPARE(w.alertsModel()->rowCount(), int(listed.size()));
    QCOMPARE(w.alertsBannerLabel()->text(), QStringLiteral("20 products need attention (10 CRITICAL)"));
    // Reloading after each product would reset the grid twenty times for one click. A single reset
    // and a single productsChanged show that the window waits for the end of the batch.
    QSignalSpy resets(w.gridModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(&w, &InventoryDialog::productsChanged);

    ModalScript script;
    answerInt(script, 10);
    w.onBulkRestockClicked();
    QVERIFY(script.allAnswered());
    QCOMPARE(script.seen.first().title, QStringLiteral("Bulk Restock"));
    QCOMPARE(resets.size(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(w.statusLine()->text(), QStringLiteral("Restocked 20 of 20 items"));
    // change_qty holds the difference and not the resulting stock, so both groups match 10. There
    // must be one record per product, although the window reloads once for them together.
    QCOMPARE(shop.count(QStringLiteral("stock_adjustments"), QStringLiteral("adjusted_by = 'otieno' AND change_qty = 10")),
             20);
    QCOMPARE(w.alertsModel()->rowCount(), 0);
    QCOMPARE(w.alertsBannerLabel()->text(), QStringLiteral("All inventory levels are healthy!"));
    // The kind property states the banner's condition apart from its wording, so it has to change
    // along with the text.
    QCOMPARE(w.alertsBannerLabel()->property("kind").toString(), QStringLiteral("success"));
}

// A Viewer can open the window and type into the grid; the refusal comes when an action is
// started, with one message for each. The texts must follow the order of the three calls, and
// neither the typed name nor a restock may reach the store.
void TestInventoryDialog::rightsAreAskedAtEachAction()
{
    InventoryShop shop(QStringLiteral("Viewer"), QStringLiteral("kamau"));
    InventoryManager monitor(shop.db());
    const int id = shop.addProduct(QStringLiteral("Candles"), 2, 20);
    InventoryDialog w(shop.db(), &monitor);
    QVERIFY(type(w, id, Name, QStringLiteral("Wax candles")));

    ModalScript script;
    script.answerMessage(QMessageBox::Ok);
    script.answerMessage(QMessageBox::Ok);
    script.answerMessage(QMessageBox::Ok);
    w.onSaveChangesClicked();
    w.onBulkRestockClicked();
    w.onAddNewItemClicked();
    QVERIFY(script.allAnswered());
    QStringList texts;
    for (const ModalScript::Seen& s : script.seen)
        texts << s.title + QStringLiteral(": ") + s.text;
    QCOMPARE(texts, (QStringList{QStringLiteral("Access Denied: You do not have permission to edit products."),
                                 QStringLiteral("Access Denied: You do not have permission to restock products."),
                                 QStringLiteral("Access Denied: You do not have permission to add products.")}));
    QCOMPARE(shop.product(id).name, QStringLiteral("Candles"));
    QCOMPARE(shop.product(id).stockQuantity, 2);
    QCOMPARE(shop.count(QStringLiteral("stock_adjustments")), 0);
}

// Works on the overview model alone, without a window. Against a reorder level of 25, a stock of 5
// counts as critical and 6 as low, so the limit lies between the two. A stock of 0 counts as out
// and is not added to critical. Milk, at 50 against 20, is in none of these groups.
void TestInventoryDialog::overviewSearchAndFilterCount()
{
    InventoryShop shop;
    shop.addProduct(QStringLiteral("Milk 1L"), 50, 20, 1000, 10, QStringLiteral("XABC1"));
    shop.addProduct(QStringLiteral("Juice"), 5, 25, 1000, 10, QString(), QStringLiteral("ABC Foods"));
    shop.addProduct(QStringLiteral("Water"), 6, 25);
    shop.addProduct(QStringLiteral("Soda"), 0, 25);
    InventoryOverviewModel m;
    m.setProducts(shop.db().products()->getAllProducts());
    QCOMPARE(m.counts().total, 4);
    // The search ignores case and matches inside a word: abc is found in the barcode XABC1 and in
    // ABC Foods.
    m.setSearchText(QStringLiteral("abc"));
    QCOMPARE(m.counts().shown, 2);
    // The leading space is part of the search. Milk 1L has no space before its name, so nothing
    // matches; trimming the text would have found it.
    m.setSearchText(QStringLiteral(" milk"));
    QCOMPARE(m.counts().shown, 0);
    m.setSearchText(QString());
    m.setFilter(InventoryOverviewModel::LowOnly);
    // LowOnly leaves Water. The low and critical figures count the rows that are shown, so
    // critical falls to 0 although Juice is critical, while total goes on counting the whole
    // catalogue.
    QCOMPARE(m.counts().shown, 1);
    QCOMPARE(m.counts().low, 1);
    QCOMPARE(m.counts().critical, 0);
    QCOMPARE(m.counts().total, 4);
    m.setFilter(InventoryOverviewModel::AllItems);
    QCOMPARE(m.counts().critical, 1);
    QCOMPARE(m.counts().out, 1);
}

// By hand, the stock at selling price is 3 x 12.50 + 0.99 + 90 x 1.10 = 137.49, and at cost 3 x
// 10.00 + 0.90 + 90 x 1.00 = 120.90. C rice adds nothing because it has no stock, and E oil
// because its cost and margin are 0.
void TestInventoryDialog::analyticsAndCardsOnAHandComputedFixture()
{
    // formatMoney is given no format, so it works from shared state. Setting that first keeps the
    // expected texts independent of a format applied by an earlier test.
    applyMoneyFormat(BusinessSettings{});
    InventoryShop shop;
    // Price 12.50 (cost 10.00, margin 25) x 3 and 0.99 (cost 0.90, margin 10) x 1.
    shop.addProduct(QStringLiteral("A tea"), 3, 20, 1000, 25);
    shop.addProduct(QStringLiteral("B salt"), 1, 20, 90, 10);
    shop.addProduct(QStringLiteral("C rice"), 0, 20, 500, 10);
    shop.addProduct(QStringLiteral("D soap"), 90, 20, 100, 10);
    shop.addProduct(QStringLiteral("E oil"), 15, 20, 0, 0);
    // No monitor is passed: the dialog has to load and work out its figures without one.
    InventoryDialog w(shop.db(), nullptr);
    QCOMPARE(w.totalValue()->text(), formatMoney(3 * 1250 + 99 + 90 * 110));
    QCOMPARE(w.costValue()->text(), QStringLiteral("At cost: %1").arg(formatMoney(3 * 1000 + 90 + 90 * 100)));
    // 109 units over 5 products is 21.8, cut down to 21 and not rounded to 22. The product with no
    // stock still counts in the divisor.
    QCOMPARE(w.averageStock()->text(), QStringLiteral("21"));
    // C rice appears in neither list: being out of stock makes a product neither a fast nor a slow
    // mover.
    QCOMPARE(w.fastMovers()->text(), QStringLiteral("• A tea\n• B salt\n• E oil"));
    QCOMPARE(w.slowMovers()->text(), QStringLiteral("• D soap"));
    // The cards stand for total, low, critical and out, in that order: 5 products, E oil low at 15
    // of 20, A tea and B salt critical at 3 and 1, and C rice out.
    const QStringList cards{w.summaryValue(0)->text(), w.summaryValue(1)->text(), w.summaryValue(2)->text(),
                            w.summaryValue(3)->text()};
    QCOMPARE(cards, (QStringList{QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1")}));
}

// An adjustment asks twice, first for the quantity and then for a reason. The number is the new
// stock and not a difference, so 12 to 30 is recorded as +18 and 30 to 25 as -5. The product's
// name holds an ampersand and angle brackets to show where text is treated as HTML.
void TestInventoryDialog::quickAdjustAndItsHistory()
{
    InventoryShop shop(QStringLiteral("Manager"), QStringLiteral("otieno"));
    InventoryManager monitor(shop.db());
    const int id = shop.addProduct(QStringLiteral("Salt & <Pepper>"), 12);
    InventoryDialog w(shop.db(), &monitor);
    QSignalSpy changed(&w, &InventoryDialog::productsChanged);
    {
        ModalScript script;
        answerInt(script, 30);
        // An empty reason does not cancel the adjustment; the history below lists it as Manual
        // correction.
        script.answerInput(QString());
        w.onQuickAdjustClicked(id);
        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.first().text, QStringLiteral("Set new quantity for:\nSalt & <Pepper>\nCurrent: 12"));
    }
    QCOMPARE(shop.product(id).stockQuantity, 30);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(w.statusLine()->text(), QStringLiteral("Salt & <Pepper>: 12 → 30 units"));
    QCOMPARE(shown(w, id, Stock), QStringLiteral("30"));
    {
        ModalScript script;
        answerInt(script, 25);
        script.answerInput(QStringLiteral("Breakage"));
        w.onQuickAdjustClicked(id);
    }
    // Filled inside the handler, while the history dialog is open, because its labels and table
    // may no longer exist after it closes.
    QStringList header;
    QStringList rows;
    ModalScript script;
    script.handleDialog<QDialog>([&](QDialog* d) {
        for (QLabel* l : d->findChildren<QLabel*>())
            header << l->text();
        auto* table = d->findChild<QTableWidget*>(QStringLiteral("stockHistoryTable"));
        // If the table is not found the loop does not run and rows stays empty, so the comparison
        // below reports the failure and no null pointer is followed.
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << QStringLiteral("%1 %2>%3 %4 %5")
                        .arg(table->item(r, 1)->text(), table->item(r, 2)->text(), table->item(r, 3)->text(),
                             table->item(r, 4)->text(), table->item(r, 5)->text());
        d->accept();
    });
    w.onViewHistoryClicked(id);
    QVERIFY(script.allAnswered());
    QCOMPARE(script.seen.first().title, QStringLiteral("Stock History — Salt & <Pepper>"));
    // This label holds markup, so the name must be escaped or Pepper in its angle brackets would
    // be read as a tag. The window title and the quantity prompt carry the name as it is.
    QVERIFY(header.contains(QStringLiteral("<b>Salt &amp; &lt;Pepper&gt;</b> &nbsp;|&nbsp; Current stock: <b>25</b>")));
    // The history runs from newest to oldest, so the breakage stands above the correction made
    // before it.
    QCOMPARE(rows, (QStringList{QStringLiteral("-5 30>25 Breakage otieno"),
                                QStringLiteral("+18 12>30 Manual correction otieno")}));
}

// One export is followed by two imports. In the first a bad line costs just that line and the good
// one goes in; in the second an unreadable header stops the file before any product is added.
void TestInventoryDialog::exportAndImportThroughTheWindow()
{
    InventoryShop shop;
    InventoryManager monitor(shop.db());
    shop.addProduct(QStringLiteral("Sugar"), 4, 20, 1000, 10, QStringLiteral("S1"));
    InventoryDialog w(shop.db(), &monitor);
    const QString folder = TestEnv::newFolder(QStringLiteral("window-export"));
    const QString exported = folder + QStringLiteral("/stock.csv");
    {
        ModalScript script;
        answerFile(script, exported);
        script.answerMessage(QMessageBox::Ok);
        w.onExportClicked();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(script.seen.last().title, QStringLiteral("Export Complete"));
        QCOMPARE(script.seen.last().text, QStringLiteral("Saved to:\n%1").arg(exported));
    }
    const QString incoming = folder + QStringLiteral("/new.csv");
    QFile f(incoming);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Name,Category,Cost,Profit,Stock,Barcode\r\nFlour,Baking,2.50,20,10,F1\r\nBad,Baking,-1,20,1,B9\r\n");
    // Closing writes out what is still buffered; before that the window could read an empty or
    // partial file.
    f.close();
    QSignalSpy changed(&w, &InventoryDialog::productsChanged);
    ModalScript script;
    answerFile(script, incoming);
    script.answerMessage(QMessageBox::Ok);
    w.onImportClicked();
    QTRY_VERIFY(script.allAnswered());
    QCOMPARE(script.seen.last().title, QStringLiteral("Import Results"));
    QCOMPARE(script.seen.last().text, QStringLiteral("Import complete:\n  Imported: 1\n  Skipped: 0\n  Errors: 1\n\n"
                                                     "Details:\nLine 3: the cost price is negative"));
    // The import announces itself once, and the bad line beside the good one does not hold that
    // back.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(w.statusLine()->text(), QStringLiteral("Imported 1 products"));
    QCOMPARE(shop.db().products()->getProductByBarcode(QStringLiteral("F1")).price, Money(300));
    QVERIFY(w.gridModel()->rowOfProduct(shop.db().products()->getProductByBarcode(QStringLiteral("F1")).id) >= 0);

    // A header the import cannot read refuses the whole file, saying which
    // columns it reads.
    const QString foreign = folder + QStringLiteral("/foreign.csv");
    QFile other(foreign);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("Item,Group,Buy,Margin,Qty\r\nSugar,Baking,2.50,20,10\r\n");
    other.close();
    // Counted before the second import, so that the same figure afterwards shows nothing was
    // added. The signal spy from the first import is still running and must stay at 1.
    const int products = shop.count(QStringLiteral("products"));
    ModalScript refused;
    answerFile(refused, foreign);
    refused.answerMessage(QMessageBox::Ok);
    w.onImportClicked();
    QTRY_VERIFY(refused.allAnswered());
    QCOMPARE(refused.seen.last().title, QStringLiteral("Import Results"));
    QVERIFY2(refused.seen.last().text.startsWith(QStringLiteral(
                 "Nothing was imported: the file's first line names no Name, Cost, Profit % or Stock column. The first "
                 "line must name the columns, in any order: Name, Category, Cost, Profit %, Stock and Barcode")),
             qPrintable(refused.seen.last().text));
    QCOMPARE(shop.count(QStringLiteral("products")), products);
    QCOMPARE(changed.size(), 1);
}

// "Adjust Stock..." takes any stock the store holds; the control that set
// every product's stock at once is not in the window.
void TestInventoryDialog::stockControlsTakeAnyStockAndNoBulkAdjust()
{
    InventoryShop shop(QStringLiteral("Manager"), QStringLiteral("otieno"));
    InventoryManager monitor(shop.db());
    const int id = shop.addProduct(QStringLiteral("Nails"), 150000);
    InventoryDialog w(shop.db(), &monitor);
    QStringList buttons;
    // The search goes through the whole widget tree, including tabs that are not in front, so a
    // button on a hidden page would be found too.
    for (QPushButton* b : w.findChildren<QPushButton*>())
        buttons << b->text();
    QVERIFY(buttons.contains(QStringLiteral("Adjust Stock...")));
    QVERIFY2(!buttons.contains(QStringLiteral("Bulk Adjust...")), qPrintable(buttons.join(u',')));

    int offered = 0;
    ModalScript script;
    // An input dialog clamps its value to its range, so a prompt with a limit below 150000 would
    // offer that limit here. Entering 150001 then shows that the present stock is not the upper
    // limit either.
    script.handleDialog<QInputDialog>([&offered](QInputDialog* d) {
        offered = d->intValue();
        d->setIntValue(150001);
        d->accept();
    });
    script.answerInput(QStringLiteral("Delivery counted"));
    w.onQuickAdjustClicked(id);
    QVERIFY(script.allAnswered());
    QCOMPARE(offered, 150000);
    QCOMPARE(shop.product(id).stockQuantity, 150001);
    QCOMPARE(w.statusLine()->text(), QStringLiteral("Nails: 150000 \u2192 150001 units"));
}

// A decimal typed into Stock Qty keeps the editor open on it and says why;
// nothing reaches the row.
void TestInventoryDialog::gridStockCellRefusesADecimal()
{
    InventoryShop shop;
    InventoryManager monitor(shop.db());
    const int id = shop.addProduct(QStringLiteral("Rice"), 12);
    InventoryDialog w(shop.db(), &monitor);
    w.show();
    // The key presses and the visibility check below need a window that is really on screen, so
    // the test waits until it has been exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.tabs()->setCurrentIndex(InventoryDialog::StockTab);
    const QModelIndex cell = w.gridModel()->index(w.gridModel()->rowOfProduct(id), Stock);
    w.stockView()->setCurrentIndex(cell);
    w.stockView()->edit(cell);
    // An item view makes its editors children of the viewport, not of the view itself, and one
    // cell is open, so this finds its editor.
    auto* editor = w.stockView()->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    // Replaces the 12 the editor opens with; otherwise the keys could be added to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("0.5"));
    // Return would normally commit the text and close the editor. Here the text is refused, so the
    // editor keeps 0.5 and the model keeps 12, instead of a quantity silently rounded to a whole
    // number.
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(editor->text(), QStringLiteral("0.5"));
    QVERIFY(editor->isVisible()); // still open on what was typed
    QCOMPARE(shown(w, id, Stock), QStringLiteral("12"));
    QVERIFY2(w.statusLine()->text().startsWith(QStringLiteral("Quantities are whole units")),
             qPrintable(w.statusLine()->text()));
    // The text was stopped in the editor, so nothing is pending. This differs from bad values
    // written by the type helper, which the grid holds until the save refuses them.
    QVERIFY(!w.hasUnsavedChanges());
}

// Five themes by four font sizes give 20 rows. The theme travels as an int and is cast back in the
// test.
void TestInventoryDialog::gridEditorFillsTheRow_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<int>("points");
    const AppTheme themes[] = {AppTheme::Light, AppTheme::Dark, AppTheme::Classic, AppTheme::Native, AppTheme::Silver};
    for (AppTheme theme : themes)
        for (int points : {8, 10, 14, 20})
            QTest::addRow("theme %d, %d pt", int(theme), points) << int(theme) << points;
}

// The cell editor takes the selected row's full height, and its text room
// holds a line of its font, at every theme and font size.
void TestInventoryDialog::gridEditorFillsTheRow()
{
    QFETCH(int, theme);
    QFETCH(int, points);
    // Font and theme belong to the whole application, so they are put back at the end for the
    // tests that follow: the font to this copy, the theme to Light.
    const QFont before = QApplication::font();
    QFont font = before;
    font.setPointSize(points);
    // Set before the window is built, so that its rows and its editor take their sizes from this
    // font and theme.
    QApplication::setFont(font);
    ThemeManager::instance()->setTheme(AppTheme(theme));
    applyAppTheme(AppTheme(theme));
    {
        InventoryShop shop;
        InventoryManager monitor(shop.db());
        shop.addProduct(QStringLiteral("Maize flour 2kg"), 12);
        InventoryDialog w(shop.db(), &monitor);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.tabs()->setCurrentIndex(InventoryDialog::StockTab);
        QTableView* view = w.stockView();
        const QModelIndex cell = w.gridModel()->index(0, Name);
        view->selectRow(0);
        view->setCurrentIndex(cell);
        view->edit(cell);
        auto* editor = view->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        const QRect rowRect = view->visualRect(cell);
        QCOMPARE(editor->geometry().height(), rowRect.height());
        // QLineEdit keeps its own initStyleOption protected, so the option is filled in by hand
        // with what the contents rectangle depends on: the editor's rectangle and its frame width,
        // which is 0 for an editor without a frame.
        QStyleOptionFrame option;
        option.initFrom(editor);
        option.rect = editor->rect();
        option.lineWidth = editor->hasFrame() ? editor->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, editor) : 0;
        const QRect text = editor->style()->subElementRect(QStyle::SE_LineEditContents, &option, editor);
        // An editor as tall as its row can still cut letters off if frame and padding take up the
        // room, so the space left for text is measured as well.
        QVERIFY2(text.height() >= editor->fontMetrics().height(),
                 qPrintable(QStringLiteral("text room %1 px for a %2 px line in a %3 px row")
                                .arg(text.height())
                                .arg(editor->fontMetrics().height())
                                .arg(rowRect.height())));
        view->closePersistentEditor(cell);
    }
    ThemeManager::instance()->setTheme(AppTheme::Light);
    applyAppTheme(AppTheme::Light);
    QApplication::setFont(before);
}

// A Cashier can open the window but not take reports out of it, and printing falls under the same
// permission as the two exports. No file dialog is scripted, since the refusal has to come before
// a file name is asked for.
void TestInventoryDialog::exportsAskExportReports()
{
    InventoryShop shop(QStringLiteral("Cashier"), QStringLiteral("amina"));
    shop.addProduct(QStringLiteral("Sugar"), 4);
    InventoryDialog w(shop.db(), nullptr);
    ModalScript script;
    for (int i = 0; i < 3; ++i)
        script.answerMessage(QMessageBox::Ok);
    w.onExportClicked();
    w.onExportAlertsClicked();
    w.onPrintClicked();
    QVERIFY(script.allAnswered());
    for (const ModalScript::Seen& s : script.seen)
        QCOMPARE(s.text, QStringLiteral("You do not have permission to export reports."));
}

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included here; without
// it the meta-object code would be missing when the test is linked.
QUORVANE_TEST_MAIN(TestInventoryDialog)
#include "tst_inventorydialog.moc"
