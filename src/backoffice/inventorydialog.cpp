#include "backoffice/inventorydialog.h"

#include "access/usermanager.h"
#include "app/balancedcolumns.h"
#include "app/colorscheme.h"
#include "app/permissiongate.h"
#include "app/plainmessage.h"
#include "backoffice/inventoryalerts.h"
#include "backoffice/inventorygrid.h"
#include "backoffice/inventoryoverview.h"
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
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kAutoSaveMs = 60000;
constexpr int kAutoRefreshMs = 30000;
constexpr int kNoticeMs = 3000;
constexpr int kSearchDebounceMs = 250;

QSize fittedSize(QSize wanted)
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size() - QSize(16, 48);
        return wanted.boundedTo(room);
    }
    return wanted;
}

QTableView* makeTable(QWidget* parent, QAbstractItemModel* model, bool editable)
{
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->setVisible(false);
    view->setEditTriggers(editable ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed)
                                   : QAbstractItemView::NoEditTriggers);
    // No sort until a header is clicked: the rows keep the name order.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view->setSortingEnabled(true);
    BalancedColumns::attach(view, 60);
    return view;
}

} // namespace

InventoryDialog::InventoryDialog(Database& db, InventoryManager* manager, QWidget* parent)
    : BaseDialog(QStringLiteral("Inventory Management"), parent, fittedSize(QSize(1200, 800)),
                 fittedSize(QSize(1000, 700)))
    , database(db)
    , inventoryManager(manager)
{
    autoSaveTimer = new QTimer(this);
    autoRefreshTimer = new QTimer(this);
    searchTimer = new QTimer(this);
    searchTimer->setSingleShot(true);
    searchTimer->setInterval(kSearchDebounceMs);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    tabWidget = new QTabWidget(this);
    tabWidget->addTab(setupOverviewTab(), QStringLiteral("Inventory Overview"));
    tabWidget->addTab(setupStockManagementTab(), QStringLiteral("Stock Management"));
    tabWidget->addTab(setupAlertsTab(), QStringLiteral("Alerts"));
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

    connect(autoRefreshTimer, &QTimer::timeout, this, &InventoryDialog::onRefreshClicked);
    connect(autoSaveTimer, &QTimer::timeout, this, &InventoryDialog::performAutoSave);

    setupKeyboardShortcuts();
    loadInventoryData();

    if (inventoryManager) {
        connect(inventoryManager, &InventoryManager::inventoryUpdated, this,
                [this](int productId, int) { onProductStockChanged(productId); });
        connect(inventoryManager, &InventoryManager::inventoryRestocked, this,
                [this](int productId, int) { onProductStockChanged(productId); });
    }
    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, &InventoryDialog::loadInventoryData);
}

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
    layout->addLayout(row);

    overview = new InventoryOverviewModel(this);
    overviewTable = makeTable(page, overview, false);
    overviewTable->setColumnHidden(InventoryOverviewModel::Id, true);
    const int widths[] = {250, 120, 130, 120, 90};
    for (int i = 0; i < 5; ++i)
        overviewTable->setColumnWidth(i + 1, widths[i]);
    layout->addWidget(overviewTable, 1);
    showingLabel = new QLabel(page);
    showingLabel->setProperty("kind", QStringLiteral("secondary"));
    layout->addWidget(showingLabel);

    connect(searchEdit, &QLineEdit::textChanged, searchTimer, qOverload<>(&QTimer::start));
    connect(searchTimer, &QTimer::timeout, this, [this] {
        overview->setSearchText(searchEdit->text());
        updateProductsList();
    });
    connect(filterCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        overview->setFilter(index);
        updateProductsList();
    });
    return page;
}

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
    saveButton->setEnabled(false);
    connect(saveButton, &QPushButton::clicked, this, &InventoryDialog::onSaveChangesClicked);
    row->addWidget(saveButton);
    layout->addLayout(row);

    connect(grid, &InventoryGridModel::pendingChangesChanged, this, [this] {
        newRowJustAdded = false;
        updateUnsavedBanner();
    });
    return page;
}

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
    const int widths[] = {220, 120, 110, 110, 120};
    for (int i = 0; i < 5; ++i)
        alertsTable->setColumnWidth(i, widths[i]);
    layout->addWidget(alertsTable, 1);
    return page;
}

void InventoryDialog::setupKeyboardShortcuts()
{
    auto bind = [this](QKeySequence::StandardKey key, auto action) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bind(QKeySequence::Save, [this] {
        if (tabWidget->currentIndex() == StockTab && saveButton->isEnabled())
            onSaveChangesClicked();
    });
    bind(QKeySequence::Find, [this] {
        searchEdit->setFocus(Qt::ShortcutFocusReason);
        searchEdit->selectAll();
    });
    bind(QKeySequence::Refresh, [this] { onRefreshClicked(); });
    bind(QKeySequence::New, [this] {
        if (tabWidget->currentIndex() == StockTab)
            onAddNewItemClicked();
    });
}

bool InventoryDialog::hasUnsavedChanges() const
{
    return grid->hasPendingChanges();
}

void InventoryDialog::loadInventoryData()
{
    BusyScope busy;
    const QList<Product> products = database.products()->getAllProducts();
    overview->setProducts(products);
    grid->setProducts(products);
    updateProductsList();
    updateAlertsTable();
    updateUnsavedBanner();
    updateLastUpdatedTime();
}

