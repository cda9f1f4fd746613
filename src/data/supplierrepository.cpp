/*
 * Reads and writes supplier rows over one database connection. Reads share a column list and a row
 * converter, so a lookup by id and a full listing fill a Supplier alike. Writes turn a Supplier
 * into a list of bound values and go through execWrite, which records the reason for a failure in
 * m_lastError. Reads leave that text untouched.
 */
#include "supplierrepository.h"

#include "data/sqlstatement.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// supplierFromRow reads these columns by position, so a change of order here must be made there
// too.
const char kSelectSuppliers[] =
    "SELECT id, name, contact_person, phone, email, address, is_active FROM suppliers";

Supplier supplierFromRow(const QSqlQuery& q)
{
    Supplier s;
    s.id = q.value(0).toInt();
    s.name = q.value(1).toString();
    s.contactPerson = q.value(2).toString();
    s.phone = q.value(3).toString();
    s.email = q.value(4).toString();
    s.address = q.value(5).toString();
    s.isActive = q.value(6).toInt() != 0;
    return s;
}

// The order must match the placeholders of both the INSERT and the UPDATE, which share this list.
QVariantList fieldValues(const Supplier& s)
{
    return {s.name, s.contactPerson, s.phone, s.email, s.address, s.isActive ? 1 : 0};
}

} // namespace

SupplierRepository::SupplierRepository(QSqlDatabase db)
    : m_db(std::move(db))
{
}

Supplier SupplierRepository::getSupplierById(int id)
{
    QSqlQuery q(m_db);
    q.prepare(QLatin1String(kSelectSuppliers) + QStringLiteral(" WHERE id = ?"));
    q.addBindValue(id);
    // A failed query and an unknown id both give a default Supplier, whose id is 0.
    if (!q.exec() || !q.next())
        return {};
    return supplierFromRow(q);
}

QList<Supplier> SupplierRepository::getAllSuppliers(bool includeInactive)
{
    const QString sql = QLatin1String(kSelectSuppliers)
        + (includeInactive ? QStringLiteral(" ORDER BY name") : QStringLiteral(" WHERE is_active = 1 ORDER BY name"));
    QList<Supplier> list;
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        return list;
    while (q.next())
        list.append(supplierFromRow(q));
    return list;
}

bool SupplierRepository::addSupplier(const Supplier& supplier)
{
    const QString sql = QStringLiteral("INSERT INTO suppliers (name, contact_person, phone, email, address, "
                                       "is_active) VALUES (?, ?, ?, ?, ?, ?)");
    return execWrite(m_db, sql, fieldValues(supplier), QStringLiteral("Failed to add supplier: "), m_lastError);
}

bool SupplierRepository::updateSupplier(const Supplier& supplier)
{
    const QString sql = QStringLiteral("UPDATE suppliers SET name = ?, contact_person = ?, phone = ?, email = ?, "
                                       "address = ?, is_active = ? WHERE id = ?");
    // The id is appended last because its placeholder, in the WHERE clause, follows those of the
    // fields.
    return execWrite(m_db, sql, fieldValues(supplier) << supplier.id, QStringLiteral("Failed to update supplier: "),
                     m_lastError);
}

bool SupplierRepository::deactivateSupplier(int id)
{
    return execWrite(m_db, QStringLiteral("UPDATE suppliers SET is_active = 0 WHERE id = ?"), {id},
                     QStringLiteral("Failed to deactivate supplier: "), m_lastError);
}
