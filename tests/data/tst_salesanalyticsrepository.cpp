/*
 * Checks the money and unit figures that the analytics repository derives from stored sales,
 * tenders and expenses, above all on which local day or month a sale falls. One fixed week, with
 * sales a second before and exactly at local midnight, feeds the tests that pass dates; their
 * answers are flattened to text and compared with totals worked out by hand. The figures for today
 * and this month take no dates, so those tests place their sales around the current clock instead.
 * Each test that reads figures builds its own TestDatabase and fills it before asking the
 * repository.
 */
#include "data/database.h"
#include "data/salesanalyticsrepository.h"
#include "salesfixture.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QtTest>

using SalesFixture::Line;
using SalesFixture::Tender;

namespace {

using TopList = QList<QPair<QString, int>>;

// A week in March 2024 on a till at UTC+3. Sale stamps are UTC; local days:
//   S1 2024-03-09 21:30:00 UTC = 03-10 00:30 local, total 300.00, no tenders, "Cash"
//      A 1 x 100.00 (cost 60.00), B 2 x 50.00 (cost 20.00), A 1 x 100.00 (cost 60.00)
//   S2 2024-03-09 20:59:59 UTC = 03-09 23:59:59, total 120.00, tenders Cash 50.00 + Card 70.00
//      B 2 x 60.00 (cost 20.00)
//   S3 2024-03-10 20:59:59 UTC = 03-10 23:59:59, total 50.00, no tenders, "cash"
//      A 1 x 50.00 (cost 60.00): sold below cost
//   S4 2024-03-10 21:00:00 UTC = 03-11 00:00:00, total 80.00, no tenders, "Cash"
//      B 4 x 20.00 (cost 20.00)
//   S5 2023-01-01, the same product under its old name "Old A", 5 units
// Expenses: 03-10 25.00, 03-12 40.00.
struct WeekFixture
{
    explicit WeekFixture(TestDatabase& t)
    {
        QSqlDatabase db = t->connection();
        // Amounts are whole hundredths, so 10000 is 100.00. The products go in first because the
        // sale lines need their ids.
        const int a = SalesFixture::addProduct(db, QStringLiteral("Product A"), 10000, 6000, 10);
        const int b = SalesFixture::addProduct(db, QStringLiteral("Product B"), 5000, 2000, 10);
        const QString A = QStringLiteral("Product A");
        const QString B = QStringLiteral("Product B");
        // The chain stops at the first sale that fails, so ok is true only when all five are
        // stored. S1 must stay first: refundedSaleStillCounts refers to it as sale 1.
        ok = SalesFixture::addSale(db, "2024-03-09 21:30:00", 30000, "Cash",
                                   {{a, A, 1, 10000, 6000}, {b, B, 2, 5000, 2000}, {a, A, 1, 10000, 6000}}) > 0
            && SalesFixture::addSale(db, "2024-03-09 20:59:59", 12000, "Cash + Card", {{b, B, 2, 6000, 2000}},
                                     {{"Cash", 5000}, {"Card", 7000}}) > 0
            && SalesFixture::addSale(db, "2024-03-10 20:59:59", 5000, "cash", {{a, A, 1, 5000, 6000}}) > 0
            && SalesFixture::addSale(db, "2024-03-10 21:00:00", 8000, "Cash", {{b, B, 4, 2000, 2000}}) > 0
            && SalesFixture::addSale(db, "2023-01-01 09:00:00", 50000, "Cash",
                                     {{a, QStringLiteral("Old A"), 5, 10000, 6000}}) > 0;
        SalesFixture::scalar(db, "INSERT INTO expense_categories (name) VALUES ('Rent')");
        SalesFixture::scalar(db, "INSERT INTO expenses (category_id, amount, date) VALUES (1, 2500, '2024-03-10')");
        SalesFixture::scalar(db, "INSERT INTO expenses (category_id, amount, date) VALUES (1, 4000, '2024-03-12')");
        // The results of the expense inserts are not looked at, so the row count is what shows
        // that both went in.
        ok = ok && SalesFixture::scalar(db, "SELECT COUNT(*) FROM expenses").toInt() == 2;
    }
    // Stays false unless the whole fixture was stored; tests check it before they compare any
    // figure.
    bool ok = false;
};

// Writes each entry as method=total/count, for example Cash=30000/1 for one payment of 300.00. The
// list order is kept, so a comparison also checks the sorting.
QString paymentsText(const QList<PaymentTotal>& list)
{
    QStringList parts;
    for (const PaymentTotal& p : list)
        parts << QStringLiteral("%1=%2/%3").arg(p.method).arg(p.total).arg(p.count);
    return parts.join(QLatin1String(", "));
}

// Writes each day as revenue/cost of goods/expenses in hundredths. An empty list gives an empty
// string, which is what the rows without any activity expect.
QString profitLossText(const QList<Database::ProfitLossRow>& rows)
{
    QStringList parts;
    for (const Database::ProfitLossRow& r : rows)
        parts << QStringLiteral("%1 %2/%3/%4").arg(r.day).arg(r.revenue).arg(r.cogs).arg(r.expenses);
    return parts.join(QLatin1String(", "));
}

// Reads day and time as local and gives the UTC stamp that sales are stored with: at UTC+3,
// midnight on 10 March becomes 21:00:00 on 9 March.
QString localStamp(const QDate& day, const QTime& time)
{
    return SalesFixture::utcStamp(QDateTime(day, time));
}

} // namespace

