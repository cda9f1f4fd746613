/*
 * Drives a cart panel together with a real cart service and a test database, and checks what the
 * cashier sees: tabs, tooltips, status messages, dialogs, the line table and the buttons. Most
 * tests change the carts through the service or press a panel control, then read the result from
 * the other side. The service holds the carts, and the panel redraws its tabs from them, with the
 * cart id kept as tab data. Modal dialogs are answered from a queue that has to be filled before
 * the call that opens them. Money is an integer in hundredths, so 15000 shows as "KSh 150.00".
 */
#include "app/cartpanel.h"

#include "access/moneyformat.h"
#include "app/appstyle.h"
#include "app/colorscheme.h"
#include "data/productrepository.h"
#include "selling/cartmodel.h"
#include "selling/cartservice.h"

#include "modalanswers.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStyle>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <memory>

namespace {

// Sets the four fields the tests depend on; the rest of the item keeps its defaults. The product
// id need not exist in the database unless the test reaches the stock check.
CartItem line(int productId, const QString& name, Money price, int quantity)
{
    CartItem item;
    item.productId = productId;
    item.productName = name;
    item.price = price;
    item.quantity = quantity;
    return item;
}

// A fresh database, a cart service whose first cart is "Cart 1", and the
// panel over both; status messages are kept in order.
struct Fixture
{
    // Members are destroyed in reverse order, so the panel goes before the service and the
    // database it was given. Keep this order when adding members.
    TestDatabase t;
    std::unique_ptr<CartService> carts;
    std::unique_ptr<CartPanel> panel;
    QStringList status;

    Fixture()
    {
        TestEnv::clearSettings();
        carts = std::make_unique<CartService>();
        panel = std::make_unique<CartPanel>(t.db(), carts.get());
        // Connected after the panel is built, so messages sent during its construction are not
        // collected. The lambda holds this, so the fixture must stay where it was created.
        QObject::connect(panel.get(), &CartPanel::statusMessage, [this](const QString& s) { status << s; });
    }

    // A product with `stock` units, returned with its id.
    int product(const QString& name, Money price, int stock)
    {
        Product p;
        p.name = name;
        p.category = QStringLiteral("General");
        p.price = price;
        p.stockQuantity = stock;
        // The category is ensured first, and a failure there skips the product. Either failure
        // returns -1.
        if (!t->products()->ensureCategory(p.category) || !t->products()->addProduct(p))
            return -1;
        // The id is read back by name, so a test should give each product its own name; with
        // duplicates the first match is returned.
        for (const Product& stored : t->products()->getAllProducts())
            if (stored.name == name)
                return stored.id;
        return -1;
    }

    // Opens the first line's Qty editor and types over its number.
    WholeQuantitySpinBox* typeQuantity(const QString& typed)
    {
        QTableView* table = panel->cartTable();
        const QModelIndex cell = panel->cartModel()->index(0, CartModel::QtyCol);
        table->setCurrentIndex(cell);
        table->edit(cell);
        // Null if no editor opened or it is of another class; callers check the result before
        // using it.
        auto* editor = qobject_cast<WholeQuantitySpinBox*>(table->indexWidget(cell));
        if (editor) {
            // With the old number selected, the first typed key replaces it. Otherwise "999" would
            // be added to the 3 already there.
            editor->selectAll();
            QTest::keyClicks(editor, typed);
        }
        return editor;
    }

    QTabWidget* tabs() const { return panel->cartTabs(); }
    QStringList tabTexts() const
    {
        QStringList out;
        for (int i = 0; i < tabs()->count(); ++i)
            out << tabs()->tabText(i);
        return out;
    }
    // Ids come from the tab data and not from the position, so they show which cart a tab stands
    // for even after tabs have moved.
    QList<int> tabIds() const
    {
        QList<int> out;
        for (int i = 0; i < tabs()->count(); ++i)
            out << tabs()->tabBar()->tabData(i).toInt();
        return out;
    }
    // 0 stands for no current cart; the carts in these tests have ids from 1 up.
    int currentId() const { return carts->current() ? carts->current()->id : 0; }
};

} // namespace

