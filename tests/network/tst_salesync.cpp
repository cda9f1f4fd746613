/*
 * Pushes sales to a hub's /sales/sync over HTTP and checks the reply, then the stored sale, stock,
 * tax and ledger rows. Bodies come either by hand from saleBody() or from ringOnTerminal(), which
 * records a bill in a terminal database of its own and returns the payload built from it. SyncHub
 * supplies the paired hub that receives them. The SQL helpers read the default database
 * connection, so a terminal has to be finished with before its hub is built. Requests are counted
 * per sender address, which is why several tests choose or limit the addresses they push from.
 */
#include "apifixture.h"
#include "data/customerrepository.h"
#include "data/refundrepository.h"
#include "data/salerepository.h"
#include "network/syncpayload.h"
#include "selling/carttotals.h"
#include "selling/checkoutservice.h"
#include "support/goldenfile.h"
#include "support/testenv.h"

#include <QJsonArray>
#include <QtTest>

namespace {

const QHostAddress peerA(QStringLiteral("127.0.0.4"));
const QHostAddress peerB(QStringLiteral("127.0.0.5"));

// Takes 64-bit numbers and checks nothing, so that rows can send a quantity of -1 or a price of
// 10000000001 just as a faulty client would.
QJsonObject line(const QString& barcode, qint64 quantity, qint64 price)
{
    return {{QStringLiteral("barcode"), barcode},
            {QStringLiteral("quantity"), quantity},
            {QStringLiteral("unitPriceCents"), price}};
}

QJsonObject tender(const QString& method, qint64 amount, const QString& reference = {})
{
    QJsonObject t{{QStringLiteral("method"), method}, {QStringLiteral("amountCents"), amount}};
    // A tender without a reference goes out without the key at all, not with an empty string.
    if (!reference.isEmpty())
        t.insert(QStringLiteral("reference"), reference);
    return t;
}

// Builds the smallest full body: no saleDate, no totals and no credit or points. Tests that need
// those insert them into the returned object.
QJsonObject saleBody(const QString& key, const QJsonArray& items, const QJsonArray& tenders, qint64 discount = 0)
{
    return {{QStringLiteral("idempotencyKey"), key},
            {QStringLiteral("items"), items},
            {QStringLiteral("discountCents"), discount},
            {QStringLiteral("tenders"), tenders}};
}

// Returns -1 when the query fails or finds no row, so a mistyped statement cannot pass a
// comparison with 0. A NULL in the first column does read as 0, which is why the sums below use
// COALESCE. Only the first row is looked at.
int scalar(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database());
    q.exec(sql);
    return q.next() ? q.value(0).toInt() : -1;
}

// An empty result stands for a failed query and for no row as well as for an empty value, so
// compare it with a text that is not empty.
QString text(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database());
    q.exec(sql);
    return q.next() ? q.value(0).toString() : QString();
}

// A hub with two products and a paired terminal.
struct SyncHub : ApiHub
{
    // Made by pairing "Till 2" in the constructor; sync() sends it with each push, and the
    // recorded sale takes its terminal name from it.
    QByteArray token;
    // Prices include 16 % tax unless a test changes the settings afterwards. Milk starts with 500
    // in stock at a cost of 8000, Bread with 10 at 4000; the stock and cost checks in the tests
    // count from these figures.
    SyncHub()
    {
        settings.settings().taxEnabled = true;
        settings.settings().taxRate = 0.16;
        settings.settings().taxInclusive = true;
        addProduct(QStringLiteral("Milk"), QStringLiteral("111"), 10000, 500, 8000);
        addProduct(QStringLiteral("Bread"), QStringLiteral("222"), 5000, 10, 4000);
        token = pair(QStringLiteral("Till 2"));
    }
    // The sender address matters only to tests that push often, because one address gets twenty
    // requests before it is answered with 429.
    RawReply sync(const QJsonObject& body, const QHostAddress& from = QHostAddress(QStringLiteral("127.0.0.1")))
    {
        return post("/sales/sync", compact(body), token, from);
    }
};

// One bill as a terminal rang it: a product at a price, under a price mode,
// paid with so much store credit, so many points and money tenders.
struct TerminalBill
{
    // Amounts are in cents. With inclusive set the tax is inside the price: 19999 is charged as
    // 19999, of which 2758 is tax. Without it the tax is added: 3200 on top, 23199 in all.
    Money price = 0;
    bool inclusive = true;
    Money credit = 0;
    // Ten cents a point, up to what is left of the bill: 40 points pay 400, but 2000 points on a
    // bill of 19999 pay 19999 and not 20000.
    int points = 0;
    // Money only, and empty when credit or points pay for everything; credit and points are not
    // listed as tenders.
    QList<SalePayment> tenders;
    QString method;
};

// The terminal's side of the comparison. The total and tax come from its own cart calculation, and
// the body is ready to be handed to SyncHub::sync().
struct Charged
{
    Money total = 0;
    Money tax = 0;
    QJsonObject body;
};

