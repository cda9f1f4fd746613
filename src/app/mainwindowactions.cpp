// The till window's menus, quick-actions toolbar, shortcuts and theme
// switch, and the gating of its actions by role, country and terminal mode.

#include "app/mainwindow.h"

#include "access/changepassworddialog.h"
#include "access/settingsmanager.h"
#include "access/usermanagementdialog.h"
#include "access/usermanager.h"
#include "app/appstyle.h"
#include "app/cartpanel.h"
#include "app/statusbarpanel.h"
#include "app/colorscheme.h"
#include "app/permissiongate.h"
#include "etims/etimsservice.h"
#include "network/hubsyncagent.h"
#include "network/terminalconfig.h"
#include "selling/checkoutservice.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>
#include <QStatusBar>
#include <QPainter>
#include <QProxyStyle>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

// Builds the till window's menus first and then a toolbar that reuses the same QAction objects, so
// enabling, hiding or re-iconing an action shows in both places. setupMenuBar() creates the
// entries and ends by calling setupToolBar(), which finds its entries by their visible text
// through decorateAction(). That call also records each action with its icon in decoratedActions,
// which refreshActionIcons() walks after a theme change. setupUserInterface() fills the user menu
// and places Log out before Exit, so it must run after setupMenuBar(). Country, terminal settings
// and user permissions are applied by separate methods that can run again when their source
// changes.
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

// The theme's menu entry: its name with its own Alt letter, the first
// letter but for Silver, whose S is System Native's.
QString themeMenuText(AppTheme theme)
{
    // Light gives "&Light", while Silver gives "S&ilver Glossy", which leaves Alt+S to "&System
    // Native". A new theme needs a letter that no other entry of the menu uses.
    return themeName(theme).insert(theme == AppTheme::Silver ? 1 : 0, QLatin1Char('&'));
}

// A menu text as shown, without the marks of its Alt letter.
QString withoutMnemonic(const QString& text)
{
    // "Clo&se Shift..." becomes "Close Shift..." and "A && B" becomes "A & B". An "&" at the very
    // end has nothing to mark and is kept as it is.
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i; // "&&" stands for one "&"
        plain += text.at(i);
    }
    return plain;
}

// The order here is the order in the Theme menu. A theme left out of this list gets no menu entry,
// so applyTheme() would find nothing to tick for it.
const AppTheme kThemes[] = {AppTheme::Light, AppTheme::Dark, AppTheme::Classic, AppTheme::Native,
                            AppTheme::Silver};

// The quick-actions bar keeps room for its overflow button as wide as that
// button really is. The bar reserves the platform's extension extent, but
// the application style sheet makes the button wider than that, so it was
// drawn past the bar's end (half off a 1366 px screen, outside an
// unmaximised window).
class QuickActionsStyle : public QProxyStyle
{
public:
    // Only the extension extent of a QToolBar is changed; every other metric passes through with
    // the base style's value.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        const int extent = QProxyStyle::pixelMetric(metric, option, widget);
        if (metric != PM_ToolBarExtensionExtent || !qobject_cast<const QToolBar*>(widget))
            return extent;
        // This is the object name Qt itself gives a toolbar's overflow button. If no such child is
        // found, the bar falls back to the platform's extent.
        const auto* more = widget->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"),
                                                           Qt::FindDirectChildrenOnly);
        if (!more)
            return extent;
        // The widest figure wins, so the room can grow but never shrink below the platform's
        // value: an extent of 12 with a size hint of 20 reserves 20.
        return std::max({extent, more->minimumWidth(), more->minimumSizeHint().width(), more->sizeHint().width()});
    }
};

} // namespace

// Adds an entry that runs a window method taking no arguments; the checked flag sent by triggered
// is dropped. The entry is returned so that callers can keep it or give it a shortcut.
QAction* MainWindow::addLauncher(QMenu* menu, const QString& text, void (MainWindow::*launcher)())
{
    QAction* entry = menu->addAction(text);
    connect(entry, &QAction::triggered, this, launcher);
    return entry;
}

