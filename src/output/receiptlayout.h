#pragma once

#include <QString>
#include <QStringList>

// Fixed-width text for a receipt roll: every line fits the paper, counted in
// user-perceived characters (what the printer prints one column for).
namespace ReceiptLayout {

qsizetype charCount(const QString& text);
QString leftChars(const QString& text, qsizetype count);
QString padRight(const QString& text, int width);
QString centerText(const QString& text, int width);

// A text from outside (a name, a reason) on one line: line breaks, tabs and
// other control characters become one space.
QString oneLine(const QString& text);

// The text itself when it fits, else its start followed by "...".
QString shorten(const QString& text, int width);

// Breaks a line at spaces into lines of at most width characters. An amount
// is never split from its currency symbol; a word wider than the paper is
// cut. Continuation lines keep the line's indent.
QStringList wrapWords(const QString& line, int width);

// Each piece of the wrapped text centred on the paper.
QStringList centred(const QString& text, int width);

// The text with every line that passes the width wrapped.
QString fitLines(const QString& text, int width);

// The columns of an item row and of a label-and-amount row. The amount
// column is as wide as the widest amount, and the name column gives way.
struct Columns
{
    int width = 42;
    int quantity = 6;
    int amount = 12;
    int letter = 0; // 2 when each item ends with its rate letter

    // Room for the name in front of the quantity.
    int nameRoom() const { return width - quantity - amount - letter; }

    // Name, quantity, amount and suffix on one line; a name that leaves no
    // room for the rest goes on a line of its own above them.
    QStringList itemRow(const QString& name, const QString& quantity, const QString& amount,
                        const QString& suffix = QString()) const;

    // The label, then the amount in the amount column; a label that leaves
    // no space before the amount goes on its own line(s), the amount below.
    QStringList amountRow(const QString& label, const QString& amountText) const;
};

} // namespace ReceiptLayout
