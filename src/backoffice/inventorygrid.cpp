/*
 * Turns the stock grid's typed cells into checked values and writes them to the product tables.
 * The model keeps the stored product and the typed texts apart for each row; shown prices and
 * statuses, the pending count and the save are all worked out from that pair. saveInventoryGrid
 * walks the changed rows inside one write transaction, checks each with checkRow, hands it to a
 * RowWriter, and touches the model only once the outcome of the commit is known. Rows are named by
 * position during a save, so nothing may sort or reload the model until it returns. A refused row
 * keeps its typed cells and carries its message, while the other rows are still saved.
 */
#include "backoffice/inventorygrid.h"

#include "access/usermanager.h"
#include "app/colorscheme.h"
#include "backoffice/inventorystockwrite.h"
#include "data/boundquery.h"
#include "data/csvwriter.h"
#include "data/database.h"
#include "data/writetransaction.h"
#include "selling/inventorymanager.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace InventoryGrid {

namespace {

// Amounts in major units whose hundredths fit the money range.
constexpr double kMaxMajor = 9.0e16;

bool parseReal(const QString& text, double* out)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok); // C locale: point, no grouping
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// Basis points as the percent a user would type: 500 gives "5", 1750 gives "17.50". A negative
// rate means none is set and gives an empty text, which parseTaxPercent reads back as -1.
QString taxText(int bp)
{
    if (bp < 0)
        return QString();
    if (bp % 100 == 0)
        return QString::number(bp / 100);
    return QString::number(bp / 100.0, 'f', 2);
}

} // namespace

// The text of a stored figure, and also the yardstick for what counts as an edit: setData and
// markFailed compare typed text with it. A margin of 40 is "40.0" here, so typing "40" over it is
// kept as an edit. Changing a format changes which cells are seen as touched.
QString storedText(const Product& p, int column)
{
    switch (column) {
    case Id:
        return QString::number(p.id);
    case Name:
        return p.name;
    case Category:
        return p.category;
    case Barcode:
        return p.barcode;
    case Cost:
        return Csv::money(p.costPrice);
    case Profit:
        return QString::number(p.profitMargin, 'f', 1);
    case Price:
        return Csv::money(p.price);
    case Stock:
        return QString::number(p.stockQuantity);
    case Reorder:
        return QString::number(p.reorderLevel);
    case Status:
        return InventoryManager::getStatusText(InventoryManager::calculateStatus(p.stockQuantity, p.reorderLevel));
    case Tax:
        return taxText(p.taxRateBp);
    default:
        return QString();
    }
}

// ID, selling price and status are left out: the first belongs to the database, the other two are
// worked out from other cells.
bool isEditable(int column)
{
    return column == Name || column == Category || column == Barcode || column == Cost || column == Profit
           || column == Stock || column == Reorder || column == Tax;
}

// Refuses blank, negative and non-numeric text and leaves *cents alone then. The ceiling is tested
// before the digits are summed, which keeps the running total in moneyFromWrittenAmount within
// range.
bool parseAmount(const QString& text, Money* cents)
{
    double v = 0;
    if (!parseReal(text, &v) || v < 0 || v > kMaxMajor)
        return false;
    *cents = moneyFromWrittenAmount(text, v);
    return true;
}

// Reads the hundredths from the written digits, since a double cannot hold most decimal fractions
// exactly: 1.005 is stored slightly below itself and could round down to 1.00, while the digits
// give 100 + 0 + 0 and then one more for the 5, so 101. The double is the fallback for forms the
// digit loop does not cover.
Money moneyFromWrittenAmount(const QString& text, double major)
{
    const QString t = text.trimmed();
    qsizetype i = !t.isEmpty() && (t.at(0) == u'+' || t.at(0) == u'-') ? 1 : 0;
    const bool negative = i == 1 && t.at(0) == u'-';
    Money cents = 0;
    int digits = 0;
    for (; i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 0x80; ++i, ++digits)
        cents = cents * 10 + (t.at(i).unicode() - u'0');
    // Anything but plain digits and one point (an exponent, a number too
    // long for the hundredths to fit) is rounded from the double.
    if (digits > 16)
        return moneyFromMajor(major);
    // At most 16 digits get here, so the product stays under 10^18 and fits 64 bits.
    cents *= 100;
    if (i < t.size() && t.at(i) == u'.') {
        int place = 0;
        for (++i; i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 0x80; ++i, ++place) {
            const int d = t.at(i).unicode() - u'0';
            if (place == 0)
                cents += d * 10;
            else if (place == 1)
                cents += d;
            else if (place == 2 && d >= 5)
                ++cents;
        }
    }
    // Characters left over mean the digits were not the whole number. "1e3" stops at the e with
    // 100 hundredths, so the double 1000 is used instead.
    if (i != t.size())
        return moneyFromMajor(major);
    return negative ? -cents : cents;
}

// Zero is accepted, blank is not. The upper bound keeps absurd margins out of the price
// calculation.
bool parsePercent(const QString& text, double* percent)
{
    double v = 0;
    if (!parseReal(text, &v) || v < 0 || v > 1.0e9)
        return false;
    *percent = v;
    return true;
}

