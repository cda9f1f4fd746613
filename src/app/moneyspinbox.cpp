#include "app/moneyspinbox.h"

#include "access/moneyformat.h"

#include <QDialog>
#include <QFocusEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QToolTip>

#include <algorithm>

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

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A shop whose numbers hold no comma (no grouping, or grouping by another
// mark, and a decimal point): a comma in an amount there comes from
// elsewhere, as a decimal mark ("1,5") or a group mark ("1,500").
bool commaIsForeign(const MoneyFormat& format)
{
    return format.decimalPoint == QLatin1Char('.') && format.groupSeparator != QLatin1Char(',');
}

// A number that ends in such a comma may still become either.
bool endsInForeignComma(const QString& number, const MoneyFormat& format)
{
    return commaIsForeign(format) && number.endsWith(QLatin1Char(','));
}

// Units grouped by commas as most money texts group them: one to three
// digits, then runs of exactly three ("1,500", "1,234,567").
bool commasGroup(const QString& units)
{
    const QStringList groups = units.split(QLatin1Char(','));
    if (groups.size() < 2)
        return false;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString& group = groups.at(i);
        if (!std::all_of(group.begin(), group.end(), isAsciiDigit))
            return false;
        if (i == 0 ? group.isEmpty() || group.size() > 3 : group.size() != 3)
            return false;
    }
    return true;
}

// A shop whose numbers hold no comma still means 1500 by an amount copied
// from elsewhere as "1,500.00": commas that group the units as above are
// taken out.
QString withoutCopiedGrouping(const QString& plain)
{
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    const QString units = point < 0 ? plain : plain.left(point);
    if (!commasGroup(units))
        return plain;
    QString out = units;
    out.remove(QLatin1Char(','));
    return point < 0 ? out : out + plain.mid(point);
}

// The last text taken and the one refused differ by more than one character
// when a paste or an insert was refused, by one when a key was.
bool severalCharactersInserted(const QString& taken, const QString& refused)
{
    const qsizetype shorter = std::min(taken.size(), refused.size());
    qsizetype front = 0;
    while (front < shorter && taken.at(front) == refused.at(front))
        ++front;
    qsizetype back = 0;
    while (back < shorter - front && taken.at(taken.size() - 1 - back) == refused.at(refused.size() - 1 - back))
        ++back;
    return refused.size() - front - back > 1;
}

// The number of an amount copied from a money text: blanks around it and
// the currency symbol in front of it or after it taken off.
QString withoutSymbol(const QString& text)
{
    QString body = text.trimmed();
    const QString& symbol = currencySymbolStore();
    if (body.startsWith(symbol))
        body.remove(0, symbol.size());
    else if (body.endsWith(symbol))
        body.chop(symbol.size());
    return body.trimmed();
}

// A mark that groups digits in the shop's numbers: its group mark (any
// blank where that is a blank), or a comma where the shop writes none.
bool groupsDigits(QChar c, const MoneyFormat& format)
{
    return (!format.groupSeparator.isNull() && c == format.groupSeparator)
           || (format.groupSeparator.isSpace() && c.isSpace()) || (commaIsForeign(format) && c == QLatin1Char(','));
}

// Where the shop shows no decimals, a group mark with only one or two
// digits after it at the end groups nothing ("107,5" where the comma
// groups, or where the shop writes no comma): the units end there, and
// those digits are no part of them. Returns the index of that mark, or -1.
qsizetype unitsEndAtShortGroup(const QString& number, const MoneyFormat& format)
{
    if (format.decimals != 0 || (format.groupSeparator.isNull() && !commaIsForeign(format)))
        return -1;
    qsizetype mark = number.size() - 1;
    while (mark >= 0 && isAsciiDigit(number.at(mark)))
        --mark;
    const qsizetype digits = number.size() - 1 - mark;
    if (mark < 0 || digits < 1 || digits > 2)
        return -1;
    return groupsDigits(number.at(mark), format) ? mark : -1;
}

// "0,500" groups nothing: units of zeros before a full group are no
// thousands, so the text is no amount rather than five hundred.
bool zerosGroupedInFront(const QString& number, const MoneyFormat& format)
{
    static const QRegularExpression front(QStringLiteral("^0+(\\D)\\d{3}"));
    const QRegularExpressionMatch match = front.match(number);
    return match.hasMatch() && groupsDigits(match.captured(1).at(0), format);
}

// A number as it stands when its edit is finished: the units end at a
// short last group where the shop shows no decimals, and a comma left at
// the end where the shop writes none is dropped.
QString finishedNumber(QString number, const MoneyFormat& format)
{
    const qsizetype unitsEnd = unitsEndAtShortGroup(number, format);
    if (unitsEnd >= 0)
        number.truncate(unitsEnd);
    else if (endsInForeignComma(number, format))
        number.chop(1);
    return number;
}

// A plain number (group marks out, a point for the decimal mark) as the
// shop's amounts hold it: up to the shop's decimals; a third one is only
// ever the 0 the field itself writes, the amount being whole hundredths.
// Where the shop shows none, a decimal mark is taken and ends the units:
// only zeros follow it, so the digits after it never join the units.
QRegularExpression plainAmountPattern(int shown)
{
    const QString fraction = shown >= 3 ? QStringLiteral("(\\.(\\d{0,2}|\\d\\d0))?")
                             : shown > 0 ? QStringLiteral("(\\.\\d{0,%1})?").arg(shown)
                                         : QStringLiteral("(\\.0{0,2})?");
    return QRegularExpression(QStringLiteral("^\\d*%1$").arg(fraction));
}

constexpr int kRefusalShownMs = 6000;

} // namespace

