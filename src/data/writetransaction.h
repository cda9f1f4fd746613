#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

// Opens a transaction that takes the file's write lock at once. Two tills or
// windows on one file then wait for each other (up to the busy time-out)
// instead of both reading, and the later writer failing with "database is
// locked" when it finds its snapshot stale. Committed and rolled back with
// QSqlDatabase::commit() / rollback() like any other transaction.
inline bool beginWriteTransaction(QSqlDatabase& db, QString* error = nullptr)
{
    QSqlQuery begin(db);
    if (begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return true;
    if (error)
        *error = begin.lastError().text();
    return false;
}