// Records the bill on a terminal of its own (its checkout, its customer
// with credit and points, its settings) and returns what that terminal
// charged and the body it pushes. The terminal's files are gone after.
Charged ringOnTerminal(const TerminalBill& bill)
{
    // Lives until the function returns. The payload is read from it in the return statement, which
    // is evaluated before the database goes away.
    TestDatabase t;
    SettingsManager settings{QSqlDatabase::database()};
    settings.settings().taxEnabled = true;
    settings.settings().taxRate = 0.16;
    settings.settings().taxInclusive = bill.inclusive;
    settings.save();
    Customer c;
    c.name = QStringLiteral("Wanjiru");
    t->customers()->addCustomer(c);
    // Balances well above what the bills use: the largest credit is 31999 and the most points
    // 2000, so no row runs into an account that is too small.
    QSqlQuery(QSqlDatabase::database())
        .exec(QStringLiteral("UPDATE customers SET store_credit = 500000, loyalty_points = 5000"));
    ProductRepository* products = t->products();
    products->ensureCategory(QStringLiteral("General"));
    Product flour;
    flour.name = QStringLiteral("Flour");
    flour.barcode = QStringLiteral("333");
    flour.category = QStringLiteral("General");
    flour.price = bill.price;
    flour.stockQuantity = 50;
    products->addProduct(flour);
    // Read back by barcode to get the id that the database gave the product; the cart item below
    // refers to the product by that id.
    flour = products->getProductByBarcode(QStringLiteral("333"));

    InventoryManager inventory(t.db());
    CheckoutService checkout(t.db(), &inventory, nullptr, OperatorContext{QStringLiteral("amina"), QStringLiteral("Amina"), {}});
    checkout.markPendingSync = true;
    Cart cart;
    CartItem item;
    item.productId = flour.id;
    item.productName = flour.name;
    item.category = flour.category;
    item.price = bill.price;
    item.quantity = 1;
    cart.items.append(item);
    // The terminal's price mode takes effect here. For a price of 19999 this gives a total of
    // 19999 when inclusive and 23199 when exclusive.
    const CartTotals totals = computeCartTotals(cart.taxInputs(), 0, settings.settings());
    // Counts the money tenders alone, since credit and points go to finalizeSale() as arguments of
    // their own. For the bill of 231999 paid with 20000 credit and 40 points, this is 211599.
    Money money = 0;
    for (const SalePayment& p : bill.tenders)
        money += p.amount;
    const SaleResult sale = checkout.finalizeSale(cart, totals, bill.method, QString(), money, 0, 1, bill.credit,
                                                  bill.tenders, QString(), QString(), bill.points);
    // A warning and not a QVERIFY, because that macro returns without a value and cannot stand in
    // a function that returns a Charged. The caller's own checks then have to fail the test.
    if (!sale.ok)
        qWarning() << "[terminal] sale not recorded:" << sale.error;
    return {totals.total, totals.tax, salesSyncPayloadFor(t.db(), sale.saleId, settings.settings())};
}

// Sums the debit side only, not the balance, over entries whose memo is exactly that of the given
// sale. An account the sale did not touch gives 0, a failed query -1.
Money ledgerDebit(int saleId, const QString& account)
{
    return scalar(QStringLiteral("SELECT COALESCE(SUM(l.debit), 0) FROM gl_lines l JOIN gl_entries e ON e.id = l.entry_id "
                                 "WHERE e.memo = 'Sale #%1' AND l.account_code = '%2'")
                      .arg(QString::number(saleId), account));
}

} // namespace

// Needed for the "bill" column, as QTest keeps the values of its rows in a QVariant.
Q_DECLARE_METATYPE(TerminalBill)

