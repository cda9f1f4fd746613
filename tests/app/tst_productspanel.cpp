/*
 * Checks a panel of product cards against a real test database: filtering, adding to the cart by
 * mouse and keyboard, stock refusal, and quiet refreshes that leave the view undisturbed. Each
 * test builds its own Fixture, which fills the catalogue first, then creates the stock monitor and
 * carts, and last the panel that points at both. Tests act on the panel's widgets or call it
 * directly, then read the result back through the grid's model, the cart and the collected status
 * messages. Database writes made after loading do not reach the cards by themselves, so a test
 * calls refresh() or loadProducts() when it wants them shown.
 */
#include "app/productspanel.h"

#include "data/productrepository.h"
#include "selling/cartservice.h"
#include "selling/inventorymanager.h"
#include "selling/productgridmodel.h"

#include "modalanswers.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <memory>
#include <vector>

namespace {

// A style that activates items on a single click, as some desktops do.
class SingleClickStyle : public QProxyStyle
{
public:
    // Changes one hint and hands the others to the proxied style, so sizes and drawing stay as
    // they were and only the activation rule differs between test rows.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == QStyle::SH_ItemView_ActivateItemOnSingleClick)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// A small catalogue, the stock monitor, carts and the panel, shown.
struct Fixture
{
    // Declaration order matters: members are destroyed in reverse, so the panel goes before the
    // carts, the monitor and the database it was given by pointer or handle.
    TestDatabase t;
    std::unique_ptr<InventoryManager> inventory;
    std::unique_ptr<CartService> carts;
    std::unique_ptr<ProductsPanel> panel;
    QStringList status;

    Fixture()
    {
        TestEnv::clearSettings();
        // The four products are chosen for the filters: "abc" sits inside the name Fabco Soap and
        // inside Bread's barcode, Bakery has two products, Milk has no stock and Rolls has no
        // barcode.
        add(QStringLiteral("Fabco Soap"), QStringLiteral("Cleaning"), QStringLiteral("6001"), 5);
        add(QStringLiteral("Bread"), QStringLiteral("Bakery"), QStringLiteral("XABC9"), 2);
        add(QStringLiteral("Milk"), QStringLiteral("Dairy"), QStringLiteral("6003"), 0);
        add(QStringLiteral("Rolls"), QStringLiteral("Bakery"), QString(), 7);
        inventory = std::make_unique<InventoryManager>(t.db());
        carts = std::make_unique<CartService>();
        panel = std::make_unique<ProductsPanel>(t.db(), inventory.get(), carts.get());
        // The lambda keeps a pointer to this Fixture, so a Fixture must stay where it was built;
        // the tests hold it as a local variable.
        QObject::connect(panel.get(), &ProductsPanel::statusMessage, [this](const QString& s) { status << s; });
        panel->resize(700, 600);
        panel->loadProducts();
        panel->show();
    }

    // Ensures the category before storing the product, and returns -1 if either step fails. The id
    // is then looked up by name, so names in a test should be unique. Writes only to the database;
    // the grid shows the product after a reload or refresh.
    int add(const QString& name, const QString& category, const QString& barcode, int stock)
    {
        Product p;
        p.name = name;
        p.category = category;
        p.barcode = barcode;
        p.price = 10000;
        p.stockQuantity = stock;
        if (!t->products()->ensureCategory(category) || !t->products()->addProduct(p))
            return -1;
        return idOf(name);
    }

    // Reads the database, not the grid. Gives the first match, or -1 if the name is gone, so a
    // test that renames a product must take the id beforehand.
    int idOf(const QString& name)
    {
        for (const Product& p : t->products()->getAllProducts())
            if (p.name == name)
                return p.id;
        return -1;
    }

    // Walks the model the view is using, which is the filter proxy, so the list holds only rows
    // that pass the filters, in the order shown.
    QStringList shownNames() const
    {
        QStringList out;
        QAbstractItemModel* m = panel->productGrid()->model();
        for (int row = 0; row < m->rowCount(); ++row)
            out << m->index(row, 0).data(ProductGridModel::NameRole).toString();
        return out;
    }

