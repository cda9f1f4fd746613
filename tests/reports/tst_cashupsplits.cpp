// A second hub day of split tenders, points and a terminal's sale refunded
// at the hub, with every drawer figure worked out by hand. Nairobi time; no
// VAT. A point is worth 0.10 and 100.00 spent earns one.
//
// Shifts at the hub: #3 Chebet 08:00-12:00 float 1,000.00
//                    #4 Daudi  12:00-20:00 float   500.00
// Customer: Njeri (5,000 points).
//
//  sale  time   what                    paid                                 drawer cash
//  A     09:00  Cooker 1,000.00         Card 300.00 + Mobile Money 200.00          500.00
//                                       + Cash 600.00, change 100.00
//  B     10:00  Kettle 500.00, Njeri    2,000 points (200.00) + Card 300.00;         0.00
//                                       earns 5 points
//  C     10:30  Maize flour 463.98      Cash, rung on terminal T1 (pushed)         (T1's)
//  D     12:30  Blanket 1,200.00        Cash 1,500.00, change 300.00             1,200.00
//  E     13:00  Bread 116.00, Njeri     1,160 points alone                           0.00
//  F     17:00  Bread 116.00, Njeri     1,160 points alone, stored as "Cash"         0.00
//                                       the way older tills stored it
//
//  refund time  of  cash from the drawer  back through its channel
//  RA    13:30  A   500.00                300.00 to the card, 200.00 by Mobile Money
//  RB    14:00  B     0.00                300.00 to the card; 2,000 points back, 5 taken back
//  RC    15:00  C   463.98 (the hub's drawer pays the terminal's customer)
//  RE    16:00  E     0.00                1,160 points back, 1 taken back
//
//  Shift #3: 1,000.00 + 500.00 - 0.00                    = 1,500.00
//  Shift #4:   500.00 + 1,200.00 - (500.00 + 463.98)     =   736.02
//  Cash on Hand (1000): 500.00 + 463.98 + 1,200.00 - 500.00 - 463.98 = 1,200.00
//    = hub drawers (1,500.00 - 1,000.00) + (736.02 - 500.00) + T1's 463.98 - 463.98 paid at the hub
//  Bank (1020): 300.00 + 300.00 - 300.00 - 300.00 = 0.00; M-Pesa (1010): 200.00 - 200.00 = 0.00
//  Payments taken: Card 600.00 (2), Cash 500.00 + 463.98 + 1,200.00 = 2,163.98 (3),
//    Mobile Money 200.00 (1), Loyalty Points 116.00 + 116.00 = 232.00 (2)

#include "cashuptill.h"

namespace {

const QDate kDay(2026, 6, 16);

QDateTime at(int hour, int minute)
{
    return QDateTime(kDay, QTime(hour, minute));
}

} // namespace

class TestCashUpSplits : public QObject
{
    Q_OBJECT

private:
    CashUpTill till;
    int njeri = 0;

private slots:
    void initTestCase()
    {
        till.open();
        QVERIFY(UserManager::instance()->isLoggedIn());
        QVERIFY(till.shift(3, QStringLiteral("Chebet"), at(8, 0), at(12, 0), 1000.0, 1500.0));
        QVERIFY(till.shift(4, QStringLiteral("Daudi"), at(12, 0), at(20, 0), 500.0, 736.02));
        njeri = till.customer(QStringLiteral("Njeri"), QStringLiteral("0722000003"), 0, 5000);

        const CartItem cooker = till.product(QStringLiteral("Cooker"), 100000, 70000);
        const CartItem kettle = till.product(QStringLiteral("Kettle"), 50000, 35000);
        const CartItem flour = till.product(QStringLiteral("Maize flour"), 46398, 30000);
        const CartItem blanket = till.product(QStringLiteral("Blanket"), 120000, 90000);
        const CartItem bread = till.product(QStringLiteral("Bread"), 11600, 8000);
        const QString card = QStringLiteral("Card");
        const QString cash = QStringLiteral("Cash");
        const QString mobile = QStringLiteral("Mobile Money");

        QVERIFY(till.sell("A", at(9, 0), {cooker},
                          {QStringLiteral("Card + Mobile Money + Cash"), 110000, 10000,
                           {{card, 30000, {}}, {mobile, 20000, QStringLiteral("UJGCVA4F93")}, {cash, 50000, {}}}}));
        QVERIFY(till.sell("B", at(10, 0), {kettle}, {card, 30000, 0, {{card, 30000, {}}}, njeri, 0, 2000}));
        QVERIFY(till.sell("C", at(10, 30), {flour},
                          {cash, 46398, 0, {{cash, 46398, {}}}, 0, 0, 0, QStringLiteral("T1")}));
        QVERIFY(till.sell("D", at(12, 30), {blanket}, {cash, 150000, 30000, {{cash, 120000, {}}}}));
        QVERIFY(till.sell("E", at(13, 0), {bread}, {QStringLiteral("Loyalty Points"), 0, 0, {}, njeri, 0, 1160}));
        QVERIFY(till.sell("F", at(17, 0), {bread}, {cash, 0, 0, {}, njeri, 0, 1160}));

        QVERIFY(till.refundOf("RA", "A", at(13, 30)));
        QVERIFY(till.refundOf("RB", "B", at(14, 0)));
        QVERIFY(till.refundOf("RC", "C", at(15, 0)));
        QVERIFY(till.refundOf("RE", "E", at(16, 0)));
    }

