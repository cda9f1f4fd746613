#pragma once

#include <QByteArray>
#include <QString>

// Protects bytes for the current operating-system user. On Windows this is
// the system's data protection (current-user scope). Elsewhere a random
// 32-byte key kept in a file that only the user can read (mode 0600, in the
// per-user data folder) seals the bytes with XChaCha20-Poly1305, so a blob of
// another user, a damaged blob or a foreign one fails to open.
namespace DataProtection {

bool protect(const QByteArray& plain, QByteArray* blob, QString* error = nullptr);
bool unprotect(const QByteArray& blob, QByteArray* plain, QString* error = nullptr);

#ifndef Q_OS_WIN
// Where the per-user key lives (created on first protect).
QString keyFilePath();
#endif

} // namespace DataProtection
