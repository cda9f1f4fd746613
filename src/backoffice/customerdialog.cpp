/*
 * Shows the customer directory beside the details of the selected customer, and runs the add,
 * edit, deactivate and top-up actions. The model holds the customers read from the database plus a
 * list of the positions that pass the search, so searching does not query again. A selection leads
 * through selectedCustomerId() to a fresh read of that customer and their sales. The changing
 * slots check the permission, ask the user, call Customers, and reload the list on success.
 * choose() stores the picked record and accepts the dialog, after which selectedCustomer() returns
 * it.
 */
#include "backoffice/customerdialog.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "app/balancedcolumns.h"
#include "app/moneyspinbox.h"
#include "app/permissiongate.h"
#include "app/plainmessage.h"
#include "backoffice/customers.h"
#include "data/database.h"
#include "data/salerepository.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

// Replaces the customers and shows them unfiltered; a search in force has to be applied again
// afterwards. m_shown holds positions in m_customers, so both change inside one reset and no view
// sees positions that belong to the old list.
void CustomerListModel::setCustomers(const QList<Customer>& customers)
{
    beginResetModel();
    m_customers = customers;
    m_shown = Customers::filter(m_customers, QString());
    endResetModel();
}

// Rebuilds only the positions, from the full list, so a shorter search text brings rows back. The
// reset also empties the view's selection without a selectionChanged signal, which is why the
// dialog clears its details itself.
void CustomerListModel::setFilter(const QString& text)
{
    beginResetModel();
    m_shown = Customers::filter(m_customers, text);
    endResetModel();
}

// Turns a visible row into a customer id. With m_shown = {4, 9}, row 1 gives the id of
// m_customers[9], while row 2 or a negative row gives -1.
int CustomerListModel::customerIdAt(int row) const
{
    return row >= 0 && row < m_shown.size() ? m_customers.at(m_shown.at(row)).id : -1;
}

int CustomerListModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : m_shown.size();
}

int CustomerListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size() || role != Qt::DisplayRole)
        return {};
    // The row counts visible customers, so it goes through m_shown before it reaches the full
    // list.
    const Customer& c = m_customers.at(m_shown.at(index.row()));
    switch (index.column()) {
    // The dialog hides this column but it still counts, so the name stays column 1.
    case 0: return QString::number(c.id);
    case 1: return c.name;
    case 2: return c.phone;
    case 3: return formatMoney(c.storeCredit);
    }
    return {};
}

QVariant CustomerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The order follows the cases in data(), and the bound of 4 below matches both this array and
    // columnCount(). A new column has to be added in all of these places.
    static const char* const headers[] = {"ID", "Name", "Phone", "Credit"};
    return section >= 0 && section < 4 ? tr(headers[section]) : QVariant();
}

// The database is held by reference and must outlive the dialog. setupUI() comes first because
// loading fills the model and touches the detail widgets it creates.
CustomerDialog::CustomerDialog(Database& db, QWidget* parent)
    : BaseDialog(tr("Customer Accounts"), parent, QSize(1000, 600))
    , database(db)
{
    setupUI();
    loadCustomers(QString());
}

