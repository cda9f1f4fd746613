/*
 * Checks computeCartTotals(), which turns line amounts, a discount and the shop's tax settings
 * into subtotal, applied discount, tax, total and one row per tax rate. Amounts are in cents, line
 * rates in basis points (1600 is 16 %), and a rate of -1 stands for the shop's rate. Three
 * approaches complement each other: tables of worked carts, generated carts held against general
 * rules, and a sweep over rates and amounts against exact integer fractions. The expected order of
 * work is to group by rate, spread the discount, then round the tax per group.
 */
#include "access/settingsmanager.h"
#include "selling/carttotals.h"
#include "support/testenv.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>
#include <map>

// Lets addColumn() and QFETCH carry these lists, which travel as QVariant.
Q_DECLARE_METATYPE(QList<TaxLineInput>)
Q_DECLARE_METATYPE(QList<TaxBreakdown>)

namespace {

constexpr Money kMax = std::numeric_limits<Money>::max();

// The shop's rate is a fraction (0.16), unlike the basis points used on the lines.
BusinessSettings shop(bool taxEnabled, double taxRate, bool inclusive, int decimals = 2)
{
    BusinessSettings s;
    s.taxEnabled = taxEnabled;
    s.taxRate = taxRate;
    s.taxInclusive = inclusive;
    s.currencyDecimals = decimals;
    return s;
}

// Puts the whole result into one string, so that a single QCOMPARE covers the fields and the order
// of the rows, and a failure prints both results in full. A row reads {rate,net,tax}, such as
// {1600,1000,160}.
QString describe(const CartTotals& t)
{
    QStringList rows;
    for (const TaxBreakdown& r : t.taxes)
        rows << QStringLiteral("{%1,%2,%3}").arg(r.rateBp).arg(r.net).arg(r.tax);
    return QStringLiteral("sub %1 disc %2 tax %3 total %4 default %5 rows %6")
        .arg(t.subtotal)
        .arg(t.discount)
        .arg(t.tax)
        .arg(t.total)
        .arg(t.defaultRateBp)
        .arg(rows.join(QLatin1Char(' ')));
}

} // namespace

class TestCartTotals : public QObject
{
    Q_OBJECT

private slots:
    void pricesCarts_data();
    void pricesCarts();
    void singleAmountFormIsOneShopRateLine();
    void emptyCartIsAllZero();
    void hugeAmountsSaturate();
    void invariantsHoldOverGeneratedCarts();
    void exactHalvesRoundAwayFromZero_data();
    void exactHalvesRoundAwayFromZero();
    void everyQuarterPercentRateRoundsExactly_data();
    void everyQuarterPercentRateRoundsExactly();
};

