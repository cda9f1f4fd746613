/*
 * Computes VAT figures from stored sales and purchase orders, and keeps the standard rate, the
 * product tax codes and the ledger entries for settlements. initSchema has to run before the rate
 * or the codes are used, as it adds the column and table they live in. Sales figures come from the
 * tax split stored with each sale, with a separate path for sales that have none, while purchase
 * VAT is worked out from inclusive amounts at the current standard rate. Sales and refunds enter
 * through one shared subquery, which gives each a sign. Methods that record a failure leave its
 * text in m_lastError.
 */
#include "accounting/vat.h"

#include "data/boundquery.h"
#include "data/ledger.h"
#include "data/localdays.h"

#include <QDebug>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>

namespace {

// VAT inside an inclusive amount at rate r: g x r / (1 + r), rounded.
Money inclusiveVat(Money gross, double rate)
{
    // A rate of zero or below means no VAT is contained. Otherwise 11600 at 0.16 gives 11600 x
    // 0.16 / 1.16 = 1600.
    if (rate <= 0.0)
        return 0;
    return moneyRound(static_cast<double>(gross) * rate / (1.0 + rate));
}

// Which lines of a sale belong to its 0 % tax group: lines recorded at 0,
// and lines at the shop's rate when the sale charged no positive rate.
const char kZeroGroupLine[] =
    "(i.tax_rate_bp = 0 OR (i.tax_rate_bp IS NULL AND NOT EXISTS "
    "(SELECT 1 FROM sale_tax t2 WHERE t2.sale_id = i.sale_id AND t2.rate_bp > 0)))";

// The sales that count in a period with their sign: the sales made in it
// (+1) and the sales refunded in it (-1), so a refund lowers the period in
// which it was given, the way its credit note does.
const char kCountedSales[] =
    "SELECT s.id AS sale_id, 1 AS sign FROM sales s WHERE s.sale_date >= ? AND s.sale_date < ? "
    "UNION ALL "
    "SELECT r.sale_id, -1 FROM refunds r GROUP BY r.sale_id "
    "HAVING MIN(r.refund_date) >= ? AND MIN(r.refund_date) < ?";

// The part of `amount` that `part` of `whole` line value carries, rounded.
Money shareOf(Money amount, Money part, Money whole)
{
    // An empty whole has nothing to share out, and this also keeps the division below from
    // dividing by zero.
    if (whole <= 0 || part <= 0)
        return 0;
    // Returns the amount untouched, so a full share loses nothing to rounding and a share never
    // exceeds the amount.
    if (part >= whole)
        return amount;
    // The product is formed in floating point, so two large amounts cannot overflow an integer.
    // Sharing 1000 by 300 of 900 gives 333.
    return moneyRound(static_cast<double>(amount) * static_cast<double>(part) / static_cast<double>(whole));
}

// A line of a sale that was charged VAT: the sale carries tax, and the line
// was not in its 0 % group (by its own rate, or, at the shop rate, because
// the sale's split has a positive rate or the sale has no split).
const char kChargedLine[] =
    "s.tax <> 0 AND COALESCE(i.tax_rate_bp, CASE WHEN EXISTS (SELECT 1 FROM sale_tax t WHERE t.sale_id = s.id) "
    "AND NOT EXISTS (SELECT 1 FROM sale_tax t WHERE t.sale_id = s.id AND t.rate_bp > 0) THEN 0 ELSE 1 END) > 0";

} // namespace

// These words are what products.tax_code stores and what the SQL in this class compares with, so
// changing one means changing the queries and the stored rows too.
QString taxCodeToString(TaxCode code)
{
    switch (code) {
    case TaxCode::Zero:
        return QStringLiteral("zero");
    case TaxCode::Exempt:
        return QStringLiteral("exempt");
    default:
        return QStringLiteral("standard");
    }
}

TaxCode taxCodeFromString(const QString& text)
{
    if (text == QLatin1String("zero"))
        return TaxCode::Zero;
    if (text == QLatin1String("exempt"))
        return TaxCode::Exempt;
    // Null, empty or unknown text counts as standard-rated. The match is exact, so "Zero" with a
    // capital also ends here.
    return TaxCode::Standard;
}

