#include "purchaseorderrepository.h"

PurchaseOrderRepository::PurchaseOrderRepository(QSqlDatabase db)
    : m_db(std::move(db))
{
}
