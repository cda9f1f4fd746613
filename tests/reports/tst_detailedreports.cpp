/*
 * Runs the detailed reports on a small seeded shop and compares rows, banner, CSV and PDF with
 * figures fixed in advance. Before a test, init() resets the money format and seeds a new
 * database, so a test may add refunds, products or changed dates without disturbing the next one.
 * A report comes back as a ReportTable, which describe() flattens to text lines for comparison and
 * ReportOutput writes to disk, where fileBytes() or a reader takes it up again. Further tests
 * cover listings read page by page, empty periods, the shop's number format and paths that cannot
 * be written.
 */
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "reports/detailedreports.h"
#include "reports/reportoutput.h"
#include "reports/reporttable.h"
#include "reporttools.h"
#include "support/csvreader.h"
#include "support/goldenfile.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "threedayfixture.h"

#include <QFile>
#include <QtTest>

namespace {

// The table as a person reads it: one line per row, cells joined by " | ".
QStringList describe(const ReportTable& t)
{
    // The header line is always element 0, so the first data row is element 1; the part refund
    // test relies on that.
    QStringList out{t.headers().join(QStringLiteral(" | "))};
    for (int r = 0; r < t.rows.size(); ++r) {
        QStringList cells;
        // Cells go through cellText(), so the comparison covers the formatted text, such as
        // "400.00", and not the raw value behind it.
        for (int c = 0; c < t.columns.size(); ++c)
            cells << t.cellText(r, c);
        out << cells.join(QStringLiteral(" | "));
    }
    return out;
}

// A file that cannot be opened reads as empty bytes, so it shows up as a failed comparison in the
// calling test.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestDetailedReports : public QObject
{
    Q_OBJECT

private:
    // Holds the database of the running test only: init() fills it and cleanup() drops it.
    std::unique_ptr<TestDatabase> t;

private slots:
    // Qt Test calls this before each test function and again before each data row, so the rows of
    // reports() do not share a database either.
    void init()
    {
        // The money format outlives a single test. A failed check returns from its test at once
        // and would skip a reset at that test's end, so the default format is set here as well.
        applyMoneyFormat(BusinessSettings{});
        t = std::make_unique<TestDatabase>(true, false);
        QVERIFY(ThreeDays::seed(t->db().connection()));
    }

    void cleanup() { t.reset(); }

    // Every report on the three-day fixture, figures worked out by hand in
    // threedayfixture.h; each CSV against its golden file.
    void reports_data()
    {
        // The type travels as a plain int, as run() and names() take it. The column names here
        // must match those in QFETCH and QTEST, which look them up by text at run time.
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("golden");

        // Newest sale first. Tax is already inside the subtotal: sale 3 is 300.00 - 20.00 discount
        // = 280.00, with its 40.00 tax not added again. The totals give 400 + 60 + 130 + 280 + 120
        // = 990.00.
        QTest::newRow("sales by date")
            << int(DetailedReports::SalesByDate)
            << QStringList{"Sale ID | Date | Subtotal | Tax | Discount | Total",
                           "6 | 2026-04-03 10:00 | 400.00 | 0.00 | 0.00 | 400.00",
                           "5 | 2026-04-02 23:45 | 60.00 | 0.00 | 0.00 | 60.00",
                           "4 | 2026-04-02 09:30 | 130.00 | 0.00 | 0.00 | 130.00",
                           "3 | 2026-04-01 13:00 | 300.00 | 40.00 | 20.00 | 280.00",
                           "2 | 2026-04-01 00:15 | 120.00 | 0.00 | 0.00 | 120.00"}
            << QStringLiteral("Total Sales: KSh 990.00 | Total Tax: KSh 40.00 | Total Discount: KSh 20.00 | "
                              "Transactions: 5  |  Sales before refunds")
            << QStringLiteral("report_sales_by_date.csv");
        // Grouped by each line's product id: the two products named Soda
        // count once each, under their own categories. Items Sold counts
        // units (Snacks: 5 lines of 8 units).
        QTest::newRow("sales by category")
            << int(DetailedReports::SalesByCategory)
            << QStringList{"Category | Total Sales | Items Sold", "Bakery | 600.00 | 3", "Drinks | 180.00 | 3",
                           "Snacks | 520.00 | 8"}
            << QStringLiteral("Total Sales Across All Categories: KSh 1300.00  |  Sales before refunds")
            << QStringLiteral("report_sales_by_category.csv");
        // Counts tenders and not sales: 3 + 2 + 1 = 6 tenders for the period's 5 sales, because a
        // split bill counts once under each method used. The amounts still meet the sales total:
        // 570 + 360 + 60 = 990.00.
        QTest::newRow("sales by payment")
            << int(DetailedReports::SalesByPayment)
            << QStringList{"Payment Method | Amount | Tenders", "Cash | 570.00 | 3", "Card | 360.00 | 2",
                           "M-Pesa | 60.00 | 1"}
            // The tenders' sum: the credit and points of a bill paid partly
            // in money are no tenders, so it is not called the sales.
            << QStringLiteral("Total Across All Payment Methods: KSh 990.00  |  Money paid before refunds; store "
                              "credit and points of mixed bills not included")
            << QStringLiteral("report_sales_by_payment.csv");
        // Grouped by product name, unlike the category report: both Sodas fall into one row, 3
        // units from Drinks and 4 from Snacks making 7. The sum 7 + 4 + 3 = 14 equals the category
        // report's 3 + 3 + 8 units.
        QTest::newRow("top selling")
            << int(DetailedReports::TopSelling)
            << QStringList{"Product Name | Total Quantity Sold", "Soda | 7", "Crisps, Salted | 4", "=Cake \"Big\" | 3"}
            << QStringLiteral("Top 20 Products | Total Items Sold: 14  |  Sales before refunds")
            << QStringLiteral("report_top_selling.csv");
        // Local days: the 00:15 sale is on 04-01, the 23:45 one on 04-02.
        QTest::newRow("daily summary")
            << int(DetailedReports::DailySummary)
            << QStringList{"Date | Total Sales | Transactions", "2026-04-01 | 400.00 | 2", "2026-04-02 | 190.00 | 2",
                           "2026-04-03 | 400.00 | 1"}
            << QStringLiteral("Total Sales: KSh 990.00 | Total Transactions: 5  |  Sales before refunds")
            << QStringLiteral("report_daily_summary.csv");
        // Revenue is net of the tax charged (sale 3's 40.00 on its own
        // line); refunds come off revenue, tax and COGS on the local day
        // they were made.
        QTest::newRow("profit and loss")
            << int(DetailedReports::ProfitLoss)
            << QStringList{"Date | Revenue (net of tax) | Tax | COGS | Gross Profit | Expenses | Net Profit",
                           "2026-04-01 | 360.00 | 40.00 | 260.00 | 100.00 | 100.00 | 0.00",
                           "2026-04-02 | 70.00 | 0.00 | 40.00 | 30.00 | 0.00 | 30.00",
                           "2026-04-03 | 0.00 | 0.00 | 0.00 | 0.00 | 30.00 | -30.00"}
            << QStringLiteral("Revenue (net of tax): KSh 430.00  |  Tax: KSh 40.00  |  COGS: KSh 300.00  |  "
                              "Expenses: KSh 130.00  |  Net Profit: KSh 0.00  |  After refunds")
            << QStringLiteral("report_profit_loss.csv");
        // Ordered by category, then by name, so the two Sodas stay apart. Stock below zero lowers
        // the total: -2 x 30.00 = -60.00, and 360 + 400 - 60 + 250 = 950.00.
        QTest::newRow("stock valuation")
            << int(DetailedReports::StockValuation)
            << QStringList{"Product | Category | Qty | Cost Price | Value", "=Cake \"Big\" | Bakery | 3 | 120.00 | 360.00",
                           "Soda | Drinks | 10 | 40.00 | 400.00", "Crisps, Salted | Snacks | -2 | 30.00 | -60.00",
                           "Soda | Snacks | 5 | 50.00 | 250.00"}
            << QStringLiteral("Total Stock Value: KSh 950.00  |  SKUs: 4")
            << QStringLiteral("report_stock_valuation.csv");
    }

    void reports()
    {
        QFETCH(int, type);
        // The same three-day period is passed for all types; the reports that take no period give
        // their full figures regardless.
        const ReportTable table = DetailedReports::run(t->db(), type, ThreeDays::first, ThreeDays::last);
        // The type number doubles as the index into names(), so the two must keep the same order.
        QCOMPARE(table.title, DetailedReports::names().at(type));
        QTEST(describe(table), "rows");
        QTEST(table.banner, "banner");

        QFETCH(QString, golden);
        const QString path = TestEnv::newFolder(QStringLiteral("csv")) + QStringLiteral("/out.csv");
        QString error;
        QVERIFY2(ReportOutput::writeTableCsv(table, path, &error), qPrintable(error));
        // Compares raw bytes, so quoting and line ends count too. Names such as "Crisps, Salted"
        // and =Cake "Big" put a comma and quotes into the cells.
        QVERIFY(matchesGolden(fileBytes(path), golden));
        // What the file holds reads back as the table.
        const QList<QStringList> csv = readCsv(QString::fromUtf8(fileBytes(path)));
        // One record more than the table has rows, for the header. A comma or quote that split a
        // record wrongly would upset the reading back.
        QCOMPARE(csv.size(), table.rows.size() + 1);
        QCOMPARE(csv.first(), table.headers());
    }

    // A part refund takes its share of the sale's tax off the tax line, and
    // the rest off the revenue net of tax.
    void profitLossPartRefundTakesItsTaxShare()
    {
        // Half of sale 3 (280.00 with 40.00 tax) back on 04-01.
        QVERIFY(ZDay::refund(t->db().connection(), 3, ZDay::utc(ThreeDays::first, {15, 0}), 14000));
        // The refund is 140.00 of 280.00, one half. Tax falls by half of 40.00 to 20.00, and the
        // other 120.00 comes off revenue: 360.00 - 120.00 = 240.00. Asking for the first day alone
        // keeps the later days' refunds out.
        const ReportTable table = DetailedReports::profitLoss(t->db(), ThreeDays::first, ThreeDays::first);
        QCOMPARE(describe(table).value(1).section(QStringLiteral(" | "), 0, 2),
                 QStringLiteral("2026-04-01 | 240.00 | 20.00"));
    }

    // A long listing holds its first rows, its sums cover them all, and the
    // rest follow in order as the view asks (or all at once before an export).
    void salesListingReadsOnAsShown()
    {
        const ReportTable whole = DetailedReports::salesByDate(t->db(), ThreeDays::first, ThreeDays::last);
        QVERIFY(whole.complete());
        // The last argument caps the rows read at first; without it the listing above came back
        // complete.
        const ReportTable paged = DetailedReports::salesByDate(t->db(), ThreeDays::first, ThreeDays::last, 2);
        QCOMPARE(paged.rows.size(), 2);
        QCOMPARE(paged.totalRows, 5);
        QVERIFY(!paged.complete());
        QCOMPARE(paged.banner, whole.banner);

        ReportTableModel model;
        model.setTable(paged);
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(model.canFetchMore(QModelIndex()));
        // One call brings in the three rows still outstanding, after which the model must report
        // that nothing is left to fetch.
        model.fetchMore(QModelIndex());
        QCOMPARE(model.rowCount(), 5);
        QVERIFY(!model.canFetchMore(QModelIndex()));
        QCOMPARE(describe(model.table()), describe(whole));

        ReportTable rest = DetailedReports::salesByDate(t->db(), ThreeDays::first, ThreeDays::last, 1);
        rest.readAll();
        QCOMPARE(describe(rest), describe(whole));
        // Two sales in the same second keep their order across a page break.
        QVERIFY(ZDay::run(t->db().connection(), "UPDATE sales SET sale_date = (SELECT sale_date FROM sales WHERE id = 6) "
                                                "WHERE id = 5"));
        // Read again because the update moved sale 5 to another day, so the earlier listing no
        // longer applies. Starting from one row puts the first page break right between sales 6
        // and 5, which now share a time; the higher id comes first.
        const ReportTable same = DetailedReports::salesByDate(t->db(), ThreeDays::first, ThreeDays::last);
        ReportTable sameSecond = DetailedReports::salesByDate(t->db(), ThreeDays::first, ThreeDays::last, 1);
        sameSecond.readAll();
        QCOMPARE(describe(sameSecond), describe(same));
        QCOMPARE(same.cellText(1, 0), QStringLiteral("5"));
    }

    // The stock listing pages through products of one category and name.
    void stockListingReadsOnAsShown()
    {
        QSqlDatabase db = t->db().connection();
        // A second Soda in Snacks gives two products that category and name alone cannot tell
        // apart.
        QVERIFY(ThreeDays::product(db, QStringLiteral("Soda"), QStringLiteral("Snacks"), 100, 10, 1) > 0);
        QVERIFY(ThreeDays::product(db, QStringLiteral("Apple"), QStringLiteral("Snacks"), 100, 10, 1) > 0);
        const ReportTable whole = DetailedReports::stockValuation(t->db());
        QCOMPARE(whole.rows.size(), 6);
        // The order is Cake, Drinks Soda, Apple, Crisps, then the two Snacks Sodas. A first page
        // of 5 breaks between those twins, 3 breaks inside Snacks, and 1 and 2 break where the
        // category changes.
        for (int first : {1, 2, 3, 5}) {
            ReportTable paged = DetailedReports::stockValuation(t->db(), first);
            QCOMPARE(paged.rows.size(), first);
            QCOMPARE(paged.banner, whole.banner);
            paged.readAll();
            QCOMPARE(describe(paged), describe(whole));
        }
    }

    void emptyAndReversedPeriods_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // A start later than the end counts as an empty period; the dates are not swapped, or the
        // fixture's sales would appear.
        QTest::newRow("reversed") << ThreeDays::last << ThreeDays::first;
        QTest::newRow("no sales") << QDate(2025, 1, 1) << QDate(2025, 1, 31);
    }

