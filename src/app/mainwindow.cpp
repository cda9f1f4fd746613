#include "app/mainwindow.h"

#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "app/appstyle.h"
#include "app/colorscheme.h"
#include "data/database.h"
#include "output/receiptprinter.h"
#include "selling/cartservice.h"
#include "selling/carttotals.h"
#include "selling/checkoutservice.h"
#include "selling/inventorymanager.h"
#include "selling/shiftmanager.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString themeName(AppTheme theme)
{
    switch (theme) {
    case AppTheme::Dark:
        return QStringLiteral("Dark");
    case AppTheme::Classic:
        return QStringLiteral("Classic (WinForms)");
    case AppTheme::Native:
        return QStringLiteral("System Native");
    case AppTheme::Silver:
        return QStringLiteral("Silver Glossy");
    default:
        return QStringLiteral("Light");
    }
}

// The shop's outgoing mail as the receipt printer sends it.
SmtpConfig smtpConfigFrom(const BusinessSettings& s)
{
    SmtpConfig config;
    config.host = s.smtpHost;
    config.port = s.smtpPort;
    config.security = s.smtpSecurity;
    config.username = s.smtpUsername;
    config.password = s.smtpPassword;
    config.fromAddress = s.smtpFromEmail.isEmpty() ? s.email : s.smtpFromEmail;
    config.fromName = s.businessName;
    return config;
}

QLabel* amountLabel(const QString& role, QWidget* parent)
{
    auto* label = new QLabel(formatMoney(0), parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setProperty("role", role);
    return label;
}

QPushButton* statusButton(const QString& text, const char* kind, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setProperty("kind", QString::fromLatin1(kind));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

MainWindow::MainWindow(Database& db, QWidget* parent)
    : QMainWindow(parent)
    , database(db)
{
    receiptPrinter = new ReceiptPrinter();

    // The start-up has opened the database already; this only repairs a
    // window built over a database that was closed in between.
    if (!database.initialize(true)) {
        QMessageBox::critical(this, tr("Database Error"),
                              tr("Failed to initialize database: ") + database.getLastError());
        return;
    }

    settingsManager = new SettingsManager(QSqlDatabase::database(), this);
    applyMoneyFormat(settingsManager->settings());

    inventoryManager = new InventoryManager(database);
    sqlDatabase = QSqlDatabase::database();
    shiftManager = new ShiftManager(sqlDatabase, this);
    cartService = new CartService(this);

    UserManager* users = UserManager::instance();
    OperatorContext cashier;
    cashier.userName = users->getCurrentUsername();
    cashier.displayName = users->getCurrentUser().fullName;
    cashier.log = [](const QString& action, const QString& details) {
        UserManager::instance()->logUserAction(action, details);
    };
    checkoutService = new CheckoutService(database, inventoryManager, receiptPrinter, cashier);

    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, &MainWindow::applyTheme);

    setWindowTitle(tr("QuorvanePOS"));
    resize(1400, 900);
    setMinimumSize(1024, 640);

    setupUI();
    applyTheme();

    connect(cartService, &CartService::cartContentChanged, this, &MainWindow::onCartContentChanged);

    updateTotals();
    setupUserInterface();
    updateUIPermissions();
    applyTheme();

    applyReceiptSettings(settingsManager->settings());
    connect(settingsManager, &SettingsManager::settingsChanged, this, &MainWindow::onSettingsChanged);
    ready = true;
}

MainWindow::~MainWindow()
{
    delete checkoutService;
    delete inventoryManager;
    delete receiptPrinter;
}

void MainWindow::setupUI()
{
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setSpacing(10);

    auto* splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(8);
    splitter->addWidget(setupProductsPanel());
    QWidget* cartPanel = setupCartPanel();
    cartPanel->setMinimumWidth(440);
    splitter->addWidget(cartPanel);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({900, 480});
    layout->addWidget(splitter);
    setCentralWidget(central);

    setupMenuBar();
    setupStatusBar();
}

QWidget* MainWindow::setupProductsPanel()
{
    productsGroup = new QGroupBox(tr("Products"), this);
    auto* layout = new QVBoxLayout(productsGroup);

    searchEdit = new QLineEdit(productsGroup);
    searchEdit->setPlaceholderText(tr("Search products by name or barcode..."));
    searchEdit->setMinimumHeight(40);
    searchEdit->setClearButtonEnabled(true);
    searchEdit->setAccessibleName(tr("Product search"));
    searchEdit->setToolTip(tr("Search products by name or barcode (F3)"));
    layout->addWidget(searchEdit);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(tr("Category:"), productsGroup));
    categoryCombo = new QComboBox(productsGroup);
    categoryCombo->setMinimumHeight(35);
    categoryCombo->addItem(QStringLiteral("All Categories"));
    filterRow->addWidget(categoryCombo);
    filterRow->addStretch();
    layout->addLayout(filterRow);

    productStack = new QStackedWidget(productsGroup);
    productGrid = new QListView(productStack);
    productGrid->setObjectName(QStringLiteral("productGrid"));
    productGrid->setAccessibleName(tr("Product catalogue"));
    productGrid->setViewMode(QListView::IconMode);
    productGrid->setResizeMode(QListView::Adjust);
    productGrid->setMovement(QListView::Static);
    productGrid->setUniformItemSizes(false);
    productGrid->setSpacing(8);
    productGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    productGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    productGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    productGrid->setMouseTracking(true);
    productGrid->setTabKeyNavigation(true);
    productStack->addWidget(productGrid);

    productEmptyLabel =
        new QLabel(tr("No products match your search.\n\nTry a different term or clear the filters."), productStack);
    productEmptyLabel->setAlignment(Qt::AlignCenter);
    productEmptyLabel->setProperty("kind", QStringLiteral("secondary"));
    productEmptyLabel->setProperty("textScale", QStringLiteral("lg"));
    productStack->addWidget(productEmptyLabel);
    layout->addWidget(productStack, 1);
    return productsGroup;
}

