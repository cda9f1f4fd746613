/*
 * Lists suppliers in a read-only table and changes them through a small form. The add, edit and
 * deactivate slots share one path: check the permission, find the selected supplier where one is
 * needed, get the user's input or consent, call the repository, then reload the table. The table
 * is the dialog's only copy of the list, with the id in a hidden first column that ties a row to
 * its record. When the repository reports a failure its error is shown and the table is left as it
 * was.
 */
#include "backoffice/supplierdialog.h"

#include "app/balancedcolumns.h"
#include "app/permissiongate.h"
#include "app/plainmessage.h"
#include "backoffice/backofficeforms.h"
#include "data/database.h"
#include "data/supplierrepository.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

SupplierDialog::SupplierDialog(Database& db, QWidget* parent)
    : BaseDialog(tr("Suppliers"), parent, QSize(760, 480))
    , database(&db)
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Supplier Directory"));
    title->setProperty("role", "sectionTitle");
    layout->addWidget(title);

    supplierTable = new QTableWidget(0, 5);
    supplierTable->setHorizontalHeaderLabels({tr("ID"), tr("Name"), tr("Contact"), tr("Phone"), tr("Email")});
    // Hidden but needed: selectedSupplierId reads the id from this column.
    supplierTable->setColumnHidden(0, true);
    supplierTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    supplierTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing into the table would change the cells and not the database, so edits go through the
    // form.
    supplierTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    supplierTable->setAlternatingRowColors(true);
    supplierTable->verticalHeader()->hide();
    BalancedColumns::attach(supplierTable, 60);
    layout->addWidget(supplierTable, 1);

    addButton = new QPushButton(tr("Add Supplier"));
    addButton->setToolTip(tr("Add a new supplier"));
    addButton->setProperty("kind", "primary");
    editButton = new QPushButton(tr("Edit"));
    editButton->setToolTip(tr("Edit the selected supplier"));
    editButton->setProperty("kind", "info");
    deactivateButton = new QPushButton(tr("Deactivate"));
    deactivateButton->setToolTip(tr("Mark the selected supplier inactive"));
    deactivateButton->setProperty("kind", "danger");
    // No text is passed for a main button; the dialog has just Close and its three action buttons,
    // since each action is saved at once and there is nothing to submit at the end.
    addFooter(layout, QString(), Close, {addButton, editButton, deactivateButton});

    connect(addButton, &QPushButton::clicked, this, &SupplierDialog::onAddClicked);
    connect(editButton, &QPushButton::clicked, this, &SupplierDialog::onEditClicked);
    connect(deactivateButton, &QPushButton::clicked, this, &SupplierDialog::onDeactivateClicked);
    // Comes last because it fills supplierTable, which must have been created by then.
    loadSuppliers();
}

void SupplierDialog::loadSuppliers()
{
    // Reads the list again from the repository on every call, so the slots call this after a
    // successful change instead of patching single rows. The rebuilt rows follow the repository's
    // order.
    const QList<Supplier> suppliers = database->suppliers()->getAllSuppliers(false);
    supplierTable->clearContents();
    supplierTable->setRowCount(suppliers.size());
    for (int i = 0; i < suppliers.size(); ++i) {
        const Supplier& s = suppliers.at(i);
        supplierTable->setItem(i, 0, new QTableWidgetItem(QString::number(s.id)));
        supplierTable->setItem(i, 1, new QTableWidgetItem(s.name));
        supplierTable->setItem(i, 2, new QTableWidgetItem(s.contactPerson));
        supplierTable->setItem(i, 3, new QTableWidgetItem(s.phone));
        supplierTable->setItem(i, 4, new QTableWidgetItem(s.email));
    }
}

int SupplierDialog::selectedSupplierId() const
{
    // Whole rows are selected, so any selected cell leads to the right row, and its column 0 holds
    // the id. With nothing selected the result is -1, which the edit and deactivate slots answer
    // with a hint.
    const QList<QTableWidgetItem*> selected = supplierTable->selectedItems();
    if (selected.isEmpty())
        return -1;
    const QTableWidgetItem* idItem = supplierTable->item(selected.first()->row(), 0);
    return idItem ? idItem->text().toInt() : 0;
}

