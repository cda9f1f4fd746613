// One hub day priced before VAT at 16 %, 8 % and exempt, with every figure
// worked out by hand and read back from each output: the cart, the stored
// sale, the receipt, the invoice body, the cash-up, the ledger, the VAT-3,
// the profit and loss and the dashboard. Nairobi time. A point is worth 0.10.
//
// Products (price before VAT, cost, rate, code):
//   Jacket 1,000.00 600.00 16 % standard; Gas 500.00 400.00 8 % standard;
//   Book 300.00 200.00 exempt; and for A, at awkward prices with the same
//   costs and codes: Coat 999.99, Lamp oil 499.99, Atlas 299.99
// Shifts at the hub: #1 Wanjiru 08:00-12:00 float 1,000.00
//                    #2 Otieno  12:00-20:00 float   500.00
// Customer: Njeri, store credit 500.00, 5,000 points.
//
//  sale  time   cart                           tax split                       total     paid
//  A     09:00  Coat + Lamp oil + Atlas        16 %: 849.98 + 136.00           1,699.97  Cash 2,000.00,
//               1,799.97, 15 % off = 269.9955  (135.9968)                                change 300.03
//               = 270.00, spread 150.001 /     8 %: 424.99 + 34.00 (33.9992)
//               74.9997 / 44.9995, the two     exempt 255.00
//               cents left to the largest
//               groups: 150.01 / 75.00 / 44.99
//  B     10:00  Jacket                         16 %: 1,000.00 + 160.00         1,160.00  Card 400.00 +
//                                                                                        Mobile Money 300.00 +
//                                                                                        Cash 500.00, change 40.00
//  C     11:00  Gas, Njeri                     8 %: 500.00 + 40.00               540.00  credit 200.00 +
//                                                                                        1,000 points (100.00) +
//                                                                                        Cash 240.00
//  E     11:30  Jacket                         16 %: 1,000.00 + 160.00         1,160.00  Card
//  D     13:00  Book, Njeri                    exempt 300.00                     300.00  3,000 points alone
//  T     30 May Gas, rung on terminal T1       8 %: 500.00 + 40.00               540.00  Cash (T1's drawer)
//  refund RE 14:00 of E: 1,160.00 back to the card, nothing from the drawer.
//  refund RC 15:00 of C: 240.00 from the drawer, 200.00 back to store credit,
//    1,000 points back and the 5 C earned taken back.
//  Njeri ends with credit 500.00 - 200.00 + 200.00 = 500.00 and
//    5,000 - 1,000 + 5 - 3,000 + 3 + 1,000 - 5 = 2,003 points.
//
//  Shift #1: 1,000.00 + 1,699.97 + 460.00 + 240.00 = 3,399.97
//  Shift #2:   500.00 + 0.00 - 240.00              =   260.00
//  Cash on Hand: 1,699.97 + 460.00 + 240.00 - 240.00 = 2,159.97 = (3,399.97 - 1,000.00) + (260.00 - 500.00),
//    and T's 540.00 booked on 30 May.
//  June's VAT-3: 16 % net 849.98 + 1,000.00 + 1,000.00 - 1,000.00 = 1,849.98, VAT 296.00;
//    8 % net 424.99 + 500.00 - 500.00 = 424.99, VAT 34.00; exempt 255.00 + 300.00 = 555.00; zero-rated 0.00
//  16 June's profit and loss: revenue 1,529.97 + 1,000.00 + 500.00 + 1,000.00 + 300.00 - 1,000.00 - 500.00
//    = 2,829.97; cost 1,200.00 + 600.00 + 400.00 + 600.00 + 200.00 - 600.00 - 400.00 = 2,000.00;
//    gross profit 829.97

#include "accounting/vat.h"
#include "cashuptill.h"
#include "etims/etimsmapper.h"
#include "reports/analyticsdata.h"
#include "reports/detailedreports.h"
#include "selling/discount.h"

#include <QRegularExpression>

