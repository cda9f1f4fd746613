/*
 * Lays out plain text in fixed-width lines by counting grapheme clusters instead of UTF-16 units.
 * Wrapping, shortening and padding rest on charCount() and leftChars(), so they agree on what one
 * column is. wrapWords() does the main work: centred() and fitLines() feed it, and amountRow()
 * falls back on it for a long label. Columns turns its widths into rows and gives a text a line of
 * its own when it leaves no room.
 */
#include "output/receiptlayout.h"

#include "access/moneyformat.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace ReceiptLayout {

namespace {

constexpr QChar kGlue = QChar(0x00A0); // a space no line is broken at

// Shortest name room that still reads as a column.
constexpr int kMinNameRoom = 10;

// The space between an amount and its currency symbol made unbreakable.
QString glueAmounts(const QString& line)
{
    // The symbol becomes part of a pattern, so it is escaped: a bare "$" would match the end of
    // the text instead of the character.
    const QString symbol = QRegularExpression::escape(currencySymbolStore());
    if (symbol.isEmpty())
        return line;
    QString glued = line;
    // The lookarounds match the space alone, so the digit and the symbol beside it stay. With the
    // symbol in front, a space before a minus sign is glued too.
    if (moneyFormatStore().symbolAfter)
        glued.replace(QRegularExpression(QStringLiteral("(?<=\\d) (?=") + symbol + QLatin1Char(')')), kGlue);
    else
        glued.replace(QRegularExpression(QStringLiteral("(?<=") + symbol + QStringLiteral(") (?=[-\\d])")), kGlue);
    return glued;
}

qsizetype leadingSpaces(const QString& line)
{
    qsizetype n = 0;
    while (n < line.size() && line.at(n) == QLatin1Char(' '))
        ++n;
    return n;
}

} // namespace

// Lengths and cuts count user-perceived characters, so a name is never cut
// inside a surrogate pair or between a letter and its accent.
qsizetype charCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString leftChars(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // A count beyond the end of the text stops here with the whole text kept.
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

QString padRight(const QString& text, int width)
{
    const qsizetype pad = width - charCount(text);
    return pad > 0 ? text + QString(pad, QLatin1Char(' ')) : text;
}

QString centerText(const QString& text, int width)
{
    // The halving rounds down and nothing is added behind: 3 characters in 10 columns get 3 spaces
    // in front.
    const qsizetype pad = (width - charCount(text)) / 2;
    return QString(qMax<qsizetype>(pad, 0), QLatin1Char(' ')) + text;
}

QString oneLine(const QString& text)
{
    QString line;
    line.reserve(text.size());
    // A run of breaks gives one space, so "\r\n" does not become two.
    bool lastWasBreak = false;
    for (const QChar c : text) {
        const bool isBreak = c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
        if (!isBreak)
            line += c;
        else if (!lastWasBreak)
            line += QLatin1Char(' ');
        lastWasBreak = isBreak;
    }
    return line;
}

QString shorten(const QString& text, int width)
{
    if (charCount(text) <= width)
        return text;
    // Three columns or fewer leave no room for text before the dots, so the text is only cut. At
    // width 7 "Espresso" becomes "Espr...".
    if (width <= 3)
        return leftChars(text, qMax(width, 0));
    return leftChars(text, width - 3) + QStringLiteral("...");
}

QStringList wrapWords(const QString& line, int width)
{
    if (charCount(line) <= width)
        return {line};
    qsizetype indent = leadingSpaces(line);
    // An indent of more than half the width is dropped: at width 20 an indent of 10 stays and one
    // of 11 goes.
    if (indent * 2 > width)
        indent = 0;
    const QString margin(indent, QLatin1Char(' '));
    const int room = qMax(1, width - int(indent));

    QStringList lines;
    QString current;
    const auto flush = [&] {
        // The glue has done its work once the line is settled and becomes an ordinary space again.
        if (!current.isEmpty())
            lines << margin + QString(current).replace(kGlue, QLatin1Char(' '));
        current.clear();
    };
    const QStringList words = glueAmounts(line.mid(indent)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString word : words) {
        if (!current.isEmpty() && charCount(current) + 1 + charCount(word) > room)
            flush();
        // With room for 10, a word of 23 characters gives two full lines, and its last 3
        // characters begin the next one.
        while (charCount(word) > room) {
            flush();
            current = leftChars(word, room);
            word = word.mid(current.size());
            flush();
        }
        if (word.isEmpty())
            continue;
        current = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
    }
    flush();
    // A line of spaces wider than the paper holds no words, yet still gives one empty line.
    return lines.isEmpty() ? QStringList{QString()} : lines;
}

QStringList centred(const QString& text, int width)
{
    QStringList lines;
    for (const QString& piece : wrapWords(oneLine(text), width))
        lines << centerText(piece, width);
    return lines;
}

QString fitLines(const QString& text, int width)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines << wrapWords(line, width);
    return lines.join(QLatin1Char('\n'));
}

QStringList Columns::itemRow(const QString& name, const QString& quantityText, const QString& amountText,
                             const QString& suffix) const
{
    const int room = nameRoom();
    const QString cells = padRight(quantityText, quantity) + padRight(amountText, amount) + suffix;
    if (room >= kMinNameRoom)
        return {padRight(shorten(name, room), room) + cells};
    // A narrow room still holds a short name with a space after it.
    if (charCount(name) < room)
        return {padRight(name, room) + cells};
    // The room is negative when the cells alone pass the width, hence the lower limit of 0.
    return {shorten(name, width), QString(qMax(room, 0), QLatin1Char(' ')) + cells};
}

QStringList Columns::amountRow(const QString& label, const QString& amountText) const
{
    // An amount wider than its column takes the space from the label instead of running over the
    // edge.
    const int labelRoom = width - qMax(amount, int(charCount(amountText)));
    // At least one space stays between the label and its amount.
    if (charCount(label) < labelRoom)
        return {padRight(label, labelRoom) + amountText};
    QStringList lines = wrapWords(label, width);
    lines << QString(qMax(labelRoom, 0), QLatin1Char(' ')) + amountText;
    return lines;
}

} // namespace ReceiptLayout
