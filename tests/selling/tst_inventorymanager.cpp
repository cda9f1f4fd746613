/*
 * Runs InventoryManager against a new TestDatabase in each test that needs stored data, and checks
 * how stock and reorder level become a status, what canSell answers, which signals a change raises
 * and what a restock records. The helpers write the products table straight through SQL, so the
 * manager learns of those edits only by its own reads, by refreshAfterSale or by a full check.
 * AlertLog turns the manager's signals into short texts, which lets a test compare their order as
 * well as their content. A log has to be connected before the change under test and emptied with
 * take() between steps, because its texts pile up until then.
 */
#include "app/colorscheme.h"
#include "data/database.h"
#include "data/productrepository.h"
#include "selling/barcodescan.h"
#include "selling/cartservice.h"
#include "selling/inventorymanager.h"
#include "fileconnection.h"
#include "support/rawsql.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

using RawSql::exec;

// Adds a product in category General and gives back its id, or 0 if the repository refuses it. The
// barcode is "BC-" plus the name, so names must differ within one test, and the scan test depends
// on "BC-Cola". The default reorder level of 20 is what most expected statuses are worked out
// from.
int addProduct(Database& db, const QString& name, int stock, int reorderLevel = 20)
{
    ProductRepository* repo = db.products();
    // The category is put in place before the product that names it.
    repo->ensureCategory(QStringLiteral("General"));
    Product p;
    p.name = name;
    p.category = QStringLiteral("General");
    p.costPrice = 100;
    p.stockQuantity = stock;
    p.reorderLevel = reorderLevel;
    p.barcode = QStringLiteral("BC-") + name;
    if (!repo->addProduct(p))
        return 0;
    // The insert reports only success or failure, so the new id is read back through the barcode.
    return repo->getProductByBarcode(p.barcode).id;
}

// Writes the stock behind the manager's back: no signal is raised and its cached figure stays as
// it was. A failing QVERIFY marks the test as failed but returns only from this helper, not from
// the test that called it.
void setStock(int productId, int stock)
{
    QVERIFY(exec(QStringLiteral("UPDATE products SET stock_quantity = %1 WHERE id = %2").arg(stock).arg(productId)));
}

// Runs the full check at once. The method is found by its name at run time, so renaming it shows
// up as a failed QVERIFY here and not as a compile error. The direct connection makes the call
// finish, signals included, before this returns.
void runFullCheck(InventoryManager& monitor)
{
    QVERIFY(QMetaObject::invokeMethod(&monitor, "checkAllInventoryLevels", Qt::DirectConnection));
}

// Every signal of the monitor, in order, as short texts.
class AlertLog : public QObject
{
public:
    // Using this as the context object ends the connections when the log is destroyed, so no
    // lambda runs on a dead log.
    explicit AlertLog(InventoryManager& m)
    {
        // The product id is left out of the texts. Low, critical and out carry the name instead,
        // while updated and restocked show only a quantity.
        connect(&m, &InventoryManager::inventoryUpdated, this,
                [this](int, int qty) { events << QStringLiteral("updated %1").arg(qty); });
        connect(&m, &InventoryManager::inventoryLow, this,
                [this](int, const QString& name, int qty) { events << QStringLiteral("low %1 %2").arg(name).arg(qty); });
        connect(&m, &InventoryManager::inventoryCritical, this, [this](int, const QString& name, int qty) {
            events << QStringLiteral("critical %1 %2").arg(name).arg(qty);
        });
        connect(&m, &InventoryManager::inventoryOutOfStock, this,
                [this](int, const QString& name) { events << QStringLiteral("out %1").arg(name); });
        connect(&m, &InventoryManager::inventoryRestocked, this,
                [this](int, int qty) { events << QStringLiteral("restocked %1").arg(qty); });
    }
    // Hands over what was collected since the last call and starts afresh. Two signals give
    // "updated 12, low Tea 12"; no signal gives an empty text, which compares equal to QString().
    QString take()
    {
        const QString out = events.join(QStringLiteral(", "));
        events.clear();
        return out;
    }
    // Texts in the order the signals arrived, kept until take() clears them.
    QStringList events;
};

} // namespace