// toInt refuses blank text, "5.0" and numbers beyond the int range, so a quantity is never rounded
// or cut to fit.
bool parseWholeNumber(const QString& text, int* value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < 0)
        return false;
    *value = v;
    return true;
}

// Blank and zero are different answers: blank gives -1, the shop's default rate, and "0" gives a
// real rate of 0. "17.5%" loses its sign and gives 1750. A lone "%" is refused, because the blank
// test comes before the sign is removed.
bool parseTaxPercent(const QString& text, int* basisPoints)
{
    QString t = text.trimmed();
    if (t.isEmpty()) {
        *basisPoints = -1;
        return true;
    }
    t.remove(u'%');
    double v = 0;
    if (!parseReal(t, &v) || v < 0 || v > 100)
        return false;
    *basisPoints = int(std::llround(v * 100));
    return true;
}

} // namespace InventoryGrid

using namespace InventoryGrid;

// The typed text when the cell has one, else the stored figure. Display, checks and the save read
// cells through here, so they agree on what the user sees.
QString InventoryGridRow::text(int column) const
{
    const auto it = edits.constFind(column);
    return it != edits.cend() ? it.value() : storedText(stored, column);
}

namespace {

// The selling price and status a row shows while cells are typed: from the
// typed figures when they read, else as stored.
Money shownPrice(const InventoryGridRow& row)
{
    // With neither figure typed the stored price is shown as it is, not worked out again, so a
    // price that does not follow from its cost and margin is not altered on screen.
    if (!row.edits.contains(Cost) && !row.edits.contains(Profit))
        return row.stored.price;
    Money cost = 0;
    double margin = 0;
    if (!parseAmount(row.text(Cost), &cost) || !parsePercent(row.text(Profit), &margin))
        return row.stored.price;
    // The same function the save uses, so the price on show is a preview of the one that will be
    // written. A new row has no earlier price and passes 0, as writeNew does.
    return derivedSellingPrice(cost, margin, row.isNew ? 0 : row.stored.price);
}

// Typed stock and reorder level count only when both read as numbers. While one of them is half
// typed the status falls back to the stored pair and never mixes the two sources.
InventoryStatus shownStatus(const InventoryGridRow& row)
{
    bool qtyOk = false;
    bool reorderOk = false;
    const int qty = row.text(Stock).trimmed().toInt(&qtyOk);
    const int reorder = row.text(Reorder).trimmed().toInt(&reorderOk);
    if (qtyOk && reorderOk)
        return InventoryManager::calculateStatus(qty, reorder);
    return InventoryManager::calculateStatus(row.stored.stockQuantity, row.stored.reorderLevel);
}

// Decides the colour of an edited cell with the same parsers as checkRow, so a cell that looks
// fine here also passes there. Category and barcode may be blank: checkRow fills in the category
// and a product can go without a barcode.
bool cellValid(const InventoryGridRow& row, int column)
{
    Money cents = 0;
    double d = 0;
    int i = 0;
    const QString t = row.text(column);
    switch (column) {
    case Name:
        return !t.trimmed().isEmpty();
    case Cost:
        return parseAmount(t, &cents);
    case Profit:
        return parsePercent(t, &d);
    case Stock:
    case Reorder:
        return parseWholeNumber(t, &i);
    case Tax:
        return parseTaxPercent(t, &i);
    default:
        return true;
    }
}

// headerData picks from this list by column number, so its order and length must follow the column
// constants.
const QStringList& headers()
{
    static const QStringList h{QStringLiteral("ID"),         QStringLiteral("Product Name"),
                               QStringLiteral("Category"),   QStringLiteral("Barcode"),
                               QStringLiteral("Cost Price"), QStringLiteral("Profit %"),
                               QStringLiteral("Selling Price"), QStringLiteral("Stock Qty"),
                               QStringLiteral("Reorder Level"), QStringLiteral("Status"),
                               QStringLiteral("Tax % (blank = shop default)")};
    return h;
}

} // namespace

InventoryGridModel::InventoryGridModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// Replaces the catalogue without losing typing. Unedited rows take the new figures, while edited
// and new rows are carried over whole. The merged list is built first and swapped in between the
// reset signals.
void InventoryGridModel::setProducts(const QList<Product>& products)
{
    m_tallyStale = true;
    QHash<int, qsizetype> changed;
    QList<InventoryGridRow> newRows;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const InventoryGridRow& r = m_rows.at(i);
        if (r.isNew)
            newRows.append(r);
        else if (r.hasChanges())
            changed.insert(r.stored.id, i);
    }
    QList<InventoryGridRow> rows;
    rows.reserve(products.size() + newRows.size());
    for (const Product& p : products) {
        const auto it = changed.constFind(p.id);
        // The old row is kept with its old stored figures, not only its typed cells. If 10 were
        // loaded, 15 typed and a sale left 8, the row still remembers 10, and the save can notice
        // that the stock moved.
        if (it != changed.cend()) {
            rows.append(m_rows.at(it.value()));
            // Whatever remains in the hash after this loop is an edited product that the new list
            // does not contain.
            changed.erase(it);
        } else {
            InventoryGridRow r;
            r.stored = p;
            rows.append(std::move(r));
        }
    }
    // Edited products that left the catalogue meanwhile stay, so the save
    // can say what happened to them.
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        rows.append(m_rows.at(it.value()));
    // New rows go last, unless a chosen sort order moves them when applySort runs below.
    rows.append(newRows);

    beginResetModel();
    m_rows = std::move(rows);
    applySort();
    m_rowOfStale = true;
    endResetModel();
}

