/*
 * Moves products, categories and stock movements between SQLite and C++ records on one connection.
 * Lookups by id and barcode run kept statements through readOne, product lists prepare a fresh one
 * in readProducts, and both end in productFrom, which depends on a fixed column order. Full
 * product writes meet in writeProduct, which settles price and margin before run executes the SQL;
 * smaller writes go to run directly. Only adjustStockWithLog opens a transaction, so a caller that
 * needs several other writes to hold together must open one around them.
 */
#include "productrepository.h"

#include "data/writetransaction.h"

#include "data/boundquery.h"
#include "data/sqlitehandle.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <functional>

namespace {

// productFrom reads these columns by position, so this list, the constructor's two product
// statements and productFrom must change together. The trailing space lets readProducts append a
// condition.
const char* const kProductColumns =
    "SELECT id, name, category, price, cost_price, profit_margin, stock_quantity, reorder_level, "
    "barcode, is_active, tax_rate_bp FROM products ";

// Any negative rate is stored as NULL, while 0 stays a real rate of zero: -1 becomes NULL, and
// productFrom turns it back into -1.
QVariant rateOrNull(int rateBp)
{
    return rateBp < 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(rateBp);
}

// The columns of kProductColumns, as stored.
Product productFrom(sqlite3_stmt* st)
{
    Product p;
    p.id = sqlite3_column_int(st, 0);
    p.name = columnText(st, 1);
    p.category = columnText(st, 2);
    p.price = sqlite3_column_int64(st, 3);
    p.costPrice = sqlite3_column_int64(st, 4);
    p.profitMargin = sqlite3_column_double(st, 5);
    p.stockQuantity = sqlite3_column_int(st, 6);
    p.reorderLevel = sqlite3_column_int(st, 7);
    p.barcode = columnText(st, 8);
    p.isActive = sqlite3_column_int(st, 9) != 0;
    // The NULL test is needed because sqlite3_column_int reads NULL as 0, which would turn the
    // standard rate into a zero rate.
    p.taxRateBp = sqlite3_column_type(st, 10) == SQLITE_NULL ? -1 : sqlite3_column_int(st, 10);
    return p;
}

// Binds one value at a 1-based index. Integers and booleans go in as 64-bit integers, other types
// as their UTF-8 text.
bool bindValue(sqlite3_stmt* st, int index, const QVariant& value)
{
    if (value.isNull())
        return sqlite3_bind_null(st, index) == SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return sqlite3_bind_int64(st, index, value.toLongLong()) == SQLITE_OK;
    default: {
        const QByteArray text = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since text is gone when this function
        // returns, before the statement is stepped.
        return sqlite3_bind_text(st, index, text.constData(), int(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    }
}

// Steps a statement whose columns are kProductColumns to its end.
bool readAll(sqlite3_stmt* st, QList<Product>& out)
{
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out.append(productFrom(st));
    return rc == SQLITE_DONE;
}

// The first row of a kept product statement bound to one value; a default
// record when there is none or the read fails.
Product readOne(KeptStatement& kept, const std::function<void(sqlite3_stmt*)>& bind)
{
    StatementRun run(kept);
    if (!run) {
        qWarning() << "[ProductRepository] product read failed:" << kept.prepareError();
        return Product();
    }
    bind(run.get());
    const int rc = sqlite3_step(run.get());
    if (rc == SQLITE_ROW)
        return productFrom(run.get());
    // SQLITE_DONE means that no row matched, which is a normal answer and is not logged.
    if (rc != SQLITE_DONE)
        qWarning() << "[ProductRepository] product read failed:" << sqlite3_errmsg(sqlite3_db_handle(run.get()));
    return Product();
}

} // namespace

Money derivedSellingPrice(Money costPrice, double profitMargin, Money givenPrice)
{
    if (costPrice <= 0)
        return givenPrice;
    // Worked on the margin as the decimal it prints as: 1.15 as a double is
    // just below 1.15, which would round 0.575 down to 0.57.
    return moneyPlusPercent(costPrice, profitMargin);
}

double marginForPrice(Money price, Money costPrice)
{
    if (costPrice <= 0)
        return 0.0;
    // The markup in reverse: a price of 1250 on a cost of 1000 gives 250 * 100.0 / 1000 = 25.0,
    // and a price of 800 gives -20.0. Dividing as double keeps the fraction.
    return static_cast<double>(price - costPrice) * 100.0 / static_cast<double>(costPrice);
}

// m_db is declared before the kept statements, so it is initialised first and they can be built
// from it; db has been moved from by then.
ProductRepository::ProductRepository(QSqlDatabase db)
    : m_db(std::move(db))
    , m_byId(m_db, "SELECT id, name, category, price, cost_price, profit_margin, stock_quantity, reorder_level, "
                   "barcode, is_active, tax_rate_bp FROM products WHERE id = ?")
    , m_byBarcode(m_db, "SELECT id, name, category, price, cost_price, profit_margin, stock_quantity, "
                        "reorder_level, barcode, is_active, tax_rate_bp FROM products WHERE barcode = ?")
    , m_stockById(m_db, "SELECT stock_quantity, reorder_level FROM products WHERE id = ?")
{
}

// Common path of the writes. A failure is logged with the first 40 characters of the SQL, but
// reaches m_lastError only with keepError. A success does not clear an older error text.
bool ProductRepository::run(const QString& sql, const QVariantList& values, bool keepError)
{
    QSqlQuery q(m_db);
    const bool ok = execBound(q, sql, values);
    if (!ok) {
        qWarning() << "[ProductRepository]" << sql.left(40) << "failed:" << q.lastError().text();
        if (keepError)
            m_lastError = q.lastError().databaseText();
    }
    return ok;
}

// The condition is appended to the SQL as it stands, so it must be fixed text with one ? for each
// entry in values.
QList<Product> ProductRepository::readProducts(const QString& condition, const QVariantList& values, bool* ok)
{
    QList<Product> out;
    sqlite3* handle = sqliteHandle(m_db);
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QByteArray(kProductColumns) + condition.toUtf8();
    bool read = handle && sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &st, nullptr) == SQLITE_OK;
    for (int i = 0; read && i < values.size(); ++i)
        read = bindValue(st, i + 1, values.at(i));
    // A step that fails part way through ends the read with an error too.
    read = read && readAll(st, out);
    if (!read)
        qWarning() << "[ProductRepository] product read failed:"
                   << (handle ? sqlite3_errmsg(handle) : "the database is not open");
    sqlite3_finalize(st);
    if (ok)
        *ok = read;
    // Rows read before an error are discarded, so the list is either complete or empty.
    return read ? out : QList<Product>();
}

// Does not look at is_active, so a deleted product is found here too, as it is by barcode; callers
// check isActive where it matters.
Product ProductRepository::getProductById(int productId)
{
    return readOne(m_byId, [productId](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, productId); });
}

