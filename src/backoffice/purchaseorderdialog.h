#pragma once

#include "app/dialogkit.h"
#include "backoffice/purchaseorders.h"
#include "data/productrepository.h"

class Database;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

// Every purchase order, with the actions on the selected one: its lines,
// receiving it into stock, cancelling it, and composing a new one.
class PurchaseOrderDialog : public BaseDialog
{
    Q_OBJECT

public:
    PurchaseOrderDialog(Database& db, QWidget* parent = nullptr);

public slots:
    void onNewOrderClicked();
    void onViewItemsClicked();
    void onReceiveClicked();
    void onCancelOrderClicked();

private:
    void setupUI();
    void loadOrders();
    int selectedOrderId() const;

    Database& database;
    QTableWidget* ordersTable = nullptr;
};

// Composes one order for one supplier and stores it as pending.
class NewPurchaseOrderDialog : public BaseDialog
{
    Q_OBJECT

public:
    NewPurchaseOrderDialog(Database& db, QWidget* parent = nullptr);

    const PurchaseOrderDraft& draft() const { return lines; }

public slots:
    void onAddLineClicked();
    void onRemoveLineClicked();
    void onCreateClicked();

private:
    void setupUI();
    void refreshTotal();

    Database& database;
    QComboBox* supplierCombo = nullptr;
    QComboBox* productCombo = nullptr;
    QSpinBox* quantitySpin = nullptr;
    QDoubleSpinBox* unitCostSpin = nullptr;
    QTableWidget* linesTable = nullptr;
    QLabel* totalLabel = nullptr;
    QList<Product> products;
    PurchaseOrderDraft lines;
};