// Returns false only when the row has unsaved changes and was left as it was. True covers a
// product that is not in the grid, one that was updated and one that was removed. With
// announceInPlace false an updated row changes without a signal, so the caller has to tell the
// views.
bool InventoryGridModel::refreshProduct(const Product& product, bool announceInPlace)
{
    const int row = rowOfProduct(product.id);
    if (row < 0)
        return true;
    // New figures under typed cells would move the baseline the save compares the stock with.
    if (m_rows.at(row).hasChanges())
        return false;
    if (product.id == 0 || !product.isActive) {
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.removeAt(row);
        // The rows below have moved up by one, so the id index no longer points at them.
        m_rowOfStale = true;
        m_tallyStale = true;
        endRemoveRows();
        return true;
    }
    // The row keeps its place even if the figure it is sorted by has changed; the order is renewed
    // by the next sort or setProducts.
    m_rows[row].stored = product;
    m_rows[row].error.clear();
    m_tallyStale = true;
    if (announceInPlace)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    return true;
}

// Appends a row that exists only in the grid until it is saved, and returns its position. It is
// not sorted in, so it stays at the end where the caller can open it for typing.
int InventoryGridModel::addNewRow(const QString& placeholderBarcode)
{
    m_tallyStale = true;
    InventoryGridRow r;
    r.isNew = true;
    // Every unsaved row shares this id. Being below 1, it keeps them out of the id index, so
    // rowOfProduct cannot find them.
    r.stored.id = -1;
    r.stored.name = QStringLiteral("New Product");
    r.stored.category = QStringLiteral("Uncategorized");
    r.stored.barcode = placeholderBarcode;
    r.stored.costPrice = 0;
    r.stored.profitMargin = 40.0;
    r.stored.price = 0;
    r.stored.stockQuantity = 0;
    r.stored.reorderLevel = 20;
    // Shown as a blank tax cell, meaning the shop's default rate.
    r.stored.taxRateBp = -1;
    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(r);
    m_rowOfStale = true;
    endInsertRows();
    emit pendingChangesChanged(pendingChanges());
    return row;
}

// Takes the row out of the grid with any typing in it; the database is not touched. A position out
// of range is ignored.
void InventoryGridModel::removeRowAt(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    m_rowOfStale = true;
    m_tallyStale = true;
    endRemoveRows();
    emit pendingChangesChanged(pendingChanges());
}

int InventoryGridModel::rowOfProduct(int productId) const
{
    if (productId < 1)
        return -1;
    // Looked up for every sold line: an index by id, rebuilt after the rows
    // moved, instead of a pass over the catalogue.
    if (m_rowOfStale) {
        m_rowOf.clear();
        m_rowOf.reserve(m_rows.size());
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            if (m_rows.at(i).stored.id > 0)
                m_rowOf.insert(m_rows.at(i).stored.id, int(i));
        m_rowOfStale = false;
    }
    return m_rowOf.value(productId, -1);
}

// The reference is to the cached count, so its figures change with the next edit or save.
const InventoryGridModel::Tally& InventoryGridModel::tally() const
{
    // Asked after each change by the banner and the save: one pass over the
    // catalogue per change, not one per question.
    if (m_tallyStale) {
        m_tally = Tally();
        for (const InventoryGridRow& r : m_rows) {
            // A new row is one pending change however many of its cells were typed; a stored row
            // counts each edited cell. One new row with three typed cells and one stored row with
            // two give 1 + 2 = 3.
            m_tally.pending += r.isNew ? 1 : int(r.edits.size());
            m_tally.refused += r.error.isEmpty() ? 0 : 1;
        }
        m_tallyStale = false;
    }
    return m_tally;
}

// Reads the cells as shown, typed barcodes included, so a placeholder can be kept apart from codes
// the database does not know yet.
QSet<QString> InventoryGridModel::barcodesInGrid() const
{
    QSet<QString> out;
    for (const InventoryGridRow& r : m_rows) {
        const QString b = r.text(Barcode).trimmed();
        if (!b.isEmpty())
            out.insert(b);
    }
    return out;
}

// Takes a row out of the cached count with -1 before it changes, or puts it back with +1
// afterwards. When the count is already stale it does nothing, since the next tally() counts all
// rows anyway.
void InventoryGridModel::countInTally(const InventoryGridRow& r, int sign) const
{
    if (m_tallyStale)
        return;
    m_tally.pending += sign * (r.isNew ? 1 : int(r.edits.size()));
    m_tally.refused += sign * (r.error.isEmpty() ? 0 : 1);
}