Product ProductRepository::getProductByBarcode(const QString& barcode)
{
    const QByteArray code = barcode.toUtf8();
    return readOne(m_byBarcode, [&code](sqlite3_stmt* st) {
        // SQLITE_STATIC makes no copy, so code must outlive the step. It does, because readOne
        // steps the statement before it returns.
        sqlite3_bind_text(st, 1, code.constData(), int(code.size()), SQLITE_STATIC);
    });
}

QList<Product> ProductRepository::getAllProducts(bool* ok)
{
    return readProducts(QStringLiteral("WHERE is_active = 1 ORDER BY name ASC"), {}, ok);
}

QList<Product> ProductRepository::getProductsByCategory(const QString& category)
{
    return readProducts(QStringLiteral("WHERE category = ? AND is_active = 1"), {category});
}

// Categories come from active products, not from the categories table, so a name added by
// ensureCategory stays out until an active product uses it.
QStringList ProductRepository::getAllCategories()
{
    QStringList out;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT DISTINCT category FROM products WHERE is_active = 1 ORDER BY category"))) {
        qWarning() << "[ProductRepository] category read failed:" << q.lastError().text();
        return out;
    }
    while (q.next())
        out << q.value(0).toString();
    return out;
}

StockLevel ProductRepository::stockLevel(int productId)
{
    StockLevel level;
    StatementRun run(m_stockById);
    if (!run) {
        qWarning() << "[ProductRepository] stock read failed:" << m_stockById.prepareError();
        return level;
    }
    sqlite3_bind_int(run.get(), 1, productId);
    const int rc = sqlite3_step(run.get());
    if (rc == SQLITE_ROW) {
        level.found = true;
        level.stock = sqlite3_column_int(run.get(), 0);
        level.reorderLevel = sqlite3_column_int(run.get(), 1);
    } else if (rc != SQLITE_DONE) {
        qWarning() << "[ProductRepository] stock read failed:" << sqlite3_errmsg(sqlite3_db_handle(run.get()));
    }
    return level;
}

