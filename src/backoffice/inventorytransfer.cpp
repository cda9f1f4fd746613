#include "backoffice/inventorytransfer.h"

#include "access/moneyformat.h"
#include "backoffice/inventorygrid.h"
#include "data/csvwriter.h"
#include "data/database.h"
#include "data/sqlitehandle.h"
#include "data/sqlstatement.h"
#include "data/writetransaction.h"
#include "output/pdffile.h"
#include "selling/inventorymanager.h"

#include <QFileInfo>
#include <QPrinter>
#include <QSqlError>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kMoneyLimit = 9.2e18; // hundredths

// One record of an RFC 4180 file and the lines it spans.
struct Record
{
    int line = 0;
    int lastLine = 0;
    QStringList fields;
    QString raw;
    bool unclosedQuote = false; // a quote opened in it runs to the end of the text
    // The most fields one line inside a quoted cell that runs over lines
    // would give read on its own: such a cell that holds a line of columns
    // is a stray quote, not a name typed on two lines.
    int quotedLineFields = 0;
};

// A line ends at CR LF, LF or a lone CR, inside quotes as outside: a quoted
// line break is one space of its cell, as a name on a receipt or a shelf
// label is one line. Text after a closing quote joins the cell.
QList<Record> readRecords(QString text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<Record> out;
    Record current;
    QString field;
    bool quoted = false;
    bool quotedOverLines = false; // the open quoted cell holds a line break
    int commasOnLine = 0;         // inside the open quoted cell, on this line
    int line = 1;
    current.line = 1;
    qsizetype start = 0;
    auto closeQuotedLine = [&] {
        current.quotedLineFields = std::max(current.quotedLineFields, commasOnLine + 1);
        commasOnLine = 0;
    };
    auto finish = [&](qsizetype end) {
        current.fields << field;
        current.raw = text.mid(start, end - start);
        current.lastLine = line;
        out.append(current);
        current = Record();
        field.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool lineBreak = c == u'\r' || c == u'\n';
        if (lineBreak && c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                    if (quotedOverLines)
                        closeQuotedLine();
                }
            } else if (lineBreak) {
                ++line;
                field += u' ';
                quotedOverLines = true;
                closeQuotedLine();
            } else {
                commasOnLine += c == u',';
                field += c;
            }
            continue;
        }
        // A quote opens a quoted cell only at its start: "Pipe 1/2"" typed
        // bare keeps its inch mark and the lines after it.
        if (c == u'"' && field.trimmed().isEmpty()) {
            field.clear();
            quoted = true;
            quotedOverLines = false;
            commasOnLine = 0;
        } else if (c == u',') {
            current.fields << field;
            field.clear();
        } else if (lineBreak) {
            finish(i);
            ++line;
            current.line = line;
            start = i + 1;
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !current.fields.isEmpty() || start < text.size() || quoted) {
        current.unclosedQuote = quoted;
        if (quoted)
            closeQuotedLine();
        finish(text.size());
    }
    return out;
}

// Length of the well-formed UTF-8 sequence at `i`; 0 when the byte there
// starts none (a stray continuation, an overlong form, a surrogate, a cut
// sequence).
int utf8SequenceAt(QByteArrayView s, qsizetype i)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(s.at(k)); };
    const unsigned char b = at(i);
    if (b < 0x80)
        return 1;
    int len = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + len > s.size() || at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (int k = 2; k < len; ++k)
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
    return len;
}

// The lines (numbered as readRecords numbers them) holding bytes that are
// not UTF-8, each with the sentence naming its first such byte and why the
// file is read as UTF-8 all the same.
UndecodedLines linesNotUtf8(QByteArrayView bytes, const QString& why)
{
    UndecodedLines out;
    int line = 1;
    for (qsizetype i = 0; i < bytes.size();) {
        const char c = bytes.at(i);
        if (c == '\r' || c == '\n') {
            ++line;
            i += c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n' ? 2 : 1;
            continue;
        }
        const int len = utf8SequenceAt(bytes, i);
        if (len == 0 && !out.contains(line))
            out.insert(line, QStringLiteral("byte 0x%1 is not UTF-8 text, though %2; correct the line or save the file "
                                            "again as \"CSV UTF-8\"")
                                 .arg(QStringLiteral("%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0')),
                                      why));
        i += len == 0 ? 1 : len;
    }
    return out;
}

// The line (numbered as readRecords numbers them) of the byte at `at`.
int lineOfByte(QByteArrayView bytes, qsizetype at)
{
    int line = 1;
    for (qsizetype i = 0; i < at; ++i) {
        const char c = bytes.at(i);
        if (c == '\n' || (c == '\r' && (i + 1 >= bytes.size() || bytes.at(i + 1) != '\n')))
            ++line;
    }
    return line;
}

// True when the bytes hold a character of two or more UTF-8 bytes: a
// Windows-1252 file almost never does ("Ã©" would have to be typed).
bool holdsUtf8Characters(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes.at(i)) >= 0xC2 && utf8SequenceAt(bytes, i) > 1)
            return true;
    return false;
}

