// The sales history, refund, low stock and supplier windows driven as a user
// would, over a seeded till.
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "app/appstyle.h"
#include "app/colorscheme.h"
#include "backoffice/customerdialog.h"
#include "backoffice/lowstock.h"
#include "backoffice/lowstockdialog.h"
#include "backoffice/refunddialog.h"
#include "backoffice/saleshistorydialog.h"
#include "backoffice/supplierdialog.h"

#include "backofficefixture.h"
#include "data/refundrepository.h"
#include "data/supplierrepository.h"
#include "dialoganswers.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTextDocumentFragment>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QSpinBox>
#include <QTimer>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace BackofficeFixture;

namespace {

// The row of a product in a band table, -1 when it is not there.
int rowOf(QTableWidget* table, const QString& name)
{
    // Only column 1 is compared, and a cell without an item is passed over because
    // QTableWidget::item returns null for it. The first match wins, so names have to be unique
    // within one table.
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, 1) && table->item(r, 1)->text() == name)
            return r;
    return -1;
}

// Finds a button by its whole visible text, since the tests reach the windows only through what a
// user can see. Returns null when no text matches, and the callers mostly use the result at once,
// so these texts must follow the windows' wording exactly.
QPushButton* buttonNamed(QWidget* w, const QString& text)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The window at the size it opens on that screen, with the sale loaded.
bool loadSaleOnScreen(RefundDialog& window, QSize screen, int saleId)
{
    // The room a window manager leaves on that screen (panel, title bar).
    window.resize(window.size().boundedTo(screen - QSize(16, 48)));
    // The size is bounded before the show, so the first layout already happens in the small room:
    // 1024x600 leaves at most 1008x552. Waiting for exposure matters because geometry read earlier
    // would not be that of a laid out window.
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    // The number is typed and the button pressed as a user would, so the loading takes the
    // window's own path. The caller must have recorded the sale and signed in before the window
    // was built.
    window.findChild<QSpinBox*>()->setValue(saleId);
    buttonNamed(&window, QStringLiteral("Load Sale"))->click();
    return true;
}

// What the refund windows say of a sale the terminal of Shop::pushedSale
// invoiced.
QString pushedSaleNotice(int saleId)
{
    // The KSh 64.00 is the tax of 6400 that Shop::pushedSale writes, and the terminal's name and
    // id come from the same UPDATE, so the two places have to change together. The bold tags are
    // part of the name: they are expected to appear as typed characters.
    return QStringLiteral("Sale #%1 was invoiced by terminal Counter <b>2</b> (T-02). Refunds are not passed between "
                          "tills: refund it on Counter <b>2</b> (T-02) instead, so its credit note is filed there; "
                          "a refund here files none for it. This till's VAT return would then show KSh 64.00 less "
                          "output VAT than the filed invoices.")
        .arg(saleId);
}

// A till of its own for one test, with two products. Amounts are whole cents, so 6000 is shown as
// KSh 60.00, and each product starts with 10 in stock, the figure later stock checks count from.
struct Shop
{
    Shop()
        : till(TillFixture::freshTill())
        , db(till->db())
    {
        bread = SalesFixture::addProduct(db.connection(), QStringLiteral("Bread"), 6000, 4000, 10);
        milk = SalesFixture::addProduct(db.connection(), QStringLiteral("Milk"), 5500, 4000, 10);
    }

    // Two Bread at 60.00 and one Milk at 55.00 make 17500, paid as 10000 in cash and 7500 by card,
    // so the payments cover the lines exactly. The card's 4821 is the reference the history shows
    // and the search looks for. Returns the sale's id.
    int cashAndCardSale()
    {
        SaleSpec spec;
        spec.lines = {{bread, QStringLiteral("Bread"), 2, 6000, 4000}, {milk, QStringLiteral("Milk"), 1, 5500, 4000}};
        spec.payments = {{QStringLiteral("Cash"), 10000, {}}, {QStringLiteral("Card"), 7500, QStringLiteral("4821")}};
        return recordSale(db, spec);
    }

    // The cash and card sale as a paired terminal pushed it here.
    int pushedSale()
    {
        // The sale is first recorded like a local one and then only its row in sales is rewritten,
        // so lines, payments and stock are the same as for cashAndCardSale. A failed sale or a
        // failed UPDATE gives -1, which callers can check before they go on.
        const int saleId = cashAndCardSale();
        QSqlQuery pushed(db.connection());
        if (saleId < 1
            || !pushed.exec(QStringLiteral("UPDATE sales SET terminal_id = 'T-02', terminal_name = 'Counter <b>2</b>', "
                                           "tax = 6400, cashier = 'mobile-sync' WHERE id = %1")
                                .arg(saleId)))
            return -1;
        return saleId;
    }

    // Members are initialised in the order they are declared, and db is a reference taken from
    // till, so till has to stay above db. The reference is good for as long as the Shop lives,
    // which is why the tests declare the Shop before their windows.
    std::unique_ptr<TestDatabase> till;
    Database& db;
    int bread = 0;
    int milk = 0;
};

} // namespace

// The tests share one order: build a Shop, sign in a role, then open the window. Signing in comes
// first because the windows look at the rights while they are built: buttons are set then, and the
// refund window refuses then. The functions ending in _data supply the rows for the test of the
// same name.
class TestSalesWindows : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function, also after one that failed halfway. The
    // signed-in user sits in a singleton that outlives the Shop, so without the logout the next
    // test would start with the last one's rights.
    void cleanup() { UserManager::instance()->logout(); }

    void historyRefundRoad();
    void historyRefundOfAPushedSaleNamesItsTerminal();
    void historyFiltersAndDebouncedSearch();
    void historySelectionFollowsItsSale();
    void historyTitlesAndSizeFitTheScreen();
    void customersWindowFollowsTheRights_data();
    void customersWindowFollowsTheRights();
    void customerFormShowsTheWholePinExample();
    void refundWindowWritesMoneyAsEveryWindow();
    void refundWindow();
    void refundWindowClosesWithoutTheRight();
    void refundWindowNamesTheTerminalOfAPushedSale();
    void refundWindowShowsTheWholeTerminalNotice_data();
    void refundWindowShowsTheWholeTerminalNotice();
    void refundWindowShowsEveryLine_data();
    void refundWindowShowsEveryLine();
    void refundWindowShowsAmountsBesideLongNames_data();
    void refundWindowShowsAmountsBesideLongNames();
    void refundWindowGrowsForALongSale();
    void lowStockRestockFromTheKeyboard();
    void lowStockTitlesFollowTheReorderLevel();
    void lowStockListsWhatCannotBeSold_data();
    void lowStockListsWhatCannotBeSold();
    void lowStockShowsStatusBesideLongNames();
    void suppliersAddEditDeactivate();
};