    void cleanupTestCase() { till.close(); }

    void eachShiftExpectsItsOwnCash_data()
    {
        QTest::addColumn<int>("shiftId");
        QTest::addColumn<Money>("cashSales");
        QTest::addColumn<Money>("cashRefunded");
        QTest::addColumn<Money>("expected");
        QTest::addColumn<Money>("variance");
        QTest::newRow("shift 3, split sale with change")
            << 3 << Money(50000) << Money(0) << Money(150000) << Money(0);
        QTest::newRow("shift 4, refunds of an earlier shift's and a terminal's sale")
            << 4 << Money(120000) << Money(96398) << Money(73602) << Money(0);
    }
    void eachShiftExpectsItsOwnCash()
    {
        QFETCH(int, shiftId);
        const ZReportData d = till.cashUp(kDay, shiftId);
        QTEST(d.cashSales, "cashSales");
        QTEST(d.refundCash, "cashRefunded");
        QTEST(d.expectedCash, "expected");
        QTEST(d.variance, "variance");
    }

    void ledgerMovesWithTheDrawers()
    {
        QCOMPARE(till.balanceOf(QStringLiteral("1000")), Money(120000));
        QCOMPARE(till.balanceOf(QStringLiteral("1020")), Money(0));
        QCOMPARE(till.balanceOf(QStringLiteral("1010")), Money(0));
    }

    void refundsGoBackTheWayTheyWerePaid_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Money>("cash");
        QTest::addColumn<QString>("text");
        QTest::newRow("cash, card and M-Pesa")
            << "RA" << Money(50000)
            << "Paid out: KSh 1,000.00 (KSh 500.00 in cash from the drawer, KSh 300.00 back to the card, "
               "KSh 200.00 back by Mobile Money)";
        QTest::newRow("points and card")
            << "RB" << Money(0)
            << "Paid out: KSh 300.00 (KSh 300.00 back to the card)\n"
               "Loyalty points returned: 2000 (worth KSh 200.00)\nLoyalty points taken back: 5";
        QTest::newRow("terminal's cash sale at the hub") << "RC" << Money(46398)
                                                         << "Paid out: KSh 463.98 in cash from the drawer";
        QTest::newRow("points alone") << "RE" << Money(0)
                                      << "Paid out: KSh 0.00\nLoyalty points returned: 1160 (worth KSh 116.00)\n"
                                         "Loyalty points taken back: 1";
    }
    void refundsGoBackTheWayTheyWerePaid()
    {
        QFETCH(QString, name);
        const RefundOutcome outcome = till.refund.value(name);
        QVERIFY(outcome.ok);
        QTEST(outcome.split.cash, "cash");
        QTEST(RefundService::splitText(outcome.split), "text");
    }

    void secondRefundChangesNothing()
    {
        const Money before = till.cashUp(kDay, 4).expectedCash;
        QVERIFY(!till.refundOf("RA again", "A", at(18, 0)));
        QCOMPARE(till.cashUp(kDay, 4).expectedCash, before);
        QCOMPARE(till.balanceOf(QStringLiteral("1000")), Money(120000));
        // 5,000 - 2,000 + 5 - 1,160 + 1 - 1,160 + 1, and RB and RE put back what B and E moved.
        QCOMPARE(till.t->db().customers()->getCustomerById(njeri).loyaltyPoints, 3841);
    }

    // Sales by the method that paid them on the day's Z-report; the hub's
    // report counts its own drawer's sales, so T1's sale C is not among them.
    void zReportListsPointsUnderPoints()
    {
        QCOMPARE(zPaymentRows(till.cashUp(kDay, 0)),
                 (QStringList{"Cash 1 KSh 1,200.00", "Card + Mobile Money + Cash 1 KSh 1,000.00", "Card 1 KSh 500.00",
                              "Loyalty Points 2 KSh 232.00"}));
    }

    // Points are no cash in the payment report, however the sale stored its method.
    void paymentReportTakesPointsForPoints()
    {
        QCOMPARE(paymentReportRows(till.db, kDay), (QStringList{"Cash KSh 2,163.98 3", "Card KSh 600.00 2",
                                                                "Loyalty Points KSh 232.00 2",
                                                                "Mobile Money KSh 200.00 1"}));
    }
};

QUORVANE_TEST_MAIN(TestCashUpSplits)
#include "tst_cashupsplits.moc"
