/*
 * Runs checkouts against a test database and checks what a sale leaves behind: stored rows, stock,
 * points, the ledger entry, the activity log, the receipt and the hook call. Each test builds a
 * Till, adds products, takes a CheckoutService from it and passes finalizeSale a cart with the
 * totals from computeCartTotals. The outcome is then read back through the repositories, the
 * Ledger, activityRows and signal spies. Plain queries here run on Qt's default connection and
 * logging goes through the process-wide user manager, so the Till has to stay alive for the whole
 * test. Amounts are whole hundredths, so 10000 means 100.00.
 */
#include "access/moneyformat.h"
#include "access/passwordhasher.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "data/customerrepository.h"
#include "data/database.h"
#include "data/ledger.h"
#include "data/productrepository.h"
#include "data/salerepository.h"
#include "output/receiptprinter.h"
#include "selling/barcodescan.h"
#include "selling/cartservice.h"
#include "selling/carttotals.h"
#include "selling/checkoutservice.h"
#include "selling/inventorymanager.h"
#include "support/rawsql.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

using RawSql::exec;
using RawSql::scalar;

// Till hashes this for the stored user and also signs in with it, so both uses must stay the same
// text.
const QString kPassword = QStringLiteral("Till-pass1");

// One activity log entry reduced to the two texts the tests compare. The defaulted equality lets
// QCOMPARE work on whole lists of rows.
struct ActivityRow
{
    QString action;
    QString details;
    bool operator==(const ActivityRow&) const = default;
};

// QTest finds this overload through the argument's namespace and prints the row when a comparison
// fails. The returned buffer is heap allocated and is freed by QTest, not by the caller.
char* toString(const ActivityRow& row)
{
    return QTest::toString(row.action + QStringLiteral(" | ") + row.details);
}

// Rows come back in the order they were written. Login rows are left out so that the sign-in done
// by Till cannot disturb tests that expect an exact list.
QList<ActivityRow> activityRows()
{
    QList<ActivityRow> rows;
    // Constructing the query with its text runs it at once, so the loop can start directly with
    // next().
    QSqlQuery q(QStringLiteral("SELECT action, details FROM user_activity_log WHERE action <> 'Login' ORDER BY id"));
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString()});
    return rows;
}

// A table name cannot be bound as a query value, so it is joined into the statement. Callers pass
// literal names.
int countOf(const QString& table)
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

BusinessSettings vatAt16()
{
    BusinessSettings s;
    s.taxEnabled = true;
    s.taxRate = 0.16;
    return s;
}

// A shop with a signed-in cashier, a customer and a few products. The
// process-wide user manager is signed out before the file goes away.
struct Till
{
    // Must stay the first member: the inventory manager is built from its connection, and members
    // are destroyed in reverse order, so the database outlives everything that uses it.
    TestDatabase t;
    InventoryManager inventory{t.db()};
    CartService carts;
    ReceiptPrinter printer;
    // Passed to finalizeSale when a sale belongs to this customer. Walk-in sales pass 0 instead.
    int customerId = 0;

    Till()
    {
        // Static, so the password is hashed once for the whole run instead of once for each Till.
        static const QString hash = PasswordHasher::hash(kPassword);
        QSqlQuery q;
        q.prepare(QStringLiteral("INSERT INTO users (username, password_hash, full_name, email, role, is_active, "
                                 "created_by) VALUES ('amina', ?, 'Amina Otieno', 'amina@shop.example', 'Cashier', "
                                 "1, 'test')"));
        q.addBindValue(hash);
        q.exec();
        // The user row has to be stored before this call, because the sign-in is for that user.
        UserManager::instance()->login(QStringLiteral("amina"), kPassword);

        Customer c;
        c.name = QStringLiteral("Wanjiku");
        c.phone = QStringLiteral("0712345678");
        t->customers()->addCustomer(c);
        // The id is read back by phone number, which identifies the one customer in this database.
        customerId = t->customers()->getCustomerByPhone(c.phone).id;
    }
    // A destructor body runs before the members are destroyed, so the sign-out happens while the
    // database member still exists.
    ~Till() { UserManager::instance()->logout(); }

    // Stores a product and returns its id, found again by barcode, so each product in one Till
    // needs its own barcode. The rate is in basis points: 800 is 8 %. Several tests pass -1, which
    // is also the default of lineOf.
    int addProduct(const QString& name, const QString& barcode, Money price, Money cost, int stock, int rateBp)
    {
        ProductRepository* repo = t->products();
        // The product names this category, so it is made sure of before the product is added.
        // Later products of the same Till ask for it again.
        repo->ensureCategory(QStringLiteral("Grocery"));
        Product p;
        p.name = name;
        p.category = QStringLiteral("Grocery");
        p.price = price;
        p.costPrice = cost;
        // The margin is derived from the same price and cost that are stored, which keeps the
        // three values consistent.
        p.profitMargin = marginForPrice(price, cost);
        p.stockQuantity = stock;
        p.barcode = barcode;
        p.taxRateBp = rateBp;
        repo->addProduct(p);
        return repo->getProductByBarcode(barcode).id;
    }

    // Reads the stored product through the repository. The inventory manager's own figure comes
    // from getInventoryInfo, and the tests check the two separately.
    int stockOf(int productId) { return t->products()->getProductById(productId).stockQuantity; }

