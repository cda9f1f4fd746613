#include "supplierrepository.h"

SupplierRepository::SupplierRepository(QSqlDatabase db)
    : m_db(std::move(db))
{
}
