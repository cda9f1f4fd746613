/*
 * Claims shared work by compare-and-swap: both functions first make sure the job's row exists, so
 * current() has one to read and take() one to update.
 */
#include "data/jobclaim.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

bool ensureRow(QSqlDatabase db, const QString& job)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS job_claims (job TEXT PRIMARY KEY, value TEXT NOT NULL "
                               "DEFAULT '')")))
        return false;
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO job_claims (job, value) VALUES (?, '')"));
    q.addBindValue(job);
    return q.exec();
}

} // namespace

namespace JobClaim {

QString current(QSqlDatabase db, const QString& job)
{
    if (!ensureRow(db, job))
        return QString();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT value FROM job_claims WHERE job = ?"));
    q.addBindValue(job);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

bool take(QSqlDatabase db, const QString& job, const QString& seen, const QString& value)
{
    if (!ensureRow(db, job))
        return false;
    QSqlQuery q(db);
    // A null QString binds as NULL, which equals nothing in SQL and violates NOT NULL; COALESCE
    // swaps in the text a new row starts with.
    q.prepare(QStringLiteral("UPDATE job_claims SET value = COALESCE(?, '') WHERE job = ? AND value = COALESCE(?, '')"));
    q.addBindValue(value);
    q.addBindValue(job);
    q.addBindValue(seen);
    // When two copies hold the same `seen`, the first UPDATE changes the row and the second
    // matches none.
    return q.exec() && q.numRowsAffected() == 1;
}

} // namespace JobClaim
