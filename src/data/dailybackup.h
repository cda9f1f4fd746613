#pragma once

#include <QString>

#include <functional>

class Database;
class QObject;

// The day's backup without holding up the start: the copy is made now (a
// consistent snapshot, under a ".partial" name); the integrity check of the
// copy runs on a worker thread over a connection of its own, and only when
// it answers "ok" is the copy renamed, the folder rotated to `keep` copies
// and the day marked. `done` then runs on the calling thread with the
// outcome (the copy's path, or the reason). Returns false with the reason
// in `error` when the copy could not be made (`done` does not run); true
// when the check was started or no copy was due (`done` runs only in the
// first case, `started` tells which). The wait for the answer ends with
// `context`.
using BackupDone = std::function<void(bool ok, const QString& path, const QString& error)>;
bool startDailyBackup(Database& database, int keep, QObject* context, BackupDone done, bool* started = nullptr,
                      QString* error = nullptr);

// The integrity check of one copy, on any thread: "ok" or the reason.
QString checkBackupCopy(const QString& file);
