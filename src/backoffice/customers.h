#pragma once

#include "access/user.h"
#include "data/customerrepository.h"
#include "data/money.h"

#include <QList>
#include <QString>
#include <QVector>

class Database;

struct CustomerOutcome
{
    bool ok = false;
    QString error;
};

// The logic of the customer accounts window: the in-memory search of the
// directory, the checked saves and the store-credit top-up.
namespace Customers {

// Positions of the customers whose name or phone holds the filter
// (ignoring case, the filter as typed); every position for an empty filter.
QVector<int> filter(const QList<Customer>& customers, const QString& text);

// The rights that guard the directory: adding and editing (the KRA PIN that
// goes on tax invoices) ask Make Sales, the right of those who add customers
// at the till; deactivating asks Manage Finance, as the store-credit top-up.
inline constexpr Permission kEditRight = Permission::MakeSales;
inline constexpr Permission kDeactivateRight = Permission::ManageFinance;

// Adds (id 0) or updates the customer after tidying the form's values,
// under the edit right.
CustomerOutcome save(Database& db, Customer customer);

// Takes the customer out of the directory (its sales keep it) under the
// deactivate right.
CustomerOutcome deactivate(Database& db, int customerId);

// Adds a positive amount (major units, rounded to hundredths half away from
// zero) to the customer's store credit under Manage Finance, with the
// activity row "Store Credit Added".
CustomerOutcome topUp(Database& db, int customerId, double amountMajor);

} // namespace Customers