QWidget* MainWindow::setupCartPanel()
{
    cartGroup = new QGroupBox(tr("Shopping Cart"), this);
    cartLayout = new QVBoxLayout(cartGroup);
    cartLayout->setSpacing(10);

    setupCartSelector();

    auto* customerRow = new QHBoxLayout;
    customerButton = new QPushButton(tr("Customer: Walk-in"), cartGroup);
    customerButton->setProperty("kind", QStringLiteral("info"));
    customerRow->addWidget(customerButton, 1);
    clearCustomerButton = new QPushButton(QStringLiteral("✕"), cartGroup);
    clearCustomerButton->setMaximumWidth(32);
    clearCustomerButton->setToolTip(tr("Clear selected customer"));
    clearCustomerButton->setEnabled(false);
    customerRow->addWidget(clearCustomerButton);
    cartLayout->addLayout(customerRow);

    cartStack = new QStackedWidget(cartGroup);
    cartTable = new QTableView(cartStack);
    cartTable->verticalHeader()->hide();
    cartTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    cartTable->setAlternatingRowColors(true);
    cartTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cartTable->setWordWrap(true);
    cartTable->setTextElideMode(Qt::ElideNone);
    cartTable->verticalHeader()->setDefaultSectionSize(54);
    cartTable->setStyleSheet(QStringLiteral("QTableView::item { padding: 4px 3px; }"));
    cartStack->addWidget(cartTable);
    cartEmptyLabel = new QLabel(tr("Cart is empty.\n\nScan a barcode or tap a product to begin."), cartStack);
    cartEmptyLabel->setAlignment(Qt::AlignCenter);
    cartEmptyLabel->setProperty("kind", QStringLiteral("secondary"));
    cartEmptyLabel->setProperty("textScale", QStringLiteral("lg"));
    cartStack->addWidget(cartEmptyLabel);
    cartStack->setCurrentWidget(cartEmptyLabel);
    cartLayout->addWidget(cartStack, 1);

    setupTotalsSection();
    setupActionButtons();
    return cartGroup;
}

