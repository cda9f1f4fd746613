#pragma once

#include "data/money.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// One customer account (one `customers` row). A default record (id 0) is
// what every read returns for "not found".
struct Customer
{
    int id = 0;
    QString name;
    QString phone; // empty is stored as NULL, so many customers may have none
    QString email;
    QString address;
    int loyaltyPoints = 0;
    Money storeCredit = 0;
    bool isActive = true;
    QString createdAt;
    QString taxPin; // stored trimmed
};

// Store of the shop's customer accounts with their loyalty points and store
// credit. Customers are never deleted, only deactivated.
class CustomerRepository
{
public:
    explicit CustomerRepository(QSqlDatabase db);

    Customer getCustomerById(int customerId);
    Customer getCustomerByPhone(const QString& phone);
    QList<Customer> getAllCustomers(bool includeInactive);

    bool addCustomer(const Customer& customer);
    bool updateCustomer(const Customer& customer);
    bool deactivateCustomer(int customerId);
    // The reason is not stored: the table has no place for it.
    bool adjustStoreCredit(int customerId, Money amount, const QString& reason);
    bool redeemLoyaltyPoints(int customerId, int points, Money creditValue);

    QString getLastError() const { return m_lastError; }

private:
    QList<Customer> readCustomers(const QString& condition, const QVariantList& values);
    bool run(const QString& sql, const QVariantList& values, const QString& failurePrefix);

    QSqlDatabase m_db;
    QString m_lastError;
};
