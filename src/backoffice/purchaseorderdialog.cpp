/*
 * Lists the purchase orders and lets the user create, view, receive or cancel them, using two
 * dialogs. The list dialog takes the order id from the selected row, asks before it receives or
 * cancels, passes the work to PurchaseOrders and reads the list again on success. The second
 * dialog gathers the lines of a new order in memory and keeps its table in step with them row by
 * row; the order goes to the database in one call when the user creates it.
 */
#include "backoffice/purchaseorderdialog.h"

#include "access/moneyformat.h"
#include "app/balancedcolumns.h"
#include "app/moneyspinbox.h"
#include "app/permissiongate.h"
#include "app/plainmessage.h"
#include "backoffice/inventoryquantityinput.h"
#include "data/database.h"
#include "data/localdays.h"
#include "data/purchaseorderrepository.h"
#include "data/supplierrepository.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Tables made here are read-only and select one whole row at a time, which lets the handlers take
// the row of the first selected item as the user's choice.
QTableWidget* listTable(const QStringList& headers)
{
    auto* table = new QTableWidget(0, headers.size());
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->hide();
    BalancedColumns::attach(table, 60);
    return table;
}

QPushButton* kindButton(const QString& text, const QString& tip, const char* kind)
{
    auto* b = new QPushButton(text);
    b->setToolTip(tip);
    b->setProperty("kind", kind);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one such as Receive or Cancel Order.
    b->setAutoDefault(false);
    return b;
}

} // namespace

PurchaseOrderDialog::PurchaseOrderDialog(Database& db, QWidget* parent)
    : BaseDialog(tr("Purchase Orders"), parent, QSize(850, 550))
    , database(db)
{
    setupUI();
    loadOrders();
}

void PurchaseOrderDialog::setupUI()
{
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Purchase Orders"));
    heading->setProperty("role", "sectionTitle");
    layout->addWidget(heading);
    ordersTable = listTable({tr("ID"), tr("Supplier"), tr("Status"), tr("Order Date"), tr("Received Date"),
                             tr("Created By"), tr("Total")});
    layout->addWidget(ordersTable, 1);

    auto* newButton = kindButton(tr("New Purchase Order"), tr("Create a new purchase order"), "primary");
    auto* viewButton = kindButton(tr("View Items"), tr("Show the items on the selected order"), "info");
    auto* receiveButton = kindButton(tr("Receive (Updates Stock)"),
                                     tr("Receive the selected order and add its quantities to stock"), "primary");
    auto* cancelButton = kindButton(tr("Cancel Order"), tr("Cancel the selected order"), "danger");
    addFooter(layout, QString(), Close, {newButton, viewButton, receiveButton, cancelButton});

    connect(newButton, &QPushButton::clicked, this, &PurchaseOrderDialog::onNewOrderClicked);
    connect(viewButton, &QPushButton::clicked, this, &PurchaseOrderDialog::onViewItemsClicked);
    connect(receiveButton, &QPushButton::clicked, this, &PurchaseOrderDialog::onReceiveClicked);
    connect(cancelButton, &QPushButton::clicked, this, &PurchaseOrderDialog::onCancelOrderClicked);
}

void PurchaseOrderDialog::loadOrders()
{
    const QList<PurchaseOrder> orders = database.purchaseOrders()->getAllPurchaseOrders();
    // Emptying the table first deletes the old items and the selection with them, so after a
    // reload an order has to be selected again before anything can be done with it.
    ordersTable->setRowCount(0);
    ordersTable->setRowCount(orders.size());
    // Stored in UTC, shown in local time.
    auto stamp = [](const QString& utc) {
        const QDateTime t = parseUtcStamp(utc);
        // A text that gives no valid time is shown as stored.
        return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : utc;
    };
    for (int i = 0; i < orders.size(); ++i) {
        const PurchaseOrder& o = orders.at(i);
        // The order here must follow the headers set in setupUI, and the id must stay in column 0,
        // where selectedOrderId looks for it.
        const QStringList cells = {QString::number(o.id), o.supplierName, o.status, stamp(o.orderDate),
                                   stamp(o.receivedDate), o.createdBy, formatMoney(o.total)};
        for (int c = 0; c < cells.size(); ++c)
            ordersTable->setItem(i, c, new QTableWidgetItem(cells.at(c)));
    }
}

// Gives -1 when no row is selected, and the callers stop on a value below 0. The id is read from
// the text of the first cell, so that cell must hold the bare number.
int PurchaseOrderDialog::selectedOrderId() const
{
    const QList<QTableWidgetItem*> selected = ordersTable->selectedItems();
    if (selected.isEmpty())
        return -1;
    const QTableWidgetItem* id = ordersTable->item(selected.first()->row(), 0);
    return id ? id->text().toInt() : -1;
}

void PurchaseOrderDialog::onNewOrderClicked()
{
    if (!checkPermission(this, Permission::AdjustStock, tr("manage purchase orders")))
        return;
    // exec returns when the dialog is closed, so the list is read again after an order was created
    // and left as it is after a cancel.
    NewPurchaseOrderDialog dialog(database, this);
    if (dialog.exec() == QDialog::Accepted)
        loadOrders();
}

