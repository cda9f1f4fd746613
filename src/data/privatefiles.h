#pragma once

#include <QString>

// The till's data (customers' phones, password hashes, payment references)
// is for the user who runs the till only: folders and files it makes are
// 0700 and 0600, whatever the umask. Existing ones are only ever narrowed:
// group and other bits come off, nothing is added, and one the owner made
// read-only is left exactly as it is.
namespace PrivateFiles {

// Makes a missing folder (and missing parents), open to its owner only; an
// existing folder is left as it is.
bool makeFolder(const QString& path);

// Creates the file empty and owner-only when it is missing, so whatever is
// written into it later is never readable by others; an existing file is
// tightened.
bool prepareFile(const QString& path);

// Takes the group and other bits off an existing file or folder the owner
// can write; nothing when missing or read-only to its owner.
void tighten(const QString& path);

// A database file with its write-ahead log and shared-memory side files.
void tightenDatabase(const QString& databasePath);

// A folder and every file directly in it.
void tightenFolder(const QString& folder);

} // namespace PrivateFiles
