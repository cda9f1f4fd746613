/*
 * Reads and changes customer rows over one database connection. Customer records come from
 * readCustomers(), which appends a condition to a shared column list; changes go through run(),
 * which keeps the failure text for getLastError(). A failed record read is only logged, so callers
 * see it as nobody found. Success does not clear the kept text, so it is meaningful only right
 * after a method has returned false.
 */
#include "customerrepository.h"

#include "data/boundquery.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// customerFrom() reads these columns by position, so a column added or moved here must change
// there too. A NULL tax_pin reads as empty text.
const char* const kCustomerColumns =
    "SELECT id, name, phone, email, address, loyalty_points, store_credit,        is_active, created_at, "
    "COALESCE(tax_pin, '') FROM customers ";

Customer customerFrom(const QSqlQuery& q)
{
    Customer c;
    c.id = q.value(0).toInt();
    c.name = q.value(1).toString();
    c.phone = q.value(2).toString();
    c.email = q.value(3).toString();
    c.address = q.value(4).toString();
    c.loyaltyPoints = q.value(5).toInt();
    c.storeCredit = q.value(6).toLongLong();
    c.isActive = q.value(7).toBool();
    c.createdAt = q.value(8).toString();
    c.taxPin = q.value(9).toString();
    return c;
}

} // namespace

CustomerRepository::CustomerRepository(QSqlDatabase db)
    : m_db(std::move(db))
{
}

// The condition is pasted into the SQL as it stands, so values belong in the bound list, in the
// order of their placeholders.
QList<Customer> CustomerRepository::readCustomers(const QString& condition, const QVariantList& values)
{
    QList<Customer> out;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!execBound(q, QLatin1String(kCustomerColumns) + condition, values)) {
        qWarning() << "[CustomerRepository] customer read failed:" << q.lastError().text();
        return out;
    }
    while (q.next())
        out.append(customerFrom(q));
    return out;
}

bool CustomerRepository::run(const QString& sql, const QVariantList& values, const QString& failurePrefix)
{
    QSqlQuery q(m_db);
    // True means the statement ran, not that a row changed: an update for an unknown id also
    // succeeds.
    const bool ok = execBound(q, sql, values);
    if (!ok) {
        m_lastError = failurePrefix + q.lastError().databaseText();
        qWarning() << "[CustomerRepository]" << m_lastError;
    }
    return ok;
}

Customer CustomerRepository::getCustomerById(int customerId)
{
    const QList<Customer> found = readCustomers(QStringLiteral("WHERE id = ?"), {customerId});
    return found.isEmpty() ? Customer() : found.first();
}

Customer CustomerRepository::getCustomerByPhone(const QString& phone)
{
    // Deactivated customers are not found by phone, though getCustomerById() still returns them.
    // An empty phone does not match customers stored without one, since NULL equals nothing in
    // SQL.
    const QList<Customer> found =
        readCustomers(QStringLiteral("WHERE phone = ? AND is_active = 1"), {phone.trimmed()});
    return found.isEmpty() ? Customer() : found.first();
}

QList<Customer> CustomerRepository::getAllCustomers(bool includeInactive)
{
    return readCustomers(includeInactive ? QStringLiteral("ORDER BY name")
                                         : QStringLiteral("WHERE is_active = 1 ORDER BY name"),
                         {});
}

bool CustomerRepository::addCustomer(const Customer& customer)
{
    return run(QStringLiteral("INSERT INTO customers (name, phone, email, address, tax_pin) VALUES (?, ?, ?, ?, ?)"),
               {customer.name, textOrNull(customer.phone), customer.email, customer.address,
                customer.taxPin.trimmed()},
               QStringLiteral("Failed to add customer: "));
}

bool CustomerRepository::updateCustomer(const Customer& customer)
{
    // Points, store credit and the active flag are left out, so saving a record read earlier
    // cannot put back an old balance.
    return run(QStringLiteral("UPDATE customers SET name=?, phone=?, email=?, address=?, tax_pin=? WHERE id=?"),
               {customer.name, textOrNull(customer.phone), customer.email, customer.address,
                customer.taxPin.trimmed(), customer.id},
               QStringLiteral("Failed to update customer: "));
}

bool CustomerRepository::deactivateCustomer(int customerId)
{
    return run(QStringLiteral("UPDATE customers SET is_active = 0 WHERE id = ?"), {customerId},
               QStringLiteral("Failed to deactivate customer: "));
}

// The sum is done inside the UPDATE, so a change made by another connection is not overwritten. A
// negative amount lowers the credit.
bool CustomerRepository::adjustStoreCredit(int customerId, Money amount, const QString& reason)
{
    Q_UNUSED(reason)
    return run(QStringLiteral("UPDATE customers SET store_credit = store_credit + ? WHERE id = ?"),
               {amount, customerId}, QStringLiteral("Failed to adjust store credit: "));
}

bool CustomerRepository::redeemLoyaltyPoints(int customerId, int points, Money creditValue)
{
    // Negative points or value would add points or take credit away.
    if (points < 0 || creditValue < 0) {
        m_lastError = QStringLiteral("Loyalty points and their value cannot be negative");
        return false;
    }
    QSqlQuery q(m_db);
    // A failed query and an unknown id give the same message.
    if (!execBound(q, QStringLiteral("SELECT loyalty_points FROM customers WHERE id = ?"), {customerId})
        || !q.next()) {
        m_lastError = QStringLiteral("Customer not found");
        return false;
    }
    if (q.value(0).toInt() < points) {
        m_lastError = QStringLiteral("Insufficient loyalty points");
        return false;
    }
    // One statement moves both balances, so points cannot be spent without the credit being added.
    // With 120 points, redeeming 100 for a value of 500 leaves 20 points and adds 500 cents;
    // asking for 150 is refused above.
    return run(QStringLiteral("UPDATE customers SET loyalty_points = loyalty_points - ?, store_credit   = "
                              "store_credit   + ? WHERE id = ?"),
               {points, creditValue, customerId}, QStringLiteral("Failed to redeem loyalty points: "));
}