// Serves both adding and editing: the fields start from the supplier passed in, which is blank for
// a new one. True means that supplier now holds the entered values; on false it is as the caller
// passed it. Nothing is saved here, that is left to the caller.
bool SupplierDialog::runSupplierForm(const QString& title, Supplier& supplier)
{
    // The form lives on the stack and exec() blocks until it closes. The fields are created
    // without a parent, but the layout hands them to the form, which deletes them when this method
    // returns; their texts must be read before that.
    QDialog form(this);
    form.setWindowTitle(title);
    auto* layout = new QFormLayout(&form);
    auto* name = new QLineEdit(supplier.name);
    auto* contact = new QLineEdit(supplier.contactPerson);
    auto* phone = new QLineEdit(supplier.phone);
    auto* email = new QLineEdit(supplier.email);
    auto* address = new QLineEdit(supplier.address);
    layout->addRow(tr("Name:"), name);
    layout->addRow(tr("Contact Person:"), contact);
    layout->addRow(tr("Phone:"), phone);
    layout->addRow(tr("Email:"), email);
    layout->addRow(tr("Address:"), address);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &form, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &form, &QDialog::reject);
    if (form.exec() != QDialog::Accepted)
        return false;

    // Starts as a copy so that what the form does not show, such as the id, is carried over to the
    // update.
    Supplier entered = supplier;
    entered.name = name->text();
    entered.contactPerson = contact->text();
    entered.phone = phone->text();
    entered.email = email->text();
    entered.address = address->text();
    QString error;
    // Works on the copy and can adjust it, so the values handed back are the normalized ones. A
    // refusal ends the form call, and the caller then stops without saving.
    if (!BackofficeForms::normalizeSupplier(entered, &error)) {
        QMessageBox::warning(this, tr("Missing Name"), tr("Supplier name is required."));
        return false;
    }
    supplier = entered;
    return true;
}

void SupplierDialog::onAddClicked()
{
    // Changing suppliers hangs on the AdjustStock permission, the same one as a stock take; the
    // last argument names the action. The check comes first in all three slots, before a form or
    // question opens.
    if (!checkPermission(this, Permission::AdjustStock, tr("manage suppliers")))
        return;
    Supplier record;
    if (!runSupplierForm(tr("Add Supplier"), record))
        return;
    SupplierRepository* repo = database->suppliers();
    // The repository's error text is fetched right after the failed call, before any other use of
    // the repository could replace it.
    if (!repo->addSupplier(record)) {
        plainMessage(this, QMessageBox::Critical, tr("Error"), repo->getLastError());
        return;
    }
    loadSuppliers();
}

void SupplierDialog::onEditClicked()
{
    if (!checkPermission(this, Permission::AdjustStock, tr("manage suppliers")))
        return;
    const int id = selectedSupplierId();
    // Tested before the lookup, as -1 stands for no selection and is not a supplier's id.
    if (id == -1) {
        QMessageBox::information(this, tr("No Selection"), tr("Select a supplier to edit."));
        return;
    }
    SupplierRepository* repo = database->suppliers();
    // The record is read from the repository rather than from the table row, because the table
    // lacks the address; building it from the row would blank that field on saving.
    Supplier record = repo->getSupplierById(id);
    if (!runSupplierForm(tr("Edit Supplier"), record))
        return;
    if (!repo->updateSupplier(record)) {
        plainMessage(this, QMessageBox::Critical, tr("Error"), repo->getLastError());
        return;
    }
    loadSuppliers();
}

void SupplierDialog::onDeactivateClicked()
{
    if (!checkPermission(this, Permission::AdjustStock, tr("manage suppliers")))
        return;
    const int id = selectedSupplierId();
    if (id == -1) {
        QMessageBox::information(this, tr("No Selection"), tr("Select a supplier to deactivate."));
        return;
    }
    // Any answer but Yes, including closing the box, leaves the supplier as it is. The id was
    // taken before the question, so it is the row selected at the click that gets deactivated.
    if (QMessageBox::question(this, tr("Deactivate Supplier"),
                              tr("Deactivate this supplier? It will no longer appear when creating new purchase "
                                 "orders, but existing orders are unaffected."),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    SupplierRepository* repo = database->suppliers();
    if (!repo->deactivateSupplier(id)) {
        plainMessage(this, QMessageBox::Critical, tr("Error"), repo->getLastError());
        return;
    }
    // The reload also replaces the cells, so the next action reads its id from the fresh list.
    loadSuppliers();
}
