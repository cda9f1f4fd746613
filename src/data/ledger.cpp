/*
 * Stores journal entries as one gl_entries row plus its gl_lines rows, and derives balances by
 * summing those lines at read time; no running balance is kept. Both posting methods pass through
 * validEntry() and then insertEntry(), and differ only in who owns the transaction. validEntry()
 * looks accounts up in gl_accounts, so the schema and chart must be in place before anything is
 * posted. Writers report failure through m_lastError, which a later success does not clear. The
 * const readers leave it alone and answer a failed query with an empty list, 0 or false.
 */
#include "ledger.h"

#include "preparedquery.h"
#include "writetransaction.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Each statement is IF NOT EXISTS, so running the list on every start is harmless. For the same
// reason an edit to a column here does not reach a database that already has the table. SQLite
// enforces the FOREIGN KEY clauses only on connections that switch enforcement on; validEntry()
// checks account codes itself and does not depend on it.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS gl_accounts ("
    "code TEXT PRIMARY KEY, "
    "name TEXT NOT NULL, "
    "type TEXT NOT NULL)",

    "CREATE TABLE IF NOT EXISTS gl_entries ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "entry_date TEXT NOT NULL, "
    "memo TEXT, "
    "source TEXT NOT NULL DEFAULT 'manual', "
    "created_at TEXT NOT NULL DEFAULT (datetime('now')))",

    "CREATE TABLE IF NOT EXISTS gl_lines ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "entry_id INTEGER NOT NULL, "
    "account_code TEXT NOT NULL, "
    "debit INTEGER NOT NULL DEFAULT 0, "
    "credit INTEGER NOT NULL DEFAULT 0, "
    "memo TEXT, "
    "FOREIGN KEY (entry_id) REFERENCES gl_entries(id), "
    "FOREIGN KEY (account_code) REFERENCES gl_accounts(code))",

    // A sale's or refund's entry is looked up by its source and memo.
    "CREATE INDEX IF NOT EXISTS idx_gl_entries_source_memo ON gl_entries(source, memo)",
    "CREATE INDEX IF NOT EXISTS idx_gl_lines_entry ON gl_lines(entry_id)",
};

struct ChartRow
{
    const char* code;
    const char* name;
    AccountType type;
};

// Seeded by code with INSERT OR IGNORE: a row added here appears at the next seeding, but a
// changed name or type does not alter an account the database already holds.
const ChartRow kChart[] = {
    {"1000", "Cash on Hand", AccountType::Asset},
    {"1010", "M-Pesa / Mobile Money", AccountType::Asset},
    {"1020", "Bank", AccountType::Asset},
    {"1100", "Accounts Receivable", AccountType::Asset},
    {"1200", "Inventory", AccountType::Asset},
    {"1300", "VAT Input (recoverable)", AccountType::Asset},
    {"2000", "Accounts Payable", AccountType::Liability},
    {"2100", "VAT Output (payable)", AccountType::Liability},
    {"2200", "PAYE Payable", AccountType::Liability},
    {"2210", "SHIF Payable", AccountType::Liability},
    {"2220", "NSSF Payable", AccountType::Liability},
    {"2230", "Housing Levy Payable", AccountType::Liability},
    {"2300", "Net Pay Payable", AccountType::Liability},
    {"3000", "Owner's Equity", AccountType::Equity},
    {"3100", "Retained Earnings", AccountType::Equity},
    {"4000", "Sales Revenue", AccountType::Income},
    {"5000", "Cost of Goods Sold", AccountType::Expense},
    {"6000", "Wages & Salaries", AccountType::Expense},
    {"6100", "Rent", AccountType::Expense},
    {"6200", "Utilities", AccountType::Expense},
    {"6300", "Other Expenses", AccountType::Expense},
};

// yyyy-MM-dd text sorts in calendar order, which is what lets the queries below use BETWEEN on
// entry_date.
QString isoDate(const QDate& date)
{
    return date.toString(Qt::ISODate);
}

} // namespace

