#pragma once

#include "access/user.h"
#include "app/appicons.h"
#include "data/customerrepository.h"
#include "selling/shiftmanager.h"

#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QSqlDatabase>

#include <optional>

class BarcodeReader;
class CartPanel;
class CartService;
class CheckoutService;
class Database;
class EtimsService;
class InventoryManager;
class HubSyncAgent;
class PosApiServer;
class ProductsPanel;
class QAction;
class QActionGroup;
class QCloseEvent;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTimer;
class QVBoxLayout;
class ReceiptPrinter;
class ScheduleManager;
class SettingsManager;
class ShiftManager;
class StatusBarPanel;
class ToastPresenter;
struct BusinessSettings;
struct Product;

// The till screen of one signed-in user. It builds the till's long-lived
// services in a fixed order, wires them together, lays out the product and
// cart panels and re-applies the shop's settings when they change. One
// window per sign-in; the login loop destroys it when its event loop ends.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Held: a window that only shows the till (screenshots): it starts no
    // background service (local API, update check, scanner, refresh timers).
    enum class Services { Started, Held };

    explicit MainWindow(Database& database, QWidget* parent = nullptr);
    MainWindow(Database& database, Services services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // False when the database could not be initialised: the window then
    // holds nothing else and must not be shown.
    bool isReady() const { return ready; }

    // The services, for the windows and checks that work beside the till.
    SettingsManager* businessSettings() const { return settingsManager; }
    ReceiptPrinter* receipts() const { return receiptPrinter; }
    CartService* carts() const { return cartService; }
    InventoryManager* inventory() const { return inventoryManager; }
    ShiftManager* shifts() const { return shiftManager; }
    ScheduleManager* messageSchedules() const { return scheduleManager; }
    CheckoutService* checkout() const { return checkoutService; }
    BarcodeReader* barcodes() const { return barcodeReader; }
    ProductsPanel* products() const { return productsPanel; }
    CartPanel* cartSide() const { return cartPanel; }
    StatusBarPanel* statusArea() const { return statusPanel; }
    ToastPresenter* toastPresenter() const { return toasts; }
    EtimsService* filing() const { return etimsService; }
    PosApiServer* localApi() const { return apiServer; }
    HubSyncAgent* hubSync() const { return hubSyncAgent; }

    // The customer of the next sale (walk-in while none is attached).
    bool hasSaleCustomer() const { return saleCustomerAttached; }
    const Customer& saleCustomer() const { return selectedCustomer; }
    // Attaches a customer to the next sale, as the customer picker does
    // with its choice; an id of 0 or less is ignored.
    void setSaleCustomer(const Customer& customer);

signals:
    void logoutRequested();

public slots:
    void applyTheme();
    void showToast(const QString& text, const QString& kind);
    void onLogout();

    // Menus, toolbar and rights (mainwindowactions.cpp).
    void refreshActionIcons();
    void updateCountryActions();
    void applyTerminalConfig();
    void onChangePassword();
    void onShowHelp();
    void onShowShortcuts();
    void onUserManagement();

    // The selling road (mainwindowcheckout.cpp).
    void addToCart(const Product& product, int quantity);
    void onApplyDiscount();
    void onSelectCustomer();
    void onClearCustomer();
    void onCheckout();
    void onBarcodeScanned(const QString& barcode);
    void onBarcodeError(const QString& error);
    // A code scanned where or while scans are not taken.
    void onBarcodeIgnored();
    void onInventoryLow(int productId, const QString& productName, int quantity);
    void onInventoryCritical(int productId, const QString& productName, int quantity);
    void onInventoryOutOfStock(int productId, const QString& productName);

    // Tax invoice filing (mainwindowetims.cpp).
    void updateEtimsChip();
    void onEtimsChipClicked();

    // Reloads the product grid and the stock levels after another window
    // changed products, prices or stock.
    void reloadProducts();

    // Inventory launchers (mainwindowinventory.cpp).
    void onManageInventory();
    void onAddProduct();

    // Back-office launchers (mainwindowbackoffice.cpp).
    void onViewSalesHistory();
    void onProcessRefund();
    void onStockTake();
    void onShowLowStock();
    void onManageSuppliers();
    void onManagePurchaseOrders();
    void onCustomers();
    void onExpenses();

    // Reports and shifts (mainwindowreports.cpp).
    void onOpenShift();
    void onCloseShift();
    void onZReport();
    void onShowAnalytics();
    void onShowReports();
    void onDailyReport();

    // Finance launchers (mainwindowfinance.cpp).
    void onGeneralLedger();
    void onVatReturn();
    void onUkVatReturn();
    void onPayroll();

    // Messaging and mobile payments (mainwindowmessaging.cpp).
    void onMpesaSetup();
    void onManageSchedules();

    // Devices and terminals (mainwindowdevices.cpp).
    void onSyncNow();
    void onShowTerminalMode();
    void onShowMobileScanner();

    // Preferences, about, backup, receipts and help (mainwindowpreferences.cpp).
    void openPreferences(const QString& page, const QString& logDetails);
    void onPreferences();
    void onCompanySettings();
    void onReceiptSettings();
    void onAbout();
    void onBackupNow();
    void onRunSetupWizard();
    void onReprintReceipt();
    void onEmailReceipt();

protected:
    // Asks before carts with unpaid items are lost, and keeps the window's
    // size and maximized state for the next sign-in on this till.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onSettingsChanged();
    void runDeferredStartup();

private:
    void setupUI();
    void setupFiling();
    QWidget* setupProductsPanel();
    QWidget* setupCartPanel();
    void setupTotalsSection();
    void setupMenuBar();
    void setupToolBar(QMenu* fileMenu, QMenu* salesMenu, QMenu* inventoryMenu, QMenu* reportsMenu,
                      QMenu* settingsMenu, QMenu* helpMenu);
    QAction* decorateAction(QMenu* menu, const QString& text, AppIcon icon, const QString& tooltip);
    // A menu entry that runs one of the launcher slots; each launcher asks
    // its own right first.
    QAction* addLauncher(QMenu* menu, const QString& text, void (MainWindow::*launcher)());
    void setupKeyboardShortcuts();
    void initBarcodeReader();
    void startMessaging();
    void showStatus(const QString& text);
    void showBackupFailure();
    void setupStatusBar();
    void setupUserInterface();
    void updateUIPermissions();
    void showCurrentUserInfo();

    void placeOnScreen();
    // The carts of this window that hold lines nobody has paid for.
    int unpaidCartCount() const;
    // True when there is nothing unpaid, or the cashier agreed to lose it.
    bool confirmUnpaidCarts(const QString& question);
    // Closes the inventory window through its own unsaved-changes question;
    // false when the person chose Cancel and the window stays open.
    bool closeInventoryWindow();

    void applyReceiptSettings(const BusinessSettings& settings);
    // The mobile scanner asked for from the preferences: modal over them,
    // so it is on top and takes input while they stay open.
    void openMobileScannerOver(QWidget* preferences);
    void refreshTaxTitle();
    void updateTotals();

    Database& database;
    bool ready = false;
    // Set once the cashier agreed to close with unpaid carts (log out).
    bool closeConfirmed = false;
    // From the start of a checkout until its cart is cleared.
    bool checkoutRunning = false;
    // The running checkout's figures for the open shift, added to it in the
    // sale's own transaction; unset outside a checkout.
    std::optional<ShiftSale> shiftSaleOfCheckout;

    // Owned and deleted in the destructor, in reverse order of creation.
    ReceiptPrinter* receiptPrinter = nullptr;
    InventoryManager* inventoryManager = nullptr;
    CheckoutService* checkoutService = nullptr;
    HubSyncAgent* hubSyncAgent = nullptr; // children, deleted first
    PosApiServer* apiServer = nullptr;

    // Children of the window.
    SettingsManager* settingsManager = nullptr;
    EtimsService* etimsService = nullptr;
    QSqlDatabase sqlDatabase;
    ShiftManager* shiftManager = nullptr;
    ScheduleManager* scheduleManager = nullptr;
    CartService* cartService = nullptr;

    // Product panel.
    QGroupBox* productsGroup = nullptr;
    QLineEdit* searchEdit = nullptr;
    QComboBox* categoryCombo = nullptr;
    QStackedWidget* productStack = nullptr;
    QListView* productGrid = nullptr;
    QLabel* productEmptyLabel = nullptr;

    // Cart panel.
    QGroupBox* cartGroup = nullptr;
    QVBoxLayout* cartLayout = nullptr;
    QTabWidget* cartTabs = nullptr;
    QPushButton* newCartButton = nullptr;
    QPushButton* customerButton = nullptr;
    QPushButton* clearCustomerButton = nullptr;
    QStackedWidget* cartStack = nullptr;
    QTableView* cartTable = nullptr;
    QLabel* cartEmptyLabel = nullptr;

    // Totals and actions.
    QGroupBox* totalsGroup = nullptr;
    QLabel* taxTitleLabel = nullptr;
    QLabel* subtotalValue = nullptr;
    QLabel* taxValue = nullptr;
    QLabel* discountValue = nullptr;
    QLabel* totalValue = nullptr;
    QPushButton* discountButton = nullptr;
    QPushButton* clearCartButton = nullptr;
    QPushButton* checkoutButton = nullptr;

    // Status bar and menus.
    QLabel* statusLabel = nullptr;
    QLabel* clockLabel = nullptr;
    QLabel* currentUserLabel = nullptr;
    QLabel* terminalLabel = nullptr;
    QTimer* clockTimer = nullptr;

    // The panels that own the widgets above.
    ProductsPanel* productsPanel = nullptr;
    CartPanel* cartPanel = nullptr;
    StatusBarPanel* statusPanel = nullptr;
    ToastPresenter* toasts = nullptr;

    QMenu* fileMenu = nullptr;
    QMenu* userMenu = nullptr;
    QAction* exitAction = nullptr;
    QAction* logoutAction = nullptr;
    QActionGroup* themeGroup = nullptr;
    QAction* vatReturnAction = nullptr;
    QAction* ukVatAction = nullptr;
    QAction* payrollAction = nullptr;
    QAction* userManagementAction = nullptr;
    QAction* changePasswordAction = nullptr;
    QAction* analyticsAction = nullptr;
    QAction* dailyReportAction = nullptr;
    QAction* manageInventoryAction = nullptr;
    QList<QPair<QAction*, AppIcon>> decoratedActions;

    // The customer of the next sale; walk-in when not attached.
    Customer selectedCustomer;
    bool saleCustomerAttached = false;
    BarcodeReader* barcodeReader = nullptr;

    // The non-modal windows, null when closed (each deletes itself on close).
    QPointer<QWidget> inventoryWindow;
    QPointer<QWidget> salesHistoryWindow;
    QPointer<QWidget> mobileScannerWindow;
};
