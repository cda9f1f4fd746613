#pragma once

#include "data/productrepository.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

class Database;
class QPrinter;

// Progress of a long job: done so far out of total.
using TransferProgress = std::function<void(int done, int total)>;

// The catalogue as CSV, streamed from one read of the active products in
// name order: Product ID, Product Name, Category, Barcode, Cost Price,
// Profit %, Selling Price, Stock Quantity, Status.
bool exportInventoryCsv(Database& database, const QString& path, QString* error,
                        const TransferProgress& progress = {});

// One line of an import file that passed every check.
struct ImportLine
{
    int line = 0;     // line number in the file (the header is line 1)
    int exportId = 0; // the Product ID column of an export; 0 in the import layout
    Product product;
};

// Lines of an import file that are not text of its encoding: line number
// to the sentence naming the byte.
using UndecodedLines = QMap<int, QString>;

// The text of an import file. A file that starts with the UTF-8 mark, or
// holds UTF-8 characters, is UTF-8: its lines holding bytes that are not go
// to `undecoded` (without it the file is refused, naming the first). Any
// other file is the Windows-1252 a spreadsheet writes. False with a
// sentence for anything else (UTF-16, bytes Windows-1252 does not define).
bool decodeImportText(const QByteArray& bytes, QString* text, QString* error, UndecodedLines* undecoded = nullptr);

// What an import file holds, checked line by line before anything is
// written. The header line says where each value stands, by the names of
// the import layout (Name, Category, Cost, Profit %, Stock, Barcode) or of
// the export (Product ID, Product Name, ..., Selling Price, Stock Quantity,
// Status), in any order; a file whose header does not name a product's
// name, cost, stock and profit % or selling price is refused whole. An
// export line keeps its selling price, with the margin that gives it.
// A line break inside a quoted cell is read as a space; a quoted cell
// running over lines that hold columns of their own is refused line by line.
struct ImportPlan
{
    QString refused; // the file cannot be read; no line was
    QList<ImportLine> lines;
    QStringList details; // "Line %1: ..." for every refused line, in file order
    QList<int> detailLines; // the line of each detail
    int skipped = 0;     // too few columns
    int invalid = 0;     // impossible values or undecodable bytes
};

ImportPlan parseInventoryCsv(const QString& text, const UndecodedLines& undecoded = {});

struct ImportResult
{
    int imported = 0; // added as new products
    int skipped = 0;
    int errors = 0;
    QStringList details;
    QString fatal; // the file was refused or the transaction failed; nothing was written
};

// Adds the planned lines as new products in one transaction; a line the
// database refuses leaves none of its rows. An opening stock gets its
// stock_adjustments row by `adjustedBy`. A stored product is never changed:
// a line is refused, and named, when its barcode is held by a stored product
// (deleted ones included) or an earlier line, when its export Product ID is
// a stored product's or an earlier line's, or when a product on sale or an
// earlier line has its name and category (compared NFC-normalised, case and
// spaces aside). A plan whose file was refused writes nothing and gives
// its sentence as `fatal`.
ImportResult importInventory(Database& database, const ImportPlan& plan, const QString& adjustedBy,
                             const TransferProgress& progress = {});

// "Import complete:\n  Imported: %1\n  Skipped: %2\n  Errors: %3" and the
// first ten details.
QString importSummary(const ImportResult& result);

// The printed inventory report; names and categories are escaped.
QString inventoryReportHtml(const QList<Product>& products, const QDateTime& generated);
// Prints the report; for a PDF printer the file must exist and hold data.
bool printInventoryReport(const QString& html, QPrinter* printer, QString* error);