// Each test builds its own fixture where it needs one, so carts and messages do not carry over.
// Formats and theme belong to the whole process and are reset separately.
class TestCartPanel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row.
    void init() { formatDefaults(); }
    void itemCountAndGross();
    void displayName_data();
    void displayName();
    void tabsFollowTheCarts();
    void tabTooltipUsesTheStoredName();
    void newCartSwitchesToIt();
    void clickingATabSwitchesCart();
    void contentChangeRedrawsTheCurrentTab();
    void closingTabAsksWithTheStoredName();
    void closingTheLastCartIsRefused();
    void deleteFromMenuActsOnTheCurrentCart();
    void menuHoldsEntriesOnlyWithSeveralCarts();
    void mergeTakesTheChosenCartByPosition();
    void mergeCancelledChangesNothing();
    void mergeWithOneCartIsRefused();
    void newSale_data();
    void newSale();
    void clearCart();
    void tableControls();
    void typedFractionIsRefusedVisibly();
    void qtyEditorShowsThreeDigits_data();
    void qtyEditorShowsThreeDigits();
    void emptyStateAndCheckout();
    void layoutAndTexts();
    void longNamesAreNotCutOff();
    void tabsThatDoNotFitScrollWithVisibleArrows();

private:
    // Both stores return references to shared state, so assigning through them resets the format
    // for the whole process. The expected texts, such as "KSh 361.50", depend on it.
    static void formatDefaults()
    {
        moneyFormatStore() = MoneyFormat();
        currencySymbolStore() = QStringLiteral("KSh");
    }
};

void TestCartPanel::itemCountAndGross()
{
    Cart cart;
    QCOMPARE(cartItemCount(cart), 0);
    QCOMPARE(cartGross(cart), Money(0));
    cart.items << line(1, "Tea", 15000, 2) << line(2, "Sugar", 2050, 3);
    // Counts units and not lines: 2 + 3 = 5.
    QCOMPARE(cartItemCount(cart), 5);
    // 2 x 15000 + 3 x 2050 = 30000 + 6150 = 36150.
    QCOMPARE(cartGross(cart), Money(36150));
    // Half the maximum times three does not fit into Money. The gross must stop at the maximum
    // instead of wrapping round to a wrong or negative sum.
    cart.items << line(3, "Gold", std::numeric_limits<Money>::max() / 2, 3);
    QCOMPARE(cartGross(cart), std::numeric_limits<Money>::max());
}

// The stored and shown names are equal in every row: automatic names, typed names and near misses
// all come out unchanged, down to the trailing space in "Cart ".
void TestCartPanel::displayName_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("automatic") << "Cart 7" << "Cart 7";
    QTest::newRow("typed") << "Table 4" << "Table 4";
    QTest::newRow("trailing text") << "Cart 7b" << "Cart 7b";
    QTest::newRow("lower case") << "cart 7" << "cart 7";
    QTest::newRow("no number") << "Cart " << "Cart ";
}

void TestCartPanel::displayName()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(displayCartName(stored), shown);
}

void TestCartPanel::tabsFollowTheCarts()
{
    Fixture f;
    QCOMPARE(f.tabTexts(), QStringList({"Cart 1 (0 items)"}));
    f.carts->addItem(line(1, "Tea", 15000, 2));
    f.carts->addItem(line(2, "Sugar", 2050, 3));
    const int second = f.carts->createCart(QStringLiteral("Table 4"));
    // Creating a cart does not switch to it, and a cart without items shows no amount.
    QCOMPARE(f.tabTexts(), QStringList({"Cart 1 (5 items) - KSh 361.50", "Table 4 (0 items)"}));
    QCOMPARE(f.tabIds(), QList<int>({1, second}));
    QCOMPARE(f.tabs()->currentIndex(), 0);

    // A dragged tab changes nothing, and the next rebuild restores id order.
    QSignalSpy switched(f.carts.get(), &CartService::currentCartChanged);
    // Moves the tab as a drag would. The current cart has to stay the same although its tab is now
    // at another position.
    f.tabs()->tabBar()->moveTab(0, 1);
    QCOMPARE(f.currentId(), 1);
    // Adding a cart makes the panel rebuild its tabs, which puts them back in id order. The new
    // cart gets the next id.
    f.carts->createCart(QString());
    QCOMPARE(f.tabIds(), QList<int>({1, second, second + 1}));
    QCOMPARE(f.currentId(), 1);
    // Neither the move nor the rebuild may be passed on to the service as a switch of carts.
    QCOMPARE(switched.count(), 0);
}

void TestCartPanel::tabTooltipUsesTheStoredName()
{
    Fixture f;
    f.carts->addItem(line(1, "Tea", 15000, 1));
    const Cart* cart = f.carts->current();
    // The creation time is taken from the cart itself, so the expected text does not depend on
    // when the test runs.
    QCOMPARE(f.tabs()->tabToolTip(0), QStringLiteral("Cart 1\nItems: 1\nSubtotal: KSh 150.00\nCreated: %1")
                                          .arg(cart->createdAt.toString(QStringLiteral("hh:mm"))));
    // With the last line gone the tooltip still gives a subtotal of zero, whereas the tab text
    // leaves the amount out.
    f.carts->removeItemAt(0);
    QVERIFY(f.tabs()->tabToolTip(0).contains(QStringLiteral("Subtotal: KSh 0.00")));
}

