/*
 * Checks VAT arithmetic, the stored tax codes and standard rate, the VAT return for a period, and
 * the ledger entry that settles it. Nearly every test builds its own temporary database, prepares
 * the schema, seeds sales and purchase orders, then compares what Vat computes with figures worked
 * out by hand. Amounts are whole hundredths of the currency, so 11600 is 116.00, and prices
 * include VAT. The order of calls matters: schema first, then seeding, then any change of rate,
 * because sales keep the tax they were charged while input VAT follows the rate in force at
 * computation.
 */
#include "access/moneyformat.h"
#include "accounting/vat.h"
#include "accounting/vatperiod.h"
#include "data/ledger.h"
#include "monthfixture.h"
#include "quarterfixture.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QSqlQuery>
#include <QtTest>

using namespace QuarterFixture;

// QTest columns and QFETCH carry values through the meta-type system, so both types are declared
// to it. The declarations stand at global scope, outside the anonymous namespace, and before the
// tests that use them.
Q_DECLARE_METATYPE(TaxCode)
Q_DECLARE_METATYPE(QList<TaxBreakdown>)

namespace {

// Shorthand for statements without bound values. The result is passed on so that callers can wrap
// it in QVERIFY and stop at a setup step that failed; statements with placeholders call the
// fixture's exec directly with a value list.
bool run(QSqlDatabase db, const QString& sql)
{
    return QuarterFixture::exec(db, sql);
}

} // namespace

// QtTest runs the private slots as tests in the order declared, and a slot ending in _data
// supplies the rows for the slot of the same name. The class has no data members, so no test
// depends on what another one left behind.
class TestVat : public QObject
{
    Q_OBJECT

private slots:
    void taxCodeTexts_data();
    void taxCodeTexts();
    void storedCodesReadStrictly_data();
    void storedCodesReadStrictly();
    void schemaAddsTheColumnOnceAndNoRateRow();
    void standardRateIsStoredAndRead();
    void splitInclusive_data();
    void splitInclusive();
    void quarterFiguresAreTheTaxCharged();
    void handWorkedPeriodMatchesEveryBox();
    void salesWithoutLinesAreCountedAndNamed();
    void eachPositiveRateHasItsOwnRow_data();
    void eachPositiveRateHasItsOwnRow();
    void aChangedStandardRateKeepsTheOldRatesSales();
    void periodsFollowLocalDays_data();
    void periodsFollowLocalDays();
    void emptyOrReversedPeriodGivesZeros();
    void rateOfZeroTakesNoInputVat();
    void purchaseOrderInputVat_data();
    void purchaseOrderInputVat();
    void failedSalesReadKeepsPurchases();
    void failedWritesReportTheDatabaseText();
    void settlementPostsOneVatEntry();
    void settlementRefusals_data();
    void settlementRefusals();
};

void TestVat::taxCodeTexts_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("label");
    QTest::newRow("standard") << 0 << "standard" << "Standard-rated";
    QTest::newRow("zero") << 1 << "zero" << "Zero-rated (0%)";
    QTest::newRow("exempt") << 2 << "exempt" << "Exempt";
    // Code 7 matches no enumerator and has to fall back to the standard texts. The fallback is the
    // taxed side, so a damaged value cannot turn a product into an untaxed one.
    QTest::newRow("out of range") << 7 << "standard" << "Standard-rated";
}

void TestVat::taxCodeTexts()
{
    QFETCH(int, value);
    QFETCH(QString, stored);
    QFETCH(QString, label);
    const auto code = static_cast<TaxCode>(value);
    QCOMPARE(taxCodeToString(code), stored);
    QCOMPARE(taxCodeLabel(code), label);
    // The round trip holds for the three real codes only. The row with 7 is stored as "standard",
    // which reads back as code 0 and not as 7.
    if (value <= 2)
        QCOMPARE(taxCodeFromString(stored), code);
}

void TestVat::storedCodesReadStrictly_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<TaxCode>("expected");
    // A QVariant built from a meta type alone is null, so this row binds SQL NULL to tax_code. The
    // rows after it show that matching is exact: another case or a leading space makes the text
    // unknown, and unknown text reads as Standard.
    QTest::newRow("null") << QVariant(QMetaType::fromType<QString>()) << TaxCode::Standard;
    QTest::newRow("empty") << QVariant(QString()) << TaxCode::Standard;
    QTest::newRow("capital Zero") << QVariant(QStringLiteral("Zero")) << TaxCode::Standard;
    QTest::newRow("EXEMPT") << QVariant(QStringLiteral("EXEMPT")) << TaxCode::Standard;
    QTest::newRow("padded") << QVariant(QStringLiteral(" zero")) << TaxCode::Standard;
    QTest::newRow("zero") << QVariant(QStringLiteral("zero")) << TaxCode::Zero;
    QTest::newRow("exempt") << QVariant(QStringLiteral("exempt")) << TaxCode::Exempt;
}

