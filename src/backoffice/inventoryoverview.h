#pragma once

#include "data/productrepository.h"
#include "selling/inventorymanager.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

// The read-only product list of the inventory window's overview tab: the
// stored catalogue narrowed by a search text and a status filter, with the
// counts of the rows on view.
class InventoryOverviewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Id = 0, Name, Category, Barcode, Price, Stock, Status, ColumnCount };
    // Filter choices in the order of the window's drop-down.
    enum Filter { AllItems = 0, HealthyOnly, LowOnly, CriticalOnly, OutOnly };

    struct Counts
    {
        int shown = 0;
        int low = 0;
        int critical = 0;
        int out = 0;
        int total = 0;
    };

    explicit InventoryOverviewModel(QObject* parent = nullptr);

    void setProducts(const QList<Product>& products);
    // Brings one product up to date after a sale or restock; an inactive
    // or missing product leaves the list. A row updated where it stands is
    // announced with dataChanged unless `announceInPlace` is false (the
    // caller repaints the view itself, so column widths are not measured
    // again for each sold line); any other change resets the model. Returns
    // the row updated in place, -1 when none was.
    int refreshProduct(int productId, const Product& product, bool announceInPlace = true);
    // Finds the text, lower-cased but not trimmed, in the lower-cased name,
    // category or barcode.
    void setSearchText(const QString& text);
    void setFilter(int filter);
    static QStringList filterTexts();

    Counts counts() const { return m_counts; }
    const Product& productAt(int row) const { return m_products.at(m_visible.at(row)); }
    const QList<Product>& products() const { return m_products; }
    // The listed product of that id; null when it is not listed.
    const Product* productById(int productId) const
    {
        const qsizetype i = m_positionOf.value(productId, -1);
        return i >= 0 ? &m_products.at(i) : nullptr;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void refilter();
    // Whether product i shows under the search and the filter.
    bool passes(qsizetype i) const;
    void count(InventoryStatus status, int delta);
    void applySort();

    QList<Product> m_products;
    QVector<InventoryStatus> m_status;
    QVector<QString> m_haystack; // lower-cased name, category and barcode
    QVector<int> m_visible;
    QHash<int, qsizetype> m_positionOf; // product id -> index in m_products
    QString m_search;
    int m_filter = AllItems;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    Counts m_counts;
};