void TestSalesWindows::historyRefundRoad()
{
    Shop shop;
    const int saleId = shop.cashAndCardSale();
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));

    SalesHistoryDialog window(shop.db);
    auto* table = window.findChild<QTableView*>();
    QCOMPARE(table->model()->rowCount(), 1);
    // The payment column names the card together with its reference, although the sale was paid
    // partly in cash.
    QCOMPARE(table->model()->index(0, 3).data().toString(), QStringLiteral("Card: 4821"));
    QPushButton* refund = buttonNamed(&window, QStringLiteral("Process Refund"));
    QPushButton* details = buttonNamed(&window, QStringLiteral("View Details"));
    // Nothing is selected when the window opens, so neither action may be offered yet.
    QVERIFY(!refund->isEnabled());
    QVERIFY(!details->isEnabled());

    table->setCurrentIndex(table->model()->index(0, 1));
    QCOMPARE(window.selectedSale(), saleId);
    QVERIFY(refund->isEnabled());

    {
        // The answers are queued in the order the dialogs come: the question, the reason, the
        // result. They have to be in place before the click, because the click only returns once
        // the whole chain of dialogs has been closed. The block ends this script before the next
        // one is made.
        DialogAnswers script;
        script.button(QMessageBox::Yes).input(QStringLiteral("  damaged  ")).button(QMessageBox::Ok);
        refund->click();
        QCOMPARE(script.titles(), (QStringList{"Process Refund", "Refund Reason", "Refund Processed"}));
        QVERIFY(script.seen.at(0).text.contains(QStringLiteral("  \u2022 2 \u00d7 Bread  (KSh 120.00)")));
        // The 2 counts lines, not pieces: two Bread and one Milk are three pieces. The message
        // repeats the reason with the spaces as typed, hence three spaces after the colon, while
        // the stored reason checked further down is trimmed to "damaged".
        QVERIFY(script.seen.at(2).text.contains(QStringLiteral("Items returned to inventory: 2\nReason:   damaged  ")));
        QVERIFY(script.seen.at(2).text.contains(QStringLiteral("Paid out: KSh 175.00")));
    }
    // The test asks for no refresh, so the window itself must have reloaded the row after the
    // refund and switched the button off for it.
    QCOMPARE(table->model()->index(0, 2).data().toString(), QStringLiteral("REFUNDED"));
    QVERIFY(!refund->isEnabled());
    // Two Bread left the stock with the sale and came back with the refund, so the count is at its
    // starting 10 again.
    QCOMPARE(SalesFixture::stockOf(shop.db.connection(), shop.bread), 10);
    QCOMPARE(SalesFixture::scalar(shop.db.connection(), QStringLiteral("SELECT reason FROM refunds")).toString(),
             QStringLiteral("damaged"));

    // Reaching the action again is refused with the sale's number.
    DialogAnswers again;
    // The button is disabled by now, so the slot is called directly to prove that it checks for
    // itself. No answers are queued, since the refusal has to come before any question.
    window.onRefundClicked();
    QCOMPARE(again.titles(), QStringList{"Already Refunded"});
    QCOMPARE(again.seen.at(0).text, QStringLiteral("Sale #%1 has already been refunded.").arg(saleId));
    // The message alone would not prove that nothing was written: the table must still hold just
    // the first refund.
    QCOMPARE(SalesFixture::rowCount(shop.db.connection(), QStringLiteral("refunds")), 1);
}

// The history's question about a terminal's sale starts with which
// terminal invoiced it; "Yes" refunds it here.
void TestSalesWindows::historyRefundOfAPushedSaleNamesItsTerminal()
{
    Shop shop;
    const int saleId = shop.pushedSale();
    // pushedSale gives -1 when the row could not be rewritten, and the notice checks below would
    // then fail for a misleading reason.
    QVERIFY(saleId > 0);
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    SalesHistoryDialog window(shop.db);
    auto* table = window.findChild<QTableView*>();
    table->setCurrentIndex(table->model()->index(0, 1));
    QCOMPARE(window.selectedSale(), saleId);
    {
        DialogAnswers script;
        script.button(QMessageBox::No);
        window.onRefundClicked();
        QCOMPARE(script.titles(), QStringList{"Process Refund"});
        QVERIFY2(script.seen.at(0).text.startsWith(pushedSaleNotice(saleId) + QStringLiteral("\n\nProcess full refund")),
                 qPrintable(script.seen.at(0).text));
    }
    // The refusal is checked in the database, not just in the dialogs, before the second round
    // refunds the sale for real.
    QVERIFY(!shop.db.refunds()->isRefunded(saleId));
    {
        // The row is not selected again: declining keeps the selection, so the same sale is asked
        // about a second time.
        DialogAnswers script;
        script.button(QMessageBox::Yes).input(QStringLiteral("damaged")).button(QMessageBox::Ok);
        window.onRefundClicked();
        QCOMPARE(script.titles(), (QStringList{"Process Refund", "Refund Reason", "Refund Processed"}));
    }
    QVERIFY(shop.db.refunds()->isRefunded(saleId));
}

void TestSalesWindows::historyFiltersAndDebouncedSearch()
{
    Shop shop;
    shop.cashAndCardSale();
    // A second sale without a card, so that the search for 4821 has something to leave out and the
    // row count drops from 2 to 1.
    SaleSpec cash;
    cash.lines = {{shop.bread, QStringLiteral("Bread"), 1, 6000, 4000}};
    cash.payments = {{QStringLiteral("Cash"), 6000, {}}};
    recordSale(shop.db, cash);
    QVERIFY(TillFixture::signIn(QStringLiteral("Cashier")));

    SalesHistoryDialog window(shop.db);
    auto* table = window.findChild<QTableView*>();
    QCOMPARE(table->model()->rowCount(), 2);
    auto* search = window.findChild<QLineEdit*>();
    search->setText(QStringLiteral("4821"));
    // The search runs on a timer after the typing stops, so the count is still 2 right after
    // setText. The macro keeps the event loop running and compares again until it is 1 or five
    // seconds have passed; a plain compare would read too early.
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 1, 5000);

    // A cashier may look but not refund.
    table->setCurrentIndex(table->model()->index(0, 0));
    DialogAnswers script;
    // The slot is called directly, so the refusal is shown to come from the slot itself and not
    // from the state of a button.
    window.onRefundClicked();
    QCOMPARE(script.titles(), QStringList{"Access Denied"});
    QVERIFY(!shop.db.refunds()->isRefunded(window.selectedSale()));
}

