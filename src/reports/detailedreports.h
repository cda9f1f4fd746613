#pragma once

#include "reports/reporttable.h"

#include "data/money.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QStringList>

class Database;

// The seven detailed reports. Each reads its figures with one query or one
// repository call (never one per sale or line) and gives its table and
// banner; money cells are plain two-decimal numbers, banner amounts use the
// shop's money format. Times are shown and grouped in local time.
namespace DetailedReports {

enum Type {
    SalesByDate = 0,
    SalesByCategory = 1,
    SalesByPayment = 2,
    TopSelling = 3,
    DailySummary = 4,
    ProfitLoss = 5,
    StockValuation = 6,
};

// The names in the order of the report-type list.
QStringList names();
// Whether the report reads the chosen period.
bool usesPeriod(int type);

// Runs one report over the local days from..to (both included); the title
// is the report's name.
ReportTable run(Database& db, int type, const QDate& from, const QDate& to);

// The sums cover every sale of the period; the table holds the newest
// `firstRows` and reads the rest as they are shown (ReportTable::more).
ReportTable salesByDate(Database& db, const QDate& from, const QDate& to, int firstRows = 100);
ReportTable salesByCategory(Database& db);
ReportTable salesByPayment(Database& db, const QDate& from, const QDate& to);
ReportTable topSelling(Database& db);
ReportTable dailySummary(Database& db, const QDate& from, const QDate& to);
ReportTable profitLoss(Database& db, const QDate& from, const QDate& to);

// The profit and loss of one local day (or, from profitLossTotals, of the
// whole period): revenue is what the shop keeps, the sale totals after
// discount less their tax; refunds take their sale's total, tax and cost
// of goods off the day they were given.
struct ProfitLossFigures
{
    QString day; // "yyyy-MM-dd"; empty for a period's totals
    Money revenue = 0; // net of tax and discounts, after refunds
    Money tax = 0;
    Money cogs = 0;
    Money expenses = 0;

    Money grossProfit() const { return moneySub(revenue, cogs); }
    Money netProfit() const { return moneySub(grossProfit(), expenses); }
};
// Oldest day first; every day with a sale, a refund or an expense.
QList<ProfitLossFigures> profitLossDays(QSqlDatabase db, const QDate& from, const QDate& to);
// The sum of those days: the one gross profit every report shows.
ProfitLossFigures profitLossTotals(QSqlDatabase db, const QDate& from, const QDate& to);
// Every active product, by category then name; paged like the sales listing.
ReportTable stockValuation(Database& db, int firstRows = 100);

} // namespace DetailedReports
