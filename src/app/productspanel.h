#pragma once

#include "data/productsnapshot.h"

#include <QFutureWatcher>
#include <QGroupBox>
#include <QListView>
#include <QString>

class CartService;
class Database;
class InventoryManager;
class ProductCardDelegate;
class ProductFilterProxy;
class ProductGridModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;
struct Product;

// The product grid. Mouse clicks count through "clicked" and
// "doubleClicked"; "activated" also follows a click on some styles and a
// double-click on others, so the view says when a mouse event is being
// handled and the panel counts only activations from the keyboard.
class ProductGridView : public QListView
{
    Q_OBJECT

public:
    using QListView::QListView;
    bool isHandlingMouse() const { return m_handlingMouse; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool m_handlingMouse = false;
};

// The left half of the till window: the shop's active catalogue as a grid of
// product cards under a search box and a category filter. A card click (or
// Enter on a card) adds one unit to the current cart; the filters only
// narrow the grid.
class ProductsPanel : public QGroupBox
{
    Q_OBJECT

public:
    static constexpr int RefreshIntervalMs = 10000;

    ProductsPanel(Database& database, InventoryManager* inventory, CartService* carts, QWidget* parent = nullptr);
    // Waits for a catalogue read still under way.
    ~ProductsPanel() override;

    QLineEdit* searchEdit() const { return m_search; }
    QComboBox* categoryCombo() const { return m_category; }
    QStackedWidget* productStack() const { return m_stack; }
    ProductGridView* productGrid() const { return m_grid; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    ProductGridModel* gridModel() const { return m_model; }
    ProductFilterProxy* filterProxy() const { return m_proxy; }
    QTimer* refreshTimer() const { return m_refreshTimer; }
    // The quiet refresh's catalogue read while it runs off the GUI thread.
    QFutureWatcher<ProductSnapshot>* refreshRead() const { return m_refreshRead; }

    // Adds `quantity` of the product when the stock monitor's kept stock
    // covers that quantity (units already in the cart are not counted);
    // otherwise warns with "Insufficient Stock" and leaves the cart alone.
    void addToCart(const Product& product, int quantity);

public slots:
    // Full reload of the grid and the category list.
    void loadProducts();
    // Quiet refresh: the catalogue is read off the GUI thread, then changed
    // rows are brought in line in place (no reset, no scroll jump).
    // productGridSynced follows once the grid shows the read.
    void syncProductGrid();
    void updateProductEmptyState();
    void onProductCardClicked(const QModelIndex& index);
    // Starts the repeating quiet refresh.
    void startAutoRefresh(int intervalMs = RefreshIntervalMs);
    // Empty search and "All Categories", as a new sale starts.
    void resetFilters();

signals:
    void statusMessage(const QString& text);
    void productGridSynced();

private:
    void onProductActivated(const QModelIndex& index);
    void applyRefreshRead();
    void applySnapshot(const ProductSnapshot& snapshot);

    Database& m_database;
    InventoryManager* m_inventory = nullptr;
    CartService* m_carts = nullptr;

    ProductGridModel* m_model = nullptr;
    ProductFilterProxy* m_proxy = nullptr;
    ProductCardDelegate* m_delegate = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_category = nullptr;
    QStackedWidget* m_stack = nullptr;
    ProductGridView* m_grid = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QTimer* m_refreshTimer = nullptr;
    QFutureWatcher<ProductSnapshot>* m_refreshRead = nullptr;
    // Counts the grid model's changes, so a read that raced one (a sale
    // lowering a card's stock) is not laid over it.
    quint64 m_modelChanges = 0;
    quint64 m_modelChangesAtRead = 0;
};
