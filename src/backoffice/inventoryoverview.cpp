/*
 * Presents a product list as a read-only table that can be searched, filtered by stock status and
 * sorted. m_products, m_status and m_haystack run in parallel by catalogue position, and m_visible
 * lists the positions on view, so a table row is an index into m_visible and not into m_products.
 * New products, search text or a filter lead to refilter, which rebuilds m_visible and the counts
 * and ends in applySort. Neither of these signals the views, so their callers wrap them in a model
 * reset. refreshProduct can avoid that rebuild for a single product.
 */
#include "backoffice/inventoryoverview.h"

#include "access/moneyformat.h"
#include "app/colorscheme.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <algorithm>

InventoryOverviewModel::InventoryOverviewModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

QStringList InventoryOverviewModel::filterTexts()
{
    return {QStringLiteral("All Items"), QStringLiteral("Healthy Stock"), QStringLiteral("Low Stock"),
            QStringLiteral("Critical Stock"), QStringLiteral("Out of Stock")};
}

// Status and lowered search text are worked out once per load, so searching, filtering and
// painting only read them. They must be filled before refilter runs, since it decides from them
// which positions are visible.
void InventoryOverviewModel::setProducts(const QList<Product>& products)
{
    beginResetModel();
    m_products = products;
    m_status.resize(m_products.size());
    m_haystack.resize(m_products.size());
    m_positionOf.clear();
    m_positionOf.reserve(m_products.size());
    for (qsizetype i = 0; i < m_products.size(); ++i) {
        const Product& p = m_products.at(i);
        m_positionOf.insert(p.id, i);
        m_status[i] = InventoryManager::calculateStatus(p.stockQuantity, p.reorderLevel);
        // The separator cannot be typed, so no match spans two fields.
        m_haystack[i] = (p.name + QChar(1) + p.category + QChar(1) + p.barcode).toLower();
    }
    refilter();
    endResetModel();
}

// Must apply the same test as the loop in refilter, or refreshProduct would misjudge whether a row
// stays on view. A filter other than AllItems passes the status numbered one below it: filter 3
// passes status 2.
bool InventoryOverviewModel::passes(qsizetype i) const
{
    if (!m_search.isEmpty() && !m_haystack.at(i).contains(m_search))
        return false;
    return m_filter == AllItems || int(m_status.at(i)) == m_filter - 1;
}

// Adds or takes away one visible row's share of the counts. The total is left alone, as it covers
// the whole catalogue whatever is on view.
void InventoryOverviewModel::count(InventoryStatus status, int delta)
{
    m_counts.shown += delta;
    if (status == InventoryStatus::LowStock)
        m_counts.low += delta;
    else if (status == InventoryStatus::Critical)
        m_counts.critical += delta;
    else if (status == InventoryStatus::OutOfStock)
        m_counts.out += delta;
}

// Returns the table row when a visible product was updated in place. Returns -1 when nothing on
// view changed or when the whole model was reset, after which earlier row numbers no longer hold.
int InventoryOverviewModel::refreshProduct(int productId, const Product& product, bool announceInPlace)
{
    // A sale changes one product: brought up to date in place while it keeps
    // its place on view, so a sold line costs no pass over the catalogue.
    const qsizetype i = m_positionOf.value(productId, -1);
    // With a sort column set, a new price or name could move the row, so that case takes the full
    // path.
    if (i >= 0 && product.id == productId && product.isActive && m_sortColumn < 0) {
        const bool wasShown = passes(i);
        const InventoryStatus before = m_status.at(i);
        const Product old = m_products.at(i);
        m_products[i] = product;
        m_status[i] = InventoryManager::calculateStatus(product.stockQuantity, product.reorderLevel);
        m_haystack[i] = (product.name + QChar(1) + product.category + QChar(1) + product.barcode).toLower();
        // Only an unchanged visibility can be handled in place. Under a low stock filter, a
        // restocked product leaves the view, which shifts the rows below it and so needs the
        // rebuild.
        if (passes(i) == wasShown) {
            if (wasShown) {
                // The old status must be the one taken out: a shown product going from healthy to
                // low leaves shown as it was and raises low by one.
                count(before, -1);
                count(m_status.at(i), +1);
                // The binary search relies on m_visible being ascending, the order in which
                // refilter fills it. With positions 0, 3 and 7 visible, product position 3 is
                // found at row 1.
                const auto at = std::lower_bound(m_visible.cbegin(), m_visible.cend(), int(i));
                const int row = int(at - m_visible.cbegin());
                if (announceInPlace)
                    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
                return row;
            }
            return -1;
        }
        m_products[i] = old; // the full path below redoes it
    }
    QList<Product> products = m_products;
    const auto it = std::find_if(products.begin(), products.end(),
                                 [productId](const Product& p) { return p.id == productId; });
    // An inactive product, or one whose id differs from the one asked for, counts as gone: it is
    // erased if listed and ignored if not.
    const bool keep = product.id == productId && product.isActive;
    if (it == products.end()) {
        if (!keep)
            return -1;
        products.append(product);
    } else if (keep) {
        *it = product;
    } else {
        products.erase(it);
    }
    setProducts(products);
    return -1;
}

