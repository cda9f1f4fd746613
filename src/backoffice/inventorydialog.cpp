/*
 * Builds the inventory window and feeds its tabs from one product list. loadInventoryData reads
 * the database and fills the overview model and the editable grid; the cards, alerts and analytics
 * are then worked out from the overview's copy. Typed edits wait in the grid until
 * onSaveChangesClicked writes them, while stock adjustments, deletion of stored products and
 * import write directly, reload, and emit productsChanged. Stock signals from the inventory
 * manager take a shorter way: they gather in stockChanges and a timer applies them in one batch.
 * The tabs must exist before the first load, which writes to their models and labels.
 */
#include "backoffice/inventorydialog.h"

#include "access/usermanager.h"
#include "app/balancedcolumns.h"
#include "app/colorscheme.h"
#include "app/permissiongate.h"
#include "app/plainmessage.h"
#include "access/moneyformat.h"
#include "backoffice/inventoryalerts.h"
#include "backoffice/inventoryanalytics.h"
#include "backoffice/inventorygrid.h"
#include "backoffice/inventoryoverview.h"
#include "backoffice/inventoryquantityinput.h"
#include "backoffice/inventorystockadjust.h"
#include "backoffice/inventorytransfer.h"
#include "data/database.h"
#include "data/productrepository.h"
#include "selling/inventorymanager.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QFile>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>
#include <utility>

namespace {

// The auto-save notice and the auto-refresh check box and notice spell out 60s and 30s as plain
// text, so a new value here needs those texts changed with it.
constexpr int kAutoSaveMs = 60000;
constexpr int kAutoRefreshMs = 30000;
constexpr int kNoticeMs = 3000;
constexpr int kSearchDebounceMs = 250;
constexpr int kSummariesAfterSaleMs = 300;
constexpr int kAskBeforePrintingRows = 5000;

// Shrinks a wanted size to what the primary screen can show, leaving 16 pixels of width and 48 of
// height free. Width and height are cut separately: with 1366 x 728 available the room is 1350 x
// 680, so 1200 x 800 becomes 1200 x 680. The constructor passes both of its sizes through here,
// since a size larger than the screen would push the bottom buttons out of reach.
QSize fittedSize(QSize wanted)
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size() - QSize(16, 48);
        return wanted.boundedTo(room);
    }
    // Without a primary screen there is nothing to measure against, so the size stays as wanted.
    return wanted;
}

// Gives the three tabs' tables the same behaviour: one whole row selected at a time, fixed row
// height, sorting by header click. The view belongs to the parent widget, but setModel takes no
// ownership, so the model needs an owner of its own; the callers make the dialog its parent.
QTableView* makeTable(QWidget* parent, QAbstractItemModel* model, bool editable)
{
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->setVisible(false);
    // One height for every row: the view never measures 50,000 rows.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 10);
    // An editable table opens a cell on double-click or the platform's edit key; a single click
    // just selects, so choosing a row for Delete or Adjust Stock does not start an edit.
    view->setEditTriggers(editable ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed)
                                   : QAbstractItemView::NoEditTriggers);
    // Column widths follow about a screenful of rows, not a thousand.
    view->horizontalHeader()->setResizeContentsPrecision(100);
    // No sort until a header is clicked: the rows keep the name order.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Switching sorting on sorts at once by the header's current indicator, so the indicator has
    // to be cleared before this call and not after it.
    view->setSortingEnabled(true);
    BalancedColumns::attach(view, 60);
    return view;
}

} // namespace

// Builds in a fixed order: timers, tabs, bottom bar, first load, and then the signals from
// outside. A signal that came earlier could reach models or labels that do not exist yet.
InventoryDialog::InventoryDialog(Database& db, InventoryManager* manager, QWidget* parent)
    : BaseDialog(QStringLiteral("Inventory Management"), parent, fittedSize(QSize(1200, 800)),
                 fittedSize(QSize(1000, 700)))
    , database(db)
    , inventoryManager(manager)
{
    // The timers come before the tabs because setupOverviewTab connects the search box to
    // searchTimer. The two auto timers stay idle until their check boxes are ticked, while the
    // search and summaries timers are single-shot and are started again by each new event.
    autoSaveTimer = new QTimer(this);
    autoRefreshTimer = new QTimer(this);
    searchTimer = new QTimer(this);
    searchTimer->setSingleShot(true);
    searchTimer->setInterval(kSearchDebounceMs);
    summariesTimer = new QTimer(this);
    summariesTimer->setSingleShot(true);
    summariesTimer->setInterval(kSummariesAfterSaleMs);
    connect(summariesTimer, &QTimer::timeout, this, &InventoryDialog::applyStockChanges);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    tabWidget = new QTabWidget(this);
    tabWidget->addTab(setupOverviewTab(), QStringLiteral("Inventory Overview"));
    tabWidget->addTab(setupStockManagementTab(), QStringLiteral("Stock Management"));
    tabWidget->addTab(setupAlertsTab(), QStringLiteral("Alerts"));
    tabWidget->addTab(setupAnalyticsTab(), QStringLiteral("Analytics"));
    layout->addWidget(tabWidget, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    autoRefreshCheck = new QCheckBox(QStringLiteral("Auto-refresh (30s)"), this);
    connect(autoRefreshCheck, &QCheckBox::toggled, this, &InventoryDialog::onAutoRefreshToggled);
    bottom->addWidget(autoRefreshCheck);
    statusLabel = new QLabel(QStringLiteral("Last updated: Never"), this);
    statusLabel->setProperty("kind", QStringLiteral("secondary"));
    statusLabel->setTextFormat(Qt::PlainText);
    bottom->addWidget(statusLabel, 1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &InventoryDialog::reject);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    // The auto-refresh tick runs the same slot as the Refresh button, so it also reloads
    // everything and shows the refresh notice.
    connect(autoRefreshTimer, &QTimer::timeout, this, &InventoryDialog::onRefreshClicked);
    connect(autoSaveTimer, &QTimer::timeout, this, &InventoryDialog::performAutoSave);

    setupKeyboardShortcuts();
    loadInventoryData();

    // The manager may be null; the window then works without live stock updates and changes on a
    // reload. An update signal carries the stock left and passes it on. A restock signal's second
    // argument is dropped, so the declared default of onProductStockChanged applies and
    // refreshProductShown can read the product from the database.
    if (inventoryManager) {
        connect(inventoryManager, &InventoryManager::inventoryUpdated, this,
                [this](int productId, int stock) { onProductStockChanged(productId, stock); });
        connect(inventoryManager, &InventoryManager::inventoryRestocked, this,
                [this](int productId, int) { onProductStockChanged(productId); });
    }
    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, &InventoryDialog::loadInventoryData);
}