// cartPanel and settingsManager must exist before this runs, since entries are connected to the
// one and the country is read from the other. Alt letters have to stay unique within a menu and
// along the bar, which is why Finance uses N and Settings uses T: File and Sales already hold F
// and S.
void MainWindow::setupMenuBar()
{
    // File
    fileMenu = menuBar()->addMenu(tr("&File"));
    QAction* newSale = fileMenu->addAction(tr("&New Sale"));
    newSale->setShortcut(QKeySequence::New);
    connect(newSale, &QAction::triggered, cartPanel, &CartPanel::onNewSale);
    fileMenu->addSeparator();
    connect(fileMenu->addAction(tr("&Backup Now")), &QAction::triggered, this, &MainWindow::onBackupNow);
    connect(fileMenu->addAction(tr("&Sync Now")), &QAction::triggered, this, &MainWindow::onSyncNow);
    fileMenu->addSeparator();
    // Kept in a member because setupUserInterface() inserts Log out in front of it.
    exitAction = fileMenu->addAction(tr("E&xit"));
    exitAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    // Sales
    QMenu* salesMenu = menuBar()->addMenu(tr("&Sales"));
    QAction* checkout = salesMenu->addAction(QStringLiteral("&Checkout"));
    checkout->setShortcut(QKeySequence(Qt::Key_F2));
    connect(checkout, &QAction::triggered, this, &MainWindow::onCheckout);
    QAction* discount = salesMenu->addAction(QStringLiteral("Apply &Discount"));
    discount->setShortcut(QKeySequence(Qt::Key_F4));
    connect(discount, &QAction::triggered, this, &MainWindow::onApplyDiscount);
    QAction* newCart = salesMenu->addAction(QStringLiteral("&New Cart"));
    newCart->setShortcut(QKeySequence(Qt::Key_F5));
    connect(newCart, &QAction::triggered, cartPanel, &CartPanel::onNewCart);
    QAction* clearCart = salesMenu->addAction(QStringLiteral("C&lear Cart"));
    clearCart->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    connect(clearCart, &QAction::triggered, cartPanel, &CartPanel::onClearCart);
    salesMenu->addSeparator();
    addLauncher(salesMenu, tr("&Open Shift..."), &MainWindow::onOpenShift);
    addLauncher(salesMenu, tr("Clo&se Shift..."), &MainWindow::onCloseShift);
    salesMenu->addSeparator();
    addLauncher(salesMenu, tr("&View Sales History"), &MainWindow::onViewSalesHistory);
    addLauncher(salesMenu, tr("&Reprint Last Receipt"), &MainWindow::onReprintReceipt);
    addLauncher(salesMenu, tr("&Email Last Receipt"), &MainWindow::onEmailReceipt);
    salesMenu->addSeparator();
    addLauncher(salesMenu, tr("&Process Refund..."), &MainWindow::onProcessRefund);
    salesMenu->addSeparator();
    addLauncher(salesMenu, tr("C&ustomers..."), &MainWindow::onCustomers);

    // Inventory
    QMenu* inventoryMenu = menuBar()->addMenu(tr("&Inventory"));
    manageInventoryAction = addLauncher(inventoryMenu, tr("&Manage Inventory"), &MainWindow::onManageInventory);
    addLauncher(inventoryMenu, tr("&Add Product"), &MainWindow::onAddProduct);
    addLauncher(inventoryMenu, tr("&Stock Take..."), &MainWindow::onStockTake);
    addLauncher(inventoryMenu, tr("&Low Stock Alert"), &MainWindow::onShowLowStock);
    inventoryMenu->addSeparator();
    addLauncher(inventoryMenu, tr("S&uppliers..."), &MainWindow::onManageSuppliers);
    addLauncher(inventoryMenu, tr("&Purchase Orders..."), &MainWindow::onManagePurchaseOrders);

    // Reports
    QMenu* reportsMenu = menuBar()->addMenu(tr("&Reports"));
    analyticsAction = addLauncher(reportsMenu, tr("&Analytics Dashboard"), &MainWindow::onShowAnalytics);
    dailyReportAction = addLauncher(reportsMenu, tr("&Daily Report"), &MainWindow::onDailyReport);
    addLauncher(reportsMenu, tr("D&etailed Reports"), &MainWindow::onShowReports);
    reportsMenu->addSeparator();
    addLauncher(reportsMenu, tr("&Z-Report (End of Day)..."), &MainWindow::onZReport);

    // Finance
    QMenu* financeMenu = menuBar()->addMenu(tr("Fi&nance"));
    addLauncher(financeMenu, tr("&Expenses..."), &MainWindow::onExpenses);
    financeMenu->addSeparator();
    addLauncher(financeMenu, tr("&General Ledger..."), &MainWindow::onGeneralLedger);
    financeMenu->addSeparator();
    vatReturnAction = addLauncher(financeMenu, tr("&VAT Return (Kenya VAT-3)..."), &MainWindow::onVatReturn);
    ukVatAction = addLauncher(financeMenu, tr("VAT Return (&UK, nine boxes)..."), &MainWindow::onUkVatReturn);
    financeMenu->addSeparator();
    payrollAction = addLauncher(financeMenu, tr("&Payroll..."), &MainWindow::onPayroll);
    // Hides the entries of other countries from the start. It has to follow the creation of the
    // three actions above, because it skips those that are still null.
    updateCountryActions();

    // Settings
    QMenu* settingsMenu = menuBar()->addMenu(tr("Se&ttings"));
    QAction* preferences = addLauncher(settingsMenu, tr("&Preferences"), &MainWindow::onPreferences);
    preferences->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    settingsMenu->addSeparator();
    QMenu* themeMenu = settingsMenu->addMenu(tr("&Theme"));
    themeGroup = new QActionGroup(this);
    themeGroup->setExclusive(true);
    for (AppTheme theme : kThemes) {
        QAction* entry = themeMenu->addAction(themeMenuText(theme));
        entry->setCheckable(true);
        // The enum value travels with the entry as an int; the handler below casts it back, and
        // applyTheme() compares against it to find the entry to tick.
        entry->setData(int(theme));
        themeGroup->addAction(entry);
    }
    // triggered comes from a user's choice, not from setChecked(), so the tick set by applyTheme()
    // does not call setTheme() again.
    connect(themeGroup, &QActionGroup::triggered, this, [](QAction* entry) {
        ThemeManager::instance()->setTheme(static_cast<AppTheme>(entry->data().toInt()));
    });

    // Stays empty here; setupUserInterface() adds its entries.
    userMenu = menuBar()->addMenu(tr("&User"));

    // Help
    QMenu* helpMenu = menuBar()->addMenu(tr("&Help"));
    QAction* manual = helpMenu->addAction(tr("&User Manual"));
    manual->setShortcut(QKeySequence(Qt::Key_F1));
    connect(manual, &QAction::triggered, this, &MainWindow::onShowHelp);
    addLauncher(helpMenu, tr("&About"), &MainWindow::onAbout);
    QAction* shortcuts = helpMenu->addAction(tr("&Keyboard Shortcuts"));
    connect(shortcuts, &QAction::triggered, this, &MainWindow::onShowShortcuts);
    addLauncher(helpMenu, tr("&Run Setup Wizard..."), &MainWindow::onRunSetupWizard);

    // Must come last: the toolbar looks its actions up in the finished menus, and an entry added
    // or given a shortcut later would miss its button or its key in the tooltip.
    setupToolBar(fileMenu, salesMenu, inventoryMenu, reportsMenu, settingsMenu, helpMenu);
}