    // Returns a proxy index, or an invalid one when the card is filtered out or absent. Fetch it
    // again after a reload, since an index is only good until the model changes.
    QModelIndex cardOf(const QString& name) const
    {
        QAbstractItemModel* m = panel->productGrid()->model();
        for (int row = 0; row < m->rowCount(); ++row)
            if (m->index(row, 0).data(ProductGridModel::NameRole).toString() == name)
                return m->index(row, 0);
        return {};
    }

    // The point is in viewport coordinates, so mouse events using it must be sent to the grid's
    // viewport and not to the grid itself.
    QPoint centreOf(const QString& name) const
    {
        return panel->productGrid()->visualRect(cardOf(name)).center();
    }

    // Runs one quiet refresh to its end.
    bool refresh()
    {
        // The spy has to exist before the sync starts, or a signal sent at once would be missed.
        // The isEmpty() test comes first because wait() looks only for a further signal and would
        // run its full 10 seconds if the one signal had already come.
        QSignalSpy synced(panel.get(), &ProductsPanel::productGridSynced);
        panel->syncProductGrid();
        return !synced.isEmpty() || synced.wait(10000);
    }

    // A card that is not shown gives an invalid index and so 0, the same as a card without stock.
    int shownStock(const QString& name) const
    {
        return cardOf(name).data(ProductGridModel::StockRole).toInt();
    }

    // Stops at the first cart line for the product. Tests that must rule out a second line for it
    // also check the number of items.
    int unitsInCart(int productId) const
    {
        for (const CartItem& item : carts->current()->items)
            if (item.productId == productId)
                return item.quantity;
        return 0;
    }
};

} // namespace

// Qt Test runs the private slots as test functions. A slot ending in _data supplies rows to the
// slot of the same name, which runs once per row and so starts each row with a new Fixture and an
// empty cart.
class TestProductsPanel : public QObject
{
    Q_OBJECT

private slots:
    void widgetsAndTexts();
    void searchNarrowsTheGrid_data();
    void searchNarrowsTheGrid();
    void categoryNarrowsTheGrid();
    void reloadKeepsOrDropsTheCategory();
    void clickAddsExactlyOneUnit_data();
    void clickAddsExactlyOneUnit();
    void doubleClickAddsTwoUnits_data();
    void doubleClickAddsTwoUnits();
    void enterAddsOneUnit_data();
    void enterAddsOneUnit();
    void focusedCardIsDrawnDifferently();
    void clickOnCardWithoutStockDoesNothing();
    void insufficientStockIsRefused();
    void refreshAppendsNewAndUpdatesInPlace();
    void refreshSeesEveryWriter_data();
    void refreshSeesEveryWriter();
    void readOverlappingAGridChangeIsReadAgain();
    void failedReadKeepsTheCards();
    void unchangedRefreshDoesNoVisibleWork();
    void autoRefreshAndReset();
};

void TestProductsPanel::widgetsAndTexts()
{
    Fixture f;
    QCOMPARE(f.panel->title(), QStringLiteral("Products"));
    QCOMPARE(f.panel->searchEdit()->placeholderText(), QStringLiteral("Search products by name or barcode..."));
    QCOMPARE(f.panel->searchEdit()->toolTip(), QStringLiteral("Search products by name or barcode (F3)"));
    QVERIFY(f.panel->searchEdit()->isClearButtonEnabled());
    QCOMPARE(f.panel->productGrid()->objectName(), QStringLiteral("productGrid"));
    QCOMPARE(f.panel->productGrid()->viewMode(), QListView::IconMode);
    QCOMPARE(f.panel->productGrid()->spacing(), 8);
    // The view must sit on the proxy, not on the grid model, so its row numbers are proxy rows.
    // The cast is there because QCOMPARE needs both sides to have the same type.
    QCOMPARE(f.panel->productGrid()->model(), static_cast<QAbstractItemModel*>(f.panel->filterProxy()));
    QCOMPARE(f.panel->emptyLabel()->text(),
             QStringLiteral("No products match your search.\n\nTry a different term or clear the filters."));
    // Fabco Soap was added first, yet Bread leads: a full load shows the cards by name, not in the
    // order they were stored.
    QCOMPARE(f.shownNames(), QStringList({"Bread", "Fabco Soap", "Milk", "Rolls"}));
    // Page 0 of the stack holds the grid and page 1 the text for an empty result.
    QCOMPARE(f.panel->productStack()->currentIndex(), 0);
}

void TestProductsPanel::searchNarrowsTheGrid_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("shown");
    // Bread is found through its barcode XABC9 and Fabco Soap through its name, both in another
    // case than the search text.
    QTest::newRow("name or barcode, any case") << "abc" << QStringList({"Bread", "Fabco Soap"});
    QTest::newRow("blanks ignored") << "  rolls  " << QStringList({"Rolls"});
    QTest::newRow("barcode digits") << "6003" << QStringList({"Milk"});
    QTest::newRow("nothing matches") << "zzz" << QStringList();
}