void TestVat::storedCodesReadStrictly()
{
    QFETCH(QVariant, stored);
    QFETCH(TaxCode, expected);
    TestDatabase t;
    Vat vat(t->connection());
    QVERIFY(vat.initSchema());
    const int id = addProduct(t->connection(), QStringLiteral("Item"), 100, -1, QStringLiteral("standard"));
    // The raw text is written straight into the column, past setProductTaxCode. The setter writes
    // only known texts, so it could not produce values such as "EXEMPT" or " zero".
    QVERIFY(QuarterFixture::exec(t->connection(), QStringLiteral("UPDATE products SET tax_code = ? WHERE id = ?"),
                                 {stored, id}));
    QCOMPARE(vat.productTaxCode(id), expected);
    // No product has this id, since only one was added after the schema was made. A missing row
    // gives Standard, just like an unreadable code.
    QCOMPARE(vat.productTaxCode(id + 100), TaxCode::Standard);

    QVERIFY(vat.setProductTaxCode(id, TaxCode::Exempt));
    QCOMPARE(scalar(t->connection(), QStringLiteral("SELECT tax_code FROM products WHERE id = ?"), {id}).toString(),
             QStringLiteral("exempt"));
    // The product is exempt at this point, so reading Standard afterwards proves that the
    // out-of-range code 9 was written as "standard". Had the write been skipped, the next line
    // would still find Exempt.
    QVERIFY(vat.setProductTaxCode(id, static_cast<TaxCode>(9)));
    QCOMPARE(vat.productTaxCode(id), TaxCode::Standard);
    QVERIFY(vat.setProductTaxCode(id + 100, TaxCode::Zero)); // no such product: nothing to change
}

void TestVat::schemaAddsTheColumnOnceAndNoRateRow()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    Vat vat(db);
    QVERIFY2(vat.initSchema(), qPrintable(vat.lastError()));
    // The second call must succeed without changes. SQLite's ALTER TABLE ADD COLUMN fails when the
    // column is already there, so initSchema has to cope with a database it has prepared before.
    QVERIFY2(vat.initSchema(), qPrintable(vat.lastError()));
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('products') WHERE name = 'tax_code'"))
                 .toInt(),
             1);
    // The schema leaves vat_config empty on purpose of the fallback: with no row, standardRate()
    // answers 0.16, as the next test shows, so no rate counts as chosen until setStandardRate
    // stores one.
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM vat_config")).toInt(), 0);
    const int id = addProduct(db, QStringLiteral("Plain"), 100, -1, QStringLiteral("standard"));
    // This insert leaves tax_code out, so the value read back comes from the column's own default
    // and not from addProduct, which is given the code explicitly.
    QVERIFY(run(db, QStringLiteral("INSERT INTO products (name, category, price) VALUES ('Defaulted', 'General', 1)")));
    QCOMPARE(scalar(db, QStringLiteral("SELECT tax_code FROM products WHERE name = 'Defaulted'")).toString(),
             QStringLiteral("standard"));
    QCOMPARE(vat.productTaxCode(id), TaxCode::Standard);
}

void TestVat::standardRateIsStoredAndRead()
{
    TestDatabase t;
    Vat vat(t->connection());
    QVERIFY(vat.initSchema());
    QCOMPARE(vat.standardRate(), 0.16);
    QVERIFY(vat.setStandardRate(0.2));
    QCOMPARE(vat.standardRate(), 0.2);
    QVERIFY(vat.setStandardRate(0.175));
    QCOMPARE(vat.standardRate(), 0.175);
    // Two rates were saved, 0.2 and then 0.175, yet one row remains. Saving replaces the
    // configured rate and does not build up a list of rates.
    QCOMPARE(scalar(t->connection(), QStringLiteral("SELECT COUNT(*) FROM vat_config")).toInt(), 1);
    // A row whose rate is NULL is a different case from no row at all: it reads as 0.0, while an
    // empty table reads as 0.16.
    QVERIFY(run(t->connection(), QStringLiteral("UPDATE vat_config SET standard_rate = NULL")));
    QCOMPARE(vat.standardRate(), 0.0);
}

