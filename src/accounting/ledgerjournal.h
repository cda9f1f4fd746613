#pragma once

#include "data/ledger.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// The figures and checks behind the general ledger window.

struct TrialTotals
{
    Money debits = 0;
    Money credits = 0;
    bool balanced() const { return debits == credits; }
};

TrialTotals trialTotals(const QList<TrialRow>& rows);
// "Total Debits: %1     Total Credits: %2     Balanced" (or "OUT OF BALANCE").
QString trialTotalsText(const TrialTotals& totals);

// One row of the manual journal form: the chosen account code (empty for
// "—") and the amounts typed in major units.
struct JournalFormLine
{
    QString account;
    double debit = 0.0;
    double credit = 0.0;
};

// The lines that go to the ledger: rows without an account, or with both
// amounts below half a hundredth, are left out; amounts become hundredths
// rounded half away from zero. The ledger makes every other check.
QList<GLLine> journalLinesFromForm(const QList<JournalFormLine>& rows);

// Posts a manual entry (source "manual", memo trimmed) and writes the
// activity row; the entry id or -1 with *error set to the ledger's reason.
int postManualEntry(Ledger& ledger, const QDate& date, const QString& memo, const QList<JournalFormLine>& rows,
                    QString* error);

// Journal lines of entries dated in the period (both days included).
int journalLineCount(const QDate& from, const QDate& to, QSqlDatabase db = QSqlDatabase::database());

struct JournalExport
{
    bool ok = false;
    int lines = 0;
    QString error;
};

// Streams the period's journal lines into a CSV file for accounting
// packages, one row as it is read, through the shared CSV writer.
// `progress` (when set) hears the number of lines written so far.
JournalExport exportJournalCsv(const QDate& from, const QDate& to, const QString& path,
                               const std::function<void(int)>& progress = {},
                               QSqlDatabase db = QSqlDatabase::database());