// QtTest calls the private slots in the order they are declared. A slot ending in _data fills the
// rows for the slot of the same name, which then runs once for each row.
class TestInventoryManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void statusBounds_data();
    void statusBounds();
    void statusTextAndColour_data();
    void statusTextAndColour();
    void coloursFollowTheTheme();
    void canSell_data();
    void canSell();
    void canSellAnswersFromTheStoredStock();
    void refusalFollowsAnotherConnectionsStock_data();
    void refusalFollowsAnotherConnectionsStock();
    void unknownProductIsCachedAsOut();
    void alertsOnlyWhenStatusChanges_data();
    void alertsOnlyWhenStatusChanges();
    void fullCheckFollowsTheCatalogue();
    void restockKeepsDateAndSupplier();
    void restockFailureChangesNothing();
    void lowAndCriticalLists();
    void reorderLevelChange();
};

// Runs before each test and before each data row. Status colours depend on the current theme and
// coloursFollowTheTheme leaves it dark, so without this reset the light colours expected elsewhere
// would depend on the order of the tests.
void TestInventoryManager::init()
{
    TestEnv::clearSettings();
    ThemeManager::instance()->setTheme(AppTheme::Light);
}

// The rows fit a critical bound of one fifth of the reorder level, rounded down but at least 1:
// level 99 gives 19, level 10 gives 2 and level 1 gives 1. Above that bound stock is low up to and
// including the level itself. Stock of 0 or less is out whatever the level, and a level of 0 or
// less leaves positive stock healthy.
void TestInventoryManager::statusBounds_data()
{
    QTest::addColumn<int>("stock");
    QTest::addColumn<int>("reorderLevel");
    QTest::addColumn<InventoryStatus>("status");

    const struct {
        int stock, level;
        InventoryStatus status;
    } cases[] = {
        {0, 20, InventoryStatus::OutOfStock}, {-3, 0, InventoryStatus::OutOfStock}, {5, 0, InventoryStatus::Healthy},
        {1, 20, InventoryStatus::Critical},   {4, 20, InventoryStatus::Critical},   {5, 20, InventoryStatus::LowStock},
        {20, 20, InventoryStatus::LowStock},  {21, 20, InventoryStatus::Healthy},   {1, 9, InventoryStatus::Critical},
        {2, 9, InventoryStatus::LowStock},    {9, 9, InventoryStatus::LowStock},    {10, 9, InventoryStatus::Healthy},
        {2, 10, InventoryStatus::Critical},   {3, 10, InventoryStatus::LowStock},   {1, 1, InventoryStatus::Critical},
        {2, 1, InventoryStatus::Healthy},     {3, -5, InventoryStatus::Healthy},    {19, 99, InventoryStatus::Critical},
        {20, 99, InventoryStatus::LowStock},
    };
    // The row name is built from the two inputs, so each pair should be listed only once to keep a
    // failure easy to place.
    for (const auto& c : cases)
        QTest::addRow("stock %d, level %d", c.stock, c.level) << c.stock << c.level << c.status;
}

void TestInventoryManager::statusBounds()
{
    QFETCH(int, stock);
    QFETCH(int, reorderLevel);
    QFETCH(InventoryStatus, status);
    // calculateStatus is static and works from the two numbers alone, so no database is needed.
    QCOMPARE(InventoryManager::calculateStatus(stock, reorderLevel), status);
}

// The status travels as an int so that 7 and -1, which match no enum value, can be tried as well.
// The rows also fix the numbering: 0 healthy, 1 low, 2 critical, 3 out.
void TestInventoryManager::statusTextAndColour_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lightColour");

    // The out and unknown colours are compared with the colour scheme itself; the other three are
    // written out because they are expected as exact values.
    const ColorScheme light = colorSchemeFor(AppTheme::Light);
    QTest::newRow("healthy") << 0 << "Healthy" << "#43705f";
    QTest::newRow("low") << 1 << "Low Stock" << "#8a5f06";
    QTest::newRow("critical") << 2 << "Critical" << "#922b21";
    QTest::newRow("out") << 3 << "Out of Stock" << light.stockOut;
    QTest::newRow("unknown") << 7 << "Unknown" << light.info;
    QTest::newRow("negative") << -1 << "Unknown" << light.info;
}