    // The user name ends up in the stored sale's cashier field and the full name on the receipt.
    // The log function captures nothing and writes through the process-wide user manager, which is
    // where the rows seen by activityRows come from.
    OperatorContext cashier() const
    {
        return {QStringLiteral("amina"), QStringLiteral("Amina Otieno"),
                [](const QString& action, const QString& details) {
                    UserManager::instance()->logUserAction(action, details);
                }};
    }

    // The service receives pointers to this Till's inventory and printer, so the Till must outlive
    // it. Declaring the Till first in a test ensures that, as locals are destroyed in reverse
    // order. Without a printer a null pointer is passed.
    std::unique_ptr<CheckoutService> checkout(bool withPrinter)
    {
        return std::make_unique<CheckoutService>(t.db(), &inventory, withPrinter ? &printer : nullptr, cashier());
    }
};

// The line carries its own name, price, cost and rate instead of reading them from the product. A
// test can therefore sell a product that does not exist, or use a rate that differs from the
// stored one.
CartItem lineOf(int productId, const QString& name, Money price, int quantity, Money cost = 0, int rateBp = -1)
{
    CartItem item;
    item.productId = productId;
    item.productName = name;
    item.price = price;
    item.costPrice = cost;
    item.quantity = quantity;
    item.taxRateBp = rateBp;
    return item;
}

// Builds the cart directly instead of through CartService, so a test can hold cases such as no
// lines, an unknown product or the same product on two lines. No discount is set.
Cart cartOf(const QList<CartItem>& items)
{
    Cart cart;
    cart.id = 1;
    cart.items = items;
    return cart;
}

// A walk-in cash sale paid exactly, with no tenders listed.
SaleResult sellForCash(const CheckoutService& checkout, const Cart& cart, const BusinessSettings& settings = {},
                       const QString& reference = QString(), const QString& method = QStringLiteral("Cash"))
{
    const CartTotals totals = computeCartTotals(cart.taxInputs(), cart.discount, settings);
    // After the amount paid come the change, the customer and the store credit used, all 0, then
    // an empty tender list and an empty terminal id and name. Loyalty points are left at the
    // parameter's default.
    return checkout.finalizeSale(cart, totals, method, reference, totals.total, 0, 0, 0, {}, QString(), QString());
}

// Net debit per account of a sale's journal entry and its two sides; no
// entry gives all zero.
struct EntrySums
{
    // Keyed by account code. A positive value is a net debit and a negative one a net credit, so
    // money received shows as positive and tax owed as negative.
    QMap<QString, Money> net;
    Money debit = 0;
    Money credit = 0;
};

// The entry is looked up by its source type and the text "Sale #" followed by the id. Every test
// that reads a sale's journal relies on that same wording.
EntrySums sumsOfSaleEntry(int saleId)
{
    EntrySums sums;
    Ledger ledger;
    for (const GLLine& l :
         ledger.entryLines(ledger.findEntry(QStringLiteral("sale"), QStringLiteral("Sale #%1").arg(saleId)))) {
        // Several lines may hit one account, so they are added up: a debit of 6000 and a credit of
        // 1000 on one account would give 5000.
        sums.net[l.account] += l.debit - l.credit;
        sums.debit += l.debit;
        sums.credit += l.credit;
    }
    return sums;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for its namesake. The class is defined in a source file, so its moc output is included at the
// end.
class TestCheckoutService : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row, so settings written by one
    // run do not reach the next.
    void init() { TestEnv::clearSettings(); }

    void paidCartBecomesARecordedSale();
    void stepsAfterTheCommitRunInOrder();
    void failedPostingKeepsTheSale();
    void failedStoreChangesNothing_data();
    void failedStoreChangesNothing();
    void logNamesMethodAndReference_data();
    void logNamesMethodAndReference();
    void withoutTendersTheMethodTakesWhatCreditLeaves();
    void nothingToPostSkipsTheLedger();
    void eachProductRefreshedOnce();
    void terminalSalesAreMarkedForTheHub_data();
    void terminalSalesAreMarkedForTheHub();
    void terminalMarkCommitsWithTheSale();
    void emptiedLogFunctionIsNotCalled();
    void redeemedPointsLeaveWithTheSale();
    void pointsArePostedAsNoMoneyTaken_data();
    void pointsArePostedAsNoMoneyTaken();
    void journalBooksWhatHappened_data();
    void journalBooksWhatHappened();
};