// Finds a menu entry by its translated text without the Alt mark, gives it an icon and a tooltip,
// and returns it, or null if no entry matches. The whole text counts, dots included: "Process
// Refund..." matches "&Process Refund...", but "Process Refund" would not. Renaming a menu entry
// therefore means renaming it in setupToolBar() too.
QAction* MainWindow::decorateAction(QMenu* menu, const QString& text, AppIcon icon, const QString& tooltip)
{
    const QString wanted = tr(text.toUtf8().constData());
    for (QAction* entry : menu->actions()) {
        if (withoutMnemonic(entry->text()) != wanted)
            continue;
        entry->setIcon(appIcon(icon));
        const QKeySequence key = entry->shortcut();
        // With Ctrl+N set on the entry, "Start a new sale" becomes "Start a new sale (Ctrl+N)".
        // The key is read once, so a later change of shortcut would not reach the tooltip.
        entry->setToolTip(key.isEmpty()
                              ? tooltip
                              : QStringLiteral("%1 (%2)").arg(tooltip, key.toString(QKeySequence::NativeText)));
        // Remembered so that refreshActionIcons() can fetch the same icon again after a theme
        // change.
        decoratedActions.append({entry, icon});
        return entry;
    }
    return nullptr;
}

void MainWindow::setupToolBar(QMenu* file, QMenu* sales, QMenu* inventory, QMenu* reports, QMenu* settings,
                              QMenu* help)
{
    QAction* newSale = decorateAction(file, QStringLiteral("New Sale"), AppIcon::NewSale,
                                      QStringLiteral("Start a new sale"));
    QAction* history = decorateAction(sales, QStringLiteral("View Sales History"), AppIcon::SalesHistory,
                                      QStringLiteral("Browse past sales"));
    QAction* refund = decorateAction(sales, QStringLiteral("Process Refund..."), AppIcon::Refund,
                                     QStringLiteral("Refund a previous sale"));
    QAction* stock = decorateAction(inventory, QStringLiteral("Manage Inventory"), AppIcon::Inventory,
                                    QStringLiteral("Manage products and stock"));
    QAction* lowStock = decorateAction(inventory, QStringLiteral("Low Stock Alert"), AppIcon::LowStock,
                                       QStringLiteral("Show products running low"));
    QAction* reportsEntry = decorateAction(reports, QStringLiteral("Detailed Reports"), AppIcon::Reports,
                                           QStringLiteral("Sales reports and exports"));
    QAction* customers = decorateAction(sales, QStringLiteral("Customers..."), AppIcon::Customers,
                                        QStringLiteral("Customer accounts"));
    QAction* preferences =
        decorateAction(settings, QStringLiteral("Preferences"), AppIcon::Preferences,
                       QStringLiteral("Business details, receipts, payment methods and hardware settings"));
    QAction* sync = decorateAction(file, QStringLiteral("Sync Now"), AppIcon::Sync,
                                   QStringLiteral("Sync with the hub till (Terminal Mode)"));
    QAction* backup = decorateAction(file, QStringLiteral("Backup Now"), AppIcon::Backup,
                                     QStringLiteral("Back up the database now"));
    QAction* manual = decorateAction(help, QStringLiteral("User Manual"), AppIcon::Help,
                                     QStringLiteral("Open the user manual"));

    QToolBar* bar = addToolBar(QStringLiteral("Quick actions"));
    // QMainWindow::saveState() and style sheets identify a toolbar by this name, so it should stay
    // the same.
    bar->setObjectName(QStringLiteral("quickActionsToolBar"));
    auto* barStyle = new QuickActionsStyle;
    // QWidget::setStyle() does not take ownership of the style; as a child of the bar it is
    // deleted along with it.
    barStyle->setParent(bar);
    bar->setStyle(barStyle);
    bar->setMovable(false);
    bar->setIconSize(QSize(22, 22));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Each inner list is one block of buttons, shown in this order, with a separator between
    // blocks: three blocks give two separators.
    const QList<QList<QAction*>> groups = {{newSale, history, refund},
                                           {stock, lowStock, customers, reportsEntry},
                                           {sync, backup, preferences, manual}};
    for (qsizetype g = 0; g < groups.size(); ++g) {
        if (g > 0)
            bar->addSeparator();
        for (QAction* entry : groups.at(g))
            if (entry)
                bar->addAction(entry);
    }
}