void TestSalesWindows::historySelectionFollowsItsSale()
{
    Shop shop;
    const int mixed = shop.cashAndCardSale(); // 175.00, Cash + Card
    // The three totals are chosen so that the two orders differ. Newest first gives 275.00, 60.00,
    // 175.00; by total it is 60.00, 175.00, 275.00. The selected sale therefore moves from row 0
    // to row 2, and a selection kept as a row number would end up on the 60.00 sale.
    SaleSpec small;
    small.lines = {{shop.bread, QStringLiteral("Bread"), 1, 6000, 4000}};
    small.payments = {{QStringLiteral("Cash"), 6000, {}}};
    const int sixty = recordSale(shop.db, small);
    SaleSpec big;
    big.lines = {{shop.milk, QStringLiteral("Milk"), 5, 5500, 4000}};
    big.payments = {{QStringLiteral("Cash"), 27500, {}}};
    const int large = recordSale(shop.db, big);
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));

    SalesHistoryDialog window(shop.db);
    auto* table = window.findChild<QTableView*>();
    auto* model = table->model();
    QHeaderView* header = table->horizontalHeader();
    // Reads the sale numbers from top to bottom out of the text of column 0, with the "#" taken
    // off. The model pointer is kept for the whole test, so the lambda shows the current rows at
    // each call.
    auto idsShown = [model] {
        QList<int> ids;
        for (int r = 0; r < model->rowCount(); ++r)
            ids << model->index(r, 0).data().toString().remove(QLatin1Char('#')).toInt();
        return ids;
    };
    // What the user sees marked, read from the view's own selection. It is compared beside
    // window.selectedSale() because the two could drift apart: the mark on one sale and the action
    // on another. No row or several rows give -1, the same value selectedSale() uses for none.
    auto highlighted = [table, model] {
        const QModelIndexList rows = table->selectionModel()->selectedRows();
        return rows.size() == 1 ? model->index(rows.first().row(), 0).data().toString().remove(QLatin1Char('#')).toInt()
                                : -1;
    };
    QCOMPARE(idsShown(), (QList<int>{large, sixty, mixed})); // newest first
    table->selectRow(0);
    QCOMPARE(window.selectedSale(), large);

    // A header sort carries the highlight with its sale.
    header->setSortIndicator(7, Qt::AscendingOrder); // Total
    // Ascending by total, the selected sale is now in the last row, and both the mark and the
    // window's own idea of it have to have moved along.
    QCOMPARE(idsShown(), (QList<int>{sixty, mixed, large}));
    QCOMPARE(highlighted(), large);
    QCOMPARE(window.selectedSale(), large);
    {
        // The question only has to show which sale is meant, so it is declined: the sale must stay
        // unrefunded for the checks that follow. Five Milk at 55.00 make the 275.00 it names.
        DialogAnswers script;
        script.button(QMessageBox::No);
        window.onRefundClicked();
        QCOMPARE(script.titles(), QStringList{"Process Refund"});
        QVERIFY2(script.seen.at(0).text.startsWith(QStringLiteral("Process full refund for Sale #%1?").arg(large)),
                 qPrintable(script.seen.at(0).text));
        QVERIFY(script.seen.at(0).text.contains(QStringLiteral("Refund amount: KSh 275.00")));
    }
    {
        DialogAnswers script;
        window.onViewDetailsClicked();
        QCOMPARE(script.titles(), QStringList{"Sale Details"});
        QVERIFY(script.seen.at(0).text.contains(QStringLiteral("Sale ID: #%1\n").arg(large)));
    }

    // A refresh keeps the header's sort and the highlighted sale.
    window.onSearchClicked();
    // The reload must not fall back to newest first, which would put the selected sale in row 0
    // again.
    QCOMPARE(idsShown(), (QList<int>{sixty, mixed, large}));
    QCOMPARE(header->sortIndicatorSection(), 7);
    QCOMPARE(highlighted(), large);
    // The combo boxes are told apart by an entry only the wanted one holds.
    for (QComboBox* methods : window.findChildren<QComboBox*>())
        if (methods->findText(QStringLiteral("All Payment Methods")) >= 0)
            methods->setCurrentText(QStringLiteral("Cash")); // reloads
    // The sale paid with cash and card does not count as "Cash", so it drops out and the other two
    // keep their order by total.
    QCOMPARE(idsShown(), (QList<int>{sixty, large}));
    QCOMPARE(highlighted(), large);
    QCOMPARE(window.selectedSale(), large);

    // A refresh that hides the sale leaves nothing to act on.
    window.findChild<QLineEdit*>()->setText(QString::number(sixty));
    // Searching at once skips the wait of the typing timer. The text is the number of the 60.00
    // sale, which hides the selected one.
    window.onSearchClicked();
    QCOMPARE(idsShown(), QList<int>{sixty});
    // One row is still shown, but the selection must not slip onto it: a refund would then hit a
    // sale the user never picked. So both readings are -1 and both buttons are off.
    QCOMPARE(highlighted(), -1);
    QCOMPARE(window.selectedSale(), -1);
    QVERIFY(!buttonNamed(&window, QStringLiteral("View Details"))->isEnabled());
    QVERIFY(!buttonNamed(&window, QStringLiteral("Process Refund"))->isEnabled());
    DialogAnswers script;
    window.onViewDetailsClicked();
    QCOMPARE(script.titles(), QStringList{"No Selection"});
}

void TestSalesWindows::historyTitlesAndSizeFitTheScreen()
{
    Shop shop;
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    SalesHistoryDialog window(shop.db);

    // A lone "&" in a title is eaten as a shortcut mark ("Search _Filter").
    QStringList titles;
    for (QGroupBox* g : window.findChildren<QGroupBox*>()) {
        titles << g->title();
        // The pattern finds an "&" with no other "&" beside it. "Search & Filter" would match and
        // fail, while "Search && Filter" passes, since Qt draws the doubled mark as a single one.
        QVERIFY2(!g->title().contains(QRegularExpression(QStringLiteral("(?<!&)&(?!&)"))), qPrintable(g->title()));
    }
    QVERIFY2(titles.contains(QStringLiteral("Search && Filter")), qPrintable(titles.join('|')));
    // The summary counts refunded sales and says so.
    QVERIFY2(titles.contains(QStringLiteral("Sales before refunds")), qPrintable(titles.join('|')));
    QVERIFY2(titles.contains(QStringLiteral("Tax before refunds")), qPrintable(titles.join('|')));

    // No sort arrow on "Sale ID" before the user sorts.
    QHeaderView* header = window.findChild<QTableView*>()->horizontalHeader();
    // Either state will do: no section chosen, or a section chosen but its arrow hidden.
    QVERIFY(header->sortIndicatorSection() < 0 || !header->isSortIndicatorShown());

    // The window fits the screen it opens on, and its layout fits 1024 px.
    const QRect room = window.screen()->availableGeometry();
    QVERIFY2(window.width() <= room.width() && window.height() <= room.height(),
             qPrintable(QStringLiteral("%1x%2 on %3x%4").arg(window.width()).arg(window.height()).arg(room.width()).arg(room.height())));
    // The 16 is the same allowance for the window frame that loadSaleOnScreen takes off, so the
    // layout has to be able to shrink to 1008 px.
    QVERIFY2(window.minimumSizeHint().width() <= 1024 - 16, qPrintable(QString::number(window.minimumSizeHint().width())));
    // The wanted size is 1200x700, cut to the screen less 16 in width and 48 in height. On
    // 1366x768 the room is 1350x720, so nothing is cut; on 1024x768 the width drops to 1008; on
    // 1024x600 the height drops to 552 as well.
    QCOMPARE(SalesHistoryDialog::initialSize(QSize(1366, 768)), QSize(1200, 700));
    QCOMPARE(SalesHistoryDialog::initialSize(QSize(1024, 768)), QSize(1008, 700));
    QCOMPARE(SalesHistoryDialog::initialSize(QSize(1024, 600)), QSize(1008, 552));
}

void TestSalesWindows::customersWindowFollowsTheRights_data()
{
    // One row for each role. The second right covers deactivating and also the store credit
    // button, so a cashier can add and edit customers but do neither of those, and the last two
    // roles can only look.
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("mayEdit");
    QTest::addColumn<bool>("mayDeactivate");
    QTest::newRow("manager") << "Manager" << true << true;
    QTest::newRow("cashier") << "Cashier" << true << false;
    QTest::newRow("viewer") << "Viewer" << false << false;
    QTest::newRow("accountant") << "Accountant" << false << false;
}

