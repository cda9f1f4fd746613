/*
 * Builds the till window, connects its services to its panels, and keeps the order summary and
 * receipt details in line with the shop's settings. The constructor goes from database to
 * settings, services, window size, widgets and finally signals, and later steps use what earlier
 * ones created. Cart changes reach updateTotals() through the cart panel's signal, and saved
 * settings reach the formats, labels, panels and receipt printer through onSettingsChanged().
 * Closing runs the other way: questions first, then the window state is saved, and the destructor
 * takes down the services that depend on others before those they use.
 */
#include "app/mainwindow.h"

#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "accounting/vat.h"
#include "app/appstyle.h"
#include "app/cartpanel.h"
#include "app/colorscheme.h"
#include "app/plainmessage.h"
#include "app/productspanel.h"
#include "app/statusbarpanel.h"
#include "app/toast.h"
#include "app/windowplacement.h"
#include "data/backupfailurenotice.h"
#include "data/database.h"
#include "etims/etimsservice.h"
#include "messaging/schedulemanager.h"
#include "network/hubsyncagent.h"
#include "network/posapiserver.h"
#include "output/receiptprinter.h"
#include "selling/cartservice.h"
#include "selling/carttotals.h"
#include "selling/checkoutservice.h"
#include "selling/inventorymanager.h"
#include "selling/shiftmanager.h"

#include <QAbstractItemView>

#include <algorithm>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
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

// The shop's outgoing mail as the receipt printer sends it.
SmtpConfig smtpConfigFrom(const BusinessSettings& s)
{
    SmtpConfig config;
    config.host = s.smtpHost;
    config.port = s.smtpPort;
    config.security = s.smtpSecurity;
    config.username = s.smtpUsername;
    config.password = s.smtpPassword;
    // Without a sender address of its own the mail goes out under the shop's general e-mail
    // address.
    config.fromAddress = s.smtpFromEmail.isEmpty() ? s.email : s.smtpFromEmail;
    config.fromName = s.businessName;
    return config;
}

QLabel* amountLabel(const QString& role, QWidget* parent)
{
    // Shows a formatted zero until updateTotals() writes the first real amount, so the money
    // format has to be applied before these labels are built.
    auto* label = new QLabel(formatMoney(0), parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setProperty("role", role);
    return label;
}

} // namespace

MainWindow::MainWindow(Database& db, QWidget* parent)
    : MainWindow(db, Services::Started, parent)
{
}

