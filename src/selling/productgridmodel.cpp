/*
 * Supplies, filters and draws the product cards of a sales grid. The model owns the product list
 * and exposes each product through roles; the proxy decides from those roles which rows pass the
 * category and search text; the delegate sizes and paints a card from the same roles. Because
 * proxy and delegate read roles rather than the list itself, a stock or price change reaches the
 * screen only through the model's change signals. Each edit of the list must therefore be
 * announced by the matching begin/end pair or dataChanged.
 */
#include "selling/productgridmodel.h"

#include "access/moneyformat.h"
#include "app/colorscheme.h"
#include "selling/inventorymanager.h"

#include <QHash>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

ProductGridModel::ProductGridModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void ProductGridModel::setProducts(const QList<Product>& products)
{
    // A reset makes attached views drop their selection and current item; syncProducts changes the
    // list without one.
    beginResetModel();
    m_products = products;
    endResetModel();
}

namespace {

// Decides whether syncProducts replaces a row and repaints it. Category and reorder level count
// because the stripe and the fill colour are derived from them.
bool shownFieldsDiffer(const Product& a, const Product& b)
{
    return a.name != b.name || a.price != b.price || a.stockQuantity != b.stockQuantity || a.category != b.category
        || a.reorderLevel != b.reorderLevel;
}

} // namespace

// Brings the list up to date in three steps: drop rows whose id is gone, update changed rows in
// place, append new ones. Rows that stay keep their order, so the order of the new list is not
// taken over. Example: rows 1, 2, 3 synced with 3, 4, 1 end as 1, 3, 4.
void ProductGridModel::syncProducts(const QList<Product>& products)
{
    QHash<int, int> incoming; // id -> position in the new list
    incoming.reserve(products.size());
    for (int i = 0; i < products.size(); ++i)
        incoming.insert(products[i].id, i);

    // Runs from the last row up, so a removal does not shift the rows still to be visited.
    for (int row = int(m_products.size()) - 1; row >= 0; --row) {
        if (!incoming.contains(m_products[row].id)) {
            beginRemoveRows(QModelIndex(), row, row);
            m_products.removeAt(row);
            endRemoveRows();
        }
    }

    // Built only after the removals, since those change the row numbers it records.
    QHash<int, int> current; // id -> row
    current.reserve(m_products.size());
    for (int row = 0; row < m_products.size(); ++row)
        current.insert(m_products[row].id, row);

    // New products are collected first and added later, so the list does not grow while the loop
    // holds a reference into it and uses the rows in `current`.
    QList<Product> added;
    for (const Product& product : products) {
        const auto it = current.constFind(product.id);
        if (it == current.constEnd()) {
            added.append(product);
            continue;
        }
        Product& existing = m_products[it.value()];
        if (shownFieldsDiffer(existing, product)) {
            existing = product;
            const QModelIndex changed = index(it.value());
            emit dataChanged(changed, changed);
        }
    }

    // The insert range includes its last row: 2 new products after 5 rows are announced as 5 to 6.
    // An empty list would give 5 to 4, which is no valid range, hence the test.
    if (!added.isEmpty()) {
        const int first = int(m_products.size());
        beginInsertRows(QModelIndex(), first, first + int(added.size()) - 1);
        m_products.append(added);
        endInsertRows();
    }
}

// Changes one row without a full sync; an id not in the list does nothing. The signal also makes
// views ask for the flags again, so a card reaching 0 becomes disabled.
void ProductGridModel::updateStock(int productId, int newStock)
{
    for (int row = 0; row < m_products.size(); ++row) {
        if (m_products[row].id == productId) {
            m_products[row].stockQuantity = newStock;
            const QModelIndex changed = index(row);
            emit dataChanged(changed, changed);
            return;
        }
    }
}

int ProductGridModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a product, and products have no children in a flat list.
    return parent.isValid() ? 0 : int(m_products.size());
}

QVariant ProductGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_products.size())
        return {};
    const Product& p = m_products.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return p.name;
    case Qt::ToolTipRole:
        return p.stockQuantity < 1 ? tr("%1 is out of stock").arg(p.name) : tr("Click to add %1 to cart").arg(p.name);
    case IdRole: return p.id;
    // Wrapped explicitly as Money so that paint can take it out again with value<Money>().
    case PriceRole: return QVariant::fromValue<Money>(p.price);
    case StockRole: return p.stockQuantity;
    case BarcodeRole: return p.barcode;
    case CategoryRole: return p.category;
    case ReorderLevelRole: return p.reorderLevel;
    default: return {};
    }
}

