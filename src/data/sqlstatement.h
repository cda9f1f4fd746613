#pragma once

#include "data/boundquery.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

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