void CustomerDialog::setupUI()
{
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Customer Directory"));
    heading->setProperty("role", "sectionTitle");
    layout->addWidget(heading);

    auto* splitter = new QSplitter(Qt::Horizontal);
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    searchEdit = new QLineEdit;
    searchEdit->setPlaceholderText(tr("Search by name or phone\u2026"));
    leftLayout->addWidget(searchEdit);
    customerTable = new QTableView;
    model = new CustomerListModel(this);
    customerTable->setModel(model);
    // Comes after setModel(), because the header has no column to hide until the model supplies
    // it.
    customerTable->setColumnHidden(0, true);
    customerTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    customerTable->setSelectionMode(QAbstractItemView::SingleSelection);
    customerTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    customerTable->setAlternatingRowColors(true);
    customerTable->verticalHeader()->hide();
    BalancedColumns::attach(customerTable, 60);
    leftLayout->addWidget(customerTable, 1);
    auto* actions = new QHBoxLayout;
    auto* addButton = new QPushButton(tr("Add"));
    addButton->setProperty("kind", "primary");
    auto* editButton = new QPushButton(tr("Edit"));
    editButton->setProperty("kind", "info");
    auto* deactivateButton = new QPushButton(tr("Deactivate"));
    deactivateButton->setProperty("kind", "danger");
    for (QPushButton* b : {addButton, editButton, deactivateButton}) {
        // Push buttons in a dialog are auto-default, so Enter in the search field could otherwise
        // press one of them.
        b->setAutoDefault(false);
        actions->addWidget(b);
    }
    // Who may only look sees the directory but no action that changes it;
    // each slot asks again.
    UserManager* users = UserManager::instance();
    addButton->setEnabled(users->hasPermission(Customers::kEditRight));
    editButton->setEnabled(users->hasPermission(Customers::kEditRight));
    deactivateButton->setEnabled(users->hasPermission(Customers::kDeactivateRight));
    actions->addStretch();
    leftLayout->addLayout(actions);
    splitter->addWidget(left);

    auto* details = new QGroupBox(tr("Customer Details"));
    auto* detailLayout = new QVBoxLayout(details);
    nameLabel = new QLabel;
    nameLabel->setProperty("role", "sectionTitle");
    phoneLabel = new QLabel;
    emailLabel = new QLabel;
    loyaltyLabel = new QLabel;
    loyaltyLabel->setProperty("textScale", "md");
    creditLabel = new QLabel;
    creditLabel->setProperty("textScale", "md");
    creditLabel->setProperty("bold", "true");
    for (QLabel* l : {nameLabel, phoneLabel, emailLabel, loyaltyLabel, creditLabel}) {
        // Customer data is shown literally; a name with angle brackets is not read as markup.
        l->setTextFormat(Qt::PlainText);
        detailLayout->addWidget(l);
    }
    topUpButton = new QPushButton(tr("Add Store Credit"));
    topUpButton->setProperty("kind", "info");
    topUpButton->setAutoDefault(false);
    // Stays off until showCustomerDetail() has a customer and the user holds the finance
    // permission.
    topUpButton->setEnabled(false);
    detailLayout->addWidget(topUpButton, 0, Qt::AlignLeft);
    auto* historyChip = new QLabel(tr("Purchase History"));
    historyChip->setProperty("role", "chip");
    historyChip->setProperty("kind", "secondary");
    detailLayout->addWidget(historyChip, 0, Qt::AlignLeft);
    historyTable = new QTableWidget(0, 4);
    historyTable->setHorizontalHeaderLabels({tr("Date"), tr("Total"), tr("Method"), tr("Items")});
    historyTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    historyTable->setAlternatingRowColors(true);
    historyTable->verticalHeader()->hide();
    BalancedColumns::attach(historyTable, 60);
    detailLayout->addWidget(historyTable, 1);
    splitter->addWidget(details);
    splitter->setSizes({350, 600});
    layout->addWidget(splitter, 1);

    selectButton = addFooter(layout, tr("Select Customer"), Close);
    selectButton->setToolTip(tr("Attach the selected customer to the current sale"));
    selectButton->setEnabled(false);
    // Needs the labels, the top-up button and the history table to exist already.
    clearDetail();

    // Each change of the text restarts the 250 ms wait, so letters typed at 100 ms intervals lead
    // to one filter run, 250 ms after the last. The text is read when the timer fires, not when it
    // starts.
    searchTimer = new QTimer(this);
    searchTimer->setSingleShot(true);
    searchTimer->setInterval(250);
    connect(searchEdit, &QLineEdit::textChanged, searchTimer, qOverload<>(&QTimer::start));
    connect(searchTimer, &QTimer::timeout, this, [this] { onSearchChanged(searchEdit->text()); });
    // setModel() gives the view a new selection model, so this connection is made after it and
    // would be lost if another model were set later.
    connect(customerTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CustomerDialog::onCustomerSelected);
    connect(customerTable, &QTableView::doubleClicked, this, &CustomerDialog::choose);
    connect(addButton, &QPushButton::clicked, this, &CustomerDialog::onAddClicked);
    connect(editButton, &QPushButton::clicked, this, &CustomerDialog::onEditClicked);
    connect(deactivateButton, &QPushButton::clicked, this, &CustomerDialog::onDeactivateClicked);
    connect(topUpButton, &QPushButton::clicked, this, &CustomerDialog::onTopUpCreditClicked);
    connect(selectButton, &QPushButton::clicked, this, &CustomerDialog::choose);
}

// Reads the customers again and puts the given search back, since setCustomers() shows everyone.
// The reset leaves nothing selected and sends no signal, so onCustomerSelected() is called by hand
// to empty the details and turn off the select button.
void CustomerDialog::loadCustomers(const QString& filter)
{
    model->setCustomers(database.customers()->getAllCustomers(false));
    if (!filter.isEmpty())
        model->setFilter(filter);
    onCustomerSelected();
}

