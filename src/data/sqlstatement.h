#pragma once

#include "data/boundquery.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <sqlite3.h>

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

// A read statement prepared once and stepped through the SQLite C API, for
// lookups on the till's hot paths where preparing and the driver's per-value
// conversions cost more than the read itself. The statement belongs to a
// QSqlQuery, so closing the connection finalizes it as the driver does for
// any query; the next use prepares it again.
class KeptStatement
{
public:
    KeptStatement(const QSqlDatabase& db, const char* sql)
        : m_db(db)
        , m_sql(QString::fromLatin1(sql))
    {
    }
    KeptStatement(const KeptStatement&) = delete;
    KeptStatement& operator=(const KeptStatement&) = delete;

    // The statement, reset with no bindings, or null when it cannot be
    // prepared (the query's last error says why).
    sqlite3_stmt* acquire()
    {
        sqlite3_stmt* st = statement();
        if (!st) {
            if (!m_query)
                m_query = std::make_unique<QSqlQuery>(m_db);
            if (!m_query->prepare(m_sql))
                return nullptr;
            st = statement();
        }
        if (st) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
        return st;
    }

    QString prepareError() const { return m_query ? m_query->lastError().text() : QString(); }

private:
    sqlite3_stmt* statement() const
    {
        if (!m_query)
            return nullptr;
        const QVariant handle = m_query->result() ? m_query->result()->handle() : QVariant();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
            return nullptr;
        return *static_cast<sqlite3_stmt* const*>(handle.constData());
    }

    QSqlDatabase m_db;
    QString m_sql;
    std::unique_ptr<QSqlQuery> m_query;
};

// One run of a kept statement: reset when it goes, so no read stays open
// between calls and the next call sees what other connections committed.
class StatementRun
{
public:
    explicit StatementRun(KeptStatement& kept)
        : m_st(kept.acquire())
    {
    }
    // A statement already taken with KeptStatement::acquire().
    explicit StatementRun(sqlite3_stmt* acquired)
        : m_st(acquired)
    {
    }
    // Bindings go too: a text bound without a copy may not outlive its run.
    ~StatementRun()
    {
        if (m_st) {
            sqlite3_reset(m_st);
            sqlite3_clear_bindings(m_st);
        }
    }
    StatementRun(const StatementRun&) = delete;
    StatementRun& operator=(const StatementRun&) = delete;

    sqlite3_stmt* get() const { return m_st; }
    explicit operator bool() const { return m_st != nullptr; }

private:
    sqlite3_stmt* m_st;
};

// The text of a column as stored (UTF-8), or a null text for NULL.
inline QString columnText(sqlite3_stmt* st, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(st, column)) : QString();
}