// Follows one sale from barcode scans to the printed receipt, with three different tax rates, a
// discount, two tenders and change, so that each later record can be compared with the same cart
// and totals.
void TestCheckoutService::paidCartBecomesARecordedSale()
{
    Till till;
    const int soda = till.addProduct(QStringLiteral("Soda"), QStringLiteral("6001"), 10000, 6000, 10, -1);
    const int bread = till.addProduct(QStringLiteral("Bread"), QStringLiteral("6002"), 5000, 3000, 30, 0);
    const int milk = till.addProduct(QStringLiteral("Milk"), QStringLiteral("6003"), 8000, 5000, 2, 800);
    // Milk starts with a stock of 2 and both are sold, so it is the one product expected to raise
    // this signal.
    QSignalSpy outOfStock(&till.inventory, &InventoryManager::inventoryOutOfStock);

    // Two scans of soda, a card click for bread, two scans of milk.
    for (const QString& code : {QStringLiteral("6001"), QStringLiteral(" 6001 "), QStringLiteral("6003"),
                                QStringLiteral("6003")})
        QCOMPARE(addBarcodeToCart(code, till.t.db(), till.inventory, till.carts).status, int(BarcodeAddResult::Added));
    till.carts.addItem(lineOf(bread, QStringLiteral("Bread"), 5000, 1, 3000, 0));
    till.carts.setDiscount(1000, QStringLiteral("Regular customer"));
    const Cart cart = *till.carts.current();
    // Five additions give three lines: the two soda scans merge, although one code has blanks
    // around it, and so do the two milk scans.
    QCOMPARE(cart.items.size(), 3);

    const CartTotals totals = computeCartTotals(cart.taxInputs(), cart.discount, vatAt16());
    // 2 x 10000 for soda, 5000 for bread and 2 x 8000 for milk make 41000, before discount and
    // tax.
    QCOMPARE(totals.subtotal, Money(41000));
    // The line rates -1, 0 and 800 each get a tax line of their own, including the zero rate.
    QCOMPARE(totals.taxes.size(), 3);

    // Split tender: 200.00 on card, the rest in cash from a larger note.
    const Money cardPart = 20000;
    const Money cashPart = totals.total - cardPart;
    // The tenders add up to the bill exactly. The extra 12.34 is part of the amount paid and is
    // handed back as change, so paid minus change equals the total.
    const Money cashGiven = cashPart + 1234;
    const QList<SalePayment> payments{{QStringLiteral("Card"), cardPart, QStringLiteral("CARD-778")},
                                      {QStringLiteral("Cash"), cashPart, QString()}};
    const Money paid = cardPart + cashGiven;
    const Money change = 1234;

    auto checkout = till.checkout(true);
    QList<int> hooked;
    checkout->saleRecordedHook = [&hooked](int id) { hooked << id; };
    const SaleResult r = checkout->finalizeSale(cart, totals, QStringLiteral("Cash + Card"),
                                                QStringLiteral("CARD-778"), paid, change, till.customerId, 0,
                                                payments, QString(), QString());
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(r.saleId > 0);
    QVERIFY(r.error.isEmpty());
    // Comparing the whole list shows that the hook ran exactly once and received the id of the
    // stored sale.
    QCOMPARE(hooked, QList<int>{r.saleId});

    // The sale and its lines, tax split and tenders.
    SaleRepository* sales = till.t->sales();
    const Sale sale = sales->getSaleById(r.saleId);
    QCOMPARE(sale.subtotal, totals.subtotal);
    QCOMPARE(sale.tax, totals.tax);
    QCOMPARE(sale.discount, totals.discount);
    QCOMPARE(sale.total, totals.total);
    QCOMPARE(sale.paymentMethod, QStringLiteral("Cash + Card"));
    QCOMPARE(sale.amountPaid, paid);
    QCOMPARE(sale.changeDue, change);
    QCOMPARE(sale.cashier, QStringLiteral("amina"));
    const QList<SaleItem> items = sales->getSaleItems(r.saleId);
    QCOMPARE(items.size(), cart.items.size());
    // Lines are compared by position, so the sale has to keep them in cart order. The price, cost
    // and rate stored are those of the cart line at the time of the sale.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const CartItem& line = cart.items.at(i);
        QCOMPARE(items.at(i).productId, line.productId);
        QCOMPARE(items.at(i).quantity, line.quantity);
        QCOMPARE(items.at(i).price, line.price);
        QCOMPARE(items.at(i).costPrice, line.costPrice);
        QCOMPARE(items.at(i).taxRateBp, line.taxRateBp);
        QCOMPARE(items.at(i).subtotal, line.price * line.quantity);
    }
    QCOMPARE(sales->getSaleTaxLines(r.saleId), totals.taxes);
    const QList<SalePayment> stored = sales->getSalePayments(r.saleId);
    QCOMPARE(stored.size(), 2);
    for (qsizetype i = 0; i < stored.size(); ++i) {
        QCOMPARE(stored.at(i).method, payments.at(i).method);
        QCOMPARE(stored.at(i).amount, payments.at(i).amount);
        QCOMPARE(stored.at(i).reference, payments.at(i).reference);
    }

    // Stock, its alerts and the customer's points.
    QCOMPARE(till.stockOf(soda), 8);
    QCOMPARE(till.stockOf(bread), 29);
    QCOMPARE(till.stockOf(milk), 0);
    QCOMPARE(till.inventory.getInventoryInfo(milk).currentStock, 0);
    QCOMPARE(outOfStock.count(), 1);
    // The first index picks the emission and the second its argument, which is the product id.
    QCOMPARE(outOfStock.at(0).at(0).toInt(), milk);
    // Integer division gives one point for each full 100.00 and drops the rest, so a bill of
    // 250.00 earns 2 points.
    QCOMPARE(till.t->customers()->getCustomerById(till.customerId).loyaltyPoints, int(totals.total / 10000));

    // One balanced journal entry for the sale.
    Ledger ledger;
    const int entry = ledger.findEntry(QStringLiteral("sale"), QStringLiteral("Sale #%1").arg(r.saleId));
    QVERIFY(entry > 0);
    Money debit = 0;
    Money credit = 0;
    QMap<QString, Money> byAccount;
    for (const GLLine& l : ledger.entryLines(entry)) {
        debit += l.debit;
        credit += l.credit;
        byAccount[l.account] += l.debit - l.credit;
    }
    QCOMPARE(debit, credit);
    QCOMPARE(byAccount.value(QStringLiteral("1020")), cardPart);
    // Cash is booked without the 12.34 that was handed back, so the account shows what stays in
    // the drawer.
    QCOMPARE(byAccount.value(QStringLiteral("1000")), cashPart);
    // Tax is booked as a credit, so its net debit is the negative of the tax total.
    QCOMPARE(byAccount.value(QStringLiteral("2100")), -totals.tax);
    // Cost of the goods sold: 12000 for soda, 10000 for milk and 3000 for bread, 25000 in all.
    QCOMPARE(byAccount.value(QStringLiteral("5000")), Money(2 * 6000 + 2 * 5000 + 3000));

    // The activity log and the receipt.
    QCOMPARE(activityRows(), QList<ActivityRow>({{QStringLiteral("Sale Completed"),
                                                  QStringLiteral("Sale #%1, Total: %2, Method: Cash + Card (ref "
                                                                 "CARD-778), Items: 3")
                                                      .arg(r.saleId)
                                                      .arg(formatMoney(totals.total))}}));
    const QDir receipts(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                        + QStringLiteral("/QuorvanePOS/Receipts"));
    // Only the start of the file name, which holds the sale id, is fixed here. The wildcard covers
    // the rest.
    const QFileInfoList pdfs =
        receipts.entryInfoList({QStringLiteral("Receipt_%1_*.pdf").arg(r.saleId)}, QDir::Files);
    QCOMPARE(pdfs.size(), 1);
    QVERIFY(pdfs.at(0).size() > 0);

    const Receipt printed = till.printer.getLastReceipt();
    QCOMPARE(printed.saleId, r.saleId);
    QCOMPARE(printed.items.size(), 3);
    QCOMPARE(printed.subtotal, totals.subtotal);
    QCOMPARE(printed.taxTotal, totals.tax);
    QCOMPARE(printed.taxes, totals.taxes);
    QCOMPARE(printed.defaultRateBp, 1600);
    QCOMPARE(printed.discount, totals.discount);
    QCOMPARE(printed.discountReason, QStringLiteral("Regular customer"));
    QCOMPARE(printed.total, totals.total);
    QCOMPARE(printed.paymentMethod, QStringLiteral("Cash + Card"));
    QCOMPARE(printed.paymentReference, QStringLiteral("CARD-778"));
    QCOMPARE(printed.amountPaid, paid);
    QCOMPARE(printed.changeDue, change);
    QCOMPARE(printed.customerName, QStringLiteral("Wanjiku"));
    QCOMPARE(printed.cashierName, QStringLiteral("Amina Otieno"));
    // The receipt is stamped while the test runs, so the time is checked with a tolerance of a
    // minute in either direction.
    QVERIFY(qAbs(printed.dateTime.secsTo(QDateTime::currentDateTime())) < 60);
}