MainWindow::MainWindow(Database& db, Services services, QWidget* parent)
    : QMainWindow(parent)
    , database(db)
{
    // Created ahead of the database check, so it exists even in a window that fails to initialise;
    // the destructor then deletes it along with pointers that are still null.
    receiptPrinter = new ReceiptPrinter();

    // The start-up has opened the database already; this only repairs a
    // window built over a database that was closed in between.
    if (!database.initialize(true)) {
        plainMessage(this, QMessageBox::Critical, tr("Database Error"),
                     tr("Failed to initialize database: ") + database.getLastError());
        // Leaves ready false and the remaining services and panels null, which is why closeEvent()
        // tests ready before it asks anything.
        return;
    }

    // Settings come before the other services and the widgets: the money format and tax rate taken
    // from them here must be in place when the first amounts are formatted and totals computed.
    settingsManager = new SettingsManager(QSqlDatabase::database(), this);
    setupFiling();
    applyMoneyFormat(settingsManager->settings());
    handRateToVat(settingsManager->settings().taxRate);

    inventoryManager = new InventoryManager(database);
    scheduleManager = new ScheduleManager(database, this);
    scheduleManager->initDatabase();
    sqlDatabase = QSqlDatabase::database();
    shiftManager = new ShiftManager(sqlDatabase, this);
    cartService = new CartService(this);

    UserManager* users = UserManager::instance();
    OperatorContext cashier;
    // The cashier's names are read once, here, and stay fixed for the life of this window, which
    // serves a single sign-in. The log callback looks up the user manager again at each call.
    cashier.userName = users->getCurrentUsername();
    cashier.displayName = users->getCurrentUser().fullName;
    cashier.log = [](const QString& action, const QString& details) {
        UserManager::instance()->logUserAction(action, details);
    };
    checkoutService = new CheckoutService(database, inventoryManager, receiptPrinter, cashier);
    // Filing is tried first: when the invoice cannot be queued the hook returns false with the
    // reason in error, and the shift is left untouched. Without a filing service that step is
    // skipped, and without shift figures nothing is added to the shift.
    checkoutService->withinSaleHook = [this](int saleId, QString* error) {
        if (etimsService && !etimsService->queueWithinSale(saleId, error))
            return false;
        // Stored with the sale or not at all: a till killed once the sale is
        // in the file (while its receipt prints) still has it in its shift.
        if (shiftSaleOfCheckout)
            shiftManager->recordSale(*shiftSaleOfCheckout);
        return true;
    };
    checkoutService->saleRecordedHook = [this](int saleId) {
        if (etimsService)
            etimsService->saleRecorded(saleId);
    };
    // The local API listens once the window is up (runDeferredStartup).
    apiServer = new PosApiServer(database, *inventoryManager, *cartService, *settingsManager, this);
    // Configured by applyTerminalConfig; syncs only while paired.
    hubSyncAgent = new HubSyncAgent(database, this);
    // The agent exists before the status bar does, so the label may still be null when a result
    // arrives.
    connect(hubSyncAgent, &HubSyncAgent::syncFinished, this, [this](bool ok, const QString& summary) {
        if (terminalLabel)
            terminalLabel->setText(HubSyncAgent::statusLine(ok, summary));
    });
    connect(hubSyncAgent, &HubSyncAgent::salePushRejected, this, [this](int saleId, const QString& reason) {
        showToast(tr("Sale #%1 not accepted by hub (%2) — still queued").arg(QString::number(saleId), reason),
                  QStringLiteral("warning"));
    });
    connect(hubSyncAgent, &HubSyncAgent::pairingRevoked, this, [this] {
        showToast(tr("The hub no longer knows this till — pair it again "
                     "(Settings > Preferences > Hardware > Terminal mode...)"),
                  QStringLiteral("warning"));
    });
    connect(hubSyncAgent, &HubSyncAgent::catalogUpdated, this, [this] { reloadProducts(); });

    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, &MainWindow::applyTheme);

    setWindowTitle(tr("QuorvanePOS"));
    // The minimum size must be set before placeOnScreen(), which passes it on to the placement,
    // and the placement must precede setupUI(), which divides the window's width between products
    // and cart.
    setMinimumSize(1024, 640);
    placeOnScreen();

    setupUI();
    applyTerminalConfig();
    applyTheme();

    productsPanel->loadProducts();
    updateTotals();
    cartPanel->refreshCartDisplay();
    setupUserInterface();
    updateUIPermissions();
    applyTheme();

    connect(inventoryManager, &InventoryManager::inventoryLow, this, &MainWindow::onInventoryLow);
    connect(inventoryManager, &InventoryManager::inventoryCritical, this, &MainWindow::onInventoryCritical);
    connect(inventoryManager, &InventoryManager::inventoryOutOfStock, this, &MainWindow::onInventoryOutOfStock);

    applyReceiptSettings(settingsManager->settings());
    checkoutService->loyaltySpendPerPoint = settingsManager->settings().loyaltySpendPerPoint;
    // Connected only now because onSettingsChanged() uses the panels, the tax label, the receipt
    // printer and the checkout service without null checks.
    connect(settingsManager, &SettingsManager::settingsChanged, this, &MainWindow::onSettingsChanged);
    // showToast() uses this pointer unchecked. The messages below are queued with a zero timer and
    // so appear from the event loop, when construction is finished.
    toasts = new ToastPresenter(this, this);
    // Filing switched on but stopped by a key the secret store cannot open:
    // the till says why at start rather than going quiet.
    if (etimsService && etimsService->config().enabled && !etimsService->config().keyError.isEmpty()
        && !etimsService->isActive())
        QTimer::singleShot(0, this, [this] { showToast(etimsService->inactiveReason(), QStringLiteral("warning")); });
    // The day's backup runs beside the sign-in and may fail before or after
    // the window is up: either way the till says so once.
    connect(BackupFailureNotice::instance(), &BackupFailureNotice::failed, this, &MainWindow::showBackupFailure);
    // Set last: from here on closing the window asks about unpaid carts and the inventory window.
    ready = true;
    // A held window skips the background services but still reports a failed backup.
    if (services == Services::Started)
        QTimer::singleShot(0, this, &MainWindow::runDeferredStartup);
    else
        QTimer::singleShot(0, this, &MainWindow::showBackupFailure);
}

