/*
 * Answers questions about takings, counts, profit and payment methods with SQL aggregates. A
 * figure for a period starts as local dates, becomes a StampRange through localDays, and is bound
 * into a query on sale_date. The single figures share scalarOver and the constant statements,
 * while the grouped reports run queries of their own and build lists. Methods share nothing but
 * the connection, so they can be called in any order.
 */
#include "salesanalyticsrepository.h"

#include "data/localdays.h"

#include <QDateTime>
#include <QMap>
#include <QSqlQuery>
#include <QVariant>

namespace {

StampRange localDays(const QDate& from, const QDate& to)
{
    return localDaysAsUtc(from, to);
}

StampRange today()
{
    // The clock is read once, so both bounds name the same day even when midnight passes during
    // the call.
    const QDate d = QDate::currentDate();
    return localDays(d, d);
}

StampRange thisMonth()
{
    const QDate d = QDate::currentDate();
    const QDate first(d.year(), d.month(), 1);
    // The last day is found by going to the first of the next month and back one day, which
    // handles month length and leap years: 1 February goes to 1 March, then to 28 or 29 February.
    return localDays(first, first.addMonths(1).addDays(-1));
}

// Runs a one-value aggregate over a range bound as (start, end); 0 on failure
// or when the aggregate is NULL (no rows).
qint64 scalarOver(QSqlDatabase db, const QString& sql, const StampRange& range)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    // Placeholders are filled by position, so a statement passed in needs exactly two, the
    // inclusive start before the exclusive end.
    q.addBindValue(range.start);
    q.addBindValue(range.end);
    if (!q.exec() || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

const char kSalesTotal[] = "SELECT SUM(total) FROM sales WHERE sale_date >= ? AND sale_date < ?";
const char kSalesCount[] = "SELECT COUNT(*) FROM sales WHERE sale_date >= ? AND sale_date < ?";
// Profit is built from the sale lines, not from sales.total: a line of 3 at price 150 and cost 100
// adds 150. The join repeats a sale for each of its lines, which does no harm while no column of
// sales is summed.
const char kGrossProfit[] =
    "SELECT SUM((si.price - si.cost_price) * si.quantity) AS total_profit "
    "FROM sale_items si JOIN sales s ON si.sale_id = s.id "
    "WHERE s.sale_date >= ? AND s.sale_date < ?";

} // namespace

QString salePaidBySql(const QString& sale)
{
    // Each %1 is replaced by the alias as plain SQL text, so pass a fixed alias and never user
    // input. With points redeemed, Cash paid 0 and change 0 gives 0 and reads as points; paid 500
    // with change 100 leaves 400 and stays Cash. COALESCE makes a missing amount count as 0.
    return QStringLiteral("(CASE WHEN %1.payment_method = 'Cash' AND COALESCE(%1.loyalty_points_redeemed, 0) > 0 "
                          "AND COALESCE(%1.amount_paid, 0) - COALESCE(%1.change_due, 0) <= 0 "
                          "THEN 'Loyalty Points' ELSE %1.payment_method END)")
        .arg(sale);
}

SalesAnalyticsRepository::SalesAnalyticsRepository(QSqlDatabase db)
    : m_db(std::move(db))
{
}

Money SalesAnalyticsRepository::getTotalSalesToday()
{
    return scalarOver(m_db, QLatin1String(kSalesTotal), today());
}

int SalesAnalyticsRepository::getTotalTransactionsToday()
{
    return static_cast<int>(scalarOver(m_db, QLatin1String(kSalesCount), today()));
}

Money SalesAnalyticsRepository::getTotalSalesThisMonth()
{
    return scalarOver(m_db, QLatin1String(kSalesTotal), thisMonth());
}

Money SalesAnalyticsRepository::getTotalSales(const QDate& from, const QDate& to)
{
    return scalarOver(m_db, QLatin1String(kSalesTotal), localDays(from, to));
}

int SalesAnalyticsRepository::getTotalTransactions(const QDate& from, const QDate& to)
{
    return static_cast<int>(scalarOver(m_db, QLatin1String(kSalesCount), localDays(from, to)));
}

Money SalesAnalyticsRepository::getActualGrossProfit(const QDate& from, const QDate& to)
{
    return scalarOver(m_db, QLatin1String(kGrossProfit), localDays(from, to));
}

Money SalesAnalyticsRepository::getActualGrossProfitToday()
{
    return scalarOver(m_db, QLatin1String(kGrossProfit), today());
}

Money SalesAnalyticsRepository::getActualGrossProfitThisMonth()
{
    return scalarOver(m_db, QLatin1String(kGrossProfit), thisMonth());
}

QList<QPair<QString, int>> SalesAnalyticsRepository::getTopSellingProducts(int limit)
{
    QList<QPair<QString, int>> list;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // There is no date filter, so this ranks the whole sales history. Lines are grouped by the
    // name stored on them, and ties are ordered by name so that LIMIT cuts at a predictable place.
    q.prepare(QStringLiteral("SELECT product_name, SUM(quantity) AS total_qty FROM sale_items "
                             "GROUP BY product_name ORDER BY total_qty DESC, product_name LIMIT ?"));
    q.addBindValue(limit);
    if (!q.exec())
        return list;
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toInt()});
    return list;
}