// The hook serves as the probe: when it runs, stock, ledger, sync mark and activity row must
// already be in place. Each variable starts with a value that fails its check, so a hook that
// never runs is caught as well.
void TestCheckoutService::stepsAfterTheCommitRunInOrder()
{
    Till till;
    const int tea = till.addProduct(QStringLiteral("Tea"), QStringLiteral("7001"), 25000, 10000, 5, -1);
    auto checkout = till.checkout(false);
    checkout->markPendingSync = true;

    // What the hook finds already done, and what it finds still to come.
    int stockSeen = -1;
    bool postedBeforeHook = false;
    bool markedBeforeHook = false;
    int logRowsBeforeHook = -1;
    checkout->saleRecordedHook = [&](int id) {
        stockSeen = till.inventory.getInventoryInfo(tea).currentStock;
        postedBeforeHook = Ledger().findEntry(QStringLiteral("sale"), QStringLiteral("Sale #%1").arg(id)) > 0;
        markedBeforeHook = till.t->sales()->getPendingSyncSaleIds().contains(id);
        logRowsBeforeHook = int(activityRows().size());
    };
    // Asking for the stock before the sale shows that the 3 seen in the hook (5 - 2) is a change
    // in the inventory manager's figure and not its first reading.
    QCOMPARE(till.inventory.getInventoryInfo(tea).currentStock, 5);
    const SaleResult r = sellForCash(*checkout, cartOf({lineOf(tea, QStringLiteral("Tea"), 25000, 2, 10000)}));
    QVERIFY(r.ok);
    QCOMPARE(stockSeen, 3);
    QVERIFY(postedBeforeHook);
    QVERIFY(markedBeforeHook);
    // The activity row is committed with the sale itself.
    QCOMPARE(logRowsBeforeHook, 1);
    // Still one row after finalizeSale has returned, so nothing further is logged once the hook
    // has run.
    QCOMPARE(activityRows().size(), 1);
}

// A sale does not depend on its journal entry: when the ledger refuses it, the sale, the stock
// change and the hook call remain, the result carries no error, and the failure shows up in the
// activity log.
void TestCheckoutService::failedPostingKeepsTheSale()
{
    Till till;
    const int tea = till.addProduct(QStringLiteral("Tea"), QStringLiteral("7001"), 25000, 10000, 5, -1);
    Ledger ledger;
    // The trigger below needs the gl_entries table to exist, so the ledger schema is created
    // first.
    QVERIFY(ledger.initSchema());
    // Makes every insert into the entry table fail with a known text, which is searched for in the
    // log row further down.
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER refuse_entries BEFORE INSERT ON gl_entries "
                                "BEGIN SELECT RAISE(ABORT, 'ledger is locked'); END")));
    auto checkout = till.checkout(false);
    int hooked = 0;
    checkout->saleRecordedHook = [&hooked](int) { ++hooked; };

    const SaleResult r = sellForCash(*checkout, cartOf({lineOf(tea, QStringLiteral("Tea"), 25000, 1, 10000)}));
    QVERIFY(r.ok);
    QVERIFY(r.error.isEmpty());
    QCOMPARE(till.t->sales()->getSaleById(r.saleId).total, Money(25000));
    QCOMPARE(till.stockOf(tea), 4);
    QCOMPARE(countOf(QStringLiteral("gl_entries")), 0);
    QCOMPARE(hooked, 1);

    const QList<ActivityRow> rows = activityRows();
    // Rows are ordered by id, so the failed posting is logged ahead of the completed sale.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).action, QStringLiteral("Ledger Posting Failed"));
    QVERIFY2(rows.at(0).details.startsWith(QStringLiteral("Sale #%1 not posted to GL: ").arg(r.saleId)),
             qPrintable(rows.at(0).details));
    QVERIFY(rows.at(0).details.contains(QStringLiteral("ledger is locked")));
    QCOMPARE(rows.at(1).action, QStringLiteral("Sale Completed"));
}

