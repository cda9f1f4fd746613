#include "app/moneyspinbox.h"

#include "access/moneyformat.h"

#include <QLocale>
#include <QRegularExpression>

MoneySpinBox::MoneySpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    setDecimals(moneyFormatStore().decimals);
}

QString MoneySpinBox::textFromValue(double value) const
{
    return formatMoneyMajor(value);
}

QString MoneySpinBox::plainNumber(const QString& text) const
{
    QString body = text;
    if (!prefix().isEmpty() && body.startsWith(prefix()))
        body.remove(0, prefix().size());
    if (!suffix().isEmpty() && body.endsWith(suffix()))
        body.chop(suffix().size());
    const MoneyFormat& format = moneyFormatStore();
    QString plain;
    for (const QChar c : body) {
        if (c.isSpace() || (!format.groupSeparator.isNull() && c == format.groupSeparator))
            continue;
        plain += c == format.decimalPoint ? QLatin1Char('.') : c;
    }
    return plain;
}

double MoneySpinBox::valueFromText(const QString& text) const
{
    return QLocale::c().toDouble(plainNumber(text));
}

QValidator::State MoneySpinBox::validate(QString& input, int&) const
{
    const QString plain = plainNumber(input);
    if (plain.isEmpty() || plain == QLatin1String("."))
        return QValidator::Intermediate;
    const QRegularExpression number(decimals() > 0 ? QStringLiteral("^\\d*(\\.\\d{0,%1})?$").arg(decimals())
                                                   : QStringLiteral("^\\d*$"));
    if (!number.match(plain).hasMatch())
        return QValidator::Invalid;
    const double value = QLocale::c().toDouble(plain);
    if (value > maximum())
        return QValidator::Invalid;
    return value < minimum() ? QValidator::Intermediate : QValidator::Acceptable;
}

void MoneySpinBox::fixup(QString& input) const
{
    const QString plain = plainNumber(input);
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    input = prefix() + textFromValue(ok ? qBound(minimum(), value, maximum()) : minimum()) + suffix();
}