void TestCartPanel::newCartSwitchesToIt()
{
    Fixture f;
    // Drops earlier messages, so that the whole list can be compared below.
    f.status.clear();
    f.panel->newCartButton()->click();
    QCOMPARE(f.currentId(), 2);
    QCOMPARE(f.tabTexts(), QStringList({"Cart 1 (0 items)", "Cart 2 (0 items)"}));
    QCOMPARE(f.tabs()->currentIndex(), 1);
    // The order matters: the switch reports first, and the button's own message comes last and is
    // the one that stays.
    QCOMPARE(f.status, QStringList({"Switched to: Cart 2", "New cart created"}));
}

void TestCartPanel::clickingATabSwitchesCart()
{
    Fixture f;
    f.carts->createCart(QStringLiteral("Table 4"));
    // Goes into cart 1, which is still current after createCart. That leaves one filled and one
    // empty cart to switch between.
    f.carts->addItem(line(1, "Tea", 15000, 1));
    f.status.clear();
    f.tabs()->setCurrentIndex(1);
    QCOMPARE(f.currentId(), 2);
    QCOMPARE(f.status, QStringList({"Switched to: Table 4"}));
    // Page 1 is the empty-cart message and page 0 the line table, so the page and the checkout
    // button have to follow the cart switched to.
    QCOMPARE(f.panel->cartStack()->currentIndex(), 1);
    QVERIFY(!f.panel->checkoutButton()->isEnabled());
    f.tabs()->setCurrentIndex(0);
    QCOMPARE(f.panel->cartStack()->currentIndex(), 0);
    QVERIFY(f.panel->checkoutButton()->isEnabled());
}

void TestCartPanel::contentChangeRedrawsTheCurrentTab()
{
    Fixture f;
    QSignalSpy totals(f.panel.get(), &CartPanel::totalsOutdated);
    f.carts->addItem(line(1, "Tea", 15000, 1));
    QCOMPARE(f.tabTexts(), QStringList({"Cart 1 (1 items) - KSh 150.00"}));
    // One change of the cart asks for the totals once; a second signal would mean that the change
    // was handled twice.
    QCOMPARE(totals.count(), 1);
    QVERIFY(f.carts->addItem(line(1, "Tea", 15000, 1)));
    QCOMPARE(f.tabTexts(), QStringList({"Cart 1 (2 items) - KSh 300.00"}));
    // After a discount the tab shows what the cart costs now; the tooltip
    // keeps the subtotal.
    f.carts->setDiscount(5000, QStringLiteral("regular"));
    QCOMPARE(f.tabTexts(), QStringList({"Cart 1 (2 items) - KSh 250.00"}));
    QVERIFY(f.tabs()->tabToolTip(0).contains(QStringLiteral("Subtotal: KSh 300.00")));
    // The window's own reckoning, tax included, when it hands one in.
    f.panel->cartTotal = [](const Cart&) { return Money(29000); };
    // Redraws the tab by hand, because no cart has changed since the callback was set.
    f.panel->updateCurrentCartTabText();
    QCOMPARE(f.tabTexts(), QStringList({"Cart 1 (2 items) - KSh 290.00"}));
}

void TestCartPanel::closingTabAsksWithTheStoredName()
{
    Fixture f;
    f.carts->addItem(line(1, "Tea", 15000, 2));
    // The name says 7 but the id is 2, so a mix-up of name and id would show in the checks below.
    const int second = f.carts->createCart(QStringLiteral("Cart 7"));
    Q_UNUSED(second);
    {
        ModalAnswers answers;
        // Queued before the call, because the dialog opens and is answered inside
        // onTabCloseRequested.
        answers.push(QMessageBox::No);
        f.panel->onTabCloseRequested(0);
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen[0].title, QStringLiteral("Confirm Delete"));
        QCOMPARE(answers.seen[0].text, QStringLiteral("Delete cart 'Cart 1'?\n\nItems: 2\nSubtotal: KSh 300.00"));
        // Cart names can be typed freely; as plain text, markup in a name is shown and not
        // interpreted.
        QCOMPARE(answers.seen[0].format, Qt::PlainText);
        QCOMPARE(f.carts->sortedIds().size(), 2);
    }
    f.status.clear();
    ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    f.panel->onTabCloseRequested(0);
    // Tab 0 was also the current cart, so deleting it has to make the remaining cart current.
    QCOMPARE(f.carts->sortedIds(), QList<int>({2}));
    QCOMPARE(f.currentId(), 2);
    QCOMPARE(f.tabTexts(), QStringList({"Cart 7 (0 items)"}));
    QCOMPARE(f.status.constLast(), QStringLiteral("Cart deleted"));
}

