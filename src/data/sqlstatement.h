#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

// Prepares `sql` on `query`, binds `values` in order and runs it.
inline bool execBound(QSqlQuery& query, const QString& sql, const QVariantList& values)
{
    if (!query.prepare(sql))
        return false;
    for (const QVariant& v : values)
        query.addBindValue(v);
    return query.exec();
}

// One write statement of a repository: on failure the repository's last
// error becomes `errorPrefix` followed by the database's message.
inline bool execWrite(QSqlDatabase db, const QString& sql, const QVariantList& values, const QString& errorPrefix,
                      QString& lastError)
{
    QSqlQuery query(db);
    if (execBound(query, sql, values))
        return true;
    lastError = errorPrefix + query.lastError().text();
    return false;
}
