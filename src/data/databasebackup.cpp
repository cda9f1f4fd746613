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

#include "dailybackup.h"
#include "workclaim.h"
#include "privatefiles.h"

#include <QFutureWatcher>
#include <QSet>
#include <QtConcurrent>

#include <memory>

#include <filesystem>
#include <sqlite3.h>

namespace {

const char kLastDateKey[] = "backup/lastDate";
const char kCopyPattern[] = "pos_database_*.db";
const char kPartialPattern[] = "pos_database_*.db.partial";
const char kDailyJob[] = "daily-backup";

// Copies being checked right now; their ".partial" files are not leftovers.
QSet<QString>& copiesInFlight()
{
    static QSet<QString> paths;
    return paths;
}

// A copy in the making holds a claim on its ".partial" name (a lock file
// beside the database, so the backups folder holds copies only) until it
// stands or fails, in whichever program copy makes it: a sweep for
// leftovers passes it by, and a second copy started in the same second
// takes the next free name.
const char kCopyJobPrefix[] = "copy-";

std::unique_ptr<WorkClaim> copyClaim(const QString& databasePath, const QString& partialName)
{
    return std::make_unique<WorkClaim>(databasePath, QLatin1String(kCopyJobPrefix) + partialName);
}

class PartialCopy
{
public:
    PartialCopy() = default;
    PartialCopy(const PartialCopy&) = delete;
    PartialCopy& operator=(const PartialCopy&) = delete;
    ~PartialCopy() { finish(); }

    // Claims the first free name for a copy stamped `stamp` in `folder`,
    // clearing what a killed copy of that name left. False when none is free.
    bool claim(const QString& databasePath, const QString& folder, const QString& stamp)
    {
        for (int round = 0; round < 100; ++round) {
            const QString fileName = round == 0 ? QStringLiteral("pos_database_%1.db.partial").arg(stamp)
                                                : QStringLiteral("pos_database_%1-%2.db.partial")
                                                      .arg(stamp, QString::number(round));
            std::unique_ptr<WorkClaim> claim = copyClaim(databasePath, fileName);
            if (claim->take() != WorkClaim::Outcome::Taken)
                continue;
            const QString name = folder + u'/' + fileName;
            for (const char* suffix : {"-journal", "-wal", "-shm", ""})
                QFile::remove(name + QLatin1String(suffix));
            m_path = name;
            m_claim = std::move(claim);
            return true;
        }
        return false;
    }

    QString path() const { return m_path; }

