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

// A plain decimal such as a percentage, read with the shop's decimal mark
// and no group marks: "7,125" where the comma groups, or "1.500" where the
// point does, is no number. A point is read as a decimal point wherever it
// does not group. Blanks may only stand around the number; the words for
// infinity and not-a-number read as the plain number reading takes them;
// an exponent is no number.
double readShopDecimal(const QString& text, bool* ok);
