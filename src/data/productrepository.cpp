#include "productrepository.h"

ProductRepository::ProductRepository(QSqlDatabase db)
    : m_db(std::move(db))
{
}