void TestInventoryManager::statusTextAndColour()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(QString, lightColour);
    QCOMPARE(InventoryManager::getStatusText(static_cast<InventoryStatus>(status)), text);
    QCOMPARE(InventoryManager::getStatusColor(static_cast<InventoryStatus>(status)), lightColour);
}

// init() has just set the light theme, so a colour remembered from before the switch would fail:
// healthy is #43705f in light and #3f7d6b in dark.
void TestInventoryManager::coloursFollowTheTheme()
{
    ThemeManager::instance()->setTheme(AppTheme::Dark);
    QCOMPARE(InventoryManager::getStatusColor(InventoryStatus::Healthy), QStringLiteral("#3f7d6b"));
    QCOMPARE(InventoryManager::getStatusColor(InventoryStatus::LowStock), QStringLiteral("#96660d"));
    QCOMPARE(InventoryManager::getStatusColor(InventoryStatus::Critical), QStringLiteral("#c0392b"));
    QCOMPARE(InventoryManager::getStatusColor(InventoryStatus::OutOfStock), colorSchemeFor(AppTheme::Dark).stockOut);
}

void TestInventoryManager::canSell_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<bool>("sellable");

    QTest::newRow("all three units") << true << 3 << true;
    QTest::newRow("one more than stock") << true << 4 << false;
    QTest::newRow("unknown product, one unit") << false << 1 << false;
    // An unknown product counts as stock 0, and asking for 0 units of it does not exceed that, so
    // the answer is yes.
    QTest::newRow("unknown product, nothing") << false << 0 << true;
}

void TestInventoryManager::canSell()
{
    QFETCH(bool, known);
    QFETCH(int, quantity);
    QFETCH(bool, sellable);

    TestDatabase t;
    const int id = addProduct(t.db(), QStringLiteral("Cola"), 3);
    InventoryManager monitor(t.db());
    // Only one product is added here, so an id 100 higher stands for one that does not exist.
    QCOMPARE(monitor.canSell(known ? id : id + 100, quantity), sellable);
}

void TestInventoryManager::canSellAnswersFromTheStoredStock()
{
    TestDatabase t;
    const int id = addProduct(t.db(), QStringLiteral("Cola"), 3);
    InventoryManager monitor(t.db());
    // This read makes the manager hold the figure 3 before the table changes underneath it.
    QCOMPARE(monitor.getInventoryInfo(id).currentStock, 3);
    // Edits made elsewhere, before the next full check.
    setStock(id, 10);
    // Five units exceed the 3 read earlier, so only a fresh look at the table can allow them.
    QVERIFY(monitor.canSell(id, 5));
    // canSell also renews the cached entry, so the figure shown agrees with the answer just given.
    QCOMPARE(monitor.getInventoryInfo(id).currentStock, 10);
    setStock(id, 1);
    QVERIFY(!monitor.canSell(id, 2));
    QCOMPARE(monitor.getInventoryInfo(id).currentStock, 1);
    // One unit at reorder level 20 is within the critical bound of 4, so the status was worked out
    // again along with the stock.
    QCOMPARE(monitor.getInventoryInfo(id).status, InventoryStatus::Critical);
}

// The same story is told through both ways into the cart, so that neither can answer from an older
// figure than the other.
void TestInventoryManager::refusalFollowsAnotherConnectionsStock_data()
{
    QTest::addColumn<bool>("byScan");
    QTest::newRow("add to cart (canSell)") << false;
    QTest::newRow("scan to cart") << true;
}