Qt::ItemFlags ProductGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    // Without the enabled flag the user cannot select the card. The limit agrees with the tooltip
    // and with paint, which test for stock below 1.
    if (index.isValid() && index.row() < m_products.size() && m_products.at(index.row()).stockQuantity <= 0)
        f &= ~Qt::ItemIsEnabled;
    return f;
}

// --- filter ----------------------------------------------------------------

ProductFilterProxy::ProductFilterProxy(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

void ProductFilterProxy::setSearchText(const QString& text)
{
    // Trimming means that a search of blanks only counts as no search.
    m_search = text.trimmed();
    invalidateFilter();
}

void ProductFilterProxy::setCategory(const QString& category)
{
    // An empty category switches this filter off. The entry must arrive with exactly this text;
    // any other text is compared with the products' categories.
    m_category = category == QLatin1String("All Categories") ? QString() : category;
    invalidateFilter();
}

void ProductFilterProxy::refreshFilter()
{
    invalidateFilter();
}

bool ProductFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    // The category must match exactly, case included, while the search below ignores case and
    // matches any part of the name or barcode. A row has to pass both.
    if (!m_category.isEmpty() && index.data(ProductGridModel::CategoryRole).toString() != m_category)
        return false;
    if (m_search.isEmpty())
        return true;
    return index.data(ProductGridModel::NameRole).toString().contains(m_search, Qt::CaseInsensitive)
        || index.data(ProductGridModel::BarcodeRole).toString().contains(m_search, Qt::CaseInsensitive);
}

// --- card --------------------------------------------------------------------

int categoryStripeIndex(const QString& category)
{
    // An FNV-1a hash over the UTF-16 units, with unsigned arithmetic that wraps on overflow. It
    // depends on the text alone, unlike qHash with its per-process seed, so a category keeps its
    // colour from one run to the next.
    quint32 h = 2166136261u;
    for (const QChar unit : category.trimmed().toLower())
        h = (h ^ unit.unicode()) * 16777619u;
    // The low three bits give 0 to 7, one for each entry of kStripes in paint; the mask and that
    // table must change together.
    return int(h & 7u);
}

ProductCardDelegate::ProductCardDelegate(int, int defaultReorderLevel, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_defaultReorderLevel(defaultReorderLevel)
{
}

namespace {

// The width a list view lays its items out in, which is less than its
// viewport: with the vertical bar left to need, the view keeps the bar's
// room free whether it shows or not (and, for some styles, the frame).
// Cards sized to the viewport would wrap one early and leave a gap.
int cardRowWidth(const QListView* view)
{
    int width = view->maximumViewportSize().width();
    const QStyle* style = view->style();
    const QScrollBar* bar = view->verticalScrollBar();
    // The bar's width is taken off only for styles whose bar sits beside the contents; a bar that
    // overlaps them needs no room of its own.
    if (view->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded
        && !style->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, bar)) {
        width -= style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
        if (style->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, view)) {
            QStyleOption frame;
            frame.initFrom(view);
            width -= 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, view);
        }
    }
    // A card that ends exactly on the edge already wraps.
    return std::min(width, view->viewport()->width()) - 1;
}

} // namespace

QSize ProductCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const QFontMetrics metrics(option.font);
    // The smallest card, which grows with the font; outside a list view it is used as it is.
    int width = std::max(20 * metrics.averageCharWidth(), 150);
    const int height = std::max(5 * metrics.lineSpacing(), 96);
    if (const auto* view = qobject_cast<const QListView*>(option.widget)) {
        const int s = std::max(0, view->spacing());
        const int v = cardRowWidth(view);
        if (width + 2 * s < v) {
            // Fits as many smallest cards as the row holds, then widens them to fill it. Example:
            // v = 700, spacing 8 and width 150 give 692 / 158 = 4 cards, each (700 - 5 * 8) / 4 =
            // 165 wide, which uses exactly 700.
            const int n = std::max(1, (v - s) / (width + s));
            width = std::max(width, (v - (n + 1) * s) / n);
        }
    }
    return {width, height};
}

void ProductCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    static const char* const kStripes[8] = {"#3B82F6", "#8B5CF6", "#EC4899", "#06B6D4",
                                            "#A16207", "#6366F1", "#64748B", "#C026D3"};
    const ColorScheme& scheme = ThemeManager::instance()->scheme();
    const int stock = index.data(ProductGridModel::StockRole).toInt();
    const QVariant reorderValue = index.data(ProductGridModel::ReorderLevelRole);
    // The default applies only when the model supplies no reorder level; a level of 0 is a valid
    // value and is kept.
    const int reorder = reorderValue.isValid() ? reorderValue.toInt() : m_defaultReorderLevel;
    const InventoryStatus status = InventoryManager::calculateStatus(stock, reorder);

    QColor fill;
    QString badge;
    switch (status) {
    case InventoryStatus::Healthy: fill = QColor(scheme.stockHealthy); break;
    case InventoryStatus::LowStock: fill = QColor(scheme.stockLow); badge = tr("LOW"); break;
    case InventoryStatus::Critical: fill = QColor(scheme.stockCritical); badge = tr("CRITICAL"); break;
    default: fill = QColor(scheme.disabledBg); break;
    }
    QColor textColor;
    if (stock < 1) {
        textColor = QColor(scheme.disabledText);
    } else {
        // Weighted brightness from 0 to 255. A fill of (255, 193, 7) gives about 190 and gets dark
        // text; (46, 125, 50) gives about 93 and gets white.
        const double brightness = 0.299 * fill.red() + 0.587 * fill.green() + 0.114 * fill.blue();
        textColor = brightness > 150 ? QColor(QStringLiteral("#1a1a1a")) : QColor(Qt::white);
        // Darkened after the text colour is chosen, so the text does not switch colour under the
        // mouse. Cards without stock skip this branch and show no hover effect.
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
            fill = fill.darker(112);
    }

    // The view paints its other items with the same painter, so clip, font and pen must be put
    // back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const QRect r = option.rect;
    const QRect card = r.adjusted(2, 2, -2, -2);
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    painter->fillPath(shape, fill);

    const QString category = index.data(ProductGridModel::CategoryRole).toString().trimmed();
    if (!category.isEmpty()) {
        painter->save();
        // Clipping to the card's shape makes the stripe follow the rounded top corners; the inner
        // restore lifts the clip before the text is drawn.
        painter->setClipPath(shape);
        painter->fillRect(QRect(card.left(), r.top() + 2, card.width(), 6),
                          QColor(QLatin1String(kStripes[categoryStripeIndex(category)])));
        painter->restore();
    }

    const QRect text = r.adjusted(12, 10, -12, -10);
    // Cuts off a long name at the text area instead of letting it run over the card's edge.
    painter->setClipRect(text);
    painter->setPen(textColor);
    QFont nameFont = option.font;
    nameFont.setPointSize(11);
    nameFont.setWeight(QFont::Bold);
    painter->setFont(nameFont);
    // At the smallest height of 96 the text area is 76 high: 41 for the name, then 17 each for
    // price and stock, with one pixel left over.
    const int nameHeight = text.height() * 55 / 100;
    painter->drawText(QRect(text.left(), text.top(), text.width(), nameHeight),
                      Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                      index.data(ProductGridModel::NameRole).toString());

    QFont lineFont = option.font;
    lineFont.setPointSize(10);
    lineFont.setBold(true);
    painter->setFont(lineFont);
    const int half = (text.height() - nameHeight) / 2;
    const QRect priceRect(text.left(), text.top() + nameHeight, text.width(), half);
    // QRect::bottom() is the last row inside the rectangle, so the next line starts one below it.
    const QRect stockRect(text.left(), priceRect.bottom() + 1, text.width(), half);
    painter->drawText(priceRect, Qt::AlignCenter, formatMoney(index.data(ProductGridModel::PriceRole).value<Money>()));
    // Stock below 1 is tested first, so an empty product reads OUT OF STOCK even when its status
    // also set a badge.
    QString stockLine;
    if (stock < 1)
        stockLine = tr("OUT OF STOCK");
    else if (!badge.isEmpty())
        stockLine = tr("%1 — %2 left").arg(badge).arg(stock);
    else
        stockLine = tr("Stock: %1").arg(stock);
    painter->drawText(stockRect, Qt::AlignCenter, stockLine);
    painter->restore();
}
