/*
 * Presents the filtered sales to a table view and sorts them without moving the sales themselves.
 * A row holds a position in the history's list and a prepared reference text; the other cells are
 * worked out from the sale when the view asks. setRows() replaces the rows and applies the current
 * sort, while sort() reorders them and carries the selection along. The positions are valid only
 * for the list they were filtered from, so setRows() must follow each reload of the history.
 */
#include "backoffice/saleshistorymodel.h"

#include "access/moneyformat.h"
#include "app/colorscheme.h"
#include "backoffice/saleshistory.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>
#include <algorithm>

SalesHistoryModel::SalesHistoryModel(const SalesHistory& history, QObject* parent)
    : QAbstractTableModel(parent)
    , m_history(history)
{
}

// The reference is built once per row because both painting and sorting need it. Ordering inside
// the reset keeps the user's chosen sort across reloads. The reset also invalidates the view's
// selection, which the caller has to restore.
void SalesHistoryModel::setRows(const QVector<int>& shown)
{
    beginResetModel();
    m_rows.resize(shown.size());
    for (int r = 0; r < shown.size(); ++r) {
        m_rows[r].position = shown.at(r);
        m_rows[r].reference = m_history.referenceText(m_history.sales().at(shown.at(r)).id);
    }
    orderRows();
    endResetModel();
}

int SalesHistoryModel::saleIdAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return -1;
    return m_history.sales().at(m_rows.at(row).position).id;
}

int SalesHistoryModel::rowOfSale(int saleId) const
{
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_history.sales().at(m_rows.at(r).position).id == saleId)
            return r;
    }
    return -1;
}

// Repaints the sale's row and does not sort again, so under a payment sort a newly refunded sale
// keeps its place until the next sort or setRows(). A sale that is not listed is ignored.
void SalesHistoryModel::saleChanged(int saleId)
{
    const int row = rowOfSale(saleId);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int SalesHistoryModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : m_rows.size();
}

int SalesHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SalesHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The texts are indexed by column number, so their order must match the column constants.
    static const char* const headers[] = {"Sale ID", "Date & Time", "Payment", "Reference",
                                          "Subtotal", "Tax", "Discount", "Total"};
    return section >= 0 && section < ColumnCount ? tr(headers[section]) : QVariant();
}

QVariant SalesHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Sale& sale = m_history.sales().at(m_rows.at(index.row()).position);
    // Read at each request, so a refund marked in the history shows as soon as the row is
    // repainted.
    const bool refunded = m_history.isRefunded(sale.id);
    const int column = index.column();

    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case IdColumn: return QStringLiteral("#%1").arg(sale.id);
        case DateColumn: return SalesHistory::localText(sale.saleDate);
        case PaymentColumn: return refunded ? QStringLiteral("REFUNDED") : sale.paymentMethod;
        case ReferenceColumn: return m_rows.at(index.row()).reference;
        case SubtotalColumn: return formatMoney(sale.subtotal);
        case TaxColumn: return formatMoney(sale.tax);
        case DiscountColumn: return formatMoney(sale.discount);
        case TotalColumn: return formatMoney(sale.total);
        }
        return {};
    case Qt::FontRole: {
        QFont font;
        if (column == ReferenceColumn)
            font.setFamily(QStringLiteral("Consolas"));
        if (column == IdColumn || column == TotalColumn || (column == DiscountColumn && sale.discount > 0))
            font.setWeight(QFont::Bold);
        return font;
    }
    case Qt::ForegroundRole: {
        const ColorScheme& c = ThemeManager::instance()->scheme();
        // Tested first, so a refunded row has the error colour in every column, even in the total
        // and discount cells.
        if (refunded)
            return QBrush(QColor(c.error));
        if (column == TotalColumn)
            return QBrush(QColor(c.success));
        if (column == DiscountColumn && sale.discount > 0)
            return QBrush(QColor(c.warning));
        return {};
    }
    case Qt::BackgroundRole:
        if (refunded)
            return QBrush(QColor(ThemeManager::instance()->scheme().errorBg));
        return {};
    default:
        return {};
    }
}

// Compares the stored values, not the formatted texts, so an amount of 900 comes before 1000. The
// result is negative, zero or positive for ascending order; orderRows() applies the direction.
int SalesHistoryModel::compare(const Row& a, const Row& b) const
{
    const Sale& x = m_history.sales().at(a.position);
    const Sale& y = m_history.sales().at(b.position);
    auto order = [](auto u, auto v) { return u < v ? -1 : (v < u ? 1 : 0); };
    switch (m_sortColumn) {
    case IdColumn: return order(x.id, y.id);
    case DateColumn: return order(x.saleDate, y.saleDate);
    case PaymentColumn: {
        // Refunded sales sort under the word their cell shows, which groups them together. Being a
        // named string, it lets u and v refer to existing strings without a copy.
        static const QString refunded = QStringLiteral("REFUNDED");
        const QString& u = m_history.isRefunded(x.id) ? refunded : x.paymentMethod;
        const QString& v = m_history.isRefunded(y.id) ? refunded : y.paymentMethod;
        return QString::compare(u, v);
    }
    case ReferenceColumn: return QString::compare(a.reference, b.reference);
    case SubtotalColumn: return order(x.subtotal, y.subtotal);
    case TaxColumn: return order(x.tax, y.tax);
    case DiscountColumn: return order(x.discount, y.discount);
    case TotalColumn: return order(x.total, y.total);
    }
    return 0;
}

void SalesHistoryModel::orderRows()
{
    // A column outside the table, such as -1 before the first header click, means load order.
    // Filtered positions normally arrive ascending, so the check usually saves the sort.
    if (m_sortColumn < 0 || m_sortColumn >= ColumnCount) {
        const auto byPosition = [](const Row& a, const Row& b) { return a.position < b.position; };
        if (!std::is_sorted(m_rows.begin(), m_rows.end(), byPosition))
            std::sort(m_rows.begin(), m_rows.end(), byPosition);
        return;
    }
    // Ties keep the load order, so equal figures stay newest first.
    std::sort(m_rows.begin(), m_rows.end(), [this](const Row& a, const Row& b) {
        const int c = compare(a, b);
        if (c != 0)
            return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
        // Positions are unique, so no two rows compare equal and the result is fixed even though
        // std::sort is not stable.
        return a.position < b.position;
    });
}

void SalesHistoryModel::sort(int column, Qt::SortOrder order)
{
    // The signal has to come before the list of persistent indexes is read, because a selection
    // model may create some in answer to it.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The view's selection and current row are persistent indexes: each is
    // moved to the new row of its own sale.
    const QModelIndexList before = persistentIndexList();
    QVector<int> positions;
    positions.reserve(before.size());
    // Rows are about to move, so each index is tied to its sale's position beforehand.
    for (const QModelIndex& i : before)
        positions << m_rows.at(i.row()).position;
    m_sortColumn = column;
    m_sortOrder = order;
    orderRows();
    // If a selected row 0 held position 4 and that position is now in row 7, its index moves to
    // row 7 in the same column. This must be done before layoutChanged, when the view picks its
    // selection up again.
    if (!before.isEmpty()) {
        QHash<int, int> rowOf;
        rowOf.reserve(m_rows.size());
        for (int r = 0; r < m_rows.size(); ++r)
            rowOf.insert(m_rows.at(r).position, r);
        QModelIndexList after;
        after.reserve(before.size());
        for (int k = 0; k < before.size(); ++k)
            after << index(rowOf.value(positions.at(k)), before.at(k).column());
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
