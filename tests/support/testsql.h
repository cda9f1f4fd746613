#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QVariantList>
#include <QtTest>

// Direct SQL for arranging and checking test fixtures.
namespace TestSql {

// First column of the first row, or an invalid value when there is none.
inline QVariant scalar(const QString& sql, const QVariantList& values = {},
                       QSqlDatabase db = QSqlDatabase::database())
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return {};
    return q.value(0);
}

// Runs a statement that must succeed (fails the current test otherwise).
inline void exec(const QString& sql, const QVariantList& values = {}, QSqlDatabase db = QSqlDatabase::database())
{
    QSqlQuery q(db);
    QVERIFY2(q.prepare(sql), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
    for (const QVariant& v : values)
        q.addBindValue(v);
    QVERIFY2(q.exec(), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
}

} // namespace TestSql
