#include "carttotals.h"

#include "access/settingsmanager.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

struct Group
{
    int key = 0;
    double rate = 0.0;
    Money gross = 0;
    Money share = 0;
};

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
        int key = 0;
        double rate = 0.0;
        if (!settings.taxEnabled) {
            // every line joins the one untaxed group
        } else if (line.rateBp < 0) {
            if (settings.taxRate > 0.0) {
                key = defaultBp;
                rate = settings.taxRate;
            }
        } else {
            key = line.rateBp;
            rate = line.rateBp / 10000.0;
        }
        auto it = std::find_if(groups.begin(), groups.end(), [key](const Group& g) { return g.key == key; });
        if (it == groups.end())
            groups.push_back({key, rate, line.amount, 0});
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
        if (g.rate > 0.0) {
            if (settings.taxInclusive) {
                const Money taxable = moneyMul(moneyRound(static_cast<double>(net) / (1.0 + g.rate) / unit), unit);
                row = {g.key, taxable, moneySub(net, taxable)};
            } else {
                row.tax = moneyMul(moneyRound(static_cast<double>(net) * g.rate / unit), unit);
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