// Gives -1 when no row is selected and 0 when the selected row has no customer in the model.
// Callers that need a real customer therefore test for id <= 0, not just for a negative one.
int CustomerDialog::selectedCustomerId() const
{
    const QModelIndexList rows = customerTable->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    const int id = model->customerIdAt(rows.first().row());
    return id < 0 ? 0 : id;
}

// Reached from the select button and from a double click, so it checks the selection itself.
void CustomerDialog::choose()
{
    const int id = selectedCustomerId();
    if (id <= 0)
        return;
    // Reads the record again instead of using the list's copy, so the caller gets the current
    // values. It is stored before accept(), which ends the dialog; closing without a choice leaves
    // a default Customer here.
    chosen = database.customers()->getCustomerById(id);
    accept();
}

// Normally called by the search timer, but public. Stopping the timer keeps a direct call from
// being followed by a second, pending run.
void CustomerDialog::onSearchChanged(const QString& text)
{
    searchTimer->stop();
    model->setFilter(text);
    // Filtering drops the selection silently, so the old customer's details would otherwise stay
    // on screen.
    clearDetail();
    selectButton->setEnabled(false);
}

void CustomerDialog::onCustomerSelected()
{
    const int id = selectedCustomerId();
    if (id < 0) {
        clearDetail();
        selectButton->setEnabled(false);
        return;
    }
    showCustomerDetail(id);
    selectButton->setEnabled(true);
}

void CustomerDialog::clearDetail()
{
    for (QLabel* l : {nameLabel, phoneLabel, emailLabel, loyaltyLabel, creditLabel})
        l->clear();
    topUpButton->setEnabled(false);
    historyTable->setRowCount(0);
}

// Fills the details from a fresh read by id, not from the selected row, so it also works after a
// reload has dropped the selection.
void CustomerDialog::showCustomerDetail(int customerId)
{
    const Customer c = database.customers()->getCustomerById(customerId);
    // A record without a positive id counts as not found, and the panel is emptied.
    if (c.id <= 0) {
        clearDetail();
        return;
    }
    auto orDash = [](const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; };
    nameLabel->setText(c.name);
    phoneLabel->setText(tr("Phone: ") + orDash(c.phone));
    emailLabel->setText(tr("Email: ") + orDash(c.email));
    loyaltyLabel->setText(tr("Loyalty Points: %1").arg(c.loyaltyPoints));
    creditLabel->setText(tr("Store Credit: ") + formatMoney(c.storeCredit));
    // Having a customer is not enough; the button also depends on the finance permission, which is
    // asked again at each display.
    topUpButton->setEnabled(UserManager::instance()->hasPermission(Permission::ManageFinance));

    const QList<Sale> sales = database.sales()->getCustomerPurchaseHistory(customerId);
    // Going through zero rows discards the previous customer's cells before the new rows are made.
    historyTable->setRowCount(0);
    historyTable->setRowCount(sales.size());
    for (int i = 0; i < sales.size(); ++i) {
        const Sale& s = sales.at(i);
        // The date is the local day of the sale: 22:30 UTC on the 4th shows as the 5th on a till
        // three hours ahead.
        const QStringList cells = {s.saleDate.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")), formatMoney(s.total),
                                   s.paymentMethod, QStringLiteral("#%1").arg(s.id)};
        for (int col = 0; col < cells.size(); ++col)
            historyTable->setItem(i, col, new QTableWidgetItem(cells.at(col)));
    }
}

// Edits the five form fields of the given customer and returns true only when the form was
// accepted with a name that is not blank. On cancel or a blank name the record is untouched. Other
// members, such as the id and the credit, are never written here, and the texts are copied as
// typed, without trimming.
bool CustomerDialog::runCustomerForm(const QString& title, Customer* customer)
{
    QDialog form(this);
    form.setWindowTitle(title);
    auto* layout = new QFormLayout(&form);
    auto* name = new QLineEdit(customer->name);
    auto* phone = new QLineEdit(customer->phone);
    auto* email = new QLineEdit(customer->email);
    auto* address = new QLineEdit(customer->address);
    auto* pin = new QLineEdit(customer->taxPin);
    pin->setPlaceholderText(tr("Only for business customers, e.g. ") + QStringLiteral("P051234567X"));
    // Wide enough for the whole example PIN.
    pin->setMinimumWidth(pin->fontMetrics().horizontalAdvance(pin->placeholderText()) + 24);
    // One letter, nine digits and one letter make eleven characters.
    pin->setMaxLength(11);
    pin->setToolTip(tr("The customer's KRA PIN. It goes on the eTIMS invoice so a business buyer can claim input VAT."));
    layout->addRow(tr("Name:"), name);
    layout->addRow(tr("Phone:"), phone);
    layout->addRow(tr("Email:"), email);
    layout->addRow(tr("Address:"), address);
    layout->addRow(tr("KRA PIN:"), pin);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &form, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &form, &QDialog::reject);
    // exec() blocks until the form is closed. The form lives on the stack, so its fields can still
    // be read below and go away when the method returns.
    if (form.exec() != QDialog::Accepted)
        return false;
    if (name->text().trimmed().isEmpty()) {
        QMessageBox::warning(this, tr("Missing Name"), tr("Customer name is required."));
        return false;
    }
    customer->name = name->text();
    customer->phone = phone->text();
    customer->email = email->text();
    customer->address = address->text();
    customer->taxPin = pin->text();
    return true;
}