void TestInventoryManager::refusalFollowsAnotherConnectionsStock()
{
    QFETCH(bool, byScan);
    TestDatabase t;
    const int id = addProduct(t.db(), QStringLiteral("Cola"), 5);
    InventoryManager monitor(t.db());
    CartService carts;
    // Reduces both ways to one yes or no. For a scan only Added counts as yes; any other result is
    // a refusal.
    const auto sellsOne = [&] {
        return byScan ? addBarcodeToCart(QStringLiteral("BC-Cola"), t.db(), monitor, carts).status
                == BarcodeAddResult::Added
                      : monitor.canSell(id, 1);
    };
    // The till has asked once, so its reads are prepared and cached.
    QVERIFY(sellsOne());

    // Another till (or the back office) on the same file sells the last units.
    FileConnection other(t.path(), QStringLiteral("otherTill"));
    QVERIFY(other.isOpen());
    QSqlQuery q(other.db());
    // This goes through a connection the manager does not know, so it gets no notice of the
    // change.
    QVERIFY(q.exec(QStringLiteral("UPDATE products SET stock_quantity = 0 WHERE id = %1").arg(id)));
    QVERIFY(!sellsOne());
    // The refusal agrees with the stock the till shows.
    QCOMPARE(monitor.getInventoryInfo(id).currentStock, 0);
    QCOMPARE(monitor.getInventoryInfo(id).status, InventoryStatus::OutOfStock);

    // Stock coming back has to be noticed as promptly as stock running out. Two units at level 20
    // give critical.
    QVERIFY(q.exec(QStringLiteral("UPDATE products SET stock_quantity = 2 WHERE id = %1").arg(id)));
    QVERIFY(sellsOne());
    QCOMPARE(monitor.getInventoryInfo(id).currentStock, 2);
    QCOMPARE(monitor.getInventoryInfo(id).status, InventoryStatus::Critical);
}

// A lookup that finds nothing returns a filled-in entry, not an error: the id asked for, no name,
// stock 0, reorder level 20 and a maximum of 100.
void TestInventoryManager::unknownProductIsCachedAsOut()
{
    TestDatabase t;
    const int hidden = addProduct(t.db(), QStringLiteral("Retired"), 8);
    // deleteProduct retires the product but keeps its row, as the later lookup of name and stock
    // shows.
    QVERIFY(t->products()->deleteProduct(hidden));
    InventoryManager monitor(t.db());
    AlertLog log(monitor);

    const InventoryInfo unknown = monitor.getInventoryInfo(555);
    QCOMPARE(unknown.productId, 555);
    QVERIFY(unknown.productName.isEmpty());
    QCOMPARE(unknown.currentStock, 0);
    QCOMPARE(unknown.reorderLevel, 20);
    QCOMPARE(unknown.maxStock, 100);
    QCOMPARE(unknown.status, InventoryStatus::OutOfStock);

    // Inactive products are not loaded up front but are found on a miss.
    const InventoryInfo retired = monitor.getInventoryInfo(hidden);
    QCOMPARE(retired.productName, QStringLiteral("Retired"));
    QCOMPARE(retired.currentStock, 8);

    monitor.refreshAfterSale(556);
    // The log has been listening since before the lookups, so this covers them too: neither a miss
    // nor a refresh of an unknown id raises a signal.
    QCOMPARE(log.take(), QString());
    QCOMPARE(InventoryInfo().status, InventoryStatus::OutOfStock);
    // A default-built entry is out of stock too, but its maximum is 0 where a failed lookup
    // reports 100.
    QCOMPARE(InventoryInfo().maxStock, 0);
}

