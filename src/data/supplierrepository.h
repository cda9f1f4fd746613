#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

// One row of the supplier directory. Id 0 means "no such supplier".
struct Supplier
{
    int id = 0;
    QString name;
    QString contactPerson;
    QString phone;
    QString email;
    QString address;
    bool isActive = true;
};

// The shop's supplier directory. Suppliers are never deleted: deactivation
// hides them from the active list while their orders keep pointing at them.
class SupplierRepository
{
public:
    explicit SupplierRepository(QSqlDatabase db);

    Supplier getSupplierById(int id);
    QList<Supplier> getAllSuppliers(bool includeInactive = false);
    bool addSupplier(const Supplier& supplier);
    bool updateSupplier(const Supplier& supplier);
    bool deactivateSupplier(int id);

    QString getLastError() const { return m_lastError; }

private:
    QSqlDatabase m_db;
    QString m_lastError;
};