QString taxCodeLabel(TaxCode code)
{
    switch (code) {
    case TaxCode::Zero:
        return QStringLiteral("Zero-rated (0%)");
    case TaxCode::Exempt:
        return QStringLiteral("Exempt");
    default:
        return QStringLiteral("Standard-rated");
    }
}

Vat::Vat(QSqlDatabase db)
    : m_db(std::move(db))
{
}

// Can be run repeatedly: each step is skipped when its column or table is already there. It stops
// at the first statement that fails.
bool Vat::initSchema()
{
    bool hasColumn = false;
    {
        // The inner block ends this query before ALTER TABLE runs on the same table; leaving the
        // loop early would otherwise keep the statement open.
        QSqlQuery info(m_db);
        if (info.exec(QStringLiteral("PRAGMA table_info(products)"))) {
            while (info.next()) {
                if (info.value(1).toString() == QLatin1String("tax_code")) {
                    hasColumn = true;
                    break;
                }
            }
        }
    }
    if (!hasColumn) {
        QSqlQuery alter(m_db);
        if (!alter.exec(QStringLiteral("ALTER TABLE products ADD COLUMN tax_code TEXT DEFAULT 'standard'"))) {
            m_lastError = alter.lastError().text();
            return false;
        }
    }
    // The CHECK on id allows a single row, which is what lets setStandardRate replace the rate
    // instead of adding another.
    QSqlQuery create(m_db);
    if (!create.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS vat_config (id INTEGER PRIMARY KEY CHECK (id = 1), standard_rate REAL)"))) {
        m_lastError = create.lastError().text();
        return false;
    }
    return true;
}

// The rate is a fraction, so 0.16 stands for 16 %.
double Vat::standardRate() const
{
    QSqlQuery q(m_db);
    // With no row yet, or when the query fails, the default rate applies. A row holding NULL is
    // different and gives 0 below.
    if (!q.exec(QStringLiteral("SELECT standard_rate FROM vat_config WHERE id = 1")) || !q.next())
        return 0.16;
    return q.value(0).isNull() ? 0.0 : q.value(0).toDouble();
}

bool Vat::setStandardRate(double rate)
{
    QSqlQuery q(m_db);
    // The fixed id 1 collides with an existing row, so REPLACE swaps the old rate for the new one.
    if (!execBound(q, QStringLiteral("INSERT OR REPLACE INTO vat_config (id, standard_rate) VALUES (1, ?)"),
                   {QVariant(rate)})) {
        m_lastError = q.lastError().text();
        return false;
    }
    return true;
}

TaxCode Vat::productTaxCode(int productId) const
{
    QSqlQuery q(m_db);
    // A product that is not found, or a failed query, is treated as standard-rated, the same
    // fallback as for unknown text.
    if (!execBound(q, QStringLiteral("SELECT tax_code FROM products WHERE id = ?"), {productId}) || !q.next())
        return TaxCode::Standard;
    return taxCodeFromString(q.value(0).toString());
}

bool Vat::setProductTaxCode(int productId, TaxCode code)
{
    QSqlQuery q(m_db);
    if (!execBound(q, QStringLiteral("UPDATE products SET tax_code = ? WHERE id = ?"),
                   {taxCodeToString(code), productId})) {
        m_lastError = q.lastError().text();
        return false;
    }
    return true;
}

VatSplit Vat::splitInclusive(Money gross, TaxCode code, double rate)
{
    // Zero-rated and exempt amounts carry no VAT, so the whole gross is net.
    if (code != TaxCode::Standard || rate <= 0.0)
        return {gross, 0};
    const Money vat = inclusiveVat(gross, rate);
    // Net is what remains after the rounded VAT, so the two parts add up to the gross exactly:
    // 11600 at 0.16 gives 10000 and 1600.
    return {moneySub(gross, vat), vat};
}

