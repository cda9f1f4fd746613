/*
 * Checks SalesHistory against sales stored at known local times. The database tests write sales,
 * tenders, refunds and tax rows through History, then build a SalesHistory on the same database
 * and call load() before they filter, sum up, format or export. The filter gives positions in the
 * loaded list, which idsOf turns back into sale ids so that order is checked too. Range presets
 * and rate texts are static functions, tested from tables without a database. The details text and
 * the CSV are also compared with golden files, so a change of wording or layout there shows up as
 * a failure.
 */
#include "backoffice/saleshistory.h"

#include "backofficefixture.h"
#include "support/csvreader.h"
#include "support/goldenfile.h"

#include <QFile>
#include <QtTest>

namespace {

// A sale stamped at a local time (the tests run at UTC+3), with tenders that
// may carry references and an optional per-rate tax split.
struct History
{
    explicit History(Database& database)
        : db(database)
        , c(database.connection())
    {
        bread = SalesFixture::addProduct(c, QStringLiteral("Bread"), 6000, 4000, 50);
        milk = SalesFixture::addProduct(c, QStringLiteral("Milk"), 5500, 4000, 50);
    }

    // Stores the sale, then its header amounts, then one sale_payments row per tender, and returns
    // the new id. The method text and the tenders are independent: nothing derives one from the
    // other, so a caller that wants a split payment must pass a matching method such as "Card +
    // Mobile Money".
    int sale(const QDateTime& local, const QString& method, const QList<SalePayment>& tenders,
             Money total = 17500, Money discount = 0)
    {
        // The two lines are fixed: 2 x 6000 + 5500 = 17500, the default total. Another total
        // changes the sale's header only, not these lines.
        const int id = SalesFixture::addSale(c, SalesFixture::utcStamp(local), total, method,
                                             {{bread, QStringLiteral("Bread"), 2, 6000, 4000},
                                              {milk, QStringLiteral("Milk"), 1, 5500, 4000}});
        // Tax is a tenth of the total with the remainder dropped, so 1001 and 1002 both give 100.
        // summaryOfShownSales relies on this.
        SalesFixture::run(c, QStringLiteral("UPDATE sales SET discount = %1, tax = %2 WHERE id = %3")
                                 .arg(discount)
                                 .arg(total / 10)
                                 .arg(id));
        for (const SalePayment& p : tenders) {
            QSqlQuery q(c);
            q.prepare(QStringLiteral("INSERT INTO sale_payments (sale_id, method, amount, reference) VALUES (?, ?, ?, ?)"));
            q.addBindValue(id);
            q.addBindValue(p.method);
            q.addBindValue(p.amount);
            // An empty reference is stored as SQL NULL rather than as an empty string, so cash
            // tenders exercise the NULL case when the history is loaded.
            q.addBindValue(p.reference.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(p.reference));
            q.exec();
        }
        return id;
    }

    // Adds one row of the per-rate split to a sale that already exists. The rate is in hundredths
    // of a percent (1600 is 16%), and net and tax are stored as given, so the caller keeps them
    // consistent.
    void taxLine(int saleId, int rateBp, Money net, Money tax)
    {
        SalesFixture::run(c, QStringLiteral("INSERT INTO sale_tax (sale_id, rate_bp, net, tax) VALUES (%1, %2, %3, %4)")
                                 .arg(saleId)
                                 .arg(rateBp)
                                 .arg(net)
                                 .arg(tax));
    }

    Database& db;
    // A QSqlDatabase copy is a handle to the same connection, so rows written through it land in
    // the database that SalesHistory reads.
    QSqlDatabase c;
    int bread = 0;
    int milk = 0;
};

const QDate kDay(2024, 3, 15);

// A QDateTime built without a time zone is in local time; sale() has it turned into the UTC stamp
// that is stored.
QDateTime at(const QDate& day, int h, int m)
{
    return QDateTime(day, QTime(h, m));
}

// Positions are valid only for the list h holds now; another load() can make them point at other
// sales. The order of shown is kept.
QList<int> idsOf(const SalesHistory& h, const QVector<int>& shown)
{
    QList<int> ids;
    for (int i : shown)
        ids << h.sales().at(i).id;
    return ids;
}

} // namespace

// Qt Test pairs a slot named X_data with X and runs X once per row. Column names and types must
// agree with the QFETCH calls in X, or the test aborts.
class TestSalesHistory : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so every run starts from the money format
    // of default settings.
    void init() { applyMoneyFormat(BusinessSettings{}); }

    void localDaysDecideTheRange();
    void searchAndMethodFilter_data();
    void searchAndMethodFilter();
    void referenceTexts();
    void summaryOfShownSales();
    void detailsText();
    void csvHoldsEveryLoadedSaleInLocalTime();
    void quickRanges_data();
    void quickRanges();
    void rateTexts_data();
    void rateTexts();
};

