/*
 * Turns a period of local date-times into sales figures by running aggregate SQL over the sales,
 * sale_items and products tables, then shapes those figures into highlighted tables and a CSV.
 * Queries get their bounds from stampsOf and go through runOver, and a failed one leaves zeros or
 * an empty list instead of an error. load gathers a full snapshot in few statements, while
 * calculateMetrics, topProducts, slowMovingProducts and hourlySales each read one part by
 * themselves. Gross profit and its margin base come from the Profit & Loss code, so they follow
 * whole local days and not the exact seconds of the period.
 */
#include "reports/analyticsdata.h"

#include "app/colorscheme.h"
#include "data/csvwriter.h"
#include "data/localdays.h"
#include "reports/detailedreports.h"
#include "reports/reporttable.h"

#include <QMap>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>

namespace {

// The queries test "at or after start, before end", so the end moves on by one second: a period
// ending at 23:59:59 gets the bound 00:00:00 of the next day, and a sale in that last second still
// counts.
StampRange stampsOf(const Analytics::Period& p)
{
    // The end second is included.
    return {utcStampText(p.start), utcStampText(p.end.addSecs(1))};
}

// Binds by position: the SQL must have the two stamp placeholders first and the extra values after
// them in list order. False means that prepare or exec failed, and callers then keep their
// defaults.
bool runOver(QSqlQuery& q, const QString& sql, const StampRange& range, const QVariantList& extra = {})
{
    // Has to be set before the query runs. The rows are then not cached, so callers may only step
    // through them with next().
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return false;
    q.addBindValue(range.start);
    q.addBindValue(range.end);
    for (const QVariant& v : extra)
        q.addBindValue(v);
    return q.exec();
}

QList<Analytics::ProductPerformance> products(QSqlDatabase db, const Analytics::Period& period, int limit,
                                              bool slow)
{
    QList<Analytics::ProductPerformance> out;
    // SQLite reads a negative LIMIT as no limit at all, so such a value must not reach the query.
    if (limit <= 0)
        return out;
    // The slow list leaves out products whose quantities add up to zero or less. The product id
    // breaks ties, so equal products keep the same order, and the same ones make the cut, on each
    // run.
    const QString order = slow ? QStringLiteral("HAVING units > 0 ORDER BY units ASC, si.product_id")
                               : QStringLiteral("ORDER BY revenue DESC, si.product_id");
    QSqlQuery q(db);
    // MAX(si.id) is not read below, but it matters: SQLite takes a bare column such as
    // product_name from the row that holds the maximum, so a renamed product shows the name on its
    // newest line in the period. The LEFT JOIN keeps lines whose product row is gone, with an
    // empty category.
    if (!runOver(q,
                 QStringLiteral("SELECT MAX(si.id), si.product_name, COALESCE(p.category, ''), "
                                "COALESCE(SUM(si.quantity), 0) AS units, COALESCE(SUM(si.subtotal), 0) AS revenue, "
                                "COALESCE(SUM((si.price - si.cost_price) * si.quantity), 0), "
                                "COUNT(DISTINCT si.sale_id) "
                                "FROM sales s JOIN sale_items si ON si.sale_id = s.id "
                                "LEFT JOIN products p ON p.id = si.product_id "
                                "WHERE s.sale_date >= ? AND s.sale_date < ? GROUP BY si.product_id ")
                     + order + QStringLiteral(" LIMIT ?"),
                 stampsOf(period), {limit}))
        return out;
    while (q.next()) {
        Analytics::ProductPerformance p;
        p.productName = q.value(1).toString();
        p.category = q.value(2).toString();
        p.unitsSold = q.value(3).toInt();
        p.revenue = q.value(4).toLongLong();
        // Slow sellers keep profit and order count at 0, although the query returns both.
        if (!slow) {
            p.actualProfit = q.value(5).toLongLong();
            p.timesOrdered = q.value(6).toInt();
        }
        out.append(p);
    }
    return out;
}

// The gross profit of the period's whole local days and its margin base,
// as the Profit & Loss report has them: net of VAT and discounts, after
// refunds.
void takeProfitAndLoss(QSqlDatabase db, const Analytics::Period& period, Analytics::SalesMetrics* m)
{
    // Only the dates are passed on. A period that starts at 15:00 therefore has the gross profit
    // of that whole day, while its sales totals begin at 15:00.
    const DetailedReports::ProfitLossFigures pl =
        DetailedReports::profitLossTotals(db, period.start.date(), period.end.date());
    m->grossProfit = pl.grossProfit();
    m->salesAfterRefunds = pl.revenue;
}

} // namespace