// Gathers the sales side in a local copy and moves it to the result only if every sales query
// worked; a failure leaves those fields at their defaults, not half summed. The purchase side is
// worked out either way. The order matters: exempt sales and sales without a split must be added
// before zero-rated sales are taken as the remainder.
Vat3Return Vat::computeVat3(const QDate& from, const QDate& to, Vat3Checks* checks) const
{
    Vat3Return out;
    const double rate = standardRate();
    // The split stores rates in hundredths of a percent, so 0.16 becomes 1600. Rounding is needed
    // because a fraction times 10000 can land just below the whole number.
    const int standardBp = static_cast<int>(std::llround(rate * 10000.0));
    const StampRange range = localDaysAsUtc(from, to);
    // The shared subquery has four placeholders: the range for the sale date, then the same range
    // for the refund date.
    const QVariantList binds{range.start, range.end, range.start, range.end};

    // Output side: the standard-rate groups of the stored tax split, with
    // the tax as charged; the 0 % groups are summed in the same pass, and
    // the sales without a split are counted. Other positive rates follow.
    Vat3Return sales;
    Money zeroGroups = 0;
    bool salesOk = true;
    int unsplit = 0;
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        // The test for a rate above 0 keeps the 0 % groups out of the standard figures when the
        // standard rate itself is 0. The LEFT JOIN keeps sales without a split as rows with a null
        // t.sale_id, which the last column counts.
        const QString sql = QStringLiteral("SELECT COALESCE(SUM(CASE WHEN t.rate_bp > 0 AND t.rate_bp = %1 "
                                           "THEN c.sign * t.net END), 0), "
                                           "COALESCE(SUM(CASE WHEN t.rate_bp > 0 AND t.rate_bp = %1 "
                                           "THEN c.sign * t.tax END), 0), "
                                           "COALESCE(SUM(CASE WHEN t.rate_bp = 0 THEN c.sign * t.net END), 0), "
                                           "COALESCE(SUM(t.sale_id IS NULL), 0) FROM (")
                                .arg(standardBp)
            + QLatin1String(kCountedSales) + QStringLiteral(") c LEFT JOIN sale_tax t ON t.sale_id = c.sale_id");
        if (execBound(q, sql, binds) && q.next()) {
            sales.standardSalesNet = q.value(0).toLongLong();
            sales.outputVat = q.value(1).toLongLong();
            zeroGroups = q.value(2).toLongLong();
            unsplit = q.value(3).toInt();
        } else {
            m_lastError = q.lastError().text();
            salesOk = false;
        }
    }
    // The 0 % group of a sale with exempt-coded lines is split into exempt
    // and zero-rated in proportion to its lines; the rest is zero-rated.
    bool anyExempt = false;
    if (salesOk) {
        // A cheap look for any exempt product spares the heavier query below, which could find
        // nothing without one.
        QSqlQuery probe(m_db);
        anyExempt = probe.exec(QStringLiteral("SELECT 1 FROM products WHERE tax_code = 'exempt' LIMIT 1")) && probe.next();
    }
    if (salesOk && anyExempt) {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        // Each row gives a sale's sign, the net of its 0 % group, the value of the exempt lines in
        // that group and the value of all its lines. Grouping by sign as well keeps a sale made
        // and refunded in the same period as two rows that cancel out.
        const QString sql = QStringLiteral("SELECT z.sign, z.net0, "
                                           "(SELECT COALESCE(SUM(i.subtotal), 0) FROM sale_items i "
                                           "LEFT JOIN products p ON p.id = i.product_id "
                                           "WHERE i.sale_id = z.sale_id AND p.tax_code = 'exempt' AND ")
            + QLatin1String(kZeroGroupLine)
            + QStringLiteral("), (SELECT COALESCE(SUM(i.subtotal), 0) FROM sale_items i "
                             "WHERE i.sale_id = z.sale_id AND ")
            + QLatin1String(kZeroGroupLine)
            + QStringLiteral(") FROM (SELECT c.sale_id, c.sign, SUM(t.net) AS net0 FROM (")
            + QLatin1String(kCountedSales)
            + QStringLiteral(") c JOIN sale_tax t ON t.sale_id = c.sale_id WHERE t.rate_bp = 0 "
                             "AND EXISTS (SELECT 1 FROM sale_items x JOIN products px ON px.id = x.product_id "
                             "WHERE x.sale_id = c.sale_id AND px.tax_code = 'exempt') "
                             "GROUP BY c.sale_id, c.sign) z");
        if (execBound(q, sql, binds)) {
            while (q.next()) {
                const qint64 sign = q.value(0).toLongLong();
                // With a 0 % net of 1000 and exempt lines worth 300 out of 900, the exempt part is
                // 333; a refund row subtracts it again.
                const Money exempt = shareOf(q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong());
                sales.exemptSales = moneyAdd(sales.exemptSales, moneyMul(exempt, sign));
            }
        } else {
            m_lastError = q.lastError().text();
            salesOk = false;
        }
    }
    if (salesOk) {
        // Passing salesOk on lets a failure here discard the sales side like a failure in the
        // queries above.
        const QList<TaxBreakdown> byRate = chargedTaxByRate(from, to, &salesOk);
        for (const TaxBreakdown& group : byRate) {
            // The 0 % and standard groups are already in the totals, so only the remaining
            // positive rates are listed.
            if (group.rateBp > 0 && group.rateBp != standardBp)
                sales.otherRates.append(group);
        }
    }
    Vat3Checks found;
    if (salesOk && unsplit > 0)
        salesOk = addUnsplitSales(binds, sales, zeroGroups, found.totalsOnlySales);
    // Zero-rated is what the 0 % groups hold beyond the exempt part, so the two always add up to
    // those groups.
    sales.zeroRatedSales = moneySub(zeroGroups, sales.exemptSales);
    if (salesOk) {
        out.standardSalesNet = sales.standardSalesNet;
        out.outputVat = sales.outputVat;
        out.zeroRatedSales = sales.zeroRatedSales;
        out.exemptSales = sales.exemptSales;
        out.otherRates = sales.otherRates;
        findMischargedLines(range, found);
    }
    if (checks)
        *checks = found;

    // Input side: received purchase orders of the period, standard-rated
    // lines only, VAT taken out of each group's inclusive sum.
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (execBound(q,
                  QStringLiteral("SELECT COALESCE(p.tax_code, 'standard'), SUM(poi.subtotal) "
                                 "FROM purchase_order_items poi "
                                 "JOIN purchase_orders po ON po.id = poi.po_id "
                                 "LEFT JOIN products p ON p.id = poi.product_id "
                                 "WHERE po.status = 'Received' "
                                 "AND COALESCE(po.received_date, po.order_date) >= ? "
                                 "AND COALESCE(po.received_date, po.order_date) < ? "
                                 "GROUP BY COALESCE(p.tax_code, 'standard')"),
                  {range.start, range.end})) {
        while (q.next()) {
            if (taxCodeFromString(q.value(0).toString()) != TaxCode::Standard)
                continue;
            const Money gross = q.value(1).toLongLong();
            // VAT is taken out of the group's sum, so it is rounded once for the group and not
            // once per order line.
            const Money vat = inclusiveVat(gross, rate);
            out.standardPurchasesNet = moneyAdd(out.standardPurchasesNet, moneySub(gross, vat));
            out.inputVat = moneyAdd(out.inputVat, vat);
        }
    }
    return out;
}

