/*
 * Checks the dashboard's figures, tables, date ranges and CSV against sums worked by hand. Before
 * each test init() seeds a fresh three-day shop, so a test may change its rows; the comparison
 * with the Profit & Loss seeds a second database of its own. Tables are compared as text through
 * describe(), which puts the highlight into the row's string. The one-pass Analytics::load is held
 * against the separate reads, so a change to the figures of one has to be made in both.
 */
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "accounting/monthfixture.h"
#include "app/colorscheme.h"
#include "reports/analyticsdata.h"
#include "reports/detailedreports.h"
#include "reports/reporttable.h"
#include "support/goldenfile.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "threedayfixture.h"

#include <QFile>
#include <QtTest>

namespace {

// Covers sales 2 to 6 of the fixture. Sale 1, an hour before the start, and sale 7 in January fall
// outside. The end is the last second of the day because both ends count.
const Analytics::Period kPeriod{QDateTime(ThreeDays::first, QTime(0, 0)), QDateTime(ThreeDays::last, QTime(23, 59, 59))};

// Builds one string per row: the cells as displayed, then the highlight's background in brackets
// when there is one. A plain row ends with its last cell, so the expected strings also prove that
// a row has no highlight.
QStringList describe(const ReportTable& t)
{
    QStringList out;
    for (int r = 0; r < t.rows.size(); ++r) {
        QStringList cells;
        for (int c = 0; c < t.columns.size(); ++c)
            cells << t.cellText(r, c);
        const RowHighlight h = t.highlights.value(r);
        if (!h.background.isEmpty())
            cells << (h.bold ? QStringLiteral("[%1 bold]") : QStringLiteral("[%1]")).arg(h.background);
        out << cells.join(QStringLiteral(" | "));
    }
    return out;
}

// The values are labels rather than colours, so the expected rows name the scheme field a table
// used: #info for top products, #warn for hours, #err for slow movers.
ColorScheme testScheme()
{
    ColorScheme s;
    s.infoBg = QStringLiteral("#info");
    s.warningBg = QStringLiteral("#warn");
    s.errorBg = QStringLiteral("#err");
    return s;
}

} // namespace

class TestAnalyticsData : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> t;
    QSqlDatabase db;

