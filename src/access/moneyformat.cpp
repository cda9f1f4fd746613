#include "access/moneyformat.h"

#include "access/settingsmanager.h"

#include <algorithm>

namespace {

struct Separators
{
    QChar group;
    QChar decimal;
};

Separators separatorsFor(const QString& numberFormat)
{
    if (numberFormat == QLatin1String("us"))
        return {QLatin1Char(','), QLatin1Char('.')};
    if (numberFormat == QLatin1String("eu"))
        return {QLatin1Char('.'), QLatin1Char(',')};
    if (numberFormat == QLatin1String("space"))
        return {QChar(0x00A0), QLatin1Char(',')};
    if (numberFormat == QLatin1String("swiss"))
        return {QLatin1Char('\''), QLatin1Char('.')};
    return {QChar(0), QLatin1Char('.')};
}

// The magnitude is unsigned so that the most negative amount is exact.
QString formatMagnitude(quint64 magnitude, bool negative)
{
    const MoneyFormat& f = moneyFormatStore();
    quint64 units = magnitude / 100;
    const quint64 hundredths = magnitude % 100;
    QString fraction;
    if (f.decimals == 0) {
        if (hundredths >= 50)
            ++units;
    } else {
        fraction = QStringLiteral("%1").arg(hundredths, 2, 10, QLatin1Char('0'));
        if (f.decimals == 3)
            fraction += QLatin1Char('0');
    }

    QString digits = QString::number(units);
    if (!f.groupSeparator.isNull()) {
        for (qsizetype pos = digits.size() - 3; pos > 0; pos -= 3)
            digits.insert(pos, f.groupSeparator);
    }

    QString out = negative ? QStringLiteral("-") : QString();
    out += digits;
    if (f.decimals > 0)
        out += f.decimalPoint + fraction;
    return out;
}

quint64 magnitudeOf(Money amount)
{
    return amount < 0 ? quint64(0) - quint64(amount) : quint64(amount);
}

} // namespace

MoneyFormat& moneyFormatStore()
{
    static MoneyFormat format;
    return format;
}

QString& currencySymbolStore()
{
    static QString symbol = QStringLiteral("KSh");
    return symbol;
}

void applyMoneyFormat(const BusinessSettings& settings)
{
    const QString symbol = settings.currencySymbol.trimmed();
    currencySymbolStore() = symbol.isEmpty() ? QStringLiteral("KSh") : symbol;

    const Separators seps = separatorsFor(settings.numberFormat);
    MoneyFormat f;
    f.groupSeparator = seps.group;
    f.decimalPoint = seps.decimal;
    f.symbolAfter = settings.currencySymbolAfter;
    f.decimals = qBound(0, settings.currencyDecimals, 3);
    moneyFormatStore() = f;
}

QString formatMoneyNumber(Money amount)
{
    return formatMagnitude(magnitudeOf(amount), amount < 0);
}

QString formatMoney(Money amount)
{
    const QString& symbol = currencySymbolStore();
    if (moneyFormatStore().symbolAfter)
        return QStringLiteral("%1 %2").arg(formatMoneyNumber(amount), symbol);
    return QStringLiteral("%1%2 %3")
        .arg(amount < 0 ? QStringLiteral("-") : QString(), symbol,
             formatMagnitude(magnitudeOf(amount), false));
}

QString formatMoneyMajor(double amount)
{
    return formatMoneyNumber(moneyFromMajor(amount));
}

double readShopDecimal(const QString& text, bool* ok)
{
    const MoneyFormat& f = moneyFormatStore();
    QString plain = text.trimmed();
    // A group mark or blank, or an exponent ("1e3"), is no decimal a person
    // types: it must never read as a thousand.
    const bool grouped = std::any_of(plain.cbegin(), plain.cend(), [&f](QChar c) {
        return c.isSpace() || (!f.groupSeparator.isNull() && c == f.groupSeparator) || c == QLatin1Char('e')
               || c == QLatin1Char('E');
    });
    if (grouped) {
        if (ok)
            *ok = false;
        return 0.0;
    }
    plain.replace(f.decimalPoint, QLatin1Char('.'));
    return plain.toDouble(ok);
}