void TestSalesWindows::customersWindowFollowsTheRights()
{
    QFETCH(QString, role);
    QFETCH(bool, mayEdit);
    QFETCH(bool, mayDeactivate);
    Shop shop;
    const int anna = addCustomer(shop.db, QStringLiteral("Anna"), QStringLiteral("0711"), 0, 0);
    QVERIFY(TillFixture::signIn(role));
    CustomerDialog window(shop.db);
    QCOMPARE(buttonNamed(&window, QStringLiteral("Add"))->isEnabled(), mayEdit);
    QCOMPARE(buttonNamed(&window, QStringLiteral("Edit"))->isEnabled(), mayEdit);
    QCOMPARE(buttonNamed(&window, QStringLiteral("Deactivate"))->isEnabled(), mayDeactivate);

    QTableView* list = nullptr;
    // The list is recognised by its model type, so the test does not depend on how many table
    // views the window has or on their order.
    for (QTableView* view : window.findChildren<QTableView*>())
        if (qobject_cast<CustomerListModel*>(view->model()))
            list = view;
    QVERIFY(list);
    // The slots ask again: a disabled button is not the check.
    list->selectRow(0);
    QCOMPARE(window.selectedCustomerId(), anna);
    QCOMPARE(buttonNamed(&window, QStringLiteral("Add Store Credit"))->isEnabled(), mayDeactivate);
    {
        // The form's answer is queued for every role, also those that are refused. The titles then
        // tell the two cases apart: the form came up, or the refusal came in its place and the
        // name in the database stayed "Anna".
        DialogAnswers script;
        script.form({QStringLiteral("Anna Wanjiru")});
        window.onEditClicked();
        QCOMPARE(script.titles(), mayEdit ? QStringList{"Edit Customer"} : QStringList{"Access Denied"});
    }
    QCOMPARE(shop.db.customers()->getCustomerById(anna).name,
             mayEdit ? QStringLiteral("Anna Wanjiru") : QStringLiteral("Anna"));
    // Selected afresh, so that this step does not depend on what the edit did to the selection.
    list->selectRow(0);
    {
        DialogAnswers script;
        script.button(QMessageBox::Yes);
        window.onDeactivateClicked();
        QCOMPARE(script.titles(), mayDeactivate ? QStringList{"Deactivate Customer"} : QStringList{"Access Denied"});
    }
    QCOMPARE(shop.db.customers()->getCustomerById(anna).isActive, !mayDeactivate);
    {
        DialogAnswers script;
        script.form({QStringLiteral("Bob")});
        window.onAddClicked();
        QCOMPARE(script.titles(), mayEdit ? QStringList{"Add Customer"} : QStringList{"Access Denied"});
    }
    // The argument brings in inactive customers as well. For the manager Anna has just been
    // deactivated and still counts, so with Bob there are 2; for a role that may not add there is
    // only Anna.
    QCOMPARE(shop.db.customers()->getAllCustomers(true).size(), mayEdit ? 2 : 1);
}

void TestSalesWindows::customerFormShowsTheWholePinExample()
{
    Shop shop;
    QVERIFY(TillFixture::signIn(QStringLiteral("Cashier")));
    CustomerDialog window(shop.db);
    // The starting values make a form that was never measured fail: room stays at -1 and the check
    // for a positive width catches it.
    int room = -1, needed = 0;
    QTimer probe;
    // onAddClicked does not return while its form is open, so the measuring has to happen from
    // inside the form's own event loop. The timer fires there every 5 ms.
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The timer may fire before the form is up, or while something else is active. Such ticks
        // are passed over, because an unshown form has no laid out widths to measure.
        if (!form || !form->isVisible() || form->windowTitle() != QStringLiteral("Add Customer"))
            return;
        for (QLineEdit* e : form->findChildren<QLineEdit*>()) {
            if (e->placeholderText().startsWith(QStringLiteral("Only for business"))) {
                room = e->width();
                needed = e->fontMetrics().horizontalAdvance(e->placeholderText()) + 8; // frame and text margins
            }
        }
        // Closing the form from here is what lets onAddClicked return; otherwise the test would
        // wait for a user. It is done whether or not the field was found.
        form->reject();
    });
    probe.start();
    window.onAddClicked();
    QVERIFY(room > 0);
    QVERIFY2(room >= needed, qPrintable(QStringLiteral("%1 px for %2 px of text").arg(room).arg(needed)));
}

void TestSalesWindows::refundWindowWritesMoneyAsEveryWindow()
{
    Shop shop;
    const int saleId = shop.cashAndCardSale();
    QVERIFY(TillFixture::signIn(QStringLiteral("Admin")));
    // The money format is shared by the whole program, so it is switched before the window is
    // built and its texts are written.
    BusinessSettings after;
    after.currencySymbolAfter = true;
    applyMoneyFormat(after);
    RefundDialog window(shop.db);
    window.findChild<QSpinBox*>()->setValue(saleId);
    buttonNamed(&window, QStringLiteral("Load Sale"))->click();
    QStringList labels;
    for (QLabel* l : window.findChildren<QLabel*>())
        labels << l->text();
    const QString total = formatMoney(17500);
    // The default format is put back before the first check, because a failing check leaves the
    // function at once and the later tests would inherit the changed format. The expected total
    // and the label texts were taken before this point.
    applyMoneyFormat(BusinessSettings{});
    QCOMPARE(total, QStringLiteral("175.00 KSh"));
    QVERIFY2(labels.contains(total), qPrintable(labels.join('|')));
    auto* lines = window.findChild<QTableWidget*>();
    // The cell keeps the text written when the sale was loaded, so it still shows the symbol
    // behind the amount after the format was put back. Two Bread at 60.00 make 120.00.
    QCOMPARE(lines->item(0, 3)->text(), QStringLiteral("120.00 KSh"));
}