void MainWindow::setupKeyboardShortcuts()
{
    // F3 has no menu entry, so it needs a QShortcut of its own. The window context makes it work
    // wherever the focus is within this window, as long as the window is active.
    auto* search = new QShortcut(QKeySequence(Qt::Key_F3), this);
    search->setContext(Qt::WindowShortcut);
    connect(search, &QShortcut::activated, this, [this] {
        if (!searchEdit)
            return;
        searchEdit->setFocus(Qt::ShortcutFocusReason);
        // With the old text selected, the next typing replaces it.
        searchEdit->selectAll();
    });
}

// Adds the entries that concern the signed-in user. It needs userMenu, fileMenu and exitAction
// from setupMenuBar(), and statusPanel for the user label.
void MainWindow::setupUserInterface()
{
    userManagementAction = new QAction(QStringLiteral("&User Management"), this);
    connect(userManagementAction, &QAction::triggered, this, &MainWindow::onUserManagement);
    userMenu->addAction(userManagementAction);
    changePasswordAction = new QAction(QStringLiteral("&Change Password"), this);
    connect(changePasswordAction, &QAction::triggered, this, &MainWindow::onChangePassword);
    userMenu->addAction(changePasswordAction);

    logoutAction = new QAction(QStringLiteral("&Log out"), this);
    logoutAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    connect(logoutAction, &QAction::triggered, this, &MainWindow::onLogout);
    // insertAction() puts Log out directly before Exit, below the separator, where addAction()
    // would put it after Exit.
    fileMenu->insertAction(exitAction, logoutAction);

    statusPanel->addCurrentUserLabel();
    currentUserLabel = statusPanel->currentUserLabel();
}

