#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "access/accountfixture.h"
#include "reports/reportoutput.h"
#include "reports/zreport.h"
#include "selling/shiftmanager.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testsql.h"
#include "reporttools.h"
#include "zdayfixture.h"

#include <QPrinter>
#include <QtTest>

namespace {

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

class TestZReport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<ShiftManager> shifts;
    QSqlDatabase db;

    ZReportData report(int shiftId, std::optional<double> opening = {}, std::optional<double> counted = {})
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
    void init()
    {
        applyMoneyFormat(BusinessSettings{});
        t = std::make_unique<TestDatabase>(true, true);
        db = t->db().connection();
        shifts = std::make_unique<ShiftManager>(db);
        QVERIFY(ZDay::seed(db));
        QVERIFY(UserManager::instance()->login(QStringLiteral("admin"), Database::startingAdminPassword()));
    }

    void cleanup()
    {
        UserManager::instance()->logout();
        shifts.reset();
        t.reset();
    }

    // Every figure of the whole day, worked out by hand in zdayfixture.h.
    void wholeDayFigures()
    {
        const ZReportData d = report(-1, 0.0, 500.0);
        QCOMPARE(d.shiftLabel, QStringLiteral("All Shifts"));
        QCOMPARE(d.cashierName, QString()); // no shift is open
        QCOMPARE(d.transactionCount, 7);
        QCOMPARE(d.netSales, 890.0);
        QCOMPARE(d.discounts, 20.0);
        QCOMPARE(d.grossSales, 910.0);
        QCOMPARE(d.taxCollected, 30.0);
        // R1 and R2 (made on the local day, R2 on the UTC day before); not R3.
        QCOMPARE(d.refundCount, 2);
        QCOMPARE(d.refundTotal, 300.0);
        // S1 100 + S3 140 + S4 cash tender 50 + S5 cash net of change 50 + S7 100.
        QCOMPARE(d.cashSales, 440.0);
        QCOMPARE(d.openingFloat, 0.0);
        QCOMPARE(d.closingFloat, 500.0);
        QCOMPARE(d.expectedCash, 140.0);
        QCOMPARE(d.variance, 360.0);

        QStringList pays;
        for (const auto& p : d.payments)
            pays << QStringLiteral("%1/%2/%3").arg(p.method).arg(p.count).arg(p.total);
        QCOMPARE(pays, QStringList({"Cash/3/340", "Card/1/200", "Cash + Card/1/150", "Cash + Mobile Money/1/120",
                                    "M-Pesa/1/80"}));
        QStringList cats;
        for (const auto& c : d.categories)
            cats << QStringLiteral("%1/%2/%3").arg(c.category).arg(c.quantity).arg(c.sales);
        QCOMPARE(cats, QStringList({"Drinks/7/660", "Bakery/5/250"}));
        QStringList tops;
        for (const auto& p : d.topProducts)
            tops << QStringLiteral("%1/%2/%3").arg(p.name).arg(p.quantity).arg(p.sales);
        QCOMPARE(tops, QStringList({"Tea/5/500", "Bread/5/250", "Milk <Fresh> & Co/2/160"}));
    }

    // A chosen shift limits every figure to the sales and refunds made
    // while it was open, the night after midnight included.
    void shiftFigures_data()
    {
        QTest::addColumn<int>("shiftId");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("net");
        QTest::addColumn<double>("discounts");
        QTest::addColumn<int>("refunds");
        QTest::addColumn<double>("refundTotal");
        QTest::addColumn<double>("cash");
        QTest::addColumn<double>("opening");
        QTest::addColumn<double>("closing");
        QTest::addColumn<double>("expected");
        QTest::addColumn<QStringList>("payments");

        QTest::newRow("morning") << 1 << QStringLiteral("Shift #1 — Ann") << 3 << 460.0 << 20.0 << 1 << 200.0
                                 << 190.0 << 1000.0 << 2600.0 << 990.0
                                 << QStringList({"Card", "Cash", "Cash + Mobile Money"});
        QTest::newRow("evening past midnight")
            << 2 << QStringLiteral("Shift #2 — Ben") << 4 << 380.0 << 0.0 << 1 << 100.0 << 200.0 << 500.0
            << 600.0 << 600.0 << QStringList({"Cash", "Cash + Card", "M-Pesa"});
    }

    void shiftFigures()
    {
        QFETCH(int, shiftId);
        const ZReportData d = report(shiftId);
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
        QFETCH(double, closing);
        QFETCH(double, expected);
        QCOMPARE(d.variance, closing - expected);
        QStringList methods;
        for (const auto& p : d.payments)
            methods << p.method;
        QTEST(methods, "payments");
    }

    // Typed amounts: an opening float of 0 leaves the shift's, a counted 0 stands.
    void typedAmounts_data()
    {
        QTest::addColumn<double>("typedOpening");
        QTest::addColumn<double>("typedCounted");
        QTest::addColumn<double>("opening");
        QTest::addColumn<double>("variance");
        QTest::newRow("zeros") << 0.0 << 0.0 << 1000.0 << -990.0;
        QTest::newRow("typed") << 1200.0 << 1185.0 << 1200.0 << -5.0;
    }

