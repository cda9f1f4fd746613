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
    int line = 0; // line number in the file (the header is line 1)
    Product product;
};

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
    int imported = 0;
    int skipped = 0;
    int errors = 0;
    QStringList details;
    QString fatal; // the transaction failed; nothing was written
};

// Adds the planned products in one transaction, each line behind its own
// savepoint; an opening stock gets its stock_adjustments row by `adjustedBy`.
ImportResult importInventory(Database& database, const ImportPlan& plan, const QString& adjustedBy,
                             const TransferProgress& progress = {});

// "Import complete:\n  Imported: %1\n  Skipped: %2\n  Errors: %3" and the
// first ten details.
QString importSummary(const ImportResult& result);

// The printed inventory report; names and categories are escaped.
QString inventoryReportHtml(const QList<Product>& products, const QDateTime& generated);
// Prints the report; for a PDF printer the file must exist and hold data.
bool printInventoryReport(const QString& html, QPrinter* printer, QString* error);
