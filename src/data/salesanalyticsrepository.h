#pragma once

#include "data/database.h"
#include "data/money.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

// Takings of one payment method over a period.
struct PaymentTotal
{
    QString method;
    Money total = 0;
    int count = 0; // tenders (or sales without tenders) counted
};

// SQL for the method that paid a sale, read from the sales row named by
// `sale` (an alias such as "s"): its stored payment method, except that a bill
// points paid with no money handed over, which older tills stored as "Cash",
// reads "Loyalty Points" as the payment window names it now.
QString salePaidBySql(const QString& sale);

// Aggregate figures over the sales tables for the status bar, dashboards,
// reports and message schedules. Read only; keeps no error text, so a failed
// query reads as 0 or an empty list.
//
// A sale belongs to the local calendar day of its UTC time stamp. The local
// day bounds are turned into UTC time stamps here, so the day filters are
// plain ranges on sale_date that an index can serve.
class SalesAnalyticsRepository
{
public:
    explicit SalesAnalyticsRepository(QSqlDatabase db);

    Money getTotalSalesToday();
    int getTotalTransactionsToday();
    Money getTotalSalesThisMonth();
    // The same figures over the local days from..to (both inclusive).
    Money getTotalSales(const QDate& from, const QDate& to);
    int getTotalTransactions(const QDate& from, const QDate& to);

    Money getActualGrossProfit(const QDate& from, const QDate& to);
    Money getActualGrossProfitToday();
    Money getActualGrossProfitThisMonth();

    QList<QPair<QString, int>> getTopSellingProducts(int limit);
    QList<PaymentTotal> getPaymentTotalsByMethod(const QDate& from, const QDate& to);
    QList<Database::ProfitLossRow> getProfitLossByDateRange(const QDate& from, const QDate& to);

private:
    QSqlDatabase m_db;
};
