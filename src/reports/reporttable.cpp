/*
 * Holds a report as typed columns and raw values, turns cells into display text and serves them to
 * Qt views. Money is kept as whole hundredths and percentages as whole tenths, and the column kind
 * decides the formatting. A long report starts with some of its rows and a reader, more, that
 * supplies the rest: views pull it through canFetchMore and fetchMore, while exports use fetchAll
 * to read to the end at once.
 */
#include "reports/reporttable.h"

#include "access/moneyformat.h"
#include "data/csvwriter.h"

#include <QBrush>
#include <QColor>
#include <QFont>

// A column out of range counts as not numeric.
bool ReportTable::isNumeric(int column) const
{
    return column >= 0 && column < columns.size() && columns.at(column).kind != CellKind::Text;
}

QString ReportTable::cellText(int row, int column) const
{
    if (row < 0 || row >= rows.size() || column < 0 || column >= columns.size())
        return {};
    // A row with fewer values than columns gives an empty value, shown as blank text or as zero.
    const QVariant& v = rows.at(row).value(column);
    switch (columns.at(column).kind) {
    case CellKind::Text:
        return v.toString();
    case CellKind::Integer:
        return QString::number(v.toLongLong());
    case CellKind::Amount:
        return ReportCells::amount(v.toLongLong());
    case CellKind::Currency:
        return formatMoney(v.toLongLong());
    case CellKind::Tenths:
        return ReportCells::tenthsPercent(v.toLongLong());
    }
    return {};
}

void ReportTable::readAll()
{
    while (!complete()) {
        // Reads in large steps: 25000 remaining rows take three full-size requests.
        const QList<QVector<QVariant>> chunk = more(10000);
        // An empty chunk ends the loop even if the expected total was not reached; otherwise it
        // would never finish when rows have gone since the count.
        if (chunk.isEmpty())
            break;
        rows.append(chunk);
    }
    // Drops the reader and takes the held rows as the total, so the two agree even after an early
    // stop.
    more = nullptr;
    totalRows = rows.size();
}

QStringList ReportTable::headers() const
{
    QStringList out;
    for (const ReportColumn& c : columns)
        out << c.header;
    return out;
}

namespace ReportCells {

QString amount(Money hundredths)
{
    return Csv::money(hundredths);
}

QString tenthsPercent(qint64 tenths)
{
    // 125 becomes "12.5%" and -5 becomes "-0.5%".
    return QString::number(static_cast<double>(tenths) / 10.0, 'f', 1) + QLatin1Char('%');
}

} // namespace ReportCells

ReportTableModel::ReportTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void ReportTableModel::setTable(const ReportTable& table)
{
    beginResetModel();
    m_table = table;
    endResetModel();
}

void ReportTableModel::fetchAll()
{
    if (m_table.complete())
        return;
    // One reset covers however many chunks readAll appends; attached views drop their selection
    // with it.
    beginResetModel();
    m_table.readAll();
    endResetModel();
}

bool ReportTableModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_table.complete();
}

void ReportTableModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || m_table.complete())
        return;
    // The chunk is read before the insert is announced, because beginInsertRows needs the exact
    // number of new rows.
    const QList<QVector<QVariant>> chunk = m_table.more(500);
    if (chunk.isEmpty()) {
        m_table.more = nullptr;
        m_table.totalRows = m_table.rows.size();
        return;
    }
    // The last index is inclusive: 100 held rows and a chunk of 500 announce rows 100 to 599.
    beginInsertRows(QModelIndex(), int(m_table.rows.size()), int(m_table.rows.size() + chunk.size() - 1));
    m_table.rows.append(chunk);
    endInsertRows();
}

int ReportTableModel::rowCount(const QModelIndex& parent) const
{
    // Counts the rows held so far, not the expected total; a valid parent has no children in a
    // flat table.
    return parent.isValid() ? 0 : int(m_table.rows.size());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_table.columns.size());
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_table.rows.size() || index.column() >= m_table.columns.size())
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return m_table.cellText(row, column);
    case Qt::UserRole:
        // The raw value for code that needs the number, such as 1250 where an amount cell displays
        // 12.50.
        return m_table.rows.at(row).value(column);
    case Qt::TextAlignmentRole: {
        // An alignment set on the column wins; with none set, numbers go right and text left.
        const Qt::Alignment a = m_table.columns.at(column).alignment;
        if (a)
            return int(a | Qt::AlignVCenter);
        return int((m_table.isNumeric(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole:
        // Highlights match rows by index and the list may be shorter than the rows, so later rows
        // stay plain.
        if (row < m_table.highlights.size() && !m_table.highlights.at(row).background.isEmpty())
            return QBrush(QColor(m_table.highlights.at(row).background));
        return {};
    case Qt::FontRole:
        if (row < m_table.highlights.size() && m_table.highlights.at(row).bold) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    default:
        return {};
    }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and other roles fall back to Qt's defaults.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= m_table.columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_table.columns.at(section).header;
}
