#pragma once

#include "data/money.h"
#include "selling/carttotals.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The nine boxes of the United Kingdom VAT return for a period.
struct UkVatReturn
{
    Money box1 = 0;
    Money box2 = 0;
    Money box3 = 0;
    Money box4 = 0;
    Money box5 = 0;
    bool reclaim = false;
    qint64 box6 = 0;
    qint64 box7 = 0;
    qint64 box8 = 0;
    qint64 box9 = 0;

    bool operator==(const UkVatReturn&) const = default;
};

// Output VAT and sales from the per-rate tax lines; input VAT and purchases
// as the VAT engine gives them. Boxes 6 and 7 are whole pounds (truncated).
UkVatReturn buildUkVatReturn(const QList<TaxBreakdown>& lines, Money inputVat, Money purchasesNet);

// The return as CSV cells (already encoded), one list per line.
QList<QStringList> ukVatReturnRows(const UkVatReturn& r, const QDate& from, const QDate& to);
// The whole CSV text of those rows.
QString ukVatReturnCsv(const UkVatReturn& r, const QDate& from, const QDate& to);

// What the UK return window shows for a period.
struct UkVatFigures
{
    UkVatReturn boxes;
    bool hasRateLines = false; // false: the warning note
};

// Reads the period's tax lines (refunds of the period taken out) and the
// VAT engine's purchase figures, and builds the boxes.
UkVatFigures computeUkVatFigures(const QDate& from, const QDate& to, QSqlDatabase db = QSqlDatabase::database());

// The previous complete calendar quarter before `today`.
QPair<QDate, QDate> previousQuarter(const QDate& today);

// Texts of the window: box 5 with its direction, a whole-pound box with the
// currency symbol, and the note with its "kind".
QString ukBox5Text(const UkVatReturn& r);
QString ukWholePoundsText(qint64 pounds);
QString ukNoteText(bool hasRateLines);
QString ukNoteKind(bool hasRateLines);

// Writes the CSV through the shared writer; false with *error on failure.
bool writeUkVatReturnCsv(const QString& path, const UkVatReturn& r, const QDate& from, const QDate& to,
                         QString* error = nullptr);