void InventoryGridModel::markSaved(int row, const Product& stored)
{
    // The tally follows the row instead of a pass over the catalogue per save.
    InventoryGridRow& r = m_rows[row];
    // Has to come before the edits and the error are cleared, or the wrong amount would be taken
    // off. No +1 follows, because a saved row has no edits and no error and counts for nothing.
    countInTally(r, -1);
    if (r.isNew)
        m_rowOfStale = true; // a new row has its id now
    r.stored = stored;
    r.edits.clear();
    r.isNew = false;
    r.error.clear();
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// Keeps the typing of a refused row and records why it was refused. Without a refreshed product
// the stored figures stay as they are too.
void InventoryGridModel::markFailed(int row, const QString& message, const Product* refreshed)
{
    InventoryGridRow& r = m_rows[row];
    // Counted out here and in again at the end, because both the error and the number of edits can
    // change in between.
    countInTally(r, -1);
    r.error = message;
    if (refreshed && refreshed->id > 0 && !r.isNew) {
        // The stored product moved on (a sale, another window): the typed
        // cells stay, the others show what is stored now, and the next save
        // compares with that.
        const QHash<int, QString> typed = r.edits;
        r.stored = *refreshed;
        r.edits.clear();
        // A typed cell that now equals the stored figure is no longer an edit. With 10 loaded, 8
        // typed and a sale leaving 8, the edit disappears; with 15 typed it stays, and the next
        // save compares against 8.
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            if (it.value() != storedText(r.stored, it.key()))
                r.edits.insert(it.key(), it.value());
    }
    countInTally(r, +1);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// A flat table: a valid parent is a cell, and cells have no children.
int InventoryGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int InventoryGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant InventoryGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const InventoryGridRow& r = m_rows.at(index.row());
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Price and status follow the cells being typed, so they are worked out here instead of
        // being read through text().
        if (c == Price)
            return Csv::money(shownPrice(r));
        if (c == Status)
            return InventoryManager::getStatusText(shownStatus(r));
        if (c == Id && r.isNew)
            return QStringLiteral("-1");
        return r.text(c);
    case Qt::TextAlignmentRole:
        if (c == Cost || c == Profit || c == Price)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (c == Stock || c == Reorder || c == Status || c == Tax)
            return int(Qt::AlignCenter);
        return {};
    case Qt::FontRole:
        if (c == Name || c == Status) {
            QFont f;
            f.setWeight(QFont::Bold);
            return f;
        }
        return {};
    case Qt::ForegroundRole:
        if (c == Status)
            return QBrush(QColor(InventoryManager::getStatusColor(shownStatus(r))));
        return {};
    case Qt::BackgroundRole: {
        const ColorScheme& s = ThemeManager::instance()->scheme();
        // Tested before isEditable, which is false for the price and would leave it without its
        // grey background.
        if (c == Price)
            return QBrush(QColor(s.disabledBg));
        if (!isEditable(c))
            return {};
        // After a refused save the name cell and every edited cell take the error colour, even
        // those that read well, because the message concerns the whole row. Without an error only
        // the edited cells that do not read are marked.
        if (r.edits.contains(c) || (!r.error.isEmpty() && c == Name))
            return QBrush(QColor(cellValid(r, c) && r.error.isEmpty() ? s.inputBg : s.errorBg));
        if (r.isNew)
            return QBrush(QColor(s.warningBg));
        return {};
    }
    case Qt::ToolTipRole:
        // The reason for a refusal replaces the column's hint on every cell of the row.
        if (!r.error.isEmpty())
            return r.error;
        if (c == Price)
            return QStringLiteral("Auto-calculated from Cost Price + Profit %");
        if (c == Reorder)
            return QStringLiteral("Stock at or below this triggers a Low alert (0 = no alerts).");
        if (c == Tax)
            return QStringLiteral("Leave blank to use the shop's default tax rate. Enter 0 for zero-rated or "
                                  "exempt items, or a rate such as 5 or 20.");
        return {};
    default:
        return {};
    }
}

QVariant InventoryGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return headers().at(section);
    // The base class numbers the vertical header from 1, which matches the row numbers in the
    // save's messages.
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags InventoryGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isEditable(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

// Accepts any text, also one that does not read, so that half-finished input is not lost; the
// colour shows it and the save refuses it. The row's error from an earlier save is not cleared
// here.
bool InventoryGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !isEditable(index.column()))
        return false;
    InventoryGridRow& r = m_rows[index.row()];
    const QString text = value.toString();
    const int c = index.column();
    if (text == r.text(c))
        return false;
    // Typing the stored figure back takes the edit away, so the row can become unchanged again
    // without a save.
    if (text == storedText(r.stored, c))
        r.edits.remove(c);
    else
        r.edits.insert(c, text);
    m_tallyStale = true;
    // The whole row is announced, since price, status and colours depend on other cells than the
    // one typed. The row is not sorted again and stays under the cursor.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    emit pendingChangesChanged(pendingChanges());
    return true;
}

QVariant InventoryGridModel::sortKey(const InventoryGridRow& r, int column) const
{
    switch (column) {
    case Id:
        return r.stored.id;
    case Cost:
    case Profit:
    case Stock:
    case Reorder:
        return r.text(column).trimmed().toDouble();
    case Price:
        return double(shownPrice(r));
    case Tax:
        return r.text(column).trimmed().remove(u'%').toDouble();
    default:
        return r.text(column);
    }
}

