#pragma once

#include "data/money.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

struct ExpenseCategory
{
    int id = 0;
    QString name;
    bool isActive = true;
};

// One running expense, read together with its category's name.
struct Expense
{
    int id = 0;
    int categoryId = 0;
    QString categoryName; // read only; not stored with the expense
    Money amount = 0;
    QString description;
    QDate date;           // the calendar day the operator entered
    QString recordedBy;
    QString createdAt;    // read only
};

// The shop's running expenses and the categories they are filed under.
// Expense days are calendar dates stored as "yyyy-MM-dd" text, so periods
// compare as text with both ends inclusive and no time zone involved.
class ExpenseRepository
{
public:
    explicit ExpenseRepository(QSqlDatabase db);

    bool addExpenseCategory(const QString& name);
    bool deactivateExpenseCategory(int id);
    QList<ExpenseCategory> getAllExpenseCategories(bool includeInactive = false);

    bool addExpense(const Expense& expense);
    QList<Expense> getExpensesByDateRange(const QDate& from, const QDate& to);
    QList<Expense> getAllExpenses();
    Money getTotalExpenses(const QDate& from, const QDate& to);

    QString getLastError() const { return m_lastError; }

private:
    QList<Expense> readExpenses(QSqlQuery& query);

    QSqlDatabase m_db;
    QString m_lastError;
};
