#include "salesanalyticsrepository.h"

SalesAnalyticsRepository::SalesAnalyticsRepository(QSqlDatabase db)
    : m_db(std::move(db))
{
}