    void emptyAndReversedPeriods()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // These are the reports that depend on the period. With nothing in it they must give no
        // rows, yet still a banner with zero amounts.
        for (int type : {DetailedReports::SalesByDate, DetailedReports::SalesByPayment,
                         DetailedReports::DailySummary, DetailedReports::ProfitLoss}) {
            const ReportTable table = DetailedReports::run(t->db(), type, from, to);
            QVERIFY2(table.rows.isEmpty(), qPrintable(table.title));
            QVERIFY2(table.banner.contains(QStringLiteral("KSh 0.00")), qPrintable(table.banner));
        }
        // Sales by category takes no notice of the dates, so its three categories appear even for
        // these periods.
        QCOMPARE(DetailedReports::run(t->db(), DetailedReports::SalesByCategory, from, to).rows.size(), 3);
    }

    void periodUse()
    {
        QCOMPARE(DetailedReports::names().size(), 7);
        QList<bool> uses;
        for (int i = 0; i < 7; ++i)
            uses << DetailedReports::usesPeriod(i);
        // Listed by type number, so adding or moving a report means changing this list and the two
        // sevens above.
        QCOMPARE(uses, QList<bool>({true, false, true, false, true, true, false}));
    }

    // Cells stay plain two-decimal numbers whatever the shop's format; the
    // banner follows the shop's format.
    void cellsIgnoreTheShopFormat()
    {
        BusinessSettings s;
        s.currencyDecimals = 0;
        applyMoneyFormat(s);
        const ReportTable table = DetailedReports::run(t->db(), DetailedReports::SalesByDate, ThreeDays::first,
                                                       ThreeDays::last);
        QCOMPARE(table.cellText(0, 5), QStringLiteral("400.00"));
        // The bar right after 990 proves that the decimals are gone; a check for "KSh 990" alone
        // would also accept "KSh 990.00".
        QVERIFY2(table.banner.startsWith(QStringLiteral("Total Sales: KSh 990 |")), qPrintable(table.banner));
        applyMoneyFormat(BusinessSettings{});
    }

    void pdfReadsBack()
    {
        // Stock valuation uses no period, so empty dates are enough.
        const ReportTable table = DetailedReports::run(t->db(), DetailedReports::StockValuation, {}, {});
        const QString path = TestEnv::newFolder(QStringLiteral("pdf")) + QStringLiteral("/r.pdf");
        const QString html = ReportOutput::tableHtml(table, QStringLiteral("#123456"));
        QVERIFY(html.contains(QStringLiteral("th { background-color: #123456; color: white; }")));
        // The name must be escaped in the HTML, while the text read from the PDF below has its
        // plain quotes again.
        QVERIFY(html.contains(QStringLiteral("<td>=Cake &quot;Big&quot;</td>")));
        QString error;
        QVERIFY2(ReportOutput::writePdf(html, path, &error), qPrintable(error));
        const QString text = ReportTools::pdfText(path);
        for (const char* piece : {"Stock Valuation", "Total Stock Value: KSh 950.00", "=Cake \"Big\"", "Crisps, Salted",
                                  "-60.00"})
            QVERIFY2(text.contains(QString::fromUtf8(piece)), piece);
        // The same HTML was written a moment ago, so only the missing folder can make this call
        // fail.
        QVERIFY(!ReportOutput::writePdf(html, QStringLiteral("/nonexistent-folder/r.pdf"), &error));
    }

    void csvFailureIsReported()
    {
        const ReportTable table = DetailedReports::run(t->db(), DetailedReports::StockValuation, {}, {});
        QString error;
        QVERIFY(!ReportOutput::writeTableCsv(table, QStringLiteral("/nonexistent-folder/r.csv"), &error));
        QVERIFY(!error.isEmpty());
        // An empty table writes the header line alone.
        const QString path = TestEnv::newFolder(QStringLiteral("empty")) + QStringLiteral("/e.csv");
        // With no columns the header line is empty, but its line end is still written, leaving
        // just CR LF in the file.
        QVERIFY(ReportOutput::writeTableCsv(ReportTable{}, path, &error));
        QCOMPARE(fileBytes(path), QByteArray("\r\n"));
    }
};

// The class with Q_OBJECT lives in this .cpp, so the generated .moc has to be included after it
// for the test slots to be found.
QUORVANE_TEST_MAIN(TestDetailedReports)
#include "tst_detailedreports.moc"
