#pragma once

#include <QIcon>

// The line glyphs of the quick-actions toolbar, in toolbar order.
enum class AppIcon : int {
    NewSale = 0,
    SalesHistory = 1,
    Inventory = 2,
    LowStock = 3,
    Reports = 4,
    Customers = 5,
    Refund = 6,
    Preferences = 7,
    Sync = 8,
    Backup = 9,
    Help = 10,
};

// Draws the glyph in the button-text colour of the application palette, so
// it follows the theme; ask again after a theme change. Nothing is cached.
// A value outside the enumeration gives a fully transparent icon.
QIcon appIcon(AppIcon icon);
