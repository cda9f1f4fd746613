// One trading day at a hub till, rung through the till's own checkout and
// refunds, with every drawer figure worked out by hand. Nairobi time; the
// shop charges no VAT so each total is its lines' sum.
//
// Shifts at the hub: #1 Amina 08:00-13:00 float 1,000.00
//                    #2 Baraka 13:00-20:00 float   500.00
// Customers: Wanjiku (credit 300.00, 2,500 points), Otieno (1,600 points);
// a point is worth 0.10 and 100.00 spent earns one.
//
//  sale  time   what                       paid                      drawer cash
//  S1    09:00  Sugar 266.00               Card 266.00                      0.00
//  S2    09:30  Bread 116.00               Cash 200.00, change 84.00      116.00
//  S3    10:00  Rice 430.34                Card 200.00 + Cash 300.00,     230.34
//                                          change 69.66
//  S4    10:30  Maize flour 463.98         Cash, rung on terminal T1        (T1's)
//               (pushed to the hub)
//  S5    11:00  Radio 3,999.93, Wanjiku    credit 300.00 + 2,027 points  3,497.23
//                                          (202.70) + Cash 3,500.00,
//                                          change 2.77; earns 39 points
//  S6    14:00  Bread 116.00, Otieno       1,160 points (116.00) alone      0.00
//  S7    15:00  Sugar 266.00               Mobile Money 266.00              0.00
//  S8    16:00  Bread x2 232.00            Cash 232.00                    232.00
//
//  refund time  of   cash from the drawer  back through its channel
//  R1    12:00  S3   230.34                200.00 to the card
//  R2    12:30  S1     0.00                266.00 to the card
//  R3    17:00  S8   232.00                -
//  R4    18:00  S6     0.00                1,160 points back, 1 taken back
//
//  Shift #1: 1,000.00 + (116.00 + 230.34 + 3,497.23 = 3,843.57) - 230.34 = 4,613.23
//  Shift #2:   500.00 + 232.00 - 232.00                                 =   500.00
//  The day (no shift open): 0 + 4,075.57 - 462.34                       = 3,613.23
//  Cash on Hand (1000) in the hub's books, terminal sale included:
//    116.00 + 230.34 + 463.98 + 3,497.23 + 232.00 - 230.34 - 232.00     = 4,077.21
//  Bank (1020): 266.00 + 200.00 - 200.00 - 266.00 = 0.00; M-Pesa (1010): 266.00

#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "backoffice/refundservice.h"
#include "data/customerrepository.h"
#include "data/database.h"
#include "data/ledger.h"
#include "data/salesfixture.h"
#include "output/receiptprinter.h"
#include "reports/zreport.h"
#include "selling/checkoutservice.h"
#include "selling/inventorymanager.h"
#include "selling/shiftdialogs.h"
#include "selling/shiftmanager.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "selling/shiftsummaryrows.h"

#include <QtTest>

namespace {

const QDate kDay(2026, 6, 15);

QDateTime at(int hour, int minute)
{
    return QDateTime(kDay, QTime(hour, minute));
}

QString utcText(const QDateTime& local)
{
    return local.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

CartItem lineOf(int productId, const QString& name, Money price, int quantity)
{
    CartItem item;
    item.productId = productId;
    item.productName = name;
    item.price = price;
    item.quantity = quantity;
    return item;
}

// What one checkout hands over, as the payment dialog gives it.
struct Paid
{
    QString method;
    Money amountPaid = 0;
    Money change = 0;
    QList<SalePayment> tenders;
    int customerId = 0;
    Money storeCredit = 0;
    int points = 0;
    QString terminalId;
};

} // namespace

class TestCashUpPeriod : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<InventoryManager> inventory;
    std::unique_ptr<ShiftManager> shifts;
    std::unique_ptr<ReceiptPrinter> printer;
    std::unique_ptr<CheckoutService> checkout;
    QSqlDatabase db;
    QMap<QString, int> sale;
    QMap<QString, RefundOutcome> refund;
    QMap<QString, QString> receipt;
    int wanjiku = 0;
    int otieno = 0;