void TestSalesWindows::refundWindow()
{
    Shop shop;
    const int saleId = shop.cashAndCardSale();
    QVERIFY(TillFixture::signIn(QStringLiteral("Admin")));

    RefundDialog window(shop.db);
    auto* spin = window.findChild<QSpinBox*>();
    QPushButton* load = buttonNamed(&window, QStringLiteral("Load Sale"));
    QPushButton* process = window.findChildren<QPushButton*>().last();
    // The button is fetched by its position as the last one in the window, and this line makes
    // sure that it is the right one before it is pressed.
    QCOMPARE(process->text(), QStringLiteral("Process Refund"));

    {
        DialogAnswers script;
        // The till holds a single sale, so 999 names none. The failed load must leave nothing
        // loaded, with loadedSale() at -1 and the refund button off.
        spin->setValue(999);
        load->click();
        QCOMPARE(script.titles(), QStringList{"Sale Not Found"});
        QCOMPARE(script.seen.at(0).text, QStringLiteral("No sale found with ID 999."));
    }
    QCOMPARE(window.loadedSale(), -1);
    QVERIFY(!process->isEnabled());

    spin->setValue(saleId);
    load->click();
    QCOMPARE(window.loadedSale(), saleId);
    QVERIFY(process->isEnabled());
    QCOMPARE(window.findChild<QTableWidget*>()->rowCount(), 2);
    // Before and after the refund the window says where the money goes.
    const QString paidOut =
        QStringLiteral("Paid out: KSh 175.00 (KSh 100.00 in cash from the drawer, KSh 75.00 back to the card)");
    // The 175.00 splits the way the sale was paid, 100.00 in cash and 75.00 by card. The same
    // sentence is looked for here on the window and later in the result message, so the two cannot
    // come to differ.
    QStringList shown;
    for (QLabel* l : window.findChildren<QLabel*>())
        shown << l->text();
    QVERIFY2(shown.contains(paidOut), qPrintable(shown.join('|')));

    {
        DialogAnswers script;
        window.findChild<QLineEdit*>(QString(), Qt::FindChildrenRecursively);
        process->click();
        QCOMPARE(script.titles(), QStringList{"Reason Required"});
    }
    // The reason field is picked by its placeholder, as a plain search for line edits also finds
    // the one Qt puts inside a spin box.
    const QList<QLineEdit*> edits = window.findChildren<QLineEdit*>();
    QLineEdit* reason = nullptr;
    for (QLineEdit* e : edits)
        if (e->placeholderText().startsWith(QStringLiteral("Required")))
            reason = e;
    QVERIFY(reason);
    reason->setText(QStringLiteral("Customer returned item"));
    {
        DialogAnswers script;
        // A sale made on this till is refunded without a further question, so the result is the
        // only dialog. The terminal's sale in refundWindowNamesTheTerminalOfAPushedSale gets one
        // dialog more.
        process->click();
        QCOMPARE(script.titles(), QStringList{"Refund Processed"});
        QVERIFY2(script.seen.at(0).text.contains(paidOut), qPrintable(script.seen.at(0).text));
    }
    // The window closes itself as accepted after a refund, which is why the next step needs a
    // second window.
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QVERIFY(shop.db.refunds()->isRefunded(saleId));

    // Loading the refunded sale shows the mark and keeps the button off.
    RefundDialog second(shop.db);
    second.findChild<QSpinBox*>()->setValue(saleId);
    buttonNamed(&second, QStringLiteral("Load Sale"))->click();
    QLabel* mark = nullptr;
    for (QLabel* l : second.findChildren<QLabel*>())
        if (l->text().contains(QStringLiteral("already been refunded")))
            mark = l;
    // This window is never shown, so isVisible() would be false for everything in it. isHidden()
    // asks only whether the label itself was hidden, which is the question here.
    QVERIFY(mark && !mark->isHidden());
    QVERIFY(!second.findChildren<QPushButton*>().last()->isEnabled());
}

// A sale a terminal pushed here: the window says on loading which terminal
// invoiced it and asks before refunding; "No" refunds nothing.
void TestSalesWindows::refundWindowNamesTheTerminalOfAPushedSale()
{
    Shop shop;
    const int saleId = shop.pushedSale();
    const QString notice = pushedSaleNotice(saleId);
    QVERIFY(TillFixture::signIn(QStringLiteral("Admin")));
    RefundDialog window(shop.db);
    window.findChild<QSpinBox*>()->setValue(saleId);
    buttonNamed(&window, QStringLiteral("Load Sale"))->click();
    QLabel* shown = nullptr;
    for (QLabel* l : window.findChildren<QLabel*>())
        if (l->text() == notice)
            shown = l;
    // The window is not shown in this test, so the label is asked whether it was hidden, not
    // whether it is visible.
    QVERIFY(shown && !shown->isHidden());
    // As plain text the bold tags in the terminal's name stay readable characters and cannot
    // change how the notice looks.
    QCOMPARE(shown->textFormat(), Qt::PlainText);

    // The reason is filled in first, so that the click gets past the "Reason Required" stop and
    // reaches the question about the terminal.
    for (QLineEdit* e : window.findChildren<QLineEdit*>())
        if (e->placeholderText().startsWith(QStringLiteral("Required")))
            e->setText(QStringLiteral("Customer returned item"));
    QPushButton* process = window.findChildren<QPushButton*>().last();
    {
        DialogAnswers script;
        script.button(QMessageBox::No);
        process->click();
        QCOMPARE(script.titles(), QStringList{"Invoiced by a Terminal"});
        QVERIFY2(script.seen.at(0).text.startsWith(notice), qPrintable(script.seen.at(0).text));
    }
    // Declining leaves the window loaded and the reason in place, so the same button can be
    // pressed again below.
    QVERIFY(!shop.db.refunds()->isRefunded(saleId));
    {
        DialogAnswers script;
        script.button(QMessageBox::Yes);
        process->click();
        QCOMPARE(script.titles(), (QStringList{"Invoiced by a Terminal", "Refund Processed"}));
    }
    QVERIFY(shop.db.refunds()->isRefunded(saleId));
}

void TestSalesWindows::refundWindowShowsTheWholeTerminalNotice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("screen");
    QTest::newRow("short name, small screen") << "Counter 2" << QSize(1024, 600);
    QTest::newRow("short name, laptop") << "Counter 2" << QSize(1366, 768);
    // A terminal names itself at pairing: up to 200 characters, any text.
    QTest::newRow("200 characters without a space") << QString(200, QLatin1Char('W')) << QSize(1366, 768);
    // The "%2" in the name would show up if the notice were built by filling placeholders in a
    // text that already holds the name. The tags check that nothing is read as markup. Five times
    // 35 characters, less the trailing space, makes 174, within the 200.
    QTest::newRow("long name of words") << QStringLiteral("Counter %2 by the <b>back</b> door ").repeated(5).trimmed()
                                        << QSize(1366, 768);
}

// The notice is read on the window, every line of it, and never takes the
// window off the screen.
void TestSalesWindows::refundWindowShowsTheWholeTerminalNotice()
{
    QFETCH(QString, name);
    QFETCH(QSize, screen);
    Shop shop;
    const int saleId = shop.pushedSale();
    QVERIFY(saleId > 0);
    // The name goes in as a bound value, so quotes, percent signs or tags in it cannot disturb the
    // statement.
    QSqlQuery named(shop.db.connection());
    named.prepare(QStringLiteral("UPDATE sales SET terminal_name = ? WHERE id = ?"));
    named.addBindValue(name);
    named.addBindValue(saleId);
    QVERIFY(named.exec());
    QVERIFY(TillFixture::signIn(QStringLiteral("Admin")));
    RefundDialog window(shop.db);
    QVERIFY(loadSaleOnScreen(window, screen, saleId));
    QLabel* shown = nullptr;
    // The name is put in by the last arg() call, so a "%2" inside it is left alone here. Only the
    // start of the notice is compared, which is enough to single out the label.
    for (QLabel* l : window.findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("Sale #%1 was invoiced by terminal %2 (T-02).").arg(saleId).arg(name)))
            shown = l;
    QVERIFY(shown && !shown->isHidden());
    QCOMPARE(shown->textFormat(), Qt::PlainText);
    // These are the limits loadSaleOnScreen set before the notice was there, 1350x720 on the
    // laptop. A long notice may wrap but must not push the window beyond them.
    QVERIFY2(window.width() <= screen.width() - 16, qPrintable(QString::number(window.width())));
    QVERIFY2(window.height() <= screen.height() - 48, qPrintable(QString::number(window.height())));
    QVERIFY(shown->geometry().right() < window.width());
    // heightForWidth gives the height the wrapped text needs at the width the label really got. A
    // label lower than that would cut off its last lines.
    QVERIFY2(shown->height() >= shown->heightForWidth(shown->width()),
             qPrintable(QStringLiteral("%1 < %2").arg(shown->height()).arg(shown->heightForWidth(shown->width()))));
}