class TestSalesAnalyticsRepository : public QObject
{
    Q_OBJECT

private slots:
    // The offset is in seconds, 10800 here. In a zone at UTC itself, S1 with its stamp of 21:30 on
    // 9 March would stay on that day, and the expected rows below would no longer match.
    void tillIsAheadOfUtc()
    {
        // The fixtures rely on a local zone three hours ahead of UTC.
        QCOMPARE(QDateTime(QDate(2024, 3, 10), QTime(0, 30)).offsetFromUtc(), 3 * 3600);
    }

    // SQL's SUM over no rows is NULL, not 0, so zero amounts on an empty database are a result of
    // their own to check. Lists come back empty, without rows of zeros.
    void emptyDatabaseReadsAsZero()
    {
        TestDatabase t;
        SalesAnalyticsRepository* repo = t->salesAnalytics();
        QCOMPARE(repo->getTotalSalesToday(), Money(0));
        QCOMPARE(repo->getTotalTransactionsToday(), 0);
        QCOMPARE(repo->getActualGrossProfitToday(), Money(0));
        QCOMPARE(repo->getTotalSalesThisMonth(), Money(0));
        QCOMPARE(repo->getActualGrossProfitThisMonth(), Money(0));
        QCOMPARE(repo->getActualGrossProfit(QDate(2024, 1, 1), QDate(2024, 12, 31)), Money(0));
        QVERIFY(repo->getTopSellingProducts(5).isEmpty());
        QVERIFY(repo->getPaymentTotalsByMethod(QDate(2024, 1, 1), QDate(2024, 12, 31)).isEmpty());
        QVERIFY(repo->getProfitLossByDateRange(QDate(2024, 1, 1), QDate(2024, 12, 31)).isEmpty());
    }

    // Fills the table for the test of the same name, which Qt Test runs once per row. Both dates
    // are included in the range, so the same date twice means one day.
    void periodFiguresFollowTheLocalDay_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<qint64>("grossProfit");
        QTest::addColumn<QString>("payments");
        QTest::addColumn<QString>("profitLoss");

