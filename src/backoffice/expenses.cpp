/*
 * Records expenses and adds or deactivates their categories, all behind one check of the Manage
 * Finance right. Recording first stores the expense and then posts its journal to the ledger. A
 * ledger failure does not undo the stored expense: the outcome stays ok and carries a warning.
 */
#include "backoffice/expenses.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "data/database.h"
#include "data/expenserepository.h"
#include "data/ledger.h"
#include "data/salejournal.h"

namespace Expenses {

namespace {

// On refusal it fills in the caller's outcome, which is still not ok, so the caller can return it
// as it is.
bool allowed(ExpenseOutcome& out)
{
    if (UserManager::instance()->hasPermission(Permission::ManageFinance))
        return true;
    out.error = QStringLiteral("You do not have permission to manage expenses.");
    return false;
}

} // namespace

ExpenseOutcome record(Database& db, int categoryId, const QString& categoryName, double amountMajor,
                      const QString& description, const QDate& date)
{
    ExpenseOutcome out;
    if (!allowed(out))
        return out;
    UserManager* users = UserManager::instance();
    Expense e;
    e.categoryId = categoryId;
    e.amount = moneyFromMajor(amountMajor);
    e.description = description.trimmed();
    e.date = date;
    e.recordedBy = users->getCurrentUsername();
    // Tested after conversion to cents, so an amount that rounds to 0 is refused before anything
    // is stored.
    if (e.amount <= 0) {
        out.error = QStringLiteral("The amount must be above 0.");
        return out;
    }
    ExpenseRepository* expenses = db.expenses();
    if (!expenses->addExpense(e)) {
        out.error = expenses->getLastError();
        return out;
    }
    // From here on the expense counts as recorded, and nothing below takes this back.
    out.ok = true;
    users->logUserAction(QStringLiteral("Expense Recorded"),
                         QStringLiteral("%1, Amount: %2, Date: %3")
                             .arg(categoryName, formatMoney(e.amount), date.toString(Qt::ISODate)));

    // An empty journal means there is nothing to post, which is a plain success without a warning.
    const QList<GLLine> lines = buildExpenseJournal(categoryName, e.amount);
    if (lines.isEmpty())
        return out;
    Ledger ledger(db.connection());
    ledger.initSchema();
    // The fallback to today applies to the ledger entry alone; the expense was stored with the
    // date as given.
    const QDate day = date.isValid() ? date : QDate::currentDate();
    // A negative result is the failure sign; the reason goes both to the activity log and to the
    // caller.
    if (ledger.postEntry(day, QStringLiteral("Expense: ") + categoryName, QStringLiteral("expense"), lines) < 0) {
        users->logUserAction(QStringLiteral("Ledger Posting Failed"),
                             QStringLiteral("Expense not posted to GL: %1").arg(ledger.getLastError()));
        out.ledgerWarning = QStringLiteral("Saved, but the ledger was not updated: %1").arg(ledger.getLastError());
    }
    return out;
}

ExpenseOutcome addCategory(Database& db, const QString& name)
{
    ExpenseOutcome out;
    if (!allowed(out))
        return out;
    // A blank name comes back as not ok with an empty error text.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return out; // nothing to add
    ExpenseRepository* expenses = db.expenses();
    if (!expenses->addExpenseCategory(trimmed)) {
        out.error = expenses->getLastError();
        return out;
    }
    out.ok = true;
    return out;
}

ExpenseOutcome removeCategory(Database& db, int categoryId)
{
    ExpenseOutcome out;
    if (!allowed(out))
        return out;
    ExpenseRepository* expenses = db.expenses();
    if (!expenses->deactivateExpenseCategory(categoryId)) {
        out.error = expenses->getLastError();
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace Expenses