void TestCartTotals::pricesCarts_data()
{
    QTest::addColumn<QList<TaxLineInput>>("lines");
    QTest::addColumn<Money>("discount");
    QTest::addColumn<bool>("taxEnabled");
    QTest::addColumn<double>("taxRate");
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<Money>("subtotal");
    QTest::addColumn<Money>("appliedDiscount");
    QTest::addColumn<Money>("tax");
    QTest::addColumn<Money>("total");
    // One row per rate, highest rate first. The net is what remains of the group after its share
    // of the discount, without tax.
    QTest::addColumn<QList<TaxBreakdown>>("rows");
    QTest::addColumn<int>("defaultRateBp");

    using L = QList<TaxLineInput>;
    using R = QList<TaxBreakdown>;
    // Traced for the exclusive case: 10000 off 175000 gives shares of 5714.28, 2857.14 and
    // 1428.57. Rounded down they make 9999, and the missing cent goes to the 16 % group, so its
    // net is 100000 - 5715 = 94285. Tax is 15086 + 1886 = 16972.
    const L threeRates{{100000, -1}, {50000, 0}, {25000, 800}};

    // The shop's worked examples.
    QTest::newRow("three rates, discount spread, exclusive")
        << threeRates << Money(10000) << true << 0.16 << false << 2 << Money(175000) << Money(10000) << Money(16972)
        << Money(181972) << R{{1600, 94285, 15086}, {800, 23572, 1886}, {0, 47143, 0}} << 1600;
    // Tax is inside the price: 94285 / 1.16 rounds to 81280 and the other 13005 is tax. The total
    // stays at 175000 - 10000.
    QTest::newRow("three rates, discount spread, inclusive")
        << threeRates << Money(10000) << true << 0.16 << true << 2 << Money(175000) << Money(10000) << Money(14751)
        << Money(165000) << R{{1600, 81280, 13005}, {800, 21826, 1746}, {0, 47143, 0}} << 1600;
    // Each group owes 33.33, rounded down to 33. The cent left over makes the first group pay 34,
    // so its net is 66.
    QTest::newRow("remainder cent to first of equal groups")
        << L{{100, 1600}, {100, 800}, {100, 0}} << Money(100) << true << 0.16 << false << 2 << Money(300)
        << Money(100) << Money(16) << Money(216) << R{{1600, 66, 11}, {800, 67, 5}, {0, 67, 0}} << 1600;
    // 16 % of 12345 is 1975.2, which rounds to 2000 because the smallest unit is then 100 cents.
    QTest::newRow("no decimals, exclusive tax in whole units")
        << L{{12345, 1600}} << Money(0) << true << 0.16 << false << 0 << Money(12345) << Money(0) << Money(2000)
        << Money(14345) << R{{1600, 12345, 2000}} << 1600;
    // 12345 / 1.16 = 10642.2 rounds to 10600. The tax is the rest, so it need not be a whole unit
    // itself.
    QTest::newRow("no decimals, inclusive taxable in whole units")
        << L{{12345, 1600}} << Money(0) << true << 0.16 << true << 0 << Money(12345) << Money(0) << Money(1745)
        << Money(12345) << R{{1600, 10600, 1745}} << 1600;
    // With tax off there are no rows, and the default rate is reported as 0 although the shop has
    // one set.
    QTest::newRow("tax off, discount clamped to subtotal")
        << L{{12345, -1}, {500, 0}} << Money(99999999) << false << 0.16 << false << 2 << Money(12845) << Money(12845)
        << Money(0) << Money(0) << R{} << 0;

    // Grouping and the shop rate.
    QTest::newRow("explicit rate and shop rate share a group")
        << L{{1000, 1600}, {2000, -1}} << Money(0) << true << 0.16 << false << 2 << Money(3000) << Money(0)
        << Money(480) << Money(3480) << R{{1600, 3000, 480}} << 1600;
    // The -1 line falls under 8 % and stays apart from the 16 % line. The rows are ordered by
    // rate, not by line.
    QTest::newRow("-1 takes another shop rate")
        << L{{1000, -1}, {1000, 1600}} << Money(0) << true << 0.08 << false << 2 << Money(2000) << Money(0)
        << Money(240) << Money(2240) << R{{1600, 1000, 160}, {800, 1000, 80}} << 800;
    QTest::newRow("tax off ignores line rates")
        << L{{1000, 1600}, {500, 800}} << Money(300) << false << 0.16 << false << 2 << Money(1500) << Money(300)
        << Money(0) << Money(1200) << R{} << 0;
    // A shop rate of 0 resolves -1 to 0, so both lines end up in one row.
    QTest::newRow("shop rate 0 joins the zero group")
        << L{{1000, -1}, {500, 0}} << Money(0) << true << 0.0 << false << 2 << Money(1500) << Money(0) << Money(0)
        << Money(1500) << R{{0, 1500, 0}} << 0;
    QTest::newRow("zero group inclusive")
        << L{{1000, 0}} << Money(0) << true << 0.16 << true << 2 << Money(1000) << Money(0) << Money(0)
        << Money(1000) << R{{0, 1000, 0}} << 1600;

    // The discount.
    QTest::newRow("discount equal to subtotal")
        << L{{1000, 1600}, {500, 800}} << Money(1500) << true << 0.16 << false << 2 << Money(1500) << Money(1500)
        << Money(0) << Money(0) << R{{1600, 0, 0}, {800, 0, 0}} << 1600;
    QTest::newRow("negative discount ignored")
        << L{{1000, 1600}} << Money(-500) << true << 0.16 << false << 2 << Money(1000) << Money(0) << Money(160)
        << Money(1160) << R{{1600, 1000, 160}} << 1600;
    // The discount is split to the cent even without decimals: the first group bears the 1, and 16
    // % of 9999 = 1599.84 rounds to 1600.
    QTest::newRow("no decimals, remainder still in cents")
        << L{{10000, 1600}, {10000, 0}} << Money(1) << true << 0.16 << false << 0 << Money(20000) << Money(1)
        << Money(1600) << Money(21599) << R{{1600, 9999, 1600}, {0, 10000, 0}} << 1600;
    // The 0 % line comes first and bears the cent, although its row is listed last.
    QTest::newRow("equal gross, cent to first to appear")
        << L{{100, 0}, {100, 1600}} << Money(1) << true << 0.16 << false << 2 << Money(200) << Money(1) << Money(16)
        << Money(215) << R{{1600, 100, 16}, {0, 99, 0}} << 1600;
    // Each share rounds down to 0, which leaves 2 cents. They go one each to the first two groups,
    // so no group pays more than its gross.
    QTest::newRow("remainder spread over several groups")
        << L{{1, 1600}, {1, 800}, {1, 0}} << Money(2) << true << 0.16 << false << 2 << Money(3) << Money(2)
        << Money(0) << Money(1) << R{{1600, 0, 0}, {800, 0, 0}, {0, 1, 0}} << 1600;
    // The subtotal is the divisor when the discount is spread, so a cart worth 0 needs its own
    // case. The discount drops to 0 and the row stays.
    QTest::newRow("discount on a cart of nothing")
        << L{{0, 1600}} << Money(500) << true << 0.16 << false << 2 << Money(0) << Money(0) << Money(0) << Money(0)
        << R{{1600, 0, 0}} << 1600;
}