void MainWindow::setupCartSelector()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    cartTabs = new QTabWidget(cartGroup);
    cartTabs->setObjectName(QStringLiteral("cartTabs"));
    cartTabs->setTabsClosable(true);
    cartTabs->setMovable(true);
    cartTabs->setDocumentMode(true);
    cartTabs->setContextMenuPolicy(Qt::CustomContextMenu);
    cartTabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    row->addWidget(cartTabs, 1);
    newCartButton = new QPushButton(tr("New Cart"), cartGroup);
    newCartButton->setObjectName(QStringLiteral("newCartButton"));
    newCartButton->setToolTip(tr("Create new shopping cart (F5)"));
    newCartButton->setMinimumHeight(38);
    newCartButton->setProperty("kind", QStringLiteral("primary"));
    row->addWidget(newCartButton);
    cartLayout->addLayout(row);
}

void MainWindow::setupTotalsSection()
{
    totalsGroup = new QGroupBox(tr("Order Summary"), cartGroup);
    auto* grid = new QGridLayout(totalsGroup);
    grid->addWidget(new QLabel(tr("Subtotal:"), totalsGroup), 0, 0);
    subtotalValue = amountLabel(QStringLiteral("amount"), totalsGroup);
    grid->addWidget(subtotalValue, 0, 1);
    taxTitleLabel = new QLabel(totalsGroup);
    grid->addWidget(taxTitleLabel, 1, 0);
    taxValue = amountLabel(QStringLiteral("amount"), totalsGroup);
    grid->addWidget(taxValue, 1, 1);
    grid->addWidget(new QLabel(tr("Discount:"), totalsGroup), 2, 0);
    discountValue = amountLabel(QStringLiteral("amountDiscount"), totalsGroup);
    grid->addWidget(discountValue, 2, 1);
    auto* line = new QFrame(totalsGroup);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 3, 0, 1, 2);
    auto* totalTitle = new QLabel(tr("TOTAL:"), totalsGroup);
    totalTitle->setProperty("role", QStringLiteral("totalTitle"));
    grid->addWidget(totalTitle, 4, 0);
    totalValue = amountLabel(QStringLiteral("amountTotal"), totalsGroup);
    grid->addWidget(totalValue, 4, 1);
    cartLayout->addWidget(totalsGroup);
    refreshTaxTitle();
}

void MainWindow::setupActionButtons()
{
    auto* column = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    discountButton = new QPushButton(tr("Apply Discount"), cartGroup);
    discountButton->setMinimumHeight(45);
    discountButton->setProperty("kind", QStringLiteral("warning"));
    discountButton->setAccessibleName(tr("Apply discount"));
    discountButton->setToolTip(tr("Apply a discount to the current cart (F4)"));
    row->addWidget(discountButton, 2);
    clearCartButton = new QPushButton(tr("Clear Cart"), cartGroup);
    clearCartButton->setMinimumHeight(45);
    clearCartButton->setAccessibleName(tr("Clear cart"));
    clearCartButton->setToolTip(tr("Remove all items from the current cart (Ctrl+W)"));
    row->addWidget(clearCartButton, 1);
    column->addLayout(row);
    checkoutButton = new QPushButton(tr("CHECKOUT"), cartGroup);
    checkoutButton->setObjectName(QStringLiteral("checkoutButton"));
    checkoutButton->setMinimumHeight(60);
    checkoutButton->setProperty("kind", QStringLiteral("primary"));
    checkoutButton->setEnabled(false);
    checkoutButton->setAccessibleName(tr("Checkout"));
    checkoutButton->setToolTip(tr("Take payment for the current cart (F2)"));
    column->addWidget(checkoutButton);
    cartLayout->addLayout(column);
}

void MainWindow::setupMenuBar()
{
    fileMenu = menuBar()->addMenu(tr("&File"));
    exitAction = fileMenu->addAction(tr("Exit"));
    exitAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
}

void MainWindow::setupStatusBar()
{
    statusLabel = new QLabel(tr("Ready"), this);
    statusBar()->addWidget(statusLabel, 1);

    const QString separator = QStringLiteral(" | ");
    statusBar()->addPermanentWidget(new QLabel(separator, this));
    clockLabel = new QLabel(this);
    statusBar()->addPermanentWidget(clockLabel);
    auto showTime = [this] {
        clockLabel->setText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    };
    showTime();
    clockTimer = new QTimer(this);
    clockTimer->setInterval(1000);
    connect(clockTimer, &QTimer::timeout, this, showTime);
    clockTimer->start();
    statusBar()->addPermanentWidget(new QLabel(separator, this));

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    statusBar()->addPermanentWidget(divider);
    statusBar()->addPermanentWidget(statusButton(tr("Inventory"), "info", this));
    statusBar()->addPermanentWidget(statusButton(tr("Sales"), "info", this));
    statusBar()->addPermanentWidget(statusButton(tr("Analytics"), "primary", this));
}

