#pragma once

#include <QString>

// The till's data (customers' phones, password hashes, payment references)
// is for the user who runs the till only: its folders are 0700 and its
// database files, side files and backups 0600, whatever the umask.
namespace PrivateFiles {

// Makes a missing folder (and missing parents), open to its owner only; an
// existing folder is left as it is.
bool makeFolder(const QString& path);

// Creates the file empty and owner-only when it is missing, so whatever is
// written into it later is never readable by others; an existing file is
// tightened to owner-only.
bool prepareFile(const QString& path);

// Tightens an existing file or folder to owner-only; nothing when missing.
void tighten(const QString& path);

// A database file with its write-ahead log and shared-memory side files.
void tightenDatabase(const QString& databasePath);

// A folder and every file directly in it.
void tightenFolder(const QString& folder);

} // namespace PrivateFiles