// Builds one card and hands its value label back through valueLabel, which must not be null. The
// card owns the label, so the stored pointer lives as long as the card does. The label reads 0
// until updateProductsList fills it.
QWidget* InventoryDialog::createSummaryCard(const QString& title, QLabel** valueLabel, const QString& colour)
{
    const ColorScheme scheme = ThemeManager::instance()->scheme();
    auto* card = new QWidget(this);
    card->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 6px;")
                            .arg(scheme.bgSecondary, scheme.border));
    auto* layout = new QVBoxLayout(card);
    layout->setSpacing(4);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* value = new QLabel(QStringLiteral("0"), card);
    *valueLabel = value;
    value->setObjectName(QStringLiteral("summaryValue"));
    // The card's style sheet has no selector and therefore reaches its child widgets too; without
    // "border: none" the number and the caption would each be drawn with the card's border.
    value->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(colour));
    value->setAlignment(Qt::AlignCenter);
    layout->addWidget(value);
    auto* description = new QLabel(title, card);
    description->setObjectName(QStringLiteral("summaryDescription"));
    description->setStyleSheet(QStringLiteral("border: none;"));
    description->setAlignment(Qt::AlignCenter);
    layout->addWidget(description);
    card->setMinimumHeight(84);
    return card;
}

// Creates the overview model, which the alerts, analytics and print code read as well, not just
// this tab. The search and filter settings live in that model; after changing one,
// updateProductsList has to run so that the cards and the "Showing" line match.
QWidget* InventoryDialog::setupOverviewTab()
{
    const ColorScheme scheme = ThemeManager::instance()->scheme();
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    layout->setContentsMargins(12, 12, 12, 12);

    auto* summary = new QGroupBox(QStringLiteral("Inventory Summary"), page);
    auto* cards = new QHBoxLayout(summary);
    cards->setSpacing(12);
    cards->addWidget(createSummaryCard(QStringLiteral("Total Items"), &totalItemsLabel, scheme.text));
    cards->addWidget(createSummaryCard(QStringLiteral("Low Stock"), &lowStockLabel, scheme.warning));
    cards->addWidget(createSummaryCard(QStringLiteral("Critical"), &criticalLabel, scheme.error));
    cards->addWidget(createSummaryCard(QStringLiteral("Out of Stock"), &outOfStockLabel, scheme.textSecondary));
    layout->addWidget(summary);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    searchEdit = new QLineEdit(page);
    searchEdit->setPlaceholderText(QStringLiteral("Search by product name, category, or barcode..."));
    searchEdit->setClearButtonEnabled(true);
    row->addWidget(searchEdit, 2);
    filterCombo = new QComboBox(page);
    filterCombo->addItems(InventoryOverviewModel::filterTexts());
    row->addWidget(filterCombo, 1);
    refreshButton = new QPushButton(QStringLiteral("Refresh"), page);
    connect(refreshButton, &QPushButton::clicked, this, &InventoryDialog::onRefreshClicked);
    row->addWidget(refreshButton);
    auto* exportButton = new QPushButton(QStringLiteral("Export..."), page);
    connect(exportButton, &QPushButton::clicked, this, &InventoryDialog::onExportClicked);
    row->addWidget(exportButton);
    auto* importButton = new QPushButton(QStringLiteral("Import..."), page);
    connect(importButton, &QPushButton::clicked, this, &InventoryDialog::onImportClicked);
    row->addWidget(importButton);
    auto* printButton = new QPushButton(QStringLiteral("Print..."), page);
    connect(printButton, &QPushButton::clicked, this, &InventoryDialog::onPrintClicked);
    row->addWidget(printButton);
    layout->addLayout(row);

    overview = new InventoryOverviewModel(this);
    overviewTable = makeTable(page, overview, false);
    overviewTable->setColumnHidden(InventoryOverviewModel::Id, true);
    // Column 0 is skipped, so the first width, 250, goes to column 1 and the last, 90, to column
    // 5.
    const int widths[] = {250, 120, 130, 120, 90};
    for (int i = 0; i < 5; ++i)
        overviewTable->setColumnWidth(i + 1, widths[i]);
    layout->addWidget(overviewTable, 1);
    showingLabel = new QLabel(page);
    showingLabel->setProperty("kind", QStringLiteral("secondary"));
    layout->addWidget(showingLabel);

    // Every change of the text restarts the single-shot timer, so the list is filtered once typing
    // pauses for 250 ms. Keys at 0, 100 and 200 ms lead to one pass at about 450 ms. The overload
    // picks the start without arguments, because the signal carries text and not an interval.
    connect(searchEdit, &QLineEdit::textChanged, searchTimer, qOverload<>(&QTimer::start));
    connect(searchTimer, &QTimer::timeout, this, [this] {
        overview->setSearchText(searchEdit->text());
        updateProductsList();
    });
    // Connected after addItems on purpose of order: filling an empty combo box selects index 0 and
    // emits this signal, at a point where the overview model has not been created. A filter choice
    // applies at once, without the search delay.
    connect(filterCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        overview->setFilter(index);
        updateProductsList();
    });
    return page;
}

