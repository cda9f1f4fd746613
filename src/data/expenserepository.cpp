#include "expenserepository.h"

#include "data/sqlstatement.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const char kDateFormat[] = "yyyy-MM-dd";

// Shared head of the two expense lists; ends in a blank so a clause follows.
const char kSelectExpenses[] =
    "SELECT e.id, e.category_id, c.name, e.amount, e.description, "
    "       e.date, e.recorded_by, e.created_at "
    "FROM expenses e JOIN expense_categories c ON c.id = e.category_id ";

QString dateText(const QDate& date)
{
    return date.toString(QLatin1String(kDateFormat));
}

} // namespace

ExpenseRepository::ExpenseRepository(QSqlDatabase db)
    : m_db(std::move(db))
{
}

bool ExpenseRepository::addExpenseCategory(const QString& name)
{
    return execWrite(m_db, QStringLiteral("INSERT INTO expense_categories (name) VALUES (?)"), {name.trimmed()},
                     QStringLiteral("Failed to add expense category: "), m_lastError);
}

bool ExpenseRepository::deactivateExpenseCategory(int id)
{
    return execWrite(m_db, QStringLiteral("UPDATE expense_categories SET is_active = 0 WHERE id = ?"), {id},
                     QStringLiteral("Failed to deactivate category: "), m_lastError);
}

QList<ExpenseCategory> ExpenseRepository::getAllExpenseCategories(bool includeInactive)
{
    const QString sql = includeInactive
        ? QStringLiteral("SELECT id, name, is_active FROM expense_categories ORDER BY name")
        : QStringLiteral("SELECT id, name, is_active FROM expense_categories WHERE is_active=1 ORDER BY name");
    QList<ExpenseCategory> list;
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        return list;
    while (q.next())
        list.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt() != 0});
    return list;
}

bool ExpenseRepository::addExpense(const Expense& expense)
{
    const QString sql = QStringLiteral("INSERT INTO expenses (category_id, amount, description, date, recorded_by) "
                                       "VALUES (?, ?, ?, ?, ?)");
    const QVariantList values = {expense.categoryId, expense.amount, expense.description, dateText(expense.date),
                                 expense.recordedBy};
    return execWrite(m_db, sql, values, QStringLiteral("Failed to record expense: "), m_lastError);
}

QList<Expense> ExpenseRepository::getExpensesByDateRange(const QDate& from, const QDate& to)
{
    QSqlQuery q(m_db);
    q.prepare(QLatin1String(kSelectExpenses) + QStringLiteral("WHERE e.date BETWEEN ? AND ? ORDER BY e.date DESC, e.id DESC"));
    q.addBindValue(dateText(from));
    q.addBindValue(dateText(to));
    return readExpenses(q);
}

QList<Expense> ExpenseRepository::getAllExpenses()
{
    QSqlQuery q(m_db);
    q.prepare(QLatin1String(kSelectExpenses) + QStringLiteral("ORDER BY e.date DESC, e.created_at DESC, e.id DESC"));
    return readExpenses(q);
}

Money ExpenseRepository::getTotalExpenses(const QDate& from, const QDate& to)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM expenses WHERE date BETWEEN ? AND ?"));
    q.addBindValue(dateText(from));
    q.addBindValue(dateText(to));
    if (!q.exec() || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

QList<Expense> ExpenseRepository::readExpenses(QSqlQuery& q)
{
    QList<Expense> list;
    if (!q.exec())
        return list;
    while (q.next()) {
        Expense e;
        e.id = q.value(0).toInt();
        e.categoryId = q.value(1).toInt();
        e.categoryName = q.value(2).toString();
        e.amount = q.value(3).toLongLong();
        e.description = q.value(4).toString();
        e.date = QDate::fromString(q.value(5).toString(), QLatin1String(kDateFormat));
        e.recordedBy = q.value(6).toString();
        e.createdAt = q.value(7).toString();
        list.append(e);
    }
    return list;
}