    int customer(const QString& name, const QString& phone, Money credit, int points)
    {
        Customer c;
        c.name = name;
        c.phone = phone;
        if (!t->db().customers()->addCustomer(c))
            return -1;
        const int id = t->db().customers()->getCustomerByPhone(phone).id;
        SalesFixture::scalar(db, QStringLiteral("UPDATE customers SET store_credit = ?, loyalty_points = ? WHERE id = ?"),
                             {credit, points, id});
        return id;
    }

    bool sell(const QString& name, const QDateTime& when, const QList<CartItem>& lines, const Paid& paid)
    {
        Cart cart;
        cart.id = 1;
        cart.items = lines;
        const CartTotals totals = computeCartTotals(cart.taxInputs(), 0, BusinessSettings{});
        const bool pushed = !paid.terminalId.isEmpty();
        const SaleResult r = checkout->finalizeSale(
            cart, totals, paid.method, QString(), paid.amountPaid, paid.change, paid.customerId, paid.storeCredit,
            paid.tenders, paid.terminalId, pushed ? QStringLiteral("Counter 2") : QString(), paid.points,
            pushed ? QStringLiteral("t1-") + name : QString(), when.toUTC());
        if (!r.ok) {
            qWarning() << name << r.error;
            return false;
        }
        sale[name] = r.saleId;
        receipt[name] = printer->generateReceiptText(printer->getLastReceipt());
        return true;
    }

    bool refundOf(const QString& name, const QString& saleName, const QDateTime& when)
    {
        const RefundOutcome outcome = RefundService(t->db()).refund(sale.value(saleName), QStringLiteral("returned"));
        if (!outcome.ok) {
            qWarning() << name << outcome.error;
            return false;
        }
        refund[name] = outcome;
        SalesFixture::scalar(db, QStringLiteral("UPDATE refunds SET refund_date = ? WHERE sale_id = ?"),
                             {utcText(when), sale.value(saleName)});
        return true;
    }

    bool shift(int id, const QString& cashier, const QDateTime& opened, const QDateTime& closed, double openingFloat,
               double counted)
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO Shifts (ShiftID, CashierName, OpeningFloat, ClosingFloat, OpenedAt, "
                                 "ClosedAt, IsOpen) VALUES (?, ?, ?, ?, ?, ?, 0)"));
        for (const QVariant& v : QVariantList{id, cashier, openingFloat, counted, opened.toString(Qt::ISODate),
                                              closed.toString(Qt::ISODate)})
            q.addBindValue(v);
        return q.exec();
    }

    ZReportData cashUp(int shiftId)
    {
        ZReportRequest r;
        r.date = kDay;
        if (shiftId > 0)
            r.shift = shifts->getShift(shiftId);
        return ZReport::build(db, r);
    }

    Money balanceOf(const QString& account)
    {
        return Ledger(db).accountBalance(account, QDate(2000, 1, 1), QDate(2100, 1, 1));
    }

