#pragma once

#include "data/money.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <optional>

// The fixed parts of the screenshot mode, apart from the screens it draws:
// the files each run writes, the amounts it types and the theme keys it
// puts back afterwards.
namespace UiSnapshotPlan {

// The application name of a run.
inline constexpr const char* kApplicationName = "QuorvanePOS-uisnapshots";

// A private temporary folder for one run, removed with all it holds when
// the run ends. While it lives, the per-user data folder (the demo shop's
// database, its backups and the secret store's key) and the per-till
// settings stores point into it, so the run reads and writes nothing of
// the real till; no folder outside it is ever removed.
class Sandbox
{
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // False when the folder could not be made or the data and settings
    // locations did not follow it: the run must not start then.
    bool isReady() const { return m_ready; }
    // Where the demo shop's database folder is.
    QString dataFolder() const;

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
    bool m_hadDataHome = false;
    QByteArray m_dataHome;
    QString m_settingsPath;
};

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