void TestCartTotals::pricesCarts()
{
    QFETCH(QList<TaxLineInput>, lines);
    QFETCH(Money, discount);
    QFETCH(bool, taxEnabled);
    QFETCH(double, taxRate);
    QFETCH(bool, inclusive);
    QFETCH(int, decimals);

    const CartTotals t = computeCartTotals(lines, discount, shop(taxEnabled, taxRate, inclusive, decimals));
    QFETCH(Money, subtotal);
    QFETCH(Money, appliedDiscount);
    QFETCH(Money, tax);
    QFETCH(Money, total);
    QFETCH(QList<TaxBreakdown>, rows);
    QFETCH(int, defaultRateBp);
    // Filled by position. The first four fields are all Money, so a changed field order in
    // CartTotals would still compile and shift the expected values.
    const CartTotals expected{subtotal, appliedDiscount, tax, total, rows, defaultRateBp};
    QCOMPARE(describe(t), describe(expected));
}

void TestCartTotals::singleAmountFormIsOneShopRateLine()
{
    const BusinessSettings s = shop(true, 0.16, false);
    // The Money cast selects the overload that takes one amount in place of a list of lines.
    QCOMPARE(describe(computeCartTotals(Money(12345), Money(345), s)),
             describe(computeCartTotals(QList<TaxLineInput>{{12345, -1}}, Money(345), s)));
    QCOMPARE(computeCartTotals(Money(12345), Money(345), s).taxes.first().rateBp, 1600);
}

void TestCartTotals::emptyCartIsAllZero()
{
    const CartTotals t = computeCartTotals(QList<TaxLineInput>{}, Money(500), shop(true, 0.16, false));
    QCOMPARE(t.subtotal, Money(0));
    QCOMPARE(t.discount, Money(0));
    QCOMPARE(t.tax, Money(0));
    QCOMPARE(t.total, Money(0));
    QVERIFY(t.taxes.isEmpty());
    // The default rate comes from the settings, so it is reported even when there are no rows.
    QCOMPARE(t.defaultRateBp, 1600);
}