void TestCartPanel::closingTheLastCartIsRefused()
{
    Fixture f;
    // No answer is queued: both refusals are plain messages, and the test just reads what was
    // shown.
    ModalAnswers answers;
    f.panel->onTabCloseRequested(0);
    f.carts->createCart(QString());
    // Two carts are open now, but -1 matches no tab. The panel gives the same refusal and deletes
    // nothing.
    f.panel->onTabCloseRequested(-1);
    QCOMPARE(answers.seen.size(), 2);
    for (const auto& seen : answers.seen) {
        QCOMPARE(seen.title, QStringLiteral("Cannot Close"));
        QCOMPARE(seen.text, QStringLiteral("You must keep at least one cart open."));
    }
    QCOMPARE(f.carts->sortedIds().size(), 2);
}

void TestCartPanel::deleteFromMenuActsOnTheCurrentCart()
{
    Fixture f;
    f.carts->createCart(QStringLiteral("Table 4"));
    f.carts->createCart(QStringLiteral("Table 9"));
    // Makes the middle cart current, so that deleting the first or the last one by mistake would
    // show in the ids left.
    QVERIFY(f.carts->switchTo(2));
    // Right-clicking another tab still acts on the current cart.
    std::unique_ptr<QMenu> menu(f.panel->createCartActionsMenu());
    ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    menu->actions().first()->trigger();
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(answers.seen[0].text.startsWith(QStringLiteral("Delete cart 'Table 4'?")));
    QCOMPARE(f.carts->sortedIds(), QList<int>({1, 3}));
    // The deleted cart was current, and the service falls back to cart 1.
    QCOMPARE(f.currentId(), 1);
}

void TestCartPanel::menuHoldsEntriesOnlyWithSeveralCarts()
{
    Fixture f;
    // The test owns the returned menu and deletes it through the unique_ptr.
    std::unique_ptr<QMenu> single(f.panel->createCartActionsMenu());
    QCOMPARE(single->title(), QStringLiteral("Cart Actions"));
    QVERIFY(single->actions().isEmpty());

    // A second cart is the least that gives the menu its delete and merge entries.
    f.carts->createCart(QString());
    std::unique_ptr<QMenu> menu(f.panel->createCartActionsMenu());
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions[0]->text(), QStringLiteral("&Delete Cart"));
    QVERIFY(actions[1]->isSeparator());
    QCOMPARE(actions[2]->text(), QStringLiteral("&Merge Cart"));
}

void TestCartPanel::mergeTakesTheChosenCartByPosition()
{
    Fixture f;
    // Two carts that read the same in the list: the second entry is chosen,
    // so the cart with the higher id must be the one merged.
    const int firstTable = f.carts->createCart(QStringLiteral("Table 4"));
    const int secondTable = f.carts->createCart(QStringLiteral("Table 4"));
    f.carts->switchTo(firstTable);
    f.carts->addItem(line(1, "Tea", 15000, 1));
    f.carts->switchTo(secondTable);
    f.carts->addItem(line(2, "Sugar", 2050, 1));
    // Cart 1 has to be current before the merge, since the current cart is the one that receives
    // the lines.
    f.carts->switchTo(1);
    f.carts->addItem(line(1, "Tea", 15000, 2));
    f.status.clear();

    ModalAnswers answers;
    // Position 1 counts among the carts offered, which leave out the current one. It therefore
    // means the second "Table 4" and not the cart with id 1.
    answers.pushChoice(1);
    // Answers the success message that follows the choice.
    answers.push(QMessageBox::Ok);
    f.panel->onMergeCart();
    QCOMPARE(answers.seen.size(), 2);
    QCOMPARE(answers.seen[0].title, QStringLiteral("Merge Cart"));
    QCOMPARE(answers.seen[0].text, QStringLiteral("Select cart to merge INTO current cart:"));
    QCOMPARE(answers.seen[0].choices, QStringList({"Table 4 (1 items)", "Table 4 (1 items)"}));
    QCOMPARE(answers.seen[1].title, QStringLiteral("Success"));
    QCOMPARE(answers.seen[1].text, QStringLiteral("Carts merged successfully!"));

    QCOMPARE(f.carts->sortedIds(), QList<int>({1, firstTable}));
    QCOMPARE(f.carts->cartById(firstTable)->items.size(), 1);
    // Tea was put into the first "Table 4" and Sugar into the second, so the contents prove which
    // of the two was left alone.
    QCOMPARE(f.carts->cartById(firstTable)->items[0].productName, QStringLiteral("Tea"));
    const Cart* merged = f.carts->current();
    QCOMPARE(merged->items.size(), 2);
    // A product that the current cart did not have is added after its own lines.
    QCOMPARE(merged->items[1].productName, QStringLiteral("Sugar"));
    QCOMPARE(f.status, QStringList({"Carts merged"}));
    // 2 x 15000 + 2050 = 32050 for three units.
    QCOMPARE(f.tabTexts(), QStringList({"Cart 1 (3 items) - KSh 320.50", "Table 4 (1 items) - KSh 150.00"}));
}