void TestSalesHistory::localDaysDecideTheRange()
{
    TestDatabase t;
    History h(t.db());
    const int lateEve = h.sale(at(kDay.addDays(-1), 23, 30), QStringLiteral("Cash"), {});
    const int justAfter = h.sale(at(kDay, 0, 15), QStringLiteral("Cash"), {}); // 21:15 UTC the day before
    const int lastMinute = h.sale(at(kDay, 23, 59), QStringLiteral("Cash"), {});
    // Midnight local is 21:00 UTC on 15 March, the same UTC date as lastMinute. Comparing UTC
    // dates would let this sale in and drop justAfter.
    const int nextDay = h.sale(at(kDay.addDays(1), 0, 0), QStringLiteral("Cash"), {});
    // A refund of 1 is enough to mark the sale as refunded; it need not cover the total.
    SalesFixture::run(h.c, QStringLiteral("INSERT INTO refunds (sale_id, total_refunded) VALUES (%1, 1)").arg(justAfter));
    SalesFixture::run(h.c, QStringLiteral("INSERT INTO refunds (sale_id, total_refunded) VALUES (%1, 1)").arg(nextDay));

    SalesHistory history(t.db());
    history.load(kDay, kDay);
    QCOMPARE(idsOf(history, history.filter({}, QStringLiteral("All Payment Methods"))),
             (QList<int>{lastMinute, justAfter})); // newest first
    QVERIFY(history.isRefunded(justAfter));
    QVERIFY(!history.isRefunded(nextDay)); // outside the range: not read

    history.load(kDay.addDays(-1), kDay.addDays(1));
    QCOMPARE(history.sales().size(), 4);
    QCOMPARE(history.sales().last().id, lateEve);
    // Newest first, the four sales are nextDay, lastMinute, justAfter, lateEve, so position 2 is
    // justAfter, shown at its local time.
    QCOMPARE(SalesHistory::localText(history.sales().at(2).saleDate), QStringLiteral("2024-03-15 00:15"));
}

void TestSalesHistory::searchAndMethodFilter_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QList<int>>("shownPositions"); // of the five sales below, by creation order

    QTest::newRow("all") << "" << "All Payment Methods" << QList<int>{0, 1, 2, 3, 4};
    // The fifth sale has the method "cash" in lower case and must stay out: the method filter is
    // case-sensitive, while the search is not.
    QTest::newRow("cash exactly") << "" << "Cash" << QList<int>{0};
    QTest::newRow("multiple: split payments only") << "" << "Multiple" << QList<int>{1, 2};
    QTest::newRow("airtel alone, not airtel + cash") << "" << "Airtel Money" << QList<int>{3};
    QTest::newRow("code in lower case with blanks") << "  ujgcva4f93 " << "All Payment Methods" << QList<int>{1};
    QTest::newRow("card reference digits") << "4821" << "All Payment Methods" << QList<int>{1};
    QTest::newRow("blanks only match every sale") << "   " << "All Payment Methods" << QList<int>{0, 1, 2, 3, 4};
    // Both conditions must hold: 4821 belongs to the split sale, whose method is not "Cash".
    QTest::newRow("search and method together") << "4821" << "Cash" << QList<int>{};
}

void TestSalesHistory::searchAndMethodFilter()
{
    QFETCH(QString, search);
    QFETCH(QString, method);
    QFETCH(QList<int>, shownPositions);

    TestDatabase t;
    History h(t.db());
    QList<int> ids;
    ids << h.sale(at(kDay, 9, 0), QStringLiteral("Cash"), {{QStringLiteral("Cash"), 17500, {}}});
    ids << h.sale(at(kDay, 10, 0), QStringLiteral("Card + Mobile Money"),
                  {{QStringLiteral("Card"), 10000, QStringLiteral("4821")},
                   {QStringLiteral("Mobile Money"), 7500, QStringLiteral("UJGCVA4F93")}});
    ids << h.sale(at(kDay, 11, 0), QStringLiteral("Airtel Money + Cash"),
                  {{QStringLiteral("Airtel Money"), 10000, QStringLiteral("AT55")}, {QStringLiteral("Cash"), 7500, {}}});
    ids << h.sale(at(kDay, 12, 0), QStringLiteral("Airtel Money"), {{QStringLiteral("Airtel Money"), 17500, {}}});
    ids << h.sale(at(kDay, 13, 0), QStringLiteral("cash"), {});

    SalesHistory history(t.db());
    history.load(kDay, kDay);
    QList<int> expected;
    for (int p : shownPositions)
        expected << ids.at(p);
    // Ids grow in creation order and the history lists newest first, so the expected ids are
    // sorted downwards.
    std::sort(expected.begin(), expected.end(), std::greater<int>());
    QCOMPARE(idsOf(history, history.filter(search, method)), expected);
}

