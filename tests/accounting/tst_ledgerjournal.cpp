#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "accounting/ledgerjournal.h"
#include "accounting/vat.h"
#include "data/refundrepository.h"
#include "ledgerfixture.h"
#include "quarterfixture.h"
#include "support/goldenfile.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QFile>
#include <QtTest>

#include <memory>

using namespace LedgerFixture;

class TestLedgerJournal : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> t;

private slots:
    void init()
    {
        t = std::make_unique<TestDatabase>(true, true);
        QVERIFY(UserManager::instance()->login(QStringLiteral("admin"), Database::startingAdminPassword()));
        applyMoneyFormat(BusinessSettings{});
    }

    void cleanup()
    {
        UserManager::instance()->logout();
        t.reset();
    }

    void trialBalanceBalancesAfterEveryPoster()
    {
        Ledger ledger;
        QVERIFY(ledger.initSchema());
        Vat vat;
        QVERIFY(vat.initSchema());
        const QDate day(2026, 2, 10);
        const int bread = QuarterFixture::addProduct(t->db().connection(), QStringLiteral("Bread"), 11600, -1,
                                                     QStringLiteral("standard"));
        const QuarterFixture::Item line{bread, QStringLiteral("Bread"), 2, 11600, -1};
        const int kept = QuarterFixture::sell(t->db(), {line}, 0, QStringLiteral("2026-02-10 10:00"));
        const int returned = QuarterFixture::sell(t->db(), {line}, 0, QStringLiteral("2026-02-10 11:00"));
        QVERIFY(postSale(ledger, kept, day, 23200, 3200, 12000) > 0);
        QVERIFY(postSale(ledger, returned, day, 23200, 3200, 12000) > 0);
        QVERIFY(t->db().refunds()->processRefund(returned, QStringLiteral("Damaged"), QStringLiteral("admin")));
        QVERIFY(postExpense(ledger, day, QStringLiteral("Rent"), 50000) > 0);
        QVERIFY(ledger.postEntry(day, QStringLiteral("Purchase Order #1"), QStringLiteral("purchase"),
                                 buildPurchaseJournal(58000, 8000))
                > 0);
        QVERIFY(vat.postSettlement(day, 1200, QStringLiteral("1020")) > 0);

        const QDate today = QDate::currentDate();
        const QList<TrialRow> rows = ledger.trialBalance(day, today);
        QVERIFY(rows.size() >= 6);
        const TrialTotals totals = trialTotals(rows);
        QVERIFY(totals.balanced());
        QVERIFY(totals.debits > 0);
        QCOMPARE(trialTotalsText(totals),
                 QStringLiteral("Total Debits: %1     Total Credits: %1     Balanced").arg(formatMoney(totals.debits)));

        QList<TrialRow> skewed = rows;
        skewed[0].debit += 1;
        QVERIFY(trialTotalsText(trialTotals(skewed)).endsWith(QStringLiteral("     OUT OF BALANCE")));
        QCOMPARE(trialTotalsText(trialTotals({})),
                 QStringLiteral("Total Debits: %1     Total Credits: %1     Balanced").arg(formatMoney(0)));
    }

    void formLines_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<double>("debit");
        QTest::addColumn<double>("credit");
        QTest::addColumn<int>("lines");
        QTest::addColumn<qint64>("debitCents");
        QTest::addColumn<qint64>("creditCents");
        QTest::newRow("no account") << "" << 10.0 << 0.0 << 0 << qint64(0) << qint64(0);
        QTest::newRow("both amounts 0") << "1000" << 0.0 << 0.0 << 0 << qint64(0) << qint64(0);
        QTest::newRow("below half a cent") << "1000" << 0.004 << 0.004 << 0 << qint64(0) << qint64(0);
        QTest::newRow("whole units") << "1000" << 5.0 << 0.0 << 1 << qint64(500) << qint64(0);
        QTest::newRow("rounds half away") << "1000" << 0.0 << 12.345001 << 1 << qint64(0) << qint64(1235);
        QTest::newRow("both sides kept for the ledger") << "1000" << 0.01 << 0.01 << 1 << qint64(1) << qint64(1);
    }

    void formLines()
    {
        QFETCH(QString, account);
        QFETCH(double, debit);
        QFETCH(double, credit);
        QFETCH(int, lines);
        QFETCH(qint64, debitCents);
        QFETCH(qint64, creditCents);
        const QList<GLLine> out = journalLinesFromForm({{account, debit, credit}});
        QCOMPARE(out.size(), lines);
        if (lines == 1) {
            QCOMPARE(out[0].account, account);
            QCOMPARE(out[0].debit, debitCents);
            QCOMPARE(out[0].credit, creditCents);
            QVERIFY(out[0].memo.isEmpty());
        }
    }

    void manualEntryRefusals_data()
    {
        QTest::addColumn<QList<JournalFormLine>>("rows");
        QTest::addColumn<QString>("error");
        QTest::newRow("one line") << QList<JournalFormLine>{{"1000", 10.0, 0.0}, {"", 0.0, 10.0}}
                                  << "A journal entry needs at least two lines.";
        QTest::newRow("all unset") << QList<JournalFormLine>{{"", 1.0, 0.0}, {"", 0.0, 1.0}}
                                   << "A journal entry needs at least two lines.";
        QTest::newRow("two-sided line") << QList<JournalFormLine>{{"1000", 10.0, 10.0}, {"3000", 0.0, 10.0}}
                                        << "A line cannot be both a debit and a credit.";
        QTest::newRow("unbalanced") << QList<JournalFormLine>{{"1000", 10.0, 0.0}, {"3000", 0.0, 9.0}}
                                    << "Entry is not balanced (debits 1000 != credits 900 cents).";
    }

    void manualEntryRefusals()
    {
        QFETCH(QList<JournalFormLine>, rows);
        QFETCH(QString, error);
        Ledger ledger;
        QVERIFY(ledger.initSchema());
        QString got;
        QCOMPARE(postManualEntry(ledger, QDate(2026, 1, 2), QStringLiteral("Owner"), rows, &got), -1);
        QCOMPARE(got, error);
        QCOMPARE(activityRows(QStringLiteral("Journal Entry Posted")), 0);
    }

    void manualEntryIsPostedAndLogged()
    {
        Ledger ledger;
        QVERIFY(ledger.initSchema());
        QString error;
        const int id = postManualEntry(ledger, QDate(2026, 1, 2), QStringLiteral("   "),
                                       {{"1020", 250.0, 0.0}, {"", 9.0, 0.0}, {"3000", 0.0, 250.0}}, &error);
        QVERIFY2(id > 0, qPrintable(error));
        const QList<JournalLineRow> lines = ledger.journalLines(QDate(2026, 1, 2), QDate(2026, 1, 2));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].source, QStringLiteral("manual"));
        QCOMPARE(lines[0].memo, QString());
        QCOMPARE(lines[0].debit, Money(25000));
        QCOMPARE(lines[1].credit, Money(25000));
        QCOMPARE(activityRows(QStringLiteral("Journal Entry Posted")), 1);
    }

    void journalCsvMatchesGolden()
    {
        Ledger ledger;
        QVERIFY(ledger.initSchema());
        QVERIFY(ledger.postEntry(QDate(2026, 3, 1), QStringLiteral("Owner's \"float\", March"), QStringLiteral("manual"),
                                 {{"1000", 150000, 0, {}}, {"3000", 0, 150000, {}}})
                > 0);
        QVERIFY(postExpense(ledger, QDate(2026, 3, 2), QStringLiteral("=Electricity"), 4505) > 0);
        QVERIFY(ledger.postEntry(QDate(2026, 2, 28), QStringLiteral("Outside"), QStringLiteral("manual"),
                                 {{"1000", 5, 0, {}}, {"3000", 0, 5, {}}})
                > 0);
        QCOMPARE(journalLineCount(QDate(2026, 3, 1), QDate(2026, 3, 31)), 4);
        QCOMPARE(journalLineCount(QDate(2026, 4, 1), QDate(2026, 4, 30)), 0);

        const QString path = TestEnv::newFolder() + QStringLiteral("/journal.csv");
        QList<int> seen;
        const JournalExport result =
            exportJournalCsv(QDate(2026, 3, 1), QDate(2026, 3, 31), path, [&seen](int n) { seen << n; });
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.lines, 4);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(matchesGolden(file.readAll(), QStringLiteral("journal.csv")));

        const JournalExport failed =
            exportJournalCsv(QDate(2026, 3, 1), QDate(2026, 3, 31), TestEnv::newFolder() + QStringLiteral("/no/j.csv"));
        QVERIFY(!failed.ok);
        QVERIFY(!failed.error.isEmpty());
    }
};

QUORVANE_TEST_MAIN(TestLedgerJournal)
#include "tst_ledgerjournal.moc"