void TestCheckoutService::failedStoreChangesNothing_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<bool>("unknownProduct");
    // QFETCH has to name the same type as addColumn, so amounts are declared and fetched as qint64
    // throughout.
    QTest::addColumn<qint64>("storeCredit");
    QTest::addColumn<QString>("error");
    QTest::newRow("no lines") << 0 << false << qint64(0) << QStringLiteral("Cannot record a sale with no items");
    QTest::newRow("beyond stock") << 3 << false << qint64(0)
                                  << QStringLiteral("Insufficient stock for Milk (available: 2, requested: 3)");
    // The product id does not exist, so the name in this message can only come from the cart line.
    QTest::newRow("unknown product") << 1 << true << qint64(0) << QStringLiteral("Product not found: Milk");
    // The customer has no credit, so asking for 5.00 is already too much.
    QTest::newRow("too little store credit") << 1 << false << qint64(500) << QStringLiteral("Insufficient store credit");
}

// Each refused sale must leave no trace in the sales table, stock, activity log, hook, inventory
// signals or printer. The printer is attached on purpose, as a missing receipt would prove nothing
// without one.
void TestCheckoutService::failedStoreChangesNothing()
{
    QFETCH(int, quantity);
    QFETCH(bool, unknownProduct);
    QFETCH(qint64, storeCredit);
    QFETCH(QString, error);

    Till till;
    const int milk = till.addProduct(QStringLiteral("Milk"), QStringLiteral("6003"), 8000, 5000, 2, -1);
    // A quantity of 0 stands for the empty cart. Adding 100 to the one existing product id gives
    // an id that no product has.
    const Cart cart = quantity > 0 ? cartOf({lineOf(unknownProduct ? milk + 100 : milk, QStringLiteral("Milk"), 8000,
                                                    quantity)})
                                   : cartOf({});
    const CartTotals totals = computeCartTotals(cart.taxInputs(), 0, {});
    auto checkout = till.checkout(true);
    int hooked = 0;
    checkout->saleRecordedHook = [&hooked](int) { ++hooked; };
    // Created after the product was added, so it counts signals from the checkout alone.
    QSignalSpy refreshed(&till.inventory, &InventoryManager::inventoryUpdated);

    const SaleResult r = checkout->finalizeSale(cart, totals, QStringLiteral("Cash"), QString(), totals.total, 0,
                                                till.customerId, storeCredit, {}, QString(), QString());
    QVERIFY(!r.ok);
    // A refused sale reports -1 as its id, so the id must not be used before ok has been checked.
    QCOMPARE(r.saleId, -1);
    QCOMPARE(r.error, error);
    QCOMPARE(countOf(QStringLiteral("sales")), 0);
    QCOMPARE(till.stockOf(milk), 2);
    QCOMPARE(activityRows().size(), 0);
    QCOMPARE(hooked, 0);
    QCOMPARE(refreshed.count(), 0);
    // Sale id 0 is what the printer reports when it has printed nothing.
    QCOMPARE(till.printer.getLastReceipt().saleId, 0);
}

void TestCheckoutService::logNamesMethodAndReference_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("methodPart");
    // Items counts cart lines and not units: three teas and two salts are logged as 2.
    QTest::newRow("no reference") << QStringLiteral("Cash") << QString() << QStringLiteral("Method: Cash, Items: 2");
    QTest::newRow("with reference") << QStringLiteral("Mobile Money") << QStringLiteral("QK12AB34CD")
                                    << QStringLiteral("Method: Mobile Money (ref QK12AB34CD), Items: 2");
}

void TestCheckoutService::logNamesMethodAndReference()
{
    QFETCH(QString, method);
    QFETCH(QString, reference);
    QFETCH(QString, methodPart);

    Till till;
    const int tea = till.addProduct(QStringLiteral("Tea"), QStringLiteral("7001"), 25000, 10000, 9, -1);
    const int salt = till.addProduct(QStringLiteral("Salt"), QStringLiteral("7002"), 4050, 2000, 9, -1);
    // No receipt printer, as for synced sales: the hook and the log still run.
    auto checkout = till.checkout(false);
    int hooked = 0;
    checkout->saleRecordedHook = [&hooked](int) { ++hooked; };
    const Cart cart = cartOf({lineOf(tea, QStringLiteral("Tea"), 25000, 3), lineOf(salt, QStringLiteral("Salt"), 4050, 2)});
    const SaleResult r = sellForCash(*checkout, cart, {}, reference, method);
    QVERIFY(r.ok);
    QCOMPARE(hooked, 1);
    QCOMPARE(activityRows(), QList<ActivityRow>({{QStringLiteral("Sale Completed"),
                                                  QStringLiteral("Sale #%1, Total: %2, %3")
                                                      .arg(r.saleId)
                                                      .arg(formatMoney(83100), methodPart)}}));
}