void MainWindow::setupUserInterface()
{
    logoutAction = new QAction(QStringLiteral("Log out"), this);
    logoutAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    connect(logoutAction, &QAction::triggered, this, &MainWindow::onLogout);
    fileMenu->insertAction(exitAction, logoutAction);

    currentUserLabel = new QLabel(this);
    currentUserLabel->setObjectName(QStringLiteral("currentUserLabel"));
    statusBar()->addPermanentWidget(currentUserLabel);
    showCurrentUserInfo();
}

void MainWindow::updateUIPermissions()
{
    UserManager::instance()->logUserAction(QStringLiteral("Application Started"),
                                           QStringLiteral("Opened POS application"));
}

void MainWindow::showCurrentUserInfo()
{
    UserManager* users = UserManager::instance();
    if (!users->isLoggedIn()) {
        currentUserLabel->setText(tr("Not logged in"));
        return;
    }
    const User user = users->getCurrentUser();
    currentUserLabel->setText(QStringLiteral("%1 (%2)").arg(user.fullName, RoleManager::roleToString(user.role)));
}

void MainWindow::applyTheme()
{
    const AppTheme theme = ThemeManager::instance()->theme();
    applyAppTheme(theme);
    if (statusLabel)
        statusLabel->setText(tr("Theme: %1").arg(themeName(theme)));
}

void MainWindow::onLogout()
{
    QMessageBox box(QMessageBox::Question, tr("Logout"), tr("Are you sure you want to logout?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(static_cast<QPushButton*>(nullptr));
    if (box.exec() != QMessageBox::Yes)
        return;
    UserManager::instance()->logout();
    emit logoutRequested();
    close();
}

void MainWindow::applyReceiptSettings(const BusinessSettings& s)
{
    receiptPrinter->setCompanyInfo(s.businessName, s.address, s.phone, s.taxId);
    receiptPrinter->setReceiptFooter(s.receiptFooter);
    const QString label = s.taxLabel.trimmed();
    receiptPrinter->taxLabel = label.isEmpty() ? QStringLiteral("Tax") : label;
    receiptPrinter->setSmtpConfig(smtpConfigFrom(s));
}

void MainWindow::onSettingsChanged()
{
    const BusinessSettings settings = settingsManager->settings();
    applyMoneyFormat(settings);
    refreshTaxTitle();
    updateTotals();
    // Receipts printed after a save carry the new shop details at once.
    applyReceiptSettings(settings);
}

void MainWindow::refreshTaxTitle()
{
    const BusinessSettings& s = settingsManager->settings();
    if (s.taxEnabled && s.taxRate > 0) {
        taxTitleLabel->setText(QStringLiteral("%1 (%2%)%3:").arg(
            s.taxLabel, QString::number(s.taxRate * 100, 'g', 4),
            s.taxInclusive ? QStringLiteral(" incl.") : QString()));
    } else {
        taxTitleLabel->setText(tr("Tax:"));
    }
}

void MainWindow::updateTotals()
{
    const Cart* cart = cartService->current();
    const CartTotals totals = cart ? computeCartTotals(cart->taxInputs(), cart->discount, settingsManager->settings())
                                   : CartTotals{};
    subtotalValue->setText(formatMoney(totals.subtotal));
    taxValue->setText(formatMoney(totals.tax));
    discountValue->setText(formatMoney(totals.discount));
    totalValue->setText(formatMoney(totals.total));
}

void MainWindow::onCartContentChanged()
{
    const Cart* cart = cartService->current();
    const bool hasLines = cart && !cart->items.isEmpty();
    checkoutButton->setEnabled(hasLines);
    updateTotals();
    cartStack->setCurrentWidget(hasLines ? static_cast<QWidget*>(cartTable) : cartEmptyLabel);
}