void TestProductsPanel::searchNarrowsTheGrid()
{
    QFETCH(QString, search);
    QFETCH(QStringList, shown);
    Fixture f;
    f.panel->searchEdit()->setText(search);
    QCOMPARE(f.shownNames(), shown);
    QCOMPARE(f.panel->productStack()->currentIndex(), shown.isEmpty() ? 1 : 0);
    // Typing only filters. Even a search that leaves one card, such as a full barcode, must not
    // put it in the cart.
    QVERIFY(f.carts->current()->items.isEmpty());

    f.panel->searchEdit()->clear();
    QCOMPARE(f.shownNames().size(), 4);
    QCOMPARE(f.panel->productStack()->currentIndex(), 0);
}

void TestProductsPanel::categoryNarrowsTheGrid()
{
    Fixture f;
    QComboBox* combo = f.panel->categoryCombo();
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    // Bakery is listed once although two products use it, and the entry that lifts the filter is
    // at index 0, which later steps rely on.
    QCOMPARE(entries, QStringList({"All Categories", "Bakery", "Cleaning", "Dairy"}));

    combo->setCurrentText(QStringLiteral("Bakery"));
    QCOMPARE(f.shownNames(), QStringList({"Bread", "Rolls"}));
    f.panel->searchEdit()->setText(QStringLiteral("abc"));
    QCOMPARE(f.shownNames(), QStringList({"Bread"}));
    // Both filters must pass. Fabco Soap matches the text but is in Cleaning, so with Bakery
    // chosen nothing is left and the stack turns to page 1.
    f.panel->searchEdit()->setText(QStringLiteral("soap"));
    QCOMPARE(f.panel->productStack()->currentIndex(), 1);
    // Lifting the category keeps the text "soap", so one card returns and not all four.
    combo->setCurrentIndex(0);
    QCOMPARE(f.shownNames(), QStringList({"Fabco Soap"}));
    QCOMPARE(f.panel->productStack()->currentIndex(), 0);
    QVERIFY(f.carts->current()->items.isEmpty());
}

void TestProductsPanel::reloadKeepsOrDropsTheCategory()
{
    Fixture f;
    f.panel->categoryCombo()->setCurrentText(QStringLiteral("Dairy"));
    f.add(QStringLiteral("Apples"), QStringLiteral("Fruit"), QString(), 3);
    // A reload rebuilds the category list, now with Fruit, and must keep the chosen category and
    // its filter; Apples therefore stays hidden.
    f.panel->loadProducts();
    QCOMPARE(f.panel->categoryCombo()->currentText(), QStringLiteral("Dairy"));
    QCOMPARE(f.shownNames(), QStringList({"Milk"}));

    // The last Dairy product leaves the catalogue.
    Product milk = f.t->products()->getProductById(f.idOf(QStringLiteral("Milk")));
    // An inactive product drops out of the reload, and with it the only reason to list Dairy. The
    // panel must fall back to all categories, or the filter would hide every card with no entry
    // left to explain it.
    milk.isActive = false;
    QVERIFY(f.t->products()->updateProduct(milk));
    f.panel->loadProducts();
    QCOMPARE(f.panel->categoryCombo()->currentText(), QStringLiteral("All Categories"));
    QCOMPARE(f.shownNames(), QStringList({"Apples", "Bread", "Fabco Soap", "Rolls"}));
}

// These rows also serve the double-click and Enter tests, which call this function. A new row here
// runs in all three.
void TestProductsPanel::clickAddsExactlyOneUnit_data()
{
    QTest::addColumn<bool>("singleClickStyle");
    QTest::newRow("double-click activation") << false;
    QTest::newRow("single-click activation") << true;
}