// Creates the editable grid and its buttons. Typing in a cell changes the grid model and not the
// database; the model's pendingChangesChanged signal then brings the save button and the banner up
// to date.
QWidget* InventoryDialog::setupStockManagementTab()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    layout->setContentsMargins(12, 12, 12, 12);

    auto* guide = new QLabel(page);
    guide->setWordWrap(true);
    guide->setProperty("role", QStringLiteral("banner"));
    guide->setProperty("kind", QStringLiteral("warning"));
    guide->setTextFormat(Qt::RichText);
    guide->setText(QStringLiteral(
        "<b>Quick Guide:</b> <b>Double-click</b> a cell to edit &nbsp;•&nbsp; <b>Cost Price</b> and "
        "<b>Profit %</b> → <b>Selling Price</b> &nbsp;•&nbsp; <b>Yellow</b> rows are new items awaiting save "
        "&nbsp;•&nbsp; <b>Save All Changes</b> writes the edited cells &nbsp;•&nbsp; <b>Ctrl+S</b>: Save | "
        "<b>Ctrl+N</b>: New Item"));
    layout->addWidget(guide);

    grid = new InventoryGridModel(this);
    stockTable = makeTable(page, grid, true);
    stockTable->setColumnHidden(InventoryGrid::Id, true);
    // The delegate is given the two columns that hold quantities, Stock and Reorder. When it
    // refuses an entry, its text appears in the status line through showNotification.
    auto* cells = new InventoryCellDelegate({InventoryGrid::Stock, InventoryGrid::Reorder}, stockTable);
    stockTable->setItemDelegate(cells);
    connect(cells, &InventoryCellDelegate::refused, this, &InventoryDialog::showNotification);
    // Seven widths for columns 1 to 7; column 0 is left out here too.
    const int widths[] = {240, 120, 120, 110, 90, 120, 90};
    for (int i = 0; i < 7; ++i)
        stockTable->setColumnWidth(i + 1, widths[i]);
    layout->addWidget(stockTable, 1);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    addButton = new QPushButton(QStringLiteral("Add New Product"), page);
    connect(addButton, &QPushButton::clicked, this, &InventoryDialog::onAddNewItemClicked);
    row->addWidget(addButton);
    deleteButton = new QPushButton(QStringLiteral("Delete Selected"), page);
    connect(deleteButton, &QPushButton::clicked, this, &InventoryDialog::onDeleteItemClicked);
    row->addWidget(deleteButton);
    auto* adjust = new QPushButton(QStringLiteral("Adjust Stock..."), page);
    // The product is looked up at the moment of the click, so the button follows the current row.
    // With no row, or with a row not saved yet, currentProductId gives 0 and the slot answers
    // "Product not found".
    connect(adjust, &QPushButton::clicked, this, [this] { onQuickAdjustClicked(currentProductId()); });
    row->addWidget(adjust);
    auto* history = new QPushButton(QStringLiteral("Stock History..."), page);
    connect(history, &QPushButton::clicked, this, [this] { onViewHistoryClicked(currentProductId()); });
    row->addWidget(history);
    row->addStretch(1);
    layout->addLayout(row);

    // The save controls on a row of their own, so they fit at 1024 pixels.
    row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    autoSaveCheck = new QCheckBox(QStringLiteral("Auto-save"), page);
    connect(autoSaveCheck, &QCheckBox::toggled, this, &InventoryDialog::onAutoSaveToggled);
    row->addWidget(autoSaveCheck);
    unsavedLabel = new QLabel(page);
    unsavedLabel->setProperty("role", QStringLiteral("banner"));
    unsavedLabel->setProperty("kind", QStringLiteral("danger"));
    unsavedLabel->setTextFormat(Qt::PlainText);
    unsavedLabel->hide();
    row->addWidget(unsavedLabel);
    saveButton = new QPushButton(QStringLiteral("Save All Changes"), page);
    saveButton->setProperty("kind", QStringLiteral("primary"));
    // Disabled until the grid reports a pending change. The save shortcut tests this same state,
    // so the button and the key agree.
    saveButton->setEnabled(false);
    connect(saveButton, &QPushButton::clicked, this, &InventoryDialog::onSaveChangesClicked);
    row->addWidget(saveButton);
    layout->addLayout(row);

    // A change in the grid ends the "New item added" wording, and the banner goes back to
    // counting. onAddNewItemClicked therefore sets the flag after it has added the row: set
    // earlier, it would be cleared by a signal sent while the row goes in.
    connect(grid, &InventoryGridModel::pendingChangesChanged, this, [this] {
        newRowJustAdded = false;
        updateUnsavedBanner();
    });
    return page;
}

// Builds the banner, the two actions and a read-only table. Contents and banner colour come later
// from updateAlertsTable.
QWidget* InventoryDialog::setupAlertsTab()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    layout->setContentsMargins(12, 12, 12, 12);
    alertsBanner = new QLabel(page);
    alertsBanner->setProperty("role", QStringLiteral("banner"));
    alertsBanner->setProperty("kind", QStringLiteral("danger"));
    alertsBanner->setProperty("textScale", QStringLiteral("md"));
    alertsBanner->setTextFormat(Qt::PlainText);
    layout->addWidget(alertsBanner);

    auto* row = new QHBoxLayout;
    auto* restock = new QPushButton(QStringLiteral("Bulk Restock..."), page);
    connect(restock, &QPushButton::clicked, this, &InventoryDialog::onBulkRestockClicked);
    row->addWidget(restock);
    auto* exportAlerts = new QPushButton(QStringLiteral("Export Alerts..."), page);
    connect(exportAlerts, &QPushButton::clicked, this, &InventoryDialog::onExportAlertsClicked);
    row->addWidget(exportAlerts);
    row->addStretch(1);
    layout->addLayout(row);

    alerts = new InventoryAlertsModel(this);
    alertsTable = makeTable(page, alerts, false);
    // No column is hidden in this table, so the widths start at column 0, unlike in the other two.
    const int widths[] = {220, 120, 110, 110, 120};
    for (int i = 0; i < 5; ++i)
        alertsTable->setColumnWidth(i, widths[i]);
    layout->addWidget(alertsTable, 1);
    return page;
}

// Binds the platform's standard keys to the same slots the buttons use, so permission checks apply
// to both. The shortcuts work while this window is active, whichever of its widgets has the focus.
void InventoryDialog::setupKeyboardShortcuts()
{
    auto bind = [this](QKeySequence::StandardKey key, auto action) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    // Saving needs the stock tab in front and at least one pending change, since the button is
    // enabled only then. On another tab the key does nothing.
    bind(QKeySequence::Save, [this] {
        if (tabWidget->currentIndex() == StockTab && saveButton->isEnabled())
            onSaveChangesClicked();
    });
    bind(QKeySequence::Find, [this] {
        searchEdit->setFocus(Qt::ShortcutFocusReason);
        searchEdit->selectAll();
    });
    bind(QKeySequence::Refresh, [this] { onRefreshClicked(); });
    // Limited to the stock tab, because the new row and its editor appear there. startNewProduct
    // serves callers that need the tab switched first.
    bind(QKeySequence::New, [this] {
        if (tabWidget->currentIndex() == StockTab)
            onAddNewItemClicked();
    });
    bind(QKeySequence::Print, [this] { onPrintClicked(); });
}

bool InventoryDialog::hasUnsavedChanges() const
{
    return grid->hasPendingChanges();
}

// Reloads the whole window from one read of the database, so the tabs agree with one another. The
// overview must get the products first: the cards, alerts and analytics further down are computed
// from it. Callers that want to show a notice do so after this call, because the last step
// overwrites the status line.
void InventoryDialog::loadInventoryData()
{
    BusyScope busy;
    const QList<Product> products = database.products()->getAllProducts();
    overview->setProducts(products);
    grid->setProducts(products);
    updateProductsList();
    // Waiting stock changes are dropped along with their timer. Left running, it would lay figures
    // noted before this read over the newer ones just loaded.
    summariesTimer->stop();
    stockChanges.clear(); // the load reads them all
    updateAlertsTable();
    updateAnalytics();
    updateUnsavedBanner();
    updateLastUpdatedTime();
}

// Copies the overview's counts to the cards. The first card uses the same number as the "Showing"
// line: with 12 of 340 products shown it reads 12, and the line reads "Showing 12 of 340
// products".
void InventoryDialog::updateProductsList()
{
    const InventoryOverviewModel::Counts c = overview->counts();
    totalItemsLabel->setText(QString::number(c.shown));
    lowStockLabel->setText(QString::number(c.low));
    criticalLabel->setText(QString::number(c.critical));
    outOfStockLabel->setText(QString::number(c.out));
    showingLabel->setText(QStringLiteral("Showing %1 of %2 products").arg(c.shown).arg(c.total));
}

