/*
 * Checks the cart service: numbering and naming of carts, merging of lines, switching, removal,
 * merging of two carts, and the tax inputs a cart hands on. The daily cart number lives in
 * persistent settings, so they are cleared before each test and seeded where a restart is played
 * through. Where signals matter, a SignalLog is attached after the setup and its whole sequence is
 * compared, which catches a missing, extra or misplaced signal. Cart ids count up from 1 for each
 * new service, and the expected values rest on that.
 */
#include "selling/cartservice.h"
#include "support/testenv.h"

#include <QDate>
#include <QSettings>
#include <QtTest>

#include <limits>

namespace {

// The tax rate is left at its default, which taxInputsSaturate() expects to come out as -1. An
// empty name becomes "Product 7" for id 7.
CartItem line(int productId, int quantity, Money price = 100, const QString& name = QString())
{
    CartItem item;
    item.productId = productId;
    item.productName = name.isEmpty() ? QStringLiteral("Product %1").arg(productId) : name;
    item.price = price;
    item.costPrice = price / 2;
    item.quantity = quantity;
    return item;
}

// Opens the store that the service writes to. QSettings objects with the same names in one process
// share their data, so a value set through one is seen by the next without a sync. QSettings
// cannot be copied; returning it by value works because the temporary is built in place.
QSettings tillStore()
{
    return QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
}

// Has to run before the CartService is constructed, since the start-up cart already takes a number
// from the counter.
void storeCounter(const QDate& day, int counter)
{
    QSettings store = tillStore();
    store.setValue(QStringLiteral("cart/counterDate"), day.toString(Qt::ISODate));
    store.setValue(QStringLiteral("cart/counter"), counter);
}

// Records every signal of the service in the order it came.
class SignalLog : public QObject
{
public:
    explicit SignalLog(CartService& service)
    {
        // With the log as context object, the connection ends when the log is destroyed, so the
        // lambda cannot run on a dead log.
        connect(&service, &CartService::cartListChanged, this, [this] { events << QStringLiteral("list"); });
        connect(&service, &CartService::currentCartChanged, this,
                [this](int id) { events << QStringLiteral("current:%1").arg(id); });
        connect(&service, &CartService::cartContentChanged, this,
                [this](int id) { events << QStringLiteral("content:%1").arg(id); });
    }
    // Hands over the events and empties the log, so each comparison covers just the steps since
    // the previous take().
    QStringList take()
    {
        QStringList out = events;
        events.clear();
        return out;
    }
    QStringList events;
};

} // namespace

class TestCartService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startsWithOneNamedCart();
    void dailyCartNames_data();
    void dailyCartNames();
    void addingSameProductMergesLines();
    void setItemQuantity_data();
    void setItemQuantity();
    void removeAndClear();
    void createAndSwitch();
    void removeCart();
    void mergeInto();
    void taxInputsSaturate();
};

void TestCartService::init()
{
    TestEnv::clearSettings();
}

void TestCartService::startsWithOneNamedCart()
{
    CartService service;
    QCOMPARE(service.sortedIds(), QList<int>{1});
    QVERIFY(service.current());
    QCOMPARE(service.current()->id, 1);
    QCOMPARE(service.current()->name, QStringLiteral("Cart 1"));
    QVERIFY(service.current()->items.isEmpty());
    QCOMPARE(service.current()->discount, Money(0));
    QVERIFY(service.current()->createdAt.isValid());
    // The start-up cart uses up a number, so the counter stands at 1 before any cart is asked for.
    QCOMPARE(tillStore().value(QStringLiteral("cart/counter")).toInt(), 1);
    QCOMPARE(tillStore().value(QStringLiteral("cart/counterDate")).toString(),
             QDate::currentDate().toString(Qt::ISODate));
}

void TestCartService::dailyCartNames_data()
{
    QTest::addColumn<int>("storedDaysAgo"); // -1: nothing stored
    // The last number handed out on the stored day; the next cart gets this plus one.
    QTest::addColumn<int>("storedCounter");
    QTest::addColumn<QStringList>("requested");
    QTest::addColumn<QStringList>("names"); // of the start-up cart, then the requested ones
    QTest::addColumn<int>("counterAfter");

    QTest::newRow("fresh till") << -1 << 0 << QStringList{"", ""} << QStringList{"Cart 1", "Cart 2", "Cart 3"} << 3;
    // Stored 4 today: the start-up cart takes 5 and the requested one 6.
    QTest::newRow("restart on the same day") << 0 << 4 << QStringList{""} << QStringList{"Cart 5", "Cart 6"} << 6;
    // The 9 belongs to yesterday and is dropped, so the start-up cart is "Cart 1" again.
    QTest::newRow("new day starts again") << 1 << 9 << QStringList{""} << QStringList{"Cart 1", "Cart 2"} << 2;
    // Own names are trimmed and use no number: from 2, the start-up cart alone moves the counter
    // to 3.
    QTest::newRow("own names keep the counter")
        << 0 << 2 << QStringList{"  Table 4 ", "Delivery"} << QStringList{"Cart 3", "Table 4", "Delivery"} << 3;
    QTest::newRow("blank name takes the next daily name")
        << -1 << 0 << QStringList{"   ", "\t"} << QStringList{"Cart 1", "Cart 2", "Cart 3"} << 3;
}

