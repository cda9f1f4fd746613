#include "app/moneyspinbox.h"

#include "access/moneyformat.h"

#include <QDialog>
#include <QFocusEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLocale>
#include <QRegularExpression>

namespace {

bool isMark(QChar c, const MoneyFormat& format)
{
    return c == QLatin1Char('.') || c == QLatin1Char(',') || (!format.groupSeparator.isNull() && c == format.groupSeparator);
}

// Without the shop's decimal mark, the last mark is the decimal mark when it
// cannot be a group mark: more than three digits stand before it in their
// group ("1500.5" in a comma-decimal shop), or one or two digits end the
// number after it ("1,5") where the shop shows decimals. Returns its index, or -1.
qsizetype markReadAsDecimal(const QString& body, const MoneyFormat& format)
{
    if (body.contains(format.decimalPoint))
        return -1;
    qsizetype last = -1;
    for (qsizetype i = body.size() - 1; i >= 0; --i) {
        if (isMark(body.at(i), format)) {
            last = i;
            break;
        }
    }
    if (last < 0)
        return -1;
    qsizetype before = 0;
    for (qsizetype i = last - 1; i >= 0 && !isMark(body.at(i), format); --i)
        before += body.at(i).isDigit() ? 1 : 0;
    const qsizetype after = body.size() - last - 1;
    const bool endsInCents = format.decimals > 0 && (after == 1 || after == 2);
    return before > 3 || endsInCents ? last : -1;
}

} // namespace

QString plainShopNumber(const QString& text)
{
    QString body = text;
    body.remove(QRegularExpression(QStringLiteral("\\s")));
    const MoneyFormat& format = moneyFormatStore();
    const qsizetype decimalAt = markReadAsDecimal(body, format);
    QString plain;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (i == decimalAt || c == format.decimalPoint)
            plain += QLatin1Char('.');
        else if (!format.groupSeparator.isNull() && c == format.groupSeparator)
            continue;
        else
            plain += c;
    }
    return plain;
}

MoneySpinBox::MoneySpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    // Hundredths behind the field; the shop's decimals are only how it reads.
    setDecimals(2);
}

// A field the cursor lands in as its form opens, or by a shortcut or by
// code, is typed over as after Tab: otherwise the digits go in front of
// the 0.00 it shows ("1932.20" read as 193,220.00). A click keeps its
// cursor, and coming back to the window keeps what was being typed.
void MoneySpinBox::focusInEvent(QFocusEvent* event)
{
    QDoubleSpinBox::focusInEvent(event);
    const bool firstFocus = !m_focusedBefore;
    m_focusedBefore = true;
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
        if (firstFocus)
            selectAll();
        break;
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        selectAll();
        break;
    default:
        break;
    }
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
    body = body.trimmed();
    // An amount copied from a money text carries the symbol.
    const QString& symbol = currencySymbolStore();
    if (body.startsWith(symbol))
        body.remove(0, symbol.size());
    else if (body.endsWith(symbol))
        body.chop(symbol.size());
    return plainShopNumber(body);
}

double MoneySpinBox::valueFromText(const QString& text) const
{
    // The field's own text of its amount reads back as that amount, even
    // where the shop shows fewer decimals than the hundredths it holds.
    if (text == prefix() + textFromValue(value()) + suffix() || text == textFromValue(value()))
        return value();
    return QLocale::c().toDouble(plainNumber(text));
}

QValidator::State MoneySpinBox::validate(QString& input, int&) const
{
    const QString plain = plainNumber(input);
    if (plain.isEmpty() || plain == QLatin1String("."))
        return QValidator::Intermediate;
    // Up to the shop's decimals are typed; a third one is only ever the 0
    // the field itself writes, the amount being whole hundredths.
    const int shown = moneyFormatStore().decimals;
    const QString fraction = shown >= 3 ? QStringLiteral("(\\.(\\d{0,2}|\\d\\d0))?")
                             : shown > 0 ? QStringLiteral("(\\.\\d{0,%1})?").arg(shown)
                                         : QString();
    const QRegularExpression number(QStringLiteral("^\\d*%1$").arg(fraction));
    if (!number.match(plain).hasMatch())
        return QValidator::Invalid;
    const double amount = QLocale::c().toDouble(plain);
    if (amount > maximum())
        return QValidator::Invalid;
    return amount < minimum() ? QValidator::Intermediate : QValidator::Acceptable;
}

void MoneySpinBox::fixup(QString& input) const
{
    const QString plain = plainNumber(input);
    bool ok = false;
    const double amount = QLocale::c().toDouble(plain, &ok);
    input = prefix() + textFromValue(ok ? qBound(minimum(), amount, maximum()) : minimum()) + suffix();
}

bool askMoneyAmount(QWidget* parent, const QString& title, const QString& label, double maximum, double& amount)
{
    QDialog box(parent);
    box.setWindowTitle(title);
    auto* form = new QFormLayout(&box);
    auto* field = new MoneySpinBox;
    field->setObjectName(QStringLiteral("amountField"));
    field->setPrefix(currencySymbolStore() + QLatin1Char(' '));
    field->setRange(0.0, maximum);
    field->setValue(0.0);
    form->addRow(label, field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    form->addRow(buttons);
    field->setFocus();
    field->selectAll();
    if (box.exec() != QDialog::Accepted)
        return false;
    field->interpretText();
    amount = field->value();
    return true;
}
