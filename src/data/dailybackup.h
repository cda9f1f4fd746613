#pragma once

#include <QString>

#include <functional>

class Database;
class QObject;

// The day's backup without holding up the start: the copy (a consistent
// snapshot, under a ".partial" name) and its integrity check run on a worker
// thread over connections of their own, and only when the check answers
// "ok" is the copy renamed, the folder rotated to `keep` copies and the day
// marked. `done` then runs on the calling thread with the outcome (the
// copy's path, or the reason). The backup is claimed beside the database
// first (the claim ends with the copy or with the process), so of several
// program copies on one file only one makes it, and a copy killed midway
// holds up no later start. Returns false with the reason in `error` when
// the backup cannot start (`done` does not run); true when it was started
// or no copy was due here (`done` runs only in the first case, `started`
// tells which). The wait for the answer ends with `context`.
using BackupDone = std::function<void(bool ok, const QString& path, const QString& error)>;
bool startDailyBackup(Database& database, int keep, QObject* context, BackupDone done, bool* started = nullptr,
                      QString* error = nullptr);

// The integrity check of one copy, on any thread: "ok" or the reason.
QString checkBackupCopy(const QString& file);
