#pragma once

#include <QList>
#include <QString>

struct TaxClass
{
    QString name;
    int rateBp = 0; // basis points: 1600 is 16 %
};

// Built-in defaults for one country, which the preferences copy into the
// business settings when the user asks for them.
struct CountryPack
{
    QString code;
    QString name;
    QString currencySymbol;
    QString currencyCode;
    int currencyDecimals = 2;
    QString numberFormat;
    bool currencySymbolAfter = false;
    bool taxEnabled = false;
    QString taxLabel;
    bool taxInclusive = false;
    int defaultRateBp = 0;
    QList<TaxClass> taxClasses; // standard first
    QString taxIdLabel;
    QString paymentsNote;
    QString accountingNote;
};

// Kenya, then the United Kingdom; built once, kept for the process.
const QList<CountryPack>& countryPacks();

// The pack whose code matches ignoring case, or null.
const CountryPack* findCountryPack(const QString& code);
