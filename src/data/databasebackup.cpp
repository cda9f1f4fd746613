// Daily verified copies of the till database in a "backups" folder beside it.
#include "database.h"
#include "sqlitehandle.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <filesystem>
#include <sqlite3.h>

namespace {

const char kLastDateKey[] = "backup/lastDate";
const char kCopyPattern[] = "pos_database_*.db";

QSettings tillSettings()
{
    return QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
}

// Copies every committed page of the live database into `target` with
// SQLite's online backup, which reads one consistent snapshot (the write-ahead
// log included) without needing a checkpoint or exclusive access.
bool onlineCopy(sqlite3* source, const QString& target, QString* error)
{
    sqlite3* dest = nullptr;
    const QByteArray name = QFile::encodeName(target);
    int rc = sqlite3_open_v2(name.constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(dest, "main", source, "main");
        if (backup) {
            rc = sqlite3_backup_step(backup, -1);
            const int finish = sqlite3_backup_finish(backup);
            if (rc == SQLITE_DONE)
                rc = finish;
            // A copy of a WAL database is flagged WAL too; make it one
            // self-contained file that opens without side files.
            if (rc == SQLITE_OK)
                rc = sqlite3_exec(dest, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
        } else {
            rc = sqlite3_errcode(dest);
        }
    }
    if (rc != SQLITE_OK && error)
        *error = QString::fromUtf8(dest ? sqlite3_errmsg(dest) : sqlite3_errstr(rc));
    sqlite3_close(dest);
    return rc == SQLITE_OK;
}

// Atomically puts `from` in place of `to`, replacing a file of that name.
bool replaceFile(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), ec);
    return !ec;
}

} // namespace

QString Database::backupDirectory() const
{
    return QFileInfo(m_databasePath).absolutePath() + QStringLiteral("/backups");
}

bool Database::backupIfDue(int keep, QString* createdPath)
{
    QSettings settings = tillSettings();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (settings.value(QLatin1String(kLastDateKey)).toString() == today)
        return true;

    const QString folder = backupDirectory();
    QString made;
    if (!backupTo(folder, &made))
        return false;
    if (createdPath)
        *createdPath = made;
    // Copies dated later than today (a clock once set ahead) sort after the
    // new one; it must not be the one rotated away.
    rotateBackups(folder, keep, QFileInfo(made).fileName());
    settings.setValue(QLatin1String(kLastDateKey), today);
    return true;
}

bool Database::backupTo(const QString& folder, QString* createdPath)
{
    if (!m_db.isOpen()) {
        m_lastError = QStringLiteral("Cannot back up: database is not open");
        return false;
    }
    if (!QDir().mkpath(folder)) {
        m_lastError = QStringLiteral("Could not create backup directory: ") + folder;
        return false;
    }

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString target = QStringLiteral("%1/pos_database_%2.db").arg(folder, stamp);
    // The copy is written and checked under a name rotation never matches, so
    // a failed copy never replaces or pushes out a good one.
    const QString partial = target + QStringLiteral(".partial");
    QFile::remove(partial);

    sqlite3* source = sqliteHandle(m_db);
    QString copyError;
    if (!source || !onlineCopy(source, partial, &copyError)) {
        QFile::remove(partial);
        m_lastError = QStringLiteral("Failed to copy database to ") + target;
        return false;
    }

    QString reason;
    if (!verifyBackup(partial, &reason)) {
        QFile::remove(partial);
        m_lastError = QStringLiteral("Backup copy failed integrity check: ") + reason;
        return false;
    }

    if (!replaceFile(partial, target)) {
        QFile::remove(partial);
        m_lastError = QStringLiteral("Failed to copy database to ") + target;
        return false;
    }
    if (createdPath)
        *createdPath = target;
    return true;
}

bool Database::verifyBackup(const QString& file, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // Opening a missing file would create an empty database that checks "ok".
    if (!QFileInfo(file).isFile())
        return fail(QStringLiteral("Cannot open backup file: ") + file + QStringLiteral(" does not exist"));

    const QString name = QStringLiteral("backup_verify_") + QString::number(QDateTime::currentMSecsSinceEpoch());
    bool ok = false;
    {
        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        check.setDatabaseName(file);
        if (!check.open()) {
            ok = fail(QStringLiteral("Cannot open backup file: ") + check.lastError().text());
        } else {
            QSqlQuery q(check);
            if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next()) {
                ok = fail(QStringLiteral("integrity_check failed: ") + q.lastError().text());
            } else {
                const QString first = q.value(0).toString();
                ok = first == QLatin1String("ok") || fail(QStringLiteral("Backup corrupted: ") + first);
            }
            q.finish();
            check.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

void Database::rotateBackups(const QString& folder, int keep, const QString& newCopy)
{
    QDir dir(folder);
    QStringList names = dir.entryList({QLatin1String(kCopyPattern)}, QDir::Files, QDir::Name);
    const bool spared = !newCopy.isEmpty() && names.removeAll(newCopy) > 0;
    const int limit = qMax(0, spared ? keep - 1 : keep);
    while (names.size() > limit)
        dir.remove(names.takeFirst());
}