void TestCartPanel::mergeCancelledChangesNothing()
{
    Fixture f;
    f.carts->createCart(QStringLiteral("Cart 7"));
    ModalAnswers answers;
    answers.pushChoice(0, false);
    f.panel->onMergeCart();
    // A merge would have shown a second dialog, the success message, and removed one of the carts.
    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(answers.seen[0].choices, QStringList({"Cart 7 (0 items)"}));
    QCOMPARE(f.carts->sortedIds().size(), 2);
}

void TestCartPanel::mergeWithOneCartIsRefused()
{
    Fixture f;
    ModalAnswers answers;
    f.panel->onMergeCart();
    // The refusal comes before the choice of a cart, so it is the single dialog.
    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(answers.seen[0].title, QStringLiteral("Cannot Merge"));
    QCOMPARE(answers.seen[0].text, QStringLiteral("You need at least 2 carts to merge."));
}

// Enum answers travel as int because the column is declared as int. The questions column counts
// the dialogs expected.
void TestCartPanel::newSale_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("cleared");
    // The queued No would keep the cart if it were asked for, so a cleared result shows that no
    // question came up.
    QTest::newRow("empty cart asks nothing") << 0 << int(QMessageBox::No) << 0 << true;
    QTest::newRow("confirmed") << 1 << int(QMessageBox::Yes) << 1 << true;
    QTest::newRow("declined") << 1 << int(QMessageBox::No) << 1 << false;
}

void TestCartPanel::newSale()
{
    QFETCH(int, lines);
    QFETCH(int, answer);
    QFETCH(int, questions);
    QFETCH(bool, cleared);
    Fixture f;
    if (lines)
        f.carts->addItem(line(1, "Tea", 15000, 1));
    // The discount marks the cart: it is back to 0 after a new sale and still there after a
    // refusal.
    f.carts->setDiscount(500, QStringLiteral("regular"));
    QSignalSpy reset(f.panel.get(), &CartPanel::newSaleStarted);
    f.status.clear();

    ModalAnswers answers;
    answers.push(QMessageBox::StandardButton(answer));
    f.panel->onNewSale();
    QCOMPARE(answers.seen.size(), questions);
    if (questions) {
        QCOMPARE(answers.seen[0].title, QStringLiteral("New Sale"));
        QCOMPARE(answers.seen[0].text, QStringLiteral("Current cart will be cleared. Continue?"));
    }
    QCOMPARE(reset.count(), cleared ? 1 : 0);
    // Compares two truth values, so one line covers both the cleared rows and the declined one.
    QCOMPARE(f.carts->current()->discount == 0, cleared);
    QCOMPARE(f.status, cleared ? QStringList({"Ready for new sale"}) : QStringList());
    // A new sale reuses the current cart and does not open another one.
    QCOMPARE(f.carts->sortedIds().size(), 1);
}

void TestCartPanel::clearCart()
{
    Fixture f;
    {
        ModalAnswers answers;
        f.panel->clearCartButton()->click();
        QCOMPARE(answers.seen.size(), 0);
        // The list may hold messages from before the click. What counts is that clearing an empty
        // cart reports nothing.
        QVERIFY(f.status.isEmpty() || f.status.constLast() != QStringLiteral("Cart cleared"));
    }
    f.carts->addItem(line(1, "Tea", 15000, 1));
    {
        ModalAnswers answers;
        answers.push(QMessageBox::No);
        f.panel->clearCartButton()->click();
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen[0].title, QStringLiteral("Clear Cart"));
        QCOMPARE(answers.seen[0].text, QStringLiteral("Are you sure you want to clear the cart?"));
        // After a No the line is still there, so the question has to come before the clearing.
        QCOMPARE(f.carts->current()->items.size(), 1);
    }
    ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    f.panel->clearCartButton()->click();
    QVERIFY(f.carts->current()->items.isEmpty());
    QCOMPARE(f.status.constLast(), QStringLiteral("Cart cleared"));
    // The empty-cart page returns by itself once the lines are gone.
    QCOMPARE(f.panel->cartStack()->currentIndex(), 1);
}

