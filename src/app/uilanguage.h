#pragma once

#include <QList>
#include <QString>

// The display language of this till. It is a per-till choice kept in the
// platform's per-user settings store (not in the shop database), and it
// takes effect at the next start of the program.
namespace UiLanguage {

struct Entry
{
    QString code; // two-letter language code
    QString name; // the language's own name
};

// The languages the program offers, always in the same order.
QList<Entry> available();

// The saved code as stored, "en" when none is saved.
QString load();

// Stores the code for the next start; the running program is not changed.
void save(const QString& code);

// True when the code names one of the offered languages (exact match).
bool isCarried(const QString& code);

// The resource holding the compiled translation for a language code.
QString translationResource(const QString& code);

} // namespace UiLanguage