namespace {

const QDate kDay(2026, 6, 16);

QDateTime at(int hour, int minute)
{
    return QDateTime(kDay, QTime(hour, minute));
}

// The amount on the receipt line that starts with `label`.
QString receiptAmount(const QString& text, const QString& label)
{
    const QString pattern = QStringLiteral("^%1\\s.*?([-\\d,]+\\.\\d\\d)\\s*$");
    const QRegularExpression line(pattern.arg(QRegularExpression::escape(label)), QRegularExpression::MultilineOption);
    return line.match(text).captured(1);
}

Digitax::Body invoiceOf(QSqlDatabase db, int saleId, bool shopInclusiveNow)
{
    EtimsMapSettings settings;
    settings.taxInclusive = shopInclusiveNow;
    return EtimsMapper(db, settings).saleBody(saleId);
}

Money bodyAmount(const Digitax::Body& body, Money Etims::LineAmounts::*field)
{
    Money sum = 0;
    for (const Etims::LineAmounts& line : body.lines)
        sum += line.*field;
    return sum;
}

} // namespace

class TestCashUpCrossCheck : public QObject
{
    Q_OBJECT

private:
    CashUpTill till;

private slots:
    void initTestCase()
    {
        till.open();
        QVERIFY(UserManager::instance()->isLoggedIn());
        till.pricing.taxEnabled = true;
        till.pricing.taxRate = 0.16;
        till.pricing.taxInclusive = false;
        Vat vat(till.db);
        QVERIFY(vat.initSchema());
        QVERIFY(vat.setStandardRate(0.16));
        QVERIFY(till.shift(1, QStringLiteral("Wanjiru"), at(8, 0), at(12, 0), 1000.0, 3399.97));
        QVERIFY(till.shift(2, QStringLiteral("Otieno"), at(12, 0), at(20, 0), 500.0, 260.0));
        const int njeri = till.customer(QStringLiteral("Njeri"), QStringLiteral("0722000052"), 50000, 5000);

        const CartItem jacket = till.taxedProduct(QStringLiteral("Jacket"), 100000, 60000, 1600, "standard");
        const CartItem gas = till.taxedProduct(QStringLiteral("Gas"), 50000, 40000, 800, "standard");
        const CartItem book = till.taxedProduct(QStringLiteral("Book"), 30000, 20000, 0, "exempt");
        const CartItem coat = till.taxedProduct(QStringLiteral("Coat"), 99999, 60000, 1600, "standard");
        const CartItem oil = till.taxedProduct(QStringLiteral("Lamp oil"), 49999, 40000, 800, "standard");
        const CartItem atlas = till.taxedProduct(QStringLiteral("Atlas"), 29999, 20000, 0, "exempt");
        const QString card = QStringLiteral("Card");
        const QString cash = QStringLiteral("Cash");
        const QString mobile = QStringLiteral("Mobile Money");

        DiscountManager discounts(till.db);
        const Money fifteenPercent = moneyFromMajor(discounts.applyPercentage(1799.97, 0.15, "Amina").amount);
        QVERIFY(till.sell("A", at(9, 0), {coat, oil, atlas}, {cash, 200000, 30003, {{cash, 169997, {}}}},
                          fifteenPercent));
        QVERIFY(till.sell("B", at(10, 0), {jacket},
                          {QStringLiteral("Card + Mobile Money + Cash"), 120000, 4000,
                           {{card, 40000, {}}, {mobile, 30000, QStringLiteral("UJGCVA4F52")}, {cash, 46000, {}}}}));
        QVERIFY(till.sell("C", at(11, 0), {gas}, {cash, 24000, 0, {{cash, 24000, {}}}, njeri, 20000, 1000}));
        QVERIFY(till.sell("E", at(11, 30), {jacket}, {card, 116000, 0, {{card, 116000, {}}}}));
        QVERIFY(till.sell("D", at(13, 0), {book}, {QStringLiteral("Loyalty Points"), 0, 0, {}, njeri, 0, 3000}));
        QVERIFY(till.sell("T", QDateTime(QDate(2026, 5, 30), QTime(18, 0)), {gas},
                          {cash, 54000, 0, {{cash, 54000, {}}}, 0, 0, 0, QStringLiteral("T1")}));
        QVERIFY(till.refundOf("RE", "E", at(14, 0)));
        QVERIFY(till.refundOf("RC", "C", at(15, 0)));
    }