// Only reads, so it asks for no permission, while the handlers that change orders ask for Adjust
// Stock first.
void PurchaseOrderDialog::onViewItemsClicked()
{
    const int id = selectedOrderId();
    if (id < 0) {
        QMessageBox::information(this, tr("No Selection"), tr("Select a purchase order to view."));
        return;
    }
    plainMessage(this, QMessageBox::Information, tr("Purchase Order #%1 \u2014 Items").arg(id),
                 PurchaseOrders::itemsText(database.purchaseOrders()->getPurchaseOrderItems(id)));
}

void PurchaseOrderDialog::onCancelOrderClicked()
{
    if (!checkPermission(this, Permission::AdjustStock, tr("manage purchase orders")))
        return;
    const int id = selectedOrderId();
    if (id < 0) {
        QMessageBox::information(this, tr("No Selection"), tr("Select a purchase order to cancel."));
        return;
    }
    // The id was read before the question, so the order named in it is the one that gets
    // cancelled.
    if (QMessageBox::question(this, tr("Cancel Purchase Order"), tr("Cancel Purchase Order #%1?").arg(id),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const PurchaseOrderOutcome out = PurchaseOrders::cancel(database, id);
    if (!out.ok) {
        plainMessage(this, QMessageBox::Critical, tr("Error"), tr("Failed to cancel purchase order: ") + out.error);
        return;
    }
    loadOrders();
}

void PurchaseOrderDialog::onReceiveClicked()
{
    if (!checkPermission(this, Permission::AdjustStock, tr("manage purchase orders")))
        return;
    const int id = selectedOrderId();
    if (id < 0) {
        QMessageBox::information(this, tr("No Selection"), tr("Select a purchase order to receive."));
        return;
    }
    if (QMessageBox::question(this, tr("Receive Purchase Order"),
                              tr("Receive Purchase Order #%1? This will increase stock for every line item and "
                                 "update each product's cost price.")
                                  .arg(id),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const PurchaseOrderOutcome out = PurchaseOrders::receive(database, id);
    if (!out.ok) {
        plainMessage(this, QMessageBox::Critical, tr("Error"), tr("Failed to receive purchase order: ") + out.error);
        return;
    }
    // A ledger warning does not count as a failure: with out.ok true the warning is shown first,
    // then the usual confirmation, and the list is reloaded.
    if (!out.ledgerWarning.isEmpty())
        plainMessage(this, QMessageBox::Warning, tr("Ledger not updated"), out.ledgerWarning);
    QMessageBox::information(this, tr("Received"), tr("Stock and cost prices updated."));
    loadOrders();
}

NewPurchaseOrderDialog::NewPurchaseOrderDialog(Database& db, QWidget* parent)
    : BaseDialog(tr("New Purchase Order"), parent, QSize(650, 550))
    , database(db)
{
    setupUI();
}

void NewPurchaseOrderDialog::setupUI()
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    supplierCombo = new QComboBox;
    // The supplier's id travels as the data of its entry, and onCreateClicked reads it from there,
    // so two suppliers with the same name stay distinct.
    for (const Supplier& s : database.suppliers()->getAllSuppliers(false))
        supplierCombo->addItem(s.name, s.id);
    form->addRow(tr("Supplier:"), supplierCombo);
    layout->addLayout(form);
    // The banner does not block the dialog. Lines can still be gathered, and onCreateClicked
    // refuses as long as there is no supplier.
    if (supplierCombo->count() == 0) {
        auto* banner = new QLabel(tr("No suppliers yet \u2014 add one from Inventory \u2192 Suppliers first."));
        banner->setProperty("role", "banner");
        banner->setProperty("kind", "warning");
        banner->setWordWrap(true);
        layout->addWidget(banner);
    }

    auto* lineGroup = new QGroupBox(tr("Add Line Item"));
    auto* row = new QHBoxLayout(lineGroup);
    productCombo = new QComboBox;
    // The combo is filled from this list in the same order, so an index in the combo is also an
    // index into products. Sorting or filtering only one of them would pair a name with another
    // product's id and cost.
    products = database.products()->getAllProducts();
    for (const Product& p : products)
        productCombo->addItem(p.name, p.id);
    quantitySpin = new QSpinBox;
    quantitySpin->setObjectName(QStringLiteral("quantitySpin"));
    WholeQuantityGuard::install(quantitySpin);
    quantitySpin->setRange(1, 100000);
    quantitySpin->setValue(1);
    unitCostSpin = new MoneySpinBox;
    unitCostSpin->setRange(0, 1000000);
    unitCostSpin->setPrefix(currencySymbolStore() + QLatin1Char(' '));
    // costPrice is held in hundredths, so 1250 sets the box to 12.5. The first product gets its
    // cost here because the combo selected it before the index signal was connected.
    if (!products.isEmpty())
        unitCostSpin->setValue(products.first().costPrice / 100.0);
    auto* addButton = new QPushButton(tr("Add Line"));
    addButton->setProperty("kind", "primary");
    addButton->setAutoDefault(false);
    row->addWidget(new QLabel(tr("Product:")));
    row->addWidget(productCombo, 2);
    row->addWidget(new QLabel(tr("Qty:")));
    row->addWidget(quantitySpin);
    row->addWidget(new QLabel(tr("Unit Cost:")));
    row->addWidget(unitCostSpin);
    row->addWidget(addButton);
    layout->addWidget(lineGroup);

    linesTable = listTable({tr("Product"), tr("Qty"), tr("Unit Cost"), tr("Subtotal")});
    layout->addWidget(linesTable, 1);
    auto* removeRow = new QHBoxLayout;
    auto* removeButton = new QPushButton(tr("Remove Selected Line"));
    removeButton->setProperty("kind", "danger");
    removeButton->setAutoDefault(false);
    removeRow->addWidget(removeButton);
    removeRow->addStretch();
    layout->addLayout(removeRow);

    totalLabel = new QLabel;
    totalLabel->setProperty("role", "amountTotal");
    totalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(totalLabel);
    // Needs the label to exist, and gives it the total of an order without lines when the dialog
    // opens.
    refreshTotal();

    QPushButton* create = addFooter(layout, tr("Create Purchase Order"), Cancel);
    // Choosing another product replaces the unit cost, even one typed by hand, with the cost read
    // when the dialog opened. The range check skips the index -1 of a combo without a selection.
    connect(productCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index >= 0 && index < products.size())
            unitCostSpin->setValue(products.at(index).costPrice / 100.0);
    });
    connect(addButton, &QPushButton::clicked, this, &NewPurchaseOrderDialog::onAddLineClicked);
    connect(removeButton, &QPushButton::clicked, this, &NewPurchaseOrderDialog::onRemoveLineClicked);
    connect(create, &QPushButton::clicked, this, &NewPurchaseOrderDialog::onCreateClicked);
}

void NewPurchaseOrderDialog::onAddLineClicked()
{
    const int index = productCombo->currentIndex();
    if (index < 0 || index >= products.size())
        return;
    // An empty text means the quantity is accepted. The check comes before addLine, so a refused
    // entry leaves both the order and the table untouched.
    const QString refusal = WholeQuantityGuard::refusal(quantitySpin);
    if (!refusal.isEmpty()) {
        plainMessage(this, QMessageBox::Warning, tr("Whole Units"), refusal);
        return;
    }
    const Product& p = products.at(index);
    lines.addLine(p.id, p.name, quantitySpin->value(), unitCostSpin->value());
    // The new row is filled from the line as the order holds it and not from the input fields, so
    // the cost and subtotal shown are the ones that will be saved. This relies on addLine putting
    // the new line last, matching the row inserted at the end of the table.
    const PurchaseOrderItem& line = lines.lines().last();
    const int row = linesTable->rowCount();
    linesTable->insertRow(row);
    linesTable->setItem(row, 0, new QTableWidgetItem(line.productName));
    linesTable->setItem(row, 1, new QTableWidgetItem(QString::number(line.quantity)));
    linesTable->setItem(row, 2, new QTableWidgetItem(formatMoney(line.unitCost)));
    linesTable->setItem(row, 3, new QTableWidgetItem(formatMoney(line.subtotal)));
    refreshTotal();
}

void NewPurchaseOrderDialog::onRemoveLineClicked()
{
    const QList<QTableWidgetItem*> selected = linesTable->selectedItems();
    if (selected.isEmpty())
        return;
    // The number is read before removeRow, which deletes the items that the selected list points
    // to. It serves as the row of the table and as the index of the line: with three lines,
    // removing row 1 moves the third to row 1, so both removals must happen together to keep later
    // ones right.
    const int row = selected.first()->row();
    linesTable->removeRow(row);
    lines.removeLine(row);
    refreshTotal();
}

void NewPurchaseOrderDialog::refreshTotal()
{
    totalLabel->setText(tr("Total: ") + formatMoney(lines.total()));
}

void NewPurchaseOrderDialog::onCreateClicked()
{
    // Tested on the combo because without an entry its data would turn into the supplier id 0.
    if (supplierCombo->count() == 0) {
        QMessageBox::warning(this, tr("No Supplier"), tr("Add a supplier before creating a purchase order."));
        return;
    }
    if (lines.lines().isEmpty()) {
        QMessageBox::warning(this, tr("No Items"), tr("Add at least one line item."));
        return;
    }
    const PurchaseOrderOutcome out =
        PurchaseOrders::create(database, supplierCombo->currentData().toInt(), lines);
    // After a failure the dialog stays open with its lines, so the user can try again without
    // entering them anew. Success alone reaches accept, which tells the order list to reload.
    if (!out.ok) {
        plainMessage(this, QMessageBox::Critical, tr("Error"), tr("Failed to create purchase order: ") + out.error);
        return;
    }
    QMessageBox::information(this, tr("Purchase Order Created"),
                             tr("Purchase Order #%1 created. Use 'Receive' once stock arrives to update inventory "
                                "and cost.")
                                 .arg(out.orderId));
    accept();
}