// Undoes the spreadsheet guard the export puts before a formula-like text.
QString unguarded(const QString& cell)
{
    const QString t = cell.trimmed();
    if (t.size() >= 2 && t.at(0) == u'\'') {
        const QChar next = t.at(1);
        if (next == u'=' || next == u'+' || next == u'-' || next == u'@' || next == u'\t' || next == u'\r')
            return t.mid(1);
    }
    return t;
}

QString shortLine(const QString& raw)
{
    const QString t = raw.trimmed();
    return t.size() > 60 ? t.left(60) : t;
}

// "6.16110E+12": what a spreadsheet writes for a long barcode it took for
// a number; the digits of the pack are lost.
bool isSpreadsheetNumber(const QString& barcode)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]+([.,][0-9]+)?[eE][+-]?[0-9]+$"));
    return form.match(barcode).hasMatch();
}

bool readReal(const QString& text, double* out)
{
    bool ok = false;
    *out = text.trimmed().toDouble(&ok);
    return ok;
}

} // namespace

bool decodeImportText(const QByteArray& bytes, QString* text, QString* error, UndecodedLines* undecoded)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return fail(QStringLiteral("The file is UTF-16 text. Save it from the spreadsheet as \"CSV UTF-8\" "
                                   "or \"CSV (Comma delimited)\" and import it again."));
    // No text a spreadsheet saves holds a NUL: the file is damaged, or
    // UTF-16 without its mark.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        return fail(QStringLiteral("Line %1 holds a NUL byte, which is not text: the file is damaged or UTF-16. Save "
                                   "it from the spreadsheet as \"CSV UTF-8\" and import it again.")
                        .arg(QString::number(lineOfByte(bytes, nul))));
    // Lines that are not UTF-8 in a file read as UTF-8 are refused by line;
    // a caller that cannot refuse lines refuses the file.
    auto asUtf8 = [&](QByteArrayView body, const QString& why) {
        const UndecodedLines bad = linesNotUtf8(body, why);
        if (!undecoded && !bad.isEmpty())
            return fail(QStringLiteral("Line %1: %2").arg(QString::number(bad.firstKey()), bad.first()));
        if (undecoded)
            *undecoded = bad;
        *text = QString::fromUtf8(body);
        return true;
    };
    // The mark says UTF-8: a byte that is not is a fault of its line, never a
    // sign of another encoding.
    const QByteArrayView bom("\xEF\xBB\xBF");
    if (bytes.startsWith(bom))
        return asUtf8(QByteArrayView(bytes).sliced(bom.size()), QStringLiteral("the file starts with the UTF-8 mark"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8.decode(bytes);
    if (!utf8.hasError()) {
        *text = decoded;
        return true;
    }
    // A UTF-8 file with a line typed in another program: reading it all as
    // Windows-1252 would garble every accented name of the other lines.
    if (holdsUtf8Characters(bytes))
        return asUtf8(bytes, QStringLiteral("the rest of the file is"));
    // Windows-1252: Latin-1 but for 0x80-0x9F; five of those are undefined.
    static const char16_t k80to9F[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                         0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    decoded.clear();
    decoded.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const char16_t u = b >= 0x80 && b <= 0x9F ? k80to9F[b - 0x80] : char16_t(b);
        if (u == 0)
            return fail(QStringLiteral("The file is neither UTF-8 nor Windows text (byte 0x%1). Save it from the "
                                       "spreadsheet as \"CSV UTF-8\" and import it again.")
                            .arg(b, 2, 16, QLatin1Char('0')));
        decoded += QChar(u);
    }
    *text = decoded;
    return true;
}

bool exportInventoryCsv(Database& database, const QString& path, QString* error, const TransferProgress& progress)
{
    QSqlQuery count(database.connection());
    const int total = count.exec(QStringLiteral("SELECT COUNT(*) FROM products WHERE is_active = 1")) && count.next()
                          ? count.value(0).toInt()
                          : 0;
    QSqlQuery q(database.connection());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT id, name, category, barcode, cost_price, profit_margin, price, "
                               "stock_quantity, reorder_level FROM products WHERE is_active = 1 ORDER BY name ASC"))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    CsvWriter writer(path);
    if (!writer.open()) {
        if (error)
            *error = writer.lastError();
        return false;
    }
    writer.writeTextRow({QStringLiteral("Product ID"), QStringLiteral("Product Name"), QStringLiteral("Category"),
                         QStringLiteral("Barcode"), QStringLiteral("Cost Price"), QStringLiteral("Profit %"),
                         QStringLiteral("Selling Price"), QStringLiteral("Stock Quantity"), QStringLiteral("Status")});
    int done = 0;
    while (q.next()) {
        const int stock = q.value(7).toInt();
        const InventoryStatus status = InventoryManager::calculateStatus(stock, q.value(8).toInt());
        writer.writeRow({Csv::number(q.value(0).toLongLong()), Csv::text(q.value(1).toString()),
                         Csv::text(q.value(2).toString()), Csv::text(q.value(3).toString()),
                         Csv::money(q.value(4).toLongLong()), QString::number(q.value(5).toDouble(), 'g', 6),
                         Csv::money(q.value(6).toLongLong()), Csv::number(qint64(stock)),
                         Csv::text(InventoryManager::getStatusText(status))});
        if (progress && (++done % 1000 == 0))
            progress(done, total);
    }
    if (q.lastError().isValid()) {
        writer.cancel();
        if (error)
            *error = q.lastError().text();
        return false;
    }
    if (!writer.commit()) {
        if (error)
            *error = writer.lastError();
        return false;
    }
    if (progress)
        progress(total, total);
    return true;
}

