#pragma once

#include "data/money.h"

#include <QList>

struct BusinessSettings;

// One priced line: unit price times quantity, with its rate in basis points
// (any negative rate means the shop's rate).
struct TaxLineInput
{
    Money amount = 0;
    int rateBp = -1;
};

// One rate group of a priced cart (and one row of a sale's tax split).
struct TaxBreakdown
{
    int rateBp = 0;
    Money net = 0;
    Money tax = 0;

    bool operator==(const TaxBreakdown&) const = default;
};

struct CartTotals
{
    Money subtotal = 0;
    Money discount = 0;
    Money tax = 0;
    Money total = 0;
    QList<TaxBreakdown> taxes; // highest rate first
    int defaultRateBp = 0;

    bool operator==(const CartTotals&) const = default;
};

// The till's one pricing engine. The discount is spread over the rate groups
// in proportion to their amounts, then tax is rounded once per group. Reads
// taxEnabled, taxRate, taxInclusive and currencyDecimals of the settings.
CartTotals computeCartTotals(const QList<TaxLineInput>& lines, Money discount, const BusinessSettings& settings);
CartTotals computeCartTotals(Money subtotal, Money discount, const BusinessSettings& settings);
