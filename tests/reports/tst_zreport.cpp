/*
 * Builds Z-reports from one hand-seeded trading day and checks the figures, their HTML and text
 * forms, the till sign-off and the saving and printing of the result. Sales, tenders and refunds
 * go from the database through a request into one data structure, which the renderers and the
 * sign-off then read. Tests add a row or type an amount and compare the outcome with sums done by
 * hand. The recurring one is expected cash = opening float + cash sales - cash refunded, with
 * variance = counted cash - expected cash. Amounts are whole hundredths, so 100000 is 1,000.00.
 */
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "access/accountfixture.h"
#include "reports/reportoutput.h"
#include "reports/zreport.h"
#include "selling/shiftmanager.h"
#include "support/smalldisk.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testsql.h"
#include "reporttools.h"
#include "zdayfixture.h"

#include <QPrinter>
#include <QRandomGenerator>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

// Lets an optional amount be a test data column, where "nothing typed" has to stay distinct from a
// typed 0.
Q_DECLARE_METATYPE(std::optional<Money>)

namespace {

// The ampersand in the name shows whether a renderer escapes it: the HTML must hold "&amp;" and
// the text a plain "&". The tax rate is a fraction here, 0.16, while the stored splits by rate use
// 1600 for the same 16 %.
BusinessSettings shopSettings()
{
    BusinessSettings s;
    s.businessName = QStringLiteral("Duka & Sons");
    s.currencySymbol = QStringLiteral("KSh");
    s.taxEnabled = true;
    s.taxRate = 0.16;
    s.taxLabel = QStringLiteral("VAT");
    return s;
}

} // namespace

// The database is made anew for each test and for each data row, so rows that one case inserts
// never reach the next.
class TestZReport : public QObject
{
    Q_OBJECT

private:
    // Owns the database that the shift manager and the connection handle below work on, so it is
    // created first and released last.
    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<ShiftManager> shifts;
    // A handle that shares the connection of the current test database; init points it at the new
    // one each time.
    QSqlDatabase db;

    // A positive shiftId reports that shift; anything else reports the whole day and passes the
    // shift now open, if there is one. An empty optional means that the amount was not typed, so
    // the report falls back on the shift's own, while 0 counts as an amount.
    ZReportData report(int shiftId, std::optional<Money> opening = {}, std::optional<Money> counted = {})
    {
        ZReportRequest r;
        r.date = ZDay::day;
        if (shiftId > 0)
            r.shift = shifts->getShift(shiftId);
        else
            r.openShift = shifts->currentShift();
        r.typedOpeningFloat = opening;
        r.typedCountedCash = counted;
        return ZReport::build(db, r);
    }

private slots:
    // The order matters: the shift manager needs the connection, and the seeded day and the login
    // need the database. The default money format is put back because one test changes it for the
    // whole process.
    void init()
    {
        applyMoneyFormat(BusinessSettings{});
        t = std::make_unique<TestDatabase>(true, true);
        db = t->db().connection();
        shifts = std::make_unique<ShiftManager>(db);
        QVERIFY(ZDay::seed(db));
        // The sign-off tests count on this user: "admin" is the name they expect in the stored row
        // and in the activity log.
        QVERIFY(UserManager::instance()->login(QStringLiteral("admin"), Database::startingAdminPassword()));
    }

    // Runs in the reverse order of init: the user and the shift manager go before the database
    // they use.
    void cleanup()
    {
        UserManager::instance()->logout();
        shifts.reset();
        t.reset();
    }

    // Every figure of the whole day, worked out by hand in zdayfixture.h.
    void wholeDayFigures()
    {
        // No shift is chosen or open and no float is typed, so the opening float is 0; the drawer
        // is counted at 500.00.
        const ZReportData d = report(-1, {}, 50000);
        QCOMPARE(d.shiftId, -1);
        QCOMPARE(d.shiftLabel, QStringLiteral("All Shifts"));
        QCOMPARE(d.cashierName, QString()); // no shift is open
        QCOMPARE(d.transactionCount, 7);
        QCOMPARE(d.netSales, 89000);
        QCOMPARE(d.discounts, 2000);
        // Gross is net with the discounts added back: 89000 + 2000 = 91000. Refunds come off the
        // net separately: 89000 - 30000 = 59000.
        QCOMPARE(d.grossSales, 91000);
        QCOMPARE(d.taxCollected, 3000);
        // R1 and R2 (made on the local day, R2 on the UTC day before); not R3.
        QCOMPARE(d.refundCount, 2);
        QCOMPARE(d.refundTotal, 30000);
        QCOMPARE(d.refundMoney, 30000);
        QCOMPARE(d.netAfterRefunds(), 59000);
        // S1 100 + S3 140 + S4 cash tender 50 + S5 cash net of change 50 + S7 100.
        QCOMPARE(d.cashSales, 44000);
        QCOMPARE(d.openingFloat, 0);
        QCOMPARE(d.closingFloat, 50000);
        // 0 + 44000 - 30000 = 14000 expected, so the 50000 counted is 36000 over.
        QCOMPARE(d.expectedCash, 14000);
        QCOMPARE(d.variance, 36000);

        QStringList pays;
        for (const auto& p : d.payments)
            pays << QStringLiteral("%1/%2/%3").arg(p.method, QString::number(p.count), QString::number(p.total));
        // Methods come largest total first and add up to net sales, 89000. The Cash row holds
        // 34000 and not the 44000 of cash sales, because the cash parts of the two split bills,
        // 5000 each, stay in the rows of those bills.
        QCOMPARE(pays, QStringList({"Cash/3/34000", "Card/1/20000", "Cash + Card/1/15000",
                                    "Cash + Mobile Money/1/12000", "M-Pesa/1/8000"}));
        QStringList cats;
        for (const auto& c : d.categories)
            cats << QStringLiteral("%1/%2/%3").arg(c.category, QString::number(c.quantity), QString::number(c.sales));
        // Category sales are before discounts, so they add up to the gross: 66000 + 25000 = 91000.
        QCOMPARE(cats, QStringList({"Drinks/7/66000", "Bakery/5/25000"}));
        QStringList tops;
        for (const auto& p : d.topProducts)
            tops << QStringLiteral("%1/%2/%3").arg(p.name, QString::number(p.quantity), QString::number(p.sales));
        // The products add up to the same gross: 50000 + 25000 + 16000 = 91000.
        QCOMPARE(tops, QStringList({"Tea/5/50000", "Bread/5/25000", "Milk <Fresh> & Co/2/16000"}));
    }