// Works from the overview's products in memory, not from the database, so it is cheap enough to
// run after each batch of sales. Table, banner text and banner kind come from one list and cannot
// disagree.
void InventoryDialog::updateAlertsTable()
{
    const QList<InventoryAlert> list = selectInventoryAlerts(overview->products());
    alerts->setAlerts(list);
    alertsBanner->setText(alertsBannerText(list));
    setBannerKind(alertsBanner, alertsBannerKind(list));
}

// Changes the banner's kind and makes the new look take effect. Style rules that select on a
// property are matched when a widget is polished, so setting the property alone would leave the
// old colours on screen.
void InventoryDialog::setBannerKind(QLabel* label, const QString& kind)
{
    // An unchanged kind returns early, which spares the restyling when a refresh or a batch of
    // sales leaves the banner as it was.
    if (label->property("kind").toString() == kind)
        return;
    label->setProperty("kind", kind);
    label->style()->unpolish(label);
    label->style()->polish(label);
}

// Sets the save button and the banner from the grid's counts. Three pending changes with one
// refused row give "3 unsaved changes — 1 row not saved"; with no pending change the banner is
// hidden and refused rows are not looked at. The refused part is added to the new-item wording as
// well.
void InventoryDialog::updateUnsavedBanner()
{
    const int pending = grid->pendingChanges();
    saveButton->setEnabled(pending > 0);
    if (pending == 0) {
        unsavedLabel->hide();
        return;
    }
    const int refused = grid->refusedRows();
    QString text = newRowJustAdded ? QStringLiteral("New item added (unsaved)")
                                   : QStringLiteral("%1 unsaved change%2").arg(pending).arg(
                                         pending >= 2 ? QStringLiteral("s") : QString());
    if (refused > 0)
        text += QStringLiteral(" — %1 row%2 not saved").arg(refused).arg(refused >= 2 ? QStringLiteral("s") : QString());
    unsavedLabel->setText(text);
    unsavedLabel->show();
}

void InventoryDialog::updateLastUpdatedTime()
{
    // The English locale is named so that the time reads with AM or PM whatever language the
    // system uses.
    statusLabel->setText(QStringLiteral("Last updated: %1")
                             .arg(QLocale(QLocale::English).toString(QTime::currentTime(), QStringLiteral("h:mm:ss AP"))));
}

// Puts a short message in the label that otherwise shows the update time, and lets that time
// return after three seconds. The timer is tied to this dialog, so it does not fire into a window
// that has been destroyed.
void InventoryDialog::showNotification(const QString& text)
{
    statusLabel->setText(text);
    QTimer::singleShot(kNoticeMs, this, &InventoryDialog::updateLastUpdatedTime);
}

// Serves the button, the refresh key and the auto-refresh timer. Unsaved changes are tested after
// the reload, so the message tells what is still in the grid now.
void InventoryDialog::onRefreshClicked()
{
    loadInventoryData();
    showNotification(hasUnsavedChanges() ? QStringLiteral("Inventory refreshed; rows with unsaved changes were kept")
                                         : QStringLiteral("Inventory refreshed successfully"));
}

void InventoryDialog::onProductStockChanged(int productId, int soldStock)
{
    // The till's sale waits for nothing here: the window catches up once a
    // run of sold lines has passed.
    stockChanges.insert(productId, soldStock);
    // Starting a running timer begins its 300 ms anew, so a run of sold lines costs one update
    // after the last of them.
    summariesTimer->start();
}

// Applies the gathered changes product by product, then recomputes the cards, alerts and analytics
// once for the whole batch. For ten products sold that is ten row updates but one pass over the
// catalogue for the alerts.
void InventoryDialog::applyStockChanges()
{
    // The member is emptied before the work starts. A change arriving meanwhile goes into the
    // fresh hash and waits for the next run, and the loop walks a copy that nobody else alters.
    const QHash<int, int> changes = std::exchange(stockChanges, {});
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        refreshProductShown(it.key(), it.value());
    updateProductsList();
    updateAlertsTable();
    updateAnalytics();
}

// Brings one product up to date in both models. Zero is a real stock figure, a sold-out product,
// which is why the test is for zero or more and a negative number means that the stock is not
// known.
void InventoryDialog::refreshProductShown(int productId, int soldStock)
{
    // A sale says the stock it left; only other changes read the product.
    const Product* shown = soldStock >= 0 ? overview->productById(productId) : nullptr;
    // Copies the product, so that changing its stock does not touch the overview's own entry
    // before refreshProduct does. If the overview does not hold the product, the database is read
    // even for a sale.
    Product p = shown ? *shown : database.products()->getProductById(productId);
    if (shown)
        p.stockQuantity = soldStock;
    // A sold line changes figures in place: the views repaint without
    // measuring their columns again for each line.
    auto repaintRow = [](QTableView* view, int row) {
        if (row < 0)
            return;
        const QAbstractItemModel* m = view->model();
        view->viewport()->update(view->visualRect(m->index(row, 0))
                                     .united(view->visualRect(m->index(row, m->columnCount() - 1))));
    };
    repaintRow(overviewTable, overview->refreshProduct(productId, p, false));
    if (grid->refreshProduct(p, false))
        repaintRow(stockTable, grid->rowOfProduct(productId));
}

// The tab comes to the front first so that the cell editor opened by onAddNewItemClicked is on
// screen. Permission is checked in that slot, so a user without it still ends up on the stock tab.
void InventoryDialog::startNewProduct()
{
    tabWidget->setCurrentIndex(StockTab);
    onAddNewItemClicked();
}

// Returns true when no row failed, which reject relies on before it closes the window. With five
// edited rows of which one is refused, the four saved ones are reloaded and announced, the box
// reports "Saved 4, errors 1", and the result is false.
bool InventoryDialog::onSaveChangesClicked()
{
    if (!checkPermission(this, Permission::EditProducts, QStringLiteral("edit products")))
        return false;
    InventorySaveOutcome out;
    {
        // The block ends the busy state before a message box can open and wait for the user.
        BusyScope busy;
        out = saveInventoryGrid(database, *grid);
    }
    // A fatal error leaves early without reloading, so the grid stays as it is and the banner is
    // set again from its counts.
    if (!out.fatal.isEmpty()) {
        plainMessage(this, QMessageBox::Warning, QStringLiteral("Save Results"), out.fatal);
        updateUnsavedBanner();
        return false;
    }
    loadInventoryData();
    // productsChanged goes out before the error box opens. Since exec waits for an answer, a later
    // emit would leave listeners with old products for as long as the box is up.
    if (out.saved > 0)
        emit productsChanged();
    if (out.failed == 0) {
        showNotification(saveSuccessText(out.saved));
        return true;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Save Results"),
                    QStringLiteral("Some products could not be saved"), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QStringLiteral("The rows that were not saved keep what you typed and are marked red."));
    box.setDetailedText(QStringLiteral("Saved %1, errors %2:\n\n").arg(out.saved).arg(out.failed)
                        + out.messages.join(u'\n'));
    box.exec();
    return false;
}

