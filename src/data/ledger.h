#pragma once

#include "data/money.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

enum class AccountType { Asset = 0, Liability = 1, Equity = 2, Income = 3, Expense = 4 };

// One line of a journal entry: either a debit or a credit.
struct GLLine
{
    QString account;
    Money debit = 0;
    Money credit = 0;
    QString memo; // empty is stored as NULL
};

// The lines with their sides swapped and their memos marked as a reversal.
QList<GLLine> reversalOf(QList<GLLine> lines);

struct GLAccount
{
    QString code;
    QString name;
    AccountType type = AccountType::Asset;
};

struct TrialRow
{
    QString code;
    QString name;
    AccountType type = AccountType::Asset;
    Money debit = 0;
    Money credit = 0;
    Money balance = 0; // debit - credit for assets and expenses, credit - debit otherwise
};

struct JournalLineRow
{
    int entryId = 0;
    QDate date;
    QString source;
    QString memo;
    QString accountCode;
    QString accountName;
    Money debit = 0;
    Money credit = 0;
    QString lineMemo;
};

// The shop's double-entry general ledger over a fixed chart of accounts.
// Entries are permanent; a correction is a reversal posted as a new entry.
// Build one per operation, call initSchema() first.
class Ledger
{
public:
    explicit Ledger(QSqlDatabase db = QSqlDatabase::database());

    bool initSchema();
    bool seedChartOfAccounts();
    bool accountExists(const QString& code) const;

    // Refuses entries with fewer than two lines, negative or two-sided lines,
    // unknown accounts, unequal sides or a zero total; returns the entry id or -1.
    // Posts in a transaction of its own.
    int postEntry(const QDate& date, const QString& description, const QString& source, const QList<GLLine>& lines);
    // The same inside the caller's open transaction, behind a savepoint: a
    // refused or failed posting leaves the caller's other writes in place.
    int postEntryInTransaction(const QDate& date, const QString& description, const QString& source,
                               const QList<GLLine>& lines);
    int findEntry(const QString& source, const QString& memo) const;
    QList<GLLine> entryLines(int entryId) const;
    int reverseEntry(int entryId, const QDate& date, const QString& description, const QString& source);

    QList<GLAccount> accounts() const;
    QList<TrialRow> trialBalance(const QDate& from, const QDate& to) const;
    QList<JournalLineRow> journalLines(const QDate& from, const QDate& to) const;
    Money accountBalance(const QString& code, const QDate& from, const QDate& to) const;

    static QString accountTypeName(AccountType type);
    static AccountType typeFromKey(const QString& key);
    // Signed balance of an account's sums by the rule of its type.
    static Money balanceFor(AccountType type, Money debit, Money credit);

    QString getLastError() const { return m_lastError; }

private:
    int failPosting(const QString& error);
    bool validEntry(const QList<GLLine>& lines);
    int insertEntry(const QDate& date, const QString& description, const QString& source,
                    const QList<GLLine>& lines);

    QSqlDatabase m_db;
    QString m_lastError;
};
