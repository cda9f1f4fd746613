#pragma once

#include <QSqlDatabase>
#include <QString>

// Background work that all program copies on one database file share (the
// day's backup, the hub sync) is claimed here before it starts: one row per
// job holds the value the work was last taken for, and a copy takes the
// work by moving that value from the one it read to its own in a single
// UPDATE. Only the copy whose UPDATE changed the row does the work.
namespace JobClaim {

// The job's current value; empty when it was never taken.
QString current(QSqlDatabase db, const QString& job);

// Moves the job from `seen` to `value`; false when another copy moved it
// first (or the table cannot be written).
bool take(QSqlDatabase db, const QString& job, const QString& seen, const QString& value);

} // namespace JobClaim
