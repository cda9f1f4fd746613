#pragma once

#include "app/dialogkit.h"
#include "data/customerrepository.h"

#include <QAbstractTableModel>
#include <QVector>

class Database;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QTimer;

// The customer directory as a list: every active customer read in one query,
// narrowed in memory by the search.
class CustomerListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setCustomers(const QList<Customer>& customers);
    void setFilter(const QString& text);
    int customerIdAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<Customer> m_customers;
    QVector<int> m_shown;
};

// The customer accounts window: search, add, edit, deactivate, details with
// purchase history, store-credit top-up, and the choice of the customer of
// the current sale.
class CustomerDialog : public BaseDialog
{
    Q_OBJECT

public:
    CustomerDialog(Database& db, QWidget* parent = nullptr);

    Customer selectedCustomer() const { return chosen; }
    int selectedCustomerId() const;
    void loadCustomers(const QString& filter);

public slots:
    void onSearchChanged(const QString& text);
    void onCustomerSelected();
    void onAddClicked();
    void onEditClicked();
    void onDeactivateClicked();
    void onTopUpCreditClicked();

private:
    void setupUI();
    void showCustomerDetail(int customerId);
    void clearDetail();
    bool runCustomerForm(const QString& title, Customer* customer);
    void choose();

    Database& database;
    QLineEdit* searchEdit = nullptr;
    QTimer* searchTimer = nullptr;
    QTableView* customerTable = nullptr;
    CustomerListModel* model = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* phoneLabel = nullptr;
    QLabel* emailLabel = nullptr;
    QLabel* loyaltyLabel = nullptr;
    QLabel* creditLabel = nullptr;
    QPushButton* topUpButton = nullptr;
    QTableWidget* historyTable = nullptr;
    QPushButton* selectButton = nullptr;
    Customer chosen;
};
