#pragma once

#include "accounting/vat.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QVector>

// Every active product with its VAT treatment, read in one query. Column 1
// edits the code through the engine; a refused write keeps the old code and
// is announced through writeFailed().
class ProductTaxCodeModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ProductTaxCodeModel(Vat* vat, QObject* parent = nullptr);

    // Reloads the rows; false when the query failed (the list is then empty).
    bool reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Column 1, Qt::EditRole, the TaxCode as an int.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    int productId(int row) const { return m_rows.at(row).id; }
    TaxCode code(int row) const { return m_rows.at(row).code; }

signals:
    void writeFailed(const QString& error);

private:
    struct Row
    {
        int id = 0;
        QString name;
        TaxCode code = TaxCode::Standard;
    };
    Vat* m_vat;
    QVector<Row> m_rows;
};

class QTableView;
class QWidget;

// The product tax-code table of the VAT window over `model`: one delegate
// column, fixed 52-pixel rows, no selection or focus; a click on a code
// opens its chooser.
QTableView* makeProductTaxCodeView(ProductTaxCodeModel* model, QWidget* parent = nullptr);

// Draws the tax-code column as a chooser and opens one real combo box only
// for the cell being edited.
class TaxCodeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};
