/*
 * Shows the expenses of a date range with their total on one tab and the expense categories on
 * another, and asks for the input that changes them. The widgets are built first and the tables
 * filled afterwards, because the loaders read the date fields and write into the tables. Changes
 * go through the Expenses functions after a check of the Manage Finance right, and the table
 * concerned is then read again from the database. A user without that right can still browse and
 * filter.
 */
#include "backoffice/expensedialog.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "app/balancedcolumns.h"
#include "app/moneyspinbox.h"
#include "app/permissiongate.h"
#include "app/plainmessage.h"
#include "backoffice/expenses.h"
#include "data/database.h"
#include "data/expenserepository.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Builds an empty read-only table in which a click selects one whole row. It is returned without a
// parent; the layout the caller adds it to gives it one, and with that an owner.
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

// Shared by the range filter and the record form, with the same day format that the expense table
// shows.
QDateEdit* dayEdit(const QDate& date)
{
    auto* edit = new QDateEdit(date);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

} // namespace

ExpenseDialog::ExpenseDialog(Database& db, QWidget* parent)
    : BaseDialog(tr("Expense Tracking"), parent, QSize(800, 550))
    , database(db)
{
    // This must come first: the date fields, tables and total label are null until it has run, and
    // both loaders use them without a check.
    setupUI();
    loadExpenses();
    loadCategories();
}

void ExpenseDialog::setupUI()
{
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Operating Expenses"));
    heading->setProperty("role", "sectionTitle");
    layout->addWidget(heading);

    tabs = new QTabWidget;
    auto* expensesTab = new QWidget;
    auto* expensesLayout = new QVBoxLayout(expensesTab);
    auto* range = new QHBoxLayout;
    const QDate today = QDate::currentDate();
    // The range opens on the current month so far: on the 17th it runs from the 1st to the 17th.
    fromEdit = dayEdit(QDate(today.year(), today.month(), 1));
    toEdit = dayEdit(today);
    auto* filter = new QPushButton(tr("Filter"));
    filter->setProperty("kind", "info");
    // Push buttons in a dialog are auto-default unless told otherwise, so without this Enter in a
    // date field could press one of them. The other buttons made here get the same setting.
    filter->setAutoDefault(false);
    range->addWidget(new QLabel(tr("From:")));
    range->addWidget(fromEdit);
    range->addWidget(new QLabel(tr("To:")));
    range->addWidget(toEdit);
    range->addWidget(filter);
    range->addStretch();
    expensesLayout->addLayout(range);
    expensesTable = listTable({tr("Date"), tr("Category"), tr("Amount"), tr("Description"), tr("Recorded By")});
    expensesLayout->addWidget(expensesTable, 1);
    auto* totals = new QHBoxLayout;
    totalLabel = new QLabel;
    totalLabel->setProperty("role", "amountTotal");
    recordButton = new QPushButton(tr("Record Expense"));
    recordButton->setProperty("kind", "primary");
    recordButton->setAutoDefault(false);
    totals->addWidget(totalLabel);
    totals->addStretch();
    totals->addWidget(recordButton);
    expensesLayout->addLayout(totals);
    tabs->addTab(expensesTab, tr("Expenses"));

    auto* categoriesTab = new QWidget;
    auto* categoriesLayout = new QVBoxLayout(categoriesTab);
    categoriesTable = listTable({tr("ID"), tr("Category Name")});
    // The id stays in the table but out of sight; removing a category reads it back from this
    // column.
    categoriesTable->setColumnHidden(0, true);
    categoriesLayout->addWidget(categoriesTable, 1);
    auto* categoryButtons = new QHBoxLayout;
    addCategoryButton = new QPushButton(tr("Add Category"));
    addCategoryButton->setProperty("kind", "primary");
    addCategoryButton->setAutoDefault(false);
    removeCategoryButton = new QPushButton(tr("Remove"));
    removeCategoryButton->setProperty("kind", "danger");
    removeCategoryButton->setAutoDefault(false);
    categoryButtons->addWidget(addCategoryButton);
    categoryButtons->addWidget(removeCategoryButton);
    categoryButtons->addStretch();
    categoriesLayout->addLayout(categoryButtons);
    tabs->addTab(categoriesTab, tr("Categories"));
    layout->addWidget(tabs, 1);

    // The right is read once, while the window is built, and only greys out the buttons. The slots
    // are public and check it again themselves, so this block is a hint to the user and not the
    // guard.
    if (!UserManager::instance()->hasPermission(Permission::ManageFinance)) {
        for (QPushButton* b : {recordButton, addCategoryButton, removeCategoryButton}) {
            b->setEnabled(false);
            b->setToolTip(tr("Your role can view this but not change it."));
        }
    }
    addFooter(layout, QString(), Close);

    connect(filter, &QPushButton::clicked, this, &ExpenseDialog::onFilterClicked);
    connect(recordButton, &QPushButton::clicked, this, &ExpenseDialog::onAddExpenseClicked);
    connect(addCategoryButton, &QPushButton::clicked, this, &ExpenseDialog::onAddCategoryClicked);
    connect(removeCategoryButton, &QPushButton::clicked, this, &ExpenseDialog::onDeactivateCategoryClicked);
}