Ledger::Ledger(QSqlDatabase db)
    : m_db(std::move(db))
{
}

// These words are also what gl_accounts.type stores. Changing one would make typeFromKey() miss
// the rows already written and read them as assets, which flips the sign of liability, equity and
// income balances.
QString Ledger::accountTypeName(AccountType type)
{
    switch (type) {
    case AccountType::Liability:
        return QStringLiteral("Liability");
    case AccountType::Equity:
        return QStringLiteral("Equity");
    case AccountType::Income:
        return QStringLiteral("Income");
    case AccountType::Expense:
        return QStringLiteral("Expense");
    case AccountType::Asset:
        break;
    }
    return QStringLiteral("Asset");
}

// Compares against the four other names only, so "Asset" and any unrecognised text both end at the
// final return. The match is case-sensitive.
AccountType Ledger::typeFromKey(const QString& key)
{
    for (AccountType type : {AccountType::Liability, AccountType::Equity, AccountType::Income, AccountType::Expense}) {
        if (key == accountTypeName(type))
            return type;
    }
    return AccountType::Asset;
}

// With debits of 500 and credits of 200, an asset or expense gives 300, and a liability, equity or
// income account gives -300. A positive result therefore means the account stands on its usual
// side.
Money Ledger::balanceFor(AccountType type, Money debit, Money credit)
{
    const bool debitNormal = type == AccountType::Asset || type == AccountType::Expense;
    return debitNormal ? moneySub(debit, credit) : moneySub(credit, debit);
}

// Stops at the first failing statement and leaves the earlier ones applied; calling it again picks
// up from there because existing objects are skipped.
bool Ledger::initSchema()
{
    for (const char* statement : kSchema) {
        QSqlQuery q(m_db);
        if (!q.exec(QString::fromLatin1(statement))) {
            m_lastError = q.lastError().text();
            qWarning() << "[Ledger] Schema statement failed:" << m_lastError;
            return false;
        }
    }
    return seedChartOfAccounts();
}

bool Ledger::seedChartOfAccounts()
{
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("INSERT OR IGNORE INTO gl_accounts (code, name, type) VALUES (?, ?, ?)"))) {
        m_lastError = q.lastError().text();
        return false;
    }
    // Rows are inserted one by one without a transaction opened here. A failure part way keeps the
    // accounts already added, and the next call fills in the rest.
    for (const ChartRow& row : kChart) {
        if (!PreparedQuery::rerun(q, {QString::fromLatin1(row.code), QString::fromUtf8(row.name),
                                      accountTypeName(row.type)})) {
            m_lastError = q.lastError().text();
            return false;
        }
    }
    return true;
}

bool Ledger::accountExists(const QString& code) const
{
    QSqlQuery q(m_db);
    // A failed query also gives false, so false does not prove that the account is absent.
    return PreparedQuery::run(q, QStringLiteral("SELECT 1 FROM gl_accounts WHERE code = ?"), {code}) && q.next();
}

// Ends the transaction postEntry() opened, so the connection is not left inside it. Only for use
// after that transaction has begun: in postEntryInTransaction() the rollback would discard the
// caller's own writes.
int Ledger::failPosting(const QString& error)
{
    m_lastError = error;
    m_db.rollback();
    return -1;
}

