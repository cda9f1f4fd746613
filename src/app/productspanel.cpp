/*
 * Shows the catalogue as a grid of cards and puts clicked cards into the current cart. Database
 * rows fill a model, a proxy narrows it by search text and category, and the view draws what is
 * left. loadProducts() replaces the rows at once, while a timer has them read on a pool thread and
 * merged in when the read ends. A counter of model changes tells whether such a read has gone
 * stale. Clicks and Enter meet in onProductCardClicked(), which reads the product again before
 * addToCart() checks stock.
 */
#include "app/productspanel.h"

#include <algorithm>
#include <climits>

#include "app/colorscheme.h"
#include "app/plainmessage.h"
#include "data/database.h"
#include "data/productrepository.h"
#include "selling/cartservice.h"
#include "selling/inventorymanager.h"
#include "selling/productgridmodel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QVBoxLayout>

namespace {

// A card drawn by the grid's card painter, with a ring in the theme's focus
// colour round the card the keyboard is on, so Enter never adds an unseen
// card.
class FocusRingCardDelegate : public ProductCardDelegate
{
public:
    using ProductCardDelegate::ProductCardDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The card goes first so that the ring lies on top of it.
        ProductCardDelegate::paint(painter, option, index);
        if (!(option.state & QStyle::State_HasFocus))
            return;
        const ColorScheme& scheme = ThemeManager::instance()->scheme();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        // A dark or light inner line keeps the ring apart from any card fill.
        painter->setPen(QPen(QColor(scheme.focus), 4));
        // The inset is half the pen width: a 4 pixel stroke centred 2 pixels in covers 0 to 4, so
        // nothing is painted outside the item.
        painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 2, -2, -2), 8, 8);
        painter->setPen(QPen(QColor(scheme.bgPrimary), 1.5));
        // Centred at 4.75 with a width of 1.5, this line covers 4 to 5.5 and so touches the ring's
        // inner edge.
        painter->drawRoundedRect(QRectF(option.rect).adjusted(4.75, 4.75, -4.75, -4.75), 6, 6);
        painter->restore();
    }
};

const QString allCategories = QStringLiteral("All Categories");
// Must be the role under which the grid model answers the product's id; onProductCardClicked()
// reads it through the proxy.
constexpr int ProductIdRole = Qt::UserRole + 1;

} // namespace

// Depending on the style, the base handler emits activated() on a single or on a double click. The
// flag is up while it does, and as the slots run directly inside the handler, onProductActivated()
// can tell the mouse from Enter.
void ProductGridView::mouseReleaseEvent(QMouseEvent* event)
{
    const QScopedValueRollback<bool> handling(m_handlingMouse, true);
    QListView::mouseReleaseEvent(event);
}

void ProductGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QScopedValueRollback<bool> handling(m_handlingMouse, true);
    QListView::mouseDoubleClickEvent(event);
}

ProductsPanel::ProductsPanel(Database& database, InventoryManager* inventory, CartService* carts, QWidget* parent)
    : QGroupBox(tr("Products"), parent), m_database(database), m_inventory(inventory), m_carts(carts)
{
    auto* layout = new QVBoxLayout(this);

    m_search = new QLineEdit;
    m_search->setPlaceholderText(tr("Search products by name or barcode..."));
    m_search->setMinimumHeight(40);
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(tr("Product search"));
    m_search->setToolTip(tr("Search products by name or barcode (F3)"));
    layout->addWidget(m_search);

    auto* categoryRow = new QHBoxLayout;
    categoryRow->addWidget(new QLabel(tr("Category:")));
    m_category = new QComboBox;
    m_category->setMinimumHeight(35);
    m_category->addItem(allCategories);
    categoryRow->addWidget(m_category);
    categoryRow->addStretch();
    layout->addLayout(categoryRow);

    m_model = new ProductGridModel(this);
    m_proxy = new ProductFilterProxy(this);
    m_proxy->setSourceModel(m_model);
    m_delegate = new FocusRingCardDelegate(4, 20, this);

    m_grid = new ProductGridView;
    m_grid->setObjectName(QStringLiteral("productGrid"));
    m_grid->setAccessibleName(tr("Product catalogue"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    m_grid->setUniformItemSizes(false);
    m_grid->setSpacing(8);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setMouseTracking(true);
    m_grid->setTabKeyNavigation(true);
    m_grid->setModel(m_proxy);
    m_grid->setItemDelegate(m_delegate);

    m_emptyLabel = new QLabel(tr("No products match your search.\n\nTry a different term or clear the filters."));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setProperty("kind", QStringLiteral("secondary"));
    m_emptyLabel->setProperty("textScale", QStringLiteral("lg"));

    // The order matters: updateProductEmptyState() picks the grid as page 0 and the label as page
    // 1.
    m_stack = new QStackedWidget;
    m_stack->addWidget(m_grid);
    m_stack->addWidget(m_emptyLabel);
    layout->addWidget(m_stack);

    m_refreshTimer = new QTimer(this);
    connect(m_refreshTimer, &QTimer::timeout, this, &ProductsPanel::syncProductGrid);
    m_refreshRead = new QFutureWatcher<ProductSnapshot>(this);
    connect(m_refreshRead, &QFutureWatcherBase::finished, this, &ProductsPanel::applyRefreshRead);
    // Listens to the source model and not to the proxy, so typing in the search or changing the
    // category does not make a running read stale.
    const auto countChange = [this] { ++m_modelChanges; };
    connect(m_model, &QAbstractItemModel::modelReset, this, countChange);
    connect(m_model, &QAbstractItemModel::dataChanged, this, countChange);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, countChange);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, countChange);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, countChange);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_proxy->setSearchText(text);
        updateProductEmptyState();
    });
    connect(m_category, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        m_proxy->setCategory(text);
        updateProductEmptyState();
    });
    // A double-click is a click and then one more unit, whatever the style.
    connect(m_grid, &QAbstractItemView::clicked, this, &ProductsPanel::onProductCardClicked);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &ProductsPanel::onProductCardClicked);
    connect(m_grid, &QAbstractItemView::activated, this, &ProductsPanel::onProductActivated);
}