namespace {

// Where each value of a product stands in the lines of a file, read from
// its header line by the column names: the import's own (Name, Category,
// Cost, Profit %, Stock, Barcode) or the export's, in any order.
struct ImportColumns
{
    int id = -1;
    int name = -1;
    int category = -1;
    int barcode = -1;
    int cost = -1;
    int profit = -1;
    int price = -1;
    int stock = -1;

    // Fields a line must have to be read: up to the last column it cannot
    // do without (a barcode or status at the end may be left off).
    int needed() const { return 1 + std::max({id, name, category, cost, profit, price, stock}); }
};

const char kExpectedColumns[] =
    "The first line must name the columns, in any order: Name, Category, Cost, Profit %, Stock and Barcode, or the "
    "export's Product ID, Product Name, Category, Barcode, Cost Price, Profit %, Selling Price, Stock Quantity and "
    "Status. Category, Barcode, Product ID and Status may be left out, and Profit % when Selling Price is given.";

// False with the sentence that refuses the file when the header does not
// name what a product needs.
bool readHeader(const QStringList& cells, ImportColumns* columns, QString* error)
{
    struct Known
    {
        const char* name;
        int ImportColumns::*column;
        const char* label;
    };
    static const Known known[] = {
        {"product id", &ImportColumns::id, "Product ID"},      {"name", &ImportColumns::name, "Name"},
        {"product name", &ImportColumns::name, "Name"},        {"category", &ImportColumns::category, "Category"},
        {"barcode", &ImportColumns::barcode, "Barcode"},       {"cost", &ImportColumns::cost, "Cost"},
        {"cost price", &ImportColumns::cost, "Cost"},          {"profit %", &ImportColumns::profit, "Profit %"},
        {"profit", &ImportColumns::profit, "Profit %"},        {"selling price", &ImportColumns::price, "Selling Price"},
        {"stock", &ImportColumns::stock, "Stock"},             {"stock quantity", &ImportColumns::stock, "Stock"},
    };
    ImportColumns found;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QString cell = cells.at(i).simplified().toCaseFolded();
        for (const Known& k : known) {
            if (cell != QLatin1String(k.name))
                continue;
            int& column = found.*(k.column);
            if (column >= 0) {
                *error = QStringLiteral("the file's first line names the %1 column twice (columns %2 and %3); keep "
                                        "one and import again.")
                             .arg(QString::fromLatin1(k.label), QString::number(column + 1), QString::number(i + 1));
                return false;
            }
            column = int(i);
        }
    }
    // The import layout's sixth column is its barcode, whatever the shop
    // named it, unless the header gives that column to another value.
    const bool importLayout =
        found.name == 0 && found.category == 1 && found.cost == 2 && found.profit == 3 && found.stock == 4;
    if (importLayout && found.barcode < 0 && found.price != 5 && found.id != 5)
        found.barcode = 5;
    QStringList missing;
    if (found.name < 0)
        missing << QStringLiteral("Name");
    if (found.cost < 0)
        missing << QStringLiteral("Cost");
    if (found.profit < 0 && found.price < 0)
        missing << QStringLiteral("Profit %");
    if (found.stock < 0)
        missing << QStringLiteral("Stock");
    if (!missing.isEmpty()) {
        const QString last = missing.takeLast();
        const QString names = missing.isEmpty() ? last : missing.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
        *error = QStringLiteral("the file's first line names no %1 column. %2")
                     .arg(names, QString::fromLatin1(kExpectedColumns));
        return false;
    }
    *columns = found;
    return true;
}