void InventoryOverviewModel::setSearchText(const QString& text)
{
    // Lowered like m_haystack, which makes the match case-insensitive. Text differing only in case
    // returns early and spares the views a reset, which would drop their selection.
    const QString lowered = text.toLower();
    if (lowered == m_search)
        return;
    beginResetModel();
    m_search = lowered;
    refilter();
    endResetModel();
}

void InventoryOverviewModel::setFilter(int filter)
{
    if (filter == m_filter)
        return;
    beginResetModel();
    m_filter = filter;
    refilter();
    endResetModel();
}

// Apart from the total, the counts cover only rows passing both search and filter, so under a low
// stock filter critical and out are 0.
void InventoryOverviewModel::refilter()
{
    m_visible.clear();
    m_counts = Counts();
    m_counts.total = int(m_products.size());
    const bool searching = !m_search.isEmpty();
    for (qsizetype i = 0; i < m_products.size(); ++i) {
        if (searching && !m_haystack.at(i).contains(m_search))
            continue;
        const InventoryStatus s = m_status.at(i);
        if (m_filter != AllItems && int(s) != m_filter - 1)
            continue;
        m_visible.append(int(i));
        ++m_counts.shown;
        if (s == InventoryStatus::LowStock)
            ++m_counts.low;
        else if (s == InventoryStatus::Critical)
            ++m_counts.critical;
        else if (s == InventoryStatus::OutOfStock)
            ++m_counts.out;
    }
    applySort();
}

// Reorders only the positions in m_visible. The products stay where they are, so m_positionOf,
// m_status and m_haystack remain valid.
void InventoryOverviewModel::applySort()
{
    if (m_sortColumn < 0 || m_sortColumn >= ColumnCount)
        return;
    const int c = m_sortColumn;
    const bool asc = m_sortOrder == Qt::AscendingOrder;
    auto less = [&](int a, int b) {
        const Product& x = m_products.at(a);
        const Product& y = m_products.at(b);
        switch (c) {
        case Id:
            return x.id < y.id;
        case Price:
            return x.price < y.price;
        case Stock:
            return x.stockQuantity < y.stockQuantity;
        case Status:
            return int(m_status.at(a)) < int(m_status.at(b));
        case Category:
            return QString::compare(x.category, y.category, Qt::CaseInsensitive) < 0;
        case Barcode:
            return QString::compare(x.barcode, y.barcode, Qt::CaseInsensitive) < 0;
        default:
            return QString::compare(x.name, y.name, Qt::CaseInsensitive) < 0;
        }
    };
    // Descending swaps the arguments rather than negating the result, because a negated "less"
    // would call equal items smaller than each other, which std::stable_sort does not allow. Ties
    // keep their previous order in both directions: sorting by price and then by category leaves
    // each category in price order.
    std::stable_sort(m_visible.begin(), m_visible.end(),
                     [&](int a, int b) { return asc ? less(a, b) : less(b, a); });
}

// The column and order are remembered so that a later refilter sorts the same way. The set of
// visible rows does not change here, so no refilter is needed.
void InventoryOverviewModel::sort(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    if (column < 0)
        return;
    beginResetModel();
    applySort();
    endResetModel();
}

int InventoryOverviewModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_visible.size());
}

int InventoryOverviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant InventoryOverviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    // Turns the table row into a catalogue position; the product and its status are both looked up
    // by that position.
    const int i = m_visible.at(index.row());
    const Product& p = m_products.at(i);
    const InventoryStatus s = m_status.at(i);
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (c) {
        case Id:
            return QString::number(p.id);
        case Name:
            return p.name;
        case Category:
            return p.category;
        case Barcode:
            return p.barcode;
        case Price:
            return formatMoney(p.price);
        case Stock:
            return QString::number(p.stockQuantity);
        case Status:
            return InventoryManager::getStatusText(s);
        }
        return {};
    // Raw numbers for callers that calculate or compare, where the display role gives formatted
    // text.
    case Qt::UserRole:
        if (c == Price)
            return qint64(p.price);
        if (c == Stock)
            return p.stockQuantity;
        if (c == Id)
            return p.id;
        return {};
    case Qt::TextAlignmentRole:
        if (c == Price)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (c == Stock || c == Status)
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
            return QBrush(QColor(InventoryManager::getStatusColor(s)));
        return {};
    case Qt::BackgroundRole:
        // Healthy stock gets no brush and keeps the view's own background; critical and out of
        // stock share the error colour.
        if (c == Stock) {
            const ColorScheme& scheme = ThemeManager::instance()->scheme();
            if (s == InventoryStatus::LowStock)
                return QBrush(QColor(scheme.warningBg));
            if (s == InventoryStatus::Critical || s == InventoryStatus::OutOfStock)
                return QBrush(QColor(scheme.errorBg));
        }
        return {};
    default:
        return {};
    }
}

QVariant InventoryOverviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Id:
        return QStringLiteral("ID");
    case Name:
        return QStringLiteral("Product");
    case Category:
        return QStringLiteral("Category");
    case Barcode:
        return QStringLiteral("Barcode");
    case Price:
        // The symbol is fetched on each call, so the heading follows a changed currency once the
        // view asks for it again.
        return QStringLiteral("Price (%1)").arg(currencySymbolStore());
    case Stock:
        return QStringLiteral("Stock");
    case Status:
        return QStringLiteral("Status");
    }
    return {};
}
