/*
 * Shows the products to reorder in two tables, one for each band, and restocks a chosen row. Each
 * load reads both bands from the inventory manager and rebuilds the tables; the displayed cells
 * then supply the id, name and quantity for a restock. The manager's signals lead to a reload that
 * selects the same product again. The button and a double-click both end in the same sequence of
 * prompts, which adds the stock through LowStock::restock and loads the tables once more.
 */
#include "backoffice/lowstockdialog.h"

#include "app/balancedcolumns.h"
#include "app/colorscheme.h"
#include "app/permissiongate.h"
#include "app/plainmessage.h"
#include "backoffice/inventoryquantityinput.h"
#include "backoffice/lowstock.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

QTableWidget* bandTable()
{
    auto* table = new QTableWidget(0, 5);
    table->setHorizontalHeaderLabels({QObject::tr("Product ID"), QObject::tr("Product Name"),
                                      QObject::tr("Current Qty"), QObject::tr("Last Restock"),
                                      QObject::tr("Status")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->hide();
    BalancedColumns::attach(table, 60);
    // The name column takes the room the figures leave: a long name is
    // shortened (whole in its tip), never the quantity or the status.
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->setWordWrap(false);
    return table;
}

// Style rules that match on a property are not applied again when the property changes, so the
// label is unpolished and polished to take on the new look. A label that already has this kind is
// left alone.
void setKind(QLabel* label, const char* kind)
{
    if (label->property("kind").toString() == QLatin1String(kind))
        return;
    label->setProperty("kind", kind);
    label->style()->unpolish(label);
    label->style()->polish(label);
}

QTableWidgetItem* cell(const QString& text, bool centred, bool bold = false)
{
    auto* item = new QTableWidgetItem(text);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    if (bold) {
        QFont font = item->font();
        font.setWeight(QFont::Bold);
        item->setFont(font);
    }
    return item;
}

} // namespace

// The manager must not be null, since the first load calls it at once. The widgets have to exist
// before that load fills them.
LowStockDialog::LowStockDialog(InventoryManager* manager, QWidget* parent)
    : BaseDialog(tr("Low Stock Alert"), parent, QSize(-1, -1), QSize(900, 600))
    , inventoryManager(manager)
{
    setupUI();
    loadInventoryData();
}

void LowStockDialog::setupUI()
{
    auto* layout = new QVBoxLayout(this);
    titleLabel = new QLabel(tr("Low Stock Alert"));
    titleLabel->setProperty("role", "dialogTitle");
    layout->addWidget(titleLabel);
    summaryLabel = new QLabel;
    summaryLabel->setProperty("role", "chip");
    layout->addWidget(summaryLabel);

    criticalGroup = new QGroupBox;
    criticalGroup->setProperty("kind", "danger");
    auto* criticalLayout = new QVBoxLayout(criticalGroup);
    criticalTable = bandTable();
    criticalLayout->addWidget(criticalTable);
    layout->addWidget(criticalGroup, 1);

    lowGroup = new QGroupBox;
    lowGroup->setProperty("kind", "warning");
    auto* lowLayout = new QVBoxLayout(lowGroup);
    lowTable = bandTable();
    lowLayout->addWidget(lowTable);
    layout->addWidget(lowGroup, 1);

    refreshButton = new QPushButton(tr("Refresh"));
    refreshButton->setToolTip(tr("Reload stock levels"));
    refreshButton->setProperty("kind", "info");
    // Push buttons in a dialog are auto-default unless told otherwise; this keeps Enter from
    // pressing Refresh.
    refreshButton->setAutoDefault(false);
    restockButton = addFooter(layout, tr("Quick Restock"), Close, {refreshButton});
    restockButton->setToolTip(tr("Add stock to the selected product"));

    connect(criticalTable, &QTableWidget::cellDoubleClicked, this, &LowStockDialog::onCriticalItemDoubleClicked);
    connect(lowTable, &QTableWidget::cellDoubleClicked, this, &LowStockDialog::onLowStockItemDoubleClicked);
    connect(refreshButton, &QPushButton::clicked, this, &LowStockDialog::onRefreshClicked);
    connect(restockButton, &QPushButton::clicked, this, &LowStockDialog::onRestockClicked);
    // The row the clerk picked last is the one Quick Restock offers: picking
    // a row in one table clears the other.
    auto follow = [this](QTableWidget* picked, QTableWidget* other) {
        connect(picked, &QTableWidget::itemSelectionChanged, this, [this, picked, other] {
            // Clearing the other table raises that table's own selection signal. Its handler finds
            // nothing selected and stops here, so chosenTable stays on the table just picked.
            if (picked->selectedItems().isEmpty())
                return;
            chosenTable = picked;
            other->clearSelection();
            // clearSelection leaves the current cell where it was, and onRestockClicked goes by
            // currentRow, so the current cell is reset too.
            other->setCurrentCell(-1, -1);
        });
    };
    follow(criticalTable, lowTable);
    follow(lowTable, criticalTable);
    // Sales, refunds and restocks elsewhere reach the monitor, which tells
    // this window as it tells the till's product grid.
    connect(inventoryManager, &InventoryManager::inventoryUpdated, this, &LowStockDialog::reloadKeepingChoice);
    connect(inventoryManager, &InventoryManager::inventoryRestocked, this, &LowStockDialog::reloadKeepingChoice);
}

// A reload replaces the rows, so the choice is remembered by product id and not by row number. A
// product that moved from the low to the critical band is found again in the other table; one that
// has left both bands is no longer selected.
void LowStockDialog::reloadKeepingChoice()
{
    int chosenId = 0;
    if (chosenTable && chosenTable->currentRow() >= 0 && chosenTable->item(chosenTable->currentRow(), 0))
        chosenId = chosenTable->item(chosenTable->currentRow(), 0)->text().toInt();
    loadInventoryData();
    if (chosenId <= 0)
        return;
    for (QTableWidget* table : {criticalTable, lowTable}) {
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 0)->text().toInt() == chosenId) {
                // Selecting the row runs the selection handler, which points chosenTable at the
                // table that holds the product now.
                table->selectRow(row);
                return;
            }
        }
    }
}