// Waits for a read still running so that it does not outlive the panel; returns at once when there
// is none.
ProductsPanel::~ProductsPanel()
{
    m_refreshRead->waitForFinished();
}

void ProductsPanel::loadProducts()
{
    ProductRepository* products = m_database.products();
    m_model->setProducts(products->getAllProducts());

    const QString remembered = m_category->currentText();
    const QStringList categories = products->getAllCategories();
    {
        // Without the blocker, clear() and the first addItem() would each report a new current
        // text and refilter the grid midway. The proxy is therefore given the category by hand
        // afterwards.
        const QSignalBlocker blocker(m_category);
        m_category->clear();
        m_category->addItem(allCategories);
        m_category->addItems(categories);
        const int index = m_category->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A remembered category that no longer exists gives -1 and falls back to entry 0, which
        // shows the whole catalogue again.
        m_category->setCurrentIndex(index >= 0 ? index : 0);
    }
    m_proxy->setCategory(m_category->currentText());
    updateProductEmptyState();
}

void ProductsPanel::syncProductGrid()
{
    // One read at a time: a tick during a slow read is skipped, so the recorded count belongs to
    // the read in progress.
    if (m_refreshRead->isRunning())
        return;
    const QString path = m_database.databasePath();
    if (path.isEmpty() || path == QLatin1String(":memory:")) {
        // No file a second connection could open: read on the shared one.
        ProductSnapshot snapshot;
        snapshot.products = m_database.products()->getAllProducts(&snapshot.ok);
        applySnapshot(snapshot);
        return;
    }
    // Recorded before the read starts. If the count is 7 here and 8 when the read ends,
    // applyRefreshRead() drops the rows and reads again.
    m_modelChangesAtRead = m_modelChanges;
    // The worker gets a copy of the path, not the shared Database. The watcher reports the end
    // through this thread's event loop, so the model is touched here only.
    m_refreshRead->setFuture(QtConcurrent::run(readActiveProducts, path));
}

void ProductsPanel::applyRefreshRead()
{
    if (m_modelChanges != m_modelChangesAtRead) {
        // The grid changed while the rows were read; they may predate it.
        syncProductGrid();
        return;
    }
    applySnapshot(m_refreshRead->result());
}

// The signal goes out after a failed read too, so a listener learns that a refresh ended, not that
// it succeeded.
void ProductsPanel::applySnapshot(const ProductSnapshot& snapshot)
{
    // A failed read keeps the cards; an empty list would remove them all.
    if (snapshot.ok) {
        m_model->syncProducts(snapshot.products);
        updateProductEmptyState();
    }
    emit productGridSynced();
}

// Counts rows after filtering, so it has to run after each change to the rows or to a filter.
void ProductsPanel::updateProductEmptyState()
{
    const int page = m_proxy->rowCount() == 0 ? 1 : 0;
    if (m_stack->currentIndex() != page)
        m_stack->setCurrentIndex(page);
}

void ProductsPanel::onProductCardClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // Read afresh because the card may be as old as the last refresh; price and stock come from
    // this row. A product without stock is passed over silently.
    const Product product = m_database.products()->getProductById(index.data(ProductIdRole).toInt());
    if (product.id > 0 && product.stockQuantity > 0)
        addToCart(product, 1);
}

void ProductsPanel::onProductActivated(const QModelIndex& index)
{
    // A mouse activation was already counted as a click or a double-click.
    if (m_grid->isHandlingMouse())
        return;
    onProductCardClicked(index);
}

void ProductsPanel::addToCart(const Product& product, int quantity)
{
    // What the cart already holds counts: a card click that would put more
    // in the cart than is in stock is refused now, not at checkout.
    int inCart = 0;
    // Without a current cart nothing is held. The quantities are summed because one product may
    // stand on several lines.
    if (const Cart* cart = m_carts->current())
        for (const CartItem& item : cart->items)
            if (item.productId == product.id)
                inCart += item.quantity;
    // Summed in 64 bits so that it cannot overflow. With 5 in stock and 4 in the cart, one more
    // makes 5 and goes on to canSell(); with 5 in the cart it makes 6 and is refused without
    // asking.
    const qint64 wanted = qint64(inCart) + quantity;
    if (wanted > product.stockQuantity || !m_inventory->canSell(product.id, int(std::min<qint64>(wanted, INT_MAX)))) {
        plainMessage(this, QMessageBox::Warning, tr("Insufficient Stock"),
                     tr("Cannot add %1. Only %2 units available.")
                         .arg(product.name, QString::number(product.stockQuantity)));
        return;
    }
    CartItem line;
    line.productId = product.id;
    line.productName = product.name;
    line.price = product.price;
    line.costPrice = product.costPrice;
    line.quantity = quantity;
    line.taxRateBp = product.taxRateBp;
    const bool merged = m_carts->addItem(line);
    emit statusMessage(merged ? tr("Updated %1 in cart").arg(product.name) : tr("Added %1 to cart").arg(product.name));
}

// The first refresh comes one interval after this call, not at once; calling again restarts the
// timer with the new interval.
void ProductsPanel::startAutoRefresh(int intervalMs)
{
    m_refreshTimer->start(intervalMs);
}

// The proxy follows through the change handlers of the two fields; a field already at its default
// emits nothing and needs nothing.
void ProductsPanel::resetFilters()
{
    m_search->clear();
    m_category->setCurrentIndex(0);
}