    // A chosen shift limits every figure to the sales and refunds made
    // while it was open, the night after midnight included; its own float
    // and the count taken at its close stand.
    void shiftFigures_data()
    {
        QTest::addColumn<int>("shiftId");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("count");
        QTest::addColumn<Money>("net");
        QTest::addColumn<Money>("discounts");
        QTest::addColumn<int>("refunds");
        QTest::addColumn<Money>("refundTotal");
        QTest::addColumn<Money>("cash");
        QTest::addColumn<Money>("opening");
        QTest::addColumn<Money>("closing");
        QTest::addColumn<Money>("expected");
        QTest::addColumn<QStringList>("payments");

        // 100000 + 19000 - 20000 = 99000 expected. The methods are listed largest first: 20000 by
        // card, 14000 in cash, 12000 split.
        QTest::newRow("morning") << 1 << QStringLiteral("Shift #1 — Ann") << 3 << Money(46000) << Money(2000) << 1
                                 << Money(20000) << Money(19000) << Money(100000) << Money(260000) << Money(99000)
                                 << QStringList({"Card", "Cash", "Cash + Mobile Money"});
        // 50000 + 20000 - 10000 = 60000, just what was counted. The two shifts have 84000 of net
        // sales against the day's 89000: a shift follows its opening times and the day follows the
        // calendar, so they need not add up.
        QTest::newRow("evening past midnight")
            << 2 << QStringLiteral("Shift #2 — Ben") << 4 << Money(38000) << Money(0) << 1 << Money(10000)
            << Money(20000) << Money(50000) << Money(60000) << Money(60000)
            << QStringList({"Cash", "Cash + Card", "M-Pesa"});
    }

    void shiftFigures()
    {
        QFETCH(int, shiftId);
        const ZReportData d = report(shiftId);
        QCOMPARE(d.shiftId, shiftId);
        QTEST(d.shiftLabel, "label");
        QTEST(d.transactionCount, "count");
        QTEST(d.netSales, "net");
        QTEST(d.discounts, "discounts");
        QTEST(d.refundCount, "refunds");
        QTEST(d.refundTotal, "refundTotal");
        QTEST(d.cashSales, "cash");
        QTEST(d.openingFloat, "opening");
        QTEST(d.closingFloat, "closing");
        QTEST(d.expectedCash, "expected");
        // Variance has no column of its own; it is worked out from these two, as 260000 - 99000 =
        // 161000 for the morning.
        QFETCH(Money, closing);
        QFETCH(Money, expected);
        QCOMPARE(d.variance, closing - expected);
        QStringList methods;
        // Names alone are collected, but their order is compared too.
        for (const auto& p : d.payments)
            methods << p.method;
        QTEST(methods, "payments");
    }

    // Typed amounts replace the shift's own, 0 included; untyped, the
    // shift's float and its count at the close stand.
    void typedAmounts_data()
    {
        QTest::addColumn<std::optional<Money>>("typedOpening");
        QTest::addColumn<std::optional<Money>>("typedCounted");
        QTest::addColumn<Money>("opening");
        QTest::addColumn<Money>("counted");
        QTest::addColumn<Money>("variance");
        // With nothing typed, Ann's shift stands as stored: 260000 - (100000 + 19000 - 20000) =
        // 161000.
        QTest::newRow("untyped") << std::optional<Money>() << std::optional<Money>() << Money(100000) << Money(260000)
                                 << Money(161000);
        // A typed 0 must not be taken for "untyped". Expected cash then falls below zero, 0 +
        // 19000 - 20000 = -1000, so an empty drawer is 1000 over.
        QTest::newRow("zeros typed") << std::optional<Money>(0) << std::optional<Money>(0) << Money(0) << Money(0)
                                     << Money(1000);
        // 120000 + 19000 - 20000 = 119000 expected and 118500 counted, so 500 short.
        QTest::newRow("typed") << std::optional<Money>(120000) << std::optional<Money>(118500) << Money(120000)
                               << Money(118500) << Money(-500);
    }

    void typedAmounts()
    {
        QFETCH(std::optional<Money>, typedOpening);
        QFETCH(std::optional<Money>, typedCounted);
        const ZReportData d = report(1, typedOpening, typedCounted);
        QTEST(d.openingFloat, "opening");
        QTEST(d.closingFloat, "counted");
        QTEST(d.variance, "variance");
    }

    // Only money paid out leaves the drawer: the store-credit part of a
    // refund does not lower the expected cash, though it is a refund.
    void refundToStoreCreditKeepsTheDrawer()
    {
        // Sale S3 (140.00, in Ann's shift) refunded at 13:00: 100.00 as store credit, 40.00 in cash.
        const int s3 = TestSql::scalar("SELECT id FROM sales WHERE total = 14000").toInt();
        // The last two amounts are the whole refund and the part of it given as store credit,
        // which leaves 4000 paid out in cash.
        QVERIFY(ZDay::refund(db, s3, ZDay::utc(ZDay::day, {13, 0}), 14000, 10000));
        // The typed count equals the cash expected once the 4000 is taken off, so the variance
        // must come out at 0.
        const ZReportData d = report(1, {}, 95000);
        QCOMPARE(d.refundCount, 2);
        // The seeded refund of 20000 and this one add up to 34000 refunded, but to just 24000 in
        // money.
        QCOMPARE(d.refundTotal, 34000);
        QCOMPARE(d.refundMoney, 24000);
        // Net after refunds takes off the whole refund, store credit included; expected cash takes
        // off the money alone.
        QCOMPARE(d.netAfterRefunds(), 46000 - 34000);
        QCOMPARE(d.expectedCash, 100000 + 19000 - 24000);
        QCOMPARE(d.variance, 0);
    }

