#pragma once

#include <QMainWindow>
#include <QSqlDatabase>

class CartPanel;
class CartService;
class CheckoutService;
class Database;
class InventoryManager;
class ProductsPanel;
class QAction;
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
class SettingsManager;
class ShiftManager;
class StatusBarPanel;
class ToastPresenter;
struct BusinessSettings;

// The till screen of one signed-in user. It builds the till's long-lived
// services in a fixed order, wires them together, lays out the product and
// cart panels and re-applies the shop's settings when they change. One
// window per sign-in; the login loop destroys it when its event loop ends.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(Database& database, QWidget* parent = nullptr);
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
    CheckoutService* checkout() const { return checkoutService; }

signals:
    void logoutRequested();

public slots:
    void applyTheme();
    void showToast(const QString& text, const QString& kind);
    void onLogout();

private slots:
    void onSettingsChanged();

private:
    void setupUI();
    QWidget* setupProductsPanel();
    QWidget* setupCartPanel();
    void setupTotalsSection();
    void setupMenuBar();
    void setupStatusBar();
    void setupUserInterface();
    void updateUIPermissions();
    void showCurrentUserInfo();

    void applyReceiptSettings(const BusinessSettings& settings);
    void refreshTaxTitle();
    void updateTotals();

    Database& database;
    bool ready = false;

    // Owned and deleted in the destructor, in reverse order of creation.
    ReceiptPrinter* receiptPrinter = nullptr;
    InventoryManager* inventoryManager = nullptr;
    CheckoutService* checkoutService = nullptr;

    // Children of the window.
    SettingsManager* settingsManager = nullptr;
    QSqlDatabase sqlDatabase;
    ShiftManager* shiftManager = nullptr;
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
    QTimer* clockTimer = nullptr;

    // The panels that own the widgets above.
    ProductsPanel* productsPanel = nullptr;
    CartPanel* cartPanel = nullptr;
    StatusBarPanel* statusPanel = nullptr;
    ToastPresenter* toasts = nullptr;
    QMenu* fileMenu = nullptr;
    QAction* exitAction = nullptr;
    QAction* logoutAction = nullptr;
};