void CustomerDialog::onAddClicked()
{
    if (!checkPermission(this, Customers::kEditRight, tr("add customers")))
        return;
    // Starts from a default record, while editing starts from a stored one; both go to the same
    // Customers::save().
    Customer record;
    if (!runCustomerForm(tr("Add Customer"), &record))
        return;
    const CustomerOutcome out = Customers::save(database, record);
    // A failed save returns before the reload, so the list and its selection stay as they were.
    if (!out.ok) {
        plainMessage(this, QMessageBox::Critical, tr("Error"), tr("Failed to add customer: ") + out.error);
        return;
    }
    // The current search stays in force, so a new customer who does not match it is not listed
    // until the search changes.
    loadCustomers(searchEdit->text());
}

void CustomerDialog::onEditClicked()
{
    if (!checkPermission(this, Customers::kEditRight, tr("edit customers")))
        return;
    const int id = selectedCustomerId();
    if (id < 0) {
        QMessageBox::information(this, tr("No Selection"), tr("Select a customer."));
        return;
    }
    // Starting from the full stored record means the members that the form does not offer, such as
    // credit and loyalty points, reach save() with the values just read.
    Customer record = database.customers()->getCustomerById(id);
    if (!runCustomerForm(tr("Edit Customer"), &record))
        return;
    const CustomerOutcome out = Customers::save(database, record);
    if (!out.ok) {
        plainMessage(this, QMessageBox::Critical, tr("Error"), tr("Failed to update customer: ") + out.error);
        return;
    }
    loadCustomers(searchEdit->text());
    // Must follow the reload, which empties the details; the id taken earlier brings the edited
    // customer back although no row is selected any more.
    showCustomerDetail(id);
}

void CustomerDialog::onDeactivateClicked()
{
    if (!checkPermission(this, Customers::kDeactivateRight, tr("deactivate customers")))
        return;
    const int id = selectedCustomerId();
    if (id < 0) {
        QMessageBox::information(this, tr("No Selection"), tr("Select a customer."));
        return;
    }
    // Only an explicit Yes goes on; dismissing the question counts as No.
    if (QMessageBox::question(this, tr("Deactivate Customer"),
                              tr("Deactivate this customer? Their purchase history is preserved."),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const CustomerOutcome out = Customers::deactivate(database, id);
    if (!out.ok) {
        plainMessage(this, QMessageBox::Critical, tr("Error"), tr("Failed to deactivate customer: ") + out.error);
        return;
    }
    loadCustomers(searchEdit->text());
    clearDetail();
}

void CustomerDialog::onTopUpCreditClicked()
{
    if (!checkPermission(this, Permission::ManageFinance, tr("add store credit")))
        return;
    const int id = selectedCustomerId();
    if (id <= 0)
        return;
    double amount = 0.0;
    const bool ok = askMoneyAmount(this, tr("Add Store Credit"),
                                   tr("Amount to add (") + currencySymbolStore() + QStringLiteral("):"), 1000000,
                                   amount);
    // Cancelling and an amount of zero both end here without touching the credit.
    if (!ok || amount <= 0)
        return;
    const CustomerOutcome out = Customers::topUp(database, id, amount);
    if (!out.ok) {
        plainMessage(this, QMessageBox::Critical, tr("Error"), tr("Failed to add store credit: ") + out.error);
        return;
    }
    showCustomerDetail(id);
    // The Credit column shows the model's own copies, so the customers are read again to pick up
    // the new balance.
    loadCustomers(searchEdit->text());
}