// Checks the whole entry before anything is written. A sale of 11.60 with 1.60 VAT passes as debit
// 1160 on 1000, credit 1000 on 4000 and credit 160 on 2100: both sides sum to 1160. A single line
// with both amounts zero is accepted as long as the entry's total is not zero.
bool Ledger::validEntry(const QList<GLLine>& lines)
{
    if (lines.size() < 2) {
        m_lastError = QStringLiteral("A journal entry needs at least two lines.");
        return false;
    }
    Money debits = 0;
    Money credits = 0;
    bool outOfRange = false;
    // Prepared once and rerun for each line, since only the account code changes.
    QSqlQuery known(m_db);
    known.setForwardOnly(true);
    known.prepare(QStringLiteral("SELECT 1 FROM gl_accounts WHERE code = ?"));
    for (const GLLine& line : lines) {
        if (line.debit < 0 || line.credit < 0) {
            m_lastError = QStringLiteral("Line amounts cannot be negative.");
            return false;
        }
        if (line.debit != 0 && line.credit != 0) {
            m_lastError = QStringLiteral("A line cannot be both a debit and a credit.");
            return false;
        }
        const bool exists = PreparedQuery::rerun(known, {line.account}) && known.next();
        // Resets the statement after its one row is read, so that no open read cursor remains on
        // the connection when the write transaction starts.
        known.finish();
        if (!exists) {
            m_lastError = QStringLiteral("Unknown account: ") + line.account;
            return false;
        }
        // Exact sums: saturated ones could match although the sides differ.
        outOfRange |= __builtin_add_overflow(debits, line.debit, &debits);
        // On overflow the builtin stores a wrapped sum and returns true. The flag is sticky, so a
        // later line that adds without overflow cannot hide it.
        outOfRange |= __builtin_add_overflow(credits, line.credit, &credits);
    }
    // Must come before the comparison below, because after an overflow the two totals are wrapped
    // values and mean nothing.
    if (outOfRange) {
        m_lastError = QStringLiteral("Entry total is beyond the range of amounts.");
        return false;
    }
    if (debits != credits) {
        m_lastError = QStringLiteral("Entry is not balanced (debits %1 != credits %2 cents).").arg(debits).arg(credits);
        return false;
    }
    if (debits == 0) {
        m_lastError = QStringLiteral("Entry total is zero.");
        return false;
    }
    return true;
}

// The entry's rows; the caller holds the transaction.
int Ledger::insertEntry(const QDate& date, const QString& description, const QString& source,
                        const QList<GLLine>& lines)
{
    int entryId = -1;
    {
        QSqlQuery entry(m_db);
        // An empty source is replaced here because the column's DEFAULT applies only when the
        // INSERT leaves the column out, and this one always names it.
        const QString storedSource = source.isEmpty() ? QStringLiteral("manual") : source;
        if (!PreparedQuery::run(entry, QStringLiteral("INSERT INTO gl_entries (entry_date, memo, source) VALUES (?, ?, ?)"),
                                {isoDate(date), description, storedSource})) {
            m_lastError = entry.lastError().text();
            return -1;
        }
        // Read before the lines go in: SQLite keeps one last-insert id per connection, and each
        // gl_lines insert replaces it.
        entryId = entry.lastInsertId().toInt();
    }
    QSqlQuery insert(m_db);
    insert.prepare(QStringLiteral(
        "INSERT INTO gl_lines (entry_id, account_code, debit, credit, memo) VALUES (?, ?, ?, ?, ?)"));
    // Lines are written in list order, and entryLines() sorts by id, so an entry reads back in the
    // order it was given.
    for (const GLLine& line : lines) {
        if (!PreparedQuery::rerun(insert, {entryId, line.account, line.debit, line.credit, textOrNull(line.memo)})) {
            m_lastError = insert.lastError().text();
            return -1;
        }
    }
    return entryId;
}

int Ledger::postEntry(const QDate& date, const QString& description, const QString& source,
                      const QList<GLLine>& lines)
{
    // Validation runs before the transaction opens, so a refused entry never takes the write lock
    // and needs no rollback.
    if (!validEntry(lines))
        return -1;
    QString error;
    if (!beginWriteTransaction(m_db, &error)) {
        m_lastError = error;
        return -1;
    }
    const int entryId = insertEntry(date, description, source, lines);
    if (entryId < 0)
        return failPosting(m_lastError);
    // Until the commit succeeds nothing is permanent; a failed one is rolled back and reported as
    // -1, and the new id is not handed out.
    if (!m_db.commit())
        return failPosting(m_db.lastError().text());
    return entryId;
}