QString plainShopNumber(const QString& text)
{
    QString body = text;
    // Blanks of every kind: a no-break or narrow blank groups as a plain one.
    body.removeIf([](QChar c) { return c.isSpace(); });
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
    if (commaIsForeign(format))
        return withoutCopiedGrouping(plain);
    return plain;
}

QString plainShopAmount(const QString& text)
{
    return plainShopNumber(withoutSymbol(text));
}

bool readShopAmount(const QString& text, double& amount)
{
    const QString number = withoutSymbol(text);
    if (zerosGroupedInFront(number, moneyFormatStore()))
        return false;
    const QString plain = plainShopNumber(finishedNumber(number, moneyFormatStore()));
    if (!plainAmountPattern(moneyFormatStore().decimals).match(plain).hasMatch())
        return false;
    bool ok = false;
    const double read = QLocale::c().toDouble(plain, &ok);
    if (ok)
        amount = read;
    return ok;
}

MoneySpinBox::MoneySpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    // Hundredths behind the field; the shop's decimals are only how it reads.
    setDecimals(2);
    connect(lineEdit(), &QLineEdit::inputRejected, this, &MoneySpinBox::onInputRejected);
}

void MoneySpinBox::onInputRejected()
{
    if (!severalCharactersInserted(m_lastTaken, m_lastRefused))
        return;
    const QString message = refusalOf(m_lastRefused);
    QToolTip::showText(mapToGlobal(QPoint(0, height())), message, this, rect(), kRefusalShownMs);
    emit pasteRefused(message);
}

QString MoneySpinBox::refusalOf(const QString& text) const
{
    const QString example = formatMoney(150000);
    const QString notAnAmount = tr("The pasted text is not an amount; amounts here are written like %1.").arg(example);
    QString body = text;
    if (!prefix().isEmpty() && body.startsWith(prefix()))
        body.remove(0, prefix().size());
    if (!suffix().isEmpty() && body.endsWith(suffix()))
        body.chop(suffix().size());
    body = body.trimmed();
    const bool negative = body.startsWith(QLatin1Char('-')) || body.startsWith(QChar(0x2212));
    if (negative)
        body.remove(0, 1);
    const QString plain = plainNumber(body);
    static const QRegularExpression number(QStringLiteral("^[0-9]*(\\.[0-9]*)?$"));
    if (plain.isEmpty() || plain == QLatin1String(".") || !number.match(plain).hasMatch())
        return notAnAmount;
    const double amount = QLocale::c().toDouble(plain);
    if (negative && amount > 0)
        return tr("The pasted amount is below zero; this field takes %1 to %2.")
            .arg(formatMoneyMajor(minimum()), formatMoneyMajor(maximum()));
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    QString fraction = point < 0 ? QString() : plain.mid(point + 1);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    const int shown = moneyFormatStore().decimals;
    if (shown == 0 && !fraction.isEmpty())
        return tr("The pasted amount has cents; amounts here are whole units, like %1.").arg(example);
    if (fraction.size() > 2)
        return tr("The pasted amount has more decimals than amounts here, written like %1.").arg(example);
    if (amount > maximum())
        return tr("The pasted amount is above the most this field takes (%1).").arg(formatMoneyMajor(maximum()));
    if (amount < minimum())
        return tr("The pasted amount is below the least this field takes (%1).").arg(formatMoneyMajor(minimum()));
    return notAnAmount;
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

QString MoneySpinBox::amountText(const QString& text) const
{
    QString body = text;
    if (!prefix().isEmpty() && body.startsWith(prefix()))
        body.remove(0, prefix().size());
    if (!suffix().isEmpty() && body.endsWith(suffix()))
        body.chop(suffix().size());
    // An amount copied from a money text carries the symbol.
    return withoutSymbol(body);
}

QString MoneySpinBox::plainNumber(const QString& text) const
{
    return plainShopNumber(amountText(text));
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
    const QValidator::State state = validateNumber(input);
    if (state == QValidator::Invalid)
        m_lastRefused = input;
    else
        m_lastTaken = input;
    return state;
}

QValidator::State MoneySpinBox::validateNumber(const QString& input) const
{
    const MoneyFormat& format = moneyFormatStore();
    const QString number = amountText(input);
    if (zerosGroupedInFront(number, format))
        return QValidator::Invalid;
    // "107,5" may still become "107,500" while it is typed, and "1," where
    // the shop writes no comma may still become "1,5" or "1,500": the text
    // before the mark must hold, and finished as it stands, fixup() ends
    // the units at the mark.
    qsizetype unitsEnd = unitsEndAtShortGroup(number, format);
    if (unitsEnd < 0 && endsInForeignComma(number, format))
        unitsEnd = number.size() - 1;
    if (unitsEnd >= 0)
        return plainNumberState(plainShopNumber(number.left(unitsEnd))) == QValidator::Invalid ? QValidator::Invalid
                                                                                             : QValidator::Intermediate;
    return plainNumberState(plainShopNumber(number));
}

QValidator::State MoneySpinBox::plainNumberState(const QString& plain) const
{
    if (plain.isEmpty() || plain == QLatin1String("."))
        return QValidator::Intermediate;
    if (!plainAmountPattern(moneyFormatStore().decimals).match(plain).hasMatch())
        return QValidator::Invalid;
    const double amount = QLocale::c().toDouble(plain);
    if (amount > maximum())
        return QValidator::Invalid;
    return amount < minimum() ? QValidator::Intermediate : QValidator::Acceptable;
}

void MoneySpinBox::fixup(QString& input) const
{
    const QString plain = plainShopNumber(finishedNumber(amountText(input), moneyFormatStore()));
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