bool ProductRepository::readActiveStock(const std::function<void(const StockRow&)>& visit)
{
    // The views point into SQLite's own memory without a copy. The next step or the finalize ends
    // their life, so visit must copy a text it wants to keep.
    const auto textOf = [](sqlite3_stmt* st, int column) {
        return QUtf8StringView(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
                               sqlite3_column_bytes(st, column));
    };
    sqlite3* handle = sqliteHandle(m_db);
    sqlite3_stmt* st = nullptr;
    bool read = handle
        && sqlite3_prepare_v2(handle,
                              "SELECT id, name, category, stock_quantity, reorder_level FROM products "
                              "WHERE is_active = 1 ORDER BY id",
                              -1, &st, nullptr)
            == SQLITE_OK;
    int rc = SQLITE_DONE;
    while (read && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        StockRow row;
        row.id = sqlite3_column_int(st, 0);
        row.name = textOf(st, 1);
        row.category = textOf(st, 2);
        row.stock = sqlite3_column_int(st, 3);
        row.reorderLevel = sqlite3_column_int(st, 4);
        visit(row);
    }
    read = read && rc == SQLITE_DONE;
    if (!read)
        qWarning() << "[ProductRepository] stock read failed:"
                   << (handle ? sqlite3_errmsg(handle) : "the database is not open");
    sqlite3_finalize(st);
    return read;
}

// Gives 0 for an empty stock as well as for an unknown id or a failed read; stockLevel tells them
// apart through found.
int ProductRepository::getStock(int productId)
{
    return stockLevel(productId).stock;
}

// Newest movement first, at most limit rows; SQLite takes a negative limit as no limit.
QList<Database::StockAdjustment> ProductRepository::getStockHistory(int productId, int limit)
{
    QList<Database::StockAdjustment> out;
    QSqlQuery q(m_db);
    // id breaks ties between movements logged within the same second.
    if (!execBound(q,
                   QStringLiteral("SELECT id, product_id, product_name, change_qty, old_qty, new_qty, reason, "
                                  "adjusted_by, adjusted_at FROM stock_adjustments WHERE product_id = ? "
                                  "ORDER BY adjusted_at DESC, id DESC LIMIT ?"),
                   {productId, limit})) {
        qWarning() << "[ProductRepository] stock history read failed:" << q.lastError().text();
        return out;
    }
    while (q.next()) {
        Database::StockAdjustment a;
        a.id = q.value(0).toInt();
        a.productId = q.value(1).toInt();
        a.productName = q.value(2).toString();
        a.changeQty = q.value(3).toInt();
        a.oldQty = q.value(4).toInt();
        a.newQty = q.value(5).toInt();
        a.reason = q.value(6).toString();
        a.adjustedBy = q.value(7).toString();
        a.adjustedAt = q.value(8).toString();
        out.append(a);
    }
    return out;
}

// Returns count and unit cost side by side; multiplying them is left to the caller.
QList<Database::StockValuationRow> ProductRepository::getStockValuation()
{
    QList<Database::StockValuationRow> out;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT name, category, stock_quantity, cost_price FROM products "
                               "WHERE is_active = 1 ORDER BY category, name"))) {
        qWarning() << "[ProductRepository] stock valuation read failed:" << q.lastError().text();
        return out;
    }
    while (q.next()) {
        Database::StockValuationRow row;
        row.name = q.value(0).toString();
        row.category = q.value(1).toString();
        row.stockQuantity = q.value(2).toInt();
        row.costPrice = q.value(3).toLongLong();
        out.append(row);
    }
    return out;
}

// The values must follow the order of the placeholders in both callers: eight shared ones, then
// is_active for an update, the tax rate, and last the id for the update's WHERE.
bool ProductRepository::writeProduct(const QString& sql, const Product& product, bool isUpdate)
{
    const Money price = derivedSellingPrice(product.costPrice, product.profitMargin, product.price);
    // Checked before any SQL runs. A cost of 1000 with a margin of -150 gives -500 and is refused,
    // while a price of 0 passes.
    if (price < 0) {
        m_lastError = product.costPrice > 0
            ? QStringLiteral("A margin of %1% would make the price of %2 negative").arg(product.profitMargin).arg(product.name)
            : QStringLiteral("The price of %1 cannot be negative").arg(product.name);
        return false;
    }
    // Without a cost the margin means nothing; it is stored as 0.
    const double margin = product.costPrice > 0 ? product.profitMargin : 0.0;
    QVariantList values{product.name,  product.category,      product.costPrice,
                        margin,        price,                 product.stockQuantity,
                        product.reorderLevel, textOrNull(product.barcode)};
    if (isUpdate)
        values << product.isActive;
    values << rateOrNull(product.taxRateBp);
    if (isUpdate)
        values << product.id;
    return run(sql, values, true);
}

