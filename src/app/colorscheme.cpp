/*
 * Turns a theme number into a set of colour strings and remembers the choice in QSettings. kFields
 * ties each ColorScheme member to a name, and the colour tables are bare string arrays in the same
 * order, so position alone decides which member a colour reaches. colorSchemeFor picks a table and
 * fromTable copies it into a fresh scheme. ThemeManager loads theme and scheme together when
 * built; a change updates both, stores the choice and only then emits the signal.
 */
#include "app/colorscheme.h"

#include <QSettings>

namespace {

using Field = QString ColorScheme::*;

struct NamedField {
    const char* name;
    Field field;
};

// Row order must match the colour tables: row 6 is focus, so kLight[6], "#1e7d34", becomes the
// focus colour. Swapping two rows here alone still compiles but swaps those colours in every
// theme.
constexpr NamedField kFields[] = {
    {"bgPrimary", &ColorScheme::bgPrimary},
    {"bgSecondary", &ColorScheme::bgSecondary},
    {"text", &ColorScheme::text},
    {"textSecondary", &ColorScheme::textSecondary},
    {"border", &ColorScheme::border},
    {"inputBg", &ColorScheme::inputBg},
    {"focus", &ColorScheme::focus},
    {"accent", &ColorScheme::accent},
    {"accentSecondary", &ColorScheme::accentSecondary},
    {"accentTertiary", &ColorScheme::accentTertiary},
    {"info", &ColorScheme::info},
    {"success", &ColorScheme::success},
    {"warning", &ColorScheme::warning},
    {"error", &ColorScheme::error},
    {"accentFill", &ColorScheme::accentFill},
    {"accentSecondaryFill", &ColorScheme::accentSecondaryFill},
    {"warningFill", &ColorScheme::warningFill},
    {"errorFill", &ColorScheme::errorFill},
    {"tertiaryFill", &ColorScheme::tertiaryFill},
    {"successBg", &ColorScheme::successBg},
    {"successBorder", &ColorScheme::successBorder},
    {"warningBg", &ColorScheme::warningBg},
    {"errorBg", &ColorScheme::errorBg},
    {"errorBorder", &ColorScheme::errorBorder},
    {"infoBg", &ColorScheme::infoBg},
    {"hover", &ColorScheme::hover},
    {"active", &ColorScheme::active},
    {"disabledBg", &ColorScheme::disabledBg},
    {"disabledText", &ColorScheme::disabledText},
    {"stockHealthy", &ColorScheme::stockHealthy},
    {"stockLow", &ColorScheme::stockLow},
    {"stockCritical", &ColorScheme::stockCritical},
    {"stockOut", &ColorScheme::stockOut},
};

constexpr int kFieldCount = int(sizeof(kFields) / sizeof(kFields[0]));
// Counts the rows of kFields, not the members of ColorScheme: a member without a row stays an
// empty string and is absent from colorSchemeEntries.
static_assert(kFieldCount == 33, "a scheme has 33 colours");

// Colours in field order.
using Table = const char* const[kFieldCount];

// A table with too many strings does not compile, but a short one does: its tail is null pointers,
// which fromLatin1 turns into empty strings.
ColorScheme fromTable(const Table& colours)
{
    ColorScheme scheme;
    for (int i = 0; i < kFieldCount; ++i)
        scheme.*(kFields[i].field) = QString::fromLatin1(colours[i]);
    return scheme;
}

constexpr Table kLight = {
    "#f5f5f5", "#ffffff", "#212121", "#6d6d6d", "#e0e0e0", "#ffffff", "#1e7d34", "#1e7d34",
    "#1f6fb4", "#8e44ad", "#1f6fb4", "#1e7d34", "#96660d", "#c0392b", "#1e7d34", "#1f6fb4",
    "#96660d", "#c0392b", "#8e44ad", "#e8f5e9", "#b6dfb9", "#fff4dc", "#fdecea", "#f5b7b1",
    "#e3f2fd", "#e8e8e8", "#d8d8d8", "#f0f0f0", "#a0a0a0", "#43705f", "#8a5f06", "#922b21",
    "#95a5a6",
};

constexpr Table kDark = {
    "#1e1e1e", "#252525", "#e0e0e0", "#a0a0a0", "#3d3d3d", "#2d2d2d", "#27ae60", "#27ae60",
    "#3498db", "#9b59b6", "#4aa3df", "#2ecc71", "#f39c12", "#f0564f", "#1e7d34", "#1f6fb4",
    "#96660d", "#c0392b", "#8e44ad", "#1d3a27", "#2f5d3a", "#3d331a", "#3d2222", "#5d3434",
    "#1e3a5f", "#3a3a3a", "#2f2f2f", "#333333", "#777777", "#3f7d6b", "#96660d", "#c0392b",
    "#6b6f76",
};

constexpr Table kClassic = {
    "#f0f0f0", "#f0f0f0", "#000000", "#404040", "#a0a0a0", "#ffffff", "#0078d7", "#1e7d34",
    "#005a9e", "#8e44ad", "#005a9e", "#1e7d34", "#8a5f06", "#c0392b", "#1e7d34", "#005a9e",
    "#96660d", "#c0392b", "#8e44ad", "#e8f5e9", "#b6dfb9", "#fff4dc", "#fdecea", "#f5b7b1",
    "#e5f1fb", "#e5f1fb", "#cce4f7", "#f0f0f0", "#6d6d6d", "#43705f", "#8a5f06", "#8b2a20",
    "#888888",
};

constexpr Table kSilver = {
    "#c9ced6", "#eef1f5", "#1a1d22", "#4a4f57", "#8a929e", "#ffffff", "#5b8fd9", "#1e5c33",
    "#2a5a8c", "#7d5ba6", "#2a5a8c", "#1e5c33", "#75500a", "#93291f", "#2e7d43", "#2f669f",
    "#96660d", "#c0392b", "#7d5ba6", "#dfeede", "#aecbab", "#f3e9d2", "#f3dad6", "#d9aaa3",
    "#dde7f3", "#dfe4ea", "#b9c0ca", "#d3d7dd", "#8b9099", "#3d7a66", "#8a5f06", "#9a4338",
    "#9aa1ab",
};

// storedTheme and setTheme share these names; changing one orphans the stored choice. They are
// built during static initialisation, so no other file's static initialiser may construct a
// ThemeManager.
const QString kSettingsOrganisation = QStringLiteral("QuorvanePOS");
const QString kSettingsApplication = QStringLiteral("MainWindow");
const QString kThemeNameKey = QStringLiteral("theme/name");
const QString kDarkModeKey = QStringLiteral("theme/darkMode");

// The number key wins whenever it is present, even out of range: a stored 7 gives Light although
// the dark flag is true. The flag counts only when the number is absent.
AppTheme storedTheme()
{
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    if (settings.contains(kThemeNameKey)) {
        // Text that is no number reads as 0, which is Light as well.
        const int value = settings.value(kThemeNameKey).toInt();
        return isValidAppTheme(value) ? AppTheme(value) : AppTheme::Light;
    }
    return settings.value(kDarkModeKey, false).toBool() ? AppTheme::Dark : AppTheme::Light;
}

} // namespace

