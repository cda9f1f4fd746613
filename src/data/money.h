#pragma once

#include <QtGlobal>
#include <charconv>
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

namespace MoneyDetail {

// A finite double as the decimal it prints as to 15 significant digits,
// all that a double keeps for sure: value = mantissa x 10^exponent. So a
// rate worked out as 0.57 / 100 (0.005699999999999999) reads as 0.0057.
inline bool decimalOf(double value, qint64* mantissa, int* exponent)
{
    if (!std::isfinite(value))
        return false;
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14);
    if (written.ec != std::errc())
        return false;
    qint64 digits = 0;
    int decimals = 0;
    bool negative = false;
    bool afterPoint = false;
    const char* c = text;
    for (; c < written.ptr && *c != 'e'; ++c) {
        if (*c == '-')
            negative = true;
        else if (*c == '.')
            afterPoint = true;
        else {
            digits = digits * 10 + (*c - '0');
            decimals += afterPoint ? 1 : 0;
        }
    }
    int power = 0;
    if (c < written.ptr)
        std::from_chars(c + 1 + (c[1] == '+' ? 1 : 0), written.ptr, power);
    *mantissa = negative ? -digits : digits;
    *exponent = power - decimals;
    return true;
}

inline Money saturated(__int128 value)
{
    if (value > std::numeric_limits<Money>::max())
        return std::numeric_limits<Money>::max();
    if (value < std::numeric_limits<Money>::min())
        return std::numeric_limits<Money>::min();
    return static_cast<Money>(value);
}

// n / d (d > 0) rounded half away from zero.
inline __int128 roundedQuotient(__int128 n, __int128 d)
{
    const bool negative = n < 0;
    const __int128 magnitude = negative ? -n : n;
    const __int128 q = magnitude / d + (magnitude % d * 2 >= d ? 1 : 0);
    return negative ? -q : q;
}

// amount x (base + p) / 100 for the percentage p: the value's decimal moved
// `shift` places left. `base` 0 gives the percentage of the amount, 100 the
// amount raised by it. Halves away from zero; saturates. Digits of p beyond
// the 17th decimal are rounded off first, which moves no amount of money.
inline Money scaledByPercent(Money amount, double percent, int base, int shift = 0)
{
    qint64 mantissa = 0;
    int exponent = 0;
    if (!decimalOf(percent, &mantissa, &exponent))
        return 0;
    exponent += shift;
    if (exponent < -17) {
        const int drop = -17 - exponent;
        __int128 unit = 1;
        for (int i = 0; i < drop && i < 19; ++i)
            unit *= 10;
        mantissa = drop > 18 ? 0 : static_cast<qint64>(roundedQuotient(mantissa, unit));
        exponent = -17;
    }
    __int128 numerator = mantissa; // p x 10^s
    __int128 denominator = 100;    // 100 x 10^s
    __int128 baseScaled = base;    // base x 10^s
    const Money overflow = (mantissa < 0) == (amount < 0) ? std::numeric_limits<Money>::max()
                                                          : std::numeric_limits<Money>::min();
    for (int i = 0; i < exponent; ++i) {
        if (__builtin_mul_overflow(numerator, __int128(10), &numerator))
            return overflow;
    }
    for (int i = 0; i < -exponent; ++i) {
        denominator *= 10;
        baseScaled *= 10;
    }
    __int128 part = 0;
    if (__builtin_mul_overflow(numerator, __int128(amount), &part))
        return overflow;
    __int128 whole = 0;
    if (__builtin_add_overflow(part, baseScaled * amount, &whole))
        return overflow;
    return saturated(roundedQuotient(whole, denominator));
}

} // namespace MoneyDetail

// `percent` % of an amount of hundredths, exact to the hundredth and rounded
// half away from zero: the percentage counts as the decimal it prints as
// (15 is 15, not the double nearest 0.15 x 100) and the product is worked in
// integers, so 15 % of 312.70 is 46.91.
inline Money moneyPercent(Money amount, double percent)
{
    return MoneyDetail::scaledByPercent(amount, percent, 0);
}

// The same for a rate kept as a fraction (0.35 for 35 %).
inline Money moneyFraction(Money amount, double fraction)
{
    return MoneyDetail::scaledByPercent(amount, fraction, 0, 2);
}

// An amount raised by `percent` % (a cost plus its margin), exact in the same
// way: 10.00 plus 12.35 % is 11.24 (11.235).
inline Money moneyPlusPercent(Money amount, double percent)
{
    return MoneyDetail::scaledByPercent(amount, percent, 100);
}