namespace Analytics {

// These texts are also the keys that quickRange compares, so a change here needs the same change
// there. "Custom" has no branch in quickRange.
QStringList quickRangeNames()
{
    return {QStringLiteral("Today"),        QStringLiteral("Yesterday"),  QStringLiteral("Last 7 Days"),
            QStringLiteral("Last 30 Days"), QStringLiteral("This Month"), QStringLiteral("Last Month"),
            QStringLiteral("This Year"),    QStringLiteral("Custom")};
}

// Works from the given `now` and not from the clock, so one value fixes both ends of the period.
// When the result is false, *period is left untouched.
bool quickRange(const QString& entry, const QDateTime& now, Period* period)
{
    const QDate today = now.date();
    const QTime endOfDay(23, 59, 59);
    Period p;
    if (entry == QLatin1String("Today")) {
        p = {QDateTime(today, QTime(0, 0)), now};
    } else if (entry == QLatin1String("Yesterday")) {
        p = {QDateTime(today.addDays(-1), QTime(0, 0)), QDateTime(today.addDays(-1), endOfDay)};
    } else if (entry == QLatin1String("Last 7 Days")) {
        // Goes back by days but keeps the time of day: at 15:00 the period starts at 15:00 seven
        // days earlier, so it touches eight calendar dates. "Last 30 Days" works the same way.
        p = {now.addDays(-7), now};
    } else if (entry == QLatin1String("Last 30 Days")) {
        p = {now.addDays(-30), now};
    } else if (entry == QLatin1String("This Month")) {
        p = {QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)), now};
    } else if (entry == QLatin1String("Last Month")) {
        // addMonths clamps to the length of the shorter month, so 31 March gives the last day of
        // February and never slips back into March. Only the year and month are used after that.
        // In January this lands in December of the year before.
        const QDate month = today.addMonths(-1);
        const QDate first(month.year(), month.month(), 1);
        // The last day is the first plus the month's length less one: for a month of 30 days, 29
        // days are added to the 1st.
        p = {QDateTime(first, QTime(0, 0)), QDateTime(first.addDays(first.daysInMonth() - 1), endOfDay)};
    } else if (entry == QLatin1String("This Year")) {
        p = {QDateTime(QDate(today.year(), 1, 1), QTime(0, 0)), now};
    } else {
        return false;
    }
    *period = p;
    return true;
}

// Sales and items are summed in separate statements. Joining the lines to the sales in one sum
// would count a sale's total once per line, so a sale with three lines would count three times.
SalesMetrics calculateMetrics(QSqlDatabase db, const Period& period)
{
    SalesMetrics m;
    const StampRange range = stampsOf(period);
    {
        QSqlQuery q(db);
        // An aggregate without GROUP BY gives one row even when no sale matches. SUM is NULL in
        // that case, and COALESCE makes it 0.
        if (runOver(q,
                    QStringLiteral("SELECT COALESCE(SUM(total), 0), COALESCE(SUM(tax), 0), COALESCE(SUM(discount), 0), "
                                   "COUNT(*) FROM sales WHERE sale_date >= ? AND sale_date < ?"),
                    range)
            && q.next()) {
            m.totalSales = q.value(0).toLongLong();
            m.totalTax = q.value(1).toLongLong();
            m.totalDiscount = q.value(2).toLongLong();
            m.transactionCount = q.value(3).toInt();
        }
    }
    // Without sales the average stays 0 and nothing is divided by zero. The division is between
    // integers and drops the remainder: 1000 over 3 sales gives 333.
    if (m.transactionCount > 0)
        m.averageTransaction = m.totalSales / m.transactionCount;
    {
        QSqlQuery q(db);
        if (runOver(q,
                    QStringLiteral("SELECT COALESCE(SUM(si.quantity), 0) FROM sales s JOIN sale_items si "
                                   "ON si.sale_id = s.id WHERE s.sale_date >= ? AND s.sale_date < ?"),
                    range)
            && q.next())
            m.totalItems = q.value(0).toInt();
    }
    takeProfitAndLoss(db, period, &m);
    return m;
}

QList<ProductPerformance> topProducts(QSqlDatabase db, const Period& period, int limit)
{
    return products(db, period, limit, false);
}