void MainWindow::showBackupFailure()
{
    // Reached both from the failed signal and from a queued call at start, so finding no reason is
    // a normal case and shows nothing.
    const QString reason = BackupFailureNotice::instance()->takePending();
    if (reason.isEmpty())
        return;
    const QString text = tr("Daily backup failed: ") + reason;
    showStatus(text);
    showToast(text, QStringLiteral("error"));
}

MainWindow::~MainWindow()
{
    // These go before the window's remaining children, which QObject destroys after this body, so
    // the cart service and settings manager that the API server refers to are still alive here.
    // The checkout service goes before the inventory manager and receipt printer it was given.
    // Deleting a child by hand also takes it off its parent's list, so it is not deleted twice.
    delete hubSyncAgent;
    delete apiServer;
    delete checkoutService;
    delete inventoryManager;
    delete receiptPrinter;
}

void MainWindow::placeOnScreen()
{
    const SavedWindowState saved = loadWindowState();
    QScreen* display = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without a usable saved size the window asks for 1400 x 900. With no screen to measure
    // against, that wish is applied as it is.
    const QSize wanted = saved.size.isValid() ? saved.size : QSize(1400, 900);
    if (!display) {
        resize(wanted);
        return;
    }
    const WindowPlacement placement = placeWindow(wanted, saved.maximized, display->availableGeometry(), minimumSize());
    // The normal size is set even when the window opens maximized, so that leaving the maximized
    // state has a size to return to. The flag is added to the window state without clearing its
    // other bits.
    resize(placement.size);
    if (placement.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

int MainWindow::unpaidCartCount() const
{
    // There is no cart service when the database failed to open, and so nothing to lose.
    if (!cartService)
        return 0;
    int count = 0;
    // Counts carts, not lines: three carts with 3, 0 and 1 lines give 2.
    for (int id : cartService->sortedIds())
        if (const Cart* cart = cartService->cartById(id); cart && !cart->items.isEmpty())
            ++count;
    return count;
}

bool MainWindow::confirmUnpaidCarts(const QString& question)
{
    const int unpaid = unpaidCartCount();
    if (unpaid == 0)
        return true;
    const QString text = (unpaid == 1 ? tr("1 cart still holds items that have not been paid for.")
                                      : tr("%1 carts still hold items that have not been paid for.").arg(unpaid))
        + QStringLiteral("\n\n") + question;
    QMessageBox box(QMessageBox::Warning, tr("Unpaid Carts"), text, QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    // No is the default, so pressing Enter without reading keeps the carts.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The tests run left to right, so a cashier who already agreed while logging out is not asked
    // a second time, and a window that never became ready closes without a question.
    if (ready && !closeConfirmed
        && !confirmUnpaidCarts(tr("Exit anyway? The unpaid carts are lost."))) {
        event->ignore();
        return;
    }
    // Comes after the cart question and can still stop the close. Both refusals return before the
    // window state is saved.
    if (ready && !closeInventoryWindow()) {
        event->ignore();
        return;
    }
    SavedWindowState state;
    state.maximized = isMaximized();
    const QRect normal = normalGeometry();
    // A maximized window stores the size it would have when restored, not the screen-filling one.
    // If that is unknown an invalid size is stored, the case in which placeOnScreen() uses its
    // default.
    state.size = state.maximized ? (normal.isValid() ? normal.size() : QSize()) : size();
    saveWindowState(state);
    QMainWindow::closeEvent(event);
}

void MainWindow::setupUI()
{
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setSpacing(10);

    auto* splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(8);
    // The products panel has to be built first, because setupCartPanel() connects a cart signal to
    // it.
    splitter->addWidget(setupProductsPanel());
    QWidget* cartSide = setupCartPanel();
    // This is the limit when the divider is dragged; the opening width is worked out below and is
    // larger.
    cartSide->setMinimumWidth(440);
    splitter->addWidget(cartSide);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    // Enough room on the cart side for the product names beside the price,
    // quantity and subtotal columns, and four card columns on a 1366 screen;
    // on a narrower screen the cards give way, not the cart.
    const int room = std::max(width(), minimumWidth()) - 30;
    // The cart gets 38 percent of the room, held between 500 and 540. A 1366 wide window leaves
    // 1336, so the cart gets 507 and the products 829. At 1024 the share would be 377 and is
    // raised to 500; at 1920 it would be 718 and is cut to 540.
    const int cartWidth = std::clamp(room * 38 / 100, 500, 540);
    splitter->setSizes({room - cartWidth, cartWidth});
    layout->addWidget(splitter);
    setCentralWidget(central);

    setupMenuBar();
    setupStatusBar();
    setupKeyboardShortcuts();
}

QWidget* MainWindow::setupProductsPanel()
{
    productsPanel = new ProductsPanel(database, inventoryManager, cartService, this);
    // The panel is itself the group box, and the pointers below are shortcuts to widgets that
    // belong to it.
    productsGroup = productsPanel;
    searchEdit = productsPanel->searchEdit();
    categoryCombo = productsPanel->categoryCombo();
    productStack = productsPanel->productStack();
    productGrid = productsPanel->productGrid();
    productEmptyLabel = productsPanel->emptyLabel();
    connect(productsPanel, &ProductsPanel::statusMessage, this, [this](const QString& text) {
        // The panels are built before the status bar, so a message sent during the set-up finds no
        // label and is dropped.
        if (statusLabel)
            statusLabel->setText(text);
    });
    return productsPanel;
}

QWidget* MainWindow::setupCartPanel()
{
    cartPanel = new CartPanel(database, cartService, this);
    // Reads the settings at the time of the call, so a cart's total follows a changed tax rate. It
    // uses the same calculation as updateTotals(), which keeps the panel's figure and the order
    // summary in agreement.
    cartPanel->cartTotal = [this](const Cart& cart) {
        return computeCartTotals(cart.taxInputs(), cart.discount, settingsManager->settings()).total;
    };
    cartGroup = cartPanel;
    cartLayout = qobject_cast<QVBoxLayout*>(cartPanel->layout());
    cartTabs = cartPanel->cartTabs();
    newCartButton = cartPanel->newCartButton();
    customerButton = cartPanel->customerButton();
    clearCustomerButton = cartPanel->clearCustomerButton();
    cartStack = cartPanel->cartStack();
    cartTable = cartPanel->cartTable();
    cartEmptyLabel = cartPanel->cartEmptyLabel();
    discountButton = cartPanel->discountButton();
    clearCartButton = cartPanel->clearCartButton();
    checkoutButton = cartPanel->checkoutButton();
    connect(cartPanel, &CartPanel::statusMessage, this, [this](const QString& text) {
        if (statusLabel)
            statusLabel->setText(text);
    });
    connect(cartPanel, &CartPanel::totalsOutdated, this, &MainWindow::updateTotals);
    connect(cartPanel, &CartPanel::newSaleStarted, productsPanel, &ProductsPanel::resetFilters);
    connect(cartPanel, &CartPanel::customerRequested, this, &MainWindow::onSelectCustomer);
    connect(cartPanel, &CartPanel::clearCustomerRequested, this, &MainWindow::onClearCustomer);
    connect(cartPanel, &CartPanel::discountRequested, this, &MainWindow::onApplyDiscount);
    connect(cartPanel, &CartPanel::checkoutRequested, this, &MainWindow::onCheckout);

    // Needs cartPanel and cartGroup to be set, since the summary box is created inside the one and
    // handed to the other.
    setupTotalsSection();
    return cartPanel;
}

void MainWindow::setupTotalsSection()
{
    totalsGroup = new QGroupBox(tr("Order Summary"), cartGroup);
    totalsGroup->setObjectName(QStringLiteral("orderSummary"));
    auto* grid = new QGridLayout(totalsGroup);
    grid->setContentsMargins(4, 0, 4, 0);
    grid->setVerticalSpacing(0);
    grid->addWidget(new QLabel(tr("Subtotal:"), totalsGroup), 0, 0);
    subtotalValue = amountLabel(QStringLiteral("amount"), totalsGroup);
    grid->addWidget(subtotalValue, 0, 1);
    // Created without text; refreshTaxTitle() at the end fills in the label and rate, and does so
    // again after a change of settings.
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
    cartPanel->setTotalsBox(totalsGroup);
    refreshTaxTitle();
}

void MainWindow::setupStatusBar()
{
    statusPanel = new StatusBarPanel(statusBar(), shiftManager, this);
    connect(statusPanel, &StatusBarPanel::salesHistoryRequested, this, &MainWindow::onViewSalesHistory);
    statusLabel = statusPanel->statusLabel();
    clockLabel = statusPanel->clockLabel();
    clockTimer = statusPanel->clockTimer();
    terminalLabel = statusPanel->terminalLabel();
    connect(statusPanel, &StatusBarPanel::inventoryRequested, this, &MainWindow::onManageInventory);
    connect(statusPanel, &StatusBarPanel::analyticsRequested, this, &MainWindow::onShowAnalytics);
    connect(statusPanel, &StatusBarPanel::etimsChipClicked, this, &MainWindow::onEtimsChipClicked);
    if (etimsService)
        connect(etimsService, &EtimsService::changed, this, &MainWindow::updateEtimsChip);
    // Called once even without a filing service, so that the chip starts in a defined state; later
    // updates come from the service's changed signal.
    updateEtimsChip();
}

void MainWindow::showCurrentUserInfo()
{
    statusPanel->showCurrentUserInfo();
}

void MainWindow::showToast(const QString& text, const QString& kind)
{
    toasts->showToast(text, kind);
}

void MainWindow::applyReceiptSettings(const BusinessSettings& s)
{
    receiptPrinter->setCompanyInfo(s.businessName, s.address, s.phone, s.taxId);
    receiptPrinter->setReceiptFooter(s.receiptFooter);
    const QString label = s.taxLabel.trimmed();
    // A label of nothing but spaces counts as missing and prints as "Tax", the same fallback
    // refreshTaxTitle() uses on screen.
    receiptPrinter->taxLabel = label.isEmpty() ? QStringLiteral("Tax") : label;
    receiptPrinter->setSmtpConfig(smtpConfigFrom(s));
}

void MainWindow::onSettingsChanged()
{
    const BusinessSettings settings = settingsManager->settings();
    // The money format and tax rate are replaced first, because the totals, cart tabs and product
    // list refreshed below are to be shown with the new values.
    applyMoneyFormat(settings);
    handRateToVat(settings.taxRate);
    updateCountryActions();
    refreshTaxTitle();
    updateTotals();
    // The cart tabs carry each cart's total.
    cartPanel->updateCartSelector();
    productsPanel->loadProducts();
    // Receipts printed after a save carry the new shop details at once.
    applyReceiptSettings(settings);
    checkoutService->loyaltySpendPerPoint = settings.loyaltySpendPerPoint;
}

void MainWindow::reloadProducts()
{
    productsPanel->loadProducts();
    // Stock is checked again after the reload, as the change may have moved products across a
    // warning level.
    inventoryManager->checkAllInventoryLevels();
}

void MainWindow::refreshTaxTitle()
{
    const BusinessSettings& s = settingsManager->settings();
    if (s.taxEnabled && s.taxRate > 0) {
        // A blank label (an old store, a hand edit) reads as "Tax", never " (16%):".
        const QString label = s.taxLabel.trimmed().isEmpty() ? QStringLiteral("Tax") : s.taxLabel.trimmed();
        // The rate is stored as a fraction: 0.16 with the label VAT and inclusive prices gives
        // "VAT (16%) incl.:", and 0.085 shows as 8.5. Four significant digits hide rounding noise,
        // such as 0.07 * 100 coming out slightly above 7. The three values are filled in by one
        // call, so a percent sign typed into the label is not taken for a placeholder.
        taxTitleLabel->setText(QStringLiteral("%1 (%2%)%3:").arg(
            label, QString::number(s.taxRate * 100, 'g', 4),
            s.taxInclusive ? QStringLiteral(" incl.") : QString()));
    } else {
        taxTitleLabel->setText(tr("Tax:"));
    }
}

void MainWindow::updateTotals()
{
    const Cart* cart = cartService->current();
    // With no current cart a default CartTotals is shown, so figures of an earlier cart do not
    // linger.
    const CartTotals totals = cart ? computeCartTotals(cart->taxInputs(), cart->discount, settingsManager->settings())
                                   : CartTotals{};
    subtotalValue->setText(formatMoney(totals.subtotal));
    taxValue->setText(formatMoney(totals.tax));
    discountValue->setText(formatMoney(totals.discount));
    totalValue->setText(formatMoney(totals.total));
}
