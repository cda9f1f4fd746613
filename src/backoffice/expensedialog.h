#pragma once

#include "app/dialogkit.h"

class Database;
class QDateEdit;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

// The shop's operating expenses of a date range with their total, the form
// that records one, and the expense categories.
class ExpenseDialog : public BaseDialog
{
    Q_OBJECT

public:
    ExpenseDialog(Database& db, QWidget* parent = nullptr);

public slots:
    void onFilterClicked();
    void onAddExpenseClicked();
    void onAddCategoryClicked();
    void onDeactivateCategoryClicked();

private:
    void setupUI();
    void loadExpenses();
    void loadCategories();

    Database& database;
    QTabWidget* tabs = nullptr;
    QDateEdit* fromEdit = nullptr;
    QDateEdit* toEdit = nullptr;
    QTableWidget* expensesTable = nullptr;
    QLabel* totalLabel = nullptr;
    QPushButton* recordButton = nullptr;
    QTableWidget* categoriesTable = nullptr;
    QPushButton* addCategoryButton = nullptr;
    QPushButton* removeCategoryButton = nullptr;
};
