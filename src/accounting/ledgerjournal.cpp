#include "accounting/ledgerjournal.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "data/boundquery.h"
#include "data/csvwriter.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

QString isoDate(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

const char kPeriodLines[] = "FROM gl_lines l "
                            "JOIN gl_entries e ON l.entry_id = e.id "
                            "JOIN gl_accounts a ON l.account_code = a.code "
                            "WHERE e.entry_date BETWEEN ? AND ? ";

} // namespace

TrialTotals trialTotals(const QList<TrialRow>& rows)
{
    TrialTotals totals;
    for (const TrialRow& row : rows) {
        totals.debits = moneyAdd(totals.debits, row.debit);
        totals.credits = moneyAdd(totals.credits, row.credit);
    }
    return totals;
}

QString trialTotalsText(const TrialTotals& totals)
{
    return QStringLiteral("Total Debits: %1     Total Credits: %2     %3")
        .arg(formatMoney(totals.debits), formatMoney(totals.credits),
             totals.balanced() ? QStringLiteral("Balanced") : QStringLiteral("OUT OF BALANCE"));
}

QList<GLLine> journalLinesFromForm(const QList<JournalFormLine>& rows)
{
    QList<GLLine> lines;
    for (const JournalFormLine& row : rows) {
        if (row.account.isEmpty() || (row.debit < 0.005 && row.credit < 0.005))
            continue;
        lines.append({row.account, moneyFromMajor(row.debit), moneyFromMajor(row.credit), QString()});
    }
    return lines;
}

int postManualEntry(Ledger& ledger, const QDate& date, const QString& memo, const QList<JournalFormLine>& rows,
                    QString* error)
{
    const QString trimmed = memo.trimmed();
    const int id = ledger.postEntry(date, trimmed, QStringLiteral("manual"), journalLinesFromForm(rows));
    if (id < 0) {
        if (error)
            *error = ledger.getLastError();
        return -1;
    }
    UserManager::instance()->logUserAction(
        QStringLiteral("Journal Entry Posted"),
        QStringLiteral("Entry #%1 dated %2: %3").arg(id).arg(isoDate(date), trimmed));
    return id;
}

int journalLineCount(const QDate& from, const QDate& to, QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!execBound(q, QStringLiteral("SELECT COUNT(*) ") + QLatin1String(kPeriodLines), {isoDate(from), isoDate(to)})
        || !q.next())
        return 0;
    return q.value(0).toInt();
}

JournalExport exportJournalCsv(const QDate& from, const QDate& to, const QString& path,
                               const std::function<void(int)>& progress, QSqlDatabase db)
{
    JournalExport result;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!execBound(q,
                   QStringLiteral("SELECT e.id, e.entry_date, e.source, e.memo, l.account_code, a.name, "
                                  "l.debit, l.credit, l.memo ")
                       + QLatin1String(kPeriodLines) + QStringLiteral("ORDER BY e.entry_date, e.id, l.id"),
                   {isoDate(from), isoDate(to)})) {
        result.error = q.lastError().text();
        return result;
    }
    CsvWriter writer(path);
    if (!writer.open()) {
        result.error = writer.lastError();
        return result;
    }
    writer.writeTextRow({QStringLiteral("Date"), QStringLiteral("JournalNo"), QStringLiteral("Account"),
                         QStringLiteral("Description"), QStringLiteral("Debit"), QStringLiteral("Credit"),
                         QStringLiteral("Source")});
    while (q.next()) {
        const QString lineMemo = q.value(8).toString();
        writer.writeRow({Csv::text(QDate::fromString(q.value(1).toString().left(10), Qt::ISODate)
                                       .toString(QStringLiteral("yyyy-MM-dd"))),
                         Csv::text(QStringLiteral("QP-%1").arg(q.value(0).toInt())),
                         Csv::text(q.value(4).toString() + QLatin1Char(' ') + q.value(5).toString()),
                         Csv::text(lineMemo.isEmpty() ? q.value(3).toString() : lineMemo),
                         Csv::money(q.value(6).toLongLong()), Csv::money(q.value(7).toLongLong()),
                         Csv::text(q.value(2).toString())});
        ++result.lines;
        if (progress && result.lines % 500 == 0)
            progress(result.lines);
    }
    if (!writer.commit()) {
        result.error = writer.lastError();
        return result;
    }
    result.ok = true;
    return result;
}
