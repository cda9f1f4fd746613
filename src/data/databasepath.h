#pragma once

#include <QString>

// A path on disk, not SQLite's in-memory or URI names.
inline bool isFileDatabase(const QString& path)
{
    return !path.isEmpty() && path != QLatin1String(":memory:") && !path.startsWith(QLatin1String("file:"));
}
