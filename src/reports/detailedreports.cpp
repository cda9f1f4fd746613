/*
 * Builds the tables of seven reports, each with columns, rows and a banner of totals, from direct
 * SQL and the sales analytics repository. run picks a report by its type number and adds the
 * title. Periods are given as local dates and turned into UTC bounds, because sales are stored
 * with UTC stamps, and SQL converts back when it groups by day. The two long listings read only a
 * first page and leave a `more` callback that carries on from the last row. profitLossDays feeds
 * both the Profit & Loss table and profitLossTotals, so the two rest on the same figures.
 */
#include "reports/detailedreports.h"

#include "access/moneyformat.h"
#include "data/database.h"
#include "data/localdays.h"
#include "data/salesanalyticsrepository.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QTimeZone>
#include <QSqlQuery>
#include <QVariant>
#include <cstdio>
#include <memory>

namespace {

// What each banner says about refunds.
const QString kBeforeRefunds = QStringLiteral("  |  Sales before refunds");
// The payment report sums the money tendered: store credit and points that
// helped pay a bill beside money are no tender rows of their own.
const QString kTenderedBeforeRefunds =
    QStringLiteral("  |  Money paid before refunds; store credit and points of mixed bills not included");
// Used by Profit & Loss alone, the one report here that takes refunds off.
const QString kAfterRefunds = QStringLiteral("  |  After refunds");

// The header is read as Latin-1, so characters outside that set would come out wrong. The same
// holds for amount and integer.
ReportColumn text(const char* header)
{
    return {QString::fromLatin1(header), CellKind::Text, {}};
}

ReportColumn amount(const char* header)
{
    return {QString::fromLatin1(header), CellKind::Amount, {}};
}

ReportColumn integer(const char* header)
{
    return {QString::fromLatin1(header), CellKind::Integer, {}};
}

// The SQL must have exactly two placeholders, start then end. A failure is not reported: next() on
// a failed query returns false, so callers see it as no rows.
QSqlQuery rangeQuery(QSqlDatabase db, const QString& sql, const StampRange& range)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    q.addBindValue(range.start);
    q.addBindValue(range.end);
    q.exec();
    return q;
}

QSqlQuery rangeQuery(Database& db, const QString& sql, const StampRange& range)
{
    return rangeQuery(db.connection(), sql, range);
}

// Stored UTC stamps ("yyyy-MM-dd HH:mm:ss") as local "yyyy-MM-dd HH:mm".
// The zone's offset is looked up once per UTC hour (zones change their
// offset on the hour), so a long listing does not convert every stamp.
class LocalMinutes
{
public:
    // Stamps in the expected form are converted with plain arithmetic. Others go through Qt's
    // slower conversion, and text that is no date at all comes back unchanged.
    QString format(const QString& stamp)
    {
        qint64 secs = 0;
        if (!parse(stamp, &secs)) {
            const QDateTime moment = parseUtcStamp(stamp);
            return moment.isValid() ? moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : stamp;
        }
        // Integer division rounds toward zero, so times before 1970 need a shift to round down:
        // second -1 belongs to hour -1, while -1 / 3600 would give 0.
        const qint64 hour = secs >= 0 ? secs / 3600 : (secs - 3599) / 3600;
        auto it = m_offsets.constFind(hour);
        if (it == m_offsets.constEnd())
            it = m_offsets.insert(hour, QDateTime::fromSecsSinceEpoch(hour * 3600, QTimeZone::utc())
                                            .toLocalTime()
                                            .offsetFromUtc());
        // The offset can move a stamp to another date. With an offset of -18000 seconds, 00:30:00
        // on the first of a month falls on the day before, 70200 seconds into it, and reads 19:30.
        const qint64 local = secs + it.value();
        const qint64 dayNumber = local >= 0 ? local / 86400 : (local - 86399) / 86400;
        const qint64 inDay = local - dayNumber * 86400;
        const QDate date = QDate::fromJulianDay(dayNumber + kUnixEpochJulianDay);
        // The usual result is 16 characters and a terminator, and snprintf does not write past the
        // buffer in any case.
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", date.year(), date.month(), date.day(),
                      int(inDay / 3600), int(inDay % 3600 / 60));
        return QString::fromLatin1(text);
    }