// Reorders the rows without telling anyone. Callers wrap it in a model reset and mark the id index
// stale.
void InventoryGridModel::applySort()
{
    if (m_sortColumn < 0 || m_sortColumn >= ColumnCount)
        return;
    const int c = m_sortColumn;
    const bool asc = m_sortOrder == Qt::AscendingOrder;
    const bool numeric = c == Id || c == Cost || c == Profit || c == Price || c == Stock || c == Reorder || c == Tax;
    // The stable sort leaves rows with equal keys in their earlier order, so sorting by name and
    // then by category keeps the names in order within each category.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const InventoryGridRow& a, const InventoryGridRow& b) {
        if (numeric) {
            const double x = sortKey(a, c).toDouble();
            const double y = sortKey(b, c).toDouble();
            // Descending swaps the operands instead of negating the test: equal keys must compare
            // as false both ways, or the sort's ordering rule is broken.
            return asc ? x < y : y < x;
        }
        const int cmp = QString::compare(a.text(c), b.text(c), Qt::CaseInsensitive);
        return asc ? cmp < 0 : cmp > 0;
    });
}

// The choice is remembered so that setProducts can apply it to a new list. A negative column drops
// it and leaves the rows as they stand.
void InventoryGridModel::sort(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    if (column < 0)
        return;
    beginResetModel();
    applySort();
    m_rowOfStale = true;
    endResetModel();
}

// TEMP and eight digits with leading zeros, so 4217 gives TEMP00004217. Draws again until the code
// is neither in the grid nor found in the database; without a repository only the grid is checked.
QString generatePlaceholderBarcode(ProductRepository* products, const QSet<QString>& inGrid)
{
    for (;;) {
        const QString code =
            QStringLiteral("TEMP%1").arg(QRandomGenerator::global()->bounded(100000000u), 8, 10, QLatin1Char('0'));
        if (!inGrid.contains(code) && (!products || products->getProductByBarcode(code).id == 0))
            return code;
    }
}

QString saveSuccessText(int saved)
{
    return QStringLiteral("Successfully saved %1 product%2!").arg(saved).arg(saved >= 2 ? QStringLiteral("s") : QString());
}

namespace {

// What one grid row will write, read and checked from its cells.
struct RowValues
{
    QString name;
    QString category;
    QString barcode;
    Money cost = 0;
    double margin = 0;
    int quantity = 0;
    int reorder = 0;
    int taxBp = -1;
};

// Reads every cell, not only the typed ones, and returns the first complaint or an empty text. The
// values in v are complete only when the text is empty. n is the row number shown to the user,
// counted from 1.
QString checkRow(const InventoryGridRow& r, int n, RowValues* v)
{
    v->name = r.text(Name).trimmed();
    v->category = r.text(Category).trimmed();
    v->barcode = r.text(Barcode).trimmed();
    if (v->name.isEmpty())
        return QStringLiteral("Row %1: Product name required").arg(n);
    if (!parseAmount(r.text(Cost), &v->cost))
        return QStringLiteral("Row %1: Invalid cost price").arg(n);
    if (!parsePercent(r.text(Profit), &v->margin))
        return QStringLiteral("Row %1: Invalid profit margin").arg(n);
    if (!parseWholeNumber(r.text(Stock), &v->quantity))
        return QStringLiteral("Row %1: Invalid quantity").arg(n);
    if (!parseWholeNumber(r.text(Reorder), &v->reorder))
        return QStringLiteral("Row %1: Invalid reorder level").arg(n);
    if (!parseTaxPercent(r.text(Tax), &v->taxBp))
        return QStringLiteral("Row %1: Invalid tax %").arg(n);
    if (v->category.isEmpty())
        v->category = QStringLiteral("Uncategorized");
    return QString();
}

// Names both products as the grid shows them: the row by its name, the
// holder by its own (its id and the row's position are not on screen).
QString barcodeClash(ProductRepository* repo, const RowValues& v, int selfId)
{
    // Products without a barcode do not clash with each other.
    if (v.barcode.isEmpty())
        return QString();
    const Product holder = repo->getProductByBarcode(v.barcode);
    // A deleted product's barcode is free to use again.
    if (holder.id > 0 && holder.id != selfId && holder.isActive)
        return QStringLiteral("%1: barcode %2 is already %3").arg(v.name, v.barcode, holder.name);
    return QString();
}

// "<name> #<id>: <old> -> <new>", a line of the activity log.
QString stockLogLine(const QString& name, int id, int oldQty, int newQty)
{
    return QStringLiteral("%1 #%2: %3 -> %4")
        .arg(name, QString::number(id), QString::number(oldQty), QString::number(newQty));
}

// A negative rate is bound as a typed null and stored as NULL; productAt turns NULL back into -1.
// Binding -1 itself would put a false rate in the table.
QVariant rateValue(int bp)
{
    return bp < 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(bp);
}

// Writes one row at a time within the transaction that saveInventoryGrid has opened. The
// permissions are read once, so all rows of a save are judged alike, and the stock log lines are
// gathered here until the rows are done.
struct RowWriter
{
    Database& database;
    PreparedStatements statements;
    QString user;
    bool mayEdit;
    bool mayAdd;
    bool mayAdjust;
    int stockChanges = 0;
    QStringList stockLog;

    QString dbError(int n, const QString& error) const
    {
        return QStringLiteral("Row %1: Database error: %2").arg(n).arg(error);
    }

    // A category that is already there is ignored and counts as success. *error is set only on
    // failure.
    bool ensureCategory(const QString& name, QString* error)
    {
        bool ok = false;
        QSqlQuery& q = statements.run(QStringLiteral("INSERT OR IGNORE INTO categories (name) VALUES (?)"), {name}, &ok);
        if (!ok)
            *error = q.lastError().databaseText();
        return ok;
    }

