#include "refundrepository.h"

RefundRepository::RefundRepository(QSqlDatabase db)
    : m_db(std::move(db))
{
}
