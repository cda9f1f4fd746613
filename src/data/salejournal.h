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
//
// A sale: each tender is debited to its method's account for what it took
// as the sale records it; store credit and the value of redeemed points are
// debited to 1100 in full; `changeFromDrawer` is change paid out of the cash
// drawer that the tenders do not already leave out (a card typed above what
// was due) and is credited to cash. What none of these covers is on account.
// Tenders that, with credit and points, pass the bill by more than that
// change give an entry that does not balance, which the ledger refuses.
QList<GLLine> buildSaleJournal(Money total, Money tax, const QList<SaleTender>& tenders, Money storeCreditUsed,
                               Money pointsValue, Money changeFromDrawer, Money costOfGoods);
// What a sale's journal is built from, as the checkout has it or as a
// stored sale keeps it. Tenders are the sale's split payments (cash as the
// part of the bill it settles); without any, what was handed over and kept
// counts under the sale's method.
struct SaleJournalFacts
{
    Money total = 0;
    Money tax = 0;
    QString paymentMethod;
    QList<SaleTender> payments;
    Money amountPaid = 0;
    Money changeDue = 0;
    Money storeCreditUsed = 0;
    // Points were redeemed: what the money kept and the credit leave of the
    // bill is their value. Otherwise such a gap is on account.
    bool pointsRedeemed = false;
    Money costOfGoods = 0;
};
QList<GLLine> buildSaleJournal(const SaleJournalFacts& sale);

// The money tenders of a sale as its journal debits them (the sale's split
// payments, or without any, what was handed over and kept under the sale's
// method; a file that kept neither what was handed over nor the change
// counts the bill less the store credit under it), and the change paid out
// of the drawer beyond them.
struct KeptTenders
{
    QList<SaleTender> tenders;
    Money changeFromDrawer = 0;
    Money kept() const; // the tenders less that change
};
KeptTenders keptTendersOf(const SaleJournalFacts& sale);
// The value of the points a sale redeemed: what the money kept and the
// store credit leave of the total (0 without points).
Money redeemedPointsValue(const SaleJournalFacts& sale);

// What a refund handed back, as its reversal books it: the money paid out
// (each channel and the drawer's cash, by method), and what went back to
// the customer's store credit and points.
struct RefundMoves
{
    QList<SaleTender> paidOut;
    Money storeCredit = 0;
    Money pointsValue = 0;
};
// The reversal of a sale's journal for its refund. Revenue, VAT and cost
// lines are mirrored; the money and customer accounts (1000, 1010, 1020,
// 1100) are taken off by what the refund moved, so change the drawer handed
// back at the sale stays out of the drawer. When the mirror already moves
// those accounts by the same amounts, the mirror itself is the reversal.
QList<GLLine> buildRefundJournal(const QList<GLLine>& saleLines, const RefundMoves& moved);

QList<GLLine> buildExpenseJournal(const QString& category, Money amount);
QList<GLLine> buildPurchaseJournal(Money total, Money inputVat);