        // S1 earns 2 x 4000 on A and 2 x 3000 on B, 14000 in all; S3 loses 1000 by selling below
        // cost. Cost of goods is 3 x 6000 + 2 x 2000 = 22000. Neither sale has tenders, so each
        // counts under its own payment text, and "Cash" and "cash" stay apart.
        QTest::newRow("day after midnight sale")
            << QDate(2024, 3, 10) << QDate(2024, 3, 10) << qint64(14000 - 1000)
            << QStringLiteral("Cash=30000/1, cash=5000/1")
            << QStringLiteral("2024-03-10 35000/22000/2500");
        // S2 has tenders, so its 12000 is split into Card 7000 and Cash 5000 and the text "Cash +
        // Card" does not appear. Profit is 2 x (6000 - 2000) = 8000.
        QTest::newRow("day before midnight")
            << QDate(2024, 3, 9) << QDate(2024, 3, 9) << qint64(8000)
            << QStringLiteral("Card=7000/1, Cash=5000/1")
            << QStringLiteral("2024-03-09 12000/4000/0");
        // S4 falls exactly on local midnight and belongs to the day that begins there, while S3,
        // one second earlier, belongs to the day before. Price equals cost, so the profit is 0.
        QTest::newRow("sale at local midnight")
            << QDate(2024, 3, 11) << QDate(2024, 3, 11) << qint64(0)
            << QStringLiteral("Cash=8000/1")
            << QStringLiteral("2024-03-11 8000/8000/0");
        // Cash adds S1, the cash tender of S2 and S4: 30000 + 5000 + 8000 = 43000 in 3 payments.
        // The largest total comes first. 12 March gets a row for its expense alone; 13 March has
        // neither sales nor expenses and gets none.
        QTest::newRow("whole week")
            << QDate(2024, 3, 9) << QDate(2024, 3, 13) << qint64(8000 + 14000 - 1000 + 0)
            << QStringLiteral("Cash=43000/3, Card=7000/1, cash=5000/1")
            << QStringLiteral("2024-03-09 12000/4000/0, 2024-03-10 35000/22000/2500, "
                              "2024-03-11 8000/8000/0, 2024-03-12 0/0/4000");
        // Gross profit leaves expenses out: it stays 0 here although 4000 was spent.
        QTest::newRow("expenses only") << QDate(2024, 3, 12) << QDate(2024, 3, 13) << qint64(0) << QString()
                                       << QStringLiteral("2024-03-12 0/0/4000");
        QTest::newRow("nothing") << QDate(2024, 3, 13) << QDate(2024, 3, 20) << qint64(0) << QString()
                                 << QString();
    }

    void periodFiguresFollowTheLocalDay()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(qint64, grossProfit);
        QFETCH(QString, payments);
        QFETCH(QString, profitLoss);
        TestDatabase t;
        WeekFixture fixture(t);
        QVERIFY(fixture.ok);
        SalesAnalyticsRepository* repo = t->salesAnalytics();

        // All three methods get the same range, so one that drew the day boundary differently from
        // the others would show up here.
        QCOMPARE(repo->getActualGrossProfit(from, to), Money(grossProfit));
        QCOMPARE(paymentsText(repo->getPaymentTotalsByMethod(from, to)), payments);
        QCOMPARE(profitLossText(repo->getProfitLossByDateRange(from, to)), profitLoss);
    }

    void topSellersGroupByStoredName_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<TopList>("expected");
        // B sold 2 + 2 + 4 = 8 units. Product A's id sold 8 as well, but 5 of them under its old
        // name, so it appears as two entries of 5 and 3. The 2023 sale counts too, as no period
        // limits this list.
        const TopList all = {{"Product B", 8}, {"Old A", 5}, {"Product A", 3}};
        QTest::newRow("more than there are") << 5 << all;
        QTest::newRow("first two") << 2 << all.mid(0, 2);
        // A limit of 0 means no entries, not an unlimited list.
        QTest::newRow("none") << 0 << TopList();
    }

    void topSellersGroupByStoredName()
    {
        QFETCH(int, limit);
        QFETCH(TopList, expected);
        TestDatabase t;
        WeekFixture fixture(t);
        QVERIFY(fixture.ok);
        QCOMPARE(t->salesAnalytics()->getTopSellingProducts(limit), expected);
    }

    // Refunds sale 1 for its full 30000 and expects the same profit and daily row as without the
    // refund. Code that took refunds off these figures would fail here.
    void refundedSaleStillCounts()
    {
        TestDatabase t;
        WeekFixture fixture(t);
        QVERIFY(fixture.ok);
        SalesFixture::scalar(t->connection(),
                             "INSERT INTO refunds (sale_id, total_refunded, reason, processed_by) "
                             "VALUES (1, 30000, 'damaged', 'admin')");
        SalesAnalyticsRepository* repo = t->salesAnalytics();
        QCOMPARE(repo->getActualGrossProfit(QDate(2024, 3, 10), QDate(2024, 3, 10)), Money(13000));
        QCOMPARE(profitLossText(repo->getProfitLossByDateRange(QDate(2024, 3, 10), QDate(2024, 3, 10))),
                 QStringLiteral("2024-03-10 35000/22000/2500"));
    }

    void todayStartsAtLocalMidnight()
    {
        TestDatabase t;
        QSqlDatabase db = t->connection();
        const int p = SalesFixture::addProduct(db, QStringLiteral("Tea"), 1000, 400, 100);
        const QDate today = QDate::currentDate();
        const Line tea{p, QStringLiteral("Tea"), 1, 1000, 400};
        const Line twoTeas{p, QStringLiteral("Tea"), 2, 1000, 400};
        // The first two sales, 1000 at midnight and 2000 now, make up today. The other two lie
        // just outside, one second before the day and at the first moment of the next; their large
        // amounts make a leak obvious, for example 103000 instead of 3000.
        QVERIFY(SalesFixture::addSale(db, localStamp(today, QTime(0, 0)), 1000, "Cash", {tea}) > 0);
        QVERIFY(SalesFixture::addSale(db, SalesFixture::utcStamp(QDateTime::currentDateTime()), 2000, "Cash",
                                      {twoTeas}) > 0);
        QVERIFY(SalesFixture::addSale(db, localStamp(today.addDays(-1), QTime(23, 59, 59)), 100000, "Cash",
                                      {tea}) > 0);
        QVERIFY(SalesFixture::addSale(db, localStamp(today.addDays(1), QTime(0, 0)), 50000, "Cash", {tea}) > 0);

        SalesAnalyticsRepository* repo = t->salesAnalytics();
        QCOMPARE(repo->getTotalSalesToday(), Money(3000));
        QCOMPARE(repo->getTotalTransactionsToday(), 2);
        // One tea earns 1000 - 400 = 600, two earn 1200.
        QCOMPARE(repo->getActualGrossProfitToday(), Money(600 + 1200));
        // Same answer as SQLite's own local-day rule over every row.
        QCOMPARE(SalesFixture::scalar(db, "SELECT SUM(total) FROM sales "
                                          "WHERE DATE(sale_date, 'localtime') = DATE('now', 'localtime')")
                     .toLongLong(),
                 qint64(3000));
    }

    void monthStartsAtLocalMidnightOfTheFirst()
    {
        TestDatabase t;
        QSqlDatabase db = t->connection();
        const int p = SalesFixture::addProduct(db, QStringLiteral("Tea"), 1000, 400, 100);
        const QDate today = QDate::currentDate();
        // Both neighbours are derived from this date: one day back is the last day of the previous
        // month, and one month on also works from December into January.
        const QDate first(today.year(), today.month(), 1);
        // Each of the three sales carries this line with 3 x 600 = 1800 profit, so a single
        // neighbour counted by mistake would double the profit to 3600.
        const Line tea{p, QStringLiteral("Tea"), 3, 1000, 400};
        QVERIFY(SalesFixture::addSale(db, localStamp(first, QTime(0, 0)), 3000, "Cash", {tea}) > 0);
        QVERIFY(SalesFixture::addSale(db, localStamp(first.addDays(-1), QTime(23, 59, 59)), 700, "Cash", {tea}) > 0);
        QVERIFY(SalesFixture::addSale(db, localStamp(first.addMonths(1), QTime(0, 0)), 900, "Cash", {tea}) > 0);

        SalesAnalyticsRepository* repo = t->salesAnalytics();
        QCOMPARE(repo->getTotalSalesThisMonth(), Money(3000));
        QCOMPARE(repo->getActualGrossProfitThisMonth(), Money(3 * 600));
        // SQLite's own local year and month must pick the same single sale.
        QCOMPARE(SalesFixture::scalar(db, "SELECT SUM(total) FROM sales WHERE strftime('%Y-%m', sale_date, "
                                          "'localtime') = strftime('%Y-%m', 'now', 'localtime')")
                     .toLongLong(),
                 qint64(3000));
    }
};

// Q_OBJECT is used in a source file here, so the moc output has to be included below the class.
QUORVANE_TEST_MAIN(TestSalesAnalyticsRepository)
#include "tst_salesanalyticsrepository.moc"