// Brings the window in line with the theme ThemeManager holds: application look first, then the
// menu tick, the icons and the status text. The icons come after applyAppTheme() because the
// overflow arrow is drawn in the palette's current text colour.
void MainWindow::applyTheme()
{
    const AppTheme theme = ThemeManager::instance()->theme();
    applyAppTheme(theme);
    if (themeGroup) {
        for (QAction* entry : themeGroup->actions()) {
            if (entry->data().toInt() == int(theme)) {
                entry->setChecked(true);
                break;
            }
        }
    }
    refreshActionIcons();
    if (statusLabel)
        statusLabel->setText(tr("Theme: %1").arg(themeName(theme)));
}

void MainWindow::refreshActionIcons()
{
    for (const auto& [entry, icon] : decoratedActions)
        entry->setIcon(appIcon(icon));
    // The toolbar's overflow button: Qt's own arrow is dark on every
    // theme; this one follows the theme's text colour.
    for (QToolButton* more : findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        QPixmap glyph(32, 32);
        glyph.fill(Qt::transparent);
        QPainter painter(&glyph);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::ButtonText), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Draws two chevrons side by side, like "»". For x = 8 the strokes run from (8, 9) to the
        // tip at (15, 16) and back to (8, 23); the second starts at x = 17 and ends at 24, inside
        // the 32 px pixmap.
        for (int x : {8, 17}) {
            painter.drawLine(QPointF(x, 9), QPointF(x + 7, 16));
            painter.drawLine(QPointF(x + 7, 16), QPointF(x, 23));
        }
        // The painter has to let go of the pixmap before the icon takes a copy of it.
        painter.end();
        more->setIcon(QIcon(glyph));
    }
}

// Greys out User Management unless the user may manage or view users. Each call also logs an
// "Application Started" entry, so calling it just to refresh the menu would add another one to the
// log.
void MainWindow::updateUIPermissions()
{
    UserManager* users = UserManager::instance();
    if (userManagementAction)
        userManagementAction->setEnabled(users->hasPermission(Permission::ManageUsers) ||
                                         users->hasPermission(Permission::ViewUsers));
    users->logUserAction(QStringLiteral("Application Started"), QStringLiteral("Opened POS application"));
}