// With single-click activation, one click makes the view send both clicked and activated. If each
// added a unit the cart would hold 2, so this test pins the count at 1 under both rules.
void TestProductsPanel::clickAddsExactlyOneUnit()
{
    QFETCH(bool, singleClickStyle);
    Fixture f;
    SingleClickStyle style;
    if (singleClickStyle)
        f.panel->productGrid()->setStyle(&style);
    // Confirms that the view really follows the rule named by the row. The first row thus needs a
    // default style that activates on double-click.
    QCOMPARE(f.panel->productGrid()->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr,
                                                        f.panel->productGrid()) != 0,
             singleClickStyle);
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    const int soap = f.idOf(QStringLiteral("Fabco Soap"));

    QTest::mouseClick(f.panel->productGrid()->viewport(), Qt::LeftButton, {}, f.centreOf("Fabco Soap"));
    QCOMPARE(f.unitsInCart(soap), 1);
    QCOMPARE(f.status, QStringList({"Added Fabco Soap to cart"}));
    // Waits past the double-click interval so that the next press counts as a new click and not as
    // the second half of a double-click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(f.panel->productGrid()->viewport(), Qt::LeftButton, {}, f.centreOf("Fabco Soap"));
    QCOMPARE(f.unitsInCart(soap), 2);
    QCOMPARE(f.status.constLast(), QStringLiteral("Updated Fabco Soap in cart"));
    // The second click raises the quantity of the existing line, from 1 to 2, and adds no second
    // line.
    QCOMPARE(f.carts->current()->items.size(), 1);
}

void TestProductsPanel::doubleClickAddsTwoUnits_data()
{
    clickAddsExactlyOneUnit_data();
}

void TestProductsPanel::doubleClickAddsTwoUnits()
{
    QFETCH(bool, singleClickStyle);
    Fixture f;
    SingleClickStyle style;
    if (singleClickStyle)
        f.panel->productGrid()->setStyle(&style);
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    // What a mouse sends for a double-click: press, release, double-click, release.
    QWidget* viewport = f.panel->productGrid()->viewport();
    const QPoint at = f.centreOf(QStringLiteral("Rolls"));
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    // One unit for each click of the pair, 1 + 1 = 2, under either style. An activation counted on
    // top would give 3 or more.
    QCOMPARE(f.unitsInCart(f.idOf(QStringLiteral("Rolls"))), 2);
}

void TestProductsPanel::enterAddsOneUnit_data()
{
    clickAddsExactlyOneUnit_data();
}

// Enter reaches the view as an activation without a click. The panel must take this one while not
// counting the activation that accompanies a mouse click, so this test and the click test have to
// hold together.
void TestProductsPanel::enterAddsOneUnit()
{
    QFETCH(bool, singleClickStyle);
    Fixture f;
    SingleClickStyle style;
    if (singleClickStyle)
        f.panel->productGrid()->setStyle(&style);
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    f.panel->productGrid()->setFocus();
    f.panel->productGrid()->setCurrentIndex(f.cardOf(QStringLiteral("Bread")));
    QTest::keyClick(f.panel->productGrid(), Qt::Key_Return);
    QCOMPARE(f.unitsInCart(f.idOf(QStringLiteral("Bread"))), 1);
    QCOMPARE(f.carts->current()->items.size(), 1);
}

// Tab from the search box into the grid puts the keyboard on a card
// without selecting it; that card alone looks different, and the look
// follows the arrow keys.
void TestProductsPanel::focusedCardIsDrawnDifferently()
{
    Fixture f;
    // Keyboard focus is given only in an active window, so being exposed is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(f.panel.get()));
    ProductGridView* grid = f.panel->productGrid();
    // Grabs just the rectangle of one card, so a change in a neighbouring card cannot affect the
    // comparison.
    const auto look = [&](const QString& name) {
        return grid->viewport()->grab(grid->visualRect(f.cardOf(name))).toImage();
    };
    const QImage breadBefore = look(QStringLiteral("Bread"));
    const QImage soapBefore = look(QStringLiteral("Fabco Soap"));
    f.panel->searchEdit()->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(f.panel->searchEdit()->hasFocus(), 10000);
    // Presses Tab on whichever widget has the focus, so the number of stops between search box and
    // grid does not matter. If no widget has the focus the loop ends and the next check fails.
    while (!grid->hasFocus() && QApplication::focusWidget())
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(grid->hasFocus());
    QCOMPARE(grid->currentIndex(), f.cardOf(QStringLiteral("Bread")));
    QVERIFY(look(QStringLiteral("Bread")) != breadBefore);
    QCOMPARE(look(QStringLiteral("Fabco Soap")), soapBefore);
    QTest::keyClick(grid, Qt::Key_Right);
    QCOMPARE(grid->currentIndex(), f.cardOf(QStringLiteral("Fabco Soap")));
    QVERIFY(look(QStringLiteral("Fabco Soap")) != soapBefore);
    QVERIFY(f.carts->current()->items.isEmpty());
}