void TestCartPanel::tableControls()
{
    Fixture f;
    // Stored as a real product, since the plus control checks the stock. Three units let the line
    // grow from 1 to 3 and no further.
    const int tea = f.product(QStringLiteral("Tea"), 15000, 3);
    const int salt = f.product(QStringLiteral("Salt <b>fine</b>"), 4000, 10);
    f.carts->addItem(line(tea, "Tea", 15000, 1));
    f.carts->addItem(line(salt, "Salt <b>fine</b>", 4000, 1));
    CartModel* model = f.panel->cartModel();
    // Calls the click handler with a model index, so neither a visible table nor mouse coordinates
    // are needed.
    auto click = [&](int row, int column) { f.panel->onCartTableClicked(model->index(row, column)); };
    // Looks the line up anew each time, so no reference outlives a change to the cart.
    auto qty = [&](int row) { return f.carts->current()->items.at(row).quantity; };

    click(0, CartModel::MinusCol);
    // Minus stops at 1; taking the line out is left to the remove column.
    QCOMPARE(qty(0), 1);
    click(0, CartModel::PlusCol);
    click(0, CartModel::PlusCol);
    QCOMPARE(qty(0), 3);
    f.status.clear();
    {
        // At the stock: refused with the reason, the line unchanged.
        ModalAnswers answers;
        answers.push(QMessageBox::Ok);
        click(0, CartModel::PlusCol);
        // Polled, because the message may appear after the click handler has returned.
        QTRY_COMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen[0].title, QStringLiteral("Insufficient Stock"));
        QCOMPARE(answers.seen[0].text, QStringLiteral("Cannot add Tea. Only 3 units available."));
        QCOMPARE(answers.seen[0].format, Qt::PlainText);
    }
    QCOMPARE(qty(0), 3);
    // The refusal is shown in the dialog and leaves no status message.
    QVERIFY(f.status.isEmpty());
    click(0, CartModel::MinusCol);
    QCOMPARE(qty(0), 2);
    // Clicks on the name and the subtotal must not change the quantity.
    click(0, CartModel::ProductCol);
    click(0, CartModel::SubtotalCol);
    QCOMPARE(qty(0), 2);

    click(1, CartModel::RemoveCol);
    QCOMPARE(f.carts->current()->items.size(), 1);
    // The status text carries the product name as stored, markup characters included, and the
    // removal asks no question.
    QCOMPARE(f.status, QStringList({"Removed Salt <b>fine</b> from cart"}));
    // An invalid index, such as a click beside the lines could give, must leave the cart alone.
    f.panel->onCartTableClicked(QModelIndex());
    QCOMPARE(f.carts->current()->items.size(), 1);
}

// "0.5" typed into a line's quantity: the point is refused with a message
// beside the field and the line keeps its quantity (never 5).
void TestCartPanel::typedFractionIsRefusedVisibly()
{
    Fixture f;
    // With 50 in stock a misread 5 would be accepted, so the stock limit cannot hide the mistake.
    const int tea = f.product(QStringLiteral("Tea"), 15000, 50);
    f.carts->addItem(line(tea, "Tea", 15000, 3));
    f.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    QTableView* table = f.panel->cartTable();
    const QModelIndex cell = f.panel->cartModel()->index(0, CartModel::QtyCol);
    WholeQuantitySpinBox* editor = f.typeQuantity(QStringLiteral("0.5"));
    QVERIFY(editor);
    // The message has to be visible while the editor is still open, before anything is committed.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), WholeQuantitySpinBox::refusalText());
    // Return is the normal way to commit an edit, so the unchanged 3 shows that nothing typed here
    // reached the cart.
    QTest::keyClick(editor, Qt::Key_Return);
    // Waits until the editor has closed, so that the quantity is read after the edit has ended.
    QTRY_VERIFY(!table->indexWidget(cell));
    QCOMPARE(f.carts->current()->items.at(0).quantity, 3);
}

// Each row pairs a theme with a font size, since arrow width and digit width both take part in
// whether the number fits.
void TestCartPanel::qtyEditorShowsThreeDigits_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<int>("points");
    QTest::newRow("light, small font") << int(AppTheme::Light) << 9;
    QTest::newRow("dark, large font") << int(AppTheme::Dark) << 14;
    QTest::newRow("classic") << int(AppTheme::Classic) << 11;
    QTest::newRow("native, very large font") << int(AppTheme::Native) << 18;
    QTest::newRow("silver") << int(AppTheme::Silver) << 12;
}