// With an empty tender list the payment method is booked with the bill less the store credit:
// 10000 - 3000 leaves 7000 for mobile money.
void TestCheckoutService::withoutTendersTheMethodTakesWhatCreditLeaves()
{
    Till till;
    const int tea = till.addProduct(QStringLiteral("Tea"), QStringLiteral("7001"), 10000, 0, 9, -1);
    QVERIFY(exec(QStringLiteral("UPDATE customers SET store_credit = 5000 WHERE id = %1").arg(till.customerId)));
    const Cart cart = cartOf({lineOf(tea, QStringLiteral("Tea"), 10000, 1)});
    const CartTotals totals = computeCartTotals(cart.taxInputs(), 0, {});
    auto checkout = till.checkout(false);

    const SaleResult r = checkout->finalizeSale(cart, totals, QStringLiteral("Mobile Money"), QString(), 7000, 0,
                                                till.customerId, 3000, {}, QString(), QString());
    QVERIFY(r.ok);
    Ledger ledger;
    const QList<GLLine> lines =
        ledger.entryLines(ledger.findEntry(QStringLiteral("sale"), QStringLiteral("Sale #%1").arg(r.saleId)));
    QMap<QString, Money> debits;
    for (const GLLine& l : lines)
        debits[l.account] += l.debit;
    QCOMPARE(debits.value(QStringLiteral("1010")), Money(7000));
    QCOMPARE(debits.value(QStringLiteral("1100")), Money(3000));
    // An account without lines reads as 0, so this shows that nothing was booked as cash.
    QCOMPARE(debits.value(QStringLiteral("1000")), Money(0));
    // 5000 held less 3000 used.
    QCOMPARE(till.t->customers()->getCustomerById(till.customerId).storeCredit, Money(2000));
}

// Price and cost are both 0, so a journal entry would have no amounts. The sale still succeeds,
// and the single log row shows that the skipped posting is not reported as a failure.
void TestCheckoutService::nothingToPostSkipsTheLedger()
{
    Till till;
    const int sample = till.addProduct(QStringLiteral("Sample"), QStringLiteral("7003"), 0, 0, 9, -1);
    auto checkout = till.checkout(false);
    const SaleResult r = sellForCash(*checkout, cartOf({lineOf(sample, QStringLiteral("Sample"), 0, 1)}));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(countOf(QStringLiteral("gl_entries")), 0);
    const QList<ActivityRow> rows = activityRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).action, QStringLiteral("Sale Completed"));
}

// Tea is on the first and third lines, yet its stock is refreshed once, after both are taken off:
// 9 - 1 - 2 = 6. The signals follow the order in which products first appear in the cart.
void TestCheckoutService::eachProductRefreshedOnce()
{
    Till till;
    const int tea = till.addProduct(QStringLiteral("Tea"), QStringLiteral("7001"), 1000, 0, 9, -1);
    const int salt = till.addProduct(QStringLiteral("Salt"), QStringLiteral("7002"), 500, 0, 9, -1);
    QSignalSpy refreshed(&till.inventory, &InventoryManager::inventoryUpdated);
    auto checkout = till.checkout(false);
    const Cart cart = cartOf({lineOf(tea, QStringLiteral("Tea"), 1000, 1), lineOf(salt, QStringLiteral("Salt"), 500, 1),
                              lineOf(tea, QStringLiteral("Tea"), 1000, 2)});
    QVERIFY(sellForCash(*checkout, cart).ok);
    QCOMPARE(refreshed.count(), 2);
    QCOMPARE(refreshed.at(0).at(0).toInt(), tea);
    QCOMPARE(refreshed.at(0).at(1).toInt(), 6);
    QCOMPARE(refreshed.at(1).at(0).toInt(), salt);
}

void TestCheckoutService::terminalSalesAreMarkedForTheHub_data()
{
    QTest::addColumn<bool>("mark");
    QTest::newRow("own till") << false;
    QTest::newRow("paired terminal") << true;
}

void TestCheckoutService::terminalSalesAreMarkedForTheHub()
{
    QFETCH(bool, mark);
    Till till;
    const int tea = till.addProduct(QStringLiteral("Tea"), QStringLiteral("7001"), 1000, 0, 9, -1);
    auto checkout = till.checkout(false);
    checkout->markPendingSync = mark;
    const Cart cart = cartOf({lineOf(tea, QStringLiteral("Tea"), 1000, 1)});
    const CartTotals totals = computeCartTotals(cart.taxInputs(), 0, {});
    // The terminal id and name are passed in both rows and must be stored in both. Whether the
    // sale waits for sync depends on markPendingSync alone.
    const SaleResult r = checkout->finalizeSale(cart, totals, QStringLiteral("Cash"), QString(), 1000, 0, 0, 0, {},
                                                QStringLiteral("T-02"), QStringLiteral("Front counter"));
    QVERIFY(r.ok);
    QCOMPARE(till.t->sales()->getPendingSyncSaleIds().contains(r.saleId), mark);
    const Sale sale = till.t->sales()->getSaleById(r.saleId);
    QCOMPARE(sale.terminalId, QStringLiteral("T-02"));
    QCOMPARE(sale.terminalName, QStringLiteral("Front counter"));
}