void TestProductsPanel::clickOnCardWithoutStockDoesNothing()
{
    Fixture f;
    // No answer is queued: these clicks must be ignored silently, so a recorded dialog is a
    // failure.
    ModalAnswers answers;
    // Shown disabled: the click reaches the panel and the fresh read finds no stock.
    f.panel->onProductCardClicked(f.cardOf(QStringLiteral("Milk")));
    // Still shown with stock, but sold out in the database since.
    QVERIFY(f.t->products()->updateStock(f.idOf(QStringLiteral("Bread")), 0));
    // No refresh has run, so the card still shows 2 while the database holds 0. Adding by the
    // card's own number would wrongly succeed.
    f.panel->onProductCardClicked(f.cardOf(QStringLiteral("Bread")));
    // An invalid index, as when no card is under the pointer, must be ignored too.
    f.panel->onProductCardClicked(QModelIndex());
    QVERIFY(f.carts->current()->items.isEmpty());
    QVERIFY(f.status.isEmpty());
    QVERIFY(answers.seen.isEmpty());
}

void TestProductsPanel::insufficientStockIsRefused()
{
    Fixture f;
    const int soap = f.idOf(QStringLiteral("Fabco Soap"));
    // 5 in stock: what the cart already holds counts, so the sixth click
    // is refused before any payment, with the reason.
    for (int i = 0; i < 5; ++i)
        f.panel->onProductCardClicked(f.cardOf(QStringLiteral("Fabco Soap")));
    QCOMPARE(f.unitsInCart(soap), 5);
    {
        ModalAnswers sixth;
        // Queues the answer before the click, because the dialog opens and is answered inside the
        // call.
        sixth.push(QMessageBox::Ok);
        f.panel->onProductCardClicked(f.cardOf(QStringLiteral("Fabco Soap")));
        QCOMPARE(sixth.seen.size(), 1);
        QCOMPARE(sixth.seen[0].title, QStringLiteral("Insufficient Stock"));
        QCOMPARE(sixth.seen[0].text, QStringLiteral("Cannot add Fabco Soap. Only 5 units available."));
    }
    QCOMPARE(f.unitsInCart(soap), 5);

    // Restocked elsewhere from 0 while the monitor's kept record still says
    // none: the check reads the stored stock, so the click is taken.
    const int milk = f.idOf(QStringLiteral("Milk"));
    // Asking the monitor before the stock is changed makes sure it has a record saying 0, which
    // the later check must not trust.
    QCOMPARE(f.inventory->getInventoryInfo(milk).currentStock, 0);
    QVERIFY(f.t->products()->updateStock(milk, 3));
    // Read after the stock change on purpose. updateProduct() stores the whole product, stock
    // included, so a copy taken earlier would write the old 0 back over the 3.
    Product renamed = f.t->products()->getProductById(milk);
    renamed.name = QStringLiteral("Milk <i>fresh</i>");
    QVERIFY(f.t->products()->updateProduct(renamed));
    {
        ModalAnswers none;
        // The card still carries the old name, since nothing refreshed the grid. The click must
        // work from the stored product, whose stock is 3.
        f.panel->onProductCardClicked(f.cardOf(QStringLiteral("Milk")));
        QVERIFY(none.seen.isEmpty());
    }
    QCOMPARE(f.unitsInCart(milk), 1);

    // More than the stored stock is refused, with that same count.
    f.status.clear();
    ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    // Asks for 4 with 3 stored and 1 already in the cart. The message names the stored 3, not the
    // 2 that could still be added.
    f.panel->addToCart(f.t->products()->getProductById(milk), 4);
    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(answers.seen[0].title, QStringLiteral("Insufficient Stock"));
    QCOMPARE(answers.seen[0].text, QStringLiteral("Cannot add Milk <i>fresh</i>. Only 3 units available."));
    // Product names are free text. As plain text the <i> is shown as typed; as rich text it would
    // be taken for markup and vanish from the message.
    QCOMPARE(answers.seen[0].format, Qt::PlainText);
    QCOMPARE(f.unitsInCart(milk), 1);
    QVERIFY(f.status.isEmpty());
}