// The Qty editor shows a three-digit quantity whole beside its arrows. The
// theme and font change after the panel is built, as they do in the till.
void TestCartPanel::qtyEditorShowsThreeDigits()
{
    QFETCH(int, theme);
    QFETCH(int, points);
    // Font, style sheet, style and palette belong to the application and would carry over into
    // later tests, so they are saved before anything changes.
    const QFont fontBefore = QApplication::font();
    const QString sheetBefore = qApp->styleSheet();
    const QString styleBefore = QApplication::style()->name();
    const QPalette paletteBefore = QApplication::palette();
    // Runs on each way out, including the early return of a failed check. The fixture is declared
    // later and so is destroyed first. The style sheet is emptied before style and palette are
    // set, and the saved sheet and font follow.
    const auto back = qScopeGuard([=] {
        qApp->setStyleSheet(QString());
        QApplication::setStyle(styleBefore);
        QApplication::setPalette(paletteBefore);
        qApp->setStyleSheet(sheetBefore);
        QApplication::setFont(fontBefore);
    });
    Fixture f;
    // The stock is large enough for 999 units, so the editor's width is the one thing under test.
    const int tea = f.product(QStringLiteral("Tea"), 15000, 5000);
    f.carts->addItem(line(tea, "Tea", 15000, 3));
    f.panel->resize(460, 600);
    f.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    applyAppTheme(AppTheme(theme));
    QFont font = fontBefore;
    font.setPointSize(points);
    QApplication::setFont(font);
    // Lets the panel handle the theme and font changes before the editor opens.
    QCoreApplication::processEvents();

    QTableView* table = f.panel->cartTable();
    const QModelIndex cell = f.panel->cartModel()->index(0, CartModel::QtyCol);
    WholeQuantitySpinBox* editor = f.typeQuantity(QStringLiteral("999"));
    QVERIFY(editor);
    // The digits are drawn in the spin box's inner line edit, so the room is measured there and
    // not on the whole editor.
    auto* text = editor->findChild<QLineEdit*>();
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("999"));
    // A line edit keeps 2 px of its own on each side of the text.
    const QMargins margins = text->textMargins();
    // The 4 is 2 px on each side. A contents width of 34 with no text margins, for example, leaves
    // 30 px for the digits.
    const int room = text->contentsRect().width() - margins.left() - margins.right() - 4;
    const int needed = text->fontMetrics().horizontalAdvance(QStringLiteral("999"));
    QVERIFY2(room >= needed, qPrintable(QStringLiteral("%1 px for %2 px of digits").arg(room).arg(needed)));
    // Both rectangles are in viewport coordinates. The editor may not gain its room by spilling
    // over the neighbouring cells.
    QVERIFY(table->visualRect(cell).contains(editor->geometry()));
    // Closes the editor without committing 999.
    QTest::keyClick(editor, Qt::Key_Escape);
}

void TestCartPanel::emptyStateAndCheckout()
{
    Fixture f;
    // A new panel starts on the empty page, before any cart signal has arrived.
    QCOMPARE(f.panel->cartStack()->currentIndex(), 1);
    QCOMPARE(f.panel->cartEmptyLabel()->text(), QStringLiteral("Cart is empty.\n\nScan a barcode or tap a product to begin."));
    QVERIFY(!f.panel->checkoutButton()->isEnabled());
    f.carts->addItem(line(1, "Tea", 15000, 1));
    QCOMPARE(f.panel->cartStack()->currentIndex(), 0);
    QVERIFY(f.panel->checkoutButton()->isEnabled());
    QSignalSpy checkout(f.panel.get(), &CartPanel::checkoutRequested);
    f.panel->checkoutButton()->click();
    // The button only announces the request; the panel's cart is still filled afterwards, as the
    // removal below shows.
    QCOMPARE(checkout.count(), 1);
    f.carts->removeItemAt(0);
    QCOMPARE(f.panel->cartStack()->currentIndex(), 1);
    QVERIFY(!f.panel->checkoutButton()->isEnabled());
}