void LowStockDialog::loadInventoryData()
{
    const QList<InventoryInfo> critical = inventoryManager->getCriticalStockItems();
    const QList<InventoryInfo> low = inventoryManager->getLowStockItems();
    bool healthy = false;
    summaryLabel->setText(LowStock::summaryText(critical.size(), low.size(), &healthy));
    setKind(summaryLabel, healthy ? "success" : "danger");
    populateTable(criticalTable, criticalGroup, critical, true);
    populateTable(lowTable, lowGroup, low, false);
}

// Goes by the stock and reorder level of the row, not by the table it stands in, so an
// out-of-stock row and a critical one in the same table take their colours from different entries
// of the scheme.
QString LowStockDialog::getStatusColor(int stock, int reorderLevel) const
{
    const ColorScheme& c = ThemeManager::instance()->scheme();
    switch (InventoryManager::calculateStatus(stock, reorderLevel)) {
    case InventoryStatus::LowStock: return c.warning;
    case InventoryStatus::Critical: return c.error;
    case InventoryStatus::OutOfStock: return c.textSecondary;
    default: return c.accent;
    }
}

void LowStockDialog::populateTable(QTableWidget* table, QGroupBox* group, const QList<InventoryInfo>& items,
                                   bool critical)
{
    // Setting the count to zero first deletes the old items, so no cell or selection of the
    // previous load is carried into the new rows.
    table->setRowCount(0);
    group->setTitle(critical ? LowStock::criticalTitle(items.size()) : LowStock::lowTitle(items.size()));
    const ColorScheme& c = ThemeManager::instance()->scheme();
    table->setRowCount(items.size());
    for (int row = 0; row < items.size(); ++row) {
        const InventoryInfo& info = items.at(row);
        table->setItem(row, 0, cell(QString::number(info.productId), true));
        QTableWidgetItem* name = cell(info.productName, false);
        // A tooltip that looks like markup is drawn as rich text. The conversion escapes the name,
        // so angle brackets in it appear as typed, and lets a long name wrap.
        name->setToolTip(Qt::convertFromPlainText(info.productName, Qt::WhiteSpaceNormal));
        table->setItem(row, 1, name);
        QTableWidgetItem* qty = cell(QString::number(info.currentStock), true, true);
        qty->setBackground(QBrush(QColor(getStatusColor(info.currentStock, info.reorderLevel))));
        qty->setForeground(QBrush(Qt::white));
        table->setItem(row, 2, qty);
        table->setItem(row, 3, cell(LowStock::formatDate(info.lastRestockDate), true));
        // In the critical band a stock of 0 or below reads OUT OF STOCK and 1 or more reads
        // CRITICAL; the other band reads LOW STOCK whatever the figure.
        const QString status = critical ? (info.currentStock <= 0 ? tr("OUT OF STOCK") : tr("CRITICAL"))
                                        : tr("LOW STOCK");
        QTableWidgetItem* statusItem = cell(status, true, true);
        statusItem->setForeground(QBrush(QColor(critical ? c.error : c.warning)));
        table->setItem(row, 4, statusItem);
    }
}