bool Vat::addUnsplitSales(const QVariantList& binds, Vat3Return& sales, Money& zeroGroups,
                          QList<int>& totalsOnly) const
{
    // Such a sale charged one tax for all its lines: its taxed lines are
    // standard-rated with that tax, its 0 % lines (by their stored rate, or
    // all of them when it charged none) zero-rated or exempt by their code,
    // each line group carrying its share of the sale's net total.
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // A line without a rate of its own counts as taxed when the sale charged tax, because
    // comparing NULL with 0 does not hold.
    const QString zeroLine = QStringLiteral("(s.tax = 0 OR i.tax_rate_bp = 0)");
    const QString sql = QStringLiteral("SELECT c.sign, s.id, s.total, s.tax, "
                                       "(SELECT COALESCE(SUM(i.subtotal), 0) FROM sale_items i WHERE i.sale_id = s.id), "
                                       "(SELECT COALESCE(SUM(i.subtotal), 0) FROM sale_items i WHERE i.sale_id = s.id "
                                       "AND %1), "
                                       "(SELECT COALESCE(SUM(i.subtotal), 0) FROM sale_items i "
                                       "JOIN products p ON p.id = i.product_id WHERE i.sale_id = s.id AND %1 "
                                       "AND p.tax_code = 'exempt') FROM (")
                            .arg(zeroLine)
        + QLatin1String(kCountedSales)
        + QStringLiteral(") c JOIN sales s ON s.id = c.sale_id "
                         "WHERE NOT EXISTS (SELECT 1 FROM sale_tax t WHERE t.sale_id = s.id) ORDER BY s.id");
    // Returns before touching any total, and the caller then drops the whole sales side.
    if (!execBound(q, sql, binds)) {
        m_lastError = q.lastError().text();
        return false;
    }
    while (q.next()) {
        const qint64 sign = q.value(0).toLongLong();
        const Money total = q.value(2).toLongLong();
        const Money tax = q.value(3).toLongLong();
        const Money lines = q.value(4).toLongLong();
        const Money zeroLines = q.value(5).toLongLong();
        const Money exemptLines = q.value(6).toLongLong();
        // A sale with total 11000 and tax 1000 has a net of 10000, which the line values below
        // divide up.
        const Money net = moneySub(total, tax);
        // A sale without line value can only be counted by its totals and is listed for the
        // checks. The lookup keeps it from being listed twice when it was both made and refunded
        // in the period.
        if (lines <= 0 && !totalsOnly.contains(q.value(1).toInt()))
            totalsOnly.append(q.value(1).toInt());
        // With lines worth 11000, of which 2200 are at 0 %, a net of 10000 gives a zero share of
        // 2000 and leaves 8000 standard-rated. Without line value the tax decides: none charged
        // puts the whole net at 0 %, otherwise all of it is standard.
        const Money zeroShare = lines <= 0 ? (tax == 0 ? net : 0) : shareOf(net, zeroLines, lines);
        // The exempt part is taken from the zero share: exempt lines of 1100 out of 2200 turn 2000
        // into 1000. It stays inside zeroGroups as well, because the caller subtracts it to get
        // the zero-rated sales.
        const Money exempt = shareOf(zeroShare, exemptLines, zeroLines);
        sales.standardSalesNet = moneyAdd(sales.standardSalesNet, moneyMul(moneySub(net, zeroShare), sign));
        sales.outputVat = moneyAdd(sales.outputVat, moneyMul(tax, sign));
        zeroGroups = moneyAdd(zeroGroups, moneyMul(zeroShare, sign));
        sales.exemptSales = moneyAdd(sales.exemptSales, moneyMul(exempt, sign));
    }
    return true;
}