void TestVat::splitInclusive_data()
{
    QTest::addColumn<qint64>("gross");
    QTest::addColumn<TaxCode>("code");
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("net");
    QTest::addColumn<qint64>("vat");
    // The VAT is taken out of the gross price: 11600 * 0.16 / 1.16 = 1600, and the net is the
    // remaining 10000. Taking 16 % of the gross would give 1856 instead.
    QTest::newRow("11600 at 16%") << qint64(11600) << TaxCode::Standard << 0.16 << qint64(10000) << qint64(1600);
    QTest::newRow("1 hundredth") << qint64(1) << TaxCode::Standard << 0.16 << qint64(1) << qint64(0);
    QTest::newRow("3 gives 0.41") << qint64(3) << TaxCode::Standard << 0.16 << qint64(3) << qint64(0);
    // The two rows around the rounding limit: 3 * 0.16 / 1.16 is 0.41 and rounds to 0, while 4
    // gives 0.55 and rounds to 1. The net is what is left, 4 - 1 = 3, so net and VAT add up to the
    // gross.
    QTest::newRow("4 gives 0.55") << qint64(4) << TaxCode::Standard << 0.16 << qint64(3) << qint64(1);
    QTest::newRow("29 gives 4.0") << qint64(29) << TaxCode::Standard << 0.16 << qint64(25) << qint64(4);
    // A refund mirrors its sale: 4 splits into 3 and 1, so -4 must split into -3 and -1. Rounding
    // towards positive infinity would serve here too, but rounding down or truncating would leave
    // a difference between the two.
    QTest::newRow("negative rounds away") << qint64(-4) << TaxCode::Standard << 0.16 << qint64(-3) << qint64(-1);
    QTest::newRow("12000 at 20%") << qint64(12000) << TaxCode::Standard << 0.2 << qint64(10000) << qint64(2000);
    QTest::newRow("zero-rated") << qint64(11600) << TaxCode::Zero << 0.16 << qint64(11600) << qint64(0);
    QTest::newRow("exempt") << qint64(11600) << TaxCode::Exempt << 0.16 << qint64(11600) << qint64(0);
    QTest::newRow("rate 0") << qint64(11600) << TaxCode::Standard << 0.0 << qint64(11600) << qint64(0);
    // A rate below zero is treated like zero and yields no VAT, so the whole gross stays as net.
    QTest::newRow("negative rate") << qint64(11600) << TaxCode::Standard << -0.1 << qint64(11600) << qint64(0);
}

void TestVat::splitInclusive()
{
    QFETCH(qint64, gross);
    QFETCH(TaxCode, code);
    QFETCH(double, rate);
    QFETCH(qint64, net);
    QFETCH(qint64, vat);
    const VatSplit split = Vat::splitInclusive(gross, code, rate);
    QCOMPARE(split.net, net);
    QCOMPARE(split.vat, vat);
}

void TestVat::quarterFiguresAreTheTaxCharged()
{
    TestDatabase t;
    Vat vat(t->connection());
    QVERIFY(vat.initSchema());
    const Quarter q = seed(t.db());
    QVERIFY(q.ok);

    const Vat3Return r = vat.computeVat3(first(), last());
    // The terms add up to a net of 104000, and the line below to 16640 of VAT, which is 16 % of
    // it. Refunds enter as negative terms, so a sale refunded within the period cancels itself
    // out.
    QCOMPARE(r.standardSalesNet, Money(100000 + 9000 + 10000 - 10000 + 5000 - 10000));
    QCOMPARE(r.outputVat, Money(16000 + 1440 + 1600 - 1600 + 800 - 1600));
    QCOMPARE(r.zeroRatedSales, Money(9000));
    QCOMPARE(r.exemptSales, Money(18000));
    QCOMPARE(r.standardPurchasesNet, Money(60000));
    QCOMPARE(r.inputVat, Money(9600));

    // The output VAT equals the tax the receipts of the period showed, less
    // the tax given back by the period's refunds.
    const Money charged = scalar(t->connection(),
                                 QStringLiteral("SELECT SUM(tax) FROM sales WHERE id IN (?, ?, ?, ?)"),
                                 {q.saleA, q.saleB, q.saleC, q.saleE})
                              .toLongLong();
    // saleC is in both lists and so cancels. saleG appears only here: its refund lowers this
    // period although its sale is not among the period's receipts. That gives 19840 - 3200 =
    // 16640.
    const Money givenBack = scalar(t->connection(), QStringLiteral("SELECT SUM(tax) FROM sales WHERE id IN (?, ?)"),
                                   {q.saleC, q.saleG})
                                .toLongLong();
    QCOMPARE(r.outputVat, charged - givenBack);
}

