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

#include "cashuptill.h"
#include "selling/shiftdialogs.h"
#include "selling/shiftsummaryrows.h"

namespace {

const QDate kDay(2026, 6, 15);

QDateTime at(int hour, int minute)
{
    return QDateTime(kDay, QTime(hour, minute));
}

} // namespace

class TestCashUpPeriod : public QObject
{
    Q_OBJECT

private:
    CashUpTill till;
    int wanjiku = 0;
    int otieno = 0;

    ZReportData cashUp(int shiftId) { return till.cashUp(kDay, shiftId); }

private slots:
    void initTestCase()
    {
        till.open();
        QVERIFY(UserManager::instance()->isLoggedIn());
        QVERIFY(till.shift(1, QStringLiteral("Amina"), at(8, 0), at(13, 0), 1000.0, 4613.23));
        QVERIFY(till.shift(2, QStringLiteral("Baraka"), at(13, 0), at(20, 0), 500.0, 500.0));
        wanjiku = till.customer(QStringLiteral("Wanjiku"), QStringLiteral("0711000001"), 30000, 2500);
        otieno = till.customer(QStringLiteral("Otieno"), QStringLiteral("0711000002"), 0, 1600);

        const CartItem sugar = lineOf(SalesFixture::addProduct(till.db, QStringLiteral("Sugar"), 26600, 20000, 50),
                                      QStringLiteral("Sugar"), 26600, 1);
        const CartItem bread = lineOf(SalesFixture::addProduct(till.db, QStringLiteral("Bread"), 11600, 8000, 50),
                                      QStringLiteral("Bread"), 11600, 1);
        const CartItem rice = lineOf(SalesFixture::addProduct(till.db, QStringLiteral("Rice"), 43034, 30000, 50),
                                     QStringLiteral("Rice"), 43034, 1);
        const CartItem flour = lineOf(SalesFixture::addProduct(till.db, QStringLiteral("Maize flour"), 46398, 30000, 50),
                                      QStringLiteral("Maize flour"), 46398, 1);
        const CartItem radio = lineOf(SalesFixture::addProduct(till.db, QStringLiteral("Radio"), 399993, 250000, 5),
                                      QStringLiteral("Radio"), 399993, 1);
        CartItem twoBread = bread;
        twoBread.quantity = 2;
        const QString card = QStringLiteral("Card");
        const QString cash = QStringLiteral("Cash");

        QVERIFY(till.sell("S1", at(9, 0), {sugar}, {card, 26600, 0, {{card, 26600, QStringLiteral("4821")}}}));
        QVERIFY(till.sell("S2", at(9, 30), {bread}, {cash, 20000, 8400, {{cash, 11600, {}}}}));
        QVERIFY(till.sell("S3", at(10, 0), {rice},
                     {QStringLiteral("Cash + Card"), 50000, 6966, {{card, 20000, {}}, {cash, 23034, {}}}}));
        QVERIFY(till.sell("S4", at(10, 30), {flour}, {cash, 46398, 0, {{cash, 46398, {}}}, 0, 0, 0, QStringLiteral("T1")}));
        QVERIFY(till.sell("S5", at(11, 0), {radio}, {cash, 350000, 277, {{cash, 349723, {}}}, wanjiku, 30000, 2027}));
        QVERIFY(till.sell("S6", at(14, 0), {bread}, {QStringLiteral("Loyalty Points"), 0, 0, {}, otieno, 0, 1160}));
        QVERIFY(till.sell("S7", at(15, 0), {sugar},
                     {QStringLiteral("Mobile Money"), 26600, 0, {{QStringLiteral("Mobile Money"), 26600,
                                                                  QStringLiteral("UJGCVA4F93")}}}));
        QVERIFY(till.sell("S8", at(16, 0), {twoBread}, {cash, 23200, 0, {{cash, 23200, {}}}}));

        QVERIFY(till.refundOf("R1", "S3", at(12, 0)));
        QVERIFY(till.refundOf("R2", "S1", at(12, 30)));
        QVERIFY(till.refundOf("R3", "S8", at(17, 0)));
        QVERIFY(till.refundOf("R4", "S6", at(18, 0)));
    }

    void cleanupTestCase() { till.close(); }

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
        QCOMPARE(till.balanceOf(QStringLiteral("1000")), Money(407721));
        QCOMPARE(till.balanceOf(QStringLiteral("1020")), Money(0));
        QCOMPARE(till.balanceOf(QStringLiteral("1010")), Money(26600));
        // Hub drawers: (4,613.23 - 1,000.00) + (500.00 - 500.00); terminal: 463.98.
        QCOMPARE(till.balanceOf(QStringLiteral("1000")), Money(361323 + 0 + 46398));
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
        const RefundOutcome outcome = till.refund.value(name);
        QTEST(outcome.split.cash, "cash");
        QTEST(RefundService::splitText(outcome.split), "text");
    }

    // Points and credit are what paid: the method says so and the
    // customers' balances follow.
    void pointsAndCreditAreNotCash()
    {
        QCOMPARE(till.t->db().sales()->getSaleById(till.sale.value("S6")).paymentMethod, QStringLiteral("Loyalty Points"));
        // 2,500 - 2,027 + 39 earned; Otieno is back at 1,600 after R4.
        QCOMPARE(till.t->db().customers()->getCustomerById(wanjiku).loyaltyPoints, 512);
        QCOMPARE(till.t->db().customers()->getCustomerById(wanjiku).storeCredit, Money(0));
        QCOMPARE(till.t->db().customers()->getCustomerById(otieno).loyaltyPoints, 1600);
    }

    // paid - change + credit + points = TOTAL: 3,500.00 - 2.77 + 300.00 + 202.70 = 3,999.93.
    void receiptAddsUp()
    {
        const QStringList lines = till.receipt.value("S5").split(QLatin1Char('\n'));
        const qsizetype total = lines.indexOf(QStringLiteral("TOTAL:                        KSh 3,999.93"));
        QVERIFY(total > 0);
        QCOMPARE(lines.mid(total + 3, 5), (QStringList{"Payment: Cash",
                                                       "Store Credit:                 KSh 300.00",
                                                       "Points (2027 pts):            KSh 202.70",
                                                       "Paid:                         KSh 3,500.00",
                                                       "Change:                       KSh 2.77"}));
        const QStringList points = till.receipt.value("S6").split(QLatin1Char('\n'));
        const qsizetype payment = points.indexOf(QStringLiteral("Payment: Loyalty Points"));
        QVERIFY(payment > 0);
        QCOMPARE(points.mid(payment + 1, 3), (QStringList{"Points (1160 pts):            KSh 116.00",
                                                          "Paid:                         KSh 0.00", ""}));
    }

    // The Close Shift box adds up on its face as well.
    void closeShiftBoxAddsUp()
    {
        CloseShiftDialog form(till.db, till.shifts->getShift(1), QStringLiteral("KSh"));
        const QStringList rows = summaryRows(form);
        QCOMPARE(rows.mid(rows.indexOf(QStringLiteral("Opening Float: KSh 1,000.00"))),
                 (QStringList{"Opening Float: KSh 1,000.00", "Cash Sales: KSh 3,843.57", "Cash Refunded: -KSh 230.34",
                              "Expected Cash: KSh 4,613.23"}));
    }
};

QUORVANE_TEST_MAIN(TestCashUpPeriod)
#include "tst_cashupperiod.moc"
