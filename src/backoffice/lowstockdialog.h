#pragma once

#include "app/dialogkit.h"
#include "selling/inventorymanager.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The short list of what to reorder now: the critical and the low band of
// the stock monitor, with a quick restock of one product.
class LowStockDialog : public BaseDialog
{
    Q_OBJECT

public:
    LowStockDialog(InventoryManager* inventoryManager, QWidget* parent = nullptr);

public slots:
    void onRefreshClicked();
    void onRestockClicked();
    void onCriticalItemDoubleClicked(int row, int column);
    void onLowStockItemDoubleClicked(int row, int column);

private:
    void setupUI();
    void loadInventoryData();
    void populateTable(QTableWidget* table, QGroupBox* group, const QList<InventoryInfo>& items, bool critical);
    void restockRow(QTableWidget* table, int row);
    void reloadKeepingChoice();
    void showRestockDialog(int productId, const QString& productName, int currentQty);
    QString getStatusColor(int stock, int reorderLevel) const;

    QLabel* titleLabel = nullptr;
    QLabel* summaryLabel = nullptr;
    QGroupBox* criticalGroup = nullptr;
    QTableWidget* criticalTable = nullptr;
    QGroupBox* lowGroup = nullptr;
    QTableWidget* lowTable = nullptr;
    QPushButton* refreshButton = nullptr;
    QPushButton* restockButton = nullptr;
    QTableWidget* chosenTable = nullptr; // where the last row was picked
    InventoryManager* inventoryManager;
};