// Each row pairs its steps with one expected text per step, empty where the step must stay silent.
// In "sale N" and "check N" the number is the stock afterwards, not a quantity sold, whereas
// "restock N" adds N to what is there.
void TestInventoryManager::alertsOnlyWhenStatusChanges_data()
{
    QTest::addColumn<int>("reorderLevel");
    QTest::addColumn<QStringList>("steps");    // "sale N", "check N" (stock set to N first), "restock N"
    QTest::addColumn<QStringList>("expected"); // the signals of each step

    QTest::newRow("sale leaves it low") << 20 << QStringList{"sale 12"} << QStringList{"updated 12, low Tea 12"};
    QTest::newRow("sale leaves it healthy") << 20 << QStringList{"sale 30"} << QStringList{"updated 30"};
    QTest::newRow("sale empties it") << 20 << QStringList{"sale 0"} << QStringList{"updated 0, out Tea"};
    // Going from 100 to 12 crosses into low and alerts. At 10 and 9 the status is still low, so
    // the sale reports only its new figure and the checks report nothing.
    QTest::newRow("staying low alerts once")
        << 20 << QStringList{"sale 12", "sale 10", "check 10", "check 9"}
        << QStringList{"updated 12, low Tea 12", "updated 10", "", ""};
    QTest::newRow("falling through every status")
        << 20 << QStringList{"sale 15", "sale 4", "sale 0"}
        << QStringList{"updated 15, low Tea 15", "updated 4, critical Tea 4", "updated 0, out Tea"};
    // The check at 50 is silent but still records healthy, which is why 8 counts as a new fall
    // into low.
    QTest::newRow("healthy again, then low again")
        << 20 << QStringList{"sale 5", "check 50", "check 8"} << QStringList{"updated 5, low Tea 5", "", "low Tea 8"};
    QTest::newRow("full checks announce an empty shelf once")
        << 20 << QStringList{"check 0", "check 0", "check 0"} << QStringList{"out Tea", "", ""};
    // A change for the better alerts too as long as the new status is one that warns: 2 is
    // critical, 12 is low, 3 is critical again.
    QTest::newRow("critical back to low")
        << 20 << QStringList{"check 2", "check 12", "check 3"} << QStringList{"critical Tea 2", "low Tea 12", "critical Tea 3"};
    QTest::newRow("restock raises no alert")
        << 20 << QStringList{"sale 3", "restock 50", "check 53"} << QStringList{"updated 3, critical Tea 3", "restocked 50", ""};
    // Restocking 1 unit onto 0 gives critical, yet only the restock is announced. The new status
    // is remembered all the same, so falling back to 0 alerts again.
    QTest::newRow("restocked, emptied again")
        << 20 << QStringList{"sale 0", "restock 1", "sale 0"}
        << QStringList{"updated 0, out Tea", "restocked 1", "updated 0, out Tea"};
    QTest::newRow("restocked, low again")
        << 20 << QStringList{"sale 12", "restock 50", "sale 15"}
        << QStringList{"updated 12, low Tea 12", "restocked 50", "updated 15, low Tea 15"};
    // With level 0 any stock above 0 is healthy, so 3 and 1 raise no warning.
    QTest::newRow("no reorder level never warns")
        << 0 << QStringList{"check 3", "sale 1"} << QStringList{"", "updated 1"};
}

void TestInventoryManager::alertsOnlyWhenStatusChanges()
{
    QFETCH(int, reorderLevel);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);

    TestDatabase t;
    const int id = addProduct(t.db(), QStringLiteral("Tea"), 100, reorderLevel);
    // A second product that no step touches: if a full check alerted for it, its name would turn
    // up in the log.
    addProduct(t.db(), QStringLiteral("Plenty"), 500);
    InventoryManager monitor(t.db());
    AlertLog log(monitor);
    QCOMPARE(log.take(), QString()); // nothing while being built

    QStringList got;
    for (const QString& step : steps) {
        const QStringList parts = step.split(QLatin1Char(' '));
        const int n = parts.at(1).toInt();
        if (parts.at(0) == QLatin1String("restock")) {
            QVERIFY(monitor.restockProduct(id, n, QStringLiteral("Main Supplier")));
        } else {
            // A sale stores the new stock first and tells the manager afterwards, so the table is
            // written before refreshAfterSale reads it.
            setStock(id, n);
            if (parts.at(0) == QLatin1String("sale"))
                monitor.refreshAfterSale(id);
            else
                runFullCheck(monitor);
        }
        // Emptying the log after each step ties every signal to the step that raised it.
        got << log.take();
    }
    QCOMPARE(got, expected);
}

