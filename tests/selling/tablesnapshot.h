#pragma once

#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QtTest>
#include <QVariant>

// Every schema object and every row of a database, to show that an owner of
// tables leaves everything that was already there untouched.
struct TableSnapshot
{
    QMap<QString, QString> schema;     // object name -> its CREATE statement
    QMap<QString, QStringList> rows;   // table name -> its rows as text

    static TableSnapshot take(QSqlDatabase db)
    {
        TableSnapshot snap;
        QSqlQuery objects(db);
        objects.exec(QStringLiteral("SELECT name, type, sql FROM sqlite_master ORDER BY name"));
        QStringList tables;
        while (objects.next()) {
            snap.schema.insert(objects.value(0).toString(), objects.value(2).toString());
            if (objects.value(1).toString() == QLatin1String("table"))
                tables << objects.value(0).toString();
        }
        for (const QString& table : tables) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
            QStringList lines;
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < q.record().count(); ++i)
                    cells << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
                lines << cells.join(QLatin1Char('|'));
            }
            snap.rows.insert(table, lines);
        }
        return snap;
    }

    // This snapshot with the named tables (and their automatic indexes) left
    // out; compare snapshots taken before and after through it.
    TableSnapshot without(const QStringList& tables) const
    {
        TableSnapshot out = *this;
        for (const QString& name : schema.keys()) {
            for (const QString& table : tables) {
                if (name.compare(table, Qt::CaseInsensitive) == 0
                    || name.startsWith(QStringLiteral("sqlite_autoindex_") + table + QLatin1Char('_'))) {
                    out.schema.remove(name);
                    out.rows.remove(name);
                }
            }
        }
        // The AUTOINCREMENT bookkeeping table is created with the first such
        // table and keeps one row per such table: only other rows count.
        out.schema.remove(QStringLiteral("sqlite_sequence"));
        QStringList sequence = out.rows.take(QStringLiteral("sqlite_sequence"));
        for (const QString& table : tables)
            sequence.removeIf([&](const QString& line) { return line.startsWith(table + QLatin1Char('|')); });
        if (!sequence.isEmpty())
            out.rows.insert(QStringLiteral("sqlite_sequence"), sequence);
        return out;
    }

    bool operator==(const TableSnapshot& other) const { return schema == other.schema && rows == other.rows; }
};

// Runs `construct` (which builds an owner of `tables` on `db`) and checks
// that exactly those tables appear while everything else stays as it was.
template <typename Construct>
void checkOnlyTablesAppear(QSqlDatabase db, const QStringList& tables, Construct construct)
{
    for (const QString& table : tables)
        QVERIFY2(!db.tables().contains(table), qPrintable(table));
    const TableSnapshot before = TableSnapshot::take(db).without(tables);
    construct();
    for (const QString& table : tables)
        QVERIFY2(db.tables().contains(table), qPrintable(table));
    const TableSnapshot after = TableSnapshot::take(db).without(tables);
    QCOMPARE(after.schema, before.schema);
    QCOMPARE(after.rows, before.rows);
}