// Collects sales lines that were charged VAT although their product is now coded zero or exempt.
// Only sales made in the period are looked at, not refunds given in it. A failed query leaves the
// checks as they were.
void Vat::findMischargedLines(const StampRange& range, Vat3Checks& checks) const
{
    // Without a zero or exempt product nothing can match, so the join over all sales lines is
    // skipped.
    QSqlQuery probe(m_db);
    if (!probe.exec(QStringLiteral("SELECT 1 FROM products WHERE tax_code IN ('zero', 'exempt') LIMIT 1"))
        || !probe.next())
        return;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!execBound(q,
                   QStringLiteral("SELECT i.sale_id, p.name, i.subtotal FROM sales s "
                                  "JOIN sale_items i ON i.sale_id = s.id JOIN products p ON p.id = i.product_id "
                                  "WHERE s.sale_date >= ? AND s.sale_date < ? AND p.tax_code IN ('zero', 'exempt') "
                                  "AND ")
                       + QLatin1String(kChargedLine) + QStringLiteral(" ORDER BY p.name"),
                   {range.start, range.end}))
        return;
    // The query gives one row per line, so a set is needed to count a sale with several such lines
    // once.
    QSet<int> saleIds;
    while (q.next()) {
        saleIds.insert(q.value(0).toInt());
        const QString name = q.value(1).toString();
        if (!checks.mischargedProducts.contains(name))
            checks.mischargedProducts.append(name);
        checks.mischargedAmount = moneyAdd(checks.mischargedAmount, q.value(2).toLongLong());
    }
    checks.mischargedSales = int(saleIds.size());
}

