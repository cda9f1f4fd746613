#pragma once

#include <QList>

// Widths that fill `available` pixels exactly when the natural widths are
// narrower: half the spare width goes evenly to every column, half in
// proportion to the natural widths, and the rounding remainder one pixel at a
// time to the widest columns. When the content is as wide as the view or
// wider, the natural widths come back unchanged.
QList<int> balancedColumnWidths(const QList<int>& naturalWidths, int available);
