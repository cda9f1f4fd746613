#pragma once

#include "data/productrepository.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class Database;

// Columns of the inventory window's stock grid.
namespace InventoryGrid {
enum Column {
    Id = 0,
    Name,
    Category,
    Barcode,
    Cost,
    Profit,
    Price,
    Stock,
    Reorder,
    Status,
    Tax,
    ColumnCount
};

// The text a stored product shows in a column of the grid.
QString storedText(const Product& product, int column);
bool isEditable(int column);

// Parsers of typed cells, in the C locale. Amounts in major units must be
// finite, 0 or more and inside the money range; whole numbers 0 or more.
bool parseAmount(const QString& text, Money* cents);
// Hundredths of an amount read as `major`, rounded half away from zero on
// the digits of `text` as written: 1.005 is 1.01, though the double nearest
// it lies below the half. An exponent form is rounded from `major`.
Money moneyFromWrittenAmount(const QString& text, double major);
bool parsePercent(const QString& text, double* percent);
bool parseWholeNumber(const QString& text, int* value);
// Blank: the shop's rate (-1). Otherwise 0 to 100 percent, "%" allowed.
bool parseTaxPercent(const QString& text, int* basisPoints);
} // namespace InventoryGrid

// One product row of the grid: the product as it was loaded and the cells
// the user typed over it. Only the typed cells are ever written back.
struct InventoryGridRow
{
    Product stored;             // id below 1: a row not stored yet
    QHash<int, QString> edits;  // column -> typed text differing from the stored text
    bool isNew = false;
    QString error;              // why the last save refused the row; empty when none

    bool hasChanges() const { return isNew || !edits.isEmpty(); }
    QString text(int column) const;
};

// The stock grid over the catalogue. Keeps the typed cells of each row
// apart from the loaded product; a reload replaces only rows without typed
// cells, so unsaved edits are never thrown away by a refresh.
class InventoryGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit InventoryGridModel(QObject* parent = nullptr);

    // Loads the catalogue; rows holding changes keep their loaded product
    // and typed cells, new rows stay at the end.
    void setProducts(const QList<Product>& products);
    // Brings one unedited row up to date (or drops it when the product is
    // gone or inactive). Returns false when the row holds changes. A row
    // updated in place is announced unless `announceInPlace` is false (the
    // caller repaints the view).
    bool refreshProduct(const Product& product, bool announceInPlace = true);

    // Appends a new row with defaults and the given placeholder barcode.
    int addNewRow(const QString& placeholderBarcode);
    void removeRowAt(int row);

    const InventoryGridRow& rowAt(int row) const { return m_rows.at(row); }
    const QList<InventoryGridRow>& rows() const { return m_rows; }
    int rowOfProduct(int productId) const;
    // Typed cells plus new rows: the figure of the unsaved banner.
    int pendingChanges() const { return tally().pending; }
    // Rows the last save refused.
    int refusedRows() const { return tally().refused; }
    bool hasPendingChanges() const { return pendingChanges() > 0; }
    QSet<QString> barcodesInGrid() const;

    // After a save: the saved row shows the stored product afresh, the
    // refused row keeps its typed cells and is marked with the reason.
    void markSaved(int row, const Product& stored);
    void markFailed(int row, const QString& message, const Product* refreshed);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    void pendingChangesChanged(int count);

private:
    void applySort();
    QVariant sortKey(const InventoryGridRow& row, int column) const;

    QList<InventoryGridRow> m_rows;
    struct Tally
    {
        int pending = 0;
        int refused = 0;
    };
    const Tally& tally() const;
    // Adds (+1) or takes away (-1) the row's share of a tally that is up to date.
    void countInTally(const InventoryGridRow& r, int sign) const;
    mutable Tally m_tally;
    mutable bool m_tallyStale = true;
    mutable QHash<int, int> m_rowOf; // product id -> row
    mutable bool m_rowOfStale = true;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// A unique placeholder barcode for a new row: "TEMP" and eight random
// digits, checked against the catalogue and the codes already in the grid.
QString generatePlaceholderBarcode(ProductRepository* products, const QSet<QString>& inGrid);

struct InventorySaveOutcome
{
    int saved = 0;
    int failed = 0;
    int stockChanges = 0;
    QStringList messages; // "Row %1: ..." in row order
    QString fatal;        // the transaction could not be committed: nothing was written
};

// Writes every row of the grid that holds changes, in the grid's order, in
// one transaction (each row behind its own savepoint, so a refused row
// leaves nothing behind). A stored row writes only its typed cells over the
// product as stored now; a typed stock is written only while the stored
// stock is still the one loaded, with its stock_adjustments row by the
// signed-in user. Saved rows are refreshed in the model, refused rows keep
// their typed cells and carry their message.
InventorySaveOutcome saveInventoryGrid(Database& database, InventoryGridModel& model);

// "Successfully saved 3 products!"
QString saveSuccessText(int saved);