// Sums net and tax per stored rate, highest rate first, with refunds subtracted. A group can
// therefore be zero or negative, and sales without a stored split do not appear.
QList<TaxBreakdown> Vat::chargedTaxByRate(const QDate& from, const QDate& to, bool* ok) const
{
    const StampRange range = localDaysAsUtc(from, to);
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    const QString sql = QStringLiteral("SELECT t.rate_bp, SUM(c.sign * t.net), SUM(c.sign * t.tax) FROM (")
        + QLatin1String(kCountedSales)
        + QStringLiteral(") c JOIN sale_tax t ON t.sale_id = c.sale_id GROUP BY t.rate_bp ORDER BY t.rate_bp DESC");
    QList<TaxBreakdown> rows;
    const bool ran = execBound(q, sql, {range.start, range.end, range.start, range.end});
    // Written on success and failure alike, since an empty list by itself cannot tell a failed
    // query from a period without tax groups.
    if (ok)
        *ok = ran;
    if (!ran) {
        m_lastError = q.lastError().text();
        return rows;
    }
    while (q.next())
        rows.append({q.value(0).toInt(), q.value(1).toLongLong(), q.value(2).toLongLong()});
    return rows;
}

// Applies the purchase rule of computeVat3 to a single order, whatever its status or date. Results
// for single orders need not add up to the period's figure, because each is rounded alone: at
// 0.16, four orders of 10 give 1 each, while their sum of 40 holds 5.52 before rounding.
Money Vat::purchaseOrderInputVat(int purchaseOrderId) const
{
    const double rate = standardRate();
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!execBound(q,
                   QStringLiteral("SELECT COALESCE(p.tax_code, 'standard'), SUM(poi.subtotal) "
                                  "FROM purchase_order_items poi LEFT JOIN products p ON p.id = poi.product_id "
                                  "WHERE poi.po_id = ? GROUP BY COALESCE(p.tax_code, 'standard')"),
                   {purchaseOrderId}))
        return 0;
    Money total = 0;
    while (q.next()) {
        if (taxCodeFromString(q.value(0).toString()) == TaxCode::Standard)
            total = moneyAdd(total, inclusiveVat(q.value(1).toLongLong(), rate));
    }
    return total;
}

// Returns the id of the new ledger entry, or -1 with the reason in m_lastError.
int Vat::postSettlement(const QDate& date, Money amount, const QString& payingAccount)
{
    if (amount <= 0) {
        m_lastError = QStringLiteral("Nothing to settle.");
        return -1;
    }
    Ledger ledger(m_db);
    ledger.initSchema();
    // Both lines carry the same amount in opposite columns, so the entry balances.
    const QList<GLLine> lines{
        {QStringLiteral("2100"), amount, 0, QStringLiteral("VAT settlement to KRA")},
        {payingAccount, 0, amount, QStringLiteral("VAT paid")},
    };
    // The source "vat" is what settlementsOn counts by, so the two must stay the same.
    const int id = ledger.postEntry(date, QStringLiteral("VAT settlement"), QStringLiteral("vat"), lines);
    if (id < 0) {
        m_lastError = QStringLiteral("GL posting failed: ") + ledger.getLastError();
        return -1;
    }
    return id;
}

int Vat::settlementsOn(const QDate& date) const
{
    Ledger ledger(m_db);
    ledger.initSchema();
    QSqlQuery q(m_db);
    // The day is compared as yyyy-MM-dd text. A failure gives -1, which keeps it apart from 0, a
    // day without settlements.
    if (!execBound(q,
                   QStringLiteral("SELECT COUNT(*) FROM gl_entries WHERE source = 'vat' AND entry_date = ?"),
                   {date.toString(QStringLiteral("yyyy-MM-dd"))})
        || !q.next()) {
        m_lastError = q.lastError().text();
        return -1;
    }
    return q.value(0).toInt();
}

bool handRateToVat(double rate, QSqlDatabase db)
{
    Vat vat(std::move(db));
    // The schema step must come first, as the rate is written into the table it creates; if it
    // fails, the rate is not attempted and its error is the one logged.
    if (vat.initSchema() && vat.setStandardRate(rate))
        return true;
    qWarning() << "[Vat] The shop's VAT rate was not stored:" << vat.lastError();
    return false;
}