void TestCartTotals::hugeAmountsSaturate()
{
    // Sums stop at the 64-bit limit instead of wrapping to a negative total.
    const CartTotals full =
        computeCartTotals(QList<TaxLineInput>{{kMax, 1600}, {kMax, 0}}, Money(0), shop(true, 0.16, false));
    QCOMPARE(full.subtotal, kMax);
    QCOMPARE(full.total, kMax);
    // The exact tax is left open; what counts is that it did not wrap to a negative value.
    QVERIFY(full.tax > 0);

    // d x gross beyond 64 bits still gives exact proportional shares.
    const Money big = 4000000000000000000LL;
    // The groups are equal, so each bears 1.5e18 of the 3e18 discount and keeps 2.5e18. Discount
    // times gross is 1.2e37, while the subtotal of 8e18 still fits, so nothing saturates here.
    const CartTotals shared = computeCartTotals(QList<TaxLineInput>{{big, 1600}, {big, 0}},
                                                Money(3000000000000000000LL), shop(true, 0.16, true));
    QCOMPARE(shared.subtotal, 2 * big);
    QCOMPARE(shared.taxes.size(), 2);
    QCOMPARE(shared.taxes.at(1).net, Money(2500000000000000000LL));
    QCOMPARE(shared.taxes.at(0).net + shared.taxes.at(0).tax, Money(2500000000000000000LL));
    QCOMPARE(shared.total, Money(5000000000000000000LL));
}

void TestCartTotals::invariantsHoldOverGeneratedCarts()
{
    // The fixed seed gives the same carts on every run of a build, so the cart number in a failure
    // message is enough to find the case again.
    QRandomGenerator rng(20240501);
    const int rates[] = {-1, 0, 800, 1400, 1600, 2000};
    // 0.075 becomes 750, a rate no line carries itself, so -1 lines then form a group of their
    // own.
    const double shopRates[] = {0.0, 0.16, 0.075};
    for (int cartNo = 0; cartNo < 3000; ++cartNo) {
        const BusinessSettings s = shop(rng.bounded(5) != 0, shopRates[rng.bounded(3)], rng.bounded(2) == 1,
                                       rng.bounded(2) == 0 ? 0 : 2);
        QList<TaxLineInput> lines;
        Money subtotal = 0;
        const int lineCount = 1 + rng.bounded(8);
        for (int i = 0; i < lineCount; ++i) {
            // Eight lines below 2000000 stay under 16 million, so the subtotal can be cast to int
            // for the discount range below.
            const Money amount = rng.bounded(2000000);
            lines.append({amount, rates[rng.bounded(6)]});
            subtotal += amount;
        }
        // Ranges from -1000 to subtotal + 999, so both ends of the clamping are reached.
        const Money discount = Money(rng.bounded(int(subtotal) + 2000)) - 1000;
        const CartTotals t = computeCartTotals(lines, discount, s);
        const QByteArray where = QStringLiteral("cart %1: %2").arg(cartNo).arg(describe(t)).toUtf8();

        // The same input must give the same result again: the calculation may not depend on an
        // earlier call.
        QVERIFY2(describe(computeCartTotals(QList<TaxLineInput>(lines), discount, s)) == describe(t), where);
        QVERIFY2(t.subtotal == subtotal, where);
        QVERIFY2(t.discount == std::clamp(discount, Money(0), subtotal), where);
        const Money unit = s.currencyDecimals == 0 ? 100 : 1;
        const Money due = subtotal - t.discount;

        if (!s.taxEnabled) {
            QVERIFY2(t.taxes.isEmpty() && t.tax == 0 && t.total == due, where);
            continue;
        }
        // Gross per group, keyed as the shop rate resolves.
        const int shopBp = int(std::llround(s.taxRate * 10000.0));
        std::map<int, Money> gross;
        for (const TaxLineInput& l : lines)
            gross[l.rateBp < 0 ? (s.taxRate > 0 ? shopBp : 0) : l.rateBp] += l.amount;
        // A group whose lines are all 0 still needs its row, so the counts have to match exactly.
        QVERIFY2(t.taxes.size() == int(gross.size()), where);

        Money netSum = 0;
        Money taxSum = 0;
        for (int i = 0; i < t.taxes.size(); ++i) {
            const TaxBreakdown& r = t.taxes.at(i);
            // Strictly falling rates also rule out two rows for one rate.
            if (i > 0)
                QVERIFY2(t.taxes.at(i - 1).rateBp > r.rateBp, where);
            // The group's amount after the discount. In an inclusive price it is split into net
            // and tax, so both are added up again.
            const Money groupNet = s.taxInclusive ? r.net + r.tax : r.net;
            netSum += groupNet;
            taxSum += r.tax;
            // Each group's share of the discount is its proportion, give or take the remainder cent.
            const Money share = gross.at(r.rateBp) - groupNet;
            // Cannot overflow: both factors stay under 16 million. Lines can all be 0, hence the
            // guard against dividing by zero.
            const Money floorShare = subtotal > 0 ? t.discount * gross.at(r.rateBp) / subtotal : 0;
            QVERIFY2(share == floorShare || share == floorShare + 1, where);
            const double rate = r.rateBp / 10000.0;
            if (r.rateBp == 0) {
                QVERIFY2(r.tax == 0 && r.net == groupNet, where);
            } else if (s.taxInclusive) {
                QVERIFY2(r.net % unit == 0, where);
                // The net is the rounded part of an inclusive price, so it may be off by half a
                // unit: 0.5 cents, or 50 without decimals. The 1e-6 absorbs the error of the
                // double arithmetic. With exclusive prices the tax is the rounded part.
                QVERIFY2(std::abs(double(r.net) - double(groupNet) / (1 + rate)) <= unit / 2.0 + 1e-6, where);
            } else {
                QVERIFY2(r.tax % unit == 0, where);
                QVERIFY2(std::abs(double(r.tax) - double(r.net) * rate) <= unit / 2.0 + 1e-6, where);
            }
        }
        // The shares must use up the discount to the cent, or the rows would not add up to the
        // amount due.
        QVERIFY2(netSum == due, where);
        QVERIFY2(taxSum == t.tax, where);
        QVERIFY2(t.total == (s.taxInclusive ? due : due + t.tax), where);
        QVERIFY2(t.defaultRateBp == (s.taxRate > 0 ? shopBp : 0), where);
    }
}

