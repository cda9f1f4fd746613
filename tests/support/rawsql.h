#pragma once

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// Plain SQL on the default connection, for tests that set up or inspect rows
// behind the back of the class under test.
namespace RawSql {

inline bool exec(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database());
    const bool ok = q.exec(sql);
    if (!ok)
        qWarning() << "[RawSql]" << sql << q.lastError().text();
    return ok;
}

// The first column of the first row, or an invalid value.
inline QVariant scalar(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(sql) || !q.next())
        return {};
    return q.value(0);
}

} // namespace RawSql
