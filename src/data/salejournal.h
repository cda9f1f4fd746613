#pragma once

#include "data/ledger.h"
#include "data/money.h"

#include <QList>
#include <QString>

// One tender as the sale journal sees it.
struct SaleTender
{
    QString method;
    Money amount = 0;
};

// Ledger account of a payment method or an expense category, chosen by
// keywords found anywhere in the lower-cased text; the first group wins.
QString saleTenderAccount(const QString& method);
QString expenseAccount(const QString& category);

// Journal lines for one event; an empty list means there is nothing to post.
// Tenders above the total are change handed back, which leaves the cash
// drawer: it is credited to cash so the entry still balances.
QList<GLLine> buildSaleJournal(Money total, Money tax, const QList<SaleTender>& tenders, Money storeCreditUsed,
                               Money costOfGoods);
QList<GLLine> buildExpenseJournal(const QString& category, Money amount);
QList<GLLine> buildPurchaseJournal(Money total, Money inputVat);