void LowStockDialog::onRefreshClicked()
{
    loadInventoryData();
    QMessageBox::information(this, tr("Refreshed"), tr("Inventory data has been refreshed."));
}

void LowStockDialog::onRestockClicked()
{
    QTableWidget* table = chosenTable;
    // Taken when no row was picked yet or a reload removed the picked one. The current row of the
    // critical table comes first, then that of the low table; with neither, the user is asked to
    // select a row.
    if (!table || table->currentRow() < 0 || table->selectedItems().isEmpty())
        table = criticalTable->currentRow() >= 0 ? criticalTable : lowTable;
    if (table->currentRow() >= 0) {
        restockRow(table, table->currentRow());
    } else {
        QMessageBox::information(this, tr("No Selection"),
                                 tr("Please select an item to restock by clicking on a row."));
    }
}

void LowStockDialog::onCriticalItemDoubleClicked(int row, int)
{
    restockRow(criticalTable, row);
}

void LowStockDialog::onLowStockItemDoubleClicked(int row, int)
{
    restockRow(lowTable, row);
}

// Columns 0, 1 and 2 are read back in the order populateTable fills them, so a change of columns
// there has to be made here as well. A missing cell gives an empty text, which turns into 0 for
// the id or the quantity.
void LowStockDialog::restockRow(QTableWidget* table, int row)
{
    auto text = [&](int column) {
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text() : QString();
    };
    showRestockDialog(text(0).toInt(), text(1), text(2).toInt());
}

void LowStockDialog::showRestockDialog(int productId, const QString& productName, int currentQty)
{
    // Asked before the prompts, so nobody fills them in only to be refused; LowStock::restock
    // checks the same permission again.
    if (!checkPermission(this, Permission::AdjustStock, tr("restock products")))
        return;
    bool ok = false;
    const int added =
        askWholeQuantity(this, tr("Restock Item"), LowStock::restockPrompt(productName, currentQty), 50, 1, 1000, &ok);
    if (!ok)
        return;
    bool supplierOk = false;
    QString supplier = QInputDialog::getText(this, tr("Supplier Name"), tr("Enter supplier name (optional):"),
                                             QLineEdit::Normal, QStringLiteral("Main Supplier"), &supplierOk);
    // Cancelling this prompt does not cancel the restock, which goes on under the default name. A
    // field that was emptied and confirmed is passed on empty.
    if (!supplierOk)
        supplier = QStringLiteral("Main Supplier");

    QString error;
    if (LowStock::restock(inventoryManager, productId, added, supplier, &error)) {
        // The stored figure: the row may be older than a sale made meanwhile.
        const int stored = inventoryManager->getInventoryInfo(productId).currentStock;
        plainMessage(this, QMessageBox::Information, tr("Restock Successful"),
                     LowStock::restockDoneText(productName, added, stored));
        loadInventoryData();
    } else {
        plainMessage(this, QMessageBox::Critical, tr("Restock Failed"),
                     tr("Failed to restock %1.\nPlease try again.").arg(productName));
    }
}