void TestProductsPanel::refreshAppendsNewAndUpdatesInPlace()
{
    Fixture f;
    // Counts resets of the grid model. A reset would make the view drop its selection and current
    // card, which a quiet refresh must not do.
    QSignalSpy resets(f.panel->gridModel(), &QAbstractItemModel::modelReset);
    f.add(QStringLiteral("Apples"), QStringLiteral("Fruit"), QString(), 3);
    QVERIFY(f.t->products()->updateStock(f.idOf(QStringLiteral("Rolls")), 1));
    QVERIFY(f.refresh());
    // Apples comes last although it sorts first: a refresh appends new products so that cards do
    // not move under the user's hand. The full reload below puts it in its place.
    QCOMPARE(f.shownNames(), QStringList({"Bread", "Fabco Soap", "Milk", "Rolls", "Apples"}));
    QCOMPARE(f.cardOf(QStringLiteral("Rolls")).data(ProductGridModel::StockRole).toInt(), 1);
    QCOMPARE(resets.count(), 0);
    // The category list waits for the next full reload.
    QCOMPARE(f.panel->categoryCombo()->findText(QStringLiteral("Fruit")), -1);
    f.panel->loadProducts();
    QCOMPARE(f.shownNames().first(), QStringLiteral("Apples"));
}

void TestProductsPanel::refreshSeesEveryWriter_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("sale on this till") << "stock";
    QTest::newRow("back-office edit") << "edit";
    QTest::newRow("another till's connection") << "other";
}

// The three writers use the stock update, the full product update, and plain SQL on a second
// connection. The last bypasses this repository object entirely, so a refresh must read the
// database and cannot rely on being told of changes.
void TestProductsPanel::refreshSeesEveryWriter()
{
    QFETCH(QString, writer);
    Fixture f;
    const int bread = f.idOf(QStringLiteral("Bread"));
    if (writer == QLatin1String("stock")) {
        QVERIFY(f.t->products()->updateStock(bread, 1));
    } else if (writer == QLatin1String("edit")) {
        Product p = f.t->products()->getProductById(bread);
        p.stockQuantity = 1;
        QVERIFY(f.t->products()->updateProduct(p));
    } else {
        {
            // The inner block ends the query and the connection object before removeDatabase(),
            // which requires that nothing still uses the connection.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("otherTill"));
            other.setDatabaseName(f.t.path());
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("UPDATE products SET stock_quantity = 1 WHERE id = %1").arg(bread)));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("otherTill"));
    }
    // The write alone must leave the card at 2; this shows that the 1 found afterwards came from
    // the refresh.
    QCOMPARE(f.shownStock(QStringLiteral("Bread")), 2);
    QVERIFY(f.refresh());
    QCOMPARE(f.shownStock(QStringLiteral("Bread")), 1);
}

void TestProductsPanel::readOverlappingAGridChangeIsReadAgain()
{
    Fixture f;
    const int soap = f.idOf(QStringLiteral("Fabco Soap"));
    QSignalSpy synced(f.panel.get(), &ProductsPanel::productGridSynced);
    f.panel->syncProductGrid();
    QVERIFY(f.panel->refreshRead()->isRunning() || f.panel->refreshRead()->isFinished());
    // The read ends before a sale lowers the stock and the grid shows it.
    f.panel->refreshRead()->waitForFinished();
    QVERIFY(f.t->products()->updateStock(soap, 4));
    // Changes the grid while the old read is pending. Once wait() runs the event loop, the panel
    // must discard the 5 and read again; applying it would put back a unit already sold.
    f.panel->gridModel()->updateStock(soap, 4);
    QVERIFY(synced.wait(10000));
    QCOMPARE(f.shownStock(QStringLiteral("Fabco Soap")), 4);
    // The signal marks the end of the whole refresh, so the discarded read must not send one of
    // its own.
    QCOMPARE(synced.count(), 1);
}