private:
    // parse takes this number off and format adds it back, so day numbers in between count from 1
    // January 1970.
    static constexpr qint64 kUnixEpochJulianDay = 2440588;

    // Does not check the length: the caller must make sure that the characters exist. Only the
    // digits 0 to 9 are accepted, so signs and spaces fail, and *out is then left alone.
    static bool digits(const QString& s, int from, int count, int* out)
    {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = s.at(i).unicode();
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c - u'0');
        }
        *out = v;
        return true;
    }

    // Reads fixed positions and ignores what follows the 19th character. The length check comes
    // first because both at() and digits() rely on it.
    static bool parse(const QString& s, qint64* secs)
    {
        if (s.size() < 19 || s.at(4) != u'-' || s.at(7) != u'-' || s.at(10) != u' ' || s.at(13) != u':'
            || s.at(16) != u':')
            return false;
        int y, mo, d, h, mi, se;
        if (!digits(s, 0, 4, &y) || !digits(s, 5, 2, &mo) || !digits(s, 8, 2, &d) || !digits(s, 11, 2, &h)
            || !digits(s, 14, 2, &mi) || !digits(s, 17, 2, &se))
            return false;
        const QDate date(y, mo, d);
        // Rejects impossible dates such as 30 February as well as a second of 60. Those stamps
        // take the slower path in format.
        if (!date.isValid() || h > 23 || mi > 59 || se > 59)
            return false;
        *secs = (date.toJulianDay() - kUnixEpochJulianDay) * 86400 + h * 3600 + mi * 60 + se;
        return true;
    }

    // Maps the number of the UTC hour since 1970 to the local offset in seconds. It lives as long
    // as its listing, so later pages reuse the offsets already found.
    QHash<qint64, int> m_offsets;
};

} // namespace