// Amounts whose tax lands exactly on a half (or just beside one), where
// rounding through binary fractions falls to the wrong side.
void TestCartTotals::exactHalvesRoundAwayFromZero_data()
{
    QTest::addColumn<Money>("amount");
    QTest::addColumn<int>("rateBp");
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<Money>("net");
    QTest::addColumn<Money>("tax");
    // 200 x 7.25 % = 14.5, which goes up to 15.
    QTest::newRow("7.25% on 2.00") << Money(200) << 725 << false << 2 << Money(200) << Money(15);
    QTest::newRow("17.5% on 1.80") << Money(180) << 1750 << false << 2 << Money(180) << Money(32);
    // 462 / 1.12 = 412.5 goes up to 413, which leaves 49 as tax.
    QTest::newRow("12% inclusive on 4.62") << Money(462) << 1200 << true << 2 << Money(413) << Money(49);
    // -14.5 becomes -15, so a negative amount mirrors the positive one.
    QTest::newRow("negative half goes down") << Money(-200) << 725 << false << 2 << Money(-200) << Money(-15);
    QTest::newRow("16% of 123.45 in whole units") << Money(12345) << 1600 << false << 0 << Money(12345)
                                                  << Money(2000);
    QTest::newRow("half a unit in whole units") << Money(31250) << 1600 << false << 0 << Money(31250)
                                                << Money(5000);
    // Rounding the tax-free part up to a whole unit would pass the net.
    QTest::newRow("inclusive whole units never above the net")
        << Money(198) << 100 << true << 0 << Money(198) << Money(0);
    // 199 / 1.0025 = 198.5 would round to 200, more than the price itself. The net is held at 199
    // and no tax remains.
    QTest::newRow("inclusive whole units, tiny rate") << Money(199) << 25 << true << 0 << Money(199) << Money(0);
}

void TestCartTotals::exactHalvesRoundAwayFromZero()
{
    QFETCH(Money, amount);
    QFETCH(int, rateBp);
    QFETCH(bool, inclusive);
    QFETCH(int, decimals);
    QFETCH(Money, net);
    QFETCH(Money, tax);
    const CartTotals t =
        computeCartTotals(QList<TaxLineInput>{{amount, rateBp}}, 0, shop(true, 0.16, inclusive, decimals));
    QCOMPARE(t.taxes.size(), 1);
    QCOMPARE(t.taxes.at(0).net, net);
    QCOMPARE(t.taxes.at(0).tax, tax);
    // Also holds for the negative row, where -200 - 15 = -215: the total is not raised to 0.
    QCOMPARE(t.total, inclusive ? amount : amount + tax);
}