// The mark cannot be left for a later statement: with every later change of
// a stored sale refused, the terminal's sale is still stored marked.
void TestCheckoutService::terminalMarkCommitsWithTheSale()
{
    Till till;
    const int tea = till.addProduct(QStringLiteral("Tea"), QStringLiteral("7001"), 1000, 0, 9, -1);
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER sales_are_final BEFORE UPDATE ON sales "
                                "BEGIN SELECT RAISE(ABORT, 'sales are final'); END")));
    auto checkout = till.checkout(false);
    checkout->markPendingSync = true;
    const SaleResult r = sellForCash(*checkout, cartOf({lineOf(tea, QStringLiteral("Tea"), 1000, 1)}));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(till.t->sales()->getPendingSyncSaleIds(), QList<int>{r.saleId});
    // The external reference is present although updates are refused, so it too must be written by
    // the insert.
    QCOMPARE(till.t->sales()->getExternalRef(r.saleId).size(), 36);
}

// The sale goes through and no row appears, which shows that activity rows are written solely
// through the function in the operator context.
void TestCheckoutService::emptiedLogFunctionIsNotCalled()
{
    Till till;
    const int tea = till.addProduct(QStringLiteral("Tea"), QStringLiteral("7001"), 1000, 0, 9, -1);
    OperatorContext op = till.cashier();
    op.log = nullptr;
    // Built directly because Till::checkout passes the full cashier context with its log function.
    CheckoutService checkout(till.t.db(), &till.inventory, nullptr, op);
    QVERIFY(sellForCash(checkout, cartOf({lineOf(tea, QStringLiteral("Tea"), 1000, 1)})).ok);
    QCOMPARE(activityRows().size(), 0);
}

void TestCheckoutService::redeemedPointsLeaveWithTheSale()
{
    Till till;
    const int tea = till.addProduct(QStringLiteral("Tea"), QStringLiteral("7101"), 25000, 0, 9, -1);
    QVERIFY(exec(QStringLiteral("UPDATE customers SET loyalty_points = 40 WHERE id = %1").arg(till.customerId)));
    const Cart cart = cartOf({lineOf(tea, QStringLiteral("Tea"), 25000, 1)});
    const CartTotals totals = computeCartTotals(cart.taxInputs(), 0, {});
    auto checkout = till.checkout(false);

    // 30 points lower the bill by their value; the cash tender covers the rest.
    const Money pointsValue = 3000;
    const QList<SalePayment> payments{{QStringLiteral("Cash"), totals.total - pointsValue, QString()}};
    const SaleResult r = checkout->finalizeSale(cart, totals, QStringLiteral("Cash"), QString(),
                                                totals.total - pointsValue, 0, till.customerId, 0, payments,
                                                QString(), QString(), 30);
    QVERIFY2(r.ok, qPrintable(r.error));
    // 40 held - 30 redeemed + 2 earned on 250.00; nothing turned into credit.
    const Customer after = till.t->customers()->getCustomerById(till.customerId);
    QCOMPARE(after.loyaltyPoints, 12);
    QCOMPARE(after.storeCredit, Money(0));

    // More points than the customer holds: nothing is stored.
    const SaleResult refused = checkout->finalizeSale(cart, totals, QStringLiteral("Cash"), QString(), totals.total, 0,
                                                      till.customerId, 0, {}, QString(), QString(), 500);
    // The customer has 12 points left and 500 are asked for. The unchanged balance afterwards
    // shows that none were redeemed or earned.
    QVERIFY(!refused.ok);
    QCOMPARE(till.t->customers()->getCustomerById(till.customerId).loyaltyPoints, 12);
}

void TestCheckoutService::pointsArePostedAsNoMoneyTaken_data()
{
    // Tea at 100.00 with no tender list; the points' value comes off the bill.
    QTest::addColumn<qint64>("paid");
    QTest::addColumn<qint64>("change");
    QTest::addColumn<int>("points");
    QTest::addColumn<qint64>("cash");
    QTest::addColumn<qint64>("onAccount");
    // In each row cash equals paid minus change, onAccount equals points times 100, and the two
    // add up to the bill of 10000. With 40 points: 7000 - 1000 = 6000 in cash and 4000 on account.
    QTest::newRow("points pay it all") << qint64(0) << qint64(0) << 100 << qint64(0) << qint64(10000);
    QTest::newRow("points and cash with change") << qint64(7000) << qint64(1000) << 40 << qint64(6000)
                                                 << qint64(4000);
    QTest::newRow("cash only with change") << qint64(12000) << qint64(2000) << 0 << qint64(10000) << qint64(0);
}

void TestCheckoutService::pointsArePostedAsNoMoneyTaken()
{
    QFETCH(qint64, paid);
    QFETCH(qint64, change);
    QFETCH(int, points);
    QFETCH(qint64, cash);
    QFETCH(qint64, onAccount);
    Till till;
    const int tea = till.addProduct(QStringLiteral("Tea"), QStringLiteral("7102"), 10000, 0, 9, -1);
    // 100 points is exactly what the largest row redeems, so spending the whole balance is covered
    // too.
    QVERIFY(exec(QStringLiteral("UPDATE customers SET loyalty_points = 100 WHERE id = %1").arg(till.customerId)));
    const Cart cart = cartOf({lineOf(tea, QStringLiteral("Tea"), 10000, 1)});
    const CartTotals totals = computeCartTotals(cart.taxInputs(), 0, {});
    auto checkout = till.checkout(false);

    const SaleResult r = checkout->finalizeSale(cart, totals, QStringLiteral("Cash"), QString(), paid, change,
                                                till.customerId, 0, {}, QString(), QString(), points);
    QVERIFY2(r.ok, qPrintable(r.error));
    const EntrySums sums = sumsOfSaleEntry(r.saleId);
    QCOMPARE(sums.debit, sums.credit);
    // Points bring in no money, so their value must stay out of the cash account and appear on
    // 1100 instead.
    QCOMPARE(sums.net.value(QStringLiteral("1000")), Money(cash));
    QCOMPARE(sums.net.value(QStringLiteral("1100")), Money(onAccount));
}

