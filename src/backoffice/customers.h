#pragma once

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

// Adds (id 0) or updates the customer after tidying the form's values.
CustomerOutcome save(Database& db, Customer customer);

// Adds a positive amount (major units, rounded to hundredths half away from
// zero) to the customer's store credit under Manage Finance, with the
// activity row "Store Credit Added".
CustomerOutcome topUp(Database& db, int customerId, double amountMajor);

} // namespace Customers
