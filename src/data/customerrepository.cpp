#include "customerrepository.h"

CustomerRepository::CustomerRepository(QSqlDatabase db)
    : m_db(std::move(db))
{
}
