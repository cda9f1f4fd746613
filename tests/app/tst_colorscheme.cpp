/*
 * Checks the colour tables behind the themes and the ThemeManager that picks, stores and announces
 * a theme. The table tests flatten a scheme into ordered name and colour pairs with
 * colorSchemeEntries() and compare these with literal values or with another scheme. The manager
 * tests write the theme/name and theme/darkMode settings first and build a ThemeManager
 * afterwards, because it takes its starting theme from them. Settings are the state the tests
 * share, so they are cleared before every test.
 */
#include "app/colorscheme.h"

#include "support/testenv.h"

#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>

// Lets AppTheme travel through QVariant, which the data columns and QFETCH below rely on. The
// macro belongs at global scope, hence its place outside the namespace.
Q_DECLARE_METATYPE(AppTheme)

namespace {

// Returns a QSettings by value although the class cannot be copied; this works because the object
// is built directly in the caller. Used as a temporary, it is destroyed at the end of the
// statement, which also writes out pending changes.
QSettings tillSettings()
{
    return QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("MainWindow"));
}

// The settings as a comparable snapshot (key -> value).
QVariantMap settingsSnapshot()
{
    QSettings s(QStringLiteral("QuorvanePOS"), QStringLiteral("MainWindow"));
    QVariantMap map;
    // allKeys() includes keys inside groups, such as theme/name, so comparing two snapshots
    // reveals added, removed and changed entries alike.
    for (const QString& key : s.allKeys())
        map.insert(key, s.value(key));
    return map;
}

// Written out by hand: a theme added to the enum is not covered by the hex check until it is
// listed here.
const QList<AppTheme> kAllThemes = {AppTheme::Light, AppTheme::Dark, AppTheme::Classic, AppTheme::Native,
                                    AppTheme::Silver};

} // namespace

class TestColorScheme : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before each data row as well, so one row's stored theme cannot leak
    // into the next.
    void init() { TestEnv::clearSettings(); }

    void everyThemeHasThirtyThreeHexColours();
    void tableValues_data();
    void tableValues();
    void namedTableFunctionsMatchTheThemeTables();

    void startupTheme_data();
    void startupTheme();
    void setTheme_data();
    void setTheme();
    void sameThemeDoesNothing();
    void earlierCopyKeepsOldColours();
    void instanceIsShared();
};

void TestColorScheme::everyThemeHasThirtyThreeHexColours()
{
    // Anchored and lower case, so both a short form like #fff and an upper-case #F5F5F5 fail.
    const QRegularExpression hex(QStringLiteral("^#[0-9a-f]{6}$"));
    for (AppTheme theme : kAllThemes) {
        const auto entries = colorSchemeEntries(colorSchemeFor(theme));
        // The same number as the rows in tableValues_data(). A new colour field needs this count
        // and that table changed together.
        QCOMPARE(entries.size(), 33);
        for (const auto& [name, colour] : entries)
            QVERIFY2(hex.match(colour).hasMatch(), qPrintable(QString::number(int(theme)) + " " + name + " " + colour));
    }
}

