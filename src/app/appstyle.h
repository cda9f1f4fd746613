#pragma once

#include "app/colorscheme.h"

#include <QPalette>
#include <QString>
#include <QStringList>

// The look of the whole application: widget style, palette and one style
// sheet, chosen by the theme and filled with its colours. Widgets opt in
// through the dynamic properties "role", "kind", "textScale", "bold" and
// "display"; once applyAppTheme has run, changing one of them on a shown
// widget restyles it at once.

// Applies style, palette and style sheet of the theme to the running application.
void applyAppTheme(AppTheme theme);

// The widget style to use with the theme, from the styles the toolkit offers.
QString appStyleName(AppTheme theme);
QString appStyleName(AppTheme theme, const QStringList& offeredStyles);

// The application palette of a theme (Native uses the native style's own instead).
QPalette appPalette(AppTheme theme);

// The complete application style sheet of a theme; independent of ThemeManager.
QString appStylesheet(AppTheme theme);

// Registers ":/fonts/Manrope.ttf" and ":/fonts/Inter.ttf" from the program's
// resources and, when Inter loads, makes it the application font family.
// Returns whether Inter loaded.
bool registerAppFonts();