// May 2026 at 16 % inclusive, worked by hand:
//   S1 Bread x1 at the shop rate            standard  net 10000  VAT 1600
//   S2 Milk x2 (coded zero) at 0 %          zero-rated 10000
//   S3 Juice x1 (coded zero) at the shop rate  standard net 5000 VAT 800,
//      and named in the warning
//   S4 Book x1 (coded exempt) at 0 %        exempt 20000
//   S5 Tea x1 stored before the per-rate split, header tax 3200:
//                                           standard  net 20000  VAT 3200
//   S0 Bread x2 sold 20 April, refunded 3 May: standard -20000, VAT -3200
//   PO received 10 May: Bread 2 x 5800 (net 10000, VAT 1600); Milk 5 x 3000
//      (zero-coded, left out)
//   boxes: standard 15000, output VAT 2400, zero 10000, exempt 20000,
//          purchases 10000, input VAT 1600
void TestVat::handWorkedPeriodMatchesEveryBox()
{
    TestDatabase t;
    QSqlDatabase c = t->connection();
    Vat vat(c);
    QVERIFY(vat.initSchema());
    // The fourth argument is the rate the product is charged at: -1 takes the shop's rate and 0
    // charges none. It is separate from the tax code in the last argument, which is why Juice can
    // be coded zero and still be charged VAT.
    const int bread = addProduct(c, QStringLiteral("Bread"), 11600, -1, QStringLiteral("standard"));
    const int milk = addProduct(c, QStringLiteral("Milk"), 5000, 0, QStringLiteral("zero"));
    const int juice = addProduct(c, QStringLiteral("Juice"), 5800, -1, QStringLiteral("zero"));
    const int book = addProduct(c, QStringLiteral("Book"), 20000, 0, QStringLiteral("exempt"));
    const int tea = addProduct(c, QStringLiteral("Tea"), 23200, -1, QStringLiteral("standard"));
    QVERIFY(sell(t.db(), {{bread, QStringLiteral("Bread"), 1, 11600, -1}}, 0, QStringLiteral("2026-05-02 10:00")) > 0);
    QVERIFY(sell(t.db(), {{milk, QStringLiteral("Milk"), 2, 5000, 0}}, 0, QStringLiteral("2026-05-04 10:00")) > 0);
    const int s3 = sell(t.db(), {{juice, QStringLiteral("Juice"), 1, 5800, -1}}, 0, QStringLiteral("2026-05-05 10:00"));
    QVERIFY(s3 > 0);
    QVERIFY(sell(t.db(), {{book, QStringLiteral("Book"), 1, 20000, 0}}, 0, QStringLiteral("2026-05-06 10:00")) > 0);
    // The request is filled in by hand because sell() would store the tax per rate. Here only the
    // header carries it: 23200 * 0.16 / 1.16 = 3200, with no breakdown for the sale.
    SaleRequest old;
    SaleItem line;
    line.productId = tea;
    line.productName = QStringLiteral("Tea");
    line.quantity = 1;
    line.price = line.subtotal = 23200;
    old.items = {line};
    old.subtotal = old.total = old.amountPaid = 23200;
    old.tax = 3200;
    old.paymentMethod = QStringLiteral("Cash");
    const int s5 = t->sales()->recordSale(old);
    QVERIFY(s5 > 0);
    // The request sets no date, so the sale is moved into May afterwards. Stored dates are UTC,
    // hence the conversion of the local time by utcOf.
    QVERIFY(QuarterFixture::exec(c, QStringLiteral("UPDATE sales SET sale_date = ? WHERE id = ?"),
                                 {utcOf(QStringLiteral("2026-05-07 10:00")), s5}));
    // Makes sure the precondition of S5 holds. If recordSale wrote sale_tax rows for this request,
    // the test would no longer cover sales that lack them.
    QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM sale_tax WHERE sale_id = ?"), {s5}).toInt(), 0);
    const int s0 = sell(t.db(), {{bread, QStringLiteral("Bread"), 2, 11600, -1}}, 0, QStringLiteral("2026-04-20 10:00"));
    QVERIFY(refund(t.db(), s0, QStringLiteral("2026-05-03 10:00")));
    QVERIFY(addOrder(c, QStringLiteral("Received"), QStringLiteral("2026-05-08 10:00"), QStringLiteral("2026-05-10 10:00"),
                     {{bread, QStringLiteral("Bread"), 2, 5800, -1}, {milk, QStringLiteral("Milk"), 5, 3000, 0}})
            > 0);

    Vat3Checks checks;
    // The third argument is optional. When given, it receives the findings about questionable
    // sales; most other tests leave it out and look at the figures alone.
    const Vat3Return r = vat.computeVat3(QDate(2026, 5, 1), QDate(2026, 5, 31), &checks);
    QCOMPARE(r.standardSalesNet, Money(10000 + 5000 + 20000 - 20000));
    QCOMPARE(r.outputVat, Money(1600 + 800 + 3200 - 3200));
    QCOMPARE(r.zeroRatedSales, Money(10000));
    QCOMPARE(r.exemptSales, Money(20000));
    QCOMPARE(r.standardPurchasesNet, Money(10000));
    QCOMPARE(r.inputVat, Money(1600));
    QCOMPARE(checks.mischargedSales, 1);
    // The amount is the gross of the mischarged line, 5800, and not its VAT of 800. The sale still
    // counts as standard-rated, because the return reports what was charged and leaves the
    // correction to the product.
    QCOMPARE(checks.mischargedAmount, Money(5800));
    QCOMPARE(checks.mischargedProducts, QStringList{"Juice"});
    QVERIFY(checks.totalsOnlySales.isEmpty());
    QCOMPARE(vat3WarningText(checks),
             QStringLiteral("1 sale charged VAT on products coded zero-rated or exempt (%1): check those products' "
                            "tax rates. They stay in standard-rated sales, as charged: Juice.")
                 .arg(formatMoney(5800)));
    // The output VAT is the tax the period's receipts charged, less the tax
    // its refund gave back.
    QCOMPARE(r.outputVat, scalar(c, QStringLiteral("SELECT SUM(tax) FROM sales WHERE sale_date >= ? AND sale_date < ?"),
                                 {utcOf(QStringLiteral("2026-05-01 00:00")), utcOf(QStringLiteral("2026-06-01 00:00"))})
                                  .toLongLong()
                              - 3200);
}

