#include "carttotals.h"

#include "access/settingsmanager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace {

struct Group
{
    int key = 0;
    int rateBp = 0; // the rate the group's tax is worked out at
    Money gross = 0;
    Money share = 0;
};

Money clampToMoney(__int128 value)
{
    if (value > std::numeric_limits<Money>::max())
        return std::numeric_limits<Money>::max();
    if (value < std::numeric_limits<Money>::min())
        return std::numeric_limits<Money>::min();
    return static_cast<Money>(value);
}

// numerator / denominator to the nearest integer, exact halves away from
// zero; the denominator is positive.
__int128 roundedQuotient(__int128 numerator, __int128 denominator)
{
    const __int128 magnitude = numerator < 0 ? -numerator : numerator;
    const __int128 q = (2 * magnitude + denominator) / (2 * denominator);
    return numerator < 0 ? -q : q;
}

// Keeps an amount between zero and the net it was taken from.
Money boundedByNet(Money amount, Money net)
{
    return net >= 0 ? std::clamp<Money>(amount, 0, net) : std::clamp<Money>(amount, net, 0);
}

// Tax of a group whose net excludes it: net x rate, rounded to the unit.
Money exclusiveTax(Money net, int rateBp, Money unit)
{
    return clampToMoney(roundedQuotient(static_cast<__int128>(net) * rateBp, __int128{10000} * unit) * unit);
}

// The tax-free part of a group whose net includes the tax: net / (1 + rate),
// rounded to the unit and kept between zero and the net, so the tax taken
// out of it is never negative nor more than the net.
Money inclusiveTaxable(Money net, int rateBp, Money unit)
{
    return boundedByNet(
        clampToMoney(roundedQuotient(static_cast<__int128>(net) * 10000, (__int128{10000} + rateBp) * unit) * unit),
        net);
}

// d x gross / subtotal, truncated; in extended precision where the product
// would leave 64 bits.
Money proportionalShare(Money discount, Money gross, Money subtotal)
{
    Money product = 0;
    if (!__builtin_mul_overflow(discount, gross, &product))
        return product / subtotal;
    const long double exact = static_cast<long double>(discount) * static_cast<long double>(gross)
                              / static_cast<long double>(subtotal);
    return static_cast<Money>(std::floor(exact));
}

std::vector<Group> groupLines(const QList<TaxLineInput>& lines, const BusinessSettings& settings, int defaultBp)
{
    std::vector<Group> groups;
    for (const TaxLineInput& line : lines) {
        // The shop's rate is whole basis points, as the preferences store it.
        int key = 0;
        if (!settings.taxEnabled) {
            // every line joins the one untaxed group
        } else if (line.rateBp < 0) {
            if (settings.taxRate > 0.0)
                key = defaultBp;
        } else {
            key = line.rateBp;
        }
        auto it = std::find_if(groups.begin(), groups.end(), [key](const Group& g) { return g.key == key; });
        if (it == groups.end())
            groups.push_back({key, key, line.amount, 0});
        else
            it->gross = moneyAdd(it->gross, line.amount);
    }
    return groups;
}

// Shares in proportion to gross; the cents lost to truncation go one at a
// time to the largest groups (first appearance first among equals).
void spreadDiscount(std::vector<Group>& groups, Money discount, Money subtotal)
{
    Money given = 0;
    for (Group& g : groups) {
        g.share = proportionalShare(discount, g.gross, subtotal);
        given = moneyAdd(given, g.share);
    }
    const Money remainder = moneySub(discount, given);
    if (remainder <= 0 || groups.empty())
        return;
    std::vector<size_t> order(groups.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&groups](size_t a, size_t b) { return groups[a].gross > groups[b].gross; });
    // Same result as handing out one cent per turn round the groups.
    const Money count = static_cast<Money>(groups.size());
    const Money perGroup = remainder / count;
    const Money extra = remainder % count;
    for (Money i = 0; i < count; ++i) {
        Group& g = groups[order[static_cast<size_t>(i)]];
        g.share = moneyAdd(g.share, moneyAdd(perGroup, i < extra ? 1 : 0));
    }
}

} // namespace

CartTotals computeCartTotals(const QList<TaxLineInput>& lines, Money discount, const BusinessSettings& settings)
{
    CartTotals totals;
    const int defaultBp = static_cast<int>(std::llround(settings.taxRate * 10000.0));

    std::vector<Group> groups = groupLines(lines, settings, defaultBp);
    for (const TaxLineInput& line : lines)
        totals.subtotal = moneyAdd(totals.subtotal, line.amount);

    const Money applied = std::max<Money>(0, std::min(discount, totals.subtotal));
    totals.discount = applied;
    if (applied > 0 && totals.subtotal > 0)
        spreadDiscount(groups, applied, totals.subtotal);

    const Money unit = settings.currencyDecimals == 0 ? 100 : 1;
    Money netSum = 0;
    for (const Group& g : groups) {
        const Money net = moneySub(g.gross, g.share);
        netSum = moneyAdd(netSum, net);
        if (!settings.taxEnabled)
            continue;
        TaxBreakdown row{g.key, net, 0};
        if (g.rateBp > 0) {
            if (settings.taxInclusive) {
                const Money taxable = inclusiveTaxable(net, g.rateBp, unit);
                row = {g.key, taxable, moneySub(net, taxable)};
            } else {
                row.tax = exclusiveTax(net, g.rateBp, unit);
            }
        }
        totals.tax = moneyAdd(totals.tax, row.tax);
        totals.taxes.append(row);
    }

    totals.total = settings.taxInclusive ? netSum : moneyAdd(netSum, totals.tax);
    totals.defaultRateBp = settings.taxEnabled && settings.taxRate > 0.0 ? defaultBp : 0;
    std::sort(totals.taxes.begin(), totals.taxes.end(),
              [](const TaxBreakdown& a, const TaxBreakdown& b) { return a.rateBp > b.rateBp; });
    return totals;
}

CartTotals computeCartTotals(Money subtotal, Money discount, const BusinessSettings& settings)
{
    return computeCartTotals(QList<TaxLineInput>{{subtotal, -1}}, discount, settings);
}