// The separator a header line uses instead of commas, as a spreadsheet
// saving for a comma-decimal locale writes it: "\";\"" or "tabs" when the
// line split there names what a product needs; empty otherwise.
QString otherSeparator(const QString& headerLine)
{
    const std::pair<QChar, const char*> separators[] = {{u';', "\";\""}, {u'\t', "tabs"}};
    for (const auto& [separator, name] : separators) {
        QStringList cells = headerLine.split(separator);
        if (cells.size() < 2)
            continue;
        for (QString& cell : cells) {
            cell = cell.trimmed();
            if (cell.size() >= 2 && cell.startsWith(u'"') && cell.endsWith(u'"'))
                cell = cell.mid(1, cell.size() - 2);
        }
        ImportColumns columns;
        QString ignored;
        if (readHeader(cells, &columns, &ignored))
            return QString::fromLatin1(name);
    }
    return QString();
}

// The physical lines of a record, numbered from its first.
QStringList physicalLines(const QString& raw)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return raw.split(breaks);
}

bool blankCells(const QStringList& cells)
{
    return std::all_of(cells.cbegin(), cells.cend(), [](const QString& f) { return f.trimmed().isEmpty(); });
}

// "1.200" in a shop that writes 1.200 for twelve hundred: the import reads
// the point as a decimal mark, so the amount would be a thousand times low.
bool readsAsGroupedThousand(const QString& amount)
{
    static const QRegularExpression grouped(QStringLiteral("^[+-]?[0-9]+\\.[0-9]{3}$"));
    return moneyFormatStore().groupSeparator == u'.' && grouped.match(amount.trimmed()).hasMatch();
}

} // namespace