void TestInventoryManager::fullCheckFollowsTheCatalogue()
{
    TestDatabase t;
    const int cola = addProduct(t.db(), QStringLiteral("Cola"), 30);
    const int tea = addProduct(t.db(), QStringLiteral("Tea"), 30);
    const int rice = addProduct(t.db(), QStringLiteral("Rice"), 30);
    InventoryManager monitor(t.db());
    AlertLog log(monitor);
    // Gives Tea a restock date and supplier, which the full checks below are expected to drop. Its
    // own signal is thrown away by the take() that follows.
    QVERIFY(monitor.restockProduct(tea, 5, QStringLiteral("Main Supplier")));
    log.take();

    // Changes made behind the monitor's back, seen at the next full check.
    QVERIFY(exec(QStringLiteral("UPDATE products SET name = 'Cola Zero', stock_quantity = 12 WHERE id = %1").arg(cola)));
    QVERIFY(t->products()->ensureCategory(QStringLiteral("Grains")));
    QVERIFY(exec(QStringLiteral("UPDATE products SET category = 'Grains', stock_quantity = 0 WHERE id = %1").arg(rice)));
    const int milk = addProduct(t.db(), QStringLiteral("Milk"), 3);
    // Raises the first three alerts: Cola Zero low at 12, Rice out at 0, and Milk critical at 3
    // although it was added after the manager was built.
    runFullCheck(monitor);
    // A product retired between two others.
    const int bread = addProduct(t.db(), QStringLiteral("Bread"), 0);
    // Bread's id lies between those of Milk and Soap, so retiring it shows that the products
    // around it keep their own figures.
    const int soap = addProduct(t.db(), QStringLiteral("Soap"), 15);
    runFullCheck(monitor);
    QVERIFY(t->products()->deleteProduct(bread));
    QVERIFY(exec(QStringLiteral("UPDATE products SET stock_quantity = 14 WHERE id = %1").arg(soap)));
    // Soap went from 15 to 14 and is still low, and Bread is gone, so this check adds nothing to
    // the log.
    runFullCheck(monitor);
    QCOMPARE(monitor.getInventoryInfo(soap).currentStock, 14);
    QCOMPARE(monitor.getInventoryInfo(soap).productName, QStringLiteral("Soap"));

    const InventoryInfo renamed = monitor.getInventoryInfo(cola);
    QCOMPARE(renamed.productName, QStringLiteral("Cola Zero"));
    QCOMPARE(renamed.currentStock, 12);
    QCOMPARE(renamed.status, InventoryStatus::LowStock);
    const InventoryInfo restocked = monitor.getInventoryInfo(tea);
    QCOMPARE(restocked.currentStock, 35);
    // The stock of 35 comes from the table and survives, but date and supplier are held only by
    // the manager until the next full check.
    QVERIFY(restocked.lastRestockDate.isEmpty());
    QVERIFY(restocked.restockSupplier.isEmpty());
    QCOMPARE(restocked.maxStock, 100);
    QCOMPARE(monitor.getInventoryInfo(rice).category, QStringLiteral("Grains"));
    QCOMPARE(monitor.getInventoryInfo(milk).currentStock, 3);
    // Alerts in ascending id, each product once for its new status.
    QCOMPARE(log.take(), QStringLiteral("low Cola Zero 12, out Rice, critical Milk 3, out Bread, low Soap 15"));
    // Nothing changed since the last check, so repeating it must be silent.
    runFullCheck(monitor);
    QCOMPARE(log.take(), QString());
}

void TestInventoryManager::restockKeepsDateAndSupplier()
{
    TestDatabase t;
    const int id = addProduct(t.db(), QStringLiteral("Sugar"), 4);
    InventoryManager monitor(t.db());
    AlertLog log(monitor);

    QVERIFY(monitor.restockProduct(id, 50, QStringLiteral("Main Supplier")));
    // From 4 to 54 the status moves from critical to healthy, and the restock is still the only
    // signal.
    QCOMPARE(log.take(), QStringLiteral("restocked 50"));
    InventoryInfo info = monitor.getInventoryInfo(id);
    QCOMPARE(info.currentStock, 54);
    QCOMPARE(info.status, InventoryStatus::Healthy);
    QCOMPARE(info.lastRestockDate, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(info.restockSupplier, QStringLiteral("Main Supplier"));
    // The table must hold the same 54 as the manager, not just its cached entry.
    QCOMPARE(t->products()->getStock(id), 54);
    // The restock writes its movement row with the stock.
    const QList<Database::StockAdjustment> moves = t->products()->getStockHistory(id, 10);
    // A single row also shows that adding the product with 4 units wrote no movement.
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves[0].oldQty, 4);
    QCOMPARE(moves[0].newQty, 54);
    QCOMPARE(moves[0].changeQty, 50);
    QCOMPARE(moves[0].reason, QStringLiteral("Restock from Main Supplier"));

    runFullCheck(monitor);
    info = monitor.getInventoryInfo(id);
    QVERIFY(info.lastRestockDate.isEmpty());
    QVERIFY(info.restockSupplier.isEmpty());

    // An id without a product, or nothing to add, restocks nothing.
    QVERIFY(!monitor.restockProduct(9999, 5, QStringLiteral("Nobody")));
    // A quantity of 0 is refused before anything is written, so there is no signal and the stock
    // stays at 54.
    QVERIFY(!monitor.restockProduct(id, 0, QStringLiteral("Nobody")));
    QCOMPARE(log.take(), QString());
    QCOMPARE(t->products()->getStock(id), 54);
}