int Ledger::postEntryInTransaction(const QDate& date, const QString& description, const QString& source,
                                   const QList<GLLine>& lines)
{
    if (!validEntry(lines))
        return -1;
    QSqlQuery savepoint(m_db);
    if (!savepoint.exec(QStringLiteral("SAVEPOINT ledger_entry"))) {
        m_lastError = savepoint.lastError().text();
        return -1;
    }
    const int entryId = insertEntry(date, description, source, lines);
    if (entryId < 0) {
        const QString reason = m_lastError;
        // ROLLBACK TO undoes the entry's rows but keeps the savepoint itself open; the RELEASE
        // after it takes the savepoint off the stack, leaving the caller's transaction as it was
        // before the call.
        savepoint.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ledger_entry"));
        savepoint.exec(QStringLiteral("RELEASE SAVEPOINT ledger_entry"));
        m_lastError = reason;
        return -1;
    }
    if (!savepoint.exec(QStringLiteral("RELEASE SAVEPOINT ledger_entry"))) {
        m_lastError = savepoint.lastError().text();
        return -1;
    }
    return entryId;
}

// Several entries may share a source and memo; the highest id, the latest posted, wins. Returns 0
// both when nothing matches and when the query fails, unlike the -1 of the posting methods.
int Ledger::findEntry(const QString& source, const QString& memo) const
{
    QSqlQuery q(m_db);
    if (!PreparedQuery::run(q, QStringLiteral("SELECT id FROM gl_entries WHERE source = ? AND memo = ? "
                                              "ORDER BY id DESC LIMIT 1"),
                            {source, memo})
        || !q.next())
        return 0;
    return q.value(0).toInt();
}

// An unknown entry id and a failed query both give an empty list.
QList<GLLine> Ledger::entryLines(int entryId) const
{
    QList<GLLine> lines;
    QSqlQuery q(m_db);
    if (!PreparedQuery::run(q, QStringLiteral("SELECT account_code, debit, credit, COALESCE(memo, '') FROM gl_lines "
                                              "WHERE entry_id = ? ORDER BY id"),
                            {entryId}))
        return lines;
    while (q.next())
        lines.append({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toString()});
    return lines;
}

// Works on its own copy of the list. A line with debit 500 and credit 0 becomes debit 0 and credit
// 500, so a balanced entry stays balanced. Reversing a reversal stacks the memo prefix.
QList<GLLine> reversalOf(QList<GLLine> lines)
{
    for (GLLine& line : lines) {
        std::swap(line.debit, line.credit);
        line.memo = QStringLiteral("Reversal: ") + line.memo;
    }
    return lines;
}

int Ledger::reverseEntry(int entryId, const QDate& date, const QString& description, const QString& source)
{
    const QList<GLLine> lines = reversalOf(entryLines(entryId));
    // Also reached when reading the lines failed, since entryLines() returns an empty list then
    // too.
    if (lines.isEmpty()) {
        m_lastError = QStringLiteral("Entry %1 has no lines to reverse.").arg(entryId);
        return -1;
    }
    // The reversal is validated like any other entry and gets its own transaction. Nothing marks
    // the original as reversed, so a second call posts a second reversal.
    return postEntry(date, description, source, lines);
}

QList<GLAccount> Ledger::accounts() const
{
    QList<GLAccount> list;
    QSqlQuery q(m_db);
    if (!PreparedQuery::run(q, QStringLiteral("SELECT code, name, type FROM gl_accounts ORDER BY code"), {}))
        return list;
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toString(), typeFromKey(q.value(2).toString())});
    return list;
}