    void typedAmounts()
    {
        QFETCH(double, typedOpening);
        QFETCH(double, typedCounted);
        const ZReportData d = report(1, typedOpening, typedCounted);
        QTEST(d.openingFloat, "opening");
        QCOMPARE(d.closingFloat, typedCounted);
        QTEST(d.variance, "variance");
    }

    void openShiftSuppliesCashierForAllShifts()
    {
        QVERIFY(shifts->openShift(QStringLiteral("Cleo"), 750.0));
        const ZReportData d = report(-1, 0.0, 0.0);
        QCOMPARE(d.cashierName, QStringLiteral("Cleo"));
        QCOMPARE(d.openingFloat, 750.0);
        QCOMPARE(d.expectedCash, 750.0 + 440.0 - 300.0);
    }

    void emptyDay()
    {
        ZReportRequest r;
        r.date = QDate(2026, 1, 5);
        r.typedCountedCash = 0.0;
        const ZReportData d = ZReport::build(db, r);
        QCOMPARE(d.transactionCount, 0);
        QCOMPARE(d.netSales, 0.0);
        QCOMPARE(d.refundCount, 0);
        QVERIFY(d.payments.isEmpty() && d.categories.isEmpty() && d.topProducts.isEmpty());
        QCOMPARE(d.expectedCash, 0.0);

        const QString html = ZReport::renderHtml(d, shopSettings(), QDateTime(QDate(2026, 1, 5), QTime(20, 0)));
        QVERIFY(html.contains("<span class='kv-label'>Transactions</span>&nbsp;&nbsp;<span class='kv-value '>0</span>"));
        for (const char* absent : {"Discounts Applied", "Refunds (", "VAT Collected", "By Payment Method",
                                   "Cash Reconciliation", "Sales by Category", "Top Products"})
            QVERIFY2(!html.contains(QLatin1String(absent)), absent);
        QString error;
        QVERIFY(ZReport::signOff(db, d, shopSettings(), &error));
        QCOMPARE(TestSql::scalar("SELECT cashier_name FROM till_reconciliations").toString(),
                 QStringLiteral("Duka & Sons"));
    }

    void html()
    {
        const ZReportData d = report(1, 0.0, 985.0);
        const QString h = ZReport::renderHtml(d, shopSettings(), QDateTime(ZDay::day, QTime(21, 5, 9)));
        const QStringList expected = {
            "<h1>Z-Report — End of Day</h1>",
            "<strong>Business:</strong> Duka &amp; Sons &nbsp;|&nbsp; <strong>Date:</strong> Tuesday, March 10 2026 "
            "&nbsp;|&nbsp; <strong>Shift:</strong> Shift #1 — Ann</p>",
            "<p><em>Generated: 2026-03-10 21:05:09</em></p>",
            "<span class='kv-label'>Gross Sales</span>&nbsp;&nbsp;<span class='kv-value '>KSh480.00</span>",
            "<span class='kv-label'>Discounts Applied</span>&nbsp;&nbsp;<span class='kv-value highlight'>-KSh20.00</span>",
            "<span class='kv-label'>Refunds (1)</span>&nbsp;&nbsp;<span class='kv-value highlight'>-KSh200.00</span>",
            "<span class='kv-label'>VAT Collected (16%)</span>&nbsp;&nbsp;<span class='kv-value '>KSh20.00</span>",
            "<tr><td>Cash + Mobile Money</td><td>1</td><td>KSh120.00</td></tr>",
            "<span class='kv-label'>Expected Cash</span>&nbsp;&nbsp;<span class='kv-value '>KSh990.00</span>",
            "<span class='kv-label'>Variance</span>&nbsp;&nbsp;<span class='kv-value negative'>KSh-5.00</span>",
            "<tr><td>Drinks</td><td>3</td><td>KSh280.00</td><td>58.3%</td></tr>",
            "<tr class='total-row'><td>TOTAL</td><td>7</td><td>KSh480.00</td><td>100%</td></tr>",
            "<td>Milk &lt;Fresh&gt; &amp; Co</td>",
            "Duka &amp; Sons &mdash; Report generated by QuorvanePOS</p></body></html>",
        };
        for (const QString& piece : expected)
            QVERIFY2(h.contains(piece), qPrintable(piece));
        QVERIFY(!h.contains("Milk <Fresh>"));

        const ZReportData even = report(1, 0.0, 990.0);
        QVERIFY(ZReport::renderHtml(even, shopSettings(), QDateTime::currentDateTime())
                    .contains("<span class='kv-value positive'>+KSh0.00</span>"));
        BusinessSettings noTax = shopSettings();
        noTax.taxEnabled = false;
        QVERIFY(!ZReport::renderHtml(d, noTax, QDateTime::currentDateTime()).contains("Collected"));
    }

