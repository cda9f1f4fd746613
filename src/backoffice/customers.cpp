/*
 * Searches a loaded customer list in memory and carries out the guarded changes to the customer
 * store. Each change checks the user's right before it touches the repository, so a refused call
 * writes nothing. The outcome starts as not ok and turns ok only after the repository reports
 * success; on failure its error text holds the refusal or the repository's last error.
 */
#include "backoffice/customers.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "backoffice/backofficeforms.h"
#include "data/database.h"

namespace Customers {

QVector<int> filter(const QList<Customer>& customers, const QString& text)
{
    // These are indexes into the given list, in its order, so they hold only while that list is
    // unchanged: "an" over Ann, Bob, Dan gives 0 and 2.
    QVector<int> shown;
    shown.reserve(customers.size());
    for (int i = 0; i < customers.size(); ++i) {
        const Customer& c = customers.at(i);
        if (text.isEmpty() || c.name.contains(text, Qt::CaseInsensitive) || c.phone.contains(text, Qt::CaseInsensitive))
            shown.append(i);
    }
    return shown;
}

CustomerOutcome save(Database& db, Customer customer)
{
    CustomerOutcome out;
    if (!UserManager::instance()->hasPermission(kEditRight)) {
        out.error = QStringLiteral("You do not have permission to edit customers.");
        return out;
    }
    // The customer came in by value, so tidying changes this copy and not the caller's record.
    if (!BackofficeForms::normalizeCustomer(customer, &out.error))
        return out;
    CustomerRepository* repo = db.customers();
    const bool isNew = customer.id <= 0;
    if (!(isNew ? repo->addCustomer(customer) : repo->updateCustomer(customer))) {
        out.error = repo->getLastError();
        return out;
    }
    out.ok = true;
    return out;
}

CustomerOutcome deactivate(Database& db, int customerId)
{
    CustomerOutcome out;
    if (!UserManager::instance()->hasPermission(kDeactivateRight)) {
        out.error = QStringLiteral("You do not have permission to deactivate customers.");
        return out;
    }
    CustomerRepository* repo = db.customers();
    if (!repo->deactivateCustomer(customerId)) {
        out.error = repo->getLastError();
        return out;
    }
    out.ok = true;
    return out;
}

CustomerOutcome topUp(Database& db, int customerId, double amountMajor)
{
    CustomerOutcome out;
    UserManager* users = UserManager::instance();
    if (!users->hasPermission(Permission::ManageFinance)) {
        out.error = QStringLiteral("You do not have permission to add store credit.");
        return out;
    }
    // The test below runs on the converted amount, not on the typed one: 0.004 rounds to 0 cents
    // and is refused.
    const Money cents = moneyFromMajor(amountMajor);
    if (cents <= 0) {
        out.error = QStringLiteral("The amount must be above 0.");
        return out;
    }
    CustomerRepository* repo = db.customers();
    // Read before the credit is changed, both to refuse an unknown id and to have the name for the
    // activity row.
    const Customer customer = repo->getCustomerById(customerId);
    if (customer.id <= 0) {
        out.error = QStringLiteral("Customer not found");
        return out;
    }
    if (!repo->adjustStoreCredit(customerId, cents, QStringLiteral("Manual top-up"))) {
        out.error = repo->getLastError();
        return out;
    }
    out.ok = true;
    // Logged only once the credit is stored. The last three values go in through one arg call, so
    // a "%3" inside a customer's name is not taken for a placeholder.
    users->logUserAction(QStringLiteral("Store Credit Added"),
                         QStringLiteral("Customer #%1 %2, Amount: %3, By: %4")
                             .arg(customerId)
                             .arg(customer.name, formatMoney(cents), users->getCurrentUsername()));
    return out;
}

} // namespace Customers
