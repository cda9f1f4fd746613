/*
 * Shares spare pixels among columns in three steps: an equal part, a proportional part, then
 * single pixels for what integer division dropped.
 */
#include "app/columnwidths.h"

#include <algorithm>
#include <numeric>

QList<int> balancedColumnWidths(const QList<int>& naturalWidths, int available)
{
    QList<int> widths = naturalWidths;
    const qint64 n = widths.size();
    if (n == 0)
        return widths;

    const qint64 natural = std::accumulate(naturalWidths.begin(), naturalWidths.end(), qint64(0));
    // Also keeps a zero sum from becoming the divisor below.
    if (available <= natural || natural <= 0)
        return widths;

    const qint64 spare = available - natural;
    const qint64 even = spare / (2 * n);
    // Widths 100, 50, 50 in 305 pixels: spare 105, even 17, pool 54, giving 144, 80, 80; the one
    // leftover pixel makes the first 145.
    const qint64 pool = spare - n * even;

    qint64 total = 0;
    for (qsizetype i = 0; i < n; ++i) {
        widths[i] = int(naturalWidths[i] + even + qint64(naturalWidths[i]) * pool / natural);
        total += widths[i];
    }

    // Widest first; equal widths keep their left-to-right order.
    QList<qsizetype> order(n);
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return naturalWidths[a] > naturalWidths[b]; });
    for (qint64 k = 0, leftover = available - total; k < leftover; ++k)
        ++widths[order[k % n]];
    return widths;
}
