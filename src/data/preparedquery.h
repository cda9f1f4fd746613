#pragma once

#include "data/boundquery.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// Positional prepared statements for the sale and ledger stores, which read
// rows once in order and reuse one prepared statement for many rows.
namespace PreparedQuery {

// Prepares `sql` forward-only, binds `values` in order and runs it.
inline bool run(QSqlQuery& q, const QString& sql, const QVariantList& values)
{
    q.setForwardOnly(true);
    return execBound(q, sql, values);
}

// Runs an already prepared statement again with new values.
inline bool rerun(QSqlQuery& q, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    return q.exec();
}

} // namespace PreparedQuery