void TestInventoryManager::restockFailureChangesNothing()
{
    TestDatabase t;
    const int id = addProduct(t.db(), QStringLiteral("Salt"), 4);
    InventoryManager monitor(t.db());
    AlertLog log(monitor);
    // From here on SQLite aborts every UPDATE of products, so the restock's own write fails. The
    // trigger comes last because earlier setup may need to write.
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER frozen BEFORE UPDATE ON products BEGIN SELECT RAISE(ABORT, 'no'); END")));
    QVERIFY(!monitor.restockProduct(id, 10, QStringLiteral("Main Supplier")));
    QCOMPARE(log.take(), QString());
    // The cached entry may change only once the write has succeeded; otherwise the till would show
    // 14 units that were not stored.
    QCOMPARE(monitor.getInventoryInfo(id).currentStock, 4);
    QVERIFY(monitor.getInventoryInfo(id).restockSupplier.isEmpty());
}

void TestInventoryManager::lowAndCriticalLists()
{
    TestDatabase t;
    const int beans = addProduct(t.db(), QStringLiteral("Beans"), 3);  // critical
    addProduct(t.db(), QStringLiteral("Apples"), 15);                   // low
    addProduct(t.db(), QStringLiteral("Corn"), 0);                      // out: critical
    addProduct(t.db(), QStringLiteral("Dates"), 3, 0);                  // no reorder level: neither
    addProduct(t.db(), QStringLiteral("Eggs"), 50);                     // healthy
    addProduct(t.db(), QStringLiteral("Figs"), 2, 9);                   // low at level 9
    const int grapes = addProduct(t.db(), QStringLiteral("Grapes"), 1); // critical
    InventoryManager monitor(t.db());

    auto names = [](const QList<InventoryInfo>& items) {
        QStringList out;
        for (const InventoryInfo& i : items)
            out << i.productName;
        return out;
    };
    // The critical list includes products that are out of stock, so Corn at 0 belongs here and not
    // in a list of its own.
    QCOMPARE(names(monitor.getCriticalStockItems()), (QStringList{"Beans", "Corn", "Grapes"}));
    QCOMPARE(names(monitor.getLowStockItems()), (QStringList{"Apples", "Figs"}));

    // Selection and figures both come from the table as read now (a refund
    // or a stock count may have written it), never an older cached figure.
    setStock(grapes, 12);
    // At 40 Beans is above its level of 20 and leaves both lists, while Grapes at 12 moves from
    // critical to low.
    setStock(beans, 40);
    const QList<InventoryInfo> low = monitor.getLowStockItems();
    QCOMPARE(names(low), (QStringList{"Apples", "Figs", "Grapes"}));
    QCOMPARE(low.last().currentStock, 12);
    // Asking for the list also brings the cached entry up to date.
    QCOMPARE(monitor.getInventoryInfo(grapes).currentStock, 12);
    QCOMPARE(names(monitor.getCriticalStockItems()), QStringList{"Corn"});
}

// Five units at level 20 are low. A level of -4 is accepted but stored as 0, and with no level the
// same five units are healthy without any change of stock.
void TestInventoryManager::reorderLevelChange()
{
    TestDatabase t;
    const int id = addProduct(t.db(), QStringLiteral("Oil"), 5);
    InventoryManager monitor(t.db());
    QCOMPARE(monitor.getInventoryInfo(id).status, InventoryStatus::LowStock);
    QVERIFY(monitor.setReorderLevel(id, -4));
    QCOMPARE(t->products()->getProductById(id).reorderLevel, 0);
    QCOMPARE(monitor.getInventoryInfo(id).reorderLevel, 0);
    QCOMPARE(monitor.getInventoryInfo(id).status, InventoryStatus::Healthy);
}

// The class carries Q_OBJECT inside a .cpp, so the .moc include after this line must stay: it
// supplies the meta-object through which QtTest finds the slots.
QUORVANE_TEST_MAIN(TestInventoryManager)
#include "tst_inventorymanager.moc"