void TestCheckoutService::journalBooksWhatHappened_data()
{
    // Credit, card and cash say how the bill is settled, while paid and change are the amounts
    // handed over and returned. Together they decide the three net figures at the end of each row.
    QTest::addColumn<qint64>("price");
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<qint64>("credit");
    QTest::addColumn<qint64>("card");
    QTest::addColumn<qint64>("cash");
    QTest::addColumn<qint64>("paid");
    QTest::addColumn<qint64>("change");
    // Net debit per account: cash, bank, receivable.
    QTest::addColumn<qint64>("net1000");
    QTest::addColumn<qint64>("net1020");
    QTest::addColumn<qint64>("net1100");
    // 100.00 bill, 40.00 store credit, card typed at 70.00 where 60.00 was left.
    QTest::newRow("credit and a card above the rest")
        << qint64(10000) << false << 2 << qint64(4000) << qint64(7000) << qint64(0) << qint64(7000) << qint64(1000)
        << qint64(-1000) << qint64(7000) << qint64(4000);
    // The cash tender is the 6000 still owed, not the 10000 handed over, so the 4000 of change
    // must not be taken off a second time.
    QTest::newRow("credit and cash with change")
        << qint64(10000) << false << 2 << qint64(4000) << qint64(0) << qint64(6000) << qint64(10000)
        << qint64(4000) << qint64(6000) << qint64(0) << qint64(4000);
    // Whole units with prices that include tax: 1.98 at 1 % would round its
    // tax-free part to 2 units and its tax to -0.02.
    QTest::newRow("whole units, tax inclusive, net with cents")
        << qint64(198) << true << 0 << qint64(0) << qint64(0) << qint64(198) << qint64(198) << qint64(0)
        << qint64(198) << qint64(0) << qint64(0);
}

void TestCheckoutService::journalBooksWhatHappened()
{
    QFETCH(qint64, price);
    QFETCH(bool, inclusive);
    QFETCH(int, decimals);
    QFETCH(qint64, credit);
    QFETCH(qint64, card);
    QFETCH(qint64, cash);
    QFETCH(qint64, paid);
    QFETCH(qint64, change);
    QFETCH(qint64, net1000);
    QFETCH(qint64, net1020);
    QFETCH(qint64, net1100);
    Till till;
    const int tea = till.addProduct(QStringLiteral("Tea"), QStringLiteral("7201"), price, 0, 9, 100);
    // 5000 of credit covers the 4000 that the first two rows use.
    QVERIFY(exec(QStringLiteral("UPDATE customers SET store_credit = 5000 WHERE id = %1").arg(till.customerId)));
    BusinessSettings settings = vatAt16();
    settings.taxInclusive = inclusive;
    settings.currencyDecimals = decimals;
    // A line rate of 0 keeps tax out of the rows with tax-exclusive prices, so their bill stays at
    // 10000 despite the 16 % shop rate. The tax-inclusive row uses 100 basis points, which is 1 %.
    const Cart cart = cartOf({lineOf(tea, QStringLiteral("Tea"), price, 1, 0, inclusive ? 100 : 0)});
    const CartTotals totals = computeCartTotals(cart.taxInputs(), 0, settings);
    QList<SalePayment> payments;
    // An amount of 0 adds no tender, so the list names just the methods the row uses.
    if (card > 0)
        payments.append({QStringLiteral("Card"), card, QString()});
    if (cash > 0)
        payments.append({QStringLiteral("Cash"), cash, QString()});
    auto checkout = till.checkout(false);
    // The method is given as Card in every row, but the tender list decides the accounts: rows
    // with cash alone expect nothing on 1020.
    const SaleResult r = checkout->finalizeSale(cart, totals, QStringLiteral("Card"), QString(), paid, change,
                                                till.customerId, credit, payments, QString(), QString());
    QVERIFY2(r.ok, qPrintable(r.error));
    const EntrySums sums = sumsOfSaleEntry(r.saleId);
    // A sale without an entry would give 0 on both sides and pass the balance check below, so the
    // entry is shown to exist first.
    QVERIFY2(sums.debit > 0, "the sale has its journal");
    QCOMPARE(sums.debit, sums.credit);
    QCOMPARE(sums.net.value(QStringLiteral("1000")), Money(net1000));
    QCOMPARE(sums.net.value(QStringLiteral("1020")), Money(net1020));
    QCOMPARE(sums.net.value(QStringLiteral("1100")), Money(net1100));
    // The tax account must not end up with a net debit. In the whole-unit row 1.98 / 1.01 is about
    // 1.96, which rounds to 2.00 and would leave a tax of 1.98 - 2.00 = -0.02.
    QVERIFY(-sums.net.value(QStringLiteral("2100")) >= 0);
}

QUORVANE_TEST_MAIN(TestCheckoutService)
#include "tst_checkoutservice.moc"