private slots:
    void init()
    {
        applyMoneyFormat(BusinessSettings{});
        t = std::make_unique<TestDatabase>(true, false);
        db = t->db().connection();
        QVERIFY(ThreeDays::seed(db));
    }

    void cleanup() { t.reset(); }

    void metrics()
    {
        const Analytics::SalesMetrics m = Analytics::calculateMetrics(db, kPeriod);
        // Sales 2 to 6: 120 + 280 + 130 + 60 + 400 = 990.00. The two refunds are not taken off
        // here, nor from the count, the items or the average of 990 / 5 = 198.00.
        QCOMPARE(m.totalSales, 99000);
        QCOMPARE(m.totalTax, 4000);
        QCOMPARE(m.totalDiscount, 2000);
        QCOMPARE(m.transactionCount, 5);
        QCOMPARE(m.totalItems, 10);
        QCOMPARE(m.averageTransaction, 19800);
        // The Profit & Loss figure, worked by hand: sales of the three days
        // 990.00 less the 40.00 VAT of sale 3 (its 20.00 discount already off
        // its total) = 950.00, less the 520.00 refunded = 430.00; cost of
        // goods 620.00 less the 320.00 of the refunded sales = 300.00.
        QCOMPARE(m.grossProfit, 13000);
        // The margin's base is that revenue: 130 / 430.
        QCOMPARE(m.salesAfterRefunds, 43000);
        QCOMPARE(Analytics::marginText(m), QStringLiteral("Margin after refunds, on sales ex VAT: 30.2%"));
        // Empty metrics have no revenue to divide by; the text has to show 0.0% then.
        QCOMPARE(Analytics::marginText({}), QStringLiteral("Margin after refunds, on sales ex VAT: 0.0%"));
    }

    // With a refund, gross profit and its base both lose the refunded sale,
    // so a shop with one margin on every line shows that margin.
    void marginHasOneBasis()
    {
        // Cost becomes 60% of price on each line; the fixture's prices divide without a remainder,
        // so the 40% is exact.
        QVERIFY(ZDay::run(db, "UPDATE sale_items SET cost_price = price * 6 / 10"));
        QVERIFY(ZDay::run(db, "UPDATE sales SET total = subtotal, discount = 0, tax = 0"));
        // Runs after the sales are rewritten, as it copies their new totals. By hand: 1010.00 sold
        // less 520.00 refunded is 490.00, cost 606.00 less 312.00 is 294.00, which leaves 196.00,
        // or 40% of 490.00.
        QVERIFY(ZDay::run(db, "UPDATE refunds SET total_refunded = (SELECT total FROM sales WHERE id = sale_id)"));
        const Analytics::SalesMetrics m = Analytics::calculateMetrics(db, kPeriod);
        QCOMPARE(Analytics::marginText(m), QStringLiteral("Margin after refunds, on sales ex VAT: 40.0%"));
        QCOMPARE(Analytics::marginText(Analytics::load(db, kPeriod).metrics), QStringLiteral("Margin after refunds, on sales ex VAT: 40.0%"));
    }

    // The dashboard and the Profit & Loss show one gross profit: net of VAT
    // and discounts, after refunds (monthfixture.h works it by hand).
    void grossProfitIsTheProfitAndLossFigure_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<qint64>("grossProfit");
        QTest::addColumn<qint64>("revenue");
        QTest::addColumn<QString>("margin");
        QTest::newRow("November") << HandWorkedMonth::first << HandWorkedMonth::last << qint64(19906)
                                  << qint64(203906) << "Margin after refunds, on sales ex VAT: 9.8%";
        // 1026.67 kept of the 8 % sale after its discount and VAT, on 990.00
        // of goods: the lines' price less cost would say 210.00.
        QTest::newRow("the discounted 8 % sale") << QDate(2026, 11, 5) << QDate(2026, 11, 5) << qint64(3667)
                                                 << qint64(102667) << "Margin after refunds, on sales ex VAT: 3.6%";
        // The refund's day: 259.99 back, 27.58 of it VAT, 195.00 of goods.
        QTest::newRow("the refund's day") << QDate(2026, 11, 20) << QDate(2026, 11, 20) << qint64(-3741)
                                          << qint64(-23241) << "Margin after refunds, on sales ex VAT: 0.0%";
        // 172.41 less 150.00 of goods leaves 22.41, or 13.0% of the revenue.
        QTest::newRow("October: the pushed sale") << QDate(2026, 10, 1) << QDate(2026, 10, 31) << qint64(2241)
                                                  << qint64(17241) << "Margin after refunds, on sales ex VAT: 13.0%";
    }
    void grossProfitIsTheProfitAndLossFigure()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(qint64, grossProfit);
        QFETCH(qint64, revenue);
        QFETCH(QString, margin);
        TestDatabase month;
        QVERIFY(HandWorkedMonth::seed(month.db()).ok);
        QSqlDatabase c = month.db().connection();
        const Analytics::Period period{QDateTime(from, QTime(0, 0)), QDateTime(to, QTime(23, 59, 59))};
        for (const Analytics::SalesMetrics& m : {Analytics::calculateMetrics(c, period), Analytics::load(c, period).metrics}) {
            QCOMPARE(m.grossProfit, grossProfit);
            QCOMPARE(m.salesAfterRefunds, revenue);
            // On the refund's day both profit and revenue are negative, -37.41 and -232.41. Their
            // quotient would read 16.1%, yet the text has to say 0.0% when revenue is below zero.
            QCOMPARE(Analytics::marginText(m), margin);
        }
        const DetailedReports::ProfitLossFigures pl = DetailedReports::profitLossTotals(c, from, to);
        QCOMPARE(pl.grossProfit(), grossProfit);
        QCOMPARE(pl.revenue, revenue);
        Money tableProfit = 0;
        const ReportTable table = DetailedReports::profitLoss(month.db(), from, to);
        // Column 4 holds the row's gross profit as a raw amount. Adding the rows up in whole
        // hundredths shows that no rounding is lost between the rows and the total.
        for (const QVector<QVariant>& row : table.rows)
            tableProfit += row.at(4).toLongLong();
        QCOMPARE(tableProfit, grossProfit);
    }

    // The dashboard's one-pass read gives the figures of the separate reads,
    // also for a period that does not start at midnight.
    void snapshotMatchesSeparateReads_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::newRow("three days") << kPeriod.start << kPeriod.end;
        QTest::newRow("from mid-morning") << QDateTime(ThreeDays::first, QTime(10, 0)) << kPeriod.end;
        QTest::newRow("reversed") << kPeriod.end << kPeriod.start;
    }

    void snapshotMatchesSeparateReads()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        const Analytics::Period p{start, end};
        // No limit is passed here, while the separate reads below ask for ten. The fixture sells
        // four products, so ten cuts nothing and the lists have to match in full.
        const Analytics::Snapshot snap = Analytics::load(db, p);
        const Analytics::SalesMetrics m = Analytics::calculateMetrics(db, p);
        QCOMPARE(snap.metrics.totalSales, m.totalSales);
        QCOMPARE(snap.metrics.grossProfit, m.grossProfit);
        QCOMPARE(snap.metrics.salesAfterRefunds, m.salesAfterRefunds);
        QCOMPARE(snap.metrics.totalTax, m.totalTax);
        QCOMPARE(snap.metrics.totalDiscount, m.totalDiscount);
        QCOMPARE(snap.metrics.transactionCount, m.transactionCount);
        QCOMPARE(snap.metrics.totalItems, m.totalItems);
        QCOMPARE(snap.metrics.averageTransaction, m.averageTransaction);
        const ColorScheme scheme = testScheme();
        QCOMPARE(describe(Analytics::topProductsTable(snap.top, scheme)),
                 describe(Analytics::topProductsTable(Analytics::topProducts(db, p, 10), scheme)));
        QCOMPARE(describe(Analytics::slowMovingTable(snap.slow, scheme)),
                 describe(Analytics::slowMovingTable(Analytics::slowMovingProducts(db, p, 10), scheme)));
        QCOMPARE(describe(Analytics::hourlyTable(snap.hours, scheme)),
                 describe(Analytics::hourlyTable(Analytics::hourlySales(db, p), scheme)));
        // The profit is not a column of the table, so the text comparison above cannot see it.
        // That comparison has already shown equal row counts, which keeps snap.top.at(i) in range.
        const QList<Analytics::ProductPerformance> top = Analytics::topProducts(db, p, 10);
        for (qsizetype i = 0; i < top.size(); ++i) {
            QCOMPARE(snap.top.at(i).actualProfit, top.at(i).actualProfit);
        }
        QCOMPARE(Analytics::load(db, p, 2).top.size(), qMin<qsizetype>(2, top.size()));
    }

    // Both ends of the period count to the second.
    void periodEnds_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<int>("count");
        // Sale 3 is stamped at exactly 13:00:00. With start and end both on that second it still
        // counts, and a range that begins a second later or ends a second earlier misses it; no
        // other sale lies within an hour on either side.
        const QDateTime sale3(ThreeDays::first, QTime(13, 0));
        QTest::newRow("exactly at both ends") << sale3 << sale3 << 1;
        QTest::newRow("a second after") << sale3.addSecs(1) << sale3.addSecs(3600) << 0;
        QTest::newRow("a second before") << sale3.addSecs(-3600) << sale3.addSecs(-1) << 0;
        QTest::newRow("reversed") << kPeriod.end << kPeriod.start << 0;
    }

    void periodEnds()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QTEST(Analytics::calculateMetrics(db, {start, end}).transactionCount, "count");
    }

    // Products by id: the two products named Soda stay apart with their own
    // categories.
    void productTables()
    {
        const ColorScheme scheme = testScheme();
        // Amounts are line price times quantity: cakes 3 x 200 = 600.00, with neither the 20.00
        // discount of sale 3 nor the refund of sale 6 taken off. The first three rows get the
        // highlight and the fourth none.
        QCOMPARE(describe(Analytics::topProductsTable(Analytics::topProducts(db, kPeriod, 10), scheme)),
                 QStringList({"1 | =Cake \"Big\" | Bakery | 3 | KSh 600.00 | [#info bold]",
                              "2 | Soda | Drinks | 3 | KSh 180.00 | [#info bold]",
                              "3 | Crisps, Salted | Snacks | 3 | KSh 150.00 | [#info bold]",
                              "4 | Soda | Snacks | 1 | KSh 80.00"}));
        // Fewest units come first. Three products tie at 3 units and stand in id order 1, 3, 4,
        // not by amount. All four are below 5 units, so all are highlighted.
        QCOMPARE(describe(Analytics::slowMovingTable(Analytics::slowMovingProducts(db, kPeriod, 10), scheme)),
                 QStringList({"Soda | Snacks | 1 | KSh 80.00 | [#err]", "Soda | Drinks | 3 | KSh 180.00 | [#err]",
                              "Crisps, Salted | Snacks | 3 | KSh 150.00 | [#err]",
                              "=Cake \"Big\" | Bakery | 3 | KSh 600.00 | [#err]"}));
        const QList<Analytics::ProductPerformance> top = Analytics::topProducts(db, kPeriod, 2);
        QCOMPARE(top.size(), 2);
        QCOMPARE(top.at(0).actualProfit, 24000); // 80 + 2 x 80
        // Counts sales, not units: three cakes went out in sales 3 and 6.
        QCOMPARE(top.at(0).timesOrdered, 2);
    }

    void hourly()
    {
        const QList<Analytics::HourlySales> hours = Analytics::hourlySales(db, kPeriod);
        // Hours without sales are listed too, so a row's index is its hour.
        QCOMPARE(hours.size(), 24);
        const QStringList rows = describe(Analytics::hourlyTable(hours, testScheme()));
        QCOMPARE(rows.size(), 24);
        // Sale 2 was rung at 00:15 local time, which is 21:15 of the day before in UTC; landing in
        // row 0 shows that hours are local. 120 of 990 is 12.1%.
        QCOMPARE(rows.at(0), QStringLiteral("00:00 - 01:00 | 1 | KSh 120.00 | 12.1% | [#warn bold]"));
        QCOMPARE(rows.at(1), QStringLiteral("01:00 - 02:00 | 0 | KSh 0.00 | 0.0%"));
        QCOMPARE(rows.at(9), QStringLiteral("09:00 - 10:00 | 1 | KSh 130.00 | 13.1% | [#warn bold]"));
        QCOMPARE(rows.at(10), QStringLiteral("10:00 - 11:00 | 1 | KSh 400.00 | 40.4% | [#warn bold]"));
        QCOMPARE(rows.at(13), QStringLiteral("13:00 - 14:00 | 1 | KSh 280.00 | 28.3% | [#warn bold]"));
        // 60 of 990 is 6.1%, under the tenth that a highlight needs, and the label wraps round to
        // 00:00.
        QCOMPARE(rows.at(23), QStringLiteral("23:00 - 00:00 | 1 | KSh 60.00 | 6.1%"));
    }

    // Shares are whole tenths of a percent: 101 of 1000 is 10.1%, or 101, and 1 of 8 is 12.5%, or
    // 125. The highlight needs more than 10.0%, so exactly 100 stays plain. A total of zero gives
    // 0 instead of a division by zero.
    void shareHighlightBoundary_data()
    {
        QTest::addColumn<qint64>("part");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("tenths");
        QTest::addColumn<bool>("highlighted");
        QTest::newRow("exactly ten") << qint64(100) << qint64(1000) << qint64(100) << false;
        QTest::newRow("ten point one") << qint64(101) << qint64(1000) << qint64(101) << true;
        QTest::newRow("half rounds up") << qint64(1) << qint64(8) << qint64(125) << true;
        QTest::newRow("no sales") << qint64(0) << qint64(0) << qint64(0) << false;
    }

    void shareHighlightBoundary()
    {
        QFETCH(qint64, part);
        QFETCH(qint64, total);
        QTEST(Analytics::shareTenths(part, total), "tenths");
        QList<Analytics::HourlySales> hours;
        for (int h = 0; h < 24; ++h)
            hours.append({h, 0, 0});
        // hourlyTable is given no total, so the rest of it goes into another hour; hour 5 then has
        // the share part / total, such as 101 of 1000.
        hours[5].totalSales = part;
        hours[6].totalSales = total - part;
        const ReportTable table = Analytics::hourlyTable(hours, testScheme());
        QTEST(!table.highlights.at(5).background.isEmpty(), "highlighted");
    }

    // Fixes the limit between 4 and 5 units: 4 sold is slow, 5 is not.
    void slowHighlightBoundary()
    {
        QList<Analytics::ProductPerformance> list(2);
        list[0].unitsSold = 4;
        list[1].unitsSold = 5;
        const ReportTable table = Analytics::slowMovingTable(list, testScheme());
        QCOMPARE(table.highlights.at(0).background, QStringLiteral("#err"));
        QVERIFY(table.highlights.at(1).background.isEmpty());
    }

    // Ranges that are still running end at now; the closed ones, yesterday and last month, end at
    // 23:59:59 of their last day.
    void quickRanges_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        const QDateTime now(QDate(2026, 3, 15), QTime(14, 20, 5));
        QTest::newRow("today") << "Today" << QDateTime(QDate(2026, 3, 15), QTime(0, 0)) << now;
        QTest::newRow("yesterday") << "Yesterday" << QDateTime(QDate(2026, 3, 14), QTime(0, 0))
                                   << QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59));
        // Counted back from now to the same time of day, so the range starts on 8 March at
        // 14:20:05, not at midnight.
        QTest::newRow("last 7") << "Last 7 Days" << now.addDays(-7) << now;
        QTest::newRow("last 30") << "Last 30 Days" << now.addDays(-30) << now;
        QTest::newRow("this month") << "This Month" << QDateTime(QDate(2026, 3, 1), QTime(0, 0)) << now;
        QTest::newRow("last month") << "Last Month" << QDateTime(QDate(2026, 2, 1), QTime(0, 0))
                                    << QDateTime(QDate(2026, 2, 28), QTime(23, 59, 59));
        QTest::newRow("this year") << "This Year" << QDateTime(QDate(2026, 1, 1), QTime(0, 0)) << now;
    }

    void quickRanges()
    {
        QFETCH(QString, entry);
        Analytics::Period p;
        QVERIFY(Analytics::quickRange(entry, QDateTime(QDate(2026, 3, 15), QTime(14, 20, 5)), &p));
        QTEST(p.start, "start");
        QTEST(p.end, "end");
        QVERIFY(!Analytics::quickRange(QStringLiteral("Custom"), QDateTime::currentDateTime(), &p));
        QVERIFY(!Analytics::quickRange(QStringLiteral("Someday"), QDateTime::currentDateTime(), &p));
    }

    void csv()
    {
        const QString path = TestEnv::newFolder(QStringLiteral("csv")) + QStringLiteral("/a.csv");
        QString error;
        // A fixed time is passed so that the written bytes can be compared with the stored file;
        // the current time would differ from run to run.
        QVERIFY2(Analytics::writeCsv(path, kPeriod, Analytics::calculateMetrics(db, kPeriod),
                                     Analytics::topProducts(db, kPeriod, 10),
                                     QDateTime(QDate(2026, 4, 4), QTime(8, 30, 0)), &error),
                 qPrintable(error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(matchesGolden(f.readAll(), QStringLiteral("analytics.csv")));
        // The parent folder does not exist, so the file cannot be opened and the writer has to
        // report failure.
        QVERIFY(!Analytics::writeCsv(QStringLiteral("/nonexistent-folder/a.csv"), kPeriod, {}, {},
                                     QDateTime::currentDateTime(), &error));
    }
};

QUORVANE_TEST_MAIN(TestAnalyticsData)
#include "tst_analyticsdata.moc"