void TestCartPanel::layoutAndTexts()
{
    Fixture f;
    QCOMPARE(f.panel->title(), QStringLiteral("Shopping Cart"));
    QCOMPARE(f.tabs()->objectName(), QStringLiteral("cartTabs"));
    QVERIFY(f.tabs()->tabsClosable() && f.tabs()->isMovable() && f.tabs()->documentMode());
    QCOMPARE(f.panel->newCartButton()->text(), QStringLiteral("New Cart"));
    QCOMPARE(f.panel->newCartButton()->objectName(), QStringLiteral("newCartButton"));
    QCOMPARE(f.panel->customerButton()->text(), QStringLiteral("Customer: Walk-in"));
    // With the walk-in customer there is no one to remove, so the button is off.
    QVERIFY(!f.panel->clearCustomerButton()->isEnabled());
    QCOMPARE(f.panel->checkoutButton()->objectName(), QStringLiteral("checkoutButton"));
    QCOMPARE(f.panel->discountButton()->text(), QStringLiteral("Apply Discount"));

    QTableView* table = f.panel->cartTable();
    QVERIFY(table->verticalHeader()->isHidden());
    // Compact enough for five lines beside the totals on a 768 px screen.
    QCOMPARE(table->verticalHeader()->defaultSectionSize(), kCartRowHeight);
    // Pairs of column and width in pixels. Fixed sections keep these widths, and column 0
    // stretches over what is left.
    const QList<QPair<int, int>> fixed = {{2, 34}, {4, 34}, {6, 36}};
    for (const auto& [column, width] : fixed) {
        QCOMPARE(table->horizontalHeader()->sectionResizeMode(column), QHeaderView::Fixed);
        QCOMPARE(table->horizontalHeader()->sectionSize(column), width);
    }
    // Qty is as wide as its editor needs (qtyEditorShowsThreeDigits), never narrower than 44.
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(3), QHeaderView::Fixed);
    QVERIFY(table->horizontalHeader()->sectionSize(3) >= 44);
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);

    QSignalSpy customer(f.panel.get(), &CartPanel::customerRequested);
    QSignalSpy discount(f.panel.get(), &CartPanel::discountRequested);
    f.panel->customerButton()->click();
    f.panel->discountButton()->click();
    QCOMPARE(customer.count(), 1);
    QCOMPARE(discount.count(), 1);

    // Created without a parent; once it is in the panel's layout, the panel owns it.
    auto* totals = new QLabel(QStringLiteral("totals"));
    f.panel->setTotalsBox(totals);
    auto* layout = qobject_cast<QVBoxLayout*>(f.panel->layout());
    // The totals box belongs directly below the cart stack, which is checked to be at index 2.
    QCOMPARE(layout->indexOf(totals), 3);
    QCOMPARE(layout->indexOf(f.panel->cartStack()), 2);
}

void TestCartPanel::longNamesAreNotCutOff()
{
    Fixture f;
    const QString longName = QStringLiteral("Chicken Breast Fillets Family Pack Value Size 1kg");
    // Both lines are real products with stock. The short name is the control: its row has to keep
    // the normal height.
    f.carts->addItem(line(f.product(QStringLiteral("Tea"), 5000, 9), QStringLiteral("Tea"), 5000, 1));
    f.carts->addItem(line(f.product(longName, 9000, 9), longName, 9000, 1));
    // A narrow panel, so that the stretched name column is too small for the long name.
    f.panel->resize(460, 700);
    f.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    QTableView* table = f.panel->cartTable();
    QCOMPARE(table->rowHeight(0), kCartRowHeight);
    // The long name wraps to more lines than a row holds: its row grows to them.
    const QRect needed = table->fontMetrics().boundingRect(QRect(0, 0, table->columnWidth(0) - 6, 1000),
                                                            Qt::TextWordWrap, longName);
    // Makes sure the wrapped text really needs more than a normal row; otherwise the last check
    // would pass without any growth.
    QVERIFY2(needed.height() + 8 > kCartRowHeight, qPrintable(QString::number(needed.height())));
    QVERIFY(table->rowHeight(1) >= needed.height() + 8);
}

void TestCartPanel::tabsThatDoNotFitScrollWithVisibleArrows()
{
    // Set before the fixture, so the panel is built under the light theme that the pixel check
    // below counts on.
    applyAppTheme(AppTheme::Light);
    Fixture f;
    // Adds "Table 2" to "Table 5" to the first cart; five tabs do not fit into the 460 px set
    // below.
    for (int i = 0; i < 4; ++i)
        f.carts->createCart(QStringLiteral("Table %1").arg(i + 2));
    f.panel->resize(460, 600);
    f.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    QList<QToolButton*> arrows = f.tabs()->tabBar()->findChildren<QToolButton*>();
    // The tab bar's tool buttons are its two scroll arrows, left and right.
    QCOMPARE(arrows.size(), 2);
    for (QToolButton* arrow : arrows) {
        QVERIFY(arrow->isVisible());
        // The arrow itself is drawn (grey while it cannot scroll further):
        // darker pixels on the light button.
        const QImage image = arrow->grab().toImage();
        // Counts pixels with a grey value below 200: one at 180 counts, one at 240 does not. More
        // than 4 are required, so that a few stray pixels do not pass for an arrow.
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
        QVERIFY2(dark > 4, qPrintable(QString::number(dark)));
    }
    // The style sheet belongs to the application and not to the fixture, so it would outlast this
    // test.
    qApp->setStyleSheet(QString());
}

QUORVANE_TEST_MAIN(TestCartPanel)
#include "tst_cartpanel.moc"