void TestSalesWindows::refundWindowClosesWithoutTheRight()
{
    Shop shop;
    QVERIFY(TillFixture::signIn(QStringLiteral("Cashier")));
    // The script has to exist before the window, because the refusal is shown while the window is
    // being constructed.
    DialogAnswers script;
    RefundDialog window(shop.db);
    QCOMPARE(script.titles(), QStringList{"Access Denied"});
    // A refused window must not stay open: exec() comes back as rejected without anyone closing
    // it.
    QCOMPARE(window.exec(), int(QDialog::Rejected));
}

void TestSalesWindows::refundWindowShowsEveryLine_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("theme");
    // Two screens with five themes each make ten rows. Row heights and margins can differ from
    // theme to theme, so a table that fits in one may be cut in another.
    const AppTheme themes[] = {AppTheme::Light, AppTheme::Dark, AppTheme::Classic, AppTheme::Native, AppTheme::Silver};
    for (const QSize screen : {QSize(1366, 768), QSize(1024, 768)})
        for (AppTheme theme : themes)
            QTest::addRow("%dx%d, theme %d", screen.width(), screen.height(), int(theme)) << screen << int(theme);
}

// The lines of a three-line sale are all in view, whole, with the reason
// field and the buttons on the window, at the size it opens on the screen.
void TestSalesWindows::refundWindowShowsEveryLine()
{
    QFETCH(QSize, screen);
    QFETCH(int, theme);
    ThemeManager::instance()->setTheme(AppTheme(theme));
    applyAppTheme(AppTheme(theme));
    // The theme is shared by the whole program, and a failing check leaves the function at once,
    // so the light theme is put back by a guard. The guard is declared before the window and
    // therefore runs after the window is gone.
    const auto lightAgain = qScopeGuard([] {
        ThemeManager::instance()->setTheme(AppTheme::Light);
        applyAppTheme(AppTheme::Light);
    });
    Shop shop;
    const int sugar = SalesFixture::addProduct(shop.db.connection(), QStringLiteral("Sugar 2kg"), 21000, 18000, 10);
    SaleSpec spec;
    spec.lines = {{shop.bread, QStringLiteral("Bread"), 2, 6000, 4000},
                  {shop.milk, QStringLiteral("Milk"), 1, 5500, 4000},
                  {sugar, QStringLiteral("Sugar 2kg"), 3, 21000, 18000}};
    // Two Bread make 12000, one Milk 5500 and three Sugar 63000, together the 80500 paid.
    spec.payments = {{QStringLiteral("Cash"), 80500, {}}};
    const int saleId = recordSale(shop.db, spec);
    QVERIFY(TillFixture::signIn(QStringLiteral("Admin")));

    RefundDialog window(shop.db);
    QVERIFY(loadSaleOnScreen(window, screen, saleId));

    auto* lines = window.findChild<QTableWidget*>();
    QTRY_COMPARE_WITH_TIMEOUT(lines->rowCount(), 3, 5000);
    QVERIFY(window.width() <= screen.width() && window.height() <= screen.height());
    // The viewport is the part of the table where rows are drawn, without header or scroll bars,
    // and visualRect uses the same coordinates. So contains() fails as soon as a row is cut by
    // even one pixel.
    const QRect view = lines->viewport()->rect();
    for (int row = 0; row < 3; ++row) {
        const QRect cell = lines->visualRect(lines->model()->index(row, 0));
        QVERIFY2(view.contains(cell), qPrintable(QStringLiteral("row %1 at %2,%3 %4x%5 outside %6x%7")
                                                     .arg(row).arg(cell.x()).arg(cell.y()).arg(cell.width())
                                                     .arg(cell.height()).arg(view.width()).arg(view.height())));
    }
    // The fields may sit inside other widgets, so their corners are mapped to the window before
    // they are compared with its area. A widget that was not found comes through as null and fails
    // the check instead of being used.
    for (QWidget* w : {static_cast<QWidget*>(window.findChild<QLineEdit*>()),
                       static_cast<QWidget*>(buttonNamed(&window, QStringLiteral("Process Refund"))),
                       static_cast<QWidget*>(buttonNamed(&window, QStringLiteral("Close")))}) {
        QVERIFY(w && w->isVisible());
        QVERIFY(window.rect().contains(QRect(w->mapTo(&window, QPoint(0, 0)), w->size())));
    }
    // When the variable is set it names the folder for a picture of each screen and theme;
    // otherwise no file is written. This comes last, so a row that failed a check saves no
    // picture.
    if (qEnvironmentVariableIsSet("QUORVANE_SHOTS"))
        window.grab().save(QStringLiteral("%1/refund-%2x%3-%4.png")
                               .arg(qEnvironmentVariable("QUORVANE_SHOTS")).arg(screen.width()).arg(screen.height()).arg(theme));
}

void TestSalesWindows::refundWindowShowsAmountsBesideLongNames_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1024x768") << QSize(1024, 768);
}

// A product name wider than the table gives way: every line's quantity,
// unit price and subtotal stay whole in view, and the name is in its tip.
void TestSalesWindows::refundWindowShowsAmountsBesideLongNames()
{
    QFETCH(QSize, screen);
    Shop shop;
    const QString longName = QStringLiteral("Mchele Pishori <Long Grain> Aromatic Rice Premium Quality 25kg Bag (Export Grade)");
    // The stock of 2000 covers the 1000 sold, and the high price makes the amounts about as
    // demanding in width as the name.
    const int rice = SalesFixture::addProduct(shop.db.connection(), longName, 123456789, 100000000, 2000);
    SaleSpec spec;
    spec.lines = {{rice, longName, 1000, 123456789, 100000000},
                  {shop.bread, QStringLiteral("Bread"), 2, 6000, 4000},
                  {shop.milk, QStringLiteral("Milk"), 1, 5500, 4000}};
    // Multiplying as Money matters: 123456789 times 1000 is 123456789000, more than a 32-bit int
    // can hold. The 17500 covers the Bread and Milk lines.
    spec.payments = {{QStringLiteral("Cash"), Money(123456789) * 1000 + 17500, {}}};
    const int saleId = recordSale(shop.db, spec);
    QVERIFY(TillFixture::signIn(QStringLiteral("Admin")));

    RefundDialog window(shop.db);
    QVERIFY(loadSaleOnScreen(window, screen, saleId));

    auto* lines = window.findChild<QTableWidget*>();
    QTRY_COMPARE_WITH_TIMEOUT(lines->rowCount(), 3, 5000);
    const QRect view = lines->viewport()->rect();
    // Column 0 is left out because the name is what may be cut. For the others two things are
    // needed: the cell lies wholly inside the viewport, and it is at least as wide as its text,
    // since a visible cell that is too narrow would still shorten the figure.
    const auto amountsInView = [&] {
        for (int row = 0; row < lines->rowCount(); ++row)
            for (int column = 1; column < lines->columnCount(); ++column) {
                const QRect cell = lines->visualRect(lines->model()->index(row, column));
                const int textWidth = lines->fontMetrics().horizontalAdvance(lines->item(row, column)->text());
                if (!view.contains(cell) || cell.width() < textWidth)
                    return false;
            }
        return true;
    };
    // The column widths may settle only after further layout events, so the check is repeated for
    // up to five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(amountsInView(), 5000);
    // The tip is read as HTML and turned back into text. If the angle brackets in the name were
    // not escaped, "<Long Grain>" would be taken for a tag and be missing from the result.
    QCOMPARE(QTextDocumentFragment::fromHtml(lines->item(0, 0)->toolTip()).toPlainText(), longName);
}