void TestSalesHistory::referenceTexts()
{
    TestDatabase t;
    History h(t.db());
    const int single = h.sale(at(kDay, 9, 0), QStringLiteral("Mobile Money"),
                              {{QStringLiteral("Mobile Money"), 17500, QStringLiteral(" QX12 ")}});
    const int split = h.sale(at(kDay, 10, 0), QStringLiteral("Card + Mobile Money"),
                             {{QStringLiteral("Card"), 10000, QStringLiteral("4821")},
                              {QStringLiteral("Mobile Money"), 7500, QStringLiteral("UJGCVA4F93")}});
    const int splitOneRef = h.sale(at(kDay, 11, 0), QStringLiteral("Cash + Card"),
                                   {{QStringLiteral("Cash"), 10000, {}}, {QStringLiteral("Card"), 7500, QStringLiteral("77")}});
    const int cashOnly = h.sale(at(kDay, 12, 0), QStringLiteral("Cash"), {{QStringLiteral("Cash"), 17500, {}}});

    SalesHistory history(t.db());
    history.load(kDay, kDay);
    // With a single tender the reference stands alone, trimmed of its blanks.
    QCOMPARE(history.referenceText(single), QStringLiteral("QX12"));
    QCOMPARE(history.referenceText(split), QStringLiteral("Card: 4821; Mobile Money: UJGCVA4F93"));
    // The method name stays in front even though only one tender has a reference, because the sale
    // was paid with two; the cash part is left out.
    QCOMPARE(history.referenceText(splitOneRef), QStringLiteral("Card: 77"));
    QCOMPARE(history.referenceText(cashOnly), QString());
    // A search for a digit finds ids and references that hold it.
    const QList<int> withSeven = idsOf(history, history.filter(QStringLiteral("7"), QStringLiteral("All Payment Methods")));
    // Only membership is checked, since other sales may match through a 7 in their id.
    QVERIFY(withSeven.contains(splitOneRef));
}

void TestSalesHistory::summaryOfShownSales()
{
    TestDatabase t;
    History h(t.db());
    // The first two sales are Card with totals 1001 and 1002, the other eight Cash, so the sums
    // below prove that only the shown sales are counted.
    for (int i = 0; i < 10; ++i)
        h.sale(at(kDay, 8 + i, 0), i < 2 ? QStringLiteral("Card") : QStringLiteral("Cash"), {}, 1001 + i);
    SalesHistory history(t.db());
    history.load(kDay, kDay);
    const SalesHistorySummary two = history.summary(history.filter({}, QStringLiteral("Card")));
    QCOMPARE(two.count, 2);
    QCOMPARE(two.total, Money(1001 + 1002));
    QCOMPARE(two.average, Money(1001)); // 2003 / 2, truncated
    QCOMPARE(two.tax, Money(100 + 100));
    const SalesHistorySummary none = history.summary(history.filter(QStringLiteral("nothing"), {}));
    QCOMPARE(none.count, 0);
    // With no sales shown the average is 0, so the division by the count must be skipped.
    QCOMPARE(none.average, Money(0));
}

void TestSalesHistory::detailsText()
{
    TestDatabase t;
    History h(t.db());
    const int twoRates = h.sale(at(kDay, 0, 15), QStringLiteral("Card + Mobile Money"),
                                {{QStringLiteral("Card"), 10000, QStringLiteral("4821")},
                                 {QStringLiteral("Mobile Money"), 7500, QStringLiteral("UJGCVA4F93")}},
                                17500, 500);
    h.taxLine(twoRates, 1600, 10000, 1600);
    h.taxLine(twoRates, 0, 5500, 0);
    const int oneRate = h.sale(at(kDay, 9, 0), QStringLiteral("Cash"), {{QStringLiteral("Cash"), 17500, {}}});
    // At 12.5% of 15556 the tax is 1944.5, stored as 1944, and net plus tax give the total of
    // 17500.
    h.taxLine(oneRate, 1250, 15556, 1944);
    // This sale has no tenders and no sale_tax rows, but sale() still gave its header a tax of
    // 1750. It covers the details text without a split, and with a full refund.
    const int noTax = h.sale(at(kDay, 10, 0), QStringLiteral("Cash"), {});
    SalesFixture::run(h.c, QStringLiteral("INSERT INTO refunds (sale_id, total_refunded) VALUES (%1, 17500)").arg(noTax));

    SalesHistory history(t.db());
    history.load(kDay, kDay);
    QByteArray all;
    // The golden file holds the three texts in this order, each followed by a dashed line, so
    // reordering the ids breaks the match.
    for (int id : {twoRates, oneRate, noTax})
        all += history.detailsText(id).toUtf8() + "----\n";
    QVERIFY(matchesGolden(all, QStringLiteral("sale_details.txt")));
}