QList<ProductPerformance> slowMovingProducts(QSqlDatabase db, const Period& period, int limit)
{
    return products(db, period, limit, true);
}

// Sales are grouped by local hour of the day across the whole period, so over a week the entry for
// 14 holds the sales made from 14:00 to 14:59 on all of its days.
QList<HourlySales> hourlySales(QSqlDatabase db, const Period& period)
{
    // All 24 entries exist before the query runs. Hours without sales still show, a failed query
    // gives a full list of zeros, and the hour can serve as the index below.
    QList<HourlySales> out;
    for (int h = 0; h < 24; ++h)
        out.append({h, 0, 0});
    QSqlQuery q(db);
    if (!runOver(q,
                 QStringLiteral("SELECT CAST(strftime('%H', sale_date, 'localtime') AS INTEGER) AS hour, COUNT(*), "
                                "COALESCE(SUM(total), 0) FROM sales WHERE sale_date >= ? AND sale_date < ? "
                                "GROUP BY hour"),
                 stampsOf(period)))
        return out;
    while (q.next()) {
        const int hour = q.value(0).toInt();
        // The hour indexes the list directly, so a value outside 0 to 23 must not get through.
        if (hour < 0 || hour > 23)
            continue;
        out[hour].transactionCount = q.value(1).toInt();
        out[hour].totalSales = q.value(2).toLongLong();
    }
    return out;
}

// Sums the hour groups into the period's totals, which spares the separate totals query that
// calculateMetrics makes.
Snapshot load(QSqlDatabase db, const Period& period, int limit)
{
    Snapshot snap;
    for (int h = 0; h < 24; ++h)
        snap.hours.append({h, 0, 0});
    const StampRange exact = stampsOf(period);
    {
        QSqlQuery q(db);
        if (runOver(q,
                    QStringLiteral("SELECT CAST(strftime('%H', sale_date, 'localtime') AS INTEGER) AS hour, COUNT(*), "
                                   "COALESCE(SUM(total), 0), COALESCE(SUM(tax), 0), COALESCE(SUM(discount), 0) "
                                   "FROM sales WHERE sale_date >= ? AND sale_date < ? GROUP BY hour"),
                    exact)) {
            while (q.next()) {
                const int hour = q.value(0).toInt();
                const int count = q.value(1).toInt();
                const Money total = q.value(2).toLongLong();
                // The totals are added up before the hour is checked, so they do not depend on the
                // row having a usable hour.
                snap.metrics.transactionCount += count;
                snap.metrics.totalSales = moneyAdd(snap.metrics.totalSales, total);
                snap.metrics.totalTax = moneyAdd(snap.metrics.totalTax, q.value(3).toLongLong());
                snap.metrics.totalDiscount = moneyAdd(snap.metrics.totalDiscount, q.value(4).toLongLong());
                if (hour >= 0 && hour <= 23) {
                    snap.hours[hour].transactionCount = count;
                    snap.hours[hour].totalSales = total;
                }
            }
        }
    }
    if (snap.metrics.transactionCount > 0)
        snap.metrics.averageTransaction = snap.metrics.totalSales / snap.metrics.transactionCount;
    {
        QSqlQuery q(db);
        if (runOver(q,
                    QStringLiteral("SELECT COALESCE(SUM(si.quantity), 0) FROM sales s JOIN sale_items si "
                                   "ON si.sale_id = s.id WHERE s.sale_date >= ? AND s.sale_date < ?"),
                    exact)
            && q.next())
            snap.metrics.totalItems = q.value(0).toInt();
    }
    // The gross profit covers whole local days, as the Profit & Loss does.
    takeProfitAndLoss(db, period, &snap.metrics);
    if (limit > 0) {
        QSqlQuery q(db);
        // The inner query groups the lines by product, the next level ranks each group by revenue
        // and by units, and the outer one keeps rows that make either list. Partitioning by units
        // > 0 stops products without positive units from using up slow ranks: units of 0, 2 and 5
        // get the slow ranks NULL, 1 and 2.
        if (runOver(q,
                    QStringLiteral(
                        "SELECT g.name, COALESCE(p.category, ''), g.units, g.revenue, g.profit, g.top_rank, "
                        "g.slow_rank FROM (SELECT product_id, name, units, revenue, profit, "
                        "  ROW_NUMBER() OVER (ORDER BY revenue DESC, product_id) AS top_rank, "
                        "  CASE WHEN units > 0 THEN ROW_NUMBER() OVER (PARTITION BY units > 0 "
                        "    ORDER BY units, product_id) END AS slow_rank "
                        "  FROM (SELECT si.product_id AS product_id, MAX(si.id), si.product_name AS name, "
                        "    SUM(si.quantity) AS units, SUM(si.subtotal) AS revenue, "
                        "    SUM((si.price - si.cost_price) * si.quantity) AS profit "
                        "    FROM sales s JOIN sale_items si ON si.sale_id = s.id "
                        "    WHERE s.sale_date >= ? AND s.sale_date < ? GROUP BY si.product_id)) g "
                        "LEFT JOIN products p ON p.id = g.product_id "
                        "WHERE g.top_rank <= ? OR g.slow_rank <= ?"),
                    exact, {limit, limit})) {
            // The statement has no outer ORDER BY, so rows may come in any order. Keying the maps
            // by rank sorts them, and since ranks are unique no product replaces another.
            QMap<qint64, ProductPerformance> top, slow;
            while (q.next()) {
                ProductPerformance p;
                p.productName = q.value(0).toString();
                p.category = q.value(1).toString();
                p.unitsSold = q.value(2).toInt();
                p.revenue = q.value(3).toLongLong();
                const qint64 topRank = q.value(5).toLongLong();
                const QVariant slowRank = q.value(6);
                // The NULL test is needed because a NULL converts to 0, which would pass the
                // limit. One product can enter both lists. The slow copy is taken before the
                // profit is set, so its profit stays 0 as in slowMovingProducts.
                if (!slowRank.isNull() && slowRank.toLongLong() <= limit)
                    slow.insert(slowRank.toLongLong(), p);
                if (topRank <= limit) {
                    p.actualProfit = q.value(4).toLongLong();
                    top.insert(topRank, p);
                }
            }
            snap.top = top.values();
            snap.slow = slow.values();
        }
    }
    return snap;
}