ImportPlan parseInventoryCsv(const QString& text, const UndecodedLines& undecoded)
{
    ImportPlan plan;
    const QList<Record> records = readRecords(text);
    if (records.isEmpty())
        return plan;
    ImportColumns col;
    if (!readHeader(records.first().fields, &col, &plan.refused)) {
        if (const QString separator = otherSeparator(records.first().raw); !separator.isEmpty())
            plan.refused = QStringLiteral("the file's first line holds the column names with %1 between them, but the "
                                          "import reads columns separated by commas; save the file again as CSV with "
                                          "a comma as the field separator and import again.")
                               .arg(separator);
        return plan;
    }
    const int needed = col.needed();

    for (qsizetype r = 1; r < records.size(); ++r) {
        const Record& rec = records.at(r);
        // A row a spreadsheet kept for its formatting (",,,,,") is as empty
        // as a blank line.
        if (blankCells(rec.fields))
            continue;
        const int n = rec.line;
        auto refuseLine = [&](int line, const QString& why) {
            ++plan.invalid;
            plan.details << QStringLiteral("Line %1: %2").arg(QString::number(line), why);
            plan.detailLines << line;
        };
        auto refuse = [&](const QString& why) { refuseLine(n, why); };
        // A quote that swallowed lines of their own: every line it took is
        // counted and named, so none of them goes missing unseen.
        if (rec.unclosedQuote || (rec.lastLine > n && rec.quotedLineFields >= needed)) {
            refuse(rec.unclosedQuote
                       ? QStringLiteral("a quote opened here is never closed, so the lines from here to the end of "
                                        "the file were read as one cell; close the quote and import again")
                       : QStringLiteral("a quote opened here closes only on line %1, so the lines between, which hold "
                                        "columns of their own, were read as one cell; close the quote where its cell "
                                        "ends (type a quote that belongs to the text twice) and import again")
                             .arg(rec.lastLine));
            const QStringList lines = physicalLines(rec.raw);
            for (qsizetype k = 1; k < lines.size(); ++k) {
                const int line = n + int(k);
                if (const auto bad = undecoded.constFind(line); bad != undecoded.cend())
                    refuseLine(line, bad.value());
                else if (!blankCells(lines.at(k).split(u',')))
                    refuseLine(line, QStringLiteral("not read, as it lies inside the quote opened on line %1: %2")
                                         .arg(QString::number(n), shortLine(lines.at(k))));
            }
            continue;
        }
        const auto bad = undecoded.lowerBound(n);
        if (bad != undecoded.cend() && bad.key() <= rec.lastLine) {
            refuseLine(bad.key(), bad.value());
            continue;
        }
        if (rec.fields.size() < needed) {
            ++plan.skipped;
            plan.details << QStringLiteral("Line %1: skipped (too few columns): %2")
                                .arg(QString::number(n), shortLine(rec.raw));
            plan.detailLines << n;
            continue;
        }
        const auto cell = [&rec](int column) { return column >= 0 ? rec.fields.value(column).trimmed() : QString(); };
        const QString name = unguarded(cell(col.name));
        QString category = unguarded(cell(col.category));
        const QString barcode = unguarded(cell(col.barcode));
        const QString costText = cell(col.cost);
        const QString profitText = cell(col.profit);
        const QString priceText = cell(col.price);
        double cost = 0;
        double margin = 0;
        bool stockOk = false;
        const int stock = cell(col.stock).toInt(&stockOk);
        if (name.isEmpty()) {
            refuse(QStringLiteral("the product name is empty"));
            continue;
        }
        if (!readReal(costText, &cost)) {
            refuse(QStringLiteral("the cost price is not a number: %1").arg(costText));
            continue;
        }
        if (!std::isfinite(cost)) {
            refuse(QStringLiteral("the cost price is not a finite number"));
            continue;
        }
        // True after refusing an amount no price can be.
        const auto refusedAmount = [&](const QString& what, double amount) {
            if (amount < 0)
                refuse(QStringLiteral("the %1 is negative").arg(what));
            else if (amount * 100.0 >= kMoneyLimit)
                refuse(QStringLiteral("the %1 is beyond the money range").arg(what));
            else
                return false;
            return true;
        };
        if (refusedAmount(QStringLiteral("cost price"), cost))
            continue;
        const auto groupedThousand = [&](const QString& what, const QString& amount) {
            refuse(QStringLiteral("the %1 %2 is a grouped thousand in this shop's number format, but the import reads "
                                  "a point as the decimal mark; write it without the point (%3) or with two "
                                  "decimals and import again")
                       .arg(what, amount, QString(amount).remove(u'.')));
        };
        if (readsAsGroupedThousand(costText)) {
            groupedThousand(QStringLiteral("cost price"), costText);
            continue;
        }
        // A line may leave the profit % or the selling price empty when its
        // file has the other.
        const bool marginGiven = col.profit >= 0 && !(profitText.isEmpty() && col.price >= 0);
        if (marginGiven && (!readReal(profitText, &margin) || !std::isfinite(margin))) {
            refuse(QStringLiteral("the profit % is not a finite number: %1").arg(profitText));
            continue;
        }
        const Money costCents = InventoryGrid::moneyFromWrittenAmount(costText, cost);
        Money price = 0;
        const bool priceGiven = col.price >= 0 && !(priceText.isEmpty() && marginGiven);
        if (priceGiven) {
            double selling = 0;
            if (!readReal(priceText, &selling) || !std::isfinite(selling)) {
                refuse(QStringLiteral("the selling price is not an amount: %1").arg(priceText));
                continue;
            }
            if (refusedAmount(QStringLiteral("selling price"), selling))
                continue;
            if (readsAsGroupedThousand(priceText)) {
                groupedThousand(QStringLiteral("selling price"), priceText);
                continue;
            }
            price = InventoryGrid::moneyFromWrittenAmount(priceText, selling);
            // The price the line sets is kept; the margin stored is the one
            // that gives it, so a later cost edit reprices from it.
            if (costCents > 0 && (!marginGiven || derivedSellingPrice(costCents, margin, 0) != price))
                margin = marginForPrice(price, costCents);
        } else {
            const double priceCents = double(costCents) * (100.0 + margin) / 100.0;
            if (priceCents < 0) {
                refuse(QStringLiteral("the selling price would be negative"));
                continue;
            }
            if (priceCents >= kMoneyLimit) {
                refuse(QStringLiteral("the selling price is beyond the money range"));
                continue;
            }
            price = derivedSellingPrice(costCents, margin, 0);
        }
        if (!stockOk) {
            refuse(QStringLiteral("the stock quantity is not a whole number: %1").arg(cell(col.stock)));
            continue;
        }
        if (stock < 0) {
            refuse(QStringLiteral("the stock quantity is negative"));
            continue;
        }
        if (isSpreadsheetNumber(barcode)) {
            refuse(QStringLiteral("barcode %1 was turned into a number by a spreadsheet; format the column as text, "
                                  "type the barcode again and save")
                       .arg(barcode));
            continue;
        }
        // An export line carries its product's id; a line the shop added to
        // an export leaves it empty.
        int exportId = 0;
        if (col.id >= 0) {
            const QString idText = cell(col.id);
            bool idOk = idText.isEmpty();
            if (!idOk)
                exportId = idText.toInt(&idOk);
            if (!idOk || exportId < 0) {
                refuse(QStringLiteral("the Product ID is not a whole number: %1").arg(idText));
                continue;
            }
        }
        if (category.isEmpty())
            category = QStringLiteral("Uncategorized");
        ImportLine line;
        line.line = n;
        line.exportId = exportId;
        line.product.name = name;
        line.product.category = category;
        line.product.costPrice = costCents;
        line.product.profitMargin = margin;
        line.product.price = price;
        line.product.stockQuantity = stock;
        line.product.barcode = barcode;
        line.product.reorderLevel = 20;
        line.product.taxRateBp = -1;
        plan.lines.append(line);
    }
    return plan;
}