QList<QPair<QString, QString>> colorSchemeEntries(const ColorScheme& scheme)
{
    QList<QPair<QString, QString>> entries;
    entries.reserve(kFieldCount);
    for (const NamedField& f : kFields)
        entries.append({QString::fromLatin1(f.name), scheme.*(f.field)});
    return entries;
}

ColorScheme getSilverColorScheme()
{
    return fromTable(kSilver);
}

ColorScheme getClassicColorScheme()
{
    return fromTable(kClassic);
}

ColorScheme colorSchemeFor(AppTheme theme)
{
    switch (theme) {
    case AppTheme::Classic:
        return getClassicColorScheme();
    case AppTheme::Silver:
        return getSilverColorScheme();
    case AppTheme::Dark:
        return fromTable(kDark);
    // Because of this default, a new theme without its own case still compiles and shows the Light
    // colours.
    default:
        return fromTable(kLight);
    }
}

bool isValidAppTheme(int value)
{
    // Relies on the enum running without gaps from Light to Silver. A theme numbered 5 would be
    // read back as Light until this upper bound moves.
    return value >= int(AppTheme::Light) && value <= int(AppTheme::Silver);
}

ThemeManager* ThemeManager::instance()
{
    // Built on the first call and destroyed at program exit, so callers must not delete it.
    static ThemeManager manager;
    return &manager;
}

// Members initialise in declaration order, so m_theme must stay declared before m_scheme, which is
// looked up from it.
ThemeManager::ThemeManager()
    : m_theme(storedTheme())
    , m_scheme(colorSchemeFor(m_theme))
{
}

void ThemeManager::setTheme(AppTheme theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    m_scheme = colorSchemeFor(theme);

    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    settings.setValue(kThemeNameKey, int(theme));
    settings.setValue(kDarkModeKey, theme == AppTheme::Dark);

    // Carries only dark or not: Light to Silver emits false. A slot that needs more can read
    // theme() and scheme(), which are already new here.
    emit themeChanged(theme == AppTheme::Dark);
}
