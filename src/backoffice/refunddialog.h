#pragma once

#include "app/dialogkit.h"

class Database;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
struct Sale;
struct SaleItem;

// Refunds one recorded sale as a whole, looked up by its number.
class RefundDialog : public BaseDialog
{
    Q_OBJECT

public:
    RefundDialog(Database& db, QWidget* parent = nullptr);

    int loadedSale() const { return loadedSaleId; }

public slots:
    void onLoadSale();
    void onProcessRefund();

private:
    void setupUI();
    void populateSaleInfo(const Sale& sale);
    void populateSaleItems(const QList<SaleItem>& items);
    void setSaleLoaded(bool loaded);
    void growForLines();
    void fitNotice();

    Database& database;
    QSpinBox* saleIdSpin = nullptr;
    QPushButton* loadButton = nullptr;
    QGroupBox* detailsGroup = nullptr;
    QLabel* dateLabel = nullptr;
    QLabel* totalLabel = nullptr;
    QLabel* methodLabel = nullptr;
    QLabel* splitLabel = nullptr;
    QLabel* refundedLabel = nullptr;
    QLabel* terminalLabel = nullptr;
    QTableWidget* itemsTable = nullptr;
    QGroupBox* reasonGroup = nullptr;
    QLineEdit* reasonEdit = nullptr;
    QPushButton* processButton = nullptr;
    int loadedSaleId = -1;
    QString terminalNotice; // the loaded sale was pushed by a terminal
};