void TestColorScheme::tableValues_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("light");
    QTest::addColumn<QString>("dark");
    QTest::addColumn<QString>("classic");
    QTest::addColumn<QString>("silver");

    // Columns are field name, Light, Dark, Classic and Silver. Native has no column because it is
    // expected to show Light's colours. Row order is part of the test, since it must match the
    // order of colorSchemeEntries().
    const char* rows[][5] = {
        {"bgPrimary", "#f5f5f5", "#1e1e1e", "#f0f0f0", "#c9ced6"},
        {"bgSecondary", "#ffffff", "#252525", "#f0f0f0", "#eef1f5"},
        {"text", "#212121", "#e0e0e0", "#000000", "#1a1d22"},
        {"textSecondary", "#6d6d6d", "#a0a0a0", "#404040", "#4a4f57"},
        {"border", "#e0e0e0", "#3d3d3d", "#a0a0a0", "#8a929e"},
        {"inputBg", "#ffffff", "#2d2d2d", "#ffffff", "#ffffff"},
        {"focus", "#1e7d34", "#27ae60", "#0078d7", "#5b8fd9"},
        {"accent", "#1e7d34", "#27ae60", "#1e7d34", "#1e5c33"},
        {"accentSecondary", "#1f6fb4", "#3498db", "#005a9e", "#2a5a8c"},
        {"accentTertiary", "#8e44ad", "#9b59b6", "#8e44ad", "#7d5ba6"},
        {"info", "#1f6fb4", "#4aa3df", "#005a9e", "#2a5a8c"},
        {"success", "#1e7d34", "#2ecc71", "#1e7d34", "#1e5c33"},
        {"warning", "#96660d", "#f39c12", "#8a5f06", "#75500a"},
        {"error", "#c0392b", "#f0564f", "#c0392b", "#93291f"},
        {"accentFill", "#1e7d34", "#1e7d34", "#1e7d34", "#2e7d43"},
        {"accentSecondaryFill", "#1f6fb4", "#1f6fb4", "#005a9e", "#2f669f"},
        {"warningFill", "#96660d", "#96660d", "#96660d", "#96660d"},
        {"errorFill", "#c0392b", "#c0392b", "#c0392b", "#c0392b"},
        {"tertiaryFill", "#8e44ad", "#8e44ad", "#8e44ad", "#7d5ba6"},
        {"successBg", "#e8f5e9", "#1d3a27", "#e8f5e9", "#dfeede"},
        {"successBorder", "#b6dfb9", "#2f5d3a", "#b6dfb9", "#aecbab"},
        {"warningBg", "#fff4dc", "#3d331a", "#fff4dc", "#f3e9d2"},
        {"errorBg", "#fdecea", "#3d2222", "#fdecea", "#f3dad6"},
        {"errorBorder", "#f5b7b1", "#5d3434", "#f5b7b1", "#d9aaa3"},
        {"infoBg", "#e3f2fd", "#1e3a5f", "#e5f1fb", "#dde7f3"},
        {"hover", "#e8e8e8", "#3a3a3a", "#e5f1fb", "#dfe4ea"},
        {"active", "#d8d8d8", "#2f2f2f", "#cce4f7", "#b9c0ca"},
        {"disabledBg", "#f0f0f0", "#333333", "#f0f0f0", "#d3d7dd"},
        {"disabledText", "#a0a0a0", "#777777", "#6d6d6d", "#8b9099"},
        {"stockHealthy", "#43705f", "#3f7d6b", "#43705f", "#3d7a66"},
        {"stockLow", "#8a5f06", "#96660d", "#8a5f06", "#8a5f06"},
        {"stockCritical", "#922b21", "#c0392b", "#8b2a20", "#9a4338"},
        {"stockOut", "#95a5a6", "#6b6f76", "#888888", "#9aa1ab"},
    };
    // Counts along with the rows, so bgPrimary is 0, bgSecondary 1 and stockOut 32.
    int position = 0;
    for (const auto& r : rows) {
        QTest::newRow(r[0]) << position++ << QString::fromLatin1(r[1]) << QString::fromLatin1(r[2])
                            << QString::fromLatin1(r[3]) << QString::fromLatin1(r[4]);
    }
}

void TestColorScheme::tableValues()
{
    QFETCH(int, position);
    QFETCH(QString, light);
    QFETCH(QString, dark);
    QFETCH(QString, classic);
    QFETCH(QString, silver);

    // The row's tag doubles as the expected field name. For bgSecondary, entry 1 must carry that
    // name, with #ffffff in Light and #252525 in Dark.
    const QString field = QString::fromLatin1(QTest::currentDataTag());
    const QList<QPair<AppTheme, QString>> expected = {
        {AppTheme::Light, light}, {AppTheme::Dark, dark},     {AppTheme::Classic, classic},
        {AppTheme::Native, light}, {AppTheme::Silver, silver},
    };
    for (const auto& [theme, colour] : expected) {
        const auto entries = colorSchemeEntries(colorSchemeFor(theme));
        QCOMPARE(entries.at(position).first, field);
        QCOMPARE(entries.at(position).second, colour);
    }
}

