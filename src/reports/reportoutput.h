#pragma once

#include <QString>

class QPrinter;
struct ReportTable;

// Files and prints of the reports.
namespace ReportOutput {

// Prints an HTML document on the printer, paged by the document. False with
// *error when the painter could not begin or the printer reports an error.
// A PDF printer's file is written whole or not at all (PdfFile): one cut
// short leaves the earlier file of that name as it was and fails.
bool printHtml(const QString& html, QPrinter& printer, QString* error);

// An HTML document as a PDF file at `path` (portrait, the default page).
bool writePdf(const QString& html, const QString& path, QString* error);

// Writes text as UTF-8 through QSaveFile; false with *error when not stored
// in full (a failed flush, e.g. a full disk, keeps the earlier file).
bool saveText(const QString& path, const QString& text, QString* error);

// The table as CSV: the header line, then one line per row; text cells are
// quoted and guarded, numbers are written bare.
bool writeTableCsv(const ReportTable& table, const QString& path, QString* error);

// Title, banner and table as one HTML document; the header row takes the
// given colour. Every text is escaped.
QString tableHtml(const ReportTable& table, const QString& headerColor);

// Above this many rows a PDF or print is asked for first.
constexpr int kLargePrintRows = 5000;

} // namespace ReportOutput
