#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVector>

class SalesHistory;

// The rows of the sales history list: the shown sales of a SalesHistory,
// drawn as the list shows them (refunded sales marked "REFUNDED" on the
// error background). Sorting by a header orders by the values themselves;
// the sort is kept across refills, and a sort carries the view's selection
// with its sale.
class SalesHistoryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { IdColumn, DateColumn, PaymentColumn, ReferenceColumn, SubtotalColumn, TaxColumn,
                  DiscountColumn, TotalColumn, ColumnCount };

    explicit SalesHistoryModel(const SalesHistory& history, QObject* parent = nullptr);

    // Positions in history.sales(), in load order; shown in the current sort.
    void setRows(const QVector<int>& shown);
    int saleIdAt(int row) const;
    int rowOfSale(int saleId) const;
    // Redraws the row of a sale after its refund.
    void saleChanged(int saleId);

    // -1: the load order (newest first).
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    struct Row
    {
        int position = 0; // in history.sales()
        QString reference;
    };

    void orderRows();
    int compare(const Row& a, const Row& b) const;

    const SalesHistory& m_history;
    QVector<Row> m_rows;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
