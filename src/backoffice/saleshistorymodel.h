#pragma once

#include <QAbstractTableModel>
#include <QVector>

class SalesHistory;

// The rows of the sales history list: the shown sales of a SalesHistory,
// drawn as the list shows them (refunded sales marked "REFUNDED" on the
// error background). Sorting by a header orders by the values themselves.
class SalesHistoryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { IdColumn, DateColumn, PaymentColumn, ReferenceColumn, SubtotalColumn, TaxColumn,
                  DiscountColumn, TotalColumn, ColumnCount };

    explicit SalesHistoryModel(const SalesHistory& history, QObject* parent = nullptr);

    // Positions in history.sales(), in list order.
    void setRows(const QVector<int>& shown);
    int saleIdAt(int row) const;
    int rowOfSale(int saleId) const;
    // Redraws the row of a sale after its refund.
    void saleChanged(int saleId);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    const SalesHistory& m_history;
    QVector<int> m_rows;
    QVector<QString> m_references; // per row, computed once per fill
};