QList<PaymentTotal> SalesAnalyticsRepository::getPaymentTotalsByMethod(const QDate& from, const QDate& to)
{
    // Stored tenders count with their own method; a sale without tender rows
    // counts once with the method that paid it and its total.
    const StampRange range = localDays(from, to);
    QList<PaymentTotal> list;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // UNION ALL matters: a plain UNION would merge two equal tenders, such as two Cash payments of
    // 500, into one. NOT EXISTS keeps the halves apart, so no sale is counted by both.
    q.prepare(QStringLiteral(
        "SELECT method, SUM(amount) AS total, COUNT(*) AS cnt FROM ("
        "  SELECT sp.method AS method, sp.amount AS amount"
        "    FROM sale_payments sp JOIN sales s ON sp.sale_id = s.id"
        "    WHERE s.sale_date >= ? AND s.sale_date < ?"
        "  UNION ALL"
        "  SELECT %1 AS method, s.total AS amount"
        "    FROM sales s"
        "    WHERE s.sale_date >= ? AND s.sale_date < ?"
        "      AND NOT EXISTS (SELECT 1 FROM sale_payments sp2 WHERE sp2.sale_id = s.id)"
        ") GROUP BY method ORDER BY total DESC, method").arg(salePaidBySql(QStringLiteral("s"))));
    // Both halves of the union filter by the same range, so the pair is bound twice in the order
    // the placeholders appear.
    for (int i = 0; i < 2; ++i) {
        q.addBindValue(range.start);
        q.addBindValue(range.end);
    }
    if (!q.exec())
        return list;
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toInt()});
    return list;
}

QList<Database::ProfitLossRow> SalesAnalyticsRepository::getProfitLossByDateRange(const QDate& from,
                                                                                  const QDate& to)
{
    const StampRange range = localDays(from, to);
    QMap<QString, Database::ProfitLossRow> byDay;
    // Finds or creates the row of a day, so sales and expenses meet in one row whichever comes
    // first. The reference points into the map and is meant for immediate use.
    auto rowFor = [&byDay](const QString& day) -> Database::ProfitLossRow& {
        auto it = byDay.find(day);
        if (it == byDay.end()) {
            Database::ProfitLossRow row;
            row.day = day;
            it = byDay.insert(day, row);
        }
        return it.value();
    };

    // Each sale counts once towards revenue; cost comes from its lines.
    QSqlQuery sales(m_db);
    sales.setForwardOnly(true);
    // Cost comes from a subquery because joining the lines would repeat s.total: a sale of 1000
    // with three lines would add 3000. The 'localtime' modifier groups by the same local days that
    // the range was made from.
    sales.prepare(QStringLiteral(
        "SELECT DATE(s.sale_date, 'localtime') AS day, SUM(s.total), "
        "       SUM((SELECT COALESCE(SUM(si.quantity * si.cost_price), 0) "
        "            FROM sale_items si WHERE si.sale_id = s.id)) "
        "FROM sales s WHERE s.sale_date >= ? AND s.sale_date < ? GROUP BY day"));
    sales.addBindValue(range.start);
    sales.addBindValue(range.end);
    if (sales.exec()) {
        while (sales.next()) {
            Database::ProfitLossRow& row = rowFor(sales.value(0).toString());
            row.revenue = sales.value(1).toLongLong();
            row.cogs = sales.value(2).toLongLong();
        }
    }

    QSqlQuery expenses(m_db);
    expenses.setForwardOnly(true);
    // Expenses are matched on plain date text, with no UTC conversion. BETWEEN includes both ends,
    // unlike the half-open range used for sales.
    expenses.prepare(QStringLiteral("SELECT date, SUM(amount) FROM expenses WHERE date BETWEEN ? AND ? GROUP BY date"));
    expenses.addBindValue(from.toString(QStringLiteral("yyyy-MM-dd")));
    expenses.addBindValue(to.toString(QStringLiteral("yyyy-MM-dd")));
    if (expenses.exec()) {
        while (expenses.next())
            rowFor(expenses.value(0).toString()).expenses = expenses.value(1).toLongLong();
    }

    // The map is sorted by its yyyy-MM-dd keys, so the rows come out in date order.
    return byDay.values();
}
