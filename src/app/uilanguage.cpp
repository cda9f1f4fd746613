/*
 * Keeps the language choice in QSettings under one key and maps a code to its translation
 * resource. load() does not check the stored code, so isCarried() is the test to run before
 * relying on it.
 */
#include "app/uilanguage.h"

#include <QSettings>

namespace {

const char kLanguageKey[] = "ui/language";

QSettings tillSettings()
{
    // QSettings cannot be copied; returning the temporary directly builds it in the caller.
    return QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
}

} // namespace

namespace UiLanguage {

QList<Entry> available()
{
    return {
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
    };
}

QString load()
{
    return tillSettings().value(QLatin1String(kLanguageKey), QStringLiteral("en")).toString();
}

void save(const QString& code)
{
    QSettings settings = tillSettings();
    settings.setValue(QLatin1String(kLanguageKey), code);
}

bool isCarried(const QString& code)
{
    // "FR" or "fr_FR" does not match "fr".
    for (const Entry& entry : available()) {
        if (entry.code == code)
            return true;
    }
    return false;
}

QString translationResource(const QString& code)
{
    return QStringLiteral(":/i18n/quorvanepos_%1.qm").arg(code);
}

} // namespace UiLanguage
