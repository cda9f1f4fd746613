#pragma once

#include "backoffice/saleshistory.h"

#include <QDialog>

class Database;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class SalesHistoryModel;

// Past sales of a range of local days: filtered by payment method, searched
// by sale number or payment reference, summed up, shown in full, exported
// and refunded whole. Non-modal; the till stays usable beside it.
class SalesHistoryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SalesHistoryDialog(Database& database, QWidget* parent = nullptr);

    int selectedSale() const { return selectedSaleId; }
    // 1200 x 700, or less where the screen's free area is smaller.
    static QSize initialSize(const QSize& screenRoom);

public slots:
    void onDateRangeChanged();
    void onQuickFilterChanged(const QString& item);
    void onSearchClicked();
    void onSaleSelected(int row);
    void onViewDetailsClicked();
    void onRefundClicked();
    void onExportClicked();

private:
    void setupUI();
    void loadSales();
    void updateSalesTable();
    void updateSummary();
    void reselect();

    Database& database;
    SalesHistory history;
    QDateEdit* fromDateEdit = nullptr;
    QDateEdit* toDateEdit = nullptr;
    QComboBox* quickFilterCombo = nullptr;
    QComboBox* paymentFilterCombo = nullptr;
    QLineEdit* searchEdit = nullptr;
    QPushButton* searchButton = nullptr;
    QPushButton* viewDetailsButton = nullptr;
    QPushButton* refundButton = nullptr;
    QPushButton* exportButton = nullptr;
    QTableView* salesTable = nullptr;
    SalesHistoryModel* model = nullptr;
    QLabel* totalSalesLabel = nullptr;
    QLabel* transactionsLabel = nullptr;
    QLabel* averageSaleLabel = nullptr;
    QLabel* totalTaxLabel = nullptr;
    QTimer* reloadTimer = nullptr;
    QTimer* searchTimer = nullptr;
    QVector<int> shown;
    int selectedSaleId = -1;
};
