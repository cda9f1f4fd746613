/*
 * Tests the arithmetic behind the UK VAT return without a window: the boxes built from given tax
 * lines, the CSV file, the figures computed from a seeded database, and the choice of quarter. The
 * tax boxes are in pence while boxes 6 and 7 are whole pounds, so a net of 1000 is expected as 10.
 * Box 5 carries no sign for its direction; a separate flag says whether it is to pay or to
 * reclaim.
 */
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "accounting/ukvatreturn.h"
#include "accounting/vat.h"
#include "quarterfixture.h"
#include "support/csvreader.h"
#include "support/goldenfile.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QtTest>

using namespace QuarterFixture;

class TestUkVatReturn : public QObject
{
    Q_OBJECT

private slots:
    // The money format is shared state that windowTexts() changes to pounds, so each test starts
    // by putting the default back.
    void init() { applyMoneyFormat(BusinessSettings{}); }

    void boxes_data()
    {
        QTest::addColumn<QList<TaxBreakdown>>("lines");
        QTest::addColumn<qint64>("input");
        QTest::addColumn<qint64>("purchases");
        QTest::addColumn<qint64>("box1");
        QTest::addColumn<qint64>("box5");
        QTest::addColumn<bool>("reclaim");
        QTest::addColumn<qint64>("box6");
        QTest::addColumn<qint64>("box7");
        QTest::newRow("nothing") << QList<TaxBreakdown>{} << qint64(0) << qint64(0) << qint64(0) << qint64(0)
                                 << false << qint64(0) << qint64(0);
        // A tax line is rate, net and tax, with the rate in hundredths of a percent: 2000 is 20%,
        // and 50000 gives 10000. Output tax is 10000 + 500 = 10500, and 3000 input tax leaves
        // 7500. The nets add up to 67099 pence, which is 670 whole pounds, and 39999 gives 399.
        QTest::newRow("two rates and zero-rated")
            << QList<TaxBreakdown>{{2000, 50000, 10000}, {500, 10000, 500}, {0, 7099, 0}} << qint64(3000)
            << qint64(39999) << qint64(10500) << qint64(7500) << false << qint64(670) << qint64(399);
        // 200 - 450 is -250, kept as 250 with the reclaim flag set.
        QTest::newRow("input above output") << QList<TaxBreakdown>{{2000, 1000, 200}} << qint64(450) << qint64(2250)
                                            << qint64(200) << qint64(250) << true << qint64(10) << qint64(22);
        QTest::newRow("equal is to pay") << QList<TaxBreakdown>{{2000, 1000, 200}} << qint64(200) << qint64(0)
                                         << qint64(200) << qint64(0) << false << qint64(10) << qint64(0);
        QTest::newRow("nets of 99 give 0") << QList<TaxBreakdown>{{0, 99, 0}} << qint64(0) << qint64(0) << qint64(0)
                                           << qint64(0) << false << qint64(0) << qint64(0);
        // Pounds are cut toward zero, so -150 pence gives -1 where rounding down would give -2.
        // The negative output tax makes this a reclaim.
        QTest::newRow("refund month: -150 gives -1")
            << QList<TaxBreakdown>{{2000, -150, -30}} << qint64(0) << qint64(-150) << qint64(-30) << qint64(30)
            << true << qint64(-1) << qint64(-1);
    }

    void boxes()
    {
        QFETCH(QList<TaxBreakdown>, lines);
        QFETCH(qint64, input);
        QFETCH(qint64, purchases);
        QFETCH(qint64, box1);
        QFETCH(qint64, box5);
        QFETCH(bool, reclaim);
        QFETCH(qint64, box6);
        QFETCH(qint64, box7);
        const UkVatReturn r = buildUkVatReturn(lines, input, purchases);
        QCOMPARE(r.box1, box1);
        // Boxes 2, 8 and 9 are zero in each row, which is why box 3, the total of 1 and 2, equals
        // box 1.
        QCOMPARE(r.box2, Money(0));
        QCOMPARE(r.box3, box1);
        QCOMPARE(r.box4, input);
        QCOMPARE(r.box5, box5);
        QCOMPARE(r.reclaim, reclaim);
        QCOMPARE(r.box6, box6);
        QCOMPARE(r.box7, box7);
        QCOMPARE(r.box8, qint64(0));
        QCOMPARE(r.box9, qint64(0));
    }

    void sumsSaturate()
    {
        // Two of these pass the largest Money, and subtracting the smallest one would overflow
        // once more. Both steps stop at the maximum; wrapping round to a negative would turn an
        // amount to pay into a reclaim.
        const Money big = std::numeric_limits<Money>::max() - 10;
        const UkVatReturn r = buildUkVatReturn({{2000, big, big}, {500, big, big}}, std::numeric_limits<Money>::min(), 0);
        QCOMPARE(r.box1, std::numeric_limits<Money>::max());
        QVERIFY(!r.reclaim);
        QCOMPARE(r.box5, std::numeric_limits<Money>::max());
    }

    void csvMatchesGolden()
    {
        // 90740 - 90745 is -5, so the file has to show 0.05 as a reclaim.
        const UkVatReturn r = buildUkVatReturn({{2000, 453699, 90740}, {0, 1250, 0}}, 90745, 6000);
        QVERIFY(r.reclaim);
        const QString csv = ukVatReturnCsv(r, QDate(2026, 1, 1), QDate(2026, 3, 31));
        QVERIFY(matchesGolden(csv.toUtf8(), QStringLiteral("uk_vat_return.csv")));
        // The amounts are numbers a spreadsheet reads as such.
        QVERIFY(csv.contains(QStringLiteral("5,\"Net VAT to reclaim from HMRC\",0.05\r\n")));
    }

