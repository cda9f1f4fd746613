#pragma once

#include "data/money.h"

// One rate group of a priced cart, and one row of a sale's tax split.
struct TaxBreakdown
{
    int rateBp = 0; // basis points: 1600 = 16 %
    Money net = 0;
    Money tax = 0;
};