namespace DetailedReports {

// run uses the type number as an index into this list, so the order must match the report type
// values.
QStringList names()
{
    return {QStringLiteral("Sales by Date Range"), QStringLiteral("Sales by Category"),
            QStringLiteral("Sales by Payment Method"), QStringLiteral("Top Selling Products"),
            QStringLiteral("Daily Sales Summary"), QStringLiteral("Profit & Loss"), QStringLiteral("Stock Valuation")};
}

// For the other types run drops the dates, and those reports cover all stored data.
bool usesPeriod(int type)
{
    return type == SalesByDate || type == SalesByPayment || type == DailySummary || type == ProfitLoss;
}

ReportTable run(Database& db, int type, const QDate& from, const QDate& to)
{
    ReportTable t;
    switch (type) {
    case SalesByDate: t = salesByDate(db, from, to); break;
    case SalesByCategory: t = salesByCategory(db); break;
    case SalesByPayment: t = salesByPayment(db, from, to); break;
    case TopSelling: t = topSelling(db); break;
    case DailySummary: t = dailySummary(db, from, to); break;
    case ProfitLoss: t = profitLoss(db, from, to); break;
    case StockValuation: t = stockValuation(db); break;
    // An unknown type returns an empty table here, before a title is looked up.
    default: return t;
    }
    t.title = names().value(type);
    return t;
}

// The banner totals come from a query of their own over the whole period, so they are complete
// even though only the first page of rows is read.
ReportTable salesByDate(Database& db, const QDate& from, const QDate& to, int firstRows)
{
    ReportTable t;
    t.columns = {integer("Sale ID"), text("Date"), amount("Subtotal"), amount("Tax"), amount("Discount"),
                 amount("Total")};
    const StampRange range = localDaysAsUtc(from, to);
    qint64 count = 0;
    Money total = 0, tax = 0, discount = 0;
    {
        QSqlQuery q = rangeQuery(db,
                                 QStringLiteral("SELECT COUNT(*), COALESCE(SUM(total), 0), COALESCE(SUM(tax), 0), "
                                                "COALESCE(SUM(discount), 0) FROM sales "
                                                "WHERE sale_date >= ? AND sale_date < ?"),
                                 range);
        if (q.next()) {
            count = q.value(0).toLongLong();
            total = q.value(1).toLongLong();
            tax = q.value(2).toLongLong();
            discount = q.value(3).toLongLong();
        }
    }
    // The multi-argument arg() replaces all markers in one pass, so a percent sign inside a
    // formatted amount is not taken for a marker.
    t.banner = QStringLiteral("Total Sales: %1 | Total Tax: %2 | Total Discount: %3 | Transactions: %4")
                   .arg(formatMoney(total), formatMoney(tax), formatMoney(discount), QString::number(count))
        + kBeforeRefunds;

    // The listing, newest first, in pages that follow on from the last row.
    struct Listing
    {
        QSqlDatabase db;
        StampRange range;
        QString lastStamp;
        // Below 0 means that no row has been read yet, which relies on sale ids not being
        // negative.
        qint64 lastId = -1;
        LocalMinutes local;

        // Each page starts from the last row's stamp and id instead of an offset, so sales added
        // in the meantime do not shift it. If the last row was sale 7, the next page takes earlier
        // stamps, and at the same stamp only ids below 7.
        QList<QVector<QVariant>> next(int n)
        {
            QList<QVector<QVariant>> out;
            if (n <= 0)
                return out;
            QSqlQuery q(db);
            q.setForwardOnly(true);
            const bool first = lastId < 0;
            q.prepare(QStringLiteral("SELECT id, sale_date, subtotal, tax, discount, total FROM sales "
                                     "WHERE sale_date >= ? AND sale_date < ? ")
                      + (first ? QString() : QStringLiteral("AND (sale_date < ? OR (sale_date = ? AND id < ?)) "))
                      + QStringLiteral("ORDER BY sale_date DESC, id DESC LIMIT ?"));
            q.addBindValue(range.start);
            q.addBindValue(range.end);
            if (!first) {
                // The stamp is bound twice because the condition names it twice, once for earlier
                // stamps and once for ties. The order must follow the placeholders, with the page
                // size last.
                q.addBindValue(lastStamp);
                q.addBindValue(lastStamp);
                q.addBindValue(lastId);
            }
            q.addBindValue(n);
            // The position has not moved at this point, so a later call asks for the same page
            // again.
            if (!q.exec())
                return out;
            while (q.next()) {
                lastId = q.value(0).toLongLong();
                // The stored stamp is kept, not its local text, because the next page compares it
                // with the sale_date column.
                lastStamp = q.value(1).toString();
                out.append({lastId, local.format(lastStamp), q.value(2).toLongLong(), q.value(3).toLongLong(),
                            q.value(4).toLongLong(), q.value(5).toLongLong()});
            }
            return out;
        }
    };
    // The callback outlives this function, so it shares ownership of the listing. Copies of the
    // table also share it and with it one reading position.
    auto listing = std::make_shared<Listing>();
    listing->db = db.connection();
    listing->range = range;
    t.totalRows = count;
    t.rows = listing->next(firstRows);
    // The callback is set only while rows are left to read. Otherwise the total is set to the rows
    // really read, which also covers a sale that arrived between the count and the listing.
    if (t.rows.size() < count)
        t.more = [listing](int n) { return listing->next(n); };
    else
        t.totalRows = t.rows.size();
    return t;
}

ReportTable salesByCategory(Database& db)
{
    // One grouped pass over the lines; the category comes from the line's
    // own product row (by id), so products sharing a name stay apart.
    // "Items Sold" counts the units of the lines.
    ReportTable t;
    t.columns = {text("Category"), amount("Total Sales"), integer("Items Sold")};
    Money all = 0;
    QSqlQuery q(db.connection());
    q.setForwardOnly(true);
    // Lines without a category or a product row are grouped together under an empty name. The
    // inner join leaves out lines that have no sale.
    if (q.exec(QStringLiteral("SELECT COALESCE(p.category, '') AS cat, COALESCE(SUM(si.subtotal), 0), "
                              "COALESCE(SUM(si.quantity), 0) "
                              "FROM sale_items si JOIN sales s ON s.id = si.sale_id "
                              "LEFT JOIN products p ON p.id = si.product_id GROUP BY cat ORDER BY cat"))) {
        while (q.next()) {
            const qint64 sales = q.value(1).toLongLong();
            t.rows.append({q.value(0).toString(), sales, q.value(2).toLongLong()});
            all = moneyAdd(all, sales);
        }
    }
    t.banner = QStringLiteral("Total Sales Across All Categories: %1").arg(formatMoney(all)) + kBeforeRefunds;
    return t;
}

// The banner adds up the rows shown, so it always agrees with the table.
ReportTable salesByPayment(Database& db, const QDate& from, const QDate& to)
{
    ReportTable t;
    t.columns = {text("Payment Method"), amount("Amount"), integer("Tenders")};
    Money all = 0;
    for (const PaymentTotal& p : db.salesAnalytics()->getPaymentTotalsByMethod(from, to)) {
        t.rows.append({p.method, p.total, qint64(p.count)});
        all = moneyAdd(all, p.total);
    }
    t.banner = QStringLiteral("Total Across All Payment Methods: %1").arg(formatMoney(all)) + kTenderedBeforeRefunds;
    return t;
}

ReportTable topSelling(Database& db)
{
    ReportTable t;
    t.columns = {text("Product Name"), integer("Total Quantity Sold")};
    qint64 items = 0;
    // The item count covers only the products listed, at most twenty, not everything sold.
    for (const auto& [name, quantity] : db.salesAnalytics()->getTopSellingProducts(20)) {
        t.rows.append({name, qint64(quantity)});
        items += quantity;
    }
    t.banner = QStringLiteral("Top 20 Products | Total Items Sold: %1").arg(items) + kBeforeRefunds;
    return t;
}

// The bounds and the SQL grouping must both use local days. With bounds on UTC days, sales near
// midnight would show up under a date outside the chosen range. Days without sales get no row.
ReportTable dailySummary(Database& db, const QDate& from, const QDate& to)
{
    ReportTable t;
    t.columns = {text("Date"), amount("Total Sales"), integer("Transactions")};
    Money all = 0;
    qint64 count = 0;
    QSqlQuery q = rangeQuery(db,
                             QStringLiteral("SELECT DATE(sale_date, 'localtime') AS day, COALESCE(SUM(total), 0), "
                                            "COUNT(*) FROM sales WHERE sale_date >= ? AND sale_date < ? "
                                            "GROUP BY day ORDER BY day"),
                             localDaysAsUtc(from, to));
    while (q.next()) {
        const qint64 total = q.value(1).toLongLong();
        const qint64 n = q.value(2).toLongLong();
        t.rows.append({q.value(0).toString(), total, n});
        all = moneyAdd(all, total);
        count += n;
    }
    t.banner = QStringLiteral("Total Sales: %1 | Total Transactions: %2").arg(formatMoney(all), QString::number(count))
        + kBeforeRefunds;
    return t;
}

// Works in three passes over a map of days: the repository's rows, then the tax on sales, then
// what refunds take off. The order matters, as the first two assign values and would overwrite the
// refunds.
QList<ProfitLossFigures> profitLossDays(QSqlDatabase db, const QDate& from, const QDate& to)
{
    // A refund takes its sale's total, tax and cost of goods off the local
    // day it was made (a part refund takes its share of the tax).
    struct Day
    {
        Database::ProfitLossRow row;
        Money tax = 0;
    };
    // The key is the day as yyyy-MM-dd, so the map's text order is also date order and the result
    // needs no sorting.
    QMap<QString, Day> days;
    // Finds a day or adds an empty one, so a day that has only refunds still gets a row, with
    // negative revenue.
    const auto dayOf = [&days](const QString& day) -> Day& {
        auto it = days.find(day);
        if (it == days.end()) {
            Day d;
            d.row.day = day;
            it = days.insert(day, d);
        }
        return it.value();
    };
    for (const Database::ProfitLossRow& row : SalesAnalyticsRepository(db).getProfitLossByDateRange(from, to))
        dayOf(row.day).row = row;
    const StampRange range = localDaysAsUtc(from, to);
    {
        QSqlQuery q = rangeQuery(db,
                                 QStringLiteral("SELECT DATE(sale_date, 'localtime') AS day, COALESCE(SUM(tax), 0) "
                                                "FROM sales WHERE sale_date >= ? AND sale_date < ? GROUP BY day"),
                                 range);
        while (q.next())
            dayOf(q.value(0).toString()).tax = q.value(1).toLongLong();
    }
    {
        // A full refund takes the sale's exact tax, a part refund a rounded share: 600 back on a
        // total of 1200 with 200 tax takes 100. A missing or zero total gives 0, which avoids
        // dividing by it. The cost sits in a subquery because joining the lines would repeat the
        // refund's amount once per line.
        QSqlQuery q = rangeQuery(
            db,
            QStringLiteral("SELECT DATE(r.refund_date, 'localtime') AS day, COALESCE(SUM(r.total_refunded), 0), "
                           "COALESCE(SUM((SELECT COALESCE(SUM(si.quantity * si.cost_price), 0) FROM sale_items si "
                           "WHERE si.sale_id = r.sale_id)), 0), "
                           "COALESCE(SUM(CASE WHEN s.total IS NULL OR s.total = 0 THEN 0 "
                           "  WHEN r.total_refunded = s.total THEN s.tax "
                           "  ELSE CAST(ROUND(1.0 * s.tax * r.total_refunded / s.total) AS INTEGER) END), 0) "
                           "FROM refunds r LEFT JOIN sales s ON s.id = r.sale_id "
                           "WHERE r.refund_date >= ? AND r.refund_date < ? GROUP BY day"),
            range);
        while (q.next()) {
            Day& d = dayOf(q.value(0).toString());
            d.row.revenue = moneySub(d.row.revenue, q.value(1).toLongLong());
            d.row.cogs = moneySub(d.row.cogs, q.value(2).toLongLong());
            d.tax = moneySub(d.tax, q.value(3).toLongLong());
        }
    }
    QList<ProfitLossFigures> out;
    // The tax comes off only here, after the refunds. Sales of 1200 with 200 tax, less a refund of
    // 600 with 100 tax, leave 600 less 100, so 500 net.
    for (const Day& d : std::as_const(days))
        out.append({d.row.day, moneySub(d.row.revenue, d.tax), d.tax, d.row.cogs, d.row.expenses});
    return out;
}

namespace {

// Adds only the base amounts and leaves the day text alone. Gross and net profit are worked out
// from the sums by their own methods.
void addDay(ProfitLossFigures& all, const ProfitLossFigures& d)
{
    all.revenue = moneyAdd(all.revenue, d.revenue);
    all.tax = moneyAdd(all.tax, d.tax);
    all.cogs = moneyAdd(all.cogs, d.cogs);
    all.expenses = moneyAdd(all.expenses, d.expenses);
}

} // namespace

// Takes whole local dates with both ends included, and adds up the same days that the report
// lists.
ProfitLossFigures profitLossTotals(QSqlDatabase db, const QDate& from, const QDate& to)
{
    ProfitLossFigures all;
    for (const ProfitLossFigures& d : profitLossDays(db, from, to))
        addDay(all, d);
    return all;
}

ReportTable profitLoss(Database& db, const QDate& from, const QDate& to)
{
    ReportTable t;
    t.columns = {text("Date"), amount("Revenue (net of tax)"), amount("Tax"), amount("COGS"), amount("Gross Profit"),
                 amount("Expenses"), amount("Net Profit")};
    // The totals are gathered in the same loop as the rows, so the days are read once and the
    // banner matches the table.
    ProfitLossFigures all;
    for (const ProfitLossFigures& d : profitLossDays(db.connection(), from, to)) {
        t.rows.append({d.day, d.revenue, d.tax, d.cogs, d.grossProfit(), d.expenses, d.netProfit()});
        addDay(all, d);
    }
    t.banner = QStringLiteral("Revenue (net of tax): %1  |  Tax: %2  |  COGS: %3  |  Expenses: %4  |  Net Profit: %5")
                   .arg(formatMoney(all.revenue), formatMoney(all.tax), formatMoney(all.cogs),
                        formatMoney(all.expenses), formatMoney(all.netProfit()))
        + kAfterRefunds;
    return t;
}

// Covers active products only, and both the total and the listing filter on that. If the filters
// differed, the row count would not fit the pages.
ReportTable stockValuation(Database& db, int firstRows)
{
    ReportTable t;
    t.columns = {text("Product"), text("Category"), integer("Qty"), amount("Cost Price"), amount("Value")};
    qint64 count = 0;
    Money all = 0;
    {
        QSqlQuery q(db.connection());
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(stock_quantity * cost_price), 0) FROM products "
                                  "WHERE is_active = 1"))
            && q.next()) {
            count = q.value(0).toLongLong();
            all = q.value(1).toLongLong();
        }
    }
    t.banner = QStringLiteral("Total Stock Value: %1  |  SKUs: %2").arg(formatMoney(all), QString::number(count));

    // Pages in the order of the repository's stock valuation, each following
    // on from the last row shown (category, name, id).
    struct Listing
    {
        QSqlDatabase db;
        QString category;
        QString name;
        qint64 lastId = -1;

        // The position has three parts, in the order of the ORDER BY. After product 5, "Cola" in
        // "Drinks", the next rows are the same name with a higher id, then later names in
        // "Drinks", then later categories. A change to the sort order needs the same change in
        // this condition.
        QList<QVector<QVariant>> next(int n)
        {
            QList<QVector<QVariant>> out;
            if (n <= 0)
                return out;
            QSqlQuery q(db);
            q.setForwardOnly(true);
            const bool first = lastId < 0;
            q.prepare(QStringLiteral("SELECT id, name, category, stock_quantity, cost_price FROM products "
                                     "WHERE is_active = 1 ")
                      + (first ? QString()
                               : QStringLiteral("AND (category > ? OR (category = ? AND (name > ? OR "
                                                "(name = ? AND id > ?)))) "))
                      + QStringLiteral("ORDER BY category, name, id LIMIT ?"));
            // The first page has none of these placeholders, so nothing may be bound for them.
            // Category and name are bound twice, once for "greater" and once for "equal".
            if (!first) {
                q.addBindValue(category);
                q.addBindValue(category);
                q.addBindValue(name);
                q.addBindValue(name);
                q.addBindValue(lastId);
            }
            q.addBindValue(n);
            if (!q.exec())
                return out;
            while (q.next()) {
                lastId = q.value(0).toLongLong();
                name = q.value(1).toString();
                category = q.value(2).toString();
                const qint64 quantity = q.value(3).toLongLong();
                const Money cost = q.value(4).toLongLong();
                // The value is worked out per row from the whole quantity: 3 units at a cost of
                // 250 give 750.
                out.append({name, category, quantity, cost, moneyMul(cost, quantity)});
            }
            return out;
        }
    };
    auto listing = std::make_shared<Listing>();
    listing->db = db.connection();
    t.totalRows = count;
    t.rows = listing->next(firstRows);
    // Works as in salesByDate: the callback exists only while the count says that more rows
    // remain, and otherwise the total becomes the number of rows read.
    if (t.rows.size() < count)
        t.more = [listing](int n) { return listing->next(n); };
    else
        t.totalRows = t.rows.size();
    return t;
}

} // namespace DetailedReports
