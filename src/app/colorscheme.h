#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

// The five looks of the till. Stored as a plain integer in the per-till settings.
enum class AppTheme : int {
    Light = 0,
    Dark = 1,
    Classic = 2,
    Native = 3, // Light colours; the platform's own widget style and palette
    Silver = 4,
};

// The 33 named colours of one theme, each "#rrggbb" in lower case. The field
// order is fixed: other code reads members by position.
struct ColorScheme {
    QString bgPrimary;
    QString bgSecondary;
    QString text;
    QString textSecondary;
    QString border;
    QString inputBg;
    QString focus;
    QString accent;
    QString accentSecondary;
    QString accentTertiary;
    QString info;
    QString success;
    QString warning;
    QString error;
    QString accentFill;
    QString accentSecondaryFill;
    QString warningFill;
    QString errorFill;
    QString tertiaryFill;
    QString successBg;
    QString successBorder;
    QString warningBg;
    QString errorBg;
    QString errorBorder;
    QString infoBg;
    QString hover;
    QString active;
    QString disabledBg;
    QString disabledText;
    QString stockHealthy;
    QString stockLow;
    QString stockCritical;
    QString stockOut;
};

// Every field of a scheme as (field name, colour), in field order.
QList<QPair<QString, QString>> colorSchemeEntries(const ColorScheme& scheme);

ColorScheme getSilverColorScheme();
ColorScheme getClassicColorScheme();

// The colour table of a theme: Light also serves Native, and any value that is
// no known theme gets the Light table as well.
ColorScheme colorSchemeFor(AppTheme theme);

// Whether a stored integer names one of the five themes.
bool isValidAppTheme(int value);

// The one process-wide record of this till's theme and its colours.
// Readers take ThemeManager::instance()->scheme() at the moment they paint.
class ThemeManager : public QObject {
    Q_OBJECT
public:
    // The shared manager, built on first use from the per-till settings.
    static ThemeManager* instance();

    // Reads the stored theme; writes nothing. Use instance() in the program;
    // separate objects exist only for checks of the start-up rule.
    ThemeManager();

    AppTheme theme() const { return m_theme; }
    const ColorScheme& scheme() const { return m_scheme; }

    // Switches, stores and announces the theme; the same theme again does nothing.
    void setTheme(AppTheme theme);

signals:
    void themeChanged(bool dark);

private:
    AppTheme m_theme = AppTheme::Light;
    ColorScheme m_scheme;
};