// Adds a row to the grid alone; the database sees it at the next save. The new row is then
// scrolled into view and its name cell opened for typing.
void InventoryDialog::onAddNewItemClicked()
{
    if (!checkPermission(this, Permission::AddProducts, QStringLiteral("add products")))
        return;
    // The placeholder barcode is made from the repository and from the barcodes in the grid,
    // because rows not yet saved have barcodes that the database does not know.
    const int row = grid->addNewRow(generatePlaceholderBarcode(database.products(), grid->barcodesInGrid()));
    newRowJustAdded = true;
    updateUnsavedBanner();
    const QModelIndex cell = grid->index(row, InventoryGrid::Name);
    stockTable->scrollTo(cell);
    stockTable->setCurrentIndex(cell);
    stockTable->edit(cell);
    showNotification(QStringLiteral("New product row added. Fill in details and click Save."));
}

// Handles two cases, told apart by the id: an unsaved row has 0 and just leaves the grid, while a
// stored product needs the delete permission, a database delete, a log entry and a reload. Both
// ask for confirmation first.
void InventoryDialog::onDeleteItemClicked()
{
    const QModelIndex current = stockTable->currentIndex();
    if (!current.isValid()) {
        showNotification(QStringLiteral("Please select a product to delete"));
        return;
    }
    const int row = current.row();
    const InventoryGridRow& r = grid->rowAt(row);
    // Name and id are copied out of the row before the box opens. While it waits, the event loop
    // runs and a timer may reload the grid, after which the reference r may no longer stand for
    // this row.
    const QString name = r.text(InventoryGrid::Name);
    const int id = r.isNew ? 0 : r.stored.id;
    if (id >= 1 && !checkPermission(this, Permission::DeleteProducts, QStringLiteral("delete products")))
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Confirm Deletion"), QStringLiteral("Delete '%1'?").arg(name),
                    QMessageBox::Yes | QMessageBox::Cancel, this);
    // Names are typed by users; plain text shows one that contains markup characters exactly as it
    // was entered.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QStringLiteral("This action cannot be undone. Transaction history will be preserved."));
    // Cancel is the default, so pressing Enter by habit does not delete.
    box.setDefaultButton(QMessageBox::Cancel);
    if (box.exec() != QMessageBox::Yes)
        return;
    if (id < 1) {
        // The grid may have been reloaded while the box was open.
        if (row < grid->rowCount() && grid->rowAt(row).isNew && grid->rowAt(row).text(InventoryGrid::Name) == name)
            grid->removeRowAt(row);
        showNotification(QStringLiteral("Unsaved product removed"));
        return;
    }
    // The grid, the log and the other windows are touched only after the database has agreed; a
    // failed delete leaves the row in place. The row is then found again by id, since its position
    // may have changed while the box was open.
    if (!database.products()->deleteProduct(id)) {
        showNotification(QStringLiteral("Failed to delete product from database"));
        return;
    }
    UserManager::instance()->logUserAction(QStringLiteral("Delete Product"),
                                           QStringLiteral("Deleted product #%1 %2").arg(id).arg(name));
    // The deleted product's own unsaved cells go with it.
    grid->removeRowAt(grid->rowOfProduct(id));
    loadInventoryData();
    emit productsChanged();
    showNotification(QStringLiteral("'%1' deleted successfully").arg(name));
}

// Adds one and the same quantity to every product on the alerts list: 10 for three products adds
// 30 units in total. The amount is not fitted to a product's own shortage.
void InventoryDialog::onBulkRestockClicked()
{
    if (!checkPermission(this, Permission::AdjustStock, QStringLiteral("restock products")))
        return;
    bool ok = false;
    const int quantity = askWholeQuantity(this, QStringLiteral("Bulk Restock"),
                                          QStringLiteral("Add quantity to all low-stock items:"), 10, 1, 1000, &ok);
    if (!ok)
        return;
    // Read afresh: the list on screen may be older than the stock.
    const QList<InventoryAlert> list = selectInventoryAlerts(database.products()->getAllProducts());
    if (list.isEmpty()) {
        showNotification(QStringLiteral("No items need restocking"));
        return;
    }
    QList<int> ids;
    for (const InventoryAlert& a : list)
        ids.append(a.productId);
    BulkRestockResult result;
    {
        BusyScope busy;
        result = bulkRestock(database, ids, quantity, QStringLiteral("Bulk Restock"),
                             UserManager::instance()->getCurrentUsername());
    }
    // An error ends the slot before the log entry, the reload and productsChanged.
    if (!result.error.isEmpty()) {
        plainMessage(this, QMessageBox::Warning, QStringLiteral("Bulk Restock"), result.error);
        return;
    }
    if (result.restocked > 0)
        UserManager::instance()->logUserAction(
            QStringLiteral("Bulk Restock"),
            QStringLiteral("Added %1 units to each of %2 products").arg(quantity).arg(result.restocked));
    // Reloads even when nothing was restocked, because the fresh read above may already differ
    // from what the window shows. Listeners are told only about a real change.
    loadInventoryData();
    if (result.restocked > 0)
        emit productsChanged();
    showNotification(QStringLiteral("Restocked %1 of %2 items").arg(result.restocked).arg(result.total));
}

// The products are read again after the file has been chosen, so the export holds the stock of
// that moment and not that of the table on screen, which may be older.
void InventoryDialog::onExportAlertsClicked()
{
    if (!checkPermission(this, Permission::ExportReports, QStringLiteral("export reports")))
        return;
    // The time down to the second goes into the proposed name, so two exports in a row do not
    // suggest the same file.
    const QString proposed = QStringLiteral("Inventory_Alerts_%1.csv")
                                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Export Alerts"), proposed, QStringLiteral("CSV Files (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!exportAlertsCsv(selectInventoryAlerts(database.products()->getAllProducts()), path, &error)) {
        showNotification(QStringLiteral("Could not create file"));
        plainMessage(this, QMessageBox::Warning, QStringLiteral("Export Alerts"), error);
        return;
    }
    showNotification(QStringLiteral("Alerts exported"));
}

// The flag and the timer change together, and performAutoSave looks at both the flag and the
// pending changes. Ticking the box does not save at once: the first save can come after 60
// seconds.
void InventoryDialog::onAutoSaveToggled(bool enabled)
{
    autoSaveEnabled = enabled;
    if (enabled) {
        autoSaveTimer->start(kAutoSaveMs);
        showNotification(QStringLiteral("Auto-save on (60s)"));
    } else {
        autoSaveTimer->stop();
        showNotification(QStringLiteral("Auto-save off"));
    }
}

