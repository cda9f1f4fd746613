#pragma once

#include "data/money.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

struct ColorScheme;
struct ReportTable;

// The figures of the analytics dashboard over one period of local
// date-times (both ends included, to the second). Read only; a failed query
// leaves its figures at zero.
namespace Analytics {

struct SalesMetrics
{
    // Before refunds, as the till rang them up.
    Money totalSales = 0;
    // The Profit & Loss gross profit of the period's local days: sales net
    // of VAT and discounts less their cost, after refunds.
    Money grossProfit = 0;
    // The margin's base, on the gross profit's footing: the Profit & Loss
    // revenue (net of VAT and discounts, after refunds).
    Money salesAfterRefunds = 0;
    Money totalTax = 0;
    Money totalDiscount = 0;
    int transactionCount = 0;
    int totalItems = 0;
    Money averageTransaction = 0;
};

struct HourlySales
{
    int hour = 0;
    int transactionCount = 0;
    Money totalSales = 0;
};

// One product (by id: products sharing a name stay apart).
struct ProductPerformance
{
    QString productName;
    QString category;
    int unitsSold = 0;
    Money revenue = 0;
    Money actualProfit = 0;
    int timesOrdered = 0;
};

struct Period
{
    QDateTime start;
    QDateTime end;
};

// The period of a quick-range entry at `now`; false for "Custom" and any
// other text.
bool quickRange(const QString& entry, const QDateTime& now, Period* period);
QStringList quickRangeNames();

SalesMetrics calculateMetrics(QSqlDatabase db, const Period& period);
QList<ProductPerformance> topProducts(QSqlDatabase db, const Period& period, int limit);
QList<ProductPerformance> slowMovingProducts(QSqlDatabase db, const Period& period, int limit);
QList<HourlySales> hourlySales(QSqlDatabase db, const Period& period); // always 24 entries

// Everything the dashboard shows, read with one statement per figure group,
// never one per sale: the sales by hour (which also give the period's
// totals), the items sold, the Profit & Loss of the period's days (gross
// profit and its base) and one grouping of the products (ranked both ways in
// SQL). The dashboard shows no order counts, so `timesOrdered` stays 0 here.
struct Snapshot
{
    SalesMetrics metrics;
    QList<ProductPerformance> top;
    QList<ProductPerformance> slow;
    QList<HourlySales> hours;
};
Snapshot load(QSqlDatabase db, const Period& period, int limit = 10);

// An hour's share of the period in tenths of a percent, rounded half away
// from zero; 0 when the period total is not above 0.
qint64 shareTenths(Money part, Money periodTotal);
// What the dashboard and its export call the gross profit.
inline constexpr char kGrossProfitLabel[] = "Gross Profit (ex VAT and discounts)";

// "Margin after refunds, on sales ex VAT: 23.5%": the gross profit
// over the sales it was made on, both net of VAT and after refunds.
QString marginText(const SalesMetrics& metrics);

// The dashboard's three tables with their highlights in the scheme's colours.
ReportTable topProductsTable(const QList<ProductPerformance>& list, const ColorScheme& scheme);
ReportTable slowMovingTable(const QList<ProductPerformance>& list, const ColorScheme& scheme);
ReportTable hourlyTable(const QList<HourlySales>& list, const ColorScheme& scheme);

// The analytics CSV: title lines, the key metrics and the top products.
bool writeCsv(const QString& path, const Period& period, const SalesMetrics& metrics,
              const QList<ProductPerformance>& top, const QDateTime& generatedAt, QString* error);

} // namespace Analytics
