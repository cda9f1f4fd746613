#pragma once

#include "data/money.h"

#include <QDate>
#include <QString>

class Database;

struct ExpenseOutcome
{
    bool ok = false;
    QString error;         // the refusal or the store's error text
    QString ledgerWarning; // recorded, but the expense journal was not posted
};

// Recording expenses and keeping their categories, under the Manage Finance
// right. A recorded expense is posted as a cash payment to the account its
// category's name chooses, dated with the expense's own day.
namespace Expenses {

ExpenseOutcome record(Database& db, int categoryId, const QString& categoryName, double amountMajor,
                      const QString& description, const QDate& date);
ExpenseOutcome addCategory(Database& db, const QString& name);
ExpenseOutcome removeCategory(Database& db, int categoryId);

} // namespace Expenses
