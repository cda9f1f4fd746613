/*
 * Stores a sale with its lines, tax rows, tenders, stock changes and customer balance in one
 * transaction, and reads that data back for one sale, a customer or a range of local days.
 * Frequent reads step statements kept in SaleStatements through SQLite directly, while the others
 * go through QSqlQuery on the same connection. Both roads rely on one fixed column order for a
 * sale row. The writes leave their error text in m_lastError, and a recorded sale also leaves the
 * resulting stock levels in m_soldStock. Terminal sales carry a key and a pending mark that the
 * sync methods at the end read and change.
 */
#include "salerepository.h"

#include "data/localdays.h"
#include "data/sqlstatement.h"

#include "preparedquery.h"
#include "writetransaction.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUuid>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <vector>
#include <limits>

namespace {

// The order of these columns is a contract: saleFromRow and readSaleColumns read by position, and
// the salesInRange and customerHistory statements repeat the same list. A column added or moved
// here has to change in all four places.
const char kSaleColumns[] =
    "SELECT id, sale_date, subtotal, tax, discount, total, payment_method, amount_paid, change_due, "
    "cashier, shift_id, terminal_id, terminal_name FROM sales";

// sale_date holds the UTC insert time as "yyyy-MM-dd HH:mm:ss"; this is the
// same text format, so the local-day bounds below compare as plain text.
const char kStampFormat[] = "yyyy-MM-dd HH:mm:ss";

// Expects two decimal digits and does not check them; the caller has already made sure that both
// characters exist.
int twoDigits(const QChar* p)
{
    return (p[0].unicode() - '0') * 10 + (p[1].unicode() - '0');
}

// Parses the column text by hand: reads of a day of sales do this per row and
// the general date parser would dominate their time.
QDateTime parseStamp(const QString& text)
{
    // The length test comes first because it makes the fixed positions below valid to read.
    // Position 10 is not tested, so a space and the ISO "T" are both accepted there, and anything
    // after the 19th character is ignored.
    if (text.size() >= 19 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')
        && text.at(13) == QLatin1Char(':') && text.at(16) == QLatin1Char(':')) {
        const QChar* p = text.constData();
        // The year is built from two pairs: 2031 becomes 20 * 100 + 31.
        const QDate date(twoDigits(p) * 100 + twoDigits(p + 2), twoDigits(p + 5), twoDigits(p + 8));
        const QTime time(twoDigits(p + 11), twoDigits(p + 14), twoDigits(p + 17));
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    // Text of another shape goes to Qt's ISO parser. Text without a zone would come back as local
    // time, so the next line relabels the same clock reading as UTC without shifting it. Text that
    // cannot be parsed gives an invalid QDateTime.
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    parsed.setTimeSpec(Qt::UTC);
    return parsed;
}

int twoDigitsAt(const char* p)
{
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// The same from the column's bytes, without making a text of them first.
QDateTime parseStamp(const char* text, int size)
{
    // The pointer test has to come first, since SQLite hands out a null pointer for a NULL column.
    if (text && size >= 19 && text[4] == '-' && text[7] == '-' && text[13] == ':' && text[16] == ':') {
        const QDate date(twoDigitsAt(text) * 100 + twoDigitsAt(text + 2), twoDigitsAt(text + 5), twoDigitsAt(text + 8));
        const QTime time(twoDigitsAt(text + 11), twoDigitsAt(text + 14), twoDigitsAt(text + 17));
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    // Unusual shapes take the QString overload and its ISO fallback; a null pointer becomes an
    // empty string there and ends as an invalid date.
    return parseStamp(text ? QString::fromUtf8(text, size) : QString());
}

// Reads by position in the order of kSaleColumns. NULL columns turn into 0 or an empty string
// through the QVariant conversions.
Sale saleFromRow(const QSqlQuery& q)
{
    Sale sale;
    sale.id = q.value(0).toInt();
    sale.saleDate = parseStamp(q.value(1).toString());
    sale.subtotal = q.value(2).toLongLong();
    sale.tax = q.value(3).toLongLong();
    sale.discount = q.value(4).toLongLong();
    sale.total = q.value(5).toLongLong();
    sale.paymentMethod = q.value(6).toString();
    sale.amountPaid = q.value(7).toLongLong();
    sale.changeDue = q.value(8).toLongLong();
    sale.cashier = q.value(9).toString();
    sale.shiftId = q.value(10).toInt();
    sale.terminalId = q.value(11).toString();
    sale.terminalName = q.value(12).toString();
    return sale;
}

// `first` is the index of the method column, with amount and reference following it. A query that
// selects the sale id in front passes 1.
SalePayment paymentFromRow(const QSqlQuery& q, int first)
{
    return {q.value(first).toString(), q.value(first + 1).toLongLong(), q.value(first + 2).toString()};
}

// The null variant still carries the int type, so the binding is a typed SQL NULL. It is used
// where a column tells "none" apart from a number, such as the customer of a walk-in sale.
QVariant intOrNull(int value, bool isNull)
{
    return isNull ? QVariant(QMetaType(QMetaType::Int)) : QVariant(value);
}

// Money counts hundredths, so a total of 25099 at 10000 per point earns 2 points and the remaining
// 5099 earns nothing. A spendPerPoint of 0 or less falls back to 10000, which also keeps the
// division from dividing by zero.
int loyaltyPointsFor(Money total, Money spendPerPoint)
{
    // One point per full spendPerPoint, truncated toward zero.
    const qint64 points = total / (spendPerPoint > 0 ? spendPerPoint : 10000);
    // The division is done in 64 bits, and a huge total with a tiny spendPerPoint can exceed an
    // int; clamping pins it to the limit instead of letting the cast change the value.
    return static_cast<int>(std::clamp<qint64>(points, std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
}

} // namespace

namespace {

// The text of a column; bytes seen lately in that column give back the same
// (shared) string, so the few repeated texts of a history (methods,
// cashiers, terminals) are not copied row after row. Texts that differ on
// every row (references) cost one look at a few short entries.
class ColumnTexts
{
public:
    // Compares raw bytes before any decoding, so a hit costs no UTF-8 conversion and no
    // allocation. `column` indexes m_columns directly and must stay below 16. A NULL column
    // returns a null string and takes no slot.
    QString at(sqlite3_stmt* st, int column)
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        if (!text)
            return {};
        // Asked for after sqlite3_column_text, so the count belongs to the UTF-8 form that `text`
        // points to.
        const int size = sqlite3_column_bytes(st, column);
        Column& seen = m_columns[column];
        for (const Seen& s : seen.recent) {
            // The sizes are compared first, so memcmp never reads past either buffer. An empty
            // text can match a slot that was not filled yet, which holds an empty string as well.
            if (s.bytes.size() == size && std::memcmp(s.bytes.constData(), text, size_t(size)) == 0)
                return s.text;
        }
        // The slots form a ring: after six different texts the seventh overwrites slot 0, the
        // oldest one written, even if it was matched a moment ago. The bytes are copied because
        // SQLite's buffer is only valid until the statement moves on.
        Seen& slot = seen.recent[seen.next];
        seen.next = (seen.next + 1) % kRecent;
        slot.bytes = QByteArray(text, size);
        slot.text = QString::fromUtf8(text, size);
        return slot.text;
    }

private:
    static constexpr int kRecent = 6;
    struct Seen
    {
        QByteArray bytes;
        QString text;
    };
    struct Column
    {
        Seen recent[kRecent];
        int next = 0;
    };
    // One ring per column index, so a column with many different texts cannot push out the few
    // repeated ones of another. The highest index read in this code is 12.
    Column m_columns[16];
};

// The sale columns 0-12 of a row (the order of kSaleColumns).
void readSaleColumns(sqlite3_stmt* st, ColumnTexts& texts, Sale& sale)
{
    sale.id = sqlite3_column_int(st, 0);
    sale.saleDate = parseStamp(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1));
    sale.subtotal = sqlite3_column_int64(st, 2);
    sale.tax = sqlite3_column_int64(st, 3);
    sale.discount = sqlite3_column_int64(st, 4);
    sale.total = sqlite3_column_int64(st, 5);
    sale.paymentMethod = texts.at(st, 6);
    sale.amountPaid = sqlite3_column_int64(st, 7);
    sale.changeDue = sqlite3_column_int64(st, 8);
    sale.cashier = texts.at(st, 9);
    sale.shiftId = sqlite3_column_int(st, 10);
    sale.terminalId = texts.at(st, 11);
    sale.terminalName = texts.at(st, 12);
}

} // namespace

// The reads of one sale run for every receipt, details view and refund, and
// a month of history on every open of the sales history: each is prepared
// once on the connection and reused.
class SaleStatements
{
public:
    // A QSqlDatabase is a handle, so this copy refers to the same connection as the repository,
    // and the kept statements see the rows of its open transaction.
    explicit SaleStatements(QSqlDatabase connection)
        : db(std::move(connection))
    {
    }
    QSqlDatabase db; // first: the statements below are made on it
    KeptStatement items{db, "SELECT id, sale_id, product_id, product_name, quantity, price, cost_price, subtotal, "
                          "tax_rate_bp FROM sale_items WHERE sale_id = ?1 ORDER BY id"};
    KeptStatement tenders{db, "SELECT method, amount, reference FROM sale_payments WHERE sale_id = ?1 ORDER BY id"};
    // The upper bound is exclusive: a sale stamped exactly ?2 belongs to the next range, so
    // adjoining ranges neither overlap nor leave a gap.
    KeptStatement salesInRange{db, "SELECT id, sale_date, subtotal, tax, discount, total, payment_method, amount_paid, "
                                 "change_due, cashier, shift_id, terminal_id, terminal_name FROM sales "
                                 "WHERE sale_date >= ?1 AND sale_date < ?2 ORDER BY sale_date DESC, id DESC"};
    // Both in stored order within each sale.
    KeptStatement tendersInIdRange{db, "SELECT sale_id, method, amount, reference FROM sale_payments "
                                     "WHERE sale_id BETWEEN ?1 AND ?2 ORDER BY sale_id, id"};
    // Serves the same rows as tendersInIdRange when the sale ids are too scattered for a BETWEEN.
    // It takes the date bounds instead of ids, and both return the same four columns so that one
    // loop can read either.
    KeptStatement tendersInRange{db, "SELECT p.sale_id, p.method, p.amount, p.reference FROM sale_payments p "
                                   "JOIN sales s ON s.id = p.sale_id WHERE s.sale_date >= ?1 AND s.sale_date < ?2 "
                                   "ORDER BY p.sale_id, p.id"};
    KeptStatement customerHistory{db, "SELECT id, sale_date, subtotal, tax, discount, total, payment_method, "
                                    "amount_paid, change_due, cashier, shift_id, terminal_id, terminal_name FROM sales "
                                    "WHERE customer_id = ?1 ORDER BY sale_date DESC, id DESC"};
};

// m_db is declared before m_statements in the class, so it is already set when the statements are
// made on it, and the statements are destroyed before it.
SaleRepository::SaleRepository(QSqlDatabase db)
    : m_db(std::move(db))
    , m_statements(std::make_unique<SaleStatements>(m_db))
{
}

// Defined here and not in the header, because unique_ptr needs the complete SaleStatements type to
// delete it and the header only declares the name.
SaleRepository::~SaleRepository() = default;

// The way out of recordSale once its transaction is open: it keeps the text, undoes everything
// written so far and supplies the -1 to return. The callers' error text is built as the argument,
// so it is taken before the rollback can replace the connection's last error.
int SaleRepository::failSale(const QString& error)
{
    m_lastError = error;
    m_db.rollback();
    return -1;
}

// Returns the new sale id, or -1 with the reason in m_lastError. Checks on the request alone come
// first and return directly, as no transaction is open yet. From the begin onward each failure has
// to leave through failSale, otherwise the transaction would stay open. The sale row is written
// before its lines, tax rows and tenders because they need its id.
int SaleRepository::recordSale(const SaleRequest& request, const WithinSale& withinSale)
{
    if (request.items.isEmpty()) {
        m_lastError = QStringLiteral("Cannot record a sale with no items");
        return -1;
    }
    for (const SaleItem& item : request.items) {
        // A negative quantity would pass the stock check and then raise the stock in the update
        // below.
        if (item.quantity <= 0) {
            m_lastError = QStringLiteral("Quantity of %1 must be at least 1 (got %2)")
                              .arg(item.productName, QString::number(item.quantity));
            return -1;
        }
    }
    // Negative credit would add to the customer's balance instead of spending it.
    if (request.storeCreditUsed < 0) {
        m_lastError = QStringLiteral("Store credit used cannot be negative");
        return -1;
    }
    if (request.loyaltyPointsRedeemed < 0) {
        m_lastError = QStringLiteral("Loyalty points redeemed cannot be negative");
        return -1;
    }
    if (request.loyaltyPointsRedeemed > 0 && request.customerId <= 0 && !request.accountKeptElsewhere) {
        m_lastError = QStringLiteral("Loyalty points can only be redeemed by a customer");
        return -1;
    }
    // Cleared only once the request itself has passed, so a request refused above leaves the stock
    // list of the previous sale in place.
    m_soldStock.clear();
    QString beginError;
    if (!beginWriteTransaction(m_db, &beginError)) {
        m_lastError = QStringLiteral("Failed to start transaction: ") + beginError;
        return -1;
    }

    // Stock check before anything is written. Lines of the same product are
    // added up, so a sale split over several lines cannot sell more than is held.
    QList<SoldStock> sold;
    {
        QSqlQuery stock(m_db);
        stock.setForwardOnly(true);
        stock.prepare(
            QStringLiteral("SELECT stock_quantity, name, category, reorder_level FROM products WHERE id = ?"));
        // Units asked for so far per product. The sums are 64-bit, so many large lines cannot
        // overflow before they are compared with the stock.
        QHash<int, qint64> requested;
        for (const SaleItem& item : request.items) {
            stock.bindValue(0, item.productId);
            if (!stock.exec() || !stock.next())
                return failSale(QStringLiteral("Product not found: ") + item.productName);
            const qint64 available = stock.value(0).toLongLong();
            // Has to be taken before requested[...] below, which inserts the key and would make
            // each product look already seen.
            const bool first = !requested.contains(item.productId);
            if (first) {
                // stockAfter holds the full stock for now; the loop after the checks subtracts the
                // product's total.
                sold.append({item.productId, stock.value(1).toString(), stock.value(2).toString(),
                             stock.value(3).toInt(), static_cast<int>(available)});
            }
            // Releases the open result so that the prepared query can be bound and run again for
            // the next line.
            stock.finish();
            qint64& wanted = requested[item.productId];
            wanted += item.quantity;
            // With 5 in stock and two lines of 3 and 4, the first passes at 3 and the second fails
            // at 7, although each line alone would fit.
            if (wanted > available) {
                return failSale(QStringLiteral("Insufficient stock for %1 (available: %2, requested: %3)")
                                    .arg(item.productName, QString::number(available), QString::number(wanted)));
            }
        }
        // Runs after all lines are summed, so a product on several lines is lowered once by its
        // total: stock 10 with lines of 3 and 4 gives 3.
        for (SoldStock& s : sold)
            s.stockAfter = static_cast<int>(s.stockAfter - requested.value(s.productId));
    }

    if (request.customerId > 0 && request.storeCreditUsed > 0) {
        QSqlQuery credit(m_db);
        if (!PreparedQuery::run(credit, QStringLiteral("SELECT store_credit FROM customers WHERE id = ? AND is_active = 1"),
                         {request.customerId})
            || !credit.next())
            return failSale(QStringLiteral("Customer not found"));
        if (request.storeCreditUsed > credit.value(0).toLongLong())
            return failSale(QStringLiteral("Insufficient store credit"));
    }

    if (request.loyaltyPointsRedeemed > 0 && request.customerId > 0) {
        QSqlQuery points(m_db);
        if (!PreparedQuery::run(points, QStringLiteral("SELECT loyalty_points FROM customers WHERE id = ?"),
                                {request.customerId})
            || !points.next())
            return failSale(QStringLiteral("Customer not found"));
        // Compared with the balance before this sale, so points earned by the sale cannot pay for
        // it: a balance of 50 refuses a redemption of 60 even if the sale would earn 20.
        if (request.loyaltyPointsRedeemed > points.value(0).toLongLong())
            return failSale(QStringLiteral("Insufficient loyalty points"));
    }

    // A terminal's sale carries its hub key from the start, so it can never
    // be stored without the mark.
    const QString externalRef = request.externalRef.isEmpty() && request.pendingSync
        ? QUuid::createUuid().toString(QUuid::WithoutBraces)
        : request.externalRef;
    // One insert writes the whole sale row, including key and pending mark. A missing customer is
    // stored as NULL and earns 0 points. An invalid saleDate binds NULL, and COALESCE then takes
    // CURRENT_TIMESTAMP, which is UTC in the same text form as kStampFormat. A given date is
    // converted to UTC first, because the range reads compare these texts directly.
    int saleId = -1;
    {
        QSqlQuery insert(m_db);
        const bool ok = PreparedQuery::run(
            insert,
            QStringLiteral("INSERT INTO sales (subtotal, tax, discount, total, payment_method, "
                           "amount_paid, change_due, customer_id, store_credit_used, "
                           "cashier, shift_id, terminal_id, terminal_name, external_ref, "
                           "loyalty_points_earned, loyalty_points_redeemed, sale_date, pending_sync) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, COALESCE(?, CURRENT_TIMESTAMP), ?)"),
            {request.subtotal, request.tax, request.discount, request.total, request.paymentMethod,
             request.amountPaid, request.changeDue, intOrNull(request.customerId, request.customerId <= 0),
             request.storeCreditUsed, request.cashier, request.shiftId, request.terminalId,
             request.terminalName, textOrNull(externalRef),
             request.customerId > 0 ? loyaltyPointsFor(request.total, request.spendPerPoint) : 0,
             request.loyaltyPointsRedeemed,
             request.saleDate.isValid()
                 ? QVariant(request.saleDate.toUTC().toString(QLatin1String(kStampFormat)))
                 : QVariant(QMetaType(QMetaType::QString)),
             request.pendingSync ? 1 : 0});
        if (!ok)
            return failSale(insert.lastError().text());
        saleId = insert.lastInsertId().toInt();
    }

    {
        QSqlQuery line(m_db);
        line.prepare(QStringLiteral("INSERT INTO sale_items (sale_id, product_id, product_name, quantity, price, "
                                    "cost_price, subtotal, tax_rate_bp) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        QSqlQuery lower(m_db);
        lower.prepare(QStringLiteral("UPDATE products SET stock_quantity = stock_quantity - ? WHERE id = ?"));
        for (const SaleItem& item : request.items) {
            // The line subtotal is computed here from price and quantity; the one in the request
            // is not used. A negative tax rate is stored as NULL, and getSaleItems turns it back
            // into -1.
            if (!PreparedQuery::rerun(line, {saleId, item.productId, item.productName, item.quantity, item.price,
                                   item.costPrice, moneyMul(item.price, item.quantity),
                                   intOrNull(item.taxRateBp, item.taxRateBp < 0)}))
                return failSale(line.lastError().text());
            // Lowers the stock line by line relative to the stored value, so several lines of one
            // product add up to the total that was checked above.
            if (!PreparedQuery::rerun(lower, {item.quantity, item.productId}))
                return failSale(lower.lastError().text());
        }
    }

    {
        QSqlQuery taxRow(m_db);
        taxRow.prepare(QStringLiteral("INSERT INTO sale_tax (sale_id, rate_bp, net, tax) VALUES (?, ?, ?, ?)"));
        for (const TaxBreakdown& tax : request.taxLines) {
            if (!PreparedQuery::rerun(taxRow, {saleId, tax.rateBp, tax.net, tax.tax}))
                return failSale(taxRow.lastError().text());
        }
    }

    // The earned points use the same function and inputs as the sale row, so the row and the
    // account agree. With 50 points, 20 earned and 30 redeemed the account ends at 40.
    if (request.customerId > 0) {
        QSqlQuery customer(m_db);
        if (!PreparedQuery::run(customer,
                         QStringLiteral("UPDATE customers SET loyalty_points = loyalty_points + ? - ?, "
                                        "store_credit   = store_credit   - ? WHERE id = ?"),
                         {loyaltyPointsFor(request.total, request.spendPerPoint), request.loyaltyPointsRedeemed,
                          request.storeCreditUsed, request.customerId}))
            return failSale(QStringLiteral("Failed to update customer: ") + customer.lastError().text());
    }

    {
        QSqlQuery tender(m_db);
        tender.prepare(
            QStringLiteral("INSERT INTO sale_payments (sale_id, method, amount, reference) VALUES (?, ?, ?, ?)"));
        for (const SalePayment& payment : request.payments) {
            // Tenders of zero or less leave no row, so a sale may end up with no tender rows at
            // all.
            if (payment.amount <= 0)
                continue;
            if (!PreparedQuery::rerun(tender, {saleId, payment.method, payment.amount, textOrNull(payment.reference)}))
                return failSale(tender.lastError().text());
        }
    }

    // The caller's work sees the rows written above through the same connection. It must neither
    // commit nor roll back itself, because the commit below closes the transaction.
    if (withinSale) {
        QString error;
        if (!withinSale(saleId, &error))
            return failSale(error);
    }

    // A failed commit can leave the transaction open in SQLite, so it is rolled back like other
    // failures.
    if (!m_db.commit())
        return failSale(QStringLiteral("Failed to commit sale: ") + m_db.lastError().text());
    // Published only after the commit, so the list never shows stock levels of a sale that was
    // rolled back.
    m_soldStock = sold;
    return saleId;
}

// `clause` is joined to the SQL as it stands, so it must be fixed text with placeholders, and
// anything variable belongs in `values`. A failed query gives the same empty list as one without
// matches.
QList<Sale> SaleRepository::readSales(const QString& clause, const QVariantList& values) const
{
    QList<Sale> sales;
    QSqlQuery q(m_db);
    if (!PreparedQuery::run(q, QLatin1String(kSaleColumns) + QLatin1Char(' ') + clause, values))
        return sales;
    while (q.next())
        sales.append(saleFromRow(q));
    return sales;
}

// An unknown id gives a default Sale, which callers can tell by its id of 0.
Sale SaleRepository::getSaleById(int saleId) const
{
    const QList<Sale> found = readSales(QStringLiteral("WHERE id = ?"), {saleId});
    return found.isEmpty() ? Sale() : found.first();
}

QList<Sale> SaleRepository::getAllSales() const
{
    return readSales(QStringLiteral("ORDER BY sale_date DESC, id DESC"), {});
}

// Passing no map makes the shared read stop after the sales and skip the tenders.
QList<Sale> SaleRepository::getSalesByDateRange(const QDate& from, const QDate& to) const
{
    return getSalesWithPaymentsByDateRange(from, to, nullptr);
}

QList<Sale> SaleRepository::getCustomerPurchaseHistory(int customerId) const
{
    QList<Sale> sales;
    sqlite3_stmt* st = m_statements->customerHistory.acquire();
    // If the kept statement cannot be had, the same query runs through the Qt driver, with the
    // same filter and order.
    if (!st)
        return readSales(QStringLiteral("WHERE customer_id = ? ORDER BY sale_date DESC, id DESC"), {customerId});
    const StatementRun run(st);
    sqlite3_bind_int(st, 1, customerId);
    ColumnTexts texts;
    while (sqlite3_step(st) == SQLITE_ROW)
        readSaleColumns(st, texts, sales.emplaceBack());
    return sales;
}

// An empty list with *ok true means that the sale has no lines; an empty list with *ok false means
// that the read failed.
QList<SaleItem> SaleRepository::getSaleItems(int saleId, bool* ok) const
{
    QList<SaleItem> items;
    sqlite3_stmt* st = m_statements->items.acquire();
    if (ok)
        *ok = st != nullptr;
    if (!st)
        return items;
    const StatementRun run(st);
    sqlite3_bind_int(st, 1, saleId);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(st)) == SQLITE_ROW) {
        SaleItem& item = items.emplaceBack();
        item.id = sqlite3_column_int(st, 0);
        item.saleId = sqlite3_column_int(st, 1);
        item.productId = sqlite3_column_int(st, 2);
        item.productName = columnText(st, 3);
        item.quantity = sqlite3_column_int(st, 4);
        item.price = sqlite3_column_int64(st, 5);
        item.costPrice = sqlite3_column_int64(st, 6);
        item.subtotal = sqlite3_column_int64(st, 7);
        item.taxRateBp = sqlite3_column_type(st, 8) == SQLITE_NULL ? -1 : sqlite3_column_int(st, 8);
    }
    // The loop also ends on an error, and only SQLITE_DONE proves that the last row was reached.
    // The lines read so far are dropped, so a caller never takes part of a sale for the whole.
    if (step != SQLITE_DONE) {
        if (ok)
            *ok = false;
        items.clear();
    }
    return items;
}

QList<SalePayment> SaleRepository::getSalePayments(int saleId) const
{
    QList<SalePayment> payments;
    sqlite3_stmt* st = m_statements->tenders.acquire();
    if (!st)
        return payments;
    const StatementRun run(st);
    sqlite3_bind_int(st, 1, saleId);
    while (sqlite3_step(st) == SQLITE_ROW)
        payments.append({columnText(st, 0), sqlite3_column_int64(st, 1), columnText(st, 2)});
    return payments;
}

// Rows arrive in the order they were stored, so each sale's list keeps that order, while the map
// sorts the sales by id. A sale without tender rows has no entry.
QMap<int, QList<SalePayment>> SaleRepository::getPaymentsByDateRange(const QDate& from, const QDate& to) const
{
    QMap<int, QList<SalePayment>> bySale;
    const StampRange range = localDaysAsUtc(from, to);
    QSqlQuery q(m_db);
    if (!PreparedQuery::run(q,
                     QStringLiteral("SELECT p.sale_id, p.method, p.amount, p.reference FROM sale_payments p "
                                    "JOIN sales s ON s.id = p.sale_id "
                                    "WHERE s.sale_date >= ? AND s.sale_date < ? ORDER BY p.id"),
                     {range.start, range.end}))
        return bySale;
    while (q.next())
        bySale[q.value(0).toInt()].append(paymentFromRow(q, 1));
    return bySale;
}

QList<Sale> SaleRepository::getSalesWithPaymentsByDateRange(const QDate& from, const QDate& to,
                                                            QHash<int, QList<SalePayment>>* payments) const
{
    // Read through SQLite itself: a month of history is tens of thousands of
    // rows, and the driver's per-value wrapping would dominate the read.
    // The sales come in the order of the date index (ties by id, as the
    // index keeps them): no sort.
    QList<Sale> sales;
    sqlite3_stmt* st = m_statements->salesInRange.acquire();
    if (!st)
        return sales;
    const StampRange range = localDaysAsUtc(from, to);
    // Bound below as SQLITE_STATIC, which means SQLite keeps the pointers and makes no copy. Both
    // arrays must therefore outlive the runs; they stand outside the block because the tender read
    // may bind them again.
    const QByteArray start = range.start.toUtf8(), end = range.end.toUtf8();
    // Start values that the first sale replaces. They give a usable id range only if there is at
    // least one sale, which the empty check below ensures.
    int lowest = std::numeric_limits<int>::max(), highest = 0;
    {
        const StatementRun run(st);
        sqlite3_bind_text(st, 1, start.constData(), start.size(), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, end.constData(), end.size(), SQLITE_STATIC);
        ColumnTexts texts;
        while (sqlite3_step(st) == SQLITE_ROW) {
            Sale& sale = sales.emplaceBack();
            readSaleColumns(st, texts, sale);
            lowest = std::min(lowest, sale.id);
            highest = std::max(highest, sale.id);
        }
    }
    if (!payments || sales.isEmpty())
        return sales;

    // The sales of a range of days are nearly a range of ids: their tenders
    // are one walk along the tender index, far cheaper than a probe per sale.
    // Ids far apart (sales pushed late by a terminal) take the probe road.
    const qint64 span = qint64(highest) - lowest + 1;
    // With 100 sales the limit is 464 ids. Ids 1000 to 1299 span 300 and take the id walk; one
    // more sale with id 9000 makes the span 8001, and the join by date is used.
    const bool dense = span <= 4 * qint64(sales.size()) + 64;
    sqlite3_stmt* tendersRead = dense ? m_statements->tendersInIdRange.acquire() : m_statements->tendersInRange.acquire();
    if (!tendersRead)
        return sales;
    payments->reserve(payments->size() + sales.size());
    std::vector<bool> loaded;
    if (dense) {
        // One flag per id in the span. An id range can also hold sales made on other days, and
        // their tenders must not reach the caller. With lowest 1000, sale 1005 is flag 5.
        loaded.assign(size_t(span), false);
        for (const Sale& sale : sales)
            loaded[size_t(sale.id - lowest)] = true;
    }
    const StatementRun run(tendersRead);
    if (dense) {
        sqlite3_bind_int(tendersRead, 1, lowest);
        sqlite3_bind_int(tendersRead, 2, highest);
    } else {
        sqlite3_bind_text(tendersRead, 1, start.constData(), start.size(), SQLITE_STATIC);
        sqlite3_bind_text(tendersRead, 2, end.constData(), end.size(), SQLITE_STATIC);
    }
    ColumnTexts texts;
    int last = 0;
    QList<SalePayment>* tenders = nullptr;
    while (sqlite3_step(tendersRead) == SQLITE_ROW) {
        const int id = sqlite3_column_int(tendersRead, 0);
        // Both statements sort by sale id, so the rows of a sale are adjacent and the map is
        // looked up once per sale. The pointer into the hash stays good because new entries are
        // inserted only here, where it is replaced at once. Null marks a sale outside the wanted
        // days.
        if (id != last) {
            last = id;
            tenders = !dense || loaded[size_t(id - lowest)] ? &(*payments)[id] : nullptr;
        }
        if (tenders)
            tenders->append({texts.at(tendersRead, 1), sqlite3_column_int64(tendersRead, 2), texts.at(tendersRead, 3)});
    }
    return sales;
}

// Takes a query that has already run and selects rate, net and tax in that order; the lines of one
// sale and the sums of a period share it.
static QList<TaxBreakdown> readTaxRows(QSqlQuery& q)
{
    QList<TaxBreakdown> rows;
    while (q.next())
        rows.append({q.value(0).toInt(), q.value(1).toLongLong(), q.value(2).toLongLong()});
    return rows;
}

QList<TaxBreakdown> SaleRepository::getSaleTaxLines(int saleId) const
{
    QSqlQuery q(m_db);
    if (!PreparedQuery::run(q, QStringLiteral("SELECT rate_bp, net, tax FROM sale_tax WHERE sale_id = ? "
                                       "ORDER BY rate_bp DESC, id"),
                     {saleId}))
        return {};
    return readTaxRows(q);
}

// Adds up the stored tax rows per rate, highest rate first: two sales with net 1000 and 500 and
// tax 200 and 100 at one rate give a single row of 1500 and 300.
QList<TaxBreakdown> SaleRepository::taxByRate(const QDate& from, const QDate& to) const
{
    const StampRange range = localDaysAsUtc(from, to);
    QSqlQuery q(m_db);
    if (!PreparedQuery::run(q,
                     QStringLiteral("SELECT t.rate_bp, SUM(t.net), SUM(t.tax) FROM sale_tax t "
                                    "JOIN sales s ON s.id = t.sale_id "
                                    "WHERE s.sale_date >= ? AND s.sale_date < ? "
                                    "GROUP BY t.rate_bp ORDER BY t.rate_bp DESC"),
                     {range.start, range.end}))
        return {};
    return readTaxRows(q);
}

bool SaleRepository::paymentReferenceUsed(const QString& reference, bool* lookupOk)
{
    if (lookupOk)
        *lookupOk = true;
    const QString trimmed = reference.trimmed();
    // A blank reference counts as unused, so tenders without one do not collide with each other.
    if (trimmed.isEmpty())
        return false;
    QSqlQuery q(m_db);
    // NOCASE folds only the ASCII letters: "ab12" matches "AB12", but accented letters must match
    // exactly.
    if (!PreparedQuery::run(q, QStringLiteral("SELECT 1 FROM sale_payments WHERE reference = ? COLLATE NOCASE LIMIT 1"),
                     {trimmed})) {
        m_lastError = q.lastError().text();
        qWarning() << "[SaleRepository] Reference check failed, treating the reference as used:" << m_lastError;
        if (lookupOk)
            *lookupOk = false;
        return true;
    }
    return q.next();
}

// -1 stands both for an unknown key and for a failed query.
int SaleRepository::getSaleIdByExternalRef(const QString& key) const
{
    QSqlQuery q(m_db);
    if (!PreparedQuery::run(q, QStringLiteral("SELECT id FROM sales WHERE external_ref = ?"), {key}) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// True says that the statement ran, not that a row had the given id. The error text is replaced
// only on failure, so m_lastError means something only after a false.
bool SaleRepository::runUpdate(const QString& sql, const QVariantList& values)
{
    QSqlQuery q(m_db);
    if (PreparedQuery::run(q, sql, values))
        return true;
    m_lastError = q.lastError().text();
    return false;
}

bool SaleRepository::setExternalRef(int saleId, const QString& key)
{
    return runUpdate(QStringLiteral("UPDATE sales SET external_ref = ? WHERE id = ?"), {key, saleId});
}

// An empty string covers a sale without a key, an unknown sale and a failed query alike.
QString SaleRepository::getExternalRef(int saleId) const
{
    QSqlQuery q(m_db);
    if (!PreparedQuery::run(q, QStringLiteral("SELECT external_ref FROM sales WHERE id = ?"), {saleId}) || !q.next())
        return {};
    return q.value(0).toString();
}

// NULL columns count as 0, and an unknown sale or failed query gives zeros too.
SaleAccountUse SaleRepository::getAccountUse(int saleId) const
{
    QSqlQuery q(m_db);
    if (!PreparedQuery::run(q,
                            QStringLiteral("SELECT COALESCE(store_credit_used, 0), COALESCE(loyalty_points_redeemed, 0) "
                                           "FROM sales WHERE id = ?"),
                            {saleId})
        || !q.next())
        return {};
    return {q.value(0).toLongLong(), q.value(1).toInt()};
}

bool SaleRepository::markPendingSync(int saleId)
{
    // A key is made on each call, but COALESCE stores it only where the sale has none. Marking a
    // sale again keeps its first key, so the hub can still recognise a sale it has already
    // received.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return runUpdate(
        QStringLiteral("UPDATE sales SET pending_sync = 1, external_ref = COALESCE(external_ref, ?) WHERE id = ?"),
        {key, saleId});
}

// The key stays on the row, so the sale can still be found by it afterwards. `when` is written in
// ISO form with a "T" and without conversion to UTC, so synced_at does not compare as text with
// sale_date.
bool SaleRepository::markSynced(int saleId, const QDateTime& when)
{
    return runUpdate(QStringLiteral("UPDATE sales SET pending_sync = 0, synced_at = ? WHERE id = ?"),
                     {when.toString(Qt::ISODate), saleId});
}

// Oldest sale first, with the id deciding between sales of the same second. A failed query looks
// the same as nothing pending.
QList<int> SaleRepository::getPendingSyncSaleIds() const
{
    QList<int> ids;
    QSqlQuery q(m_db);
    if (!PreparedQuery::run(q, QStringLiteral("SELECT id FROM sales WHERE pending_sync = 1 ORDER BY sale_date ASC, id ASC"),
                     {}))
        return ids;
    while (q.next())
        ids.append(q.value(0).toInt());
    return ids;
}
