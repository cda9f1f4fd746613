#include "salerepository.h"

SaleRepository::SaleRepository(QSqlDatabase db)
    : m_db(std::move(db))
{
}
