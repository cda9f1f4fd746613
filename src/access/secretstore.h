#pragma once

#include <QString>

// Keeps credentials out of the database and the settings files in readable
// form. A protected value is "dpapi:v1:" + base64 of a blob that only the
// current operating-system user can open; any other text is a plain value
// from before protection existed and reads as itself.
class SecretStore
{
public:
    static bool isEncrypted(const QString& value);

    // The protected text for `plain` (empty for empty). When protection
    // fails the result is empty and *ok false: the caller must keep its
    // previous stored value rather than write the secret in the clear.
    static QString encrypt(const QString& plain, bool* ok = nullptr);

    // The secret held by `stored`. A plain value comes back unchanged; a
    // protected one that cannot be opened gives the empty text and *ok false.
    static QString decrypt(const QString& stored, bool* ok = nullptr);

    // Why the last failed encrypt() or decrypt() of this thread failed.
    static QString getLastError();

    static const QString& prefix();
};