// Both dates are inclusive. The inner joins leave out accounts with no lines in the period, while
// an account with debits of 500 and credits of 500 stays in the list with a balance of 0.
QList<TrialRow> Ledger::trialBalance(const QDate& from, const QDate& to) const
{
    QList<TrialRow> rows;
    QSqlQuery q(m_db);
    if (!PreparedQuery::run(q,
                            QStringLiteral("SELECT a.code, a.name, a.type, "
                                           "       COALESCE(SUM(l.debit),0)  AS dr, "
                                           "       COALESCE(SUM(l.credit),0) AS cr "
                                           "FROM gl_accounts a "
                                           "JOIN gl_lines l   ON l.account_code = a.code "
                                           "JOIN gl_entries e ON l.entry_id = e.id "
                                           "WHERE e.entry_date BETWEEN ? AND ? "
                                           "GROUP BY a.code, a.name, a.type "
                                           "HAVING dr <> 0 OR cr <> 0 "
                                           "ORDER BY a.code"),
                            {isoDate(from), isoDate(to)}))
        return rows;
    while (q.next()) {
        TrialRow row;
        row.code = q.value(0).toString();
        row.name = q.value(1).toString();
        row.type = typeFromKey(q.value(2).toString());
        row.debit = q.value(3).toLongLong();
        row.credit = q.value(4).toLongLong();
        row.balance = balanceFor(row.type, row.debit, row.credit);
        rows.append(row);
    }
    return rows;
}

// One row per journal line, with the entry's fields repeated on each. Sorting by date, then entry,
// then line keeps an entry's lines together, so a reader can group them by a change of entryId.
QList<JournalLineRow> Ledger::journalLines(const QDate& from, const QDate& to) const
{
    QList<JournalLineRow> rows;
    QSqlQuery q(m_db);
    if (!PreparedQuery::run(q,
                            QStringLiteral("SELECT e.id, e.entry_date, e.source, e.memo, "
                                           "       l.account_code, a.name, l.debit, l.credit, l.memo "
                                           "FROM gl_lines l "
                                           "JOIN gl_entries e  ON l.entry_id = e.id "
                                           "JOIN gl_accounts a ON l.account_code = a.code "
                                           "WHERE e.entry_date BETWEEN ? AND ? "
                                           "ORDER BY e.entry_date, e.id, l.id"),
                            {isoDate(from), isoDate(to)}))
        return rows;
    while (q.next()) {
        JournalLineRow row;
        row.entryId = q.value(0).toInt();
        row.date = QDate::fromString(q.value(1).toString(), Qt::ISODate);
        row.source = q.value(2).toString();
        row.memo = q.value(3).toString();
        row.accountCode = q.value(4).toString();
        row.accountName = q.value(5).toString();
        row.debit = q.value(6).toLongLong();
        row.credit = q.value(7).toLongLong();
        row.lineMemo = q.value(8).toString();
        rows.append(row);
    }
    return rows;
}

// Sums one account's lines over the inclusive period and signs the result as trialBalance() does.
// An unknown code has no lines and comes out as 0, whatever type it falls back to.
Money Ledger::accountBalance(const QString& code, const QDate& from, const QDate& to) const
{
    AccountType type = AccountType::Asset;
    {
        QSqlQuery t(m_db);
        if (PreparedQuery::run(t, QStringLiteral("SELECT type FROM gl_accounts WHERE code = ?"), {code}) && t.next())
            type = typeFromKey(t.value(0).toString());
    }
    // An aggregate without GROUP BY yields one row even when no line matches, and COALESCE turns
    // its NULL sums into 0.
    QSqlQuery q(m_db);
    if (!PreparedQuery::run(q,
                            QStringLiteral("SELECT COALESCE(SUM(l.debit),0), COALESCE(SUM(l.credit),0) "
                                           "FROM gl_lines l JOIN gl_entries e ON l.entry_id = e.id "
                                           "WHERE l.account_code = ? AND DATE(e.entry_date) BETWEEN ? AND ?"),
                            {code, isoDate(from), isoDate(to)})
        || !q.next())
        return 0;
    return balanceFor(type, q.value(0).toLongLong(), q.value(1).toLongLong());
}