void TestVat::eachPositiveRateHasItsOwnRow_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<qint64>("standardNet");
    QTest::addColumn<qint64>("standardVat");
    QTest::addColumn<QList<TaxBreakdown>>("otherRates");
    QTest::addColumn<qint64>("zeroRated");
    QTest::addColumn<qint64>("exempt");
    QTest::addColumn<qint64>("allVat");
    // Figures of monthfixture.h, worked by hand there.
    QTest::newRow("November") << HandWorkedMonth::first << HandWorkedMonth::last << qint64(51239) << qint64(8198)
                              << QList<TaxBreakdown>{{800, 91667, 7333}} << qint64(11000) << qint64(50000)
                              << qint64(15531);
    // The receipt adds up to 17241 + 2758 = 19999, and 19999 * 0.16 / 1.16 is 2758.48, rounded
    // down to 2758. With no other rate in the month, the extra list has to be empty.
    QTest::newRow("October: the pushed sale") << QDate(2026, 10, 1) << QDate(2026, 10, 31) << qint64(17241)
                                              << qint64(2758) << QList<TaxBreakdown>{} << qint64(0) << qint64(0)
                                              << qint64(2758);
    // From and to are the same day, which must cover that whole day since both ends belong to the
    // period. The standard boxes stay at zero while the 8 % row is filled.
    QTest::newRow("the 8 % sale's day alone") << QDate(2026, 11, 5) << QDate(2026, 11, 5) << qint64(0) << qint64(0)
                                              << QList<TaxBreakdown>{{800, 91667, 7333}} << qint64(11000)
                                              << qint64(0) << qint64(7333);
}

void TestVat::eachPositiveRateHasItsOwnRow()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(qint64, standardNet);
    QFETCH(qint64, standardVat);
    QFETCH(QList<TaxBreakdown>, otherRates);
    QFETCH(qint64, zeroRated);
    QFETCH(qint64, exempt);
    QFETCH(qint64, allVat);
    TestDatabase t;
    QVERIFY(HandWorkedMonth::seed(t.db()).ok);
    Vat vat(t->connection());
    const Vat3Return r = vat.computeVat3(from, to);
    QVERIFY2(vat.lastError().isEmpty(), qPrintable(vat.lastError()));
    QCOMPARE(r.standardSalesNet, standardNet);
    QCOMPARE(r.outputVat, standardVat);
    QCOMPARE(r.otherRates, otherRates);
    QCOMPARE(r.zeroRatedSales, zeroRated);
    QCOMPARE(r.exemptSales, exempt);
    // outputVat holds the standard rate's VAT alone. totalOutputVat() adds the other rates, so it
    // is the figure to use for the VAT that is due.
    QCOMPARE(r.totalOutputVat(), allVat);
    QCOMPARE(r.inputVat, Money(0));

    // The window's rows for the other rates, highest first.
    QStringList rows;
    for (const Vat3Line& line : vat3OtherRateLines(r))
        rows << line.caption + u' ' + formatMoney(line.amount);
    QStringList expected;
    // Each rate yields two lines, net first and VAT second. The rates in the table are whole
    // percents, so the integer division is exact: 800 / 100 prints as 8.
    for (const TaxBreakdown& row : otherRates)
        expected << QStringLiteral("Sales at %1% (net): %2").arg(row.rateBp / 100).arg(formatMoney(row.net))
                 << QStringLiteral("Output VAT at %1%: %2").arg(row.rateBp / 100).arg(formatMoney(row.tax));
    QCOMPARE(rows, expected);
}

