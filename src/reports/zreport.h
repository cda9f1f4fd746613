#pragma once

#include "selling/shiftmanager.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

struct BusinessSettings;

// One day's end-of-day report, or one shift's. Money is in major units
// (hundredths / 100.0); it goes back to hundredths only in the sign-off row.
struct ZReportData
{
    struct PaymentLine
    {
        QString method; // the sale's payment-method text as stored
        int count = 0;  // sales
        double total = 0.0;
    };
    struct CategoryLine
    {
        QString category;
        int quantity = 0;
        double sales = 0.0;
    };
    struct ProductLine
    {
        QString name;
        int quantity = 0;
        double sales = 0.0;
    };

    QDate date;
    QString shiftLabel;
    QString cashierName;
    double grossSales = 0.0;
    double discounts = 0.0;
    double netSales = 0.0;
    double taxCollected = 0.0;
    int transactionCount = 0;
    int refundCount = 0;
    double refundTotal = 0.0;
    QList<PaymentLine> payments;
    // Cash that stayed in the drawer: the cash tenders of the sales net of
    // the change handed back, plus the totals of plain cash sales.
    double cashSales = 0.0;
    QList<CategoryLine> categories;
    QList<ProductLine> topProducts;
    double openingFloat = 0.0;
    double closingFloat = 0.0;
    double expectedCash = 0.0;
    double variance = 0.0;
};

// What one report covers and the cash-up amounts typed for it.
struct ZReportRequest
{
    QDate date;
    // A chosen shift (shiftId above 0) limits every figure to the sales and
    // refunds made while it was open; otherwise the whole local day counts.
    ShiftRecord shift;
    // With no chosen shift: the till's open shift, whose cashier and opening
    // float stand for the day (an empty record when none is open).
    ShiftRecord openShift;
    // The window's fields: an opening float above 0 replaces the shift's;
    // a counted amount always stands, 0 included.
    std::optional<double> typedOpeningFloat;
    std::optional<double> typedCountedCash;
};

namespace ZReport {

// The half-open UTC stamp range a request covers: the local day, or the
// chosen shift from its opening to its close (to now while still open).
struct Window
{
    QString start;
    QString end;
};
Window windowOf(const ZReportRequest& request);

// Gathers the report. A query that fails leaves its figures at 0.
ZReportData build(QSqlDatabase db, const ZReportRequest& request);

// Opening float + cash kept from sales - refunds of the period.
double expectedCash(double openingFloat, double cashSales, double refundTotal);

// "Shift #%1 — %2".
QString shiftLabel(const ShiftRecord& shift);

// The report as one HTML document; every outside text is escaped.
QString renderHtml(const ZReportData& data, const BusinessSettings& settings, const QDateTime& generatedAt);

// The short chat-message summary of the same figures.
QString renderText(const ZReportData& data, const BusinessSettings& settings, const QDateTime& generatedAt);

// The sign-off row written for a report.
struct SignOffRow
{
    QString reconciliationDate;
    QString cashierName;
    qint64 openingFloat = 0;
    qint64 cashSales = 0;
    qint64 expectedCash = 0;
    qint64 countedCash = 0;
    qint64 variance = 0;
    QString signedOffBy;
};
SignOffRow signOffRow(const ZReportData& data, const BusinessSettings& settings, const QString& signedOffBy);

// Writes the till_reconciliations row in the name of the signed-in user
// and an activity-log row for it. Needs View Reports. False with *error
// filled when refused or when the insert fails.
bool signOff(QSqlDatabase db, const ZReportData& data, const BusinessSettings& settings, QString* error);

} // namespace ZReport