// The statement names neither id nor is_active, so those two fields of product are ignored and the
// table supplies them.
bool ProductRepository::addProduct(const Product& product)
{
    return writeProduct(QStringLiteral("INSERT INTO products (name, category, cost_price, profit_margin, price, "
                                       "stock_quantity, reorder_level, barcode, tax_rate_bp) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        product, false);
}

// Writes the whole record, stock count and active flag included, not just the fields that changed.
bool ProductRepository::updateProduct(const Product& product)
{
    return writeProduct(QStringLiteral("UPDATE products SET name = ?, category = ?, cost_price = ?, "
                                       "profit_margin = ?, price = ?, stock_quantity = ?, reorder_level = ?, "
                                       "barcode = ?, is_active = ?, tax_rate_bp = ? WHERE id = ?"),
                        product, true);
}

// Hides the product by its flag: the product lists filter on is_active, while lookups by id and
// barcode still find the row.
bool ProductRepository::deleteProduct(int productId)
{
    return run(QStringLiteral("UPDATE products SET is_active = 0 WHERE id = ?"), {productId}, true);
}

bool ProductRepository::releaseBarcodeOfDeleted(const QString& barcode)
{
    if (barcode.isEmpty())
        return true;
    return run(QStringLiteral("UPDATE products SET barcode = NULL WHERE barcode = ? AND is_active = 0"), {barcode},
               true);
}

bool ProductRepository::ensureCategory(const QString& name)
{
    return run(QStringLiteral("INSERT OR IGNORE INTO categories (name) VALUES (?)"), {name}, true);
}

bool ProductRepository::setReorderLevel(int productId, int level)
{
    return run(QStringLiteral("UPDATE products SET reorder_level = ? WHERE id = ?"), {level, productId}, true);
}

// Sets an absolute count, which the caller must have worked out from a fresh reading;
// increaseStock and decreaseStock calculate inside the SQL and need none.
bool ProductRepository::updateStock(int productId, int newQuantity)
{
    return run(QStringLiteral("UPDATE products SET stock_quantity = ? WHERE id = ?"), {newQuantity, productId},
               false);
}

bool ProductRepository::increaseStock(int productId, int quantity)
{
    return run(QStringLiteral("UPDATE products SET stock_quantity = stock_quantity + ? WHERE id = ?"),
               {quantity, productId}, false);
}

// The result may be negative: taking 5 from a stock of 3 asks for -2.
bool ProductRepository::decreaseStock(int productId, int quantity)
{
    return run(QStringLiteral("UPDATE products SET stock_quantity = stock_quantity - ? WHERE id = ?"),
               {quantity, productId}, false);
}

// Writes the log row only, so it belongs in the same transaction as the stock change it records.
// From 12 to 7 it stores a change of -5; widening to 64 bits first keeps the subtraction from
// overflowing.
bool ProductRepository::logStockAdjustment(int productId, const QString& productName, int oldQty, int newQty,
                                           const QString& reason, const QString& adjustedBy)
{
    // A null text binds as NULL and fails on the NOT NULL columns.
    auto textOrNullAsGiven = [](const QString& s) { return s.isNull() ? nullText() : QVariant(s); };
    return run(QStringLiteral("INSERT INTO stock_adjustments (product_id, product_name, change_qty, old_qty, "
                              "new_qty, reason, adjusted_by) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {productId, textOrNullAsGiven(productName), qint64(newQty) - qint64(oldQty), oldQty, newQty,
                textOrNullAsGiven(reason), textOrNullAsGiven(adjustedBy)},
               false);
}

// Opens its own transaction, so it must not be called inside another one. A false result leaves
// the last error text as it was.
bool ProductRepository::adjustStockWithLog(int productId, int change, const QString& reason,
                                           const QString& adjustedBy)
{
    if (!beginWriteTransaction(m_db))
        return false;
    // Read inside the transaction so that the logged old count is the one the update replaces.
    // With 12 in stock and a change of -5, updateStock writes 7 and the log gets 12 and 7.
    const Product product = getProductById(productId);
    const int newQty = product.stockQuantity + change;
    if (updateStock(productId, newQty)
        && logStockAdjustment(productId, product.name, product.stockQuantity, newQty, reason, adjustedBy)
        && m_db.commit())
        return true;
    // Reached when the update, the log or the commit fails; undoing both writes keeps stock and
    // log in step.
    m_db.rollback();
    return false;
}