// The standard rate moved to 14 % after November's sales: the sales charged
// at 16 % keep their net and VAT on a row of their own, and the VAT due is
// what was charged.
void TestVat::aChangedStandardRateKeepsTheOldRatesSales()
{
    TestDatabase t;
    QVERIFY(HandWorkedMonth::seed(t.db()).ok);
    Vat vat(t->connection());
    // The rate changes after seeding, so the stored sales still carry 1600. That no longer equals
    // the standard rate of 1400, and the sales move from the standard boxes to the list of other
    // rates, ahead of 800 because higher rates come first.
    QVERIFY(vat.setStandardRate(0.14));
    const Vat3Return r = vat.computeVat3(HandWorkedMonth::first, HandWorkedMonth::last);
    QVERIFY2(vat.lastError().isEmpty(), qPrintable(vat.lastError()));
    QCOMPARE(r.standardSalesNet, Money(0));
    QCOMPARE(r.outputVat, Money(0));
    QCOMPARE(r.otherRates, (QList<TaxBreakdown>{{1600, 51239, 8198}, {800, 91667, 7333}}));
    QCOMPARE(r.zeroRatedSales, Money(11000));
    QCOMPARE(r.exemptSales, Money(50000));
    // The same 15531 as with the rate at 16 %: changing the rate regroups past sales but does not
    // alter the tax on them.
    QCOMPARE(r.totalOutputVat(), Money(15531));
}

// A sale stored before the split and without lines (its lines are gone) is
// still counted, from its totals, and named.
void TestVat::salesWithoutLinesAreCountedAndNamed()
{
    TestDatabase t;
    QSqlDatabase c = t->connection();
    Vat vat(c);
    QVERIFY(vat.initSchema());
    // The rows go straight into sales, so neither has lines nor a breakdown. With only the totals
    // to go by, sale 41 splits into 11600 - 1600 = 10000 net and 1600 VAT, and sale 42, which has
    // no tax, counts as zero-rated in full.
    QVERIFY(QuarterFixture::exec(c, QStringLiteral("INSERT INTO sales (id, subtotal, tax, total, sale_date) VALUES "
                                                   "(41, 11600, 1600, 11600, ?), (42, 5000, 0, 5000, ?)"),
                                 {utcOf(QStringLiteral("2026-05-02 10:00")), utcOf(QStringLiteral("2026-05-03 10:00"))}));
    Vat3Checks checks;
    const Vat3Return r = vat.computeVat3(QDate(2026, 5, 1), QDate(2026, 5, 31), &checks);
    QCOMPARE(r.standardSalesNet, Money(10000));
    QCOMPARE(r.outputVat, Money(1600));
    QCOMPARE(r.zeroRatedSales, Money(5000));
    QCOMPARE(checks.totalsOnlySales, (QList<int>{41, 42}));
    QVERIFY(vat3WarningText(checks).endsWith(QStringLiteral(": #41, #42.")));
}

void TestVat::periodsFollowLocalDays_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<qint64>("standardNet");
    QTest::addColumn<qint64>("outputVat");
    QTest::addColumn<qint64>("inputVat");
    // 31 Dec 23:30 local is 20:30 UTC that day; 1 Apr 00:30 local is 31 Mar UTC.
    QTest::newRow("31 Dec") << QDate(2025, 12, 31) << QDate(2025, 12, 31) << qint64(10000) << qint64(1600) << qint64(0);
    QTest::newRow("31 Mar") << QDate(2026, 3, 31) << QDate(2026, 3, 31) << qint64(5000) << qint64(800) << qint64(0);
    // Local time is three hours ahead of UTC here, so this sale is stored as 31 March 21:30.
    // Comparing stored dates with the plain day would move its 10000 into March; the period's
    // limits have to be converted to UTC first.
    QTest::newRow("1 Apr") << QDate(2026, 4, 1) << QDate(2026, 4, 1) << qint64(10000) << qint64(1600) << qint64(0);
    // PO4 adds 800 of input VAT to April, while 1 April alone shows none, so the order counts on a
    // later day of the month.
    QTest::newRow("April with PO4") << QDate(2026, 4, 1) << QDate(2026, 4, 30) << qint64(10000) << qint64(1600)
                                    << qint64(800);
    // A sale and its refund in one period cancel; the refund alone lowers it.
    QTest::newRow("5 Mar sale") << QDate(2026, 3, 5) << QDate(2026, 3, 5) << qint64(10000) << qint64(1600) << qint64(0);
    QTest::newRow("5-6 Mar") << QDate(2026, 3, 5) << QDate(2026, 3, 6) << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("5 Jan refund") << QDate(2026, 1, 5) << QDate(2026, 1, 5) << qint64(-10000) << qint64(-1600)
                                  << qint64(0);
    // PO2 is received but has no date of receipt, so its order date decides the period. Without
    // that fallback its 1600 would be missing from the quarter.
    QTest::newRow("order date of PO2") << QDate(2026, 3, 10) << QDate(2026, 3, 10) << qint64(0) << qint64(0)
                                       << qint64(1600);
}

