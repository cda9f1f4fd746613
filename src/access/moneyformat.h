#pragma once

#include "data/money.h"

#include <QChar>
#include <QString>

struct BusinessSettings;

// How amounts are written: one process-wide format, replaced as a whole by
// applyMoneyFormat() whenever the business settings change.
struct MoneyFormat
{
    int decimals = 2;                 // 0, 2 or 3 shown; amounts are always hundredths
    QChar decimalPoint = QLatin1Char('.');
    QChar groupSeparator = QChar(0);  // code 0: no grouping
    bool symbolAfter = false;
};

MoneyFormat& moneyFormatStore();
QString& currencySymbolStore();

void applyMoneyFormat(const BusinessSettings& settings);

// "KSh 1,234.50", "-KSh 0.05" or, with the symbol after, "-12.50 KSh".
QString formatMoney(Money amount);
// The signed number alone, grouped and with the chosen decimals.
QString formatMoneyNumber(Money amount);
// The same from an amount in major units (rounded half away from zero).
QString formatMoneyMajor(double amount);