// A sale of more lines than the window opens with: the window grows on its
// screen until they are all in view or it fills the screen's room.
void TestSalesWindows::refundWindowGrowsForALongSale()
{
    Shop shop;
    SaleSpec spec;
    for (int i = 1; i <= 8; ++i) {
        const QString name = QStringLiteral("Line %1").arg(i);
        // Each line is a product of its own at 10.00, so eight of them make the 8000 paid.
        spec.lines << SalesFixture::Line{SalesFixture::addProduct(shop.db.connection(), name, 1000, 500, 20), name,
                                         1, 1000, 500};
    }
    spec.payments = {{QStringLiteral("Cash"), 8000, {}}};
    const int saleId = recordSale(shop.db, spec);
    QVERIFY(TillFixture::signIn(QStringLiteral("Admin")));

    RefundDialog window(shop.db);
    // The real screen is used here and not an assumed size, because the window grows within the
    // screen it is on. The 48 is the height loadSaleOnScreen leaves free.
    const QSize screen = window.screen()->availableGeometry().size();
    const int room = screen.height() - 48;
    QVERIFY(loadSaleOnScreen(window, screen, saleId));
    auto* lines = window.findChild<QTableWidget*>();
    QTRY_COMPARE_WITH_TIMEOUT(lines->rowCount(), 8, 5000);
    const auto allInView = [&] {
        for (int row = 0; row < lines->rowCount(); ++row)
            if (!lines->viewport()->rect().contains(lines->visualRect(lines->model()->index(row, 0))))
                return false;
        return true;
    };
    // Two ends are accepted, because the screen the test runs on may be too low for eight lines:
    // every line in view, or the window as high as its room allows.
    QTRY_VERIFY_WITH_TIMEOUT(allInView() || window.height() == room, 5000);
    QVERIFY(window.height() <= room);
    // The frame with its title bar is measured here, not just the inside, so growing must not push
    // the bottom edge off the screen. The refund button below has to stay on the window in either
    // case.
    QVERIFY(window.frameGeometry().bottom() <= window.screen()->availableGeometry().bottom());
    QPushButton* process = buttonNamed(&window, QStringLiteral("Process Refund"));
    QVERIFY(window.rect().contains(QRect(process->mapTo(&window, QPoint(0, 0)), process->size())));
}