    void exportWritesAndOverwrites()
    {
        const QString path = TestEnv::newFolder() + QStringLiteral("/vat.csv");
        const QDate from(2026, 1, 1), to(2026, 3, 31);
        QVERIFY(writeUkVatReturnCsv(path, buildUkVatReturn({{2000, 100, 20}}, 0, 0), from, to));
        QVERIFY(writeUkVatReturnCsv(path, buildUkVatReturn({{2000, 500, 100}}, 0, 0), from, to));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QStringList> rows = readCsv(QString::fromUtf8(file.readAll()));
        // Two leading rows and nine boxes. Box 1 is the third row, where 100 pence reads 1.00; an
        // appended file would have more rows, and one left as it was would say 0.20.
        QCOMPARE(rows.size(), 11);
        QCOMPARE(rows.at(2).at(2), QStringLiteral("1.00"));

        QString error;
        QVERIFY(!writeUkVatReturnCsv(TestEnv::newFolder() + QStringLiteral("/missing/vat.csv"), UkVatReturn(), from,
                                     to, &error));
        QVERIFY(!error.isEmpty());
    }

    void quarterFromTheTillsRecords()
    {
        TestDatabase t;
        Vat vat(t->connection());
        QVERIFY(vat.initSchema());
        QVERIFY(seed(t.db()).ok);
        const UkVatFigures f = computeUkVatFigures(first(), last(), t->connection());
        QVERIFY(f.hasRateLines);
        // Tax charged in the quarter (A, B, C, E) less the two refunds given in it (C, G).
        QCOMPARE(f.boxes.box1, Money(16000 + 1440 + 1600 + 800 - 1600 - 1600));
        QCOMPARE(f.boxes.box4, Money(9600));
        QCOMPARE(f.boxes.box5, Money(16640 - 9600));
        QVERIFY(!f.boxes.reclaim);
        // Nets 100000 + 9000 + 27000 + 5000 (C and its refund cancel, G's refund -10000).
        QCOMPARE(f.boxes.box6, qint64(1310));
        QCOMPARE(f.boxes.box7, qint64(600));

        // A period without records gives zeros and a cleared flag.
        const UkVatFigures empty = computeUkVatFigures(QDate(2026, 6, 1), QDate(2026, 6, 30), t->connection());
        QVERIFY(!empty.hasRateLines);
        QCOMPARE(empty.boxes, UkVatReturn());
    }

    void salesWithoutSplitGiveTheWarning()
    {
        TestDatabase t;
        Vat vat(t->connection());
        QVERIFY(vat.initSchema());
        QVERIFY(seed(t.db()).ok);
        // Only the recorded split is removed; the sales themselves stay. Boxes 1 and 6 come from
        // that split and drop to zero, while box 4 is input tax and keeps its 9600.
        QVERIFY(QuarterFixture::exec(t->connection(), QStringLiteral("DELETE FROM sale_tax")));
        const UkVatFigures f = computeUkVatFigures(first(), last(), t->connection());
        QVERIFY(!f.hasRateLines);
        QCOMPARE(f.boxes.box1, Money(0));
        QCOMPARE(f.boxes.box6, qint64(0));
        QCOMPARE(f.boxes.box4, Money(9600));
        QCOMPARE(ukNoteKind(false), QStringLiteral("warning"));
        QVERIFY(ukNoteText(false).startsWith(QStringLiteral("No sales with a recorded VAT split")));
        QCOMPARE(ukNoteKind(true), QStringLiteral("secondary"));
    }

    void previousQuarter_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("January") << QDate(2026, 1, 20) << QDate(2025, 10, 1) << QDate(2025, 12, 31);
        // 31 March still belongs to the quarter in progress, so the result goes back to the last
        // quarter of 2025. One day later the first quarter of 2026 is complete and becomes the
        // answer.
        QTest::newRow("March") << QDate(2026, 3, 31) << QDate(2025, 10, 1) << QDate(2025, 12, 31);
        QTest::newRow("April") << QDate(2026, 4, 1) << QDate(2026, 1, 1) << QDate(2026, 3, 31);
        QTest::newRow("August") << QDate(2026, 8, 15) << QDate(2026, 4, 1) << QDate(2026, 6, 30);
        QTest::newRow("December") << QDate(2026, 12, 31) << QDate(2026, 7, 1) << QDate(2026, 9, 30);
    }

    void previousQuarter()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // The leading :: is needed because this test method has the same name and would hide the
        // function.
        const QPair<QDate, QDate> q = ::previousQuarter(today);
        QCOMPARE(q.first, from);
        QCOMPARE(q.second, to);
    }

    void windowTexts()
    {
        BusinessSettings pounds;
        pounds.currencySymbol = QStringLiteral("£");
        applyMoneyFormat(pounds);
        QCOMPARE(ukWholePoundsText(907), QStringLiteral("£ 907"));
        // The argument is already in pounds, and a minus goes after the symbol.
        QCOMPARE(ukWholePoundsText(-1), QStringLiteral("£ -1"));
        UkVatReturn r;
        // 575 pence stays positive in both cases; the flag alone picks the words.
        r.box5 = 575;
        r.reclaim = true;
        QCOMPARE(ukBox5Text(r), formatMoney(575) + QStringLiteral("  (to reclaim)"));
        r.reclaim = false;
        QCOMPARE(ukBox5Text(r), formatMoney(575) + QStringLiteral("  (to pay)"));
    }
};


QUORVANE_TEST_MAIN(TestUkVatReturn)
#include "tst_ukvatreturn.moc"