    // productAt reads these columns by position, so a change of order here must be made there too.
    static QString productColumns()
    {
        return QStringLiteral("id, name, category, price, cost_price, profit_margin, stock_quantity, reorder_level, "
                              "barcode, is_active, tax_rate_bp");
    }

    // The product as stored now; id 0 when it is gone.
    Product readNow(int id)
    {
        bool ok = false;
        QSqlQuery& q = statements.run(QStringLiteral("SELECT %1 FROM products WHERE id = ?").arg(productColumns()),
                                      {id}, &ok);
        return ok ? productFrom(q) : Product();
    }

    // The product of the query's next row; id 0 when there is none.
    static Product productFrom(QSqlQuery& q)
    {
        Product p;
        if (q.next())
            p = productAt(q);
        // The query belongs to the statements object and outlives this call. Finishing it ends the
        // read, so the statement can be run again.
        q.finish();
        return p;
    }

    // The product of the query's current row, selected as productColumns().
    static Product productAt(const QSqlQuery& q)
    {
        Product p;
        p.id = q.value(0).toInt();
        p.name = q.value(1).toString();
        p.category = q.value(2).toString();
        p.price = q.value(3).toLongLong();
        p.costPrice = q.value(4).toLongLong();
        p.profitMargin = q.value(5).toDouble();
        p.stockQuantity = q.value(6).toInt();
        p.reorderLevel = q.value(7).toInt();
        p.barcode = q.value(8).toString();
        p.isActive = q.value(9).toBool();
        p.taxRateBp = q.value(10).isNull() ? -1 : q.value(10).toInt();
        return p;
    }

    // The saved products as stored now (a sale or another window may have
    // moved cells the grid did not write), read in a few statements instead
    // of one per row; a product that cannot be read is left out.
    static QHash<int, Product> readStored(QSqlDatabase db, const QList<int>& ids)
    {
        QHash<int, Product> out;
        out.reserve(ids.size());
        // Keeps each id list short: 1200 ids are read as 500, 500 and 200. The ids are integers,
        // so they can be joined straight into the statement.
        constexpr qsizetype kChunk = 500;
        for (qsizetype from = 0; from < ids.size(); from += kChunk) {
            QStringList list;
            for (const int id : ids.mid(from, kChunk))
                list << QString::number(id);
            QSqlQuery q(db);
            q.setForwardOnly(true);
            // A part that fails is skipped and its ids are missing from the result. The commit has
            // already happened, so the caller falls back on its own copy of what it wrote.
            if (!q.exec(QStringLiteral("SELECT %1 FROM products WHERE id IN (%2)")
                            .arg(productColumns(), list.join(u','))))
                continue;
            while (q.next()) {
                const Product p = productAt(q);
                out.insert(p.id, p);
            }
        }
        return out;
    }