void InventoryDialog::performAutoSave()
{
    // The timer keeps ticking while nothing is pending; such a tick returns here and leaves the
    // database and the status line alone. With pending edits it goes through the ordinary save,
    // including its permission check and result box.
    if (!autoSaveEnabled || !hasUnsavedChanges())
        return;
    onSaveChangesClicked();
    showNotification(QStringLiteral("Auto-saved"));
}

// The first reload comes 30 seconds after the box is ticked, not at once. Unticking stops the
// timer but leaves the displayed data as it is.
void InventoryDialog::onAutoRefreshToggled(bool checked)
{
    if (checked) {
        autoRefreshTimer->start(kAutoRefreshMs);
        showNotification(QStringLiteral("Auto-refresh on (30s)"));
    } else {
        autoRefreshTimer->stop();
        showNotification(QStringLiteral("Auto-refresh off"));
    }
}

// The Close button comes through here, as does Escape in a QDialog, so this one place guards
// unsaved edits. Discard closes without writing; Cancel, or closing the question itself, keeps the
// window open with the edits in it.
void InventoryDialog::reject()
{
    if (!hasUnsavedChanges()) {
        BaseDialog::reject();
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Unsaved Changes"),
                    QStringLiteral("You have unsaved changes in Stock Management"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setInformativeText(QStringLiteral("Save before closing?"));
    box.setDefaultButton(QMessageBox::Save);
    const int answer = box.exec();
    if (answer == QMessageBox::Save) {
        // A save that leaves rows unsaved keeps the window open on them.
        if (onSaveChangesClicked())
            BaseDialog::reject();
        return;
    }
    if (answer == QMessageBox::Discard)
        BaseDialog::reject();
}

// Card numbers follow the order on screen: 0 total, 1 low, 2 critical, 3 out of stock. Any other
// number gives null, which the caller has to test for.
QLabel* InventoryDialog::summaryValue(int card) const
{
    QLabel* const cards[] = {totalItemsLabel, lowStockLabel, criticalLabel, outOfStockLabel};
    return card >= 0 && card < 4 ? cards[card] : nullptr;
}

QWidget* InventoryDialog::setupAnalyticsTab()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* title = new QLabel(QStringLiteral("Inventory Analytics"), page);
    QFont f = title->font();
    f.setPointSize(12);
    f.setWeight(QFont::Bold);
    title->setFont(f);
    layout->addWidget(title);

    // Returns the layout along with the box so that a caller can add lines below the figure. The
    // value box uses it for the "At cost" line; the average box needs nothing more and takes just
    // the first of the pair.
    auto statBox = [page](const QString& heading, QLabel** value, const QString& text, const QString& kind) {
        auto* box = new QGroupBox(heading, page);
        auto* boxLayout = new QVBoxLayout(box);
        auto* label = new QLabel(text, box);
        label->setProperty("role", QStringLiteral("statValue"));
        label->setProperty("kind", kind);
        label->setAlignment(Qt::AlignCenter);
        boxLayout->addWidget(label);
        *value = label;
        return std::make_pair(box, boxLayout);
    };
    auto* figures = new QHBoxLayout;
    figures->setSpacing(12);
    auto [valueBox, valueLayout] =
        statBox(QStringLiteral("Total Inventory Value"), &totalValueLabel, formatMoney(0), QStringLiteral("success"));
    costValueLabel = new QLabel(valueBox);
    costValueLabel->setAlignment(Qt::AlignCenter);
    costValueLabel->setProperty("kind", QStringLiteral("secondary"));
    valueLayout->addWidget(costValueLabel);
    figures->addWidget(valueBox);
    figures->addWidget(statBox(QStringLiteral("Average Stock Level"), &averageStockLabel, QStringLiteral("0"),
                               QStringLiteral("info"))
                           .first);
    layout->addLayout(figures);

    auto listBox = [page](const QString& heading, QLabel** value) {
        auto* box = new QGroupBox(heading, page);
        auto* boxLayout = new QVBoxLayout(box);
        // This text is replaced before the window is first shown, by the load at the end of the
        // constructor.
        auto* label = new QLabel(QStringLiteral("Loading..."), box);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        boxLayout->addWidget(label);
        *value = label;
        return box;
    };
    auto* lists = new QHBoxLayout;
    lists->setSpacing(12);
    lists->addWidget(listBox(QStringLiteral("Fast Moving Items"), &fastMoversLabel));
    lists->addWidget(listBox(QStringLiteral("Slow Moving Items"), &slowMoversLabel));
    layout->addLayout(lists);
    layout->addStretch(1);
    return page;
}

// Recomputes all the figures from the overview's products. The movers are picked by position, from
// the first and last five, so the result depends on the list being in name order. The average
// drops its fraction: stocks of 1, 2 and 2 give 1.
void InventoryDialog::updateAnalytics()
{
    const InventoryFigures f = computeInventoryFigures(overview->products());
    totalValueLabel->setText(formatMoney(f.valueAtPrice));
    costValueLabel->setText(QStringLiteral("At cost: %1").arg(formatMoney(f.valueAtCost)));
    averageStockLabel->setText(QString::number(f.averageStock));
    fastMoversLabel->setText(moversText(f.fastMovers));
    slowMoversLabel->setText(moversText(f.slowMovers));
}

// Gives 0 both for no current row and for a row not saved yet; callers treat 0 as "no product",
// since stored ids start at 1.
int InventoryDialog::currentProductId() const
{
    const QModelIndex current = stockTable->currentIndex();
    if (!current.isValid())
        return 0;
    const InventoryGridRow& r = grid->rowAt(current.row());
    return r.isNew ? 0 : r.stored.id;
}

void InventoryDialog::onExportClicked()
{
    if (!checkPermission(this, Permission::ExportReports, QStringLiteral("export reports")))
        return;
    const QString proposed = QStringLiteral("Inventory_Export_%1.csv")
                                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Inventory"), proposed,
                                                      QStringLiteral("CSV Files (*.csv);;All Files (*)"));
    if (path.isEmpty())
        return;
    // A range of 0 to 0 shows a bar without a percentage until the first callback supplies the
    // total. The dialog stays hidden for work expected to take less than half a second.
    QProgressDialog progress(QStringLiteral("Exporting the inventory..."), QString(), 0, 0, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    QString error;
    // The export reads from the database, so cells typed but not saved are not in the file. It
    // runs in this thread; setValue on a modal progress dialog processes events, which is what
    // lets the bar repaint meanwhile.
    const bool ok = exportInventoryCsv(database, path, &error, [&progress](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
    });
    progress.reset();
    if (!ok) {
        showNotification(QStringLiteral("Could not create export file"));
        plainMessage(this, QMessageBox::Warning, QStringLiteral("Export Failed"), error);
        return;
    }
    plainMessage(this, QMessageBox::Information, QStringLiteral("Export Complete"),
                 QStringLiteral("Saved to:\n%1").arg(path));
}

// Prints the products last loaded into the overview and returns whether the report was printed;
// answering No gives false just as a failure does. It neither asks for a printer nor checks
// permission, both of which onPrintClicked does beforehand.
bool InventoryDialog::printReport(QPrinter* printer)
{
    const QList<Product>& products = overview->products();
    // Exactly 5000 products print without a question; 5001 bring it up, with No as the default
    // answer.
    if (products.size() > kAskBeforePrintingRows) {
        const auto answer = plainMessage(
            this, QMessageBox::Question, QStringLiteral("Print Inventory"),
            QStringLiteral("The report holds %1 products and will run to many pages. Print it?").arg(products.size()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
    }
    QString error;
    bool ok = false;
    {
        BusyScope busy;
        ok = printInventoryReport(inventoryReportHtml(products, QDateTime::currentDateTime()), printer, &error);
    }
    if (!ok) {
        plainMessage(this, QMessageBox::Warning, QStringLiteral("Print Failed"), error);
        return false;
    }
    showNotification(QStringLiteral("Report printed"));
    return true;
}

// Permission comes first, then the printer, and the question about a long report last. The printer
// object lives on the stack, which is enough because printReport finishes with it before
// returning.
void InventoryDialog::onPrintClicked()
{
    if (!checkPermission(this, Permission::ExportReports, QStringLiteral("export reports")))
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printReport(&printer);
}

// Works in three steps: decode the bytes to text, parse the text into a plan, write the plan to
// the database. Nothing is written before the third, so a file that cannot be decoded leaves the
// products as they were.
void InventoryDialog::onImportClicked()
{
    if (!checkPermission(this, Permission::AddProducts, QStringLiteral("add products")))
        return;
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import Inventory from CSV"), QString(),
                                                      QStringLiteral("CSV Files (*.csv);;All Files (*)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showNotification(QStringLiteral("Could not open file for reading"));
        return;
    }
    QString text;
    QString decodeError;
    UndecodedLines undecoded;
    const bool decoded = decodeImportText(file.readAll(), &text, &decodeError, &undecoded);
    file.close();
    if (!decoded) {
        plainMessage(this, QMessageBox::Warning, QStringLiteral("Import Results"),
                     QStringLiteral("Nothing was imported: %1").arg(decodeError));
        return;
    }
    // Lines that could not be decoded travel with the text into the parser, so they can be
    // accounted for in the plan and do not simply vanish.
    const ImportPlan plan = parseInventoryCsv(text, undecoded);
    QProgressDialog progress(QStringLiteral("Importing products..."), QString(), 0, int(plan.lines.size()), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // The callback ignores its second argument because the progress range was already set from the
    // number of lines in the plan.
    const ImportResult result = importInventory(database, plan, UserManager::instance()->getCurrentUsername(),
                                                [&progress](int done, int) { progress.setValue(done); });
    progress.reset();
    if (result.imported > 0)
        UserManager::instance()->logUserAction(
            QStringLiteral("Import Products"),
            QStringLiteral("Imported %1 products from %2").arg(QString::number(result.imported), path));
    loadInventoryData();
    if (result.imported > 0)
        emit productsChanged();
    // A fatal error replaces the usual summary, whose counts would mean little then.
    QString summary = importSummary(result);
    if (!result.fatal.isEmpty())
        summary = QStringLiteral("Nothing was imported: %1").arg(result.fatal);
    // Skipped lines count as trouble too: 40 imported, none wrong and 2 skipped still gives a
    // warning titled "Import Results". "Import Complete" is kept for a run without errors or
    // skips.
    const bool trouble = result.errors > 0 || result.skipped != 0 || !result.fatal.isEmpty();
    plainMessage(this, trouble ? QMessageBox::Warning : QMessageBox::Information,
                 trouble ? QStringLiteral("Import Results") : QStringLiteral("Import Complete"), summary);
    showNotification(QStringLiteral("Imported %1 products").arg(result.imported));
}

// Applies one rule and one value to every product the overview holds, so Set to 0 would empty the
// whole stock. Cancelling any of the three questions stops before anything is written.
void InventoryDialog::onBulkAdjustClicked()
{
    if (!checkPermission(this, Permission::AdjustStock, QStringLiteral("adjust stock")))
        return;
    const QList<Product>& products = overview->products();
    if (products.isEmpty()) {
        showNotification(QStringLiteral("No products available"));
        return;
    }
    bool ok = false;
    const QStringList rules = stockAdjustRuleTexts();
    const QString rule = QInputDialog::getItem(this, QStringLiteral("Bulk Stock Adjust"),
                                               QStringLiteral("Adjustment type:"), rules, 0, false, &ok);
    if (!ok)
        return;
    const int value = QInputDialog::getInt(this, QStringLiteral("Bulk Stock Adjust"), QStringLiteral("Quantity value:"),
                                           0, -9999, 99999, 1, &ok);
    if (!ok)
        return;
    const QString reason = QInputDialog::getText(this, QStringLiteral("Bulk Stock Adjust"),
                                                 QStringLiteral("Reason for adjustment:"), QLineEdit::Normal,
                                                 QStringLiteral("Periodic stock count"), &ok);
    // A reason made of blanks counts as no reason and ends the slot, whereas onQuickAdjustClicked
    // replaces an empty one with a standard text.
    if (!ok || reason.trimmed().isEmpty())
        return;
    QList<int> ids;
    for (const Product& p : products)
        ids.append(p.id);
    // The chosen text is turned back into a rule by its position, so the order in
    // stockAdjustRuleTexts has to stay set, add, subtract. A text that matches neither of the
    // first two is taken as Subtract.
    const StockAdjustRule chosen = rule == rules.at(0)   ? StockAdjustRule::SetAbsolute
                                   : rule == rules.at(1) ? StockAdjustRule::Add
                                                         : StockAdjustRule::Subtract;
    BulkAdjustResult result;
    {
        BusyScope busy;
        result = bulkAdjustStock(database, ids, chosen, value, reason, UserManager::instance()->getCurrentUsername());
    }
    if (!result.error.isEmpty()) {
        plainMessage(this, QMessageBox::Warning, QStringLiteral("Bulk Stock Adjust"), result.error);
        return;
    }
    if (result.adjusted > 0)
        UserManager::instance()->logUserAction(
            QStringLiteral("Bulk Stock Adjust"),
            QStringLiteral("%1 %2 on %3 products: %4").arg(rule).arg(value).arg(result.adjusted).arg(reason));
    loadInventoryData();
    if (result.adjusted > 0)
        emit productsChanged();
    // Failures on single products are shown beside the count, as in "Adjusted 18 products (2
    // failed)"; with none, the second part is empty.
    showNotification(QStringLiteral("Adjusted %1 products%2")
                         .arg(result.adjusted)
                         .arg(result.failed > 0 ? QStringLiteral(" (%1 failed)").arg(result.failed) : QString()));
}

// Sets one product's stock to a counted figure: the user types the new total, not the difference.
// The product is read from the database first, so the prompt starts from the stored stock and not
// from the one on screen.
void InventoryDialog::onQuickAdjustClicked(int productId)
{
    if (!checkPermission(this, Permission::AdjustStock, QStringLiteral("adjust stock")))
        return;
    // An id of 0 or less skips the database and yields a default Product, which the check below
    // then reports like an unknown one.
    const Product p = productId > 0 ? database.products()->getProductById(productId) : Product();
    if (p.id <= 0) {
        showNotification(QStringLiteral("Product not found"));
        return;
    }
    bool ok = false;
    // Any stock the store can hold may be typed, not only five digits.
    const int qty = askWholeQuantity(this, QStringLiteral("Adjust Stock"), adjustPromptText(p.name, p.stockQuantity),
                                     p.stockQuantity, 0, std::numeric_limits<int>::max(), &ok);
    // Confirming the proposed figure unchanged is treated like Cancel, so no adjustment with a
    // change of zero is recorded from here.
    if (!ok || qty == p.stockQuantity)
        return;
    QString reason = QInputDialog::getText(this, QStringLiteral("Adjust Stock"), QStringLiteral("Reason for adjustment:"),
                                           QLineEdit::Normal, QStringLiteral("Manual correction"), &ok);
    if (!ok)
        return;
    if (reason.isEmpty())
        reason = QStringLiteral("Manual correction");
    int old = 0;
    QString error;
    // Hands back the old stock through old. The log and the notice use that figure and not
    // p.stockQuantity, which was read before the two questions and may have been overtaken by a
    // sale.
    if (!adjustProductStock(database, p.id, qty, reason, UserManager::instance()->getCurrentUsername(), &old, &error)) {
        showNotification(QStringLiteral("Failed to adjust stock"));
        return;
    }
    // The values go in by a single arg call, which fills the markers in one pass. With chained
    // calls, a product named "Juice %2" would have the id written into its own name.
    UserManager::instance()->logUserAction(QStringLiteral("Stock Adjusted"),
                                           QStringLiteral("%1 #%2: %3 -> %4 (%5)")
                                               .arg(p.name, QString::number(p.id), QString::number(old),
                                                    QString::number(qty), reason));
    // The typed stock of this row, if any, was compared with the old figure:
    // the grid row follows the stored product now.
    grid->refreshProduct(database.products()->getProductById(p.id));
    // Comes after the grid row was refreshed, because a reload keeps rows with unsaved changes and
    // would by itself leave the earlier typed stock standing.
    loadInventoryData();
    emit productsChanged();
    showNotification(stockAdjustedText(p.name, old, qty));
}

// Shows up to 50 adjustments of one product in a dialog of its own. The dialog lives on the stack
// and owns its layout, label and table, so they go when exec returns and the method ends.
void InventoryDialog::onViewHistoryClicked(int productId)
{
    const Product p = productId > 0 ? database.products()->getProductById(productId) : Product();
    if (p.id <= 0) {
        showNotification(QStringLiteral("Product not found"));
        return;
    }
    const QList<Database::StockAdjustment> history = database.products()->getStockHistory(p.id, 50);
    BaseDialog dialog(QStringLiteral("Stock History — %1").arg(p.name), this, QSize(700, 420));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    // The header is rich text, so the name is escaped; otherwise a "<" in it would be read as the
    // start of a tag and part of the name could disappear.
    auto* header = new QLabel(QStringLiteral("<b>%1</b> &nbsp;|&nbsp; Current stock: <b>%2</b>")
                                  .arg(p.name.toHtmlEscaped(), QString::number(p.stockQuantity)),
                              &dialog);
    header->setTextFormat(Qt::RichText);
    header->setProperty("textScale", QStringLiteral("md"));
    layout->addWidget(header);
    auto* table = new QTableWidget(&dialog);
    table->setObjectName(QStringLiteral("stockHistoryTable"));
    table->setColumnCount(6);
    table->setHorizontalHeaderLabels({QStringLiteral("Date/Time"), QStringLiteral("Change"), QStringLiteral("Old Qty"),
                                      QStringLiteral("New Qty"), QStringLiteral("Reason"), QStringLiteral("By")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->setAlternatingRowColors(true);
    const ColorScheme scheme = ThemeManager::instance()->scheme();
    // With no history, one cell spans the six columns, so the message is centred over the full
    // width and not squeezed into the date column.
    if (history.isEmpty()) {
        table->setRowCount(1);
        auto* item = new QTableWidgetItem(QStringLiteral("No adjustment history recorded yet."));
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(0, 0, item);
        table->setSpan(0, 0, 1, 6);
    } else {
        table->setRowCount(int(history.size()));
        for (int r = 0; r < history.size(); ++r) {
            const Database::StockAdjustment& a = history.at(r);
            // Stored in UTC; shown in local time.
            QDateTime at = QDateTime::fromString(a.adjustedAt, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // Parsing gives a local time. This call keeps the clock reading and declares it to be
            // UTC, and toLocalTime then does the shift: a stored 12:00:00 appears as 14:00:00 two
            // hours east of UTC. Without it the stored time would be shown unshifted. Text that
            // does not parse is displayed as stored.
            at.setTimeZone(QTimeZone::utc());
            auto* when = new QTableWidgetItem(at.isValid() ? at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                           : a.adjustedAt);
            // Negative numbers bring their own minus sign, so only the plus has to be added: 5
            // becomes "+5", -3 stays "-3". Zero counts as positive here and in the colour below.
            auto* change = new QTableWidgetItem(a.changeQty >= 0 ? QStringLiteral("+%1").arg(a.changeQty)
                                                                 : QString::number(a.changeQty));
            change->setTextAlignment(Qt::AlignCenter);
            QFont bold = change->font();
            bold.setWeight(QFont::Bold);
            change->setFont(bold);
            change->setForeground(QBrush(QColor(a.changeQty >= 0 ? scheme.success : scheme.error)));
            auto* oldQty = new QTableWidgetItem(QString::number(a.oldQty));
            oldQty->setTextAlignment(Qt::AlignCenter);
            auto* newQty = new QTableWidgetItem(QString::number(a.newQty));
            newQty->setTextAlignment(Qt::AlignCenter);
            table->setItem(r, 0, when);
            table->setItem(r, 1, change);
            table->setItem(r, 2, oldQty);
            table->setItem(r, 3, newQty);
            table->setItem(r, 4, new QTableWidgetItem(a.reason));
            table->setItem(r, 5, new QTableWidgetItem(a.adjustedBy));
        }
    }
    BalancedColumns::attach(table, 60);
    // Measured after the rows have been filled; earlier there would be only the headers to go by.
    table->resizeColumnsToContents();
    layout->addWidget(table, 1);
    dialog.addFooter(layout, QString(), BaseDialog::Close);
    // Blocks until the dialog is closed. The history was read once before, so adjustments made
    // meanwhile appear the next time it is opened.
    dialog.exec();
}
