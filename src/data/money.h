#pragma once

#include <QtGlobal>
#include <cmath>
#include <limits>

// Amounts are signed 64-bit counts of hundredths of the major currency unit.
// Sums and products saturate at the 64-bit limits instead of wrapping.
using Money = qint64;

inline Money moneyAdd(Money a, Money b)
{
    Money out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<Money>::max() : std::numeric_limits<Money>::min();
    return out;
}

inline Money moneySub(Money a, Money b)
{
    Money out = 0;
    if (__builtin_sub_overflow(a, b, &out))
        return b < 0 ? std::numeric_limits<Money>::max() : std::numeric_limits<Money>::min();
    return out;
}

inline Money moneyMul(Money amount, qint64 factor)
{
    Money out = 0;
    if (__builtin_mul_overflow(amount, factor, &out))
        return ((amount < 0) != (factor < 0)) ? std::numeric_limits<Money>::min()
                                              : std::numeric_limits<Money>::max();
    return out;
}

// Major units typed by a person (12.345) become hundredths with
// round-half-away-from-zero of the value times 100; out-of-range values clamp.
inline Money moneyFromMajor(double major)
{
    const double scaled = std::round(major * 100.0);
    if (std::isnan(scaled))
        return 0;
    if (scaled >= 9.2233720368547748e18)
        return std::numeric_limits<Money>::max();
    if (scaled <= -9.2233720368547748e18)
        return std::numeric_limits<Money>::min();
    return static_cast<Money>(scaled);
}

inline double moneyToMajor(Money cents)
{
    return static_cast<double>(cents) / 100.0;
}

// A computed amount of hundredths (cost x margin, net x rate) rounded half
// away from zero; out-of-range values clamp to the 64-bit limits.
inline Money moneyRound(double hundredths)
{
    const double rounded = std::round(hundredths);
    if (std::isnan(rounded))
        return 0;
    if (rounded >= 9.2233720368547748e18)
        return std::numeric_limits<Money>::max();
    if (rounded <= -9.2233720368547748e18)
        return std::numeric_limits<Money>::min();
    return static_cast<Money>(rounded);
}

// `percent` % of an amount of hundredths, exact to the hundredth and rounded
// half away from zero: the percentage is taken to four decimals (12.3456 %)
// and the product is worked in integers, so 15 % of 312.70 is 46.91.
inline Money moneyPercent(Money amount, double percent)
{
    if (!std::isfinite(percent))
        return 0;
    const double scaled = std::round(percent * 10000.0); // ten-thousandths of a percent
    if (std::abs(scaled) >= 9.0e15)
        return 0;
    const __int128 product = __int128(amount) * static_cast<qint64>(scaled);
    const __int128 whole = 1000000; // 100 % in ten-thousandths of a percent
    const __int128 magnitude = (product < 0 ? -product : product) + whole / 2;
    const __int128 rounded = (product < 0 ? -1 : 1) * (magnitude / whole);
    if (rounded > std::numeric_limits<Money>::max())
        return std::numeric_limits<Money>::max();
    if (rounded < std::numeric_limits<Money>::min())
        return std::numeric_limits<Money>::min();
    return static_cast<Money>(rounded);
}