namespace {

// What holds a barcode, an id or a name and category: a stored product or
// a line written earlier in this import.
struct Holder
{
    QString name;
    bool deleted = false;
    int line = 0; // the file's line that added it; 0 for a stored product
    QString barcode;
};

// A barcode of digits without its leading zeros, which a spreadsheet drops
// from a column it takes for numbers; empty for any other barcode.
QString withoutLeadingZeros(const QString& barcode)
{
    if (barcode.isEmpty()
        || !std::all_of(barcode.cbegin(), barcode.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return QString();
    qsizetype first = 0;
    while (first + 1 < barcode.size() && barcode.at(first) == u'0')
        ++first;
    return barcode.mid(first);
}

// The catalogue read once at the start of an import, with the lines added
// since, so checking a line costs no query.
class ImportCatalogue
{
public:
    bool load(QSqlDatabase db, QString* error)
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT id, name, category, barcode, is_active FROM products"))) {
            *error = q.lastError().text();
            return false;
        }
        while (q.next()) {
            const QString barcode = q.value(3).toString();
            const Holder h{q.value(1).toString(), !q.value(4).toBool(), 0, barcode};
            m_byId.insert(q.value(0).toInt(), h);
            holdBarcode(h);
            // A deleted product's name may be given to a new one.
            if (!h.deleted)
                m_byNameCategory.insert(key(q.value(2).toString(), h.name), h);
        }
        return true;
    }

    // Why the line is not a new product; empty when it is one.
    QString refusal(const ImportLine& l) const
    {
        const Product& p = l.product;
        const QString n = QString::number(l.line);
        if (l.exportId > 0) {
            const Holder* h = held(m_byId, l.exportId);
            if (!h)
                h = held(m_byExportId, l.exportId);
            // Another till's export: its ids name other products here.
            if (h && !sameProduct(*h, p))
                return QStringLiteral("Line %1: %2: Product ID %3 belongs to another product here, %4%5; empty the "
                                      "Product ID cell to add it as new")
                    .arg(n, p.name, QString::number(l.exportId), h->name, where(*h));
            if (h)
                return QStringLiteral("Line %1: Product ID %2 is already in the catalogue as %3%4")
                    .arg(n, QString::number(l.exportId), h->name, where(*h));
        }
        if (!p.barcode.isEmpty()) {
            const auto it = m_byBarcode.constFind(p.barcode);
            if (it != m_byBarcode.cend())
                return QStringLiteral("Line %1: barcode %2 is already %3%4").arg(n, p.barcode, it->name, where(*it));
            const auto near = m_byDigits.constFind(withoutLeadingZeros(p.barcode));
            if (near != m_byDigits.cend())
                return QStringLiteral("Line %1: barcode %2 differs from %3 of %4%5 only by leading zeros, which a "
                                      "spreadsheet drops; format the column as text, type the barcode again and save")
                    .arg(n, p.barcode, near->barcode, near->name, where(*near));
        }
        const auto it = m_byNameCategory.constFind(key(p.category, p.name));
        if (it != m_byNameCategory.cend())
            return it->line > 0 ? QStringLiteral("Line %1: %2 in %3 repeats line %4")
                                      .arg(n, p.name, p.category, QString::number(it->line))
                                : QStringLiteral("Line %1: %2 in %3 is already in the catalogue").arg(n, p.name, p.category);
        return QString();
    }

    void added(const ImportLine& l)
    {
        const Holder h{l.product.name, false, l.line, l.product.barcode};
        // An export's ids are those of the till that wrote it: a line
        // repeating one is the same product, whatever id it was given here.
        if (l.exportId > 0)
            m_byExportId.insert(l.exportId, h);
        holdBarcode(h);
        m_byNameCategory.insert(key(l.product.category, l.product.name), h);
    }

private:
    // Names compare as a shop reads them: "apples  1kg " is "Apples 1kg",
    // whatever spaces the stored one was typed with, and an accent typed as
    // its own mark (as a PDF gives it) is the accented letter.
    static QString folded(const QString& text)
    {
        return text.simplified().normalized(QString::NormalizationForm_C).toCaseFolded();
    }
    static QString key(const QString& category, const QString& name)
    {
        return folded(category) + QChar(1) + folded(name);
    }
    static bool sameProduct(const Holder& h, const Product& p)
    {
        return folded(h.name) == folded(p.name) || (!p.barcode.isEmpty() && h.barcode == p.barcode);
    }

    void holdBarcode(const Holder& h)
    {
        if (h.barcode.isEmpty())
            return;
        m_byBarcode.insert(h.barcode, h);
        const QString digits = withoutLeadingZeros(h.barcode);
        if (!digits.isEmpty())
            m_byDigits.insert(digits, h);
    }

    static const Holder* held(const QHash<int, Holder>& holders, int id)
    {
        const auto it = holders.constFind(id);
        return it == holders.cend() ? nullptr : &it.value();
    }

    static QString where(const Holder& h)
    {
        if (h.line > 0)
            return QStringLiteral(" (line %1)").arg(h.line);
        return h.deleted ? QStringLiteral(", a deleted product") : QString();
    }

    QHash<int, Holder> m_byId;       // stored products
    QHash<int, Holder> m_byExportId; // lines added, by the id their file gave them
    QHash<QString, Holder> m_byBarcode;
    QHash<QString, Holder> m_byDigits; // barcodes of digits, by withoutLeadingZeros()
    QHash<QString, Holder> m_byNameCategory;
};

// The writes of an import, each statement prepared once and stepped
// through the SQLite C API: on a 50,000-line file the driver's binding of
// values, and a savepoint per line, would cost more than SQLite's own work.
class ImportWriter
{
public:
    enum class Outcome { Added, Failed, Broken };