void InventoryDialog::updateProductsList()
{
    const InventoryOverviewModel::Counts c = overview->counts();
    totalItemsLabel->setText(QString::number(c.shown));
    lowStockLabel->setText(QString::number(c.low));
    criticalLabel->setText(QString::number(c.critical));
    outOfStockLabel->setText(QString::number(c.out));
    showingLabel->setText(QStringLiteral("Showing %1 of %2 products").arg(c.shown).arg(c.total));
}

void InventoryDialog::updateAlertsTable()
{
    const QList<InventoryAlert> list = selectInventoryAlerts(overview->products());
    alerts->setAlerts(list);
    alertsBanner->setText(alertsBannerText(list));
    setBannerKind(alertsBanner, alertsBannerKind(list));
}

void InventoryDialog::setBannerKind(QLabel* label, const QString& kind)
{
    if (label->property("kind").toString() == kind)
        return;
    label->setProperty("kind", kind);
    label->style()->unpolish(label);
    label->style()->polish(label);
}

void InventoryDialog::updateUnsavedBanner()
{
    const int pending = grid->pendingChanges();
    saveButton->setEnabled(pending > 0);
    if (pending == 0) {
        unsavedLabel->hide();
        return;
    }
    int refused = 0;
    for (const InventoryGridRow& r : grid->rows())
        refused += r.error.isEmpty() ? 0 : 1;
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
    statusLabel->setText(QStringLiteral("Last updated: %1")
                             .arg(QLocale(QLocale::English).toString(QTime::currentTime(), QStringLiteral("h:mm:ss AP"))));
}

void InventoryDialog::showNotification(const QString& text)
{
    statusLabel->setText(text);
    QTimer::singleShot(kNoticeMs, this, &InventoryDialog::updateLastUpdatedTime);
}

void InventoryDialog::onRefreshClicked()
{
    loadInventoryData();
    showNotification(hasUnsavedChanges() ? QStringLiteral("Inventory refreshed; rows with unsaved changes were kept")
                                         : QStringLiteral("Inventory refreshed successfully"));
}

void InventoryDialog::onProductStockChanged(int productId)
{
    const Product p = database.products()->getProductById(productId);
    overview->refreshProduct(productId, p);
    grid->refreshProduct(p);
    updateProductsList();
    updateAlertsTable();
}

void InventoryDialog::startNewProduct()
{
    tabWidget->setCurrentIndex(StockTab);
    onAddNewItemClicked();
}

bool InventoryDialog::onSaveChangesClicked()
{
    if (!checkPermission(this, Permission::EditProducts, QStringLiteral("edit products")))
        return false;
    InventorySaveOutcome out;
    {
        BusyScope busy;
        out = saveInventoryGrid(database, *grid);
    }
    if (!out.fatal.isEmpty()) {
        plainMessage(this, QMessageBox::Warning, QStringLiteral("Save Results"), out.fatal);
        updateUnsavedBanner();
        return false;
    }
    loadInventoryData();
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

void InventoryDialog::onAddNewItemClicked()
{
    if (!checkPermission(this, Permission::AddProducts, QStringLiteral("add products")))
        return;
    const int row = grid->addNewRow(generatePlaceholderBarcode(database.products(), grid->barcodesInGrid()));
    newRowJustAdded = true;
    updateUnsavedBanner();
    const QModelIndex cell = grid->index(row, InventoryGrid::Name);
    stockTable->scrollTo(cell);
    stockTable->setCurrentIndex(cell);
    stockTable->edit(cell);
    showNotification(QStringLiteral("New product row added. Fill in details and click Save."));
}

void InventoryDialog::onDeleteItemClicked()
{
    const QModelIndex current = stockTable->currentIndex();
    if (!current.isValid()) {
        showNotification(QStringLiteral("Please select a product to delete"));
        return;
    }
    const int row = current.row();
    const InventoryGridRow& r = grid->rowAt(row);
    const QString name = r.text(InventoryGrid::Name);
    const int id = r.isNew ? 0 : r.stored.id;
    if (id >= 1 && !checkPermission(this, Permission::DeleteProducts, QStringLiteral("delete products")))
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Confirm Deletion"), QStringLiteral("Delete '%1'?").arg(name),
                    QMessageBox::Yes | QMessageBox::Cancel, this);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QStringLiteral("This action cannot be undone. Transaction history will be preserved."));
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

void InventoryDialog::onBulkRestockClicked()
{
    if (!checkPermission(this, Permission::AdjustStock, QStringLiteral("restock products")))
        return;
    bool ok = false;
    const int quantity = QInputDialog::getInt(this, QStringLiteral("Bulk Restock"),
                                              QStringLiteral("Add quantity to all low-stock items:"), 10, 1, 1000, 1,
                                              &ok);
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
    if (!result.error.isEmpty()) {
        plainMessage(this, QMessageBox::Warning, QStringLiteral("Bulk Restock"), result.error);
        return;
    }
    if (result.restocked > 0)
        UserManager::instance()->logUserAction(
            QStringLiteral("Bulk Restock"),
            QStringLiteral("Added %1 units to each of %2 products").arg(quantity).arg(result.restocked));
    loadInventoryData();
    if (result.restocked > 0)
        emit productsChanged();
    showNotification(QStringLiteral("Restocked %1 of %2 items").arg(result.restocked).arg(result.total));
}

void InventoryDialog::onExportAlertsClicked()
{
    if (!checkPermission(this, Permission::ExportReports, QStringLiteral("export reports")))
        return;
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
    if (!autoSaveEnabled || !hasUnsavedChanges())
        return;
    onSaveChangesClicked();
    showNotification(QStringLiteral("Auto-saved"));
}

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