void TestCartService::dailyCartNames()
{
    QFETCH(int, storedDaysAgo);
    QFETCH(int, storedCounter);
    QFETCH(QStringList, requested);
    QFETCH(QStringList, names);
    QFETCH(int, counterAfter);

    if (storedDaysAgo >= 0)
        storeCounter(QDate::currentDate().addDays(-storedDaysAgo), storedCounter);
    CartService service;
    for (const QString& name : requested)
        service.createCart(name);
    QStringList got;
    // Ids grow with each cart, so ascending ids give the names in order of creation.
    for (int id : service.sortedIds())
        got << service.cartById(id)->name;
    QCOMPARE(got, names);
    QCOMPARE(tillStore().value(QStringLiteral("cart/counter")).toInt(), counterAfter);
    QCOMPARE(tillStore().value(QStringLiteral("cart/counterDate")).toString(),
             QDate::currentDate().toString(Qt::ISODate));
}

void TestCartService::addingSameProductMergesLines()
{
    CartService service;
    SignalLog log(service);
    const QDateTime created = service.current()->updatedAt;
    // Time stamps have millisecond resolution. Without the pause, updatedAt could equal the
    // earlier value and the strict comparison below would fail.
    QTest::qWait(5);

    // The return value tells whether the item was merged into an existing line, so false here is
    // not a failure.
    QCOMPARE(service.addItem(line(7, 2, 150, QStringLiteral("Tea"))), false);
    QCOMPARE(service.addItem(line(9, 1)), false);
    QCOMPARE(service.addItem(line(7, 3, 999, QStringLiteral("Renamed"))), true);

    const Cart* cart = service.current();
    QCOMPARE(cart->items.size(), 2);
    QCOMPARE(cart->items.at(0).productId, 7);
    QCOMPARE(cart->items.at(0).quantity, 5);
    // The first line wins: 2 + 3 makes 5, but the later name "Renamed" and price 999 are dropped.
    QCOMPARE(cart->items.at(0).productName, QStringLiteral("Tea"));
    QCOMPARE(cart->items.at(0).price, Money(150));
    QCOMPARE(cart->items.at(1).productId, 9);
    QVERIFY(cart->updatedAt > created);
    QCOMPARE(log.take(), (QStringList{"content:1", "content:1", "content:1"}));

    // A sum beyond the int range stops at the limit.
    service.addItem(line(9, std::numeric_limits<int>::max()));
    // The line held 1, so the plain sum would be one past the int range.
    QCOMPARE(service.current()->items.at(1).quantity, std::numeric_limits<int>::max());
}

void TestCartService::setItemQuantity_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("firstLineAfter");

    QTest::newRow("set") << 0 << 5 << true << 5;
    QTest::newRow("zero becomes one") << 0 << 0 << true << 1;
    QTest::newRow("negative becomes one") << 0 << -4 << true << 1;
    // The cart has two lines, so 2 is the first index past the end.
    QTest::newRow("index past the end") << 2 << 5 << false << 3;
    QTest::newRow("negative index") << -1 << 5 << false << 3;
}

void TestCartService::setItemQuantity()
{
    QFETCH(int, index);
    QFETCH(int, quantity);
    QFETCH(bool, ok);
    QFETCH(int, firstLineAfter);

    CartService service;
    service.addItem(line(1, 3));
    service.addItem(line(2, 1));
    SignalLog log(service);
    QCOMPARE(service.setItemQuantity(index, quantity), ok);
    QCOMPARE(service.current()->items.size(), 2);
    QCOMPARE(service.current()->items.at(0).quantity, firstLineAfter);
    // A quantity raised to 1 still reports one content change, while a bad index reports none.
    QCOMPARE(log.take(), ok ? QStringList{"content:1"} : QStringList{});
}

void TestCartService::removeAndClear()
{
    CartService service;
    service.addItem(line(1, 1));
    service.addItem(line(2, 1));
    SignalLog log(service);
    // An index equal to the line count is refused without a signal. The three events compared at
    // the end belong to the removal, the discount and the clearing.
    QVERIFY(!service.removeItemAt(2));
    QVERIFY(service.removeItemAt(0));
    QCOMPARE(service.current()->items.size(), 1);
    QCOMPARE(service.current()->items.first().productId, 2);

    service.setDiscount(-250, QStringLiteral("Loyal customer"));
    QCOMPARE(service.current()->discount, Money(-250)); // kept as given; totals clamp it
    QCOMPARE(service.current()->discountReason, QStringLiteral("Loyal customer"));

    // Clearing also drops the discount and its reason, so neither can pass to the next sale in
    // this cart.
    service.clearCurrent();
    QVERIFY(service.current()->items.isEmpty());
    QCOMPARE(service.current()->discount, Money(0));
    QVERIFY(service.current()->discountReason.isEmpty());
    QCOMPARE(log.take(), (QStringList{"content:1", "content:1", "content:1"}));
}