// Multiplying by 1000 keeps one decimal of the percentage in an integer: 1 of 3 gives 333, which
// stands for 33.3%.
qint64 shareTenths(Money part, Money periodTotal)
{
    if (periodTotal <= 0)
        return 0;
    return static_cast<qint64>(std::round(static_cast<double>(part) / static_cast<double>(periodTotal) * 1000.0));
}

QString marginText(const SalesMetrics& m)
{
    // A base of zero or less, such as a period with more refunds than sales, shows 0.0%. A gross
    // profit of 2350 on sales of 10000 shows 23.5%.
    const double margin = m.salesAfterRefunds > 0
        ? static_cast<double>(m.grossProfit) / static_cast<double>(m.salesAfterRefunds) * 100.0
        : 0.0;
    return QStringLiteral("Margin after refunds, on sales ex VAT: %1%").arg(QString::number(margin, 'f', 1));
}

// The rank is just the position in the list, so the list must come in with the best seller first.
ReportTable topProductsTable(const QList<ProductPerformance>& list, const ColorScheme& scheme)
{
    ReportTable t;
    t.columns = {{QStringLiteral("Rank"), CellKind::Integer, Qt::AlignCenter},
                 {QStringLiteral("Product"), CellKind::Text, {}},
                 {QStringLiteral("Category"), CellKind::Text, {}},
                 {QStringLiteral("Units Sold"), CellKind::Integer, {}},
                 {QStringLiteral("Revenue"), CellKind::Currency, {}}};
    for (qsizetype i = 0; i < list.size(); ++i) {
        const ProductPerformance& p = list.at(i);
        t.rows.append({qint64(i + 1), p.productName, p.category, qint64(p.unitsSold), p.revenue});
        // One highlight is appended per row, plain or not, so both lists stay the same length and
        // match by index. The first three rows are marked.
        t.highlights.append(i < 3 ? RowHighlight{scheme.infoBg, true} : RowHighlight{});
    }
    return t;
}

ReportTable slowMovingTable(const QList<ProductPerformance>& list, const ColorScheme& scheme)
{
    ReportTable t;
    t.columns = {{QStringLiteral("Product"), CellKind::Text, {}},
                 {QStringLiteral("Category"), CellKind::Text, {}},
                 {QStringLiteral("Units Sold"), CellKind::Integer, {}},
                 {QStringLiteral("Revenue"), CellKind::Currency, {}}};
    for (const ProductPerformance& p : list) {
        t.rows.append({p.productName, p.category, qint64(p.unitsSold), p.revenue});
        // Marks products that sold four units or fewer in the period.
        t.highlights.append(p.unitsSold <= 4 ? RowHighlight{scheme.errorBg, false} : RowHighlight{});
    }
    return t;
}

