#pragma once

#include "data/database.h"
#include "data/money.h"
#include "data/sqlstatement.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QUtf8StringView>

#include <functional>

// One catalogue product (one `products` row). A default record (id 0) is
// what every read returns for "not found".
struct Product
{
    int id = 0;
    QString name;
    QString category;
    Money price = 0;
    Money costPrice = 0;
    double profitMargin = 0.0; // markup on cost in percent
    int stockQuantity = 0;
    QString barcode; // empty is stored as NULL, so many products may lack one
    bool isActive = true;
    int reorderLevel = 20;
    int taxRateBp = -1; // -1: the shop's standard rate (NULL in the table)
};

// The selling price a product is stored with: cost plus the margin, rounded
// half away from zero to whole hundredths. A product without a cost keeps the
// price it was given, so it is never silently priced at 0.
Money derivedSellingPrice(Money costPrice, double profitMargin, Money givenPrice);

// The margin in percent that gives back `price` from `costPrice`; 0 when the
// product has no cost.
double marginForPrice(Money price, Money costPrice);

// A product's stock figures as stored; `found` is false for an unknown id or
// a failed read (then both figures are 0).
struct StockLevel
{
    bool found = false;
    int stock = 0;
    int reorderLevel = 0;
};

// One active product's stock figures as stored; the texts are valid only
// during the call that hands the row over.
struct StockRow
{
    int id = 0;
    QUtf8StringView name;
    QUtf8StringView category;
    int stock = 0;
    int reorderLevel = 0;
};

// Store of the product catalogue, its categories and the stock movement log.
// Keeps no cache: every call is one or two statements on the shared
// connection; the lookups by id and barcode keep their statements prepared.
class ProductRepository
{
public:
    explicit ProductRepository(QSqlDatabase db);

    // Reads: failures look like "not found" or an empty list.
    Product getProductById(int productId);
    Product getProductByBarcode(const QString& barcode);
    // Active products by name; `ok`, when given, tells a failed read from an
    // empty catalogue.
    QList<Product> getAllProducts(bool* ok = nullptr);
    QList<Product> getProductsByCategory(const QString& category);
    QStringList getAllCategories();
    int getStock(int productId);
    // The stock and reorder level alone, read fresh: the till's stock answer.
    StockLevel stockLevel(int productId);
    // Hands every active product's stock figures to `visit`, in ascending
    // id; false when the read failed (rows handed over before stay handed).
    bool readActiveStock(const std::function<void(const StockRow&)>& visit);
    QList<Database::StockAdjustment> getStockHistory(int productId, int limit);
    QList<Database::StockValuationRow> getStockValuation();

    // Writes that keep the database's message in the last error text.
    bool addProduct(const Product& product);
    bool updateProduct(const Product& product);
    bool deleteProduct(int productId);
    // A deleted product keeps its row and history; its barcode is freed here
    // when a product on sale takes it over.
    bool releaseBarcodeOfDeleted(const QString& barcode);
    bool ensureCategory(const QString& name);
    bool setReorderLevel(int productId, int level);

    // Stock moves that leave the last error text alone.
    bool updateStock(int productId, int newQuantity);
    bool increaseStock(int productId, int quantity);
    bool decreaseStock(int productId, int quantity);
    bool logStockAdjustment(int productId, const QString& productName, int oldQty, int newQty,
                            const QString& reason, const QString& adjustedBy);

    // Sets the stock to old + change and logs the movement, in one transaction.
    bool adjustStockWithLog(int productId, int change, const QString& reason, const QString& adjustedBy);

    QString getLastError() const { return m_lastError; }

private:
    QList<Product> readProducts(const QString& condition, const QVariantList& values, bool* ok = nullptr);
    bool writeProduct(const QString& sql, const Product& product, bool isUpdate);
    bool run(const QString& sql, const QVariantList& values, bool keepError);

    QSqlDatabase m_db;
    QString m_lastError;
    KeptStatement m_byId;
    KeptStatement m_byBarcode;
    KeptStatement m_stockById;
};