void TestProductsPanel::failedReadKeepsTheCards()
{
    Fixture f;
    // With the table renamed the read fails. An empty result from a failure must not be taken for
    // an empty catalogue, which would remove the cards, and the refresh must still report its end.
    QVERIFY(f.t->executeQuery(QStringLiteral("ALTER TABLE products RENAME TO products_moved")));
    QVERIFY(f.refresh());
    QCOMPARE(f.shownNames(), QStringList({"Bread", "Fabco Soap", "Milk", "Rolls"}));
    QCOMPARE(f.panel->productStack()->currentIndex(), 0);
}

void TestProductsPanel::unchangedRefreshDoesNoVisibleWork()
{
    Fixture f;
    // Two-digit numbers, Item 00 to Item 59, make the order by name match the order by number.
    // Together with the small window below they give enough cards to scroll.
    for (int i = 0; i < 60; ++i)
        f.add(QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Bulk"), QString(), 9);
    f.panel->loadProducts();
    f.panel->resize(400, 300);
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    QListView* grid = f.panel->productGrid();
    QScrollBar* bar = grid->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const QModelIndex selected = f.cardOf(QStringLiteral("Item 30"));
    grid->setCurrentIndex(selected);
    QCoreApplication::processEvents();
    // Making a card current scrolls to it, so the position is then halved. A refresh that set the
    // current card again would move the bar, and one that rebuilt the list would send it to the
    // top; both show up against this value.
    bar->setValue(bar->value() / 2);
    QCoreApplication::processEvents();
    const int scrolled = bar->value();
    QVERIFY(scrolled > 0);

    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // Watches both models, because the proxy can filter or sort again and disturb the view even
    // when the grid model reports nothing.
    for (QAbstractItemModel* m : {static_cast<QAbstractItemModel*>(f.panel->gridModel()),
                                  static_cast<QAbstractItemModel*>(f.panel->filterProxy())}) {
        spies.emplace_back(new QSignalSpy(m, &QAbstractItemModel::modelReset));
        spies.emplace_back(new QSignalSpy(m, &QAbstractItemModel::dataChanged));
        spies.emplace_back(new QSignalSpy(m, &QAbstractItemModel::rowsInserted));
        spies.emplace_back(new QSignalSpy(m, &QAbstractItemModel::rowsRemoved));
        spies.emplace_back(new QSignalSpy(m, &QAbstractItemModel::layoutChanged));
    }
    QSignalSpy pages(f.panel->productStack(), &QStackedWidget::currentChanged);

    QVERIFY(f.refresh());
    QCoreApplication::processEvents();
    for (const auto& spy : spies)
        QCOMPARE(spy->count(), 0);
    QCOMPARE(pages.count(), 0);
    QCOMPARE(bar->value(), scrolled);
    // Holds only if the row is still at the same place, so it also shows that no card moved.
    QCOMPARE(grid->currentIndex(), selected);
    QVERIFY(grid->selectionModel()->isSelected(selected));
}

void TestProductsPanel::autoRefreshAndReset()
{
    Fixture f;
    // Loading and showing the panel must not start the timer; that takes an explicit call.
    QVERIFY(!f.panel->refreshTimer()->isActive());
    f.panel->startAutoRefresh();
    QVERIFY(f.panel->refreshTimer()->isActive());
    // The interval is in milliseconds, so 10 seconds. Only the setting is checked, without waiting
    // for a tick.
    QCOMPARE(f.panel->refreshTimer()->interval(), 10000);

    f.panel->searchEdit()->setText(QStringLiteral("zzz"));
    f.panel->categoryCombo()->setCurrentText(QStringLiteral("Dairy"));
    // The text alone hides every card, so seeing all four again needs both the text and the
    // category to be cleared.
    f.panel->resetFilters();
    QVERIFY(f.panel->searchEdit()->text().isEmpty());
    QCOMPARE(f.panel->categoryCombo()->currentIndex(), 0);
    QCOMPARE(f.shownNames().size(), 4);
    QCOMPARE(f.panel->productStack()->currentIndex(), 0);
}

// The .moc file is included at the end because the Q_OBJECT class is defined in a source file, and
// its generated code needs to see that definition.
QUORVANE_TEST_MAIN(TestProductsPanel)
#include "tst_productspanel.moc"