void TestColorScheme::namedTableFunctionsMatchTheThemeTables()
{
    QCOMPARE(colorSchemeEntries(getSilverColorScheme()), colorSchemeEntries(colorSchemeFor(AppTheme::Silver)));
    QCOMPARE(colorSchemeEntries(getClassicColorScheme()), colorSchemeEntries(colorSchemeFor(AppTheme::Classic)));
    // A value that is no theme falls back to the Light table.
    QCOMPARE(colorSchemeEntries(colorSchemeFor(AppTheme(9))), colorSchemeEntries(colorSchemeFor(AppTheme::Light)));
}

void TestColorScheme::startupTheme_data()
{
    QTest::addColumn<QVariant>("name");     // invalid: key absent
    QTest::addColumn<QVariant>("darkMode"); // invalid: key absent
    QTest::addColumn<AppTheme>("expected");

    // An invalid QVariant marks a key that startupTheme() leaves unwritten, which differs from
    // storing false or 0.
    const QVariant absent;
    QTest::newRow("nothing stored") << absent << absent << AppTheme::Light;
    QTest::newRow("silver") << QVariant(4) << absent << AppTheme::Silver;
    QTest::newRow("classic") << QVariant(2) << absent << AppTheme::Classic;
    QTest::newRow("native") << QVariant(3) << absent << AppTheme::Native;
    // Silver is 4, so 5 is the first number past the known themes.
    QTest::newRow("five") << QVariant(5) << absent << AppTheme::Light;
    QTest::newRow("negative") << QVariant(-1) << absent << AppTheme::Light;
    QTest::newRow("no number") << QVariant(QStringLiteral("purple")) << absent << AppTheme::Light;
    QTest::newRow("dark mode only") << absent << QVariant(true) << AppTheme::Dark;
    QTest::newRow("dark mode off") << absent << QVariant(false) << AppTheme::Light;
    QTest::newRow("name wins over dark mode") << QVariant(0) << QVariant(true) << AppTheme::Light;
    // The presence of theme/name decides, not its validity: 7 is no theme, yet dark mode is still
    // ignored and the result is Light.
    QTest::newRow("bad name ignores dark mode") << QVariant(7) << QVariant(true) << AppTheme::Light;
}

void TestColorScheme::startupTheme()
{
    QFETCH(QVariant, name);
    QFETCH(QVariant, darkMode);
    QFETCH(AppTheme, expected);
    {
        // The inner scope destroys this writer, and so saves its values, before the manager reads
        // them.
        QSettings s = tillSettings();
        if (name.isValid())
            s.setValue(QStringLiteral("theme/name"), name);
        if (darkMode.isValid())
            s.setValue(QStringLiteral("theme/darkMode"), darkMode);
    }
    // Taken after the keys are stored, so the final comparison shows that starting up writes
    // nothing back. In the row "five", the stored 5 stays 5 even though Light is in use.
    const QVariantMap before = settingsSnapshot();

    ThemeManager manager;
    QCOMPARE(manager.theme(), expected);
    QCOMPARE(colorSchemeEntries(manager.scheme()), colorSchemeEntries(colorSchemeFor(expected)));
    QCOMPARE(settingsSnapshot(), before);
}

