#pragma once

// Ledger postings of every kind the till makes, for the ledger tests.

#include "data/ledger.h"
#include "data/salejournal.h"

#include <QSqlQuery>
#include <QtTest>

namespace LedgerFixture {

// A cash sale posted the way the checkout posts it.
inline int postSale(Ledger& ledger, int saleId, const QDate& day, Money total, Money tax, Money cost)
{
    return ledger.postEntry(day, QStringLiteral("Sale #%1").arg(saleId), QStringLiteral("sale"),
                            buildSaleJournal(total, tax, {{QStringLiteral("Cash"), total}}, 0, 0, 0, cost));
}

inline int postExpense(Ledger& ledger, const QDate& day, const QString& category, Money amount)
{
    return ledger.postEntry(day, QStringLiteral("Expense: ") + category, QStringLiteral("expense"),
                            buildExpenseJournal(category, amount));
}

inline int activityRows(const QString& action)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = ? AND username = 'admin'"));
    q.addBindValue(action);
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
}

} // namespace LedgerFixture
