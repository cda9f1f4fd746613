#pragma once

#include "data/money.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The fixed parts of the screenshot mode, apart from the screens it draws:
// the files each run writes, the amounts it types and the theme keys it
// puts back afterwards.
namespace UiSnapshotPlan {

// The application name of a run; the throw-away data folder follows it.
inline constexpr const char* kApplicationName = "QuorvanePOS-uisnapshots";

// Only a folder whose path ends with the run's own name is ever removed.
bool isThrowAwayFolder(const QString& path);
// Removes the folder with its contents when isThrowAwayFolder allows it.
void removeThrowAwayFolder(const QString& path);

// The theme keys of the five gallery themes, in the order they are drawn.
QStringList galleryThemeKeys();
// The files a gallery run writes (20) and a store run writes (4).
QStringList galleryFiles();
QStringList storeFiles();

// The amount typed into the payment dialog of a store run: half the total,
// taken down to a whole 100 (in hundredths: 234560 gives 110000).
Money halfDownToWholeHundred(Money total);

// The cart total a store run uses when the cart is empty.
inline constexpr Money kFallbackTotal = 150000;

// The per-till theme keys a run changes, as they were before it.
struct ThemeKeys
{
    std::optional<QVariant> name;
    std::optional<QVariant> darkMode;
};
ThemeKeys saveThemeKeys();
// Writes the keys back as they were, removing those that were absent.
bool restoreThemeKeys(const ThemeKeys& keys);

} // namespace UiSnapshotPlan
