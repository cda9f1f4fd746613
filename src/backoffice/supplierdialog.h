#pragma once

#include "app/dialogkit.h"

class Database;
class QPushButton;
class QTableWidget;
struct Supplier;

// The supplier directory: lists the active suppliers and adds, edits or
// deactivates one. Suppliers are never deleted here.
class SupplierDialog : public BaseDialog
{
    Q_OBJECT

public:
    SupplierDialog(Database& database, QWidget* parent = nullptr);

    void loadSuppliers();
    int selectedSupplierId() const;

public slots:
    void onAddClicked();
    void onEditClicked();
    void onDeactivateClicked();

private:
    bool runSupplierForm(const QString& title, Supplier& supplier);

    Database* database;
    QTableWidget* supplierTable = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* editButton = nullptr;
    QPushButton* deactivateButton = nullptr;
};