    // Returns the message of a refused row, empty when written; `written`
    // receives the product as it is stored afterwards.
    QString writeStored(const InventoryGridRow& r, int n, const RowValues& v, Product* written)
    {
        const bool stockTyped = r.edits.contains(Stock);
        // Whether anything besides the stock was typed: stock alone gives 1 > 1, false; stock and
        // name give 2 > 1, true. Someone who may only adjust stock can therefore still save a pure
        // stock edit.
        const bool otherTyped = r.edits.size() > (stockTyped ? 1 : 0);
        if (otherTyped && !mayEdit)
            return QStringLiteral("Row %1: You do not have permission to edit products").arg(n);
        if (stockTyped && !mayAdjust)
            return QStringLiteral("Row %1: Changing the stock needs the Adjust Stock permission").arg(n);

        // Typed prices and stock are compared with the stored figures; other
        // cells are written straight over the product, which the save reads
        // back for every saved row at once after the commit.
        const bool needsStored = stockTyped || r.edits.contains(Cost) || r.edits.contains(Profit);
        // Starts as the product before the save and takes over each typed value below, so that it
        // ends as the product just written.
        Product now = needsStored ? readNow(r.stored.id) : r.stored;
        const QString gone = QStringLiteral("Row %1: product #%2 no longer exists").arg(QString::number(n), QString::number(r.stored.id));
        if (now.id != r.stored.id || !now.isActive)
            return gone;
        if (r.edits.contains(Barcode)) {
            // An active holder refuses the row first, so releaseBarcodeOfDeleted is not reached
            // while another live product has the barcode.
            const QString clash = barcodeClash(database.products(), v, r.stored.id);
            if (!clash.isEmpty())
                return clash;
            if (!database.products()->releaseBarcodeOfDeleted(v.barcode))
                return dbError(n, database.products()->getLastError());
        }

        // The two lists grow together: each "column = ?" needs its value at the same place. Only
        // fixed column names enter the statement text; typed values are bound.
        QStringList sets;
        QVariantList values;
        QString error;
        if (r.edits.contains(Name)) {
            sets << QStringLiteral("name = ?");
            values << v.name;
            now.name = v.name;
        }
        if (r.edits.contains(Category)) {
            // The category is added before the product refers to it. This is a second statement,
            // which is why a row with a typed category gets a savepoint.
            if (!ensureCategory(v.category, &error))
                return dbError(n, error);
            sets << QStringLiteral("category = ?");
            values << v.category;
            now.category = v.category;
        }
        if (r.edits.contains(Barcode)) {
            sets << QStringLiteral("barcode = ?");
            values << textOrNull(v.barcode);
            now.barcode = v.barcode;
        }
        if (r.edits.contains(Cost) || r.edits.contains(Profit)) {
            // Each typed figure over the stored other one.
            const Money cost = r.edits.contains(Cost) ? v.cost : now.costPrice;
            const double margin = r.edits.contains(Profit) ? v.margin : now.profitMargin;
            // Cost, margin and price are written together even if only one figure was typed, so
            // the stored price follows from the stored pair. A typed cost uses the margin as it is
            // in the database now, not as the grid loaded it.
            const Money price = derivedSellingPrice(cost, margin, now.price);
            sets << QStringLiteral("cost_price = ?") << QStringLiteral("profit_margin = ?")
                 << QStringLiteral("price = ?");
            values << cost << margin << price;
            now.costPrice = cost;
            now.profitMargin = margin;
            now.price = price;
        }
        if (r.edits.contains(Reorder)) {
            sets << QStringLiteral("reorder_level = ?");
            values << v.reorder;
            now.reorderLevel = v.reorder;
        }
        if (r.edits.contains(Tax)) {
            sets << QStringLiteral("tax_rate_bp = ?");
            values << rateValue(v.taxBp);
            now.taxRateBp = v.taxBp;
        }
        if (!sets.isEmpty()) {
            // The id goes last, matching the final placeholder in the WHERE clause.
            values << r.stored.id;
            bool ok = false;
            QSqlQuery& q = statements.run(
                QStringLiteral("UPDATE products SET %1 WHERE id = ? AND is_active = 1").arg(sets.join(u", ")), values,
                &ok);
            if (!ok)
                return dbError(n, q.lastError().databaseText());
            // Nothing updated means the product was deleted since the grid loaded it. For rows
            // that were not read again above, this is where that is found out.
            if (q.numRowsAffected() < 1)
                return gone;
        }
        if (stockTyped) {
            int stored = 0;
            // Passes the stock the grid loaded as well as the typed one, so that a sale in between
            // is not overwritten. With 10 loaded, 15 typed and 8 stored, the row is refused with a
            // message naming all three. markFailed then makes 8 the new baseline, and saving again
            // accepts the 15.
            if (!writeStockChange(statements, r.stored.id, now.name, r.stored.stockQuantity, v.quantity,
                                  QStringLiteral("Inventory grid edit"), user, &stored, &error)) {
                if (stored != r.stored.stockQuantity)
                    return QStringLiteral("Row %1: the stock of '%2' changed from %3 to %4 since it was loaded "
                                          "(a sale or a stock count); your %5 was kept: check it and save again")
                        .arg(QString::number(n), now.name, QString::number(r.stored.stockQuantity),
                             QString::number(stored), QString::number(v.quantity));
                return dbError(n, error);
            }
            ++stockChanges;
            stockLog << stockLogLine(now.name, r.stored.id, r.stored.stockQuantity, v.quantity);
            now.stockQuantity = v.quantity;
        }
        *written = now;
        return QString();
    }

