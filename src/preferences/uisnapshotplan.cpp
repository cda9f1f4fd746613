#include "preferences/uisnapshotplan.h"

#include <QDir>
#include <QSettings>

namespace {

const QString kThemeName = QStringLiteral("theme/name");
const QString kThemeDark = QStringLiteral("theme/darkMode");

QSettings themeStore()
{
    return QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("MainWindow"));
}

std::optional<QVariant> read(QSettings& s, const QString& key)
{
    if (!s.contains(key))
        return std::nullopt;
    return s.value(key);
}

void write(QSettings& s, const QString& key, const std::optional<QVariant>& value)
{
    if (value)
        s.setValue(key, *value);
    else
        s.remove(key);
}

} // namespace

namespace UiSnapshotPlan {

bool isThrowAwayFolder(const QString& path)
{
    return !path.isEmpty() && path.endsWith(QLatin1String(kApplicationName));
}

void removeThrowAwayFolder(const QString& path)
{
    if (isThrowAwayFolder(path))
        QDir(path).removeRecursively();
}

QStringList galleryThemeKeys()
{
    return {QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("classic"), QStringLiteral("native"),
            QStringLiteral("silver")};
}

QStringList galleryFiles()
{
    QStringList files;
    for (const QString& key : galleryThemeKeys())
        for (const char* screen : {"main-", "payment-", "prefs-business-", "prefs-payments-"})
            files << QString::fromLatin1(screen) + key + QStringLiteral(".png");
    return files;
}

QStringList storeFiles()
{
    return {QStringLiteral("01-sale.png"), QStringLiteral("02-payment.png"), QStringLiteral("03-preferences.png"),
            QStringLiteral("04-sale-dark.png")};
}

Money halfDownToWholeHundred(Money total)
{
    if (total <= 0)
        return 0;
    const Money half = total / 2;
    return half - half % 10000;
}

ThemeKeys saveThemeKeys()
{
    QSettings s = themeStore();
    return {read(s, kThemeName), read(s, kThemeDark)};
}

bool restoreThemeKeys(const ThemeKeys& keys)
{
    QSettings s = themeStore();
    write(s, kThemeName, keys.name);
    write(s, kThemeDark, keys.darkMode);
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace UiSnapshotPlan