    // Only this till's drawer counts: a sale a paired terminal pushed, a
    // bill points paid (older files stored it as "Cash" with nothing handed
    // over) and the card part of a refund never touch it. Ann's shift
    // expects 1,000.00 + 190.00 - 200.00 = 990.00 before the extra row.
    void onlyThisDrawersCashCounts_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<Money>("cashSales");
        QTest::addColumn<Money>("expected");
        // What sets this sale apart is its terminal_id; its 46398 in cash lies in the other
        // counter's drawer.
        QTest::newRow("sale pushed by a terminal")
            << "INSERT INTO sales (sale_date, subtotal, total, payment_method, amount_paid, terminal_id, terminal_name) "
               "VALUES ('2026-03-10 07:00:00', 46398, 46398, 'Cash', 46398, 'T1', 'Counter 2')"
            << Money(19000) << Money(99000);
        // Cash is the stored method but amount_paid is 0, so the sale adds nothing to the drawer.
        QTest::newRow("bill paid with points, stored as Cash")
            << "INSERT INTO sales (sale_date, subtotal, total, payment_method, amount_paid, customer_id, "
               "loyalty_points_redeemed) VALUES ('2026-03-10 07:00:00', 11600, 11600, 'Cash', 0, 1, 1160)"
            << Money(19000) << Money(99000);
        // 10000 handed over less 400 change leaves 9600, which takes cash sales from 19000 to
        // 28600. The bill agrees: 11600 less 200 points worth 2000 is 9600.
        QTest::newRow("cash part of a bill points helped pay")
            << "INSERT INTO sales (sale_date, subtotal, total, payment_method, amount_paid, change_due, customer_id, "
               "loyalty_points_redeemed) VALUES ('2026-03-10 07:00:00', 11600, 11600, 'Cash', 10000, 400, 1, 200)"
            << Money(28600) << Money(108600);
        // Of the 43034 given back 23034 was cash, so expected cash falls by that part alone, to
        // 75966.
        QTest::newRow("refund whose card part went back to the card")
            << "INSERT INTO refunds (sale_id, refund_date, total_refunded, money_refunded, cash_refunded) "
               "VALUES (1, '2026-03-10 07:00:00', 43034, 43034, 23034)"
            << Money(19000) << Money(99000 - 23034);
        // A stored cash part of 0 is a real answer: the money went back another way and the drawer
        // keeps its 99000.
        QTest::newRow("refund of a card sale") << "INSERT INTO refunds (sale_id, refund_date, total_refunded, "
                                                  "money_refunded, cash_refunded) VALUES (1, '2026-03-10 07:00:00', "
                                                  "26600, 26600, 0)"
                                               << Money(19000) << Money(99000);
        // Here cash_refunded is left out, which differs from 0: the whole 26600 then counts as
        // cash, leaving 72400 expected.
        QTest::newRow("refund of a file from before the cash part was kept")
            << "INSERT INTO refunds (sale_id, refund_date, total_refunded, money_refunded) "
               "VALUES (1, '2026-03-10 07:00:00', 26600, 26600)"
            << Money(19000) << Money(99000 - 26600);
    }
    void onlyThisDrawersCashCounts()
    {
        QFETCH(QString, row);
        QVERIFY(QSqlQuery(db).exec(row));
        const ZReportData d = report(1, {}, 0);
        // Both figures are compared because a refund lowers the expected cash and leaves cash
        // sales as they were.
        QTEST(d.cashSales, "cashSales");
        QTEST(d.expectedCash, "expected");
    }

    // Change goes back out of the drawer whatever else paid the bill: a
    // bill store credit or points helped pay, with cash handed over above
    // the rest, keeps only the cash handed less the change. Ann's shift
    // keeps 190.00 before the extra sale.
    void changeLeavesTheDrawerWhateverElsePaid_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<Money>("total");
        QTest::addColumn<Money>("credit");
        QTest::addColumn<int>("points");
        QTest::addColumn<Money>("handed");
        QTest::addColumn<Money>("change");
        QTest::addColumn<QStringList>("tenders"); // method:amount as stored
        QTest::addColumn<Money>("cashSales");
        // 150.00 bill, 50.00 of it in store credit: card 50.00, cash 100.00 handed, 50.00 change.
        QTest::newRow("credit, card and cash handed over")
            << "Cash + Card" << Money(15000) << Money(5000) << 0 << Money(15000) << Money(5000)
            << QStringList{"Card:5000", "Cash:10000"} << Money(19000 + 5000);
        // 100.00 bill, 30.00 in store credit, a 100.00 note handed over, 30.00 change.
        QTest::newRow("credit and cash handed over") << "Cash" << Money(10000) << Money(3000) << 0 << Money(10000)
                                                     << Money(3000) << QStringList{"Cash:10000"} << Money(19000 + 7000);
        // Without stored tenders the drawer's part comes from the sale itself: 10000 paid less
        // 3000 change is 7000.
        QTest::newRow("credit and cash, no tenders stored") << "Cash" << Money(10000) << Money(3000) << 0
                                                            << Money(10000) << Money(3000) << QStringList{}
                                                            << Money(19000 + 7000);
        // The checkout stores the cash tender as the part of the bill it settled.
        QTest::newRow("credit and the cash part settled") << "Cash" << Money(10000) << Money(3000) << 0
                                                          << Money(10000) << Money(3000)
                                                          << QStringList{"Cash:7000"} << Money(19000 + 7000);
        // 116.00 bill, 20.00 in points: 100.00 handed over, 4.00 change.
        QTest::newRow("points and cash handed over") << "Cash" << Money(11600) << Money(0) << 200 << Money(10000)
                                                     << Money(400) << QStringList{"Cash:10000"} << Money(19000 + 9600);
    }
    void changeLeavesTheDrawerWhateverElsePaid()
    {
        QFETCH(QString, method);
        QFETCH(Money, total);
        QFETCH(Money, credit);
        QFETCH(int, points);
        QFETCH(Money, handed);
        QFETCH(Money, change);
        QFETCH(QStringList, tenders);
        QVariant id;
        // The statement hands back the new sale's id, which ties the tenders below to it.
        QVERIFY(ZDay::run(db,
                          "INSERT INTO sales (sale_date, subtotal, total, payment_method, amount_paid, change_due, "
                          "customer_id, store_credit_used, loyalty_points_redeemed) "
                          "VALUES ('2026-03-10 07:00:00', ?, ?, ?, ?, ?, 1, ?, ?)",
                          {total, total, method, handed, change, credit, points}, &id));
        // Each tender is split at the colon, so "Cash:7000" becomes a method and an amount; an
        // empty list stores no tender at all.
        for (const QString& tender : tenders)
            QVERIFY(ZDay::run(db, "INSERT INTO sale_payments (sale_id, method, amount) VALUES (?, ?, ?)",
                              {id, tender.section(':', 0, 0), tender.section(':', 1).toLongLong()}));
        const ZReportData d = report(1, {}, 0);
        QTEST(d.cashSales, "cashSales");
        QFETCH(Money, cashSales);
        // Float and refund are those of Ann's shift, so a sale that leaves 5000 gives 100000 +
        // 24000 - 20000 = 104000.
        QCOMPARE(d.expectedCash, 100000 + cashSales - 20000);
    }

    // A hub's report is its own drawer's: a sale a paired terminal pushed
    // (cash or card, with its lines) is counted in no figure of the summary,
    // the method table, the categories or the top products, so the Cash row
    // agrees with Cash Sales; it is shown apart.
    void terminalSalesStayOutOfTheDrawersFigures()
    {
        // Taken before the terminal's sales are added, so the comparisons below test for
        // "unchanged" without repeating the figures.
        const ZReportData before = report(1, {}, 0);
        QVariant cashId;
        QVariant cardId;
        QVERIFY(ZDay::run(db,
                          "INSERT INTO sales (sale_date, subtotal, tax, total, payment_method, amount_paid, terminal_id, "
                          "terminal_name) VALUES ('2026-03-10 07:00:00', 46398, 6400, 46398, 'Cash', 46398, 'T1', "
                          "'Counter 2')",
                          {}, &cashId));
        QVERIFY(ZDay::run(db,
                          "INSERT INTO sales (sale_date, subtotal, total, payment_method, amount_paid, terminal_id, "
                          "terminal_name) VALUES ('2026-03-10 07:30:00', 10000, 10000, 'Card', 10000, 'T1', "
                          "'Counter 2')",
                          {}, &cardId));
        // The pushed sale gets lines, a tender and a tax split as well. Each is read by another
        // part of the report, so a filter left out of one part would show in that part's figures.
        QVERIFY(ZDay::run(db,
                          "INSERT INTO sale_items (sale_id, product_id, product_name, quantity, price, cost_price, "
                          "subtotal) VALUES (?, 1, 'Tea', 4, 10000, 0, 40000)",
                          {cashId}));
        QVERIFY(ZDay::run(db, "INSERT INTO sale_payments (sale_id, method, amount) VALUES (?, 'Card', 10000)",
                          {cardId}));
        QVERIFY(ZDay::run(db, "INSERT INTO sale_tax (sale_id, rate_bp, net, tax) VALUES (?, 800, 39998, 6400)",
                          {cashId}));

        const ZReportData d = report(1, {}, 0);
        // Puts the three tables into one list of texts, so a single comparison covers their rows,
        // amounts and order.
        const auto lines = [](const ZReportData& r) {
            QStringList out;
            for (const auto& p : r.payments)
                out << QStringLiteral("%1/%2/%3").arg(p.method, QString::number(p.count), QString::number(p.total));
            for (const auto& c : r.categories)
                out << QStringLiteral("%1/%2/%3").arg(c.category, QString::number(c.quantity), QString::number(c.sales));
            for (const auto& p : r.topProducts)
                out << QStringLiteral("%1/%2/%3").arg(p.name, QString::number(p.quantity), QString::number(p.sales));
            return out;
        };
        QCOMPARE(d.transactionCount, before.transactionCount);
        QCOMPARE(d.grossSales, before.grossSales);
        QCOMPARE(d.netSales, before.netSales);
        QCOMPARE(d.taxCollected, before.taxCollected);
        QCOMPARE(lines(d), lines(before));
        QCOMPARE(d.cashSales, before.cashSales);
        QCOMPARE(d.taxRatesBp, before.taxRatesBp); // the terminal's 8 % is not in this VAT
        QCOMPARE(d.terminalSaleCount, 2);
        // 46398 in cash + 10000 by card = 56398, shown in the report as KSh 563.98.
        QCOMPARE(d.terminalSales, Money(56398));

        // Shift 1's one plain cash sale (S3, 140.00 kept) is the Cash row
        // and the Cash Sales line alike.
        QVERIFY(lines(d).contains(QStringLiteral("Cash/1/14000")));
        QCOMPARE(d.cashSales, Money(14000 + 5000)); // with S4's cash tender
        const QString h = ZReport::renderHtml(d, shopSettings(), QDateTime::currentDateTime());
        // The three transactions are Ann's own; counting the terminal's two would make five.
        QVERIFY(h.contains("<span class='kv-label'>Transactions</span>&nbsp;&nbsp;<span class='kv-value '>3</span>"));
        QVERIFY(h.contains("<span class='kv-label'>Sales at Paired Terminals (2, in their own drawers)</span>&nbsp;"
                           "&nbsp;<span class='kv-value '>KSh 563.98</span>"));
        // A report without terminal sales has no such line at all, not one showing zero.
        QVERIFY(!ZReport::renderHtml(before, shopSettings(), QDateTime::currentDateTime()).contains("Paired"));
        // The text sent out after the close says so too.
        const QString text = ZReport::renderText(d, shopSettings(), QDateTime::currentDateTime());
        // The line breaks on both sides make this match the whole line.
        QVERIFY2(text.contains("\nSales at Paired Terminals (2, in their own drawers): KSh 563.98\n"), qPrintable(text));
        QVERIFY(!ZReport::renderText(before, shopSettings(), QDateTime::currentDateTime()).contains("Paired"));
    }

    // The VAT line names a rate only when all of its VAT was charged at
    // that one rate; a sale stored without a split by rate carries the
    // shop's rate.
    void taxLineNamesOneRateOnly_data()
    {
        QTest::addColumn<QString>("split"); // rate:tax pairs for S3's 20.00 VAT
        QTest::addColumn<QString>("htmlLabel");
        QTest::addColumn<QString>("textLine");
        // An empty split stores no tax rows, and the rate then comes from the shop's 0.16.
        QTest::newRow("no split") << "" << "VAT Collected (16%, before refunds)" << "VAT (16%): KSh 20.00";
        QTest::newRow("all at 16 %") << "1600:2000" << "VAT Collected (16%, before refunds)" << "VAT (16%): KSh 20.00";
        // The 0 % part carries no tax, so it does not count as a second rate and the label still
        // names 16 %.
        QTest::newRow("16 % and 0 %") << "1600:2000 0:0" << "VAT Collected (16%, before refunds)"
                                      << "VAT (16%): KSh 20.00";
        // The stored split wins over the shop's setting: 8 % is named although the shop now
        // charges 16 %.
        QTest::newRow("all at 8 %") << "800:2000" << "VAT Collected (8%, before refunds)" << "VAT (8%): KSh 20.00";
        // 1200 at 16 % and 800 at 8 % still make 2000 of VAT, but no single rate describes it, so
        // the label names none.
        QTest::newRow("16 % and 8 %") << "1600:1200 800:800" << "VAT Collected (before refunds)" << "VAT: KSh 20.00";
    }
    void taxLineNamesOneRateOnly()
    {
        QFETCH(QString, split);
        // The seeded sale is found by its tax amount, so the test does not depend on the ids given
        // while seeding.
        const int s3 = TestSql::scalar("SELECT id FROM sales WHERE tax = 2000").toInt();
        QVERIFY(s3 > 0);
        // Empty parts must be skipped: splitting an empty string gives one empty part, which would
        // be stored as a 0 % row and spoil the "no split" case.
        for (const QString& pair : split.split(' ', Qt::SkipEmptyParts))
            QVERIFY(ZDay::run(db, "INSERT INTO sale_tax (sale_id, rate_bp, net, tax) VALUES (?, ?, 0, ?)",
                              {s3, pair.section(':', 0, 0).toInt(), pair.section(':', 1, 1).toInt()}));
        const ZReportData d = report(1, {}, 0);
        QCOMPARE(d.taxCollected, Money(2000));
        QFETCH(QString, htmlLabel);
        const QString h = ZReport::renderHtml(d, shopSettings(), QDateTime::currentDateTime());
        // The closing tag belongs to the match, so a label with a rate too many or too few does
        // not pass.
        QVERIFY2(h.contains("<span class='kv-label'>" + htmlLabel + "</span>"), qPrintable(htmlLabel));
        QFETCH(QString, textLine);
        QVERIFY2(ZReport::renderText(d, shopSettings(), QDateTime::currentDateTime()).contains(textLine + "\n"),
                 qPrintable(textLine));
    }

    // Tenders kept as handed over (older files): the change the drawer gave
    // back is what they exceed the money due by, and store credit and points
    // paid part of the bill. Ann's shift holds 190.00 of cash sales and
    // expects 990.00 before the extra sale; each bill is 2,319.99.
    void drawerChangeLeavesWhatCreditAndPointsPaid_data()
    {
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QString>("tender");
        QTest::addColumn<Money>("drawer"); // what the sale left in the drawer
        const QString sale = QStringLiteral(
            "INSERT INTO sales (sale_date, subtotal, total, payment_method, amount_paid, change_due, customer_id, "
            "store_credit_used, loyalty_points_redeemed) VALUES ('2026-03-10 07:00:00', 231999, 231999, '%1', %2, %3, "
            "1, %4, %5)");
        // last_insert_rowid() ties the tender to the sale, which works because it runs straight
        // after the sale on the same connection.
        const QString tender = QStringLiteral("INSERT INTO sale_payments (sale_id, method, amount) "
                                              "VALUES (last_insert_rowid(), '%1', %2)");
        // 300000 received for a bill of 231999 gives 68001 change. The payment was not cash but
        // the change was, so the drawer loses 68001.
        QTest::newRow("M-Pesa above the bill")
            << sale.arg("Mobile Money", "300000", "68001", "0", "0") << tender.arg("Mobile Money", "300000")
            << Money(-68001);
        // Store credit lowers what is due to 231999 - 20000 = 211999, so the change rises to
        // 300000 - 211999 = 88001.
        QTest::newRow("M-Pesa above the bill, 200.00 of store credit")
            << sale.arg("Mobile Money", "300000", "88001", "20000", "0") << tender.arg("Mobile Money", "300000")
            << Money(-88001);
        // 220000 in notes less 8001 change leaves 211999, the bill without its store credit.
        QTest::newRow("cash handed over in full, 200.00 of store credit")
            << sale.arg("Cash", "220000", "8001", "20000", "0") << tender.arg("Cash", "220000") << Money(211999);
        // 40 points take 400 off the bill: 240000 - 8401 = 231599 = 231999 - 400.
        QTest::newRow("cash handed over in full, 40 points worth 4.00")
            << sale.arg("Cash", "240000", "8401", "0", "40") << tender.arg("Cash", "240000") << Money(231599);
        // A file from before split tenders were kept.
        QTest::newRow("cash without tenders, 200.00 of store credit")
            << sale.arg("Cash", "220000", "8001", "20000", "0") << QString() << Money(211999);
    }
    void drawerChangeLeavesWhatCreditAndPointsPaid()
    {
        QFETCH(QString, sale);
        QFETCH(QString, tender);
        QFETCH(Money, drawer);
        QSqlQuery q(db);
        QVERIFY2(q.exec(sale), qPrintable(q.lastError().text()));
        // A case without a tender skips the second statement.
        QVERIFY2(tender.isEmpty() || q.exec(tender), qPrintable(q.lastError().text()));
        const ZReportData d = report(1, {}, 0);
        // The result may go below zero: a drawer part of -88001 makes cash sales 19000 - 88001 =
        // -69001.
        QCOMPARE(d.cashSales, moneyAdd(19000, drawer));
        QCOMPARE(d.expectedCash, moneyAdd(99000, drawer));
    }

    // The shift now open lends its cashier and its float to the whole-day report, while sales and
    // refunds stay those of the day.
    void openShiftSuppliesCashierForAllShifts()
    {
        // The shift manager takes the float in major units, so 750.0 becomes 75000 in the report.
        QVERIFY(shifts->openShift(QStringLiteral("Cleo"), 750.0));
        const ZReportData d = report(-1, {}, 0);
        QCOMPARE(d.cashierName, QStringLiteral("Cleo"));
        QCOMPARE(d.openingFloat, 75000);
        // 75000 + 44000 - 30000 = 89000: the open shift's float with the day's cash sales and cash
        // refunds.
        QCOMPARE(d.expectedCash, 75000 + 44000 - 30000);
    }

    // A day without sales still gives a valid report that can be signed off. The request is filled
    // in by hand because report() is tied to the seeded day.
    void emptyDay()
    {
        ZReportRequest r;
        r.date = QDate(2026, 1, 5);
        r.typedCountedCash = 0;
        const ZReportData d = ZReport::build(db, r);
        QCOMPARE(d.transactionCount, 0);
        QCOMPARE(d.netSales, 0);
        QCOMPARE(d.refundCount, 0);
        QVERIFY(d.payments.isEmpty() && d.categories.isEmpty() && d.topProducts.isEmpty());
        QCOMPARE(d.expectedCash, 0);

        const QString html = ZReport::renderHtml(d, shopSettings(), QDateTime(QDate(2026, 1, 5), QTime(20, 0)));
        QVERIFY(html.contains("<span class='kv-label'>Transactions</span>&nbsp;&nbsp;<span class='kv-value '>0</span>"));
        // Parts with nothing to say are left out, not printed with zeros; the count of
        // transactions stays.
        for (const char* absent : {"Discounts Applied", "Refunds (", "VAT Collected", "By Payment Method",
                                   "Cash Reconciliation", "Sales by Category", "Top Products"})
            QVERIFY2(!html.contains(QLatin1String(absent)), absent);
        QString error;
        QVERIFY(ZReport::signOff(db, d, shopSettings(), -1, &error));
        // With no shift there is no cashier, so the business name is stored instead.
        QCOMPARE(TestSql::scalar("SELECT cashier_name FROM till_reconciliations").toString(),
                 QStringLiteral("Duka & Sons"));
    }

    // Money is written by the shop's money formatter, and each sales figure
    // says which side of the refunds it is.
    void html()
    {
        // 98500 counted against 99000 expected makes the drawer 500 short, which gives the
        // negative look below.
        const ZReportData d = report(1, {}, 98500);
        const QString h = ZReport::renderHtml(d, shopSettings(), QDateTime(ZDay::day, QTime(21, 5, 9)));
        // Shares are of the gross with one decimal: 28000 / 48000 = 58.3 %. The cash rows form one
        // long piece because their order and closeness matter; the other pieces may stand anywhere
        // in the page.
        const QStringList expected = {
            "<h1>Z-Report — End of Day</h1>",
            "<strong>Business:</strong> Duka &amp; Sons &nbsp;|&nbsp; <strong>Date:</strong> Tuesday, March 10 2026 "
            "&nbsp;|&nbsp; <strong>Shift:</strong> Shift #1 — Ann</p>",
            "<p><em>Generated: 2026-03-10 21:05:09</em></p>",
            "<span class='kv-label'>Gross Sales (before refunds)</span>&nbsp;&nbsp;<span class='kv-value '>KSh 480.00</span>",
            "<span class='kv-label'>Discounts Applied</span>&nbsp;&nbsp;<span class='kv-value highlight'>-KSh 20.00</span>",
            "<span class='kv-label'>Net Sales (before refunds)</span>&nbsp;&nbsp;<span class='kv-value '>KSh 460.00</span>",
            "<span class='kv-label'>Refunds (1)</span>&nbsp;&nbsp;<span class='kv-value highlight'>-KSh 200.00</span>",
            "<span class='kv-label'>Net Sales after Refunds</span>&nbsp;&nbsp;<span class='kv-value '>KSh 260.00</span>",
            "<span class='kv-label'>VAT Collected (16%, before refunds)</span>&nbsp;&nbsp;<span class='kv-value '>KSh 20.00</span>",
            "<tr><td>Cash + Mobile Money</td><td>1</td><td>KSh 120.00</td></tr>",
            // The cash rows add up: 1000.00 + 190.00 - 200.00 = 990.00.
            "<span class='kv-label'>Opening Float</span>&nbsp;&nbsp;<span class='kv-value '>KSh 1000.00</span>"
            "</div><div class='kv'><span class='kv-label'>Cash Sales</span>&nbsp;&nbsp;<span class='kv-value '>KSh 190.00</span>"
            "</div><div class='kv'><span class='kv-label'>Cash Refunded</span>&nbsp;&nbsp;"
            "<span class='kv-value highlight'>-KSh 200.00</span></div><div class='kv'>"
            "<span class='kv-label'>Expected Cash</span>&nbsp;&nbsp;<span class='kv-value '>KSh 990.00</span>",
            "<span class='kv-label'>Variance</span>&nbsp;&nbsp;<span class='kv-value negative'>-KSh 5.00</span>",
            "<tr><td>Drinks</td><td>3</td><td>KSh 280.00</td><td>58.3%</td></tr>",
            "<tr class='total-row'><td>TOTAL</td><td>7</td><td>KSh 480.00</td><td>100%</td></tr>",
            "<td>Milk &lt;Fresh&gt; &amp; Co</td>",
            "Duka &amp; Sons &mdash; Report generated by QuorvanePOS</p></body></html>",
        };
        for (const QString& piece : expected)
            QVERIFY2(h.contains(piece), qPrintable(piece));
        // The escaped name is checked above; this makes sure that the raw one does not appear as
        // well.
        QVERIFY(!h.contains("Milk <Fresh>"));

        // A count of exactly 99000 gives a variance of 0, which is shown with a plus sign and the
        // positive look.
        const ZReportData even = report(1, {}, 99000);
        QVERIFY(ZReport::renderHtml(even, shopSettings(), QDateTime::currentDateTime())
                    .contains("<span class='kv-value positive'>+KSh 0.00</span>"));
        // The report still holds 2000 of VAT; the setting alone makes the tax line disappear.
        BusinessSettings noTax = shopSettings();
        noTax.taxEnabled = false;
        QVERIFY(!ZReport::renderHtml(d, noTax, QDateTime::currentDateTime()).contains("Collected"));

        // The shop's own format: grouping, and the symbol after the amount.
        BusinessSettings grouped = shopSettings();
        grouped.numberFormat = QStringLiteral("us");
        grouped.currencySymbolAfter = true;
        // The money format holds for the whole process, so it has to be applied before rendering;
        // init puts the default back for the next test.
        applyMoneyFormat(grouped);
        const QString g = ZReport::renderHtml(report(1, {}, 985050), grouped, QDateTime::currentDateTime());
        // 985050 counted is 9,850.50, and 985050 - 99000 = 886050 gives the variance of 8,860.50.
        QVERIFY(g.contains("<span class='kv-value '>9,850.50 KSh</span>"));
        QVERIFY(g.contains("<span class='kv-value positive'>+8,860.50 KSh</span>"));
    }

    // A drawer that balances has a variance of exactly 0, shown as zero
    // without the shortage look, over 10,000 generated cash totals and
    // floats typed as a person types them (major units in a spin box), with
    // the count typed in the window or at Close Shift.
    void balancedDrawerIsZero()
    {
        // The fixed seed gives the same amounts on each run, so the index printed on failure is
        // enough to find the case again.
        QRandomGenerator random(20260310);
        ShiftRecord shift;
        shift.shiftId = 1;
        shift.cashierName = QStringLiteral("Ann");
        const BusinessSettings settings = shopSettings();
        for (int i = 0; i < 10000; ++i) {
            // The first half uses a round float of 1000.00, the second half anything from 0.00 to
            // 49999.99.
            const Money floatCents = i < 5000 ? 100000 : Money(random.bounded(0, 5000000));
            const Money cash = Money(random.bounded(1, 50000000));
            // Every third round has a refund, always smaller than the cash taken, so the expected
            // cash stays above zero.
            const Money refundMoney = i % 3 == 0 ? Money(random.bounded(0, int(cash))) : 0;
            // Going through two-decimal text gives the very double a person's entry would give, so
            // turning it back into hundredths is tested on values that binary fractions often
            // cannot hold exactly.
            const double typedFloat = QString::number(moneyToMajor(floatCents), 'f', 2).toDouble();
            const Money expected = floatCents + cash - refundMoney;
            const double typedCount = QString::number(moneyToMajor(expected), 'f', 2).toDouble();

            // No database is involved: settle() gets just the cash figures and the request, and
            // adds float, count, expected cash and variance.
            ZReportData figures;
            figures.date = ZDay::day;
            figures.cashSales = cash;
            figures.refundCash = refundMoney;
            ZReportRequest r;
            r.date = ZDay::day;
            r.shift = shift;
            // A shift record keeps its amounts in major units, so 1234.56 here has to arrive in
            // the report as exactly 123456.
            r.shift.openingFloat = typedFloat;
            // Even rounds type the count in the report window, odd rounds take it from the shift;
            // both must end at the same figure.
            if (i % 2 == 0)
                r.typedCountedCash = moneyFromMajor(typedCount);
            else
                r.shift.closingFloat = typedCount; // the count typed at Close Shift
            const ZReportData d = ZReport::settle(figures, r);
            QCOMPARE(d.expectedCash, expected);
            // An exact comparison on purpose: being a single hundredth off would already show as a
            // shortage or a surplus.
            QCOMPARE(d.variance, 0);
            const QString html = ZReport::renderHtml(d, settings, QDateTime::currentDateTime());
            QVERIFY2(html.contains("<span class='kv-label'>Variance</span>&nbsp;&nbsp;"
                                   "<span class='kv-value positive'>+KSh 0.00</span>"),
                     qPrintable(QString::number(i)));
            // The shortage look must be missing from the whole page, not just from the variance
            // line.
            QVERIFY(!html.contains("negative'>"));
            QVERIFY(ZReport::renderText(d, settings, QDateTime::currentDateTime())
                        .contains(QStringLiteral("✅ Variance: +KSh 0.00\n")));
            QCOMPARE(ZReport::signOffRow(d, settings, QStringLiteral("ann")).variance, 0);
        }
    }

    // The text uses the same figures and formula as the window: refunds come off.
    void text()
    {
        ZReportRequest r;
        r.date = ZDay::day;
        // Nothing is typed, so the float and the count are the shift's own, 1000.00 and 2600.00.
        r.shift = shifts->getShift(1);
        const ZReportData d = ZReport::build(db, r);
        const QString text = ZReport::renderText(d, shopSettings(), QDateTime(ZDay::day, QTime(21, 5)));
        // Shares are rounded to whole numbers here, 58.3 to 58 and 41.7 to 42. Tea (×2) stands
        // before Bread (×4) at equal sales of 200.00, so quantity does not set the order.
        const QString expected = QStringLiteral(
            "📊 *Z-REPORT*\n━━━━━━━━━━━━━━━━━━━━\n\n📅 Date: 2026-03-10\n🏪 Duka & Sons\n👤 Shift #1 — Ann\n\n"
            "💰 *SALES SUMMARY*\nTransactions: 3\nGross Sales: KSh 480.00\nDiscounts: -KSh 20.00\n"
            "*Net Sales: KSh 460.00*\nVAT (16%): KSh 20.00\n\n💵 *CASH RECONCILIATION*\nOpening Float: KSh 1000.00\n"
            "Cash Sales: KSh 190.00\nCash Refunded: -KSh 200.00\nExpected Cash: KSh 990.00\nClosing Float: KSh 2600.00\n✅ Variance: +KSh 1610.00\n\n"
            "📂 *SALES BY CATEGORY*\n• Drinks: KSh 280.00 (58%)\n• Bakery: KSh 200.00 (42%)\n\n"
            "🏆 *TOP 5 PRODUCTS*\n1. Tea\n   ×2 — KSh 200.00\n2. Bread\n   ×4 — KSh 200.00\n"
            "3. Milk <Fresh> & Co\n   ×1 — KSh 80.00\n\n_Generated: 2026-03-10 21:05_");
        QCOMPARE(text, expected);

        ZReportData short_ = d;
        // Both figures are changed together to stay consistent: 94000 - 99000 = -5000.
        short_.closingFloat = 94000;
        short_.variance = -5000;
        QVERIFY(ZReport::renderText(short_, shopSettings(), QDateTime::currentDateTime())
                    .contains(QStringLiteral("⚠\uFE0F Variance: KSh 50.00\n")));
    }

    // The row carries the report's hundredths unchanged, and the business
    // name stands in for a missing cashier.
    void signOffRowCarriesHundredths_data()
    {
        QTest::addColumn<Money>("variance");
        QTest::addColumn<QString>("cashier");
        QTest::addColumn<QString>("storedCashier");
        // -1 is a single hundredth, the smallest shortage there is; any rounding on the way would
        // lose it.
        QTest::newRow("a hundredth short") << Money(-1) << QStringLiteral("Ann") << QStringLiteral("Ann");
        QTest::newRow("over, no cashier") << Money(161000) << QString() << QStringLiteral("Duka & Sons");
    }

    void signOffRowCarriesHundredths()
    {
        QFETCH(Money, variance);
        QFETCH(QString, cashier);
        ZReportData d;
        d.date = ZDay::day;
        d.cashierName = cashier;
        d.variance = variance;
        // The row is made without touching the database, so a bare structure with date, cashier
        // and variance is enough.
        const ZReport::SignOffRow row = ZReport::signOffRow(d, shopSettings(), QStringLiteral("x"));
        QCOMPARE(row.variance, variance);
        QTEST(row.cashierName, "storedCashier");
        // The date is stored as year-month-day text.
        QCOMPARE(row.reconciliationDate, QStringLiteral("2026-03-10"));
    }

    // The confirmation lists the cash-up in the shop's money format.
    void signOffQuestion()
    {
        const ZReportData d = report(1, {}, 98500);
        // The padding that lines up the amounts is part of the comparison, so a renamed label
        // needs its spaces adjusted here.
        QCOMPARE(ZReport::signOffQuestion(d),
                 QStringLiteral("Till Sign-Off — 2026-03-10\n\nOpening Float:  KSh 1000.00\nCash Sales:     KSh 190.00\n"
                                "Cash Refunded:  -KSh 200.00\nExpected Cash:  KSh 990.00\nCounted Cash:   KSh 985.00\nVariance:       -KSh 5.00\n\n"
                                "Record this reconciliation?"));
    }

    // The row names the signed-in user, the activity log says so, and each
    // sign-off adds a row.
    void signOffWritesRowAndActivity()
    {
        const ZReportData d = report(1, {}, 98500);
        QString error;
        QVERIFY2(ZReport::signOff(db, d, shopSettings(), -1, &error), qPrintable(error));
        // The same report is signed off again: a second sign-off of one shift is accepted and does
        // not replace the first.
        QVERIFY(ZReport::signOff(db, d, shopSettings(), -1, &error));
        QSqlQuery q(db);
        // Ordered by id, so the checks below read the first of the two rows.
        QVERIFY(q.exec("SELECT reconciliation_date, cashier_name, opening_float, cash_sales, expected_cash, "
                       "counted_cash, variance, signed_off_by FROM till_reconciliations ORDER BY id"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("2026-03-10"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("Ann"));
        // The amounts are stored as hundredths, as the report holds them: 98500 counted - 99000
        // expected = -500.
        QCOMPARE(q.value(2).toLongLong(), 100000);
        QCOMPARE(q.value(3).toLongLong(), 19000);
        QCOMPARE(q.value(4).toLongLong(), 99000);
        QCOMPARE(q.value(5).toLongLong(), 98500);
        QCOMPARE(q.value(6).toLongLong(), -500);
        QCOMPARE(q.value(7).toString(), QStringLiteral("admin"));
        QVERIFY(q.next());
        QCOMPARE(TestSql::scalar("SELECT COUNT(*) FROM user_activity_log WHERE action = 'Till Signed Off' "
                                 "AND username = 'admin'")
                     .toInt(),
                 2);
    }

    // Roles that manage the till's money sign off any report; whoever
    // closed a shift signs off that shift; a read-only role never does.
    void signOffRights_data()
    {
        // In both shift columns -1 stands for none: a report over all shifts, or no shift closed
        // by this user.
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("reportShift");
        QTest::addColumn<int>("closedHere");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("admin, any day") << QStringLiteral("Admin") << -1 << -1 << true;
        QTest::newRow("manager, another's shift") << QStringLiteral("Manager") << 1 << -1 << true;
        QTest::newRow("cashier, the shift they closed") << QStringLiteral("Cashier") << 1 << 1 << true;
        // The shift closed and the shift reported must be the same: having closed shift 1 gives no
        // right to shift 2.
        QTest::newRow("cashier, another shift") << QStringLiteral("Cashier") << 2 << 1 << false;
        // A report over all shifts matches no closed shift, so a cashier cannot sign it off.
        QTest::newRow("cashier, all shifts") << QStringLiteral("Cashier") << -1 << 1 << false;
        QTest::newRow("viewer") << QStringLiteral("Viewer") << 1 << -1 << false;
        // Having closed the shift does not help a Viewer, so the role is weighed as well as the
        // shift.
        QTest::newRow("viewer who closed the shift") << QStringLiteral("Viewer") << 1 << 1 << false;
        QTest::newRow("accountant") << QStringLiteral("Accountant") << 1 << -1 << false;
    }

    void signOffRights()
    {
        QFETCH(QString, role);
        QFETCH(int, reportShift);
        QFETCH(int, closedHere);
        QFETCH(bool, allowed);
        // The rule is asked on its own first and then through signOff, and both must give the same
        // answer.
        QCOMPARE(ZReport::maySignOff(RoleManager::stringToRole(role), reportShift, closedHere), allowed);

        const QString name = role.toLower() + QStringLiteral("1");
        // init has already signed in an administrator; other roles get an account of their own,
        // such as "cashier1", which takes over as the signed-in user.
        if (role != QLatin1String("Admin")) {
            AccountFixture::insert({name, QStringLiteral("pw-") + name, role});
            QVERIFY(UserManager::instance()->login(name, QStringLiteral("pw-") + name));
        }
        const ZReportData d = reportShift > 0 ? report(reportShift) : report(-1, {}, 0);
        QString error;
        QCOMPARE(ZReport::signOff(db, d, shopSettings(), closedHere, &error), allowed);
        // The message is filled exactly when the sign-off is refused.
        QCOMPARE(error.isEmpty(), allowed);
        // A refusal must leave nothing behind, not even a partial row.
        QCOMPARE(TestSql::scalar("SELECT COUNT(*) FROM till_reconciliations").toInt(), allowed ? 1 : 0);
        if (allowed)
            QCOMPARE(TestSql::scalar("SELECT signed_off_by FROM till_reconciliations").toString(),
                     role == QLatin1String("Admin") ? QStringLiteral("admin") : name);
    }

    // Without its table the sign-off cannot store a row; it must then return false and pass on a
    // message that names the table.
    void signOffReportsDatabaseError()
    {
        QVERIFY(ZDay::run(db, "DROP TABLE till_reconciliations"));
        QString error;
        QVERIFY(!ZReport::signOff(db, report(1), shopSettings(), -1, &error));
        QVERIFY(error.contains("till_reconciliations"));
    }

    void printsToPdf()
    {
        const ZReportData d = report(1, {}, 98500);
        const QString path = TestEnv::newFolder(QStringLiteral("print")) + QStringLiteral("/z.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        QString error;
        QVERIFY2(ReportOutput::printHtml(ZReport::renderHtml(d, shopSettings(), QDateTime::currentDateTime()), printer,
                                    &error),
                 qPrintable(error));
        // The text is read back from the finished PDF, so product names appear as a reader sees
        // them, with plain < and & instead of their escaped forms.
        const QString text = ReportTools::pdfText(path);
        for (const char* piece : {"Z-Report", "Duka & Sons", "Shift #1", "Expected Cash", "KSh 990.00",
                                  "Milk <Fresh> & Co", "-KSh 5.00"})
            QVERIFY2(text.contains(QString::fromUtf8(piece)), piece);

        QPrinter nowhere(QPrinter::HighResolution);
        nowhere.setOutputFormat(QPrinter::PdfFormat);
        // The folder does not exist, so the printer cannot write there; the call has to return
        // false and say why.
        nowhere.setOutputFileName(QStringLiteral("/nonexistent-folder/z.pdf"));
        QVERIFY(!ReportOutput::printHtml(QStringLiteral("<p>x</p>"), nowhere, &error));
        QVERIFY(!error.isEmpty());
    }

    void saveTextReportsFailure()
    {
        const QString folder = TestEnv::newFolder(QStringLiteral("save"));
        QString error;
        QVERIFY(ReportOutput::saveText(folder + QStringLiteral("/z.html"), QStringLiteral("<p>é</p>"), &error));
        QFile f(folder + QStringLiteral("/z.html"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file is written as UTF-8, in which é takes the two bytes C3 A9.
        QCOMPARE(f.readAll(), QByteArray("<p>\xc3\xa9</p>"));
        // A missing folder is not created on the way; the save fails with a message.
        QVERIFY(!ReportOutput::saveText(folder + QStringLiteral("/missing/z.html"), QStringLiteral("x"), &error));
        QVERIFY(!error.isEmpty());
    }

    // A report a full disk could not take fails the save, and the file of
    // that name from the last save keeps its bytes.
    void saveTextOnAFullDiskKeepsTheEarlierFile_data()
    {
        // Two ways to run out of room: a small file system that is filled up, or a limit on file
        // size, which needs no mounting.
        QTest::addColumn<bool>("mounted");
        QTest::newRow("small file system") << true;
        QTest::newRow("file size limit") << false;
    }

    void saveTextOnAFullDiskKeepsTheEarlierFile()
    {
        QFETCH(bool, mounted);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Declared after the folder it is mounted on, so it is destroyed before that folder is
        // removed.
        std::optional<SmallDisk> disk;
        if (mounted && !disk.emplace(64, dir.path()).ok())
            QSKIP("no small file system can be mounted here");
        const QString path = dir.filePath(QStringLiteral("z.html"));
        QString error;
        QVERIFY2(ReportOutput::saveText(path, QStringLiteral("<p>Monday</p>"), &error), qPrintable(error));
        // Empty until the first save has gone through, since that save must succeed; it then lasts
        // to the end of the test.
        std::optional<FileSizeLimit> limit;
        if (mounted)
            QVERIFY(disk->fill());
        else
            QVERIFY(limit.emplace().ok());

        // Under the write buffer, so only the last flush meets the full disk.
        const QString report = QStringLiteral("<tr><td>Cash</td><td>120.00</td></tr>\n").repeated(100);
        // 100 lines of 38 bytes are 3800 bytes. The save must report the failure although the text
        // fits the buffer and the error turns up no earlier than the final flush.
        QVERIFY(!ReportOutput::saveText(path, report, &error));
        QVERIFY(!error.isEmpty());
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The 13 bytes of the first save are still there, so a failed save neither empties nor
        // partly overwrites the file it was to replace.
        QCOMPARE(saved.readAll(), QByteArray("<p>Monday</p>"));
    }
};

QUORVANE_TEST_MAIN(TestZReport)
#include "tst_zreport.moc"