    // Adds the product with its opening stock. A quantity other than 0 counts as a stock change
    // and needs that permission as well as the one for adding.
    QString writeNew(int n, const RowValues& v, Product* written)
    {
        if (!mayAdd)
            return QStringLiteral("Row %1: You do not have permission to add products").arg(n);
        if (v.quantity != 0 && !mayAdjust)
            return QStringLiteral("Row %1: Changing the stock needs the Adjust Stock permission").arg(n);
        ProductRepository* repo = database.products();
        const QString clash = barcodeClash(repo, v, 0);
        if (!clash.isEmpty())
            return clash;
        if (!repo->releaseBarcodeOfDeleted(v.barcode))
            return dbError(n, repo->getLastError());
        QString error;
        if (!ensureCategory(v.category, &error))
            return dbError(n, error);
        const Money price = derivedSellingPrice(v.cost, v.margin, 0);
        bool ok = false;
        QSqlQuery& q = statements.run(QStringLiteral("INSERT INTO products (name, category, cost_price, profit_margin, "
                                                     "price, stock_quantity, reorder_level, barcode, tax_rate_bp) "
                                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                      {v.name, v.category, v.cost, v.margin, price, v.quantity, v.reorder,
                                       textOrNull(v.barcode), rateValue(v.taxBp)},
                                      &ok);
        if (!ok) {
            // The insert can fail because of the barcode; asking once more gives a message that
            // names the holder instead of the database's own text.
            const QString clashNow = barcodeClash(repo, v, 0);
            return clashNow.isEmpty() ? dbError(n, q.lastError().databaseText()) : clashNow;
        }
        // Read at once: the stock entry below runs further statements on the same connection,
        // after which the last inserted id could be another row's.
        const int id = q.lastInsertId().toInt();
        // An opening stock of 0 changes nothing and gets neither a stock entry nor a log line.
        if (v.quantity != 0) {
            if (!logOpeningStock(statements, id, v.name, v.quantity, QStringLiteral("Opening stock"), user, &error))
                return dbError(n, error);
            ++stockChanges;
            stockLog << stockLogLine(v.name, id, 0, v.quantity);
        }
        Product p;
        p.id = id;
        p.name = v.name;
        p.category = v.category;
        p.barcode = v.barcode;
        p.costPrice = v.cost;
        p.profitMargin = v.margin;
        p.price = price;
        p.stockQuantity = v.quantity;
        p.reorderLevel = v.reorder;
        p.taxRateBp = v.taxBp;
        *written = p;
        return QString();
    }
};

} // namespace

// Saves all changed rows it can and reports the rest. When fatal is set nothing was stored;
// otherwise saved and failed together make up the changed rows, with one message for each failed
// one.
InventorySaveOutcome saveInventoryGrid(Database& database, InventoryGridModel& model)
{
    InventorySaveOutcome out;
    UserManager* users = UserManager::instance();
    QSqlDatabase db = database.connection();
    RowWriter writer{database,
                     PreparedStatements(db),
                     users->getCurrentUsername(),
                     users->hasPermission(Permission::EditProducts),
                     users->hasPermission(Permission::AddProducts),
                     users->hasPermission(Permission::AdjustStock)};

    // The outcome of a row, held back until the commit: telling the model earlier would show rows
    // as saved that a failed commit then takes back.
    struct Done
    {
        int row;
        Product written;
        QString message;
    };
    QList<Done> done;
    // Rows are compared with what is stored and then written: both under the
    // write lock, so another till's write cannot come between.
    QString beginError;
    if (!beginWriteTransaction(db, &beginError)) {
        out.fatal = QStringLiteral("The changes could not be saved: %1").arg(beginError);
        return out;
    }
    for (int row = 0; row < model.rowCount(); ++row) {
        const InventoryGridRow& r = model.rowAt(row);
        // Skipped before any check, so a stored product with odd figures that nobody touched does
        // not hold up the save.
        if (!r.hasChanges())
            continue;
        const int n = row + 1;
        RowValues v;
        Product written;
        QString message = checkRow(r, n, &v);
        // A row written by one UPDATE needs no savepoint: a statement that
        // fails leaves nothing behind by itself.
        const bool oneStatement = !r.isNew && !r.edits.contains(Stock) && !r.edits.contains(Category)
                                  && !r.edits.contains(Barcode);
        if (message.isEmpty() && oneStatement) {
            message = writer.writeStored(r, n, v, &written);
        } else if (message.isEmpty()) {
            // Rows that may need several statements are undone on their own. A new category or a
            // renamed product must not stay behind when the stock change of the same row is
            // refused.
            RowSavepoint savepoint(writer.statements);
            if (!savepoint.isOpen())
                message = writer.dbError(n, db.lastError().text());
            else if (r.isNew)
                message = writer.writeNew(n, v, &written);
            else
                message = writer.writeStored(r, n, v, &written);
            // Only a row without a message is released, and a release that fails turns the row
            // into a failed one.
            if (message.isEmpty() && !savepoint.release())
                message = writer.dbError(n, db.lastError().text());
        }
        done.append({row, written, message});
    }
    // The activity log goes with the writes it describes: in their
    // transaction, not as a commit of its own.
    const auto writtenRows =
        std::count_if(done.cbegin(), done.cend(), [](const Done& d) { return d.message.isEmpty(); });
    if (writtenRows > 0)
        users->logUserAction(QStringLiteral("Inventory Saved"),
                             QStringLiteral("Saved %1 products from the stock grid").arg(writtenRows));
    for (const QString& line : std::as_const(writer.stockLog))
        users->logUserAction(QStringLiteral("Stock Adjusted"), line);
    // A failed commit takes back every row, so all of them are marked with the same message, also
    // those that had been refused for a reason of their own. No product is passed on, and the
    // typed cells stay for another try.
    if (!db.commit()) {
        out.fatal = QStringLiteral("The changes could not be saved: %1").arg(db.lastError().text());
        db.rollback();
        for (const Done& d : done)
            model.markFailed(d.row, out.fatal, nullptr);
        out.failed = int(done.size());
        return out;
    }
    QList<int> savedIds;
    for (const Done& d : done)
        if (d.message.isEmpty())
            savedIds << d.written.id;
    const QHash<int, Product> stored = RowWriter::readStored(db, savedIds);
    ProductRepository* repo = database.products();
    for (const Done& d : done) {
        if (d.message.isEmpty()) {
            // The copy read after the commit is preferred; the one put together while writing
            // stands in when that read left the product out.
            model.markSaved(d.row, stored.value(d.written.id, d.written));
            ++out.saved;
        } else {
            const int id = model.rowAt(d.row).isNew ? 0 : model.rowAt(d.row).stored.id;
            const Product now = id > 0 ? repo->getProductById(id) : Product();
            // Only a product that is still active gives the row new figures. For a new or deleted
            // one the row keeps what it had, typing included.
            model.markFailed(d.row, d.message, now.id > 0 && now.isActive ? &now : nullptr);
            out.messages << d.message;
            ++out.failed;
        }
    }
    out.stockChanges = writer.stockChanges;
    // Sent once for the whole save, since markSaved and markFailed announce their rows but not the
    // pending count.
    emit model.pendingChangesChanged(model.pendingChanges());
    return out;
}