void TestVat::periodsFollowLocalDays()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(qint64, standardNet);
    QFETCH(qint64, outputVat);
    QFETCH(qint64, inputVat);
    TestDatabase t;
    Vat vat(t->connection());
    QVERIFY(vat.initSchema());
    QVERIFY(seed(t.db()).ok);
    const Vat3Return r = vat.computeVat3(from, to);
    QCOMPARE(r.standardSalesNet, standardNet);
    QCOMPARE(r.outputVat, outputVat);
    QCOMPARE(r.inputVat, inputVat);
}

void TestVat::emptyOrReversedPeriodGivesZeros()
{
    TestDatabase t;
    Vat vat(t->connection());
    QVERIFY(vat.initSchema());
    // Run before seeding, this covers a database without any sales or orders. Sums over no rows
    // are NULL in SQL and must come out as zeros.
    QCOMPARE(vat.computeVat3(first(), last()), Vat3Return());
    QVERIFY(seed(t.db()).ok);
    QCOMPARE(vat.computeVat3(QDate(2026, 6, 1), QDate(2026, 6, 30)), Vat3Return());
    // With the dates swapped the quarter's data lies between them, yet the result is all zeros.
    // The check after it shows that this is not reported as an error either.
    QCOMPARE(vat.computeVat3(last(), first()), Vat3Return());
    QVERIFY(vat.lastError().isEmpty());
}

void TestVat::rateOfZeroTakesNoInputVat()
{
    TestDatabase t;
    Vat vat(t->connection());
    QVERIFY(vat.initSchema());
    QVERIFY(seed(t.db()).ok);
    // Set after seeding, so the sales were charged at 16 % and only the computation sees a rate of
    // zero.
    QVERIFY(vat.setStandardRate(0.0));
    const Vat3Return r = vat.computeVat3(first(), last());
    QCOMPARE(r.inputVat, Money(0));
    // Purchases are split at the current rate. At zero nothing is taken out, so the net is the
    // full gross of 69600, where 16 % gave 60000 net and 9600 VAT.
    QCOMPARE(r.standardPurchasesNet, Money(58000 + 11600));
    // The sales side is what was charged, whatever the rate is now: with no
    // standard rate left, the 16 % sales stand on a row of their own.
    QCOMPARE(r.outputVat, Money(0));
    QCOMPARE(r.otherRates, (QList<TaxBreakdown>{{1600, 104000, 16640}}));
    QCOMPARE(r.totalOutputVat(), Money(16640));
}

void TestVat::purchaseOrderInputVat_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("received, zero-rated line left out") << "po1" << 0.16 << qint64(8000);
    QTest::newRow("received without date") << "po2" << 0.16 << qint64(1600);
    // The state of the order does not matter to this method: a pending order still gives 8000. The
    // quarter's 9600 is only po1's 8000 plus po2's 1600, so the return itself leaves po3 out.
    QTest::newRow("pending still computed") << "po3" << 0.16 << qint64(8000);
    QTest::newRow("unknown order") << "none" << 0.16 << qint64(0);
    QTest::newRow("rate 0") << "po1" << 0.0 << qint64(0);
    // The same order as in the second row, split at another rate: 11600 * 0.2 / 1.2 = 1933.33,
    // rounded to 1933.
    QTest::newRow("rate 20%") << "po2" << 0.2 << qint64(1933);
}

void TestVat::purchaseOrderInputVat()
{
    QFETCH(QString, order);
    QFETCH(double, rate);
    QFETCH(qint64, expected);
    TestDatabase t;
    Vat vat(t->connection());
    QVERIFY(vat.initSchema());
    const Quarter q = seed(t.db());
    QVERIFY(q.ok);
    QVERIFY(vat.setStandardRate(rate));
    // The names in the table become ids only here, since the ids exist only once the data is
    // seeded. Any other name gives 9999, which stands for an order that does not exist.
    const int id = order == QLatin1String("po1") ? q.po1
        : order == QLatin1String("po2")          ? q.po2
        : order == QLatin1String("po3")          ? q.po3
                                                 : 9999;
    QCOMPARE(vat.purchaseOrderInputVat(id), expected);
}

void TestVat::failedSalesReadKeepsPurchases()
{
    TestDatabase t;
    Vat vat(t->connection());
    QVERIFY(vat.initSchema());
    QVERIFY(seed(t.db()).ok);
    // Renaming the table makes the read of the sales fail with a real database error, while the
    // purchases, which do not need it, can still be read.
    QVERIFY(run(t->connection(), QStringLiteral("ALTER TABLE sale_tax RENAME TO sale_tax_gone")));
    const Vat3Return r = vat.computeVat3(first(), last());
    // The error has to outlast the purchase read that succeeds after it. The caller can then tell
    // that the zeros in the sales boxes mean a failed read and not a quarter without sales.
    QVERIFY(vat.lastError().contains(QStringLiteral("sale_tax")));
    QCOMPARE(r.standardSalesNet, Money(0));
    QCOMPARE(r.outputVat, Money(0));
    QCOMPARE(r.zeroRatedSales, Money(0));
    QCOMPARE(r.exemptSales, Money(0));
    QCOMPARE(r.inputVat, Money(9600));
}