    void cleanupTestCase() { till.close(); }
    void everyOutputShowsTheSaleAsCharged_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Money>("discount");
        QTest::addColumn<Money>("tax");
        QTest::addColumn<Money>("total");
        QTest::addColumn<QString>("split"); // rate:net:tax, highest rate first
        QTest::newRow("15 % off a mixed cart") << "A" << Money(27000) << Money(17000) << Money(169997)
                                               << "1600:84998:13600 800:42499:3400 0:25500:0";
        QTest::newRow("split tenders with change") << "B" << Money(0) << Money(16000) << Money(116000)
                                                   << "1600:100000:16000";
        QTest::newRow("credit, points and cash") << "C" << Money(0) << Money(4000) << Money(54000) << "800:50000:4000";
        QTest::newRow("points alone") << "D" << Money(0) << Money(0) << Money(30000) << "0:30000:0";
        QTest::newRow("pushed from a terminal") << "T" << Money(0) << Money(4000) << Money(54000) << "800:50000:4000";
    }
    void everyOutputShowsTheSaleAsCharged()
    {
        QFETCH(QString, name);
        QFETCH(Money, tax);
        QFETCH(Money, total);
        const CartTotals cart = till.totals.value(name);
        QTEST(cart.discount, "discount");
        QCOMPARE(cart.tax, tax);
        QCOMPARE(cart.total, total);
        QStringList rows;
        Money splitTax = 0;
        for (const TaxBreakdown& b : cart.taxes) {
            rows << QStringLiteral("%1:%2:%3").arg(QString::number(b.rateBp), QString::number(b.net),
                                                   QString::number(b.tax));
            splitTax += b.tax;
        }
        QTEST(rows.join(' '), "split");
        QCOMPARE(splitTax, tax);

        const int id = till.sale.value(name);
        QCOMPARE(SalesFixture::scalar(till.db, QStringLiteral("SELECT total FROM sales WHERE id = ?"), QVariantList{id})
                     .toLongLong(),
                 total);
        QCOMPARE(SalesFixture::scalar(till.db, QStringLiteral("SELECT tax FROM sales WHERE id = ?"), QVariantList{id})
                     .toLongLong(),
                 tax);
        QSqlQuery stored(till.db);
        QVERIFY(stored.exec(QStringLiteral("SELECT rate_bp, net, tax FROM sale_tax WHERE sale_id = %1 "
                                           "ORDER BY rate_bp DESC").arg(id)));
        QStringList storedRows;
        while (stored.next())
            storedRows << QStringLiteral("%1:%2:%3").arg(stored.value(0).toString(), stored.value(1).toString(),
                                                         stored.value(2).toString());
        QTEST(storedRows.join(' '), "split");
        QCOMPARE(receiptAmount(till.receipt.value(name), QStringLiteral("TOTAL:")), formatMoney(total).remove("KSh "));

        // The invoice files the sale as charged, whichever mode the shop is in now.
        for (const bool inclusiveNow : {false, true}) {
            const Digitax::Body body = invoiceOf(till.db, id, inclusiveNow);
            QVERIFY2(body.ok, qPrintable(body.error));
            QCOMPARE(bodyAmount(body, &Etims::LineAmounts::amount), total);
            QCOMPARE(bodyAmount(body, &Etims::LineAmounts::tax), tax);
        }
    }

    // What the customer handed over adds up to the receipt's TOTAL.
    void receiptShowsWhatPaidTheBill_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("lines"); // label, amount
        QTest::newRow("cash with change") << "A" << QStringList{"Paid:", "2,000.00", "Change:", "300.03"};
        QTest::newRow("credit, points and cash")
            << "C" << QStringList{"Store Credit:", "200.00", "Points (1000 pts):", "100.00", "Paid:", "240.00"};
        QTest::newRow("points alone") << "D" << QStringList{"Points (3000 pts):", "300.00", "Paid:", "0.00"};
    }
    void receiptShowsWhatPaidTheBill()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, lines);
        const QString text = till.receipt.value(name);
        for (int i = 0; i + 1 < lines.size(); i += 2)
            QCOMPARE(receiptAmount(text, lines.at(i)), lines.at(i + 1));
    }

    void eachDrawerMatchesTheLedger_data()
    {
        QTest::addColumn<int>("shiftId");
        QTest::addColumn<Money>("cashSales");
        QTest::addColumn<Money>("cashRefunded");
        QTest::addColumn<Money>("expected");
        QTest::newRow("shift 1") << 1 << Money(239997) << Money(0) << Money(339997);
        QTest::newRow("shift 2, refunds of a card sale and a part-cash sale")
            << 2 << Money(0) << Money(24000) << Money(26000);
    }
    void eachDrawerMatchesTheLedger()
    {
        QFETCH(int, shiftId);
        const ZReportData d = till.cashUp(kDay, shiftId);
        QTEST(d.cashSales, "cashSales");
        QTEST(d.refundCash, "cashRefunded");
        QTEST(d.expectedCash, "expected");
        QCOMPARE(d.variance, Money(0));
    }

    // A refund is booked on the day it is given, which the fixture cannot
    // move: what refunds touch is read over all days.
    void ledgerBooksEachDayItsOwnCash_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("account");
        QTest::addColumn<Money>("balance");
        const QDate first(2000, 1, 1), last(2100, 1, 1);
        QTest::newRow("16 June, Cash on Hand: the hub's drawers' sales") << kDay << kDay << "1000" << Money(239997);
        QTest::newRow("Cash on Hand: the drawers' 2,159.97 and T's 540.00") << first << last << "1000"
                                                                            << Money(269997);
        QTest::newRow("May, Cash on Hand: the terminal's sale")
            << QDate(2026, 5, 1) << QDate(2026, 5, 31) << "1000" << Money(54000);
        QTest::newRow("Bank: B's card part; E and its refund") << first << last << "1020" << Money(40000);
        QTest::newRow("M-Pesa: B's part") << first << last << "1010" << Money(30000);
        QTest::newRow("VAT Output: June's 330.00 and T's 40.00") << first << last << "2100" << Money(37000);
        QTest::newRow("Sales Revenue: June's 2,829.97 and T's 500.00") << first << last << "4000" << Money(332997);
        QTest::newRow("Cost of Goods Sold: June's 2,000.00 and T's 400.00") << first << last << "5000" << Money(240000);
        // Store credit and points that paid a bill are booked as owed to the shop.
        QTest::newRow("Accounts Receivable: D's points; C's refunded")
            << first << last << "1100" << Money(30000);
    }
    void ledgerBooksEachDayItsOwnCash()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, account);
        QTEST(Ledger(till.db).accountBalance(account, from, to), "balance");
    }

    void refundsGoBackTheWayTheyWerePaid_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("card") << "RE" << "Paid out: KSh 1,160.00 (KSh 1,160.00 back to the card)";
        QTest::newRow("credit, points and cash")
            << "RC"
            << "Paid out: KSh 240.00 in cash from the drawer\nBack to store credit: KSh 200.00\n"
               "Loyalty points returned: 1000 (worth KSh 100.00)\nLoyalty points taken back: 5";
    }
    void refundsGoBackTheWayTheyWerePaid()
    {
        QFETCH(QString, name);
        QVERIFY(till.refund.value(name).ok);
        QTEST(RefundService::splitText(till.refund.value(name).split), "text");
    }

    // The day's Z-report over both shifts: gross 4,859.97 + 270.00 discount,
    // refunds 1,160.00 + 540.00 of which 1,160.00 + 240.00 paid out in money.
    // Sales are listed under the method they were stored with: C's 540.00
    // under Cash, although 300.00 of it was credit and points.
    void dayCashUpAddsUp()
    {
        const ZReportData d = till.cashUp(kDay, 0);
        QCOMPARE(d.grossSales, Money(512997));
        QCOMPARE(d.discounts, Money(27000));
        QCOMPARE(d.netSales, Money(485997));
        QCOMPARE(d.taxCollected, Money(53000));
        QCOMPARE(d.transactionCount, 5);
        QCOMPARE(d.refundTotal, Money(170000));
        QCOMPARE(d.refundMoney, Money(140000));
        QCOMPARE(d.cashSales, Money(239997));
        QCOMPARE(d.refundCash, Money(24000));
        QCOMPARE(d.expectedCash, Money(215997));
        QCOMPARE(zPaymentRows(d), (QStringList{"Cash 2 KSh 2,239.97", "Card 1 KSh 1,160.00",
                                               "Card + Mobile Money + Cash 1 KSh 1,160.00",
                                               "Loyalty Points 1 KSh 300.00"}));
    }

    // The payment report counts tenders: cash 1,699.97 + 460.00 + 240.00, card
    // 400.00 + 1,160.00; C's credit and points are no tender.
    void paymentReportCountsTenders()
    {
        QCOMPARE(paymentReportRows(till.db, kDay), (QStringList{"Cash KSh 2,399.97 3", "Card KSh 1,560.00 2",
                                                                "Loyalty Points KSh 300.00 1",
                                                                "Mobile Money KSh 300.00 1"}));
    }

    void customerKeepsWhatIsLeft()
    {
        const Customer njeri = till.t->db().customers()->getCustomerByPhone(QStringLiteral("0722000052"));
        QCOMPARE(njeri.storeCredit, Money(50000));
        QCOMPARE(njeri.loyaltyPoints, 2003);
    }

    void vatReturnIsTheInvoicesLessCreditNotes()
    {
        const Vat3Return r = Vat(till.db).computeVat3(QDate(2026, 6, 1), QDate(2026, 6, 30));
        QCOMPARE(r.standardSalesNet, Money(184998));
        QCOMPARE(r.outputVat, Money(29600));
        QCOMPARE(r.otherRates, (QList<TaxBreakdown>{{800, 42499, 3400}}));
        QCOMPARE(r.exemptSales, Money(55500));
        QCOMPARE(r.zeroRatedSales, Money(0));
        QCOMPARE(r.totalOutputVat(), Money(33000));
        // The same VAT as June's invoices less the refunded ones' credit notes.
        Money invoiced = 0;
        for (const char* name : {"A", "B", "C", "D", "E"})
            invoiced += bodyAmount(invoiceOf(till.db, till.sale.value(name), false), &Etims::LineAmounts::tax);
        Money credited = 0;
        for (const char* name : {"E", "C"})
            credited += bodyAmount(invoiceOf(till.db, till.sale.value(name), false), &Etims::LineAmounts::tax);
        QCOMPARE(moneySub(invoiced, credited), r.totalOutputVat());
    }

    void dashboardProfitIsTheProfitAndLoss()
    {
        const DetailedReports::ProfitLossFigures pl = DetailedReports::profitLossTotals(till.db, kDay, kDay);
        QCOMPARE(pl.revenue, Money(282997));
        QCOMPARE(pl.cogs, Money(200000));
        QCOMPARE(pl.grossProfit(), Money(82997));
        const Analytics::SalesMetrics m =
            Analytics::calculateMetrics(till.db, {QDateTime(kDay, QTime(0, 0)), QDateTime(kDay, QTime(23, 59, 59))});
        QCOMPARE(m.grossProfit, pl.grossProfit());
        QCOMPARE(m.salesAfterRefunds, pl.revenue);
    }
};

QUORVANE_TEST_MAIN(TestCashUpCrossCheck)
#include "tst_cashupcrosscheck.moc"
