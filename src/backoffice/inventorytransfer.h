#pragma once

#include "data/productrepository.h"

#include <QDateTime>
#include <QList>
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

// The text of an import file: UTF-8 (a byte-order mark is dropped), else the
// Windows-1252 a spreadsheet writes. False with a sentence for anything else
// (UTF-16, bytes Windows-1252 does not define).
bool decodeImportText(const QByteArray& bytes, QString* text, QString* error);

// What an import file holds, checked line by line before anything is
// written. Two layouts are read: the import layout (name, category, cost,
// profit %, stock[, barcode]) and the export layout (its header starts
// with "Product ID"), so an export can be imported back.
struct ImportPlan
{
    QList<ImportLine> lines;
    QStringList details; // "Line %1: ..." for every refused line, in file order
    int skipped = 0;     // too few columns
    int invalid = 0;     // impossible values
};

ImportPlan parseInventoryCsv(const QString& text);

struct ImportResult
{
    int imported = 0; // added as new products
    int updated = 0;  // lines that matched a product in the catalogue
    int skipped = 0;
    int errors = 0;
    QStringList details;
    QString fatal; // the transaction failed; nothing was written
};

// Writes the planned lines in one transaction, each behind its own savepoint.
// A line matching a product on sale (by barcode, else by the export's product
// id with the same name, else by exact name and category) updates its name,
// category, prices and barcode, so importing the shop's own export never
// duplicates it; stock is never taken from a matched line (a stock take
// changes stock) and a differing figure is named in the details. Other lines
// add products; an opening stock gets its stock_adjustments row by
// `adjustedBy`. Updating needs Edit Products.
ImportResult importInventory(Database& database, const ImportPlan& plan, const QString& adjustedBy,
                             const TransferProgress& progress = {});

// "Import complete:\n  Added: %1\n  Updated: %2\n  Refused: %3" and the
// first ten details.
QString importSummary(const ImportResult& result);

// The printed inventory report; names and categories are escaped.
QString inventoryReportHtml(const QList<Product>& products, const QDateTime& generated);
// Prints the report; for a PDF printer the file must exist and hold data.
bool printInventoryReport(const QString& html, QPrinter* printer, QString* error);
