#include "productrepository.h"

#include "data/writetransaction.h"

#include "data/boundquery.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const char* const kProductColumns =
    "SELECT id, name, category, price, cost_price, profit_margin, stock_quantity, reorder_level, "
    "barcode, is_active, tax_rate_bp FROM products ";

QVariant rateOrNull(int rateBp)
{
    return rateBp < 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(rateBp);
}

Product productFrom(const QSqlQuery& q)
{
    Product p;
    p.id = q.value(0).toInt();
    p.name = q.value(1).toString();
    p.category = q.value(2).toString();
    p.price = q.value(3).toLongLong();
    p.costPrice = q.value(4).toLongLong();
    p.profitMargin = q.value(5).toDouble();
    p.stockQuantity = q.value(6).toInt();
    p.reorderLevel = q.value(7).toInt();
    p.barcode = q.value(8).toString();
    p.isActive = q.value(9).toBool();
    p.taxRateBp = q.value(10).isNull() ? -1 : q.value(10).toInt();
    return p;
}

} // namespace

Money derivedSellingPrice(Money costPrice, double profitMargin, Money givenPrice)
{
    if (costPrice <= 0)
        return givenPrice;
    // Scaling by (100 + margin) first keeps exact halves exact: 1.15 as a
    // double is just below 1.15, which would round 0.575 down to 0.57.
    return moneyRound(static_cast<double>(costPrice) * (100.0 + profitMargin) / 100.0);
}

double marginForPrice(Money price, Money costPrice)
{
    if (costPrice <= 0)
        return 0.0;
    return static_cast<double>(price - costPrice) * 100.0 / static_cast<double>(costPrice);
}

ProductRepository::ProductRepository(QSqlDatabase db)
    : m_db(std::move(db))
{
}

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

QList<Product> ProductRepository::readProducts(const QString& condition, const QVariantList& values, bool* ok)
{
    QList<Product> out;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    const bool ran = execBound(q, QLatin1String(kProductColumns) + condition, values);
    if (ran) {
        while (q.next())
            out.append(productFrom(q));
    }
    // A step that fails part way through ends next() with an error too.
    const bool read = ran && !q.lastError().isValid();
    if (!read)
        qWarning() << "[ProductRepository] product read failed:" << q.lastError().text();
    if (ok)
        *ok = read;
    return read ? out : QList<Product>();
}

Product ProductRepository::getProductById(int productId)
{
    const QList<Product> found = readProducts(QStringLiteral("WHERE id = ?"), {productId});
    return found.isEmpty() ? Product() : found.first();
}

Product ProductRepository::getProductByBarcode(const QString& barcode)
{
    const QList<Product> found = readProducts(QStringLiteral("WHERE barcode = ?"), {barcode});
    return found.isEmpty() ? Product() : found.first();
}

QList<Product> ProductRepository::getAllProducts(bool* ok)
{
    return readProducts(QStringLiteral("WHERE is_active = 1 ORDER BY name ASC"), {}, ok);
}

QList<Product> ProductRepository::getProductsByCategory(const QString& category)
{
    return readProducts(QStringLiteral("WHERE category = ? AND is_active = 1"), {category});
}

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

int ProductRepository::getStock(int productId)
{
    QSqlQuery q(m_db);
    if (!execBound(q, QStringLiteral("SELECT stock_quantity FROM products WHERE id = ?"), {productId}) || !q.next())
        return 0;
    return q.value(0).toInt();
}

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

bool ProductRepository::writeProduct(const QString& sql, const Product& product, bool isUpdate)
{
    const Money price = derivedSellingPrice(product.costPrice, product.profitMargin, product.price);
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

bool ProductRepository::addProduct(const Product& product)
{
    return writeProduct(QStringLiteral("INSERT INTO products (name, category, cost_price, profit_margin, price, "
                                       "stock_quantity, reorder_level, barcode, tax_rate_bp) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        product, false);
}

bool ProductRepository::updateProduct(const Product& product)
{
    return writeProduct(QStringLiteral("UPDATE products SET name = ?, category = ?, cost_price = ?, "
                                       "profit_margin = ?, price = ?, stock_quantity = ?, reorder_level = ?, "
                                       "barcode = ?, is_active = ?, tax_rate_bp = ? WHERE id = ?"),
                        product, true);
}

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

bool ProductRepository::decreaseStock(int productId, int quantity)
{
    return run(QStringLiteral("UPDATE products SET stock_quantity = stock_quantity - ? WHERE id = ?"),
               {quantity, productId}, false);
}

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

bool ProductRepository::adjustStockWithLog(int productId, int change, const QString& reason,
                                           const QString& adjustedBy)
{
    if (!beginWriteTransaction(m_db))
        return false;
    const Product product = getProductById(productId);
    const int newQty = product.stockQuantity + change;
    if (updateStock(productId, newQty)
        && logStockAdjustment(productId, product.name, product.stockQuantity, newQty, reason, adjustedBy)
        && m_db.commit())
        return true;
    m_db.rollback();
    return false;
}