void TestSalesWindows::lowStockRestockFromTheKeyboard()
{
    Shop shop;
    // The stock is written before the monitor and the window are built, so the window already
    // finds Bread at 3, which is critical against its reorder level of 20.
    SalesFixture::run(shop.db.connection(), QStringLiteral("UPDATE products SET stock_quantity = 3 WHERE id = %1").arg(shop.bread));
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    // The window gets a pointer to the monitor, so the monitor is declared first and is destroyed
    // after it.
    InventoryManager monitor(shop.db);
    LowStockDialog window(&monitor);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The critical table is the first one and the low table the second; the other low stock tests
    // rely on the same order.
    auto tables = window.findChildren<QTableWidget*>();
    QTableWidget* critical = tables.at(0);
    const int row = rowOf(critical, QStringLiteral("Bread"));
    QVERIFY(row >= 0);
    QCOMPARE(critical->item(row, 4)->text(), QStringLiteral("CRITICAL"));
    critical->setCurrentCell(row, 1);

    DialogAnswers script;
    script.input(5).input(QStringLiteral("Acme")).button(QMessageBox::Ok);
    // The key goes to the window and not to the table or a button, so this proves the shortcut for
    // the current row. The answers were queued before it: 5 units, then the supplier.
    QTest::keyClick(&window, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(script.seen.size(), 3, 5000);
    QCOMPARE(script.titles(), (QStringList{"Restock Item", "Supplier Name", "Restock Successful"}));
    QVERIFY(script.seen.at(2).text.contains(QStringLiteral("New quantity: 8 units")));
    QCOMPARE(SalesFixture::stockOf(shop.db.connection(), shop.bread), 8);

    const QList<Database::StockAdjustment> moves = shop.db.products()->getStockHistory(shop.bread, 5);
    // One restock leaves exactly one movement, which carries the signed-in user's name and a
    // reason built from the supplier that was typed in.
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves[0].adjustedBy, QStringLiteral("manager"));
    QCOMPARE(moves[0].reason, QStringLiteral("Restock from Acme"));
    // 8 of 20 is now in the low band, with today's date as last restock.
    QTableWidget* low = tables.at(1);
    // Bread has to leave the critical table as well as enter the low one; listed in both, it would
    // be counted twice.
    QCOMPARE(rowOf(critical, QStringLiteral("Bread")), -1);
    const int lowRow = rowOf(low, QStringLiteral("Bread"));
    QVERIFY(lowRow >= 0);
    QCOMPARE(low->item(lowRow, 3)->text(),
             LowStock::formatDate(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
}

void TestSalesWindows::lowStockTitlesFollowTheReorderLevel()
{
    Shop shop;
    SalesFixture::run(shop.db.connection(),
                      QStringLiteral("UPDATE products SET stock_quantity = 30, reorder_level = 50 WHERE id = %1").arg(shop.bread));
    QVERIFY(TillFixture::signIn(QStringLiteral("Cashier")));
    InventoryManager monitor(shop.db);
    LowStockDialog window(&monitor);
    const auto groups = window.findChildren<QGroupBox*>();
    QStringList titles;
    for (QGroupBox* g : groups)
        titles << g->title();
    // 30 of a reorder level of 50 is low; no title claims "5-20 units".
    QCOMPARE(titles, (QStringList{LowStock::criticalTitle(monitor.getCriticalStockItems().size()),
                                  LowStock::lowTitle(monitor.getLowStockItems().size())}));
    // Bread has to be in the low table as well, so the titles are not right merely because the
    // lists are empty.
    QVERIFY(rowOf(window.findChildren<QTableWidget*>().at(1), QStringLiteral("Bread")) >= 0);
    for (const QString& t : titles)
        QVERIFY2(!t.contains(QStringLiteral("20 units")) && !t.contains(QStringLiteral("4 units")), qPrintable(t));

    // A cashier is refused the restock before any quantity box.
    QTableWidget* low = window.findChildren<QTableWidget*>().at(1);
    // The restock works on the current row, so Bread is chosen first; otherwise the refusal could
    // be about a missing selection.
    low->setCurrentCell(rowOf(low, QStringLiteral("Bread")), 0);
    DialogAnswers script;
    window.onRestockClicked();
    QCOMPARE(script.titles(), QStringList{"Access Denied"});
}

void TestSalesWindows::lowStockListsWhatCannotBeSold_data()
{
    QTest::addColumn<int>("stock");
    QTest::addColumn<int>("reorderLevel");
    QTest::addColumn<QString>("status"); // empty: in neither table
    QTest::addColumn<QString>("summary");
    // The one item is Bread, as the test lifts the stock of everything else. An item out of stock
    // counts as critical in the summary, while its own row says "OUT OF STOCK".
    const QString one = QStringLiteral("Total items requiring attention: 1 (1 critical, 0 low stock)");
    QTest::newRow("out of stock") << 0 << 20 << "OUT OF STOCK" << one;
    QTest::newRow("out of stock, small reorder level") << 0 << 5 << "OUT OF STOCK" << one;
    QTest::newRow("critical") << 3 << 20 << "CRITICAL" << one;
    // Zero stock alone does not list a product: with a reorder level of 0 it appears nowhere and
    // the summary calls all levels healthy. The row above shows the same stock listed once the
    // level is 5.
    QTest::newRow("out of stock, no reorder level") << 0 << 0 << "" << "All inventory levels are healthy!";
}

void TestSalesWindows::lowStockListsWhatCannotBeSold()
{
    QFETCH(int, stock);
    QFETCH(int, reorderLevel);
    QFETCH(QString, status);
    QFETCH(QString, summary);
    Shop shop;
    SalesFixture::run(shop.db.connection(), QStringLiteral("UPDATE products SET stock_quantity = %1, reorder_level = %2 WHERE id = %3")
                                                .arg(stock).arg(reorderLevel).arg(shop.bread));
    // Every other product goes to 100, so the seeded Milk with its 10 cannot enter the counts in
    // the summary.
    SalesFixture::run(shop.db.connection(), QStringLiteral("UPDATE products SET stock_quantity = 100 WHERE id <> %1").arg(shop.bread));
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    InventoryManager monitor(shop.db);
    LowStockDialog window(&monitor);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QStringList labels;
    for (QLabel* l : window.findChildren<QLabel*>())
        labels << l->text();
    QVERIFY2(labels.contains(summary), qPrintable(labels.join('|')));
    const auto tables = window.findChildren<QTableWidget*>();
    QTableWidget* critical = tables.at(0);
    // None of the rows belongs in the low table, whatever the status, so this is checked before
    // the rows part ways.
    QCOMPARE(rowOf(tables.at(1), QStringLiteral("Bread")), -1);
    const int row = rowOf(critical, QStringLiteral("Bread"));
    if (status.isEmpty()) {
        QCOMPARE(row, -1);
        return;
    }
    QVERIFY(row >= 0);
    QCOMPARE(critical->item(row, 2)->text(), QString::number(stock));
    QCOMPARE(critical->item(row, 4)->text(), status);
}

void TestSalesWindows::suppliersAddEditDeactivate()
{
    Shop shop;
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    SupplierDialog window(shop.db);
    auto* table = window.findChild<QTableWidget*>();

    {
        DialogAnswers script;
        // A name of spaces counts as empty. The form is answered and the complaint follows it, and
        // the empty table afterwards shows that nothing was stored.
        script.form({QStringLiteral("   ")}).button(QMessageBox::Ok);
        window.onAddClicked();
        QCOMPARE(script.titles(), (QStringList{"Add Supplier", "Missing Name"}));
        QCOMPARE(script.seen.at(1).text, QStringLiteral("Supplier name is required."));
    }
    QCOMPARE(table->rowCount(), 0);
    {
        DialogAnswers script;
        script.form({QStringLiteral("  Zed Foods "), QStringLiteral("Zed"), QStringLiteral("0711")});
        window.onAddClicked();
        // The second form's answer is added once the first has been used. The later name is
        // entered first and "Acme" second, so the row order checked below cannot come from the
        // order of entry.
        script.form({QStringLiteral("Acme")});
        window.onAddClicked();
    }
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Acme"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("Zed Foods")); // trimmed, in name order

    {
        // Adding suppliers leaves none selected, so both actions stop with a hint that names the
        // action asked for.
        DialogAnswers script;
        window.onEditClicked();
        window.onDeactivateClicked();
        QCOMPARE(script.seen.at(0).text, QStringLiteral("Select a supplier to edit."));
        QCOMPARE(script.seen.at(1).text, QStringLiteral("Select a supplier to deactivate."));
    }
    table->selectRow(1);
    {
        DialogAnswers script;
        // Only the first field gets an answer. The contact checked below must still be "Zed", so
        // the form has to open with the stored values and an edit must not empty the fields left
        // alone.
        script.form({QStringLiteral("Zed Wholesale")});
        window.onEditClicked();
    }
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("Zed Wholesale"));
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("Zed"));

    table->selectRow(0);
    {
        DialogAnswers script;
        script.button(QMessageBox::No);
        window.onDeactivateClicked();
    }
    QCOMPARE(table->rowCount(), 2);
    // Selected again, so that the second try does not depend on whether the declined one kept the
    // selection.
    table->selectRow(0);
    {
        DialogAnswers script;
        script.button(QMessageBox::Yes);
        window.onDeactivateClicked();
    }
    QCOMPARE(table->rowCount(), 1);
    // The window shows one supplier, but with inactive ones included there are still two:
    // deactivating hides a supplier and keeps the record.
    QCOMPARE(shop.db.suppliers()->getAllSuppliers(true).size(), 2);

    // Without the right nothing opens.
    UserManager::instance()->logout();
    QVERIFY(TillFixture::signIn(QStringLiteral("Cashier")));
    DialogAnswers script;
    window.onAddClicked();
    QCOMPARE(script.titles(), QStringList{"Access Denied"});
}

// The class is declared in a .cpp file, so the moc output has to be included here by hand. Qt Test
// finds the private slots through it, and a test missing from the slot list would not run.
QUORVANE_TEST_MAIN(TestSalesWindows)
#include "tst_saleswindows.moc"

// A name wider than the table gives way: the quantity and the status of
// every row stay whole in view, and the name is in its tip.
void TestSalesWindows::lowStockShowsStatusBesideLongNames()
{
    Shop shop;
    const QString longName = QStringLiteral("Mchele Pishori <Long Grain> Aromatic Rice Premium Quality Export Grade "
                                            "25kg Bag for Hotels, Schools and Wholesale Customers");
    // A stock of 0 puts the product in the critical table, where the status column has to hold its
    // text beside the long name.
    SalesFixture::addProduct(shop.db.connection(), longName, 1000, 500, 0);
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    InventoryManager monitor(shop.db);
    LowStockDialog window(&monitor);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTableWidget* critical = window.findChildren<QTableWidget*>().at(0);
    const int row = rowOf(critical, longName);
    QVERIFY(row >= 0);
    const auto figuresInView = [&] {
        // Column 1 is the name and the only one allowed to shrink.
        for (int column : {0, 2, 3, 4}) {
            const QRect cell = critical->visualRect(critical->model()->index(row, column));
            // The text is measured in bold, which usually takes more room, so the check still
            // holds for a cell that is drawn in bold.
            QFont bold = critical->font();
            bold.setBold(true);
            const int textWidth = QFontMetrics(bold).horizontalAdvance(critical->item(row, column)->text());
            if (!critical->viewport()->rect().contains(cell) || cell.width() < textWidth)
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(figuresInView(), 5000);
    // Read back from HTML, the name is whole only if its angle brackets were escaped in the tip.
    QCOMPARE(QTextDocumentFragment::fromHtml(critical->item(row, 1)->toolTip()).toPlainText(), longName);
}
