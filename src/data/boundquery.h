#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

// Prepares `sql` on the query, binds `values` in order and runs it.
inline bool execBound(QSqlQuery& query, const QString& sql, const QVariantList& values)
{
    if (!query.prepare(sql))
        return false;
    for (const QVariant& v : values)
        query.addBindValue(v);
    return query.exec();
}

// A NULL of text type, for optional text columns.
inline QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

// Empty text is stored as NULL (unique columns where many rows lack a value).
inline QVariant textOrNull(const QString& text)
{
    return text.isEmpty() ? nullText() : QVariant(text);
}