    explicit ImportWriter(const QSqlDatabase& db)
        : m_handle(sqliteHandle(db))
        , m_category(db, "INSERT OR IGNORE INTO categories (name) VALUES (?)")
        , m_product(db, "INSERT INTO products (name, category, cost_price, profit_margin, price, stock_quantity, "
                        "reorder_level, barcode, tax_rate_bp) VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL)")
        , m_openingStock(db, "INSERT INTO stock_adjustments (product_id, product_name, change_qty, old_qty, new_qty, "
                             "reason, adjusted_by) VALUES (?, ?, ?, 0, ?, 'Imported', ?)")
        , m_dropProduct(db, "DELETE FROM products WHERE id = ?")
        , m_dropOpeningStock(db, "DELETE FROM stock_adjustments WHERE id = ?")
        , m_dropCategory(db, "DELETE FROM categories WHERE name = ?")
    {
    }

    // Adds, when `withCategory`, the product's category, then the product
    // and the stock_adjustments row of its opening stock. A failed line
    // leaves nothing: a
    // failed statement writes nothing, and the rows written before it are
    // deleted again. Broken: the rows could not be taken back, or the
    // database ended the transaction; the caller rolls the import back.
    Outcome add(const Product& p, bool withCategory, const QByteArray& adjustedBy, QString* error)
    {
        const QByteArray name = p.name.toUtf8();
        const QByteArray category = p.category.toUtf8();
        const QByteArray barcode = p.barcode.toUtf8();
        sqlite3_int64 product = 0;
        sqlite3_int64 opening = 0;
        bool categoryAdded = false;
        bool ok = true;
        if (withCategory) {
            ok = run(m_category, error, [&](sqlite3_stmt* st) { bindText(st, 1, category); });
            categoryAdded = ok && sqlite3_changes(m_handle) == 1;
        }
        ok = ok && run(m_product, error, [&](sqlite3_stmt* st) {
            bindText(st, 1, name);
            bindText(st, 2, category);
            sqlite3_bind_int64(st, 3, p.costPrice);
            sqlite3_bind_double(st, 4, p.profitMargin);
            sqlite3_bind_int64(st, 5, p.price);
            sqlite3_bind_int(st, 6, p.stockQuantity);
            sqlite3_bind_int(st, 7, p.reorderLevel);
            if (barcode.isEmpty())
                sqlite3_bind_null(st, 8);
            else
                bindText(st, 8, barcode);
        }, &product);
        if (ok && p.stockQuantity != 0)
            ok = run(m_openingStock, error, [&](sqlite3_stmt* st) {
                sqlite3_bind_int64(st, 1, product);
                bindText(st, 2, name);
                sqlite3_bind_int(st, 3, p.stockQuantity);
                sqlite3_bind_int(st, 4, p.stockQuantity);
                bindText(st, 5, adjustedBy);
            }, &opening);
        if (ok)
            return Outcome::Added;
        if (!m_handle || sqlite3_get_autocommit(m_handle))
            return Outcome::Broken; // the database rolled the whole transaction back
        QString dropError;
        const auto drop = [&](KeptStatement& kept, sqlite3_int64 id) {
            return id == 0 || run(kept, &dropError, [id](sqlite3_stmt* st) { sqlite3_bind_int64(st, 1, id); });
        };
        // In the order that keeps every reference whole.
        const bool dropped = drop(m_dropOpeningStock, opening) && drop(m_dropProduct, product)
                             && (!categoryAdded || run(m_dropCategory, &dropError, [&](sqlite3_stmt* st) {
                                     bindText(st, 1, category);
                                 }));
        if (!dropped) {
            *error += QStringLiteral("; ") + dropError;
            return Outcome::Broken;
        }
        return Outcome::Failed;
    }

private:
    // The text stays with the caller until the statement is reset.
    static void bindText(sqlite3_stmt* st, int column, const QByteArray& text)
    {
        sqlite3_bind_text(st, column, text.constData(), int(text.size()), SQLITE_STATIC);
    }

    template <typename Bind>
    static bool run(KeptStatement& kept, QString* error, const Bind& bind, sqlite3_int64* insertedId = nullptr)
    {
        StatementRun statement(kept);
        if (!statement) {
            *error = kept.prepareError();
            return false;
        }
        bind(statement.get());
        sqlite3* handle = sqlite3_db_handle(statement.get());
        if (sqlite3_step(statement.get()) != SQLITE_DONE) {
            *error = QString::fromUtf8(sqlite3_errmsg(handle));
            return false;
        }
        if (insertedId)
            *insertedId = sqlite3_last_insert_rowid(handle);
        return true;
    }