void TestColorScheme::setTheme_data()
{
    QTest::addColumn<AppTheme>("from");
    QTest::addColumn<AppTheme>("to");
    QTest::addColumn<bool>("dark");

    QTest::newRow("light to native") << AppTheme::Light << AppTheme::Native << false;
    QTest::newRow("dark to light") << AppTheme::Dark << AppTheme::Light << false;
    QTest::newRow("silver to dark") << AppTheme::Silver << AppTheme::Dark << true;
    QTest::newRow("light to classic") << AppTheme::Light << AppTheme::Classic << false;
    QTest::newRow("classic to silver") << AppTheme::Classic << AppTheme::Silver << false;
}

void TestColorScheme::setTheme()
{
    QFETCH(AppTheme, from);
    QFETCH(AppTheme, to);
    QFETCH(bool, dark);

    tillSettings().setValue(QStringLiteral("theme/name"), int(from));
    ThemeManager manager;
    QCOMPARE(manager.theme(), from);

    // Attached after construction and before the change, so the count covers setTheme() alone.
    QSignalSpy spy(&manager, &ThemeManager::themeChanged);
    manager.setTheme(to);
    QCOMPARE(spy.count(), 1);
    // The signal carries a dark flag, not the theme; it is true for Dark and false for the other
    // targets in the table.
    QCOMPARE(spy.at(0).at(0).toBool(), dark);
    QCOMPARE(manager.theme(), to);
    QCOMPARE(colorSchemeEntries(manager.scheme()), colorSchemeEntries(colorSchemeFor(to)));

    QSettings s = tillSettings();
    QCOMPARE(s.value(QStringLiteral("theme/name")).toInt(), int(to));
    // The older key is kept in step with the name: going from Silver to Dark stores true, from
    // Dark to Light false.
    QCOMPARE(s.value(QStringLiteral("theme/darkMode")).toBool(), dark);

    // A fresh start reads the choice back.
    ThemeManager restarted;
    QCOMPARE(restarted.theme(), to);
}

void TestColorScheme::sameThemeDoesNothing()
{
    // Dark is reached through the dark mode key alone, leaving theme/name absent. That makes a
    // needless save visible at the end, where the name key must still be missing.
    tillSettings().setValue(QStringLiteral("theme/darkMode"), true);
    ThemeManager manager;
    QCOMPARE(manager.theme(), AppTheme::Dark);

    QSignalSpy spy(&manager, &ThemeManager::themeChanged);
    manager.setTheme(AppTheme::Dark);
    QCOMPARE(spy.count(), 0);
    QVERIFY(!tillSettings().contains(QStringLiteral("theme/name")));
}

void TestColorScheme::earlierCopyKeepsOldColours()
{
    ThemeManager manager;
    // A copy by value. Were this a reference into the manager, the check after the switch could
    // see Dark's #1e1e1e instead.
    const ColorScheme before = manager.scheme();
    QCOMPARE(before.bgPrimary, QStringLiteral("#f5f5f5"));

    manager.setTheme(AppTheme::Dark);
    QCOMPARE(before.bgPrimary, QStringLiteral("#f5f5f5"));
    QCOMPARE(manager.scheme().bgPrimary, QStringLiteral("#1e1e1e"));
}

void TestColorScheme::instanceIsShared()
{
    ThemeManager* first = ThemeManager::instance();
    QVERIFY(first);
    QCOMPARE(ThemeManager::instance(), first);

    QSignalSpy spy(first, &ThemeManager::themeChanged);
    // The shared manager may already exist with any theme, and setting the current one emits
    // nothing. Choosing Silver when it is on Classic, and Classic otherwise, guarantees a real
    // change and hence one signal.
    const AppTheme other = first->theme() == AppTheme::Classic ? AppTheme::Silver : AppTheme::Classic;
    first->setTheme(other);
    QCOMPARE(ThemeManager::instance()->theme(), other);
    QCOMPARE(spy.count(), 1);
}

// The test class is declared in a .cpp file with Q_OBJECT, so its moc file has to be included
// below for the slots to be found.
QUORVANE_TEST_MAIN(TestColorScheme)
#include "tst_colorscheme.moc"