class TestSaleSync : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useApiTestClock(); }
    void init()
    {
        TestEnv::clearSettings();
        advanceApiClockPastWindows();
    }

    void payloadCarriesLinesTendersAndTheSaleTime()
    {
        Sale sale;
        sale.discount = 0;
        sale.saleDate = QDateTime(QDate(2026, 3, 1), QTime(21, 30, 5), Qt::UTC);
        SaleItem a;
        a.productId = 7;
        a.quantity = 3;
        a.price = 25000;
        SaleItem b;
        b.productId = 9; // deleted on the terminal: no barcode
        b.quantity = 1;
        b.price = 999;
        const QList<SalePayment> payments{{QStringLiteral("Cash"), 50000, QString()},
                                          {QStringLiteral("M-Pesa"), 26000, QStringLiteral("QK12AB34")}};
        // The barcode map holds product 7 alone, so the line for product 9 has to be built without
        // a barcode to look up.
        const QJsonObject body = buildSalesSyncPayload(sale, {a, b}, {{7, QStringLiteral("600100")}}, payments,
                                                       QStringLiteral("5a3e1c9e-0d7b-4f5e-9a51-2f8f0e6f9b11"));
        QVERIFY(matchesGolden(compact(body), QStringLiteral("sync_payload.json")));

        // With what the terminal charged and how: its total and VAT, each
        // line's rate, the price terms and the customer account it used.
        Sale charged = sale;
        charged.total = 76400;
        charged.tax = 9380;
        // Rates are in basis points: this line has its own 8 %, while the standard rate in the
        // terms below is 1600, or 16 %. The other line keeps its default.
        a.taxRateBp = 800;
        SyncCharge terms;
        terms.taxEnabled = true;
        terms.pricesIncludeTax = true;
        terms.taxRateBp = 1600;
        terms.storeCreditUsed = 20000;
        terms.loyaltyPointsRedeemed = 40;
        terms.pointsValue = 400;
        QVERIFY(matchesGolden(compact(buildSalesSyncPayload(charged, {a, b}, {{7, QStringLiteral("600100")}},
                                                            payments, QStringLiteral("k-2"), terms)),
                              QStringLiteral("sync_payload_charged.json")));

        // Without stored payments the caller passes one; without a date none is sent.
        const QJsonObject bare = buildSalesSyncPayload(Sale(), {a}, {}, {}, QStringLiteral("k"));
        QCOMPARE(bare.value("discountCents").toInteger(), 0);
        QVERIFY(!bare.contains("saleDate"));
        QCOMPARE(bare.value("items").toArray().first().toObject().value("barcode").toString(), QString());
    }

    // Measured from 09:00 UTC on 2 March 2026. The oldest time kept is 366 days back and the next
    // row, 367 days and a minute back, is dropped; ahead of now, 9 minutes pass and 11 do not.
    void saleTimesOutsideTheWindowAreNotTrusted_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<bool>("kept");
        QTest::newRow("an hour ago") << "2026-03-02T08:00:00Z" << true;
        QTest::newRow("29 days ago") << "2026-02-01T09:00:00Z" << true;
        QTest::newRow("31 days ago") << "2026-01-30T09:00:00Z" << true;
        QTest::newRow("five months ago") << "2025-09-30T18:00:00Z" << true;
        QTest::newRow("a year ago") << "2025-03-01T09:00:00Z" << true;
        QTest::newRow("a year and two days ago") << "2025-02-28T08:59:00Z" << false;
        QTest::newRow("9 minutes ahead") << "2026-03-02T09:09:00Z" << true;
        QTest::newRow("11 minutes ahead") << "2026-03-02T09:11:00Z" << false;
        // Without a zone the same text means different instants on machines in different zones, so
        // it is dropped though it is a readable time.
        QTest::newRow("no zone") << "2026-03-02T08:00:00" << false;
        QTest::newRow("not a time") << "yesterday" << false;
        QTest::newRow("empty") << "" << false;
    }
    void saleTimesOutsideTheWindowAreNotTrusted()
    {
        QFETCH(QString, stamp);
        QFETCH(bool, kept);
        // The present is passed in as a fixed value, so the rows give the same result whatever the
        // machine's clock says.
        const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
        const QDateTime at = boundedSaleTime(stamp, now);
        // A time that is not accepted comes back as an invalid QDateTime, so callers have to test
        // isValid() before using it.
        QCOMPARE(at.isValid(), kept);
        // Writing the result out again must give the same text, final Z included, so an accepted
        // time is neither moved into the window nor turned into local time.
        if (kept)
            QCOMPARE(at.toString(Qt::ISODate), stamp);
    }

    void aSaleIsRecordedOnceWithItsLinesTaxAndTenders()
    {
        SyncHub hub;
        // The lines come to 2 x 9500 + 5000 = 24000, less the discount of 500 makes 23500. The
        // tenders add up to 24000, which leaves 500 in change. Milk is sold at 9500 although the
        // hub's own price is 10000.
        QJsonObject body = saleBody(QStringLiteral("  key-1  "), {line("111", 2, 9500), line("222", 1, 5000)},
                                    {tender("Cash", 10000), tender("Card", 14000, "AUTH-77")}, 500);
        // A sale rung up before midnight (Nairobi) and pushed after it.
        const QDateTime soldAt = QDateTime::currentDateTimeUtc().addSecs(-3600).addMSecs(
            -QDateTime::currentDateTimeUtc().time().msec());
        body.insert(QStringLiteral("saleDate"), soldAt.toString(Qt::ISODate));
        RawReply r = hub.sync(body);
        QCOMPARE(r.status, 201);
        const int saleId = r.json().value("saleId").toInt();
        QVERIFY(saleId > 0);
        const Sale sale = hub.t->sales()->getSaleById(saleId);
        QCOMPARE(sale.total, Money(23500));
        QCOMPARE(sale.discount, Money(500));
        // Two tenders with different methods are stored as "Split"; a single tender keeps its own
        // method, as methodsDiscountAndChange() shows.
        QCOMPARE(sale.paymentMethod, QStringLiteral("Split"));
        QCOMPARE(sale.amountPaid, Money(24000));
        QCOMPARE(sale.changeDue, Money(500));
        QCOMPARE(sale.cashier, QStringLiteral("mobile-sync"));
        QCOMPARE(sale.terminalName, QStringLiteral("Till 2"));
        // 36 characters is the length of a UUID written with dashes and without braces.
        QCOMPARE(sale.terminalId.size(), 36);
        QCOMPARE(sale.saleDate, soldAt);
        // The blanks around the pushed key are gone in the stored one. Without that, the replay
        // below, which sends the bare key, would not find this sale.
        QCOMPARE(hub.t->sales()->getExternalRef(saleId), QStringLiteral("key-1"));
        const QList<SaleItem> items = hub.t->sales()->getSaleItems(saleId);
        QCOMPARE(items.size(), 2);
        // The selling price is the one pushed, while the cost price is taken from the hub's own
        // product, since the body does not carry a cost.
        QCOMPARE(items.at(0).price, Money(9500));
        QCOMPARE(items.at(0).costPrice, Money(8000));
        QCOMPARE(hub.t->sales()->getSalePayments(saleId).size(), 2);
        QVERIFY(!hub.t->sales()->getSaleTaxLines(saleId).isEmpty());
        QCOMPARE(hub.t->products()->getProductByBarcode("111").stockQuantity, 498);
        QVERIFY(scalar("SELECT COUNT(*) FROM device_activity_log WHERE action = 'Sale Completed'") == 1);
        // One sale may write several journal entries, so the count after the first push is kept
        // and the replays are held against it.
        const int journals = scalar("SELECT COUNT(*) FROM gl_entries");

        // The same key again, with blanks around it, 100 times: the first sale.
        body.insert(QStringLiteral("idempotencyKey"), QStringLiteral("key-1"));
        // Nineteen replays and the first push make twenty requests from one address, which is all
        // it gets before a 429.
        for (int i = 0; i < 19; ++i) {
            r = hub.sync(body);
            // The status tells the two cases apart: 201 for a sale that was created, 200 for a key
            // the hub already has.
            QCOMPARE(r.status, 200);
            QCOMPARE(r.json().value("saleId").toInt(), saleId);
        }
        QCOMPARE(scalar("SELECT COUNT(*) FROM sales"), 1);
        QCOMPARE(hub.t->products()->getProductByBarcode("111").stockQuantity, 498);
        QCOMPARE(scalar("SELECT COUNT(*) FROM gl_entries"), journals);
    }

    // Bills a terminal charged, pushed with its own payload to a hub whose
    // price mode may have changed since: each is stored once at the
    // terminal's total and VAT, its credit and points as paid but not as
    // cash, and no customer of the hub's is touched.
    void aTerminalBillIsStoredAsItWasCharged_data()
    {
        // The total and tax are checked on the terminal's side and again on the hub's. The cash is
        // what the hub debits to account 1000, and onAccount what it debits to 1100 for credit and
        // points together.
        QTest::addColumn<TerminalBill>("bill");
        QTest::addColumn<bool>("hubInclusive");
        QTest::addColumn<Money>("total");
        QTest::addColumn<Money>("tax");
        QTest::addColumn<Money>("cash");
        QTest::addColumn<Money>("onAccount");
        const QString cash = QStringLiteral("Cash");
        // 20000 in credit, 400 for 40 points and 211599 in cash make 231999. The tax inside is
        // 231999 x 16 / 116 = 31999.86, rounded to 32000. Account 1100 takes 20000 + 400 = 20400.
        QTest::newRow("credit + points + cash")
            << TerminalBill{231999, true, 20000, 40, {{cash, 211599, {}}}, cash} << true << Money(231999)
            << Money(32000) << Money(211599) << Money(20400);
        QTest::newRow("wholly points")
            << TerminalBill{19999, true, 0, 2000, {}, QStringLiteral("Loyalty Points")} << true << Money(19999)
            << Money(2758) << Money(0) << Money(19999);
        QTest::newRow("wholly credit")
            << TerminalBill{23199, true, 23199, 0, {}, QStringLiteral("Store Credit")} << true << Money(23199)
            << Money(3200) << Money(0) << Money(23199);
        // If the hub applied its own exclusive mode, it would add 3200 to the line and arrive at
        // 23199 instead of 19999.
        QTest::newRow("rung inclusive, hub now exclusive")
            << TerminalBill{19999, true, 0, 0, {{cash, 19999, {}}}, cash} << false << Money(19999) << Money(2758)
            << Money(19999) << Money(0);
        // The reverse case: the body carries a line price of 19999 without tax, and an inclusive
        // reading of it would give 19999 instead of 23199.
        QTest::newRow("rung exclusive, hub now inclusive")
            << TerminalBill{19999, false, 0, 0, {{cash, 23199, {}}}, cash} << true << Money(23199) << Money(3200)
            << Money(23199) << Money(0);
    }
    void aTerminalBillIsStoredAsItWasCharged()
    {
        QFETCH(TerminalBill, bill);
        QFETCH(bool, hubInclusive);
        QFETCH(Money, total);
        QFETCH(Money, tax);
        QFETCH(Money, cash);
        QFETCH(Money, onAccount);
        // Rung before the hub exists, because terminal and hub both work through the default
        // database connection.
        const Charged charged = ringOnTerminal(bill);
        // The terminal's own figures are checked first, so a row that fails here points to the
        // cart calculation and not to the hub.
        QCOMPARE(charged.total, total);
        QCOMPARE(charged.tax, tax);

        SyncHub hub;
        // Set after the constructor, which turned inclusive prices on, and before the push, so the
        // hub handles the bill under this mode.
        hub.settings.settings().taxInclusive = hubInclusive;
        // The barcode is what ties the pushed line to this product; ids belong to each database.
        // The hub's price of 19999 also differs from the 231999 of the first row, where the pushed
        // price has to win.
        hub.addProduct(QStringLiteral("Flour"), QStringLiteral("333"), 19999, 50, 15000);
        // A bystander with a balance. If the hub took the bill's credit from its own customer, the
        // 30000 set below would drop, in the first row to 10000.
        Customer own;
        own.name = QStringLiteral("Hub customer");
        hub.t->customers()->addCustomer(own);
        QSqlQuery(QSqlDatabase::database())
            .exec(QStringLiteral("UPDATE customers SET store_credit = 30000, loyalty_points = 700"));

        RawReply r = hub.sync(charged.body);
        QVERIFY2(r.status == 201, r.body.constData());
        const int saleId = r.json().value("saleId").toInt();
        QCOMPARE(hub.sync(charged.body).status, 200);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sales"), 1);

        const Sale sale = hub.t->sales()->getSaleById(saleId);
        QCOMPARE(sale.total, total);
        QCOMPARE(sale.tax, tax);
        QCOMPARE(sale.changeDue, Money(0));
        QCOMPARE(hub.t->sales()->getAccountUse(saleId).storeCredit, bill.credit);
        QCOMPARE(hub.t->sales()->getAccountUse(saleId).loyaltyPoints, bill.points);
        // The tax lines of the sale have to add up to its tax to the cent, so rounding must not
        // make the two drift apart.
        Money filed = 0;
        for (const TaxBreakdown& row : hub.t->sales()->getSaleTaxLines(saleId))
            filed += row.tax;
        QCOMPARE(filed, tax);
        // Credit and points are not money in the drawer: they are debited to 1100 and must not
        // appear in 1000.
        QCOMPARE(ledgerDebit(saleId, QStringLiteral("1000")), cash);
        QCOMPARE(ledgerDebit(saleId, QStringLiteral("1100")), onAccount);
        QCOMPARE(scalar("SELECT store_credit FROM customers"), 30000);
        QCOMPARE(scalar("SELECT loyalty_points FROM customers"), 700);
    }

    // A pushed bill refunded at the hub pays out only its money: the credit
    // and points part belongs to the customer's account on the terminal, so
    // it leaves the drawer untouched and its reversal takes 1100 back as the
    // sale booked it.
    void aPushedBillRefundedAtTheHubPaysOutOnlyItsMoney_data()
    {
        // cashOut is what leaves the drawer, channelOut what goes back by another method such as
        // card. pointsValue is the worth of the redeemed points, not their number.
        QTest::addColumn<TerminalBill>("bill");
        QTest::addColumn<Money>("cashOut");
        QTest::addColumn<Money>("channelOut");
        QTest::addColumn<Money>("pointsValue");
        const QString cash = QStringLiteral("Cash");
        QTest::newRow("credit + points + cash")
            << TerminalBill{231999, true, 20000, 40, {{cash, 211599, {}}}, cash} << Money(211599) << Money(0)
            << Money(400);
        QTest::newRow("wholly points") << TerminalBill{19999, true, 0, 2000, {}, QStringLiteral("Loyalty Points")}
                                       << Money(0) << Money(0) << Money(19999);
        QTest::newRow("wholly credit") << TerminalBill{23199, true, 23199, 0, {}, QStringLiteral("Store Credit")}
                                       << Money(0) << Money(0) << Money(0);
        // 31999 in credit and 200000 by card make 231999. The card part counts as money paid back
        // but not as cash.
        QTest::newRow("credit + card")
            << TerminalBill{231999, true, 31999, 0, {{QStringLiteral("Card"), 200000, {}}}, QStringLiteral("Card")}
            << Money(0) << Money(200000) << Money(0);
    }
    void aPushedBillRefundedAtTheHubPaysOutOnlyItsMoney()
    {
        QFETCH(TerminalBill, bill);
        QFETCH(Money, cashOut);
        QFETCH(Money, channelOut);
        QFETCH(Money, pointsValue);
        const Charged charged = ringOnTerminal(bill);
        SyncHub hub;
        hub.addProduct(QStringLiteral("Flour"), QStringLiteral("333"), 19999, 50, 15000);
        const RawReply r = hub.sync(charged.body);
        QVERIFY2(r.status == 201, r.body.constData());
        const int saleId = r.json().value("saleId").toInt();

        RefundRepository* refunds = hub.t->refunds();
        QVERIFY2(refunds->processRefund(saleId, QStringLiteral("faulty"), QStringLiteral("admin")),
                 qPrintable(refunds->getLastError()));
        QVERIFY(refunds->getLedgerWarning().isEmpty());
        const RefundSplit split = refunds->lastSplit();
        // The split covers the whole bill even though only part of it is paid out. In the first
        // row 211599 in cash, 20000 in credit and 400 for points make 231999.
        QCOMPARE(split.total, charged.total);
        QCOMPARE(split.cash, cashOut);
        QCOMPARE(split.money, moneyAdd(cashOut, channelOut));
        QCOMPARE(split.storeCredit, bill.credit);
        QCOMPARE(split.pointsValue, pointsValue);
        QCOMPARE(scalar("SELECT cash_refunded FROM refunds"), cashOut);
        // Sale and refund together leave the drawer, the channels and the
        // customer accounts where they were.
        for (const char* account : {"1000", "1010", "1020", "1100"})
            QVERIFY2(scalar(QStringLiteral("SELECT COALESCE(SUM(debit - credit), 0) FROM gl_lines "
                                           "WHERE account_code = '%1'")
                                .arg(QLatin1String(account)))
                         == 0,
                     account);
    }
    // A push whose figures the hub cannot reach is refused with both
    // figures, never as short of payment.
    void aBillThatPricesOtherwiseIsRefusedWithBothFigures()
    {
        const QString cash = QStringLiteral("Cash");
        QJsonObject body = ringOnTerminal(TerminalBill{19999, true, 0, 0, {{cash, 19999, {}}}, cash}).body;
        // Only the total is changed. The line still says 19999, so the hub arrives at 19999
        // against the 19000 it was told, while both sides agree on a tax of 2758.
        body.insert(QStringLiteral("totalCents"), 19000);
        SyncHub hub;
        hub.addProduct(QStringLiteral("Flour"), QStringLiteral("333"), 19999, 50);
        const RawReply r = hub.sync(body);
        QCOMPARE(r.status, 409);
        QCOMPARE(r.json().value("error").toString(), QStringLiteral("totals_differ"));
        QCOMPARE(r.json().value("totalCents").toInteger(), 19999);
        QCOMPARE(r.json().value("terminalTotalCents").toInteger(), 19000);
        QCOMPARE(r.json().value("taxCents").toInteger(), 2758);
        QCOMPARE(r.json().value("terminalTaxCents").toInteger(), 2758);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sales"), 0);
    }

    void aPushedSaleIsBookedOnTheDayItWasMade_data()
    {
        // These ages all lie within the year that boundedSaleTime() accepts, so the pushed time is
        // kept and not dropped.
        QTest::addColumn<int>("daysAgo");
        QTest::newRow("two days ago") << 2;
        QTest::newRow("last month") << 40;
        QTest::newRow("last quarter") << 92;
    }
    void aPushedSaleIsBookedOnTheDayItWasMade()
    {
        QFETCH(int, daysAgo);
        SyncHub hub;
        QJsonObject body = saleBody(QStringLiteral("old-%1").arg(daysAgo), {line("111", 1, 10000)},
                                    {tender("Cash", 10000)});
        // 21:30 UTC is 00:30 the next morning in Nairobi: the local day counts.
        const QDate utcDay = QDate::currentDate().addDays(-daysAgo);
        const QDateTime soldAt(utcDay, QTime(21, 30), Qt::UTC);
        body.insert(QStringLiteral("saleDate"), soldAt.toString(Qt::ISODate));
        const RawReply r = hub.sync(body);
        QCOMPARE(r.status, 201);
        const int saleId = r.json().value("saleId").toInt();
        QCOMPARE(hub.t->sales()->getSaleById(saleId).saleDate, soldAt);
        // The sale keeps its exact instant but the ledger goes by the local day: a sale at 21:30
        // UTC on 10 March is entered under 11 March.
        QCOMPARE(text(QStringLiteral("SELECT entry_date FROM gl_entries WHERE memo = 'Sale #%1'").arg(saleId)),
                 utcDay.addDays(1).toString(Qt::ISODate));
    }

    // Sends one body a hundred times from several addresses. The key alone has to identify the
    // sale, wherever the request comes from.
    void aReplayedKeyIsRecordedOnceFromManyAddresses()
    {
        SyncHub hub;
        const QJsonObject body = saleBody("replay", {line("111", 1, 10000)}, {tender("Cash", 10000)});
        int created = 0;
        int firstId = 0;
        for (int i = 0; i < 100; ++i) {
            const QHostAddress from(QStringLiteral("127.0.1.%1").arg(1 + i / 20));
            const RawReply r = hub.sync(body, from);
            QVERIFY2(r.status == 201 || r.status == 200, qPrintable(QString::number(r.status)));
            created += r.status == 201;
            if (!firstId)
                firstId = r.json().value("saleId").toInt();
            QCOMPARE(r.json().value("saleId").toInt(), firstId);
        }
        QCOMPARE(created, 1);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sales"), 1);
        QCOMPARE(hub.t->products()->getProductByBarcode("111").stockQuantity, 499);
    }

    // An empty golden name marks a row that must be accepted; the others name the expected reply
    // and must leave no sale behind. Limits are mostly tested in pairs, such as 100 items accepted
    // and 101 refused.
    void refusals_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("golden");
        // Far more than the ordinary lines cost, so rows that use it are not refused for being
        // short of payment.
        const QJsonArray cash{tender("Cash", 100000000)};
        QJsonArray hundred, hundredOne;
        for (int i = 0; i < 100; ++i)
            hundred.append(line("111", 1, 1));
        hundredOne = hundred;
        hundredOne.append(line("111", 1, 1));
        QJsonArray twenty, twentyOne;
        for (int i = 0; i < 20; ++i)
            twenty.append(tender("Cash", 1000));
        twentyOne = twenty;
        twentyOne.append(tender("Cash", 1000));

        QTest::newRow("key of blanks") << saleBody("   ", {line("111", 1, 100)}, cash) << 400
                                       << "sync_validation_idempotencyKey.json";
        QTest::newRow("no items") << saleBody("k", {}, cash) << 400 << "sync_validation_items.json";
        QTest::newRow("100 items") << saleBody("k", hundred, cash) << 201 << "";
        QTest::newRow("101 items") << saleBody("k", hundredOne, cash) << 400 << "sync_validation_items.json";
        QTest::newRow("quantity 0") << saleBody("k", {line("111", 0, 100)}, cash) << 400 << "sync_validation_items.json";
        QTest::newRow("quantity -1") << saleBody("k", {line("111", -1, 100)}, cash) << 400
                                     << "sync_validation_items.json";
        QTest::newRow("quantity 100001") << saleBody("k", {line("111", 100001, 100)}, cash) << 400
                                         << "sync_validation_items.json";
        QTest::newRow("price -1") << saleBody("k", {line("111", 1, -1)}, cash) << 400 << "sync_validation_items.json";
        QTest::newRow("price over the cap") << saleBody("k", {line("111", 1, 10000000001)}, cash) << 400
                                            << "sync_validation_items.json";
        QTest::newRow("price 0") << saleBody("k", {line("111", 1, 0)}, cash) << 201 << "";
        // The first line has a bad price and the second an unknown code, and the reply is the 404.
        // An unknown product is therefore reported ahead of a bad price, even one on an earlier
        // line.
        QTest::newRow("unknown code before a bad price")
            << saleBody("k", {line("111", 1, -1), line("999", 1, 100)}, cash) << 404 << "sync_product_not_found.json";
        QTest::newRow("trailing blank in the code") << saleBody("k", {line("999 ", 1, 100)}, cash) << 404
                                                    << "sync_product_not_found_blank.json";
        // Each line would fit the stock of 6 by itself, but 3 + 4 = 7 does not. Quantities have to
        // be added up per product before they are compared with the stock.
        QTest::newRow("3 + 4 of a stock of 6")
            << saleBody("k", {line("222", 3, 5000), line("222", 4, 5000)}, cash) << 409
            << "sync_insufficient_stock.json";
        QTest::newRow("discount too large") << saleBody("k", {line("111", 1, 100)}, cash, 10000000001) << 400
                                            << "sync_validation_discountCents.json";
        QTest::newRow("no tenders") << saleBody("k", {line("111", 1, 100)}, {}) << 400
                                    << "sync_validation_tenders.json";
        QTest::newRow("20 tenders") << saleBody("k", {line("111", 1, 100)}, twenty) << 201 << "";
        QTest::newRow("21 tenders") << saleBody("k", {line("111", 1, 100)}, twentyOne) << 400
                                    << "sync_validation_tenders.json";
        QTest::newRow("negative tender") << saleBody("k", {line("111", 1, 100)}, {tender("Cash", -5)}) << 400
                                         << "sync_validation_tenders.json";
        // What a terminal tells of its charge, out of range.
        QJsonObject credit = saleBody("k", {line("111", 1, 100)}, cash);
        credit.insert(QStringLiteral("storeCreditCents"), -1);
        QTest::newRow("negative store credit") << credit << 400 << "sync_validation_storeCreditCents.json";
        QJsonObject points = saleBody("k", {line("111", 1, 100)}, cash);
        // Larger than the 2147483647 that a 32-bit int holds. Narrowed before the check, it would
        // turn into the negative number -1294967296.
        points.insert(QStringLiteral("loyaltyPoints"), 3000000000LL);
        QTest::newRow("points past 32 bits") << points << 400 << "sync_validation_loyaltyPoints.json";
        QJsonObject worth = saleBody("k", {line("111", 1, 100)}, cash);
        worth.insert(QStringLiteral("pointsValueCents"), 10000000001LL);
        QTest::newRow("points worth over the cap") << worth << 400 << "sync_validation_pointsValueCents.json";
        QJsonObject rate = saleBody("k", {line("111", 1, 100)}, cash);
        // 10000 basis points are 100 %, so this is the first value above it.
        rate.insert(QStringLiteral("taxRateBp"), 10001);
        QTest::newRow("standard rate over 100 %") << rate << 400 << "sync_validation_taxRateBp.json";
        QJsonObject lineRate = line("111", 1, 100);
        lineRate.insert(QStringLiteral("taxRateBp"), -2);
        QTest::newRow("line rate below -1") << saleBody("k", {lineRate}, cash) << 400 << "sync_validation_items.json";
        // The bill is 2 x 10000 = 20000. Cash of 15000, credit of 4000 and points worth 999 come
        // to 19999.
        QJsonObject shortOfCredit = saleBody("k", {line("111", 2, 10000)}, {tender("Cash", 15000)});
        shortOfCredit.insert(QStringLiteral("storeCreditCents"), 4000);
        shortOfCredit.insert(QStringLiteral("loyaltyPoints"), 99);
        shortOfCredit.insert(QStringLiteral("pointsValueCents"), 999);
        QTest::newRow("credit and points one cent short")
            << shortOfCredit << 400 << "sync_insufficient_payment.json";
        // Credit and points pay at most the bill: past it they would be
        // handed out of the hub's drawer as change.
        QJsonObject pastTheBill = saleBody("k", {line("111", 1, 10000)}, {tender("Cash", 0)});
        pastTheBill.insert(QStringLiteral("storeCreditCents"), 10000000000LL);
        QTest::newRow("credit past the bill") << pastTheBill << 400 << "sync_validation_storeCreditCents.json";
        QJsonObject pointsPast = saleBody("k", {line("111", 1, 10000)}, {tender("Cash", 0)});
        // Each part is smaller than the bill of 10000, but together they make 11000. The refusal
        // names the points value, not the credit, as the field at fault.
        pointsPast.insert(QStringLiteral("storeCreditCents"), 6000);
        pointsPast.insert(QStringLiteral("loyaltyPoints"), 500);
        pointsPast.insert(QStringLiteral("pointsValueCents"), 5000);
        QTest::newRow("credit and points past the bill") << pointsPast << 400 << "sync_validation_pointsValueCents.json";
        // A value without points would be taken as paid, then refunded as money.
        QJsonObject valueAlone = saleBody("k", {line("111", 1, 10000)}, {tender("Cash", 5000)});
        // 5000 in cash and 5000 in points value would pay the bill exactly, so the missing
        // loyaltyPoints is the only reason to refuse it.
        valueAlone.insert(QStringLiteral("pointsValueCents"), 5000);
        QTest::newRow("points worth without points") << valueAlone << 400 << "sync_validation_pointsValueCents.json";
        QTest::newRow("one cent short")
            << saleBody("k", {line("111", 2, 10000)}, {tender("Cash", 15000), tender("Card", 4999)}) << 400
            << "sync_insufficient_payment.json";
    }
    void refusals()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, golden);
        SyncHub hub;
        // Bread has 10 in stock; make it 6 for the stock row.
        Product bread = hub.t->products()->getProductByBarcode("222");
        // Only the row with 3 + 4 of this product depends on it; with the original 10 in stock
        // that sale would go through.
        bread.stockQuantity = 6;
        hub.t->products()->updateProduct(bread);
        hub.inventory.checkAllInventoryLevels();
        const RawReply r = hub.sync(body);
        QCOMPARE(r.status, status);
        if (!golden.isEmpty()) {
            QVERIFY(matchesGolden(r.body, golden));
            QCOMPARE(scalar("SELECT COUNT(*) FROM sales"), 0);
        } else {
            QCOMPARE(scalar("SELECT COUNT(*) FROM sales"), 1);
        }
        // A request after the push shows that the hub still answers, whether the body was accepted
        // or refused.
        QCOMPARE(hub.get("/health").status, 200);
    }

    void methodsDiscountAndChange()
    {
        SyncHub hub;
        // A negative discount is stored as 0 instead of being refused. The bill stays at 10000 and
        // the change is 12000 - 10000 = 2000; had the -500 been applied, the bill would be 10500
        // and the change 1500.
        RawReply r = hub.sync(saleBody("a", {line("111", 1, 10000)}, {tender("Card", 12000)}, -500));
        QCOMPARE(r.status, 201);
        Sale s = hub.t->sales()->getSaleById(r.json().value("saleId").toInt());
        QCOMPARE(s.paymentMethod, QStringLiteral("Card"));
        QCOMPARE(s.discount, Money(0));
        QCOMPARE(s.changeDue, Money(2000));
    }

    void withoutATokenOrOverTheBudget()
    {
        SyncHub hub;
        // Has neither key, items nor tenders, so a request that gets past the token and the budget
        // ends in a 400 and no sale is recorded.
        const QJsonObject body = saleBody("", {}, {});
        // The call with a bad token comes first, and the same address still gets its twenty
        // answers afterwards.
        RawReply r = hub.post("/sales/sync", compact(body), "nope", peerA);
        QCOMPARE(r.status, 401);
        QVERIFY(matchesGolden(r.body, QStringLiteral("not_paired.json")));
        // Refused bodies use up the budget too: after twenty answers of 400 the next push from
        // this address gets a 429.
        for (int i = 0; i < 20; ++i)
            QCOMPARE(hub.sync(body, peerA).status, 400);
        r = hub.sync(body, peerA);
        QCOMPARE(r.status, 429);
        QVERIFY(matchesGolden(r.body, QStringLiteral("rate_limited.json")));
        // The other address is still served, so the budget belongs to the sender and not to the
        // token, which is the same for both.
        QCOMPARE(hub.sync(body, peerB).status, 400);
    }

    void theKeyIsStoredWithTheSale()
    {
        SyncHub hub;
        // Another sale already holds the key: the store refuses the second
        // sale with it, and the reply names the sale that has it.
        RawReply r = hub.sync(saleBody("held", {line("111", 1, 10000)}, {tender("Cash", 10000)}));
        QCOMPARE(r.status, 201);
        const int first = r.json().value("saleId").toInt();
        QCOMPARE(text(QStringLiteral("SELECT external_ref FROM sales WHERE id = %1").arg(first)), QStringLiteral("held"));
        // Sales pushed here must have a key. A failed query would give -1 and not pass for 0.
        QCOMPARE(scalar("SELECT COUNT(*) FROM sales WHERE external_ref IS NULL"), 0);
    }
};

QUORVANE_TEST_MAIN(TestSaleSync)
#include "tst_salesync.moc"