void TestVat::failedWritesReportTheDatabaseText()
{
    TestDatabase t;
    Vat vat(t->connection());
    QVERIFY(vat.initSchema());
    QVERIFY(run(t->connection(), QStringLiteral("DROP TABLE vat_config")));
    QVERIFY(!vat.setStandardRate(0.16));
    QVERIFY(vat.lastError().contains(QStringLiteral("vat_config")));
    // With the table gone, reading the rate falls back to 0.16, the same answer as for a table
    // without a row.
    QCOMPARE(vat.standardRate(), 0.16);

    // RAISE(ABORT) undoes the update and passes its text on as the database error, which
    // lastError() must repeat. The trigger reacts to updates of tax_code only, so a product can
    // still be inserted below.
    QVERIFY(run(t->connection(), QStringLiteral("CREATE TRIGGER no_codes BEFORE UPDATE OF tax_code ON products "
                                                "BEGIN SELECT RAISE(ABORT, 'codes are locked'); END")));
    const int id = addProduct(t->connection(), QStringLiteral("Item"), 100, -1, QStringLiteral("standard"));
    QVERIFY(!vat.setProductTaxCode(id, TaxCode::Zero));
    QVERIFY(vat.lastError().contains(QStringLiteral("codes are locked")));
}

void TestVat::settlementPostsOneVatEntry()
{
    TestDatabase t;
    Vat vat(t->connection());
    QVERIFY(vat.initSchema());
    QCOMPARE(vat.settlementsOn(last()), 0);
    // 7040 is the seeded quarter's 16640 of output VAT less 9600 of input VAT, passed as a plain
    // number because postSettlement takes the amount as given. It returns the id of the ledger
    // entry, or -1 on failure.
    const int id = vat.postSettlement(last(), 7040, QStringLiteral("1020"));
    QVERIFY2(id > 0, qPrintable(vat.lastError()));
    QCOMPARE(vat.settlementsOn(last()), 1);
    // Settlements are counted by the exact day of the entry, so one dated on the last day must not
    // show up on the first.
    QCOMPARE(vat.settlementsOn(first()), 0);

    Ledger ledger(t->connection());
    // The entry is dated on the settlement day and balances: 7040 is debited to 2100 and the same
    // 7040 credited to the account passed in.
    const QList<JournalLineRow> lines = ledger.journalLines(last(), last());
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].entryId, id);
    QCOMPARE(lines[0].source, QStringLiteral("vat"));
    QCOMPARE(lines[0].memo, QStringLiteral("VAT settlement"));
    QCOMPARE(lines[0].accountCode, QStringLiteral("2100"));
    QCOMPARE(lines[0].debit, Money(7040));
    QCOMPARE(lines[0].lineMemo, QStringLiteral("VAT settlement to KRA"));
    QCOMPARE(lines[1].accountCode, QStringLiteral("1020"));
    QCOMPARE(lines[1].credit, Money(7040));
    QCOMPARE(lines[1].lineMemo, QStringLiteral("VAT paid"));
}

void TestVat::settlementRefusals_data()
{
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("error");
    // Zero and negative amounts are refused before anything is posted, since a credit period
    // leaves nothing to pay. The unknown account is turned down by the ledger instead, whose
    // message is passed on behind a prefix.
    QTest::newRow("zero") << qint64(0) << "1020" << "Nothing to settle.";
    QTest::newRow("credit") << qint64(-500) << "1020" << "Nothing to settle.";
    QTest::newRow("unknown account") << qint64(500) << "9999" << "GL posting failed: Unknown account: 9999";
}

void TestVat::settlementRefusals()
{
    QFETCH(qint64, amount);
    QFETCH(QString, account);
    QFETCH(QString, error);
    TestDatabase t;
    Vat vat(t->connection());
    QVERIFY(vat.initSchema());
    QCOMPARE(vat.postSettlement(last(), amount, account), -1);
    QCOMPARE(vat.lastError(), error);
    Ledger ledger(t->connection());
    // The count below needs gl_entries to exist, however early postSettlement gave up. Finding no
    // row shows that a refusal leaves no half-written entry behind.
    ledger.initSchema();
    QCOMPARE(scalar(t->connection(), QStringLiteral("SELECT COUNT(*) FROM gl_entries")).toInt(), 0);
}

// Q_OBJECT is used in a source file and not in a header, so the generated moc code has to be
// included at the end, after the class it refers to.
QUORVANE_TEST_MAIN(TestVat)
#include "tst_vat.moc"
