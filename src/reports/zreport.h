#pragma once

#include "access/user.h"
#include "data/money.h"
#include "selling/shiftmanager.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

struct BusinessSettings;

// One day's end-of-day report, or one shift's. Money is in hundredths from
// the store to the screen, so a drawer that balances has a variance of
// exactly 0.
struct ZReportData
{
    struct PaymentLine
    {
        QString method; // the method that paid the sales (salePaidBySql)
        int count = 0;  // sales
        Money total = 0;
    };
    struct CategoryLine
    {
        QString category;
        int quantity = 0;
        Money sales = 0;
    };
    struct ProductLine
    {
        QString name;
        int quantity = 0;
        Money sales = 0;
    };

    QDate date;
    int shiftId = -1; // the chosen shift; -1 for all shifts
    QString shiftLabel;
    QString cashierName;
    // The sales figures count the sales rung on this till (its drawer),
    // before their refunds.
    Money grossSales = 0;
    Money discounts = 0;
    Money netSales = 0;
    Money taxCollected = 0;
    int transactionCount = 0;
    int refundCount = 0;
    // What the refunds gave back in every form (money, store credit, points).
    Money refundTotal = 0;
    // The part of it paid out as money, and of that the cash taken out of
    // the drawer (card, M-Pesa and bank parts went back through their own
    // channels): only the cash leaves the drawer.
    Money refundMoney = 0;
    Money refundCash = 0;
    // The VAT rates (basis points) the report's VAT was charged at, from
    // each sale's split by rate; a sale stored before the split carries the
    // shop's rate (taxAtShopRate).
    QList<int> taxRatesBp;
    bool taxAtShopRate = false;
    // Sales pushed by paired terminals: they went into those terminals'
    // drawers, so no other figure of the report counts them.
    int terminalSaleCount = 0;
    Money terminalSales = 0;
    QList<PaymentLine> payments;
    // Cash that stayed in this till's drawer: the cash tenders of the sales
    // rung on it net of the change handed back, plus the money kept by plain
    // cash sales.
    Money cashSales = 0;
    QList<CategoryLine> categories;
    QList<ProductLine> topProducts;
    Money openingFloat = 0;
    Money closingFloat = 0;
    Money expectedCash = 0;
    Money variance = 0;

    Money netAfterRefunds() const { return moneySub(netSales, refundTotal); }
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
    // Amounts the user typed in the window; each replaces the shift's own
    // (its float, the count taken at Close Shift), 0 included.
    std::optional<Money> typedOpeningFloat;
    std::optional<Money> typedCountedCash;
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

// Puts the shift's facts and the typed amounts into the gathered figures
// and works out the cash-up (the last step of build).
ZReportData settle(ZReportData figures, const ZReportRequest& request);

// Opening float + cash kept from sales - cash paid out for refunds.
Money expectedCash(Money openingFloat, Money cashSales, Money refundCash);

// "Shift #%1 — %2".
QString shiftLabel(const ShiftRecord& shift);

// The report as one HTML document; every outside text is escaped.
QString renderHtml(const ZReportData& data, const BusinessSettings& settings, const QDateTime& generatedAt);

// The short chat-message summary of the same figures.
QString renderText(const ZReportData& data, const BusinessSettings& settings, const QDateTime& generatedAt);

// The confirmation asked before a sign-off.
QString signOffQuestion(const ZReportData& data);

// The sign-off row written for a report.
struct SignOffRow
{
    QString reconciliationDate;
    QString cashierName;
    Money openingFloat = 0;
    Money cashSales = 0;
    Money expectedCash = 0;
    Money countedCash = 0;
    Money variance = 0;
    QString signedOffBy;
};
SignOffRow signOffRow(const ZReportData& data, const BusinessSettings& settings, const QString& signedOffBy);

// Who may sign a report off: roles that manage the till's money (Manage
// Finance) for any report, and whoever closed the reported shift at this
// till (`shiftClosedByUser`, -1 when none) for that shift, provided the
// role sells at the till. A read-only role never writes a sign-off.
bool maySignOff(UserRole role, int reportShiftId, int shiftClosedByUser);

// Writes the till_reconciliations row in the name of the signed-in user
// and an activity-log row for it, when maySignOff allows it. False with
// *error filled when refused or when the insert fails.
bool signOff(QSqlDatabase db, const ZReportData& data, const BusinessSettings& settings, int shiftClosedByUser,
             QString* error);

} // namespace ZReport
