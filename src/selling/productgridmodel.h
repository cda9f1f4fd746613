#pragma once

#include "data/productrepository.h"

#include <QAbstractListModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>

// The catalogue as a list of cards, one row per product.
class ProductGridModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        NameRole,
        PriceRole,
        StockRole,
        BarcodeRole,
        CategoryRole,
        ReorderLevelRole,
    };

    explicit ProductGridModel(QObject* parent = nullptr);

    void setProducts(const QList<Product>& products);
    // Brings the rows in line with a newly read catalogue with removes,
    // in-place changes and one append, so the view keeps its place.
    void syncProducts(const QList<Product>& products);
    void updateStock(int productId, int newStock);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<Product> m_products;
};

// Narrows the grid by category (exact) and by a search text found in the
// name or the barcode (ignoring case).
class ProductFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ProductFilterProxy(QObject* parent = nullptr);

    void setSearchText(const QString& text);
    void setCategory(const QString& category);
    void refreshFilter();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_search;
    QString m_category;
};

// Stripe colour index of a category: FNV-1a over the trimmed, lower-cased
// text, low three bits.
int categoryStripeIndex(const QString& category);

// Paints a product as a rounded card coloured by its stock status.
class ProductCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ProductCardDelegate(int unused = 4, int defaultReorderLevel = 20, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_defaultReorderLevel = 20;
};
