#include "accounting/payroll.h"
#include "data/ledger.h"
#include "quarterfixture.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

// Rates with every deduction switched off, so taxable pay equals the gross
// and each band edge can be hit to the hundredth.
PayrollRates bandsOnly()
{
    PayrollRates r;
    r.nssfRate = 0.0;
    r.shifRate = 0.0;
    r.shifMin = 0;
    r.housingRate = 0.0;
    return r;
}

QVariant scalar(const QString& sql)
{
    return QuarterFixture::scalar(QSqlDatabase::database(), sql);
}

} // namespace

class TestPayroll : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<Payroll> payroll;

    int hire(const QString& name, Money gross)
    {
        Employee e;
        e.name = name;
        e.grossSalary = gross;
        return payroll->addEmployee(e);
    }

private slots:
    void init()
    {
        t = std::make_unique<TestDatabase>();
        payroll = std::make_unique<Payroll>();
        QVERIFY2(payroll->initSchema(), qPrintable(payroll->lastError()));
    }

    void cleanup()
    {
        payroll.reset();
        t.reset();
    }

    void payeBandEdges_data()
    {
        QTest::addColumn<qint64>("gross");
        QTest::addColumn<qint64>("paye");
        // Tax before the 2,400.00 relief, worked slice by slice.
        QTest::newRow("nothing") << qint64(0) << qint64(0);
        QTest::newRow("band 1 edge") << qint64(2400000) << qint64(0);          // 240,000 - relief
        QTest::newRow("into band 2") << qint64(2400004) << qint64(1);          // + round(4 x 0.25)
        QTest::newRow("band 2 edge") << qint64(3233300) << qint64(208325);     // + 208,325
        QTest::newRow("into band 3") << qint64(3233310) << qint64(208328);     // + round(10 x 0.30)
        QTest::newRow("band 3 edge") << qint64(50000000) << qint64(14238335);  // + 14,030,010
        QTest::newRow("into band 4") << qint64(50000010) << qint64(14238338);  // + round(3.25)
        QTest::newRow("band 4 edge") << qint64(80000000) << qint64(23988335);  // + 9,750,000
        QTest::newRow("top band") << qint64(80000010) << qint64(23988339);     // + round(3.5), half away
        QTest::newRow("top band, exact half") << qint64(80000330) << qint64(23988451); // + round(115.5)
    }

    void payeBandEdges()
    {
        QFETCH(qint64, gross);
        QFETCH(qint64, paye);
        const Payslip p = Payroll::computePayslip(gross, bandsOnly());
        QCOMPARE(p.taxable, gross);
        QCOMPARE(p.paye, paye);
        QCOMPARE(p.net, gross - paye);
    }

    void builtInDeductions_data()
    {
        QTest::addColumn<qint64>("gross");
        QTest::addColumn<qint64>("nssf");
        QTest::addColumn<qint64>("shif");
        QTest::addColumn<qint64>("housing");
        QTest::addColumn<qint64>("taxable");
        QTest::addColumn<qint64>("paye");
        QTest::addColumn<qint64>("net");
        QTest::newRow("50,000.00") << qint64(5000000) << qint64(300000) << qint64(137500) << qint64(75000)
                                   << qint64(4487500) << qint64(584585) << qint64(3902915);
        QTest::newRow("SHIF floor, relief above tax") << qint64(1000000) << qint64(60000) << qint64(30000)
                                                      << qint64(15000) << qint64(895000) << qint64(0) << qint64(895000);
        QTest::newRow("relief above tax") << qint64(2000000) << qint64(120000) << qint64(55000) << qint64(30000)
                                          << qint64(1795000) << qint64(0) << qint64(1795000);
        QTest::newRow("NSSF at its cap") << qint64(12000000) << qint64(648000) << qint64(330000) << qint64(180000)
                                         << qint64(10842000) << qint64(2490935) << qint64(8351065);
        QTest::newRow("cap exactly") << qint64(10800000) << qint64(648000) << qint64(297000) << qint64(162000)
                                     << qint64(9693000) << qint64(2146235) << qint64(7546765);
        QTest::newRow("zero gross") << qint64(0) << qint64(0) << qint64(30000) << qint64(0) << qint64(0) << qint64(0)
                                    << qint64(-30000);
    }

    void builtInDeductions()
    {
        QFETCH(qint64, gross);
        QFETCH(qint64, nssf);
        QFETCH(qint64, shif);
        QFETCH(qint64, housing);
        QFETCH(qint64, taxable);
        QFETCH(qint64, paye);
        QFETCH(qint64, net);
        const Payslip p = Payroll::computePayslip(gross, PayrollRates());
        QCOMPARE(p.nssf, nssf);
        QCOMPARE(p.shif, shif);
        QCOMPARE(p.housing, housing);
        QCOMPARE(p.taxable, taxable);
        QCOMPARE(p.paye, paye);
        QCOMPARE(p.net, net);
    }

    // The rates form keeps a typed percentage as percent / 100, which for
    // 0.57 is 0.005699999999999999: the levy is still worked on 0.57 %.
    void typedRatesAreExactToTheCent_data()
    {
        QTest::addColumn<double>("typedPercent");
        QTest::addColumn<qint64>("gross");
        QTest::addColumn<qint64>("housing");
        QTest::newRow("0.57 % of 50.00, half a cent up") << 0.57 << qint64(5000) << qint64(29);  // 28.5
        QTest::newRow("0.35 % of 10.00, half a cent up") << 0.35 << qint64(1000) << qint64(4);   // 3.5
        QTest::newRow("2.75 % of 2,000.02") << 2.75 << qint64(200002) << qint64(5500);           // 5500.055
        QTest::newRow("12.345 % of 100.00") << 12.345 << qint64(10000) << qint64(1235);          // 1234.5
    }
    void typedRatesAreExactToTheCent()
    {
        QFETCH(double, typedPercent);
        QFETCH(qint64, gross);
        QFETCH(qint64, housing);
        PayrollRates r = bandsOnly();
        r.housingRate = typedPercent / 100.0;
        QCOMPARE(Payroll::computePayslip(gross, r).housing, housing);
    }

    void ratesAreKeptAsSaved()
    {
        QCOMPARE(payroll->rates(), PayrollRates());
        PayrollRates r;
        r.payeRate2 = 0.27;
        r.payeTopRate = 0.4;
        r.nssfCap = 7200000;
        r.effectiveDate = QStringLiteral("2027-02-01");
        r.ratesNote = QStringLiteral("Finance Act 2026");
        QVERIFY2(payroll->saveRates(r), qPrintable(payroll->lastError()));
        QCOMPARE(payroll->rates(), r);
        QVERIFY(payroll->initSchema()); // idempotent
        QCOMPARE(payroll->rates(), r);

        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("UPDATE payroll_config SET effective_date = '', rates_note = '', "
                                      "paye_rate2 = NULL")));
        const PayrollRates back = payroll->rates();
        QCOMPARE(back.effectiveDate, PayrollRates().effectiveDate);
        QCOMPARE(back.ratesNote, PayrollRates().ratesNote);
        QCOMPARE(back.payeRate2, 0.25);
        QCOMPARE(back.payeTopRate, 0.4);
    }

    void oldRowsAreUpgraded_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<qint64>("cap");
        QTest::newRow("2024 date") << "'2024-10-01'" << qint64(10800000);
        QTest::newRow("no date") << "NULL" << qint64(10800000);
        QTest::newRow("empty date") << "''" << qint64(10800000);
        QTest::newRow("other date stays") << "'2025-02-01'" << qint64(3600000);
    }

    void oldRowsAreUpgraded()
    {
        QFETCH(QString, date);
        QFETCH(qint64, cap);
        // A table made by an earlier release, without the later columns.
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("DROP TABLE payroll_config")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE payroll_config (id INTEGER PRIMARY KEY CHECK (id = 1), "
                                      "paye_band1 INTEGER, paye_band2 INTEGER, paye_band3 INTEGER, paye_band4 INTEGER, "
                                      "personal_relief INTEGER, nssf_rate REAL, nssf_cap INTEGER, shif_rate REAL, "
                                      "shif_min INTEGER, housing_rate REAL, effective_date TEXT)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO payroll_config VALUES (1, 2400000, 3233300, 50000000, 80000000, "
                                      "240000, 0.06, 3600000, 0.0275, 30000, 0.015, %1)")
                           .arg(date)));
        QVERIFY(payroll->initSchema());
        QVERIFY(payroll->initSchema());
        QCOMPARE(payroll->rates().nssfCap, cap);
        QCOMPARE(payroll->rates().payeRate4, 0.325);
    }

    void refusedTables_data()
    {
        QTest::addColumn<QString>("figure");
        QTest::addColumn<QString>("error");
        QTest::newRow("equal bands") << "band2" << "PAYE band 2 upper limit must be above band 1's.";
        QTest::newRow("rate above 1") << "rate" << "PAYE rate, band 3 must be between 0% and 100%.";
        QTest::newRow("cap 0") << "cap" << "NSSF cap must be above 0.";
        QTest::newRow("30 February") << "date" << "Effective date must be a real date written yyyy-MM-dd.";
        QTest::newRow("negative SHIF rate") << "shif" << "SHIF rate must be between 0% and 100%.";
    }

    void refusedTables()
    {
        QFETCH(QString, figure);
        QFETCH(QString, error);
        PayrollRates r;
        if (figure == QLatin1String("band2"))
            r.payeBand2 = r.payeBand1;
        else if (figure == QLatin1String("rate"))
            r.payeRate3 = 1.01;
        else if (figure == QLatin1String("cap"))
            r.nssfCap = 0;
        else if (figure == QLatin1String("date"))
            r.effectiveDate = QStringLiteral("2026-02-30");
        else
            r.shifRate = -0.01;
        QString got;
        QVERIFY(!validatePayrollRates(r, &got));
        QCOMPARE(got, error);
        QVERIFY(!payroll->saveRates(r));
        QCOMPARE(payroll->lastError(), error);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM payroll_config")).toInt(), 0);

        PayrollRates edge;
        edge.payeTopRate = 1.0;
        edge.shifMin = 0;
        QVERIFY(validatePayrollRates(edge));
    }

    void employeesAreKeptAndDeactivated()
    {
        const int b = hire(QStringLiteral("Brian"), 100);
        const int a = hire(QStringLiteral("Amina"), 200);
        QVERIFY(a > 0 && b > 0);
        Employee e = payroll->employees(false).first();
        QCOMPARE(e.name, QStringLiteral("Amina"));
        e.kraPin = QStringLiteral("A012345678Z");
        e.grossSalary = 123456;
        QVERIFY(payroll->updateEmployee(e));
        QVERIFY(payroll->deactivateEmployee(b));
        QCOMPARE(payroll->employees(true).size(), 1);
        QCOMPARE(payroll->employees(true).first().grossSalary, Money(123456));
        QCOMPARE(payroll->employees(false).size(), 2);
        QVERIFY(!payroll->employees(false).last().active);
    }

    void payRunPostsOneBalancedJournal()
    {
        hire(QStringLiteral("Amina"), 5000000);
        hire(QStringLiteral("Brian"), 1000000);
        hire(QStringLiteral("Chebet"), 12000000);
        const QDate day(2026, 3, 28);
        const int run = payroll->runPayroll(QStringLiteral("2026-03"), day, true);
        QVERIFY2(run > 0, qPrintable(payroll->lastError()));

        const QList<Payslip> slips = payroll->payslipsForRun(run);
        QCOMPARE(slips.size(), 3);
        QCOMPARE(slips[2].name, QStringLiteral("Chebet"));
        QCOMPARE(slips[2].paye, Money(2490935));
        const PayRun stored = payroll->payRuns().first();
        QVERIFY(stored.posted);
        QCOMPARE(stored.runDate, QStringLiteral("2026-03-28"));

        Ledger ledger;
        const QList<JournalLineRow> lines = ledger.journalLines(day, day);
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[0].entryId, stored.glEntry);
        QCOMPARE(lines[0].memo, QStringLiteral("Payroll 2026-03"));
        QCOMPARE(lines[0].source, QStringLiteral("payroll"));
        const QList<QPair<QString, Money>> expected{
            {QStringLiteral("6000"), 18000000}, {QStringLiteral("2300"), 13148980}, {QStringLiteral("2200"), 3075520},
            {QStringLiteral("2210"), 497500},   {QStringLiteral("2220"), 1008000},  {QStringLiteral("2230"), 270000}};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(lines[i].accountCode, expected[i].first);
            QCOMPARE(i == 0 ? lines[i].debit : lines[i].credit, expected[i].second);
        }
        QCOMPARE(payroll->runsForPeriod(QStringLiteral("2026-03")), 1);

        // A second run of the period is stored beside the first.
        QVERIFY(payroll->runPayroll(QStringLiteral("2026-03"), day, true) > run);
        QCOMPARE(payroll->runsForPeriod(QStringLiteral("2026-03")), 2);
    }

    void failedPostingLeavesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("unbalanced journal") << "zero gross" << "GL posting failed: ";
        QTest::newRow("ledger write fails") << "trigger" << "GL posting failed: ledger locked";
        QTest::newRow("no employee") << "nobody" << "No active employees to pay.";
    }

    void failedPostingLeavesNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        Ledger ledger;
        QVERIFY(ledger.initSchema());
        if (fault == QLatin1String("zero gross")) {
            hire(QStringLiteral("Intern"), 0);
        } else if (fault == QLatin1String("trigger")) {
            hire(QStringLiteral("Amina"), 5000000);
            hire(QStringLiteral("Brian"), 1000000);
            QSqlQuery q;
            QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER locked BEFORE INSERT ON gl_lines "
                                          "WHEN NEW.account_code = '2230' BEGIN SELECT RAISE(ABORT, 'ledger locked'); END")));
        }
        QCOMPARE(payroll->runPayroll(QStringLiteral("2026-03"), QDate(2026, 3, 28), true), -1);
        QVERIFY2(payroll->lastError().startsWith(error), qPrintable(payroll->lastError()));
        for (const char* table : {"pay_runs", "payslips", "gl_entries", "gl_lines"})
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt(), 0);
    }

    void periodsAndTexts_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<bool>("valid");
        QTest::newRow("month") << "2026-03" << true;
        QTest::newRow("blanks around") << "  2026-12 " << true;
        QTest::newRow("month 13") << "2026-13" << false;
        QTest::newRow("month 00") << "2026-00" << false;
        QTest::newRow("one digit") << "2026-3" << false;
        QTest::newRow("name") << "2026-Mar" << false;
        QTest::newRow("trailing") << "2026-03x" << false;
    }

    void periodsAndTexts()
    {
        QFETCH(QString, period);
        QFETCH(bool, valid);
        QCOMPARE(isValidPayPeriod(period), valid);
    }
};

QUORVANE_TEST_MAIN(TestPayroll)
#include "tst_payroll.moc"
