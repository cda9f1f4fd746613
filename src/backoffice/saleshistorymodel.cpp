#include "backoffice/saleshistorymodel.h"

#include "access/moneyformat.h"
#include "app/colorscheme.h"
#include "backoffice/saleshistory.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <algorithm>

SalesHistoryModel::SalesHistoryModel(const SalesHistory& history, QObject* parent)
    : QAbstractTableModel(parent)
    , m_history(history)
{
}

void SalesHistoryModel::setRows(const QVector<int>& shown)
{
    beginResetModel();
    m_rows = shown;
    m_references.resize(m_rows.size());
    for (int r = 0; r < m_rows.size(); ++r)
        m_references[r] = m_history.referenceText(m_history.sales().at(m_rows.at(r)).id);
    endResetModel();
}

int SalesHistoryModel::saleIdAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return -1;
    return m_history.sales().at(m_rows.at(row)).id;
}

int SalesHistoryModel::rowOfSale(int saleId) const
{
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_history.sales().at(m_rows.at(r)).id == saleId)
            return r;
    }
    return -1;
}

void SalesHistoryModel::saleChanged(int saleId)
{
    const int row = rowOfSale(saleId);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int SalesHistoryModel::rowCount(const QModelIndex& parent) const
{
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
    static const char* const headers[] = {"Sale ID", "Date & Time", "Payment", "Reference",
                                          "Subtotal", "Tax", "Discount", "Total"};
    return section >= 0 && section < ColumnCount ? tr(headers[section]) : QVariant();
}

QVariant SalesHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Sale& sale = m_history.sales().at(m_rows.at(index.row()));
    const bool refunded = m_history.isRefunded(sale.id);
    const int column = index.column();

    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case IdColumn: return QStringLiteral("#%1").arg(sale.id);
        case DateColumn: return SalesHistory::localText(sale.saleDate);
        case PaymentColumn: return refunded ? QStringLiteral("REFUNDED") : sale.paymentMethod;
        case ReferenceColumn: return m_references.at(index.row());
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

void SalesHistoryModel::sort(int column, Qt::SortOrder order)
{
    const QList<Sale>& sales = m_history.sales();
    auto key = [&](int pos) -> QVariant {
        const Sale& s = sales.at(pos);
        switch (column) {
        case IdColumn: return s.id;
        case DateColumn: return s.saleDate;
        case PaymentColumn:
            return m_history.isRefunded(s.id) ? QStringLiteral("REFUNDED") : s.paymentMethod;
        case ReferenceColumn: return m_history.referenceText(s.id);
        case SubtotalColumn: return s.subtotal;
        case TaxColumn: return s.tax;
        case DiscountColumn: return s.discount;
        case TotalColumn: return s.total;
        }
        return {};
    };
    emit layoutAboutToBeChanged();
    QVector<int> rows = m_rows;
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const QVariant ka = key(a), kb = key(b);
        const QPartialOrdering c = QVariant::compare(ka, kb);
        return order == Qt::AscendingOrder ? c == QPartialOrdering::Less : c == QPartialOrdering::Greater;
    });
    m_rows = rows;
    m_references.resize(m_rows.size());
    for (int r = 0; r < m_rows.size(); ++r)
        m_references[r] = m_history.referenceText(sales.at(m_rows.at(r)).id);
    emit layoutChanged();
}