    // The text uses the same figures and formula as the window: refunds come off.
    void text()
    {
        ZReportRequest r;
        r.date = ZDay::day;
        r.shift = shifts->getShift(1);
        const ZReportData d = ZReport::build(db, r);
        const QString text = ZReport::renderText(d, shopSettings(), QDateTime(ZDay::day, QTime(21, 5)));
        const QString expected = QStringLiteral(
            "📊 *Z-REPORT*\n━━━━━━━━━━━━━━━━━━━━\n\n📅 Date: 2026-03-10\n🏪 Duka & Sons\n👤 Shift #1 — Ann\n\n"
            "💰 *SALES SUMMARY*\nTransactions: 3\nGross Sales: KSh480.00\nDiscounts: -KSh20.00\n"
            "*Net Sales: KSh460.00*\nVAT (16%): KSh20.00\n\n💵 *CASH RECONCILIATION*\nOpening Float: KSh1000.00\n"
            "Expected Cash: KSh990.00\nClosing Float: KSh2600.00\n✅ Variance: +KSh1610.00\n\n"
            "📂 *SALES BY CATEGORY*\n• Drinks: KSh280.00 (58%)\n• Bakery: KSh200.00 (42%)\n\n"
            "🏆 *TOP 5 PRODUCTS*\n1. Tea\n   ×2 — KSh200.00\n2. Bread\n   ×4 — KSh200.00\n"
            "3. Milk <Fresh> & Co\n   ×1 — KSh80.00\n\n_Generated: 2026-03-10 21:05_");
        QCOMPARE(text, expected);

        ZReportData short_ = d;
        short_.closingFloat = 940.0;
        short_.variance = -50.0;
        QVERIFY(ZReport::renderText(short_, shopSettings(), QDateTime::currentDateTime())
                    .contains(QStringLiteral("⚠\uFE0F Variance: KSh50.00\n")));
    }

    void signOffRowRounding_data()
    {
        QTest::addColumn<double>("variance");
        QTest::addColumn<qint64>("stored");
        QTest::newRow("half a hundredth short") << -0.005 << qint64(-1);
        QTest::newRow("half up") << 12.345 << qint64(1235);
        QTest::newRow("exact") << 1610.0 << qint64(161000);
    }

    void signOffRowRounding()
    {
        QFETCH(double, variance);
        ZReportData d;
        d.date = ZDay::day;
        d.variance = variance;
        QTEST(ZReport::signOffRow(d, shopSettings(), QStringLiteral("x")).variance, "stored");
    }

    // The row names the signed-in user, the activity log says so, and each
    // sign-off adds a row.
    void signOffWritesRowAndActivity()
    {
        const ZReportData d = report(1, 0.0, 985.0);
        QString error;
        QVERIFY2(ZReport::signOff(db, d, shopSettings(), &error), qPrintable(error));
        QVERIFY(ZReport::signOff(db, d, shopSettings(), &error));
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT reconciliation_date, cashier_name, opening_float, cash_sales, expected_cash, "
                       "counted_cash, variance, signed_off_by FROM till_reconciliations ORDER BY id"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("2026-03-10"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("Ann"));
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

    void signOffNeedsViewReports()
    {
        AccountFixture::insert({QStringLiteral("till"), QStringLiteral("pw-till"), QStringLiteral("Cashier")});
        QVERIFY(UserManager::instance()->login(QStringLiteral("till"), QStringLiteral("pw-till")));
        QString error;
        QVERIFY(!ZReport::signOff(db, report(1), shopSettings(), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(TestSql::scalar("SELECT COUNT(*) FROM till_reconciliations").toInt(), 0);
    }

    void signOffReportsDatabaseError()
    {
        QVERIFY(ZDay::run(db, "DROP TABLE till_reconciliations"));
        QString error;
        QVERIFY(!ZReport::signOff(db, report(1), shopSettings(), &error));
        QVERIFY(error.contains("till_reconciliations"));
    }

    void printsToPdf()
    {
        const ZReportData d = report(1, 0.0, 985.0);
        const QString path = TestEnv::newFolder(QStringLiteral("print")) + QStringLiteral("/z.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        QString error;
        QVERIFY2(ReportOutput::printHtml(ZReport::renderHtml(d, shopSettings(), QDateTime::currentDateTime()), printer,
                                    &error),
                 qPrintable(error));
        const QString text = ReportTools::pdfText(path);
        for (const char* piece : {"Z-Report", "Duka & Sons", "Shift #1", "Expected Cash", "KSh990.00",
                                  "Milk <Fresh> & Co", "KSh-5.00"})
            QVERIFY2(text.contains(QString::fromUtf8(piece)), piece);

        QPrinter nowhere(QPrinter::HighResolution);
        nowhere.setOutputFormat(QPrinter::PdfFormat);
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
        QCOMPARE(f.readAll(), QByteArray("<p>\xc3\xa9</p>"));
        QVERIFY(!ReportOutput::saveText(folder + QStringLiteral("/missing/z.html"), QStringLiteral("x"), &error));
        QVERIFY(!error.isEmpty());
    }
};

QUORVANE_TEST_MAIN(TestZReport)
#include "tst_zreport.moc"