    sqlite3* m_handle;
    KeptStatement m_category;
    KeptStatement m_product;
    KeptStatement m_openingStock;
    KeptStatement m_dropProduct;
    KeptStatement m_dropOpeningStock;
    KeptStatement m_dropCategory;
};

} // namespace

ImportResult importInventory(Database& database, const ImportPlan& plan, const QString& adjustedBy,
                             const TransferProgress& progress)
{
    ImportResult result;
    if (!plan.refused.isEmpty()) {
        result.fatal = plan.refused;
        return result;
    }
    result.skipped = plan.skipped;
    result.errors = plan.invalid;
    result.details = plan.details;
    QSqlDatabase db = database.connection();
    // The catalogue is read under the write lock, so a till writing the same
    // file meanwhile cannot add what this import then adds again.
    if (!beginWriteTransaction(db, &result.fatal))
        return result;
    ImportCatalogue catalogue;
    if (!catalogue.load(db, &result.fatal)) {
        db.rollback();
        return result;
    }
    ImportWriter writer(db);
    const QByteArray adjustedByUtf8 = adjustedBy.toUtf8();
    QSet<QString> ensuredCategories;
    // The refusals of the file and of the catalogue, merged in line order.
    QStringList details;
    qsizetype nextPlanDetail = 0;
    auto refuse = [&](int line, const QString& detail) {
        while (nextPlanDetail < plan.details.size() && plan.detailLines.value(nextPlanDetail) < line)
            details << plan.details.at(nextPlanDetail++);
        details << detail;
        ++result.errors;
    };
    const int total = int(plan.lines.size());
    int done = 0;
    for (const ImportLine& l : plan.lines) {
        const Product& p = l.product;
        if (progress && (++done % 500 == 0))
            progress(done, total);
        const QString refused = catalogue.refusal(l);
        if (!refused.isEmpty()) {
            refuse(l.line, refused);
            continue;
        }
        // Each category is made sure of once per import, not once per line.
        const bool newCategory = !ensuredCategories.contains(p.category);
        QString error;
        const ImportWriter::Outcome outcome = writer.add(p, newCategory, adjustedByUtf8, &error);
        if (outcome == ImportWriter::Outcome::Added) {
            catalogue.added(l);
            if (newCategory)
                ensuredCategories.insert(p.category);
            ++result.imported;
        } else if (outcome == ImportWriter::Outcome::Failed) {
            refuse(l.line, QStringLiteral("Line %1: DB error for: %2 (%3)").arg(QString::number(l.line), p.name, error));
        } else {
            db.rollback();
            result.fatal = QStringLiteral("line %1 (%2) could not be written and the import was taken back: %3")
                               .arg(QString::number(l.line), p.name, error);
            result.errors += result.imported;
            result.imported = 0;
            return result;
        }
    }
    if (!db.commit()) {
        result.fatal = db.lastError().text();
        db.rollback();
        result.errors += result.imported;
        result.imported = 0;
        return result;
    }
    result.details = details + plan.details.mid(nextPlanDetail);
    if (progress)
        progress(total, total);
    return result;
}

QString importSummary(const ImportResult& result)
{
    QString text = QStringLiteral("Import complete:\n  Imported: %1\n  Skipped: %2\n  Errors: %3")
                       .arg(QString::number(result.imported), QString::number(result.skipped),
                            QString::number(result.errors));
    if (!result.details.isEmpty())
        text += QStringLiteral("\n\nDetails:\n") + result.details.mid(0, 10).join(u'\n');
    return text;
}

QString inventoryReportHtml(const QList<Product>& products, const QDateTime& generated)
{
    QString html = QStringLiteral("<html><body><h1>Inventory Report</h1><p>Generated: %1</p>"
                                  "<table border='1' cellpadding='6'><tr><th>Product</th><th>Category</th>"
                                  "<th>Price</th><th>Stock</th><th>Status</th></tr>")
                       .arg(generated.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    html.reserve(html.size() + products.size() * 120);
    for (const Product& p : products) {
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                    .arg(p.name.toHtmlEscaped(), p.category.toHtmlEscaped(), formatMoney(p.price).toHtmlEscaped(),
                         QString::number(p.stockQuantity),
                         InventoryManager::getStatusText(
                             InventoryManager::calculateStatus(p.stockQuantity, p.reorderLevel)));
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

bool printInventoryReport(const QString& html, QPrinter* printer, QString* error)
{
    // A PDF is written whole or not at all; the earlier file stays otherwise.
    PdfFile::Redirect pdf(*printer);
    QTextDocument doc;
    doc.setHtml(html);
    doc.print(printer);
    if (printer->printerState() == QPrinter::Error) {
        if (error)
            *error = QStringLiteral("The printer reported an error");
        return false;
    }
    return pdf.commit(true, error);
}
