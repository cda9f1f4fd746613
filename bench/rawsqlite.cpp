/*
 * Writes sales and runs reads straight through SQLite's C API, as the baseline the repositories
 * are timed against. Raw opens the connection and owns the statements prepared through it, while
 * RawSaleWriter prepares its set once and then reuses it by binding, stepping and resetting. Both
 * record methods wrap writeSale in one transaction, and the row id of the inserted sale ties its
 * lines, taxes and tenders to it. The writer's statements die with the Raw, so the Raw has to
 * outlive any recording.
 */
#include "rawsqlite.h"

#include <QDate>

Raw::Raw(const QString& file)
{
    sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    // Foreign keys are off by default and set per connection; with them on, inserts here also pay
    // for looking up their parent rows.
    exec("PRAGMA foreign_keys = ON");
    exec("PRAGMA journal_mode = WAL");
    // While another connection holds the write lock, a statement waits up to 5000 ms instead of
    // failing at once with SQLITE_BUSY.
    exec("PRAGMA busy_timeout = 5000");
}

// The statements go first, because sqlite3_close refuses to close a connection that still has
// unfinalized ones.
Raw::~Raw()
{
    for (sqlite3_stmt* s : m_statements)
        sqlite3_finalize(s);
    sqlite3_close(m_db);
}

// The returned statement stays owned by this object, so callers reset it but must not finalize it.
// When the SQL does not compile, the error goes to stderr and null is returned; the null kept in
// the list does no harm, as finalizing null does nothing.
sqlite3_stmt* Raw::prepare(const char* sql)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "prepare failed: %s: %s\n", sql, sqlite3_errmsg(m_db));
    m_statements.push_back(s);
    return s;
}

int Raw::pragmaValue(const char* sql)
{
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr);
    const int v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    return v;
}

// Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed
// because callers pass temporaries such as the result of toUtf8() that are gone before the
// statement is stepped.
void bindText(sqlite3_stmt* s, int i, const QByteArray& text)
{
    sqlite3_bind_text(s, i, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

RawSaleWriter::RawSaleWriter(Raw& raw)
    : m_raw(raw)
    , m_stock(raw.prepare("SELECT stock_quantity FROM products WHERE id = ?"))
    , m_insertSale(raw.prepare(
          "INSERT INTO sales (subtotal, tax, discount, total, payment_method, amount_paid, change_due, customer_id, "
          "store_credit_used, cashier, shift_id, terminal_id, terminal_name, external_ref) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))
    , m_insertLine(raw.prepare(
          "INSERT INTO sale_items (sale_id, product_id, product_name, quantity, price, cost_price, subtotal, "
          "tax_rate_bp) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"))
    , m_lowerStock(raw.prepare("UPDATE products SET stock_quantity = stock_quantity - ? WHERE id = ?"))
    , m_insertTax(raw.prepare("INSERT INTO sale_tax (sale_id, rate_bp, net, tax) VALUES (?, ?, ?, ?)"))
    , m_updateCustomer(raw.prepare(
          "UPDATE customers SET loyalty_points = loyalty_points + ?, store_credit = store_credit - ? WHERE id = ?"))
    , m_insertTender(raw.prepare("INSERT INTO sale_payments (sale_id, method, amount, reference) VALUES (?, ?, ?, ?)"))
    , m_insertEntry(raw.prepare("INSERT INTO gl_entries (entry_date, memo, source) VALUES (?, ?, 'sale')"))
    , m_insertEntryLine(raw.prepare(
          "INSERT INTO gl_lines (entry_id, account_code, debit, credit, memo) VALUES (?, ?, ?, ?, ?)"))
    , m_insertActivity(raw.prepare("INSERT INTO user_activity_log (user_id, username, action, details, timestamp) "
                                   "VALUES (?, ?, 'Sale Completed', ?, datetime('now'))"))
{
}

// One transaction means one commit for the whole sale; without it each insert and update would
// commit on its own.
void RawSaleWriter::record(const SaleRequest& r)
{
    m_raw.exec("BEGIN");
    writeSale(r);
    m_raw.exec("COMMIT");
}

void RawSaleWriter::recordWithJournal(const SaleRequest& r, const QList<GLLine>& journal, int userId,
                                      const QByteArray& userName)
{
    // IMMEDIATE takes the write lock before the stock is read, so no other connection can write
    // between that read and the inserts.
    m_raw.exec("BEGIN IMMEDIATE");
    const sqlite3_int64 saleId = writeSale(r);
    bindText(m_insertEntry, 1, QDate::currentDate().toString(Qt::ISODate).toUtf8());
    // The memo is the link from the entry back to its sale: fill_sales_db looks for exactly this
    // text, such as "Sale #12", to find sales without a journal.
    bindText(m_insertEntry, 2, "Sale #" + QByteArray::number(saleId));
    sqlite3_step(m_insertEntry);
    sqlite3_reset(m_insertEntry);
    // Read before the lines are inserted, since each further insert can replace the connection's
    // last row id.
    const sqlite3_int64 entryId = sqlite3_last_insert_rowid(m_raw.handle());
    for (const GLLine& line : journal) {
        sqlite3_bind_int64(m_insertEntryLine, 1, entryId);
        bindText(m_insertEntryLine, 2, line.account.toUtf8());
        sqlite3_bind_int64(m_insertEntryLine, 3, line.debit);
        sqlite3_bind_int64(m_insertEntryLine, 4, line.credit);
        bindText(m_insertEntryLine, 5, line.memo.toUtf8());
        sqlite3_step(m_insertEntryLine);
        sqlite3_reset(m_insertEntryLine);
    }
    sqlite3_bind_int(m_insertActivity, 1, userId);
    bindText(m_insertActivity, 2, userName);
    // Gives for example "Sale #12, Total: 50005, Method: Cash + Card, Items: 5", with the total as
    // the plain stored integer.
    bindText(m_insertActivity, 3, "Sale #" + QByteArray::number(saleId) + ", Total: " + QByteArray::number(r.total)
                                      + ", Method: " + r.paymentMethod.toUtf8() + ", Items: "
                                      + QByteArray::number(r.items.size()));
    sqlite3_step(m_insertActivity);
    sqlite3_reset(m_insertActivity);
    m_raw.exec("COMMIT");
}

// Expects the caller to have opened a transaction and to commit it afterwards. Returns the new
// sale's id, which the journal entry and the activity line need.
sqlite3_int64 RawSaleWriter::writeSale(const SaleRequest& r)
{
    for (const SaleItem& item : r.items) {
        sqlite3_bind_int(m_stock, 1, item.productId);
        sqlite3_step(m_stock);
        (void)sqlite3_column_int64(m_stock, 0);
        sqlite3_reset(m_stock);
    }
    sqlite3_bind_int64(m_insertSale, 1, r.subtotal);
    sqlite3_bind_int64(m_insertSale, 2, r.tax);
    sqlite3_bind_int64(m_insertSale, 3, r.discount);
    sqlite3_bind_int64(m_insertSale, 4, r.total);
    bindText(m_insertSale, 5, r.paymentMethod.toUtf8());
    sqlite3_bind_int64(m_insertSale, 6, r.amountPaid);
    sqlite3_bind_int64(m_insertSale, 7, r.changeDue);
    sqlite3_bind_int(m_insertSale, 8, r.customerId);
    sqlite3_bind_int64(m_insertSale, 9, r.storeCreditUsed);
    bindText(m_insertSale, 10, r.cashier.toUtf8());
    sqlite3_bind_int(m_insertSale, 11, r.shiftId);
    bindText(m_insertSale, 12, r.terminalId.toUtf8());
    bindText(m_insertSale, 13, r.terminalName.toUtf8());
    sqlite3_bind_null(m_insertSale, 14);
    sqlite3_step(m_insertSale);
    // A reset keeps the bound values, so every parameter has to be bound again for each sale; one
    // left out would silently carry over from the sale before.
    sqlite3_reset(m_insertSale);
    const sqlite3_int64 saleId = sqlite3_last_insert_rowid(m_raw.handle());
    for (const SaleItem& item : r.items) {
        sqlite3_bind_int64(m_insertLine, 1, saleId);
        sqlite3_bind_int(m_insertLine, 2, item.productId);
        bindText(m_insertLine, 3, item.productName.toUtf8());
        sqlite3_bind_int(m_insertLine, 4, item.quantity);
        sqlite3_bind_int64(m_insertLine, 5, item.price);
        sqlite3_bind_int64(m_insertLine, 6, item.costPrice);
        // The line subtotal is worked out from price and quantity, not taken from the item: 3
        // pieces at 1500 store 4500.
        sqlite3_bind_int64(m_insertLine, 7, item.price * item.quantity);
        sqlite3_bind_int(m_insertLine, 8, item.taxRateBp);
        sqlite3_step(m_insertLine);
        sqlite3_reset(m_insertLine);
        // Lowered once per line, so a product that appears on two lines loses both quantities.
        sqlite3_bind_int(m_lowerStock, 1, item.quantity);
        sqlite3_bind_int(m_lowerStock, 2, item.productId);
        sqlite3_step(m_lowerStock);
        sqlite3_reset(m_lowerStock);
    }
    for (const TaxBreakdown& t : r.taxLines) {
        sqlite3_bind_int64(m_insertTax, 1, saleId);
        sqlite3_bind_int(m_insertTax, 2, t.rateBp);
        sqlite3_bind_int64(m_insertTax, 3, t.net);
        sqlite3_bind_int64(m_insertTax, 4, t.tax);
        sqlite3_step(m_insertTax);
        sqlite3_reset(m_insertTax);
    }
    // Integer division gives one point per full 10000 of the total: 50005 earns 5 and 9999 earns
    // none. An id that matches no customer changes no row.
    sqlite3_bind_int64(m_updateCustomer, 1, r.total / 10000);
    sqlite3_bind_int64(m_updateCustomer, 2, r.storeCreditUsed);
    sqlite3_bind_int(m_updateCustomer, 3, r.customerId);
    sqlite3_step(m_updateCustomer);
    sqlite3_reset(m_updateCustomer);
    for (const SalePayment& p : r.payments) {
        sqlite3_bind_int64(m_insertTender, 1, saleId);
        bindText(m_insertTender, 2, p.method.toUtf8());
        sqlite3_bind_int64(m_insertTender, 3, p.amount);
        sqlite3_bind_null(m_insertTender, 4);
        sqlite3_step(m_insertTender);
        sqlite3_reset(m_insertTender);
    }
    return saleId;
}