// Takes the range from the date fields as they stand, so it serves the opening of the window, the
// Filter button and the refresh after a new expense alike.
void ExpenseDialog::loadExpenses()
{
    const QList<Expense> expenses = database.expenses()->getExpensesByDateRange(fromEdit->date(), toEdit->date());
    // Going through zero rows drops the old cells before the table is sized to the new result; an
    // empty result leaves no rows and a zero total.
    expensesTable->setRowCount(0);
    expensesTable->setRowCount(expenses.size());
    Money total = 0;
    for (int i = 0; i < expenses.size(); ++i) {
        const Expense& e = expenses.at(i);
        // The order of these values must match the headers given to the table in setupUI, as the
        // position in the list is the column.
        const QStringList cells = {e.date.toString(QStringLiteral("yyyy-MM-dd")), e.categoryName, formatMoney(e.amount),
                                   e.description, e.recordedBy};
        for (int c = 0; c < cells.size(); ++c)
            expensesTable->setItem(i, c, new QTableWidgetItem(cells.at(c)));
        // The total is summed from the stored amounts and not from the formatted cells: 1250 and
        // 300 cents give 1550 cents, which is formatted once at the end.
        total = moneyAdd(total, e.amount);
    }
    totalLabel->setText(tr("Total: ") + formatMoney(total));
}

void ExpenseDialog::loadCategories()
{
    // The same query fills the category box of the record form, so both offer the same categories.
    const QList<ExpenseCategory> categories = database.expenses()->getAllExpenseCategories(false);
    categoriesTable->setRowCount(0);
    categoriesTable->setRowCount(categories.size());
    for (int i = 0; i < categories.size(); ++i) {
        // Stored as text and turned back into a number when a category is removed.
        categoriesTable->setItem(i, 0, new QTableWidgetItem(QString::number(categories.at(i).id)));
        categoriesTable->setItem(i, 1, new QTableWidgetItem(categories.at(i).name));
    }
}

void ExpenseDialog::onFilterClicked()
{
    loadExpenses();
}

void ExpenseDialog::onAddExpenseClicked()
{
    if (!checkPermission(this, Permission::ManageFinance, tr("record expenses")))
        return;
    // Read afresh and not taken from the Categories table, so the form offers what the database
    // holds now. With no category there would be nothing to choose, so the user is sent to add one
    // first.
    const QList<ExpenseCategory> categories = database.expenses()->getAllExpenseCategories(false);
    if (categories.isEmpty()) {
        QMessageBox::warning(this, tr("No Categories"), tr("Add at least one expense category in the Categories tab first."));
        // Index 1 is the Categories tab because setupUI adds it second; a change in the tab order
        // has to be followed here.
        tabs->setCurrentIndex(1);
        return;
    }

    // The form lives on the stack and owns the fields through its layout. They are therefore still
    // there to be read after exec returns, and go away when this method ends.
    QDialog form(this);
    form.setWindowTitle(tr("Record Expense"));
    auto* layout = new QFormLayout(&form);
    auto* category = new QComboBox;
    // The id travels as item data beside the visible name, since the record call needs both: the
    // id for the stored expense, the name for the log and the ledger entry.
    for (const ExpenseCategory& c : categories)
        category->addItem(c.name, c.id);
    auto* date = dayEdit(QDate::currentDate());
    auto* amount = new MoneySpinBox;
    // The lower limit keeps zero out of the form; Expenses::record tests the amount again for
    // itself.
    amount->setRange(0.01, 10000000);
    amount->setPrefix(currencySymbolStore() + QLatin1Char(' '));
    auto* description = new QLineEdit;
    description->setPlaceholderText(tr("e.g. Monthly rent"));
    layout->addRow(tr("Category:"), category);
    layout->addRow(tr("Date:"), date);
    layout->addRow(tr("Amount:"), amount);
    layout->addRow(tr("Description:"), description);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addRow(buttons);
    // The button box only emits signals; without these two connections neither button would close
    // the form.
    connect(buttons, &QDialogButtonBox::accepted, &form, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &form, &QDialog::reject);
    if (form.exec() != QDialog::Accepted)
        return;

    const ExpenseOutcome out = Expenses::record(database, category->currentData().toInt(), category->currentText(),
                                                amount->value(), description->text(), date->date());
    if (!out.ok) {
        plainMessage(this, QMessageBox::Critical, tr("Error"), tr("Failed to record expense: ") + out.error);
        return;
    }
    // The warning comes together with ok, so the expense is already stored: the user is told and
    // the list is still refreshed.
    if (!out.ledgerWarning.isEmpty())
        plainMessage(this, QMessageBox::Warning, tr("Ledger not updated"), out.ledgerWarning);
    // The range is left as the user set it, so an expense dated outside it is saved without
    // appearing in the list.
    loadExpenses();
}

void ExpenseDialog::onAddCategoryClicked()
{
    if (!checkPermission(this, Permission::ManageFinance, tr("manage expense categories")))
        return;
    bool ok = false;
    const QString name = QInputDialog::getText(this, tr("Add Category"), tr("Category name:"), QLineEdit::Normal,
                                               QString(), &ok)
                             .trimmed();
    // Cancel and a name of nothing but spaces both end here without a message.
    if (!ok || name.isEmpty())
        return;
    const ExpenseOutcome out = Expenses::addCategory(database, name);
    if (!out.ok) {
        plainMessage(this, QMessageBox::Critical, tr("Error"), tr("Failed to add category: ") + out.error);
        return;
    }
    loadCategories();
}

void ExpenseDialog::onDeactivateCategoryClicked()
{
    if (!checkPermission(this, Permission::ManageFinance, tr("manage expense categories")))
        return;
    const QList<QTableWidgetItem*> selected = categoriesTable->selectedItems();
    if (selected.isEmpty()) {
        QMessageBox::information(this, tr("No Selection"), tr("Select a category to remove."));
        return;
    }
    // Any selected cell is enough to find the row, as only one row can be selected; the id then
    // comes from the hidden column 0.
    const int id = categoriesTable->item(selected.first()->row(), 0)->text().toInt();
    // Only an explicit Yes goes on; closing the box counts as a no.
    if (QMessageBox::question(this, tr("Remove Category"), tr("Remove this expense category?"),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    Expenses::removeCategory(database, id);
    loadCategories();
}
