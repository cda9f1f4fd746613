#include "expenserepository.h"

ExpenseRepository::ExpenseRepository(QSqlDatabase db)
    : m_db(std::move(db))
{
}