ReportTable hourlyTable(const QList<HourlySales>& list, const ColorScheme& scheme)
{
    ReportTable t;
    t.columns = {{QStringLiteral("Hour"), CellKind::Text, {}},
                 {QStringLiteral("Transactions"), CellKind::Integer, Qt::AlignCenter},
                 {QStringLiteral("Revenue"), CellKind::Currency, {}},
                 {QStringLiteral("% of Total"), CellKind::Tenths, Qt::AlignCenter}};
    // The shares need the total first, so the list is walked twice. The total comes from the
    // listed hours themselves, not from the metrics.
    Money periodTotal = 0;
    for (const HourlySales& h : list)
        periodTotal = moneyAdd(periodTotal, h.totalSales);
    for (const HourlySales& h : list) {
        const qint64 share = shareTenths(h.totalSales, periodTotal);
        // The modulo wraps the last hour, so 23 reads "23:00 - 00:00". Both numbers are padded to
        // two digits.
        t.rows.append({QStringLiteral("%1:00 - %2:00")
                           .arg(h.hour, 2, 10, QLatin1Char('0'))
                           .arg((h.hour + 1) % 24, 2, 10, QLatin1Char('0')),
                       qint64(h.transactionCount), h.totalSales, share});
        // The share is in tenths of a percent, so over 100 means more than 10.0%. An hour at
        // exactly 10.0% stays plain.
        t.highlights.append(h.totalSales > 0 && share > 100 ? RowHighlight{scheme.warningBg, true} : RowHighlight{});
    }
    return t;
}

// Returns true only after the commit succeeds. On failure the writer's message goes to `error`,
// which may be null.
bool writeCsv(const QString& path, const Period& period, const SalesMetrics& m, const QList<ProductPerformance>& top,
              const QDateTime& generatedAt, QString* error)
{
    CsvWriter csv(path);
    if (!csv.open()) {
        if (error)
            *error = csv.lastError();
        return false;
    }
    csv.writeTextRow({QStringLiteral("Quorvane POS - Analytics Report")});
    csv.writeTextRow({QStringLiteral("Generated: ") + generatedAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))});
    csv.writeTextRow({QStringLiteral("Period: ") + period.start.toString(QStringLiteral("yyyy-MM-dd"))
                      + QStringLiteral(" to ") + period.end.toString(QStringLiteral("yyyy-MM-dd"))});
    csv.writeRow({});
    csv.writeTextRow({QStringLiteral("KEY METRICS")});
    const auto money = [&csv](const char* label, Money value) {
        csv.writeRow({Csv::text(QString::fromLatin1(label)), Csv::money(value)});
    };
    const auto count = [&csv](const char* label, qint64 value) {
        csv.writeRow({Csv::text(QString::fromLatin1(label)), Csv::number(value)});
    };
    money("Sales before refunds", m.totalSales);
    money(kGrossProfitLabel, m.grossProfit);
    count("Transactions", m.transactionCount);
    money("Average Transaction", m.averageTransaction);
    money("Tax before refunds", m.totalTax);
    money("Discounts Given", m.totalDiscount);
    count("Items Sold", m.totalItems);
    csv.writeRow({});
    csv.writeTextRow({QStringLiteral("TOP 10 PRODUCTS")});
    csv.writeTextRow({QStringLiteral("Rank"), QStringLiteral("Product"), QStringLiteral("Category"),
                      QStringLiteral("Units Sold"), QStringLiteral("Revenue")});
    // As in the dashboard's table, the rank is the list position, so the caller passes the
    // products already sorted.
    for (qsizetype i = 0; i < top.size(); ++i) {
        const ProductPerformance& p = top.at(i);
        csv.writeRow({Csv::number(qint64(i + 1)), Csv::text(p.productName), Csv::text(p.category),
                      Csv::number(qint64(p.unitsSold)), Csv::money(p.revenue)});
    }
    if (!csv.commit()) {
        if (error)
            *error = csv.lastError();
        return false;
    }
    return true;
}

} // namespace Analytics