void TestCartTotals::everyQuarterPercentRateRoundsExactly_data()
{
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<int>("decimals");
    for (const bool inclusive : {false, true})
        for (const int decimals : {2, 0})
            QTest::addRow("%s, %d decimals", inclusive ? "inclusive" : "exclusive", decimals) << inclusive << decimals;
}

// Every rate from 0.25 % to 100 % in steps of 0.25 % over every amount up to
// 30.00 (and a few large ones), against the exact fraction: the result is
// the nearest multiple of the unit, exact halves away from zero, and the
// tax-free part of an inclusive price never passes the amount.
void TestCartTotals::everyQuarterPercentRateRoundsExactly()
{
    QFETCH(bool, inclusive);
    QFETCH(int, decimals);
    const BusinessSettings s = shop(true, 0.16, inclusive, decimals);
    const qint64 unit = decimals == 0 ? 100 : 1;
    // Nearest integer to numerator / denominator (both positive), halves up.
    const auto nearest = [](qint64 numerator, qint64 denominator) {
        // Works on integers, so a half is recognised exactly: 200 x 725 = 145000 over 10000 is 14,
        // rest 5000, and twice the rest reaches the divisor, so 15. Callers strip the sign and put
        // it back afterwards, which turns halves up into halves away from zero.
        const qint64 whole = numerator / denominator;
        const qint64 rest = numerator % denominator;
        return 2 * rest >= denominator ? whole + 1 : whole;
    };
    QList<Money> amounts;
    for (Money a = 0; a <= 3000; ++a)
        amounts << a;
    // The largest of these times 10000 is about 1e13, far inside 64 bits, so the reference
    // fraction cannot overflow.
    amounts << 99999 << 1234567 << 50000000 << 987654321;
    int checked = 0;
    for (int rateBp = 25; rateBp <= 10000; rateBp += 25) {
        for (const Money amount : amounts) {
            for (const Money signedAmount : {amount, -amount}) {
                const CartTotals t = computeCartTotals(QList<TaxLineInput>{{signedAmount, rateBp}}, 0, s);
                const TaxBreakdown& row = t.taxes.at(0);
                const qint64 sign = signedAmount < 0 ? -1 : 1;
                Money net = signedAmount;
                Money tax = 0;
                if (inclusive) {
                    // amount x 10000 / (10000 + rate) units, as an exact fraction
                    Money taxable = sign * nearest(amount * 10000, (10000 + rateBp) * unit) * unit;
                    // Keeps the net from passing the amount. For a negative amount the bound is on
                    // the other side, hence max in place of min.
                    taxable = sign > 0 ? std::min(taxable, signedAmount) : std::max(taxable, signedAmount);
                    net = taxable;
                    // Taken as the rest and not rounded separately, so net and tax add up to the
                    // amount.
                    tax = signedAmount - taxable;
                } else {
                    // Dividing by the unit before rounding and multiplying after gives whole
                    // units: 12345 x 1600 / 1000000 = 19.752, so 20 units or 2000.
                    tax = sign * nearest(amount * rateBp, 10000 * unit) * unit;
                }
                // The message is put together on a mismatch alone, which matters with about 2.4
                // million comparisons per data row.
                if (row.net != net || row.tax != tax)
                    QFAIL(qPrintable(QStringLiteral("%1 at %2 bp: got {%3, %4}, exact {%5, %6}")
                                         .arg(signedAmount)
                                         .arg(rateBp)
                                         .arg(row.net)
                                         .arg(row.tax)
                                         .arg(net)
                                         .arg(tax)));
                // The tax has the sign of the amount or is 0, so a refund never carries positive
                // tax.
                QVERIFY(sign * row.tax >= 0);
                if (inclusive)
                    QVERIFY(sign * row.tax <= amount);
                ++checked;
            }
        }
    }
    // Without this, loops that ran over nothing would count as a pass.
    QVERIFY(checked > 0);
}

QUORVANE_TEST_MAIN(TestCartTotals)
#include "tst_carttotals.moc"
