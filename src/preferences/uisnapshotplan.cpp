/*
 * Moves a run's data and settings into a private temporary folder and puts back what the run
 * changed. Sandbox redirects an environment variable and the QSettings paths for as long as it
 * lives, then checks that the locations really followed. saveThemeKeys and restoreThemeKeys
 * bracket the run from outside: the first reads the theme keys before the redirection, the second
 * writes them once it has ended. The file lists and the amount helper are pure functions.
 */
#include "preferences/uisnapshotplan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kThemeName = QStringLiteral("theme/name");
const QString kThemeDark = QStringLiteral("theme/darkMode");

QSettings themeStore()
{
    return QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("MainWindow"));
}

// An absent key gives nullopt rather than an invalid QVariant, so restoring can tell "remove it"
// from "write this value".
std::optional<QVariant> read(QSettings& s, const QString& key)
{
    if (!s.contains(key))
        return std::nullopt;
    return s.value(key);
}

// Touches the store only where it differs, so putting back what is there
// writes nothing.
void write(QSettings& s, const QString& key, const std::optional<QVariant>& value)
{
    if (value && (!s.contains(key) || s.value(key) != *value))
        s.setValue(key, *value);
    else if (!value && s.contains(key))
        s.remove(key);
}

} // namespace

namespace UiSnapshotPlan {

namespace {

// Where per-user settings files live now (QSettings has no getter).
QString currentSettingsPath()
{
    const QSettings probe(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("QuorvanePOS"),
                          QStringLiteral("probe"));
    // The probe is <base>/QuorvanePOS/probe.ini, so going up two levels gives the base folder that
    // setPath expects.
    return QFileInfo(QFileInfo(probe.fileName()).absolutePath()).absolutePath();
}

// QSettings::setPath affects only objects created afterwards; a store that is already open keeps
// its old file.
void pointSettingsAt(const QString& path)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

bool inside(const QString& path, const QString& folder)
{
    // The added slash keeps /tmp/ab from counting as inside /tmp/a; the folder itself does not
    // count either.
    return !path.isEmpty() && QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
}

} // namespace

Sandbox::Sandbox()
{
    if (!m_dir.isValid())
        return;
    // Remembered apart from the value, because qgetenv returns an empty array both for an unset
    // variable and for an empty one.
    m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    m_dataHome = qgetenv("XDG_DATA_HOME");
    m_settingsPath = currentSettingsPath();
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    pointSettingsAt(m_dir.filePath(QStringLiteral("settings")));
    const QSettings tillStore(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
    // Some platforms ignore the variable or the native-format path, so the resulting locations are
    // checked instead of assumed.
    m_ready = inside(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), m_dir.path())
              && inside(tillStore.fileName(), m_dir.path());
}

Sandbox::~Sandbox()
{
    if (!m_dir.isValid())
        return;
    // This body runs before m_dir is destroyed, so the paths lead away from the folder before it
    // is deleted.
    pointSettingsAt(m_settingsPath);
    if (m_hadDataHome)
        qputenv("XDG_DATA_HOME", m_dataHome);
    else
        qunsetenv("XDG_DATA_HOME");
}

QString Sandbox::dataFolder() const
{
    // The location contains the application name, so the answer depends on the name set at the
    // time of the call.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QStringList galleryThemeKeys()
{
    // makeGallery casts a position in this list to AppTheme, so the order has to follow that enum.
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
    // A total of 150000 gives half 75000 and returns 70000; a total below 20000 returns 0.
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
    // Flushes the changes now, so that status() also covers the writing of the file.
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace UiSnapshotPlan
