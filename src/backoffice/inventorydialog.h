#pragma once

#include "app/dialogkit.h"

#include <QHash>
#include <QList>

class Database;
class InventoryAlertsModel;
class InventoryGridModel;
class InventoryManager;
class InventoryOverviewModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QPrinter;
class QTimer;
struct Product;

// The back office's inventory window: the catalogue's overview with its
// search and status filter, export, import and print, the editable stock
// grid with Save All and stock adjustments, the alerts with a bulk restock
// and the analytics. Opened non-modal from the till (one window,
// deleted on close) or modal for adding a product.
class InventoryDialog : public BaseDialog
{
    Q_OBJECT

public:
    enum Tab { OverviewTab = 0, StockTab = 1, AlertsTab = 2, AnalyticsTab = 3 };

    InventoryDialog(Database& database, InventoryManager* inventoryManager, QWidget* parent = nullptr);

    // Shows the Stock Management tab with a new product row ready to type.
    void startNewProduct();

    InventoryOverviewModel* overviewModel() const { return overview; }
    InventoryGridModel* gridModel() const { return grid; }
    InventoryAlertsModel* alertsModel() const { return alerts; }
    QTabWidget* tabs() const { return tabWidget; }
    QTableView* stockView() const { return stockTable; }
    QLabel* statusLine() const { return statusLabel; }
    QLabel* unsavedBanner() const { return unsavedLabel; }
    QLabel* alertsBannerLabel() const { return alertsBanner; }
    QLabel* totalValue() const { return totalValueLabel; }
    QLabel* costValue() const { return costValueLabel; }
    QLabel* averageStock() const { return averageStockLabel; }
    QLabel* fastMovers() const { return fastMoversLabel; }
    QLabel* slowMovers() const { return slowMoversLabel; }
    QLabel* summaryValue(int card) const;
    bool hasUnsavedChanges() const;

signals:
    // Products, prices or stock were written: the till reloads its grid.
    void productsChanged();

public slots:
    void loadInventoryData();
    void updateProductsList();
    void showNotification(const QString& text);
    void onRefreshClicked();
    // Saves the grid; true when every changed row was written.
    bool onSaveChangesClicked();
    void onAddNewItemClicked();
    void onDeleteItemClicked();
    void onBulkRestockClicked();
    void onExportAlertsClicked();
    void onAutoSaveToggled(bool enabled);
    void performAutoSave();
    void onAutoRefreshToggled(bool checked);
    void onExportClicked();
    void onPrintClicked();
    void onImportClicked();
    void onBulkAdjustClicked();
    void onQuickAdjustClicked(int productId);
    void onViewHistoryClicked(int productId);
    // The product of the stock grid's current row; 0 when none is stored.
    int currentProductId() const;
    // Every road that closes the window comes here: unsaved changes are
    // saved, dropped on request, or keep the window open.
    void reject() override;

private:
    QWidget* setupOverviewTab();
    QWidget* setupStockManagementTab();
    QWidget* setupAlertsTab();
    QWidget* setupAnalyticsTab();
    void updateAnalytics();
    // Writes the report to the printer; false when the user stopped it.
    bool printReport(QPrinter* printer);
    QWidget* createSummaryCard(const QString& title, QLabel** valueLabel, const QString& colour);
    void setupKeyboardShortcuts();
    void updateLastUpdatedTime();
    void updateUnsavedBanner();
    void updateAlertsTable();
    // soldStock: the stock a sale left, -1 when the product must be read.
    void onProductStockChanged(int productId, int soldStock = -1);
    void applyStockChanges();
    void refreshProductShown(int productId, int soldStock);
    void setBannerKind(QLabel* label, const QString& kind);

    Database& database;
    InventoryManager* inventoryManager = nullptr;

    QTabWidget* tabWidget = nullptr;
    InventoryOverviewModel* overview = nullptr;
    QTableView* overviewTable = nullptr;
    QLineEdit* searchEdit = nullptr;
    QComboBox* filterCombo = nullptr;
    QTimer* searchTimer = nullptr;
    QTimer* summariesTimer = nullptr; // the stock signals of a run of sales, applied together
    QHash<int, int> stockChanges;     // product id -> stock a sale left (-1: read it)
    QPushButton* refreshButton = nullptr;
    QLabel* totalItemsLabel = nullptr;
    QLabel* lowStockLabel = nullptr;
    QLabel* criticalLabel = nullptr;
    QLabel* outOfStockLabel = nullptr;
    QLabel* showingLabel = nullptr;

    InventoryGridModel* grid = nullptr;
    QTableView* stockTable = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* saveButton = nullptr;
    QCheckBox* autoSaveCheck = nullptr;
    QLabel* unsavedLabel = nullptr;
    bool newRowJustAdded = false;

    InventoryAlertsModel* alerts = nullptr;
    QTableView* alertsTable = nullptr;
    QLabel* alertsBanner = nullptr;

    QLabel* totalValueLabel = nullptr;
    QLabel* costValueLabel = nullptr;
    QLabel* averageStockLabel = nullptr;
    QLabel* fastMoversLabel = nullptr;
    QLabel* slowMoversLabel = nullptr;

    QCheckBox* autoRefreshCheck = nullptr;
    QLabel* statusLabel = nullptr;
    QTimer* autoSaveTimer = nullptr;
    QTimer* autoRefreshTimer = nullptr;
    bool autoSaveEnabled = false;
};