private slots:
    void initTestCase()
    {
        TestEnv::clearSettings();
        BusinessSettings format;
        format.numberFormat = QStringLiteral("us");
        applyMoneyFormat(format);
        t = std::make_unique<TestDatabase>(true, true);
        db = t->db().connection();
        QVERIFY(UserManager::instance()->login(QStringLiteral("admin"), Database::startingAdminPassword()));
        inventory = std::make_unique<InventoryManager>(t->db());
        shifts = std::make_unique<ShiftManager>(db);
        printer = std::make_unique<ReceiptPrinter>();
        checkout = std::make_unique<CheckoutService>(t->db(), inventory.get(), printer.get(),
                                                     OperatorContext{QStringLiteral("amina"), QStringLiteral("Amina")});
        QVERIFY(shift(1, QStringLiteral("Amina"), at(8, 0), at(13, 0), 1000.0, 4613.23));
        QVERIFY(shift(2, QStringLiteral("Baraka"), at(13, 0), at(20, 0), 500.0, 500.0));
        wanjiku = customer(QStringLiteral("Wanjiku"), QStringLiteral("0711000001"), 30000, 2500);
        otieno = customer(QStringLiteral("Otieno"), QStringLiteral("0711000002"), 0, 1600);

        const CartItem sugar = lineOf(SalesFixture::addProduct(db, QStringLiteral("Sugar"), 26600, 20000, 50),
                                      QStringLiteral("Sugar"), 26600, 1);
        const CartItem bread = lineOf(SalesFixture::addProduct(db, QStringLiteral("Bread"), 11600, 8000, 50),
                                      QStringLiteral("Bread"), 11600, 1);
        const CartItem rice = lineOf(SalesFixture::addProduct(db, QStringLiteral("Rice"), 43034, 30000, 50),
                                     QStringLiteral("Rice"), 43034, 1);
        const CartItem flour = lineOf(SalesFixture::addProduct(db, QStringLiteral("Maize flour"), 46398, 30000, 50),
                                      QStringLiteral("Maize flour"), 46398, 1);
        const CartItem radio = lineOf(SalesFixture::addProduct(db, QStringLiteral("Radio"), 399993, 250000, 5),
                                      QStringLiteral("Radio"), 399993, 1);
        CartItem twoBread = bread;
        twoBread.quantity = 2;
        const QString card = QStringLiteral("Card");
        const QString cash = QStringLiteral("Cash");

        QVERIFY(sell("S1", at(9, 0), {sugar}, {card, 26600, 0, {{card, 26600, QStringLiteral("4821")}}}));
        QVERIFY(sell("S2", at(9, 30), {bread}, {cash, 20000, 8400, {{cash, 11600, {}}}}));
        QVERIFY(sell("S3", at(10, 0), {rice},
                     {QStringLiteral("Cash + Card"), 50000, 6966, {{card, 20000, {}}, {cash, 23034, {}}}}));
        QVERIFY(sell("S4", at(10, 30), {flour}, {cash, 46398, 0, {{cash, 46398, {}}}, 0, 0, 0, QStringLiteral("T1")}));
        QVERIFY(sell("S5", at(11, 0), {radio}, {cash, 350000, 277, {{cash, 349723, {}}}, wanjiku, 30000, 2027}));
        QVERIFY(sell("S6", at(14, 0), {bread}, {QStringLiteral("Loyalty Points"), 0, 0, {}, otieno, 0, 1160}));
        QVERIFY(sell("S7", at(15, 0), {sugar},
                     {QStringLiteral("Mobile Money"), 26600, 0, {{QStringLiteral("Mobile Money"), 26600,
                                                                  QStringLiteral("UJGCVA4F93")}}}));
        QVERIFY(sell("S8", at(16, 0), {twoBread}, {cash, 23200, 0, {{cash, 23200, {}}}}));

        QVERIFY(refundOf("R1", "S3", at(12, 0)));
        QVERIFY(refundOf("R2", "S1", at(12, 30)));
        QVERIFY(refundOf("R3", "S8", at(17, 0)));
        QVERIFY(refundOf("R4", "S6", at(18, 0)));
    }

    void cleanupTestCase()
    {
        UserManager::instance()->logout();
        checkout.reset();
        printer.reset();
        shifts.reset();
        inventory.reset();
        t.reset();
    }

    // Each drawer expects its float, the cash of the sales rung on this
    // till, less the cash refunds paid out of it.
    void everyDrawerExpectsItsOwnCash_data()
    {
        QTest::addColumn<int>("shiftId");
        QTest::addColumn<Money>("openingFloat");
        QTest::addColumn<Money>("cashSales");
        QTest::addColumn<Money>("cashRefunded");
        QTest::addColumn<Money>("refundTotal");
        QTest::addColumn<Money>("expected");
        QTest::addColumn<Money>("variance");
        QTest::newRow("shift 1, pushed terminal sale left out")
            << 1 << Money(100000) << Money(384357) << Money(23034) << Money(69634) << Money(461323) << Money(0);
        QTest::newRow("shift 2, points and M-Pesa are not cash")
            << 2 << Money(50000) << Money(23200) << Money(23200) << Money(34800) << Money(50000) << Money(0);
        QTest::newRow("the whole day") << 0 << Money(0) << Money(407557) << Money(46234) << Money(104434)
                                       << Money(361323) << Money(-361323);
    }
    void everyDrawerExpectsItsOwnCash()
    {
        QFETCH(int, shiftId);
        const ZReportData d = cashUp(shiftId);
        QTEST(d.openingFloat, "openingFloat");
        QTEST(d.cashSales, "cashSales");
        QTEST(d.refundCash, "cashRefunded");
        QTEST(d.refundTotal, "refundTotal");
        QTEST(d.expectedCash, "expected");
        QTEST(d.variance, "variance");
    }

    // The books move by the same cash as the drawers, the terminal's own
    // drawer included; card and M-Pesa money sits in its own accounts.
    void ledgerCashOnHandMatchesTheDrawers()
    {
        QCOMPARE(balanceOf(QStringLiteral("1000")), Money(407721));
        QCOMPARE(balanceOf(QStringLiteral("1020")), Money(0));
        QCOMPARE(balanceOf(QStringLiteral("1010")), Money(26600));
        // Hub drawers: (4,613.23 - 1,000.00) + (500.00 - 500.00); terminal: 463.98.
        QCOMPARE(balanceOf(QStringLiteral("1000")), Money(361323 + 0 + 46398));
    }

    // The refund box says where the money went.
    void refundsGoBackTheWayTheyWerePaid_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Money>("cash");
        QTest::addColumn<QString>("text");
        QTest::newRow("split sale")
            << "R1" << Money(23034)
            << "Paid out: KSh 430.34 (KSh 230.34 in cash from the drawer, KSh 200.00 back to the card)";
        QTest::newRow("card sale") << "R2" << Money(0) << "Paid out: KSh 266.00 (KSh 266.00 back to the card)";
        QTest::newRow("cash sale") << "R3" << Money(23200) << "Paid out: KSh 232.00 in cash from the drawer";
        QTest::newRow("points sale") << "R4" << Money(0)
                                     << "Paid out: KSh 0.00\nLoyalty points returned: 1160 (worth KSh 116.00)\n"
                                        "Loyalty points taken back: 1";
    }
    void refundsGoBackTheWayTheyWerePaid()
    {
        QFETCH(QString, name);
        const RefundOutcome outcome = refund.value(name);
        QTEST(outcome.split.cash, "cash");
        QTEST(RefundService::splitText(outcome.split), "text");
    }

    // Points and credit are what paid: the method says so and the
    // customers' balances follow.
    void pointsAndCreditAreNotCash()
    {
        QCOMPARE(t->db().sales()->getSaleById(sale.value("S6")).paymentMethod, QStringLiteral("Loyalty Points"));
        // 2,500 - 2,027 + 39 earned; Otieno is back at 1,600 after R4.
        QCOMPARE(t->db().customers()->getCustomerById(wanjiku).loyaltyPoints, 512);
        QCOMPARE(t->db().customers()->getCustomerById(wanjiku).storeCredit, Money(0));
        QCOMPARE(t->db().customers()->getCustomerById(otieno).loyaltyPoints, 1600);
    }

    // paid - change + credit + points = TOTAL: 3,500.00 - 2.77 + 300.00 + 202.70 = 3,999.93.
    void receiptAddsUp()
    {
        const QStringList lines = receipt.value("S5").split(QLatin1Char('\n'));
        const qsizetype total = lines.indexOf(QStringLiteral("TOTAL:                        KSh 3,999.93"));
        QVERIFY(total > 0);
        QCOMPARE(lines.mid(total + 3, 5), (QStringList{"Payment: Cash",
                                                       "Store Credit:                 KSh 300.00",
                                                       "Points (2027 pts):            KSh 202.70",
                                                       "Paid:                         KSh 3,500.00",
                                                       "Change:                       KSh 2.77"}));
        const QStringList points = receipt.value("S6").split(QLatin1Char('\n'));
        const qsizetype payment = points.indexOf(QStringLiteral("Payment: Loyalty Points"));
        QVERIFY(payment > 0);
        QCOMPARE(points.mid(payment + 1, 3), (QStringList{"Points (1160 pts):            KSh 116.00",
                                                          "Paid:                         KSh 0.00", ""}));
    }

    // The Close Shift box adds up on its face as well.
    void closeShiftBoxAddsUp()
    {
        CloseShiftDialog form(db, shifts->getShift(1), QStringLiteral("KSh"));
        const QStringList rows = summaryRows(form);
        QCOMPARE(rows.mid(rows.indexOf(QStringLiteral("Opening Float: KSh 1,000.00"))),
                 (QStringList{"Opening Float: KSh 1,000.00", "Cash Sales: KSh 3,843.57", "Cash Refunded: -KSh 230.34",
                              "Expected Cash: KSh 4,613.23"}));
    }
};

QUORVANE_TEST_MAIN(TestCashUpPeriod)
#include "tst_cashupperiod.moc"