void TestSalesHistory::csvHoldsEveryLoadedSaleInLocalTime()
{
    TestDatabase t;
    History h(t.db());
    // The quotes inside the reference also put CSV quoting to the test.
    h.sale(at(kDay, 0, 15), QStringLiteral("Card + Mobile Money"),
           {{QStringLiteral("Card"), 10000, QStringLiteral("=HYPERLINK(\"x\")")},
            {QStringLiteral("Mobile Money"), 7500, QStringLiteral("UJGCVA4F93")}});
    // A reference is outside text: one that a spreadsheet would run is guarded.
    h.sale(at(kDay, 23, 59), QStringLiteral("Mobile Money"),
           {{QStringLiteral("Mobile Money"), 9876543, QStringLiteral("=1+2")}}, 9876543, 100);

    SalesHistory history(t.db());
    history.load(kDay, kDay);
    const QString path = TestEnv::newFolder() + QStringLiteral("/Sales.csv");
    QString error;
    QVERIFY2(history.exportCsv(path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(matchesGolden(bytes, QStringLiteral("sales_export.csv")));
    const QList<QStringList> rows = readCsv(QString::fromUtf8(bytes));
    // One header row and two sales, newest first: row 1 is the 23:59 sale and row 2 the 00:15
    // sale.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(2).at(1), QStringLiteral("2024-03-15T00:15:00")); // local, not the stored UTC day before
    // Amounts are kept in hundredths, so 9876543 is written as 98765.43 without a thousands
    // separator.
    QCOMPARE(rows.at(1).at(7), QStringLiteral("98765.43"));
    QCOMPARE(rows.at(1).at(3), QStringLiteral("'=1+2"));

    // The export does not create folders: a path whose parent does not exist returns false and
    // fills in the error text.
    QVERIFY(!history.exportCsv(TestEnv::newFolder() + QStringLiteral("/missing/dir/Sales.csv"), &error));
    QVERIFY(!error.isEmpty());
}

void TestSalesHistory::quickRanges_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("changes");
    const QDate today(2024, 3, 15);
    QTest::newRow("today") << "Today" << today << today << true;
    QTest::newRow("yesterday") << "Yesterday" << QDate(2024, 3, 14) << QDate(2024, 3, 14) << true;
    // The start is today minus 7 days and both ends count, so the range covers eight dates; "Last
    // 30 Days" likewise covers 31.
    QTest::newRow("last 7") << "Last 7 Days" << QDate(2024, 3, 8) << today << true;
    QTest::newRow("last 30") << "Last 30 Days" << QDate(2024, 2, 14) << today << true;
    // The range stops at today, not at the end of the month.
    QTest::newRow("this month") << "This Month" << QDate(2024, 3, 1) << today << true;
    QTest::newRow("last month, leap February") << "Last Month" << QDate(2024, 2, 1) << QDate(2024, 2, 29) << true;
    // A custom range has no preset dates: quickRange returns false and both dates are still null,
    // as they were constructed.
    QTest::newRow("custom") << "Custom Range" << QDate() << QDate() << false;
}

void TestSalesHistory::quickRanges()
{
    QFETCH(QString, item);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, changes);
    QDate f, t;
    QCOMPARE(SalesHistory::quickRange(item, QDate(2024, 3, 15), &f, &t), changes);
    QCOMPARE(f, from);
    QCOMPARE(t, to);
    QDate jf, jt; // January: last month is December of the year before
    QVERIFY(SalesHistory::quickRange(QStringLiteral("Last Month"), QDate(2025, 1, 10), &jf, &jt));
    QCOMPARE(jf, QDate(2024, 12, 1));
    QCOMPARE(jt, QDate(2024, 12, 31));
}

void TestSalesHistory::rateTexts_data()
{
    QTest::addColumn<int>("rateBp");
    QTest::addColumn<QString>("text");
    // The rate is divided by 100 and trailing zeros are dropped: 1600 gives "16", not "16.00", and
    // 1250 gives "12.5".
    QTest::newRow("whole") << 1600 << "16";
    QTest::newRow("zero") << 0 << "0";
    QTest::newRow("one decimal") << 1250 << "12.5";
    QTest::newRow("two decimals") << 825 << "8.25";
}

void TestSalesHistory::rateTexts()
{
    QFETCH(int, rateBp);
    QFETCH(QString, text);
    QCOMPARE(SalesHistory::rateText(rateBp), text);
}

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file; its
// meta-object code must be compiled here, after the class.
QUORVANE_TEST_MAIN(TestSalesHistory)
#include "tst_saleshistory.moc"
