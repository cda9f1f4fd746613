#pragma once

#include "data/money.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

// How a column's cells are kept and shown.
enum class CellKind {
    Text,      // a QString
    Integer,   // a qint64, shown in plain decimal
    Amount,    // hundredths, shown as a plain two-decimal number ("9.95")
    Currency,  // hundredths, shown with the shop's money format
    Tenths,    // tenths of a percent, shown "12.5%"
};

struct ReportColumn
{
    QString header;
    CellKind kind = CellKind::Text;
    Qt::Alignment alignment = {}; // empty: left for text, right for numbers
};

// A highlighted row: the background colour ("#rrggbb") and whether bold.
struct RowHighlight
{
    QString background;
    bool bold = false;
};

// One report as a table: its columns, rows of raw values (QString for text
// columns, qint64 for the others) and the one-line banner above it.
struct ReportTable
{
    QString title;
    QString banner;
    QList<ReportColumn> columns;
    QList<QVector<QVariant>> rows;
    QList<RowHighlight> highlights; // empty, or one per row
    // A long listing holds its first rows; `more` reads up to n further rows
    // in order (an empty list at the end). Null when `rows` holds them all.
    std::function<QList<QVector<QVariant>>(int n)> more;
    qint64 totalRows = -1; // -1: rows holds every row

    bool complete() const { return !more || (totalRows >= 0 && rows.size() >= totalRows); }
    // Reads every remaining row.
    void readAll();

    bool isNumeric(int column) const;
    // The text a person reads in a cell.
    QString cellText(int row, int column) const;
    QStringList headers() const;
};

namespace ReportCells {
QString amount(Money hundredths);       // "-0.05"
QString tenthsPercent(qint64 tenths);   // "12.5%"
}

// Shows a ReportTable. DisplayRole gives the cell's text, Qt::UserRole its
// raw value (numbers stay numbers, so a proxy sorts them as numbers).
class ReportTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ReportTableModel(QObject* parent = nullptr);

    void setTable(const ReportTable& table);
    const ReportTable& table() const { return m_table; }

    // Reads the rest of a long listing (before an export).
    void fetchAll();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ReportTable m_table;
};