void TestCartService::createAndSwitch()
{
    CartService service;
    SignalLog log(service);
    const int second = service.createCart(QStringLiteral("Second"));
    QCOMPARE(second, 2);
    QCOMPARE(service.current()->id, 1); // a new cart is not made current
    QCOMPARE(log.take(), QStringList{"list"});

    QVERIFY(!service.switchTo(99));
    // Switching to the cart that is already current succeeds but sends nothing, so the log stays
    // empty for this call and the failed one before it.
    QVERIFY(service.switchTo(1));
    QCOMPARE(log.take(), QStringList{});
    QVERIFY(service.switchTo(second));
    QCOMPARE(service.current()->name, QStringLiteral("Second"));
    QCOMPARE(log.take(), QStringList{"current:2"});

    // Lines go to the current cart only.
    service.addItem(line(5, 1));
    QVERIFY(service.cartById(1)->items.isEmpty());
    QCOMPARE(log.take(), QStringList{"content:2"});
    // An unknown id gives a null pointer, so callers have to check before use.
    QVERIFY(!service.cartById(3));
}

void TestCartService::removeCart()
{
    CartService service;
    // Together with the start-up cart this makes ids 1 to 7. Removing 1, 3, 4 and 6 leaves gaps,
    // so stepping to id - 1 would not find a neighbour.
    for (int i = 0; i < 6; ++i)
        service.createCart(QString());
    for (int id : {1, 3, 4, 6})
        QVERIFY(service.removeCart(id));
    QCOMPARE(service.sortedIds(), (QList<int>{2, 5, 7}));
    QVERIFY(service.switchTo(5));
    SignalLog log(service);

    // Cart 7 is not current, so the list signal comes alone.
    QVERIFY(service.removeCart(7));
    QCOMPARE(log.take(), QStringList{"list"});
    QCOMPARE(service.current()->id, 5);

    QVERIFY(service.removeCart(5));
    QCOMPARE(service.current()->id, 2);
    // Removing the current cart reports the list first and the new current cart after it.
    QCOMPARE(log.take(), (QStringList{"list", "current:2"}));

    QVERIFY(!service.removeCart(2)); // the last cart stays
    QVERIFY(!service.removeCart(42));
    QCOMPARE(log.take(), QStringList{});

    // Ids are never given twice.
    QCOMPARE(service.createCart(QString()), 8);
}

void TestCartService::mergeInto()
{
    CartService service;
    service.addItem(line(1, 2));
    service.setDiscount(300, QStringLiteral("Kept"));
    const int other = service.createCart(QStringLiteral("Other"));
    QVERIFY(service.switchTo(other));
    service.addItem(line(2, 4));
    service.addItem(line(1, 3));
    service.setDiscount(900, QStringLiteral("Dropped"));
    QVERIFY(service.switchTo(1));
    SignalLog log(service);

    // Merging a cart into itself would double its lines and then remove it, so this is refused,
    // and silently.
    QVERIFY(!service.mergeInto(1)); // into itself
    QVERIFY(!service.mergeInto(77));
    QCOMPARE(log.take(), QStringList{});

    // The argument is the source: its lines move into the current cart and the source cart
    // disappears.
    QVERIFY(service.mergeInto(other));
    QCOMPARE(log.take(), (QStringList{"list", "content:1"}));
    QCOMPARE(service.sortedIds(), QList<int>{1});
    const Cart* cart = service.current();
    QCOMPARE(cart->items.size(), 2);
    QCOMPARE(cart->items.at(0).productId, 1);
    // Product 1 is in both carts, so 2 + 3 = 5. Product 2 is new here and is appended with its 4.
    QCOMPARE(cart->items.at(0).quantity, 5);
    QCOMPARE(cart->items.at(1).productId, 2);
    QCOMPARE(cart->items.at(1).quantity, 4);
    // The discounts are not added up: the current cart keeps its 300, and the 900 goes with the
    // removed cart.
    QCOMPARE(cart->discount, Money(300));
    QCOMPARE(cart->discountReason, QStringLiteral("Kept"));
}

// Works on a bare Cart without a service, since taxInputs() needs nothing but the lines.
void TestCartService::taxInputsSaturate()
{
    Cart cart;
    CartItem shopRate = line(1, 3, 250);
    // The smallest price at which two pieces overflow: twice this is exactly one above the largest
    // Money.
    CartItem ownRate = line(2, 2, std::numeric_limits<Money>::max() / 2 + 1);
    ownRate.taxRateBp = 800;
    cart.items = {shopRate, ownRate};
    const QList<TaxLineInput> inputs = cart.taxInputs();
    QCOMPARE(inputs.size(), 2);
    QCOMPARE(inputs.at(0).amount, Money(750));
    // A line without a rate of its own passes on -1, which the totals replace with the shop's
    // rate.
    QCOMPARE(inputs.at(0).rateBp, -1);
    QCOMPARE(inputs.at(1).amount, std::numeric_limits<Money>::max());
    QCOMPARE(inputs.at(1).rateBp, 800);
}

QUORVANE_TEST_MAIN(TestCartService)
#include "tst_cartservice.moc"