    // The copy stood or failed: its claim and lock file go.
    void finish()
    {
        if (!m_claim)
            return;
        QFile::remove(m_claim->lockPath());
        m_claim.reset();
    }

private:
    QString m_path;
    std::unique_ptr<WorkClaim> m_claim;
};

// A copy whose run was interrupted (power cut, the program killed while it
// was made or checked) leaves its ".partial" file behind, with the side
// files SQLite keeps beside it and its lock file; the next backup removes
// them. A copy still being made holds its claim and is passed by.
void removeLeftoverPartials(const QString& databasePath, const QString& folder)
{
    QDir dir(folder);
    auto removeUnclaimed = [&](const QString& copy, const QStringList& suffixes) {
        if (copiesInFlight().contains(dir.absoluteFilePath(copy)))
            return;
        const std::unique_ptr<WorkClaim> claim = copyClaim(databasePath, copy);
        if (claim->take() != WorkClaim::Outcome::Taken)
            return;
        for (const QString& suffix : suffixes)
            dir.remove(copy + suffix);
        QFile::remove(claim->lockPath());
    };
    const QStringList all = {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm"), QString()};
    for (const QString& name : dir.entryList({QLatin1String(kPartialPattern)}, QDir::Files))
        removeUnclaimed(name, all);
    // Side files whose copy is gone already.
    for (const QString& side : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        for (const QString& name : dir.entryList({QLatin1String(kPartialPattern) + side}, QDir::Files)) {
            const QString copy = name.chopped(side.size());
            if (!dir.exists(copy))
                removeUnclaimed(copy, {side});
        }
    }
    // Lock files of copies that are gone.
    const QFileInfo database(databasePath);
    const QString lockPrefix = database.fileName() + u'-' + QLatin1String(kCopyJobPrefix);
    const QString lockSuffix = QStringLiteral(".lock");
    const QDir data(database.absolutePath());
    for (const QString& name : data.entryList({lockPrefix + QLatin1String(kPartialPattern) + lockSuffix}, QDir::Files)) {
        const QString copy = name.mid(lockPrefix.size()).chopped(lockSuffix.size());
        if (!dir.exists(copy))
            removeUnclaimed(copy, {});
    }
}

QSettings tillSettings()
{
    return QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
}

// Copies every committed page of the live database into `target` with
// SQLite's online backup, which reads one consistent snapshot (the write-ahead
// log included) without needing a checkpoint or exclusive access.
bool onlineCopy(sqlite3* source, const QString& target, QString* error)
{
    // Owner-only before the first page is written.
    if (!PrivateFiles::prepareFile(target)) {
        if (error)
            *error = QStringLiteral("Cannot create ") + target;
        return false;
    }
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
    if (!PrivateFiles::makeFolder(folder)) {
        m_lastError = QStringLiteral("Could not create backup directory: ") + folder;
        return false;
    }

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString target = QStringLiteral("%1/pos_database_%2.db").arg(folder, stamp);
    // The leftovers are removed by the holder of the day's claim. Held
    // elsewhere, the copy is made all the same: that holder cleared them
    // when it took the claim, and passes by this copy's own claimed name.
    WorkClaim claim(m_databasePath, QLatin1String(kDailyJob));
    if (claim.take() == WorkClaim::Outcome::Taken)
        removeLeftoverPartials(m_databasePath, folder);
    // The copy is written and checked under a name rotation never matches, so
    // a failed copy never replaces or pushes out a good one.
    PartialCopy copy;
    if (!copy.claim(m_databasePath, folder, stamp)) {
        m_lastError = QStringLiteral("Failed to copy database to ") + target;
        return false;
    }
    const QString partial = copy.path();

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

QString checkBackupCopy(const QString& file)
{
    // Opening a missing file would create an empty database that checks "ok".
    if (!QFileInfo(file).isFile())
        return QStringLiteral("Cannot open backup file: ") + file + QStringLiteral(" does not exist");
    sqlite3* copy = nullptr;
    const QByteArray name = QFile::encodeName(file);
    // Read-write: a read-only connection skips the CHECK constraints in its
    // integrity check. Nothing is written to the copy.
    if (sqlite3_open_v2(name.constData(), &copy, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString why = QString::fromUtf8(copy ? sqlite3_errmsg(copy) : "out of memory");
        sqlite3_close(copy);
        return QStringLiteral("Cannot open backup file: ") + why;
    }
    QString answer;
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(copy, "PRAGMA integrity_check", -1, &check, nullptr) != SQLITE_OK
        || sqlite3_step(check) != SQLITE_ROW) {
        answer = QStringLiteral("integrity_check failed: ") + QString::fromUtf8(sqlite3_errmsg(copy));
    } else {
        const QString first = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
        answer = first == QLatin1String("ok") ? first : QStringLiteral("Backup corrupted: ") + first;
    }
    sqlite3_finalize(check);
    sqlite3_close(copy);
    return answer;
}

namespace {

// What the worker did with the day's copy.
struct CopyOutcome
{
    bool copied = false;
    QString answer; // "ok", or why the check refused the copy
};

// The copy and its check, away from the GUI thread: a read-only connection
// of its own on the live file reads one committed snapshot.
CopyOutcome copyAndCheck(const QString& source, const QString& partial)
{
    CopyOutcome outcome;
    sqlite3* reader = nullptr;
    const QByteArray name = QFile::encodeName(source);
    if (sqlite3_open_v2(name.constData(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(reader, 10000);
        QString copyError;
        outcome.copied = onlineCopy(reader, partial, &copyError);
    }
    sqlite3_close(reader);
    if (outcome.copied)
        outcome.answer = checkBackupCopy(partial);
    return outcome;
}

} // namespace

bool startDailyBackup(Database& database, int keep, QObject* context, BackupDone done, bool* started,
                      QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (started)
        *started = false;
    // Another program copy on this file may be making today's copy: it holds
    // the claim until its copy stands or fails (or it ends), and only a
    // copy made and checked marks the day. What a killed copy left behind
    // goes whenever no copy is being made.
    const QString folder = database.backupDirectory();
    auto claim = std::make_shared<WorkClaim>(database.databasePath(), QLatin1String(kDailyJob));
    const WorkClaim::Outcome claimed = claim->take();
    if (claimed == WorkClaim::Outcome::Taken && QFileInfo(folder).isDir())
        removeLeftoverPartials(database.databasePath(), folder);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QSettings marks = tillSettings();
    marks.sync(); // read after the claim: the copy that held it may have made it
    if (marks.value(QLatin1String(kLastDateKey)).toString() == today)
        return true;
    QSqlDatabase live = database.connection();
    if (!live.isOpen())
        return fail(QStringLiteral("Cannot back up: database is not open"));
    if (!PrivateFiles::makeFolder(folder))
        return fail(QStringLiteral("Could not create backup directory: ") + folder);
    if (claimed == WorkClaim::Outcome::HeldElsewhere)
        return true;
    if (claimed == WorkClaim::Outcome::Failed)
        return fail(claim->lastError());

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString target = QStringLiteral("%1/pos_database_%2.db").arg(folder, stamp);
    auto copy = std::make_shared<PartialCopy>();
    if (!copy->claim(database.databasePath(), folder, stamp))
        return fail(QStringLiteral("Failed to copy database to ") + target);
    const QString partial = copy->path();

    // The copy and its check both run on a worker; the start goes on.
    copiesInFlight().insert(partial);
    auto* watcher = new QFutureWatcher<CopyOutcome>(context);
    const QString source = database.databasePath();
    QObject::connect(
        watcher, &QFutureWatcher<CopyOutcome>::finished, watcher,
        [watcher, partial, target, folder, keep, today, done, claim, copy] {
            watcher->deleteLater();
            copiesInFlight().remove(partial);
            const CopyOutcome outcome = watcher->result();
            auto refuse = [&](const QString& reason) {
                QFile::remove(partial);
                copy->finish();
                claim->release();
                if (done)
                    done(false, target, reason);
            };
            if (!outcome.copied)
                return refuse(QStringLiteral("Failed to copy database to ") + target);
            if (outcome.answer != QLatin1String("ok"))
                return refuse(QStringLiteral("Backup copy failed integrity check: ") + outcome.answer);
            if (!replaceFile(partial, target))
                return refuse(QStringLiteral("Failed to copy database to ") + target);
            copy->finish();
            // Rotation only once the new copy stands.
            QDir dir(folder);
            QStringList names = dir.entryList({QLatin1String(kCopyPattern)}, QDir::Files, QDir::Name);
            names.removeAll(QFileInfo(target).fileName());
            const int limit = qMax(0, keep - 1);
            while (names.size() > limit)
                dir.remove(names.takeFirst());
            {
                QSettings settings = tillSettings();
                settings.setValue(QLatin1String(kLastDateKey), today);
                settings.sync();
            }
            claim->release();
            if (done)
                done(true, target, QString());
        });
    watcher->setFuture(QtConcurrent::run(copyAndCheck, source, partial));
    if (started)
        *started = true;
    return true;
}