// Shows the UK VAT return for "GB" only, and the Kenyan VAT return and payroll for "KE" only; any
// other country code hides all three. It must run again after the country setting changes.
void MainWindow::updateCountryActions()
{
    const QString country = settingsManager->settings().country;
    if (ukVatAction)
        ukVatAction->setVisible(country == QLatin1String("GB"));
    if (vatReturnAction)
        vatReturnAction->setVisible(country == QLatin1String("KE"));
    if (payrollAction)
        payrollAction->setVisible(country == QLatin1String("KE"));
}

// Loads the terminal settings afresh and hands them to the parts that use them, skipping those
// that are null. Call it again whenever the stored settings change, as nothing here watches them.
void MainWindow::applyTerminalConfig()
{
    const TerminalConfig config = TerminalConfig::load();
    // Switched on but never paired works as a standalone till.
    const bool active = config.enabled && !config.bearerToken.isEmpty();
    if (checkoutService)
        checkoutService->markPendingSync = active;
    // Both services get the whole configuration even when the terminal is not active, so switching
    // it off reaches them too.
    if (etimsService)
        etimsService->setTerminal(config);
    if (hubSyncAgent)
        hubSyncAgent->setConfig(config);
    if (terminalLabel) {
        terminalLabel->setVisible(active);
        if (active)
            terminalLabel->setText(QStringLiteral("Terminal: %1").arg(config.terminalName));
    }
}

void MainWindow::onUserManagement()
{
    if (!checkPermission(this, Permission::ViewUsers, QStringLiteral("access user management")))
        return;
    UserManagementDialog dialog(this);
    dialog.exec();
}

void MainWindow::onChangePassword()
{
    ChangePasswordDialog dialog(ChangePasswordDialog::Voluntary, this);
    // The same dialog opens again after a refused change, now showing the error, until the change
    // succeeds or the user cancels.
    while (dialog.exec() == QDialog::Accepted) {
        if (UserManager::instance()->changeOwnPassword(dialog.currentPassword(), dialog.newPassword())) {
            QMessageBox::information(this, tr("Success"), tr("Password changed successfully!"));
            UserManager::instance()->logUserAction(QStringLiteral("Change Password"),
                                                   QStringLiteral("User changed their own password"));
            return;
        }
        dialog.showError(tr("Failed to change password. Please check your current password."));
    }
}

// Asks first, then settles the inventory window, and only then ends the session. Every step before
// logout() can still call it off and leave the user signed in.
void MainWindow::onLogout()
{
    if (unpaidCartCount() > 0) {
        // One question: the carts that would be lost are the point.
        if (!confirmUnpaidCarts(tr("Log out anyway? The unpaid carts are lost.")))
            return;
    } else {
        QMessageBox box(QMessageBox::Question, tr("Logout"), tr("Are you sure you want to logout?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(static_cast<QPushButton*>(nullptr));
        // Esc or closing the box counts as No.
        if (box.exec() != QMessageBox::Yes)
            return;
    }
    // Unsaved stock edits are saved under the user who typed them, or dropped.
    if (!closeInventoryWindow())
        return;
    // close() delivers its close event at once, so the flag has to be set before it.
    closeConfirmed = true;
    UserManager::instance()->logout();
    emit logoutRequested();
    close();
}

void MainWindow::onShowShortcuts()
{
    // This list is written by hand and not read from the actions, so a changed shortcut must be
    // changed here as well.
    QMessageBox::information(this, tr("Keyboard Shortcuts"),
                             tr("Keyboard Shortcuts:\n\n"
                                "Ctrl+N  —  New Sale (clears current cart)\n"
                                "Ctrl+W  —  Clear Cart\n"
                                "Ctrl+L  —  Logout\n"
                                "Ctrl+Q  —  Exit\n"
                                "F1      —  User Manual\n"
                                "F2      —  Checkout\n"
                                "F3      —  Search Products\n"
                                "F4      —  Apply Discount\n"
                                "F5      —  New Cart\n"));
}
