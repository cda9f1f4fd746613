#pragma once

#include <QString>

// Turns passwords and PINs into the text the till stores, and checks a typed
// password against such a text. Stored texts are
// "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>"; older databases may
// still hold the bare SHA-256 hex digest, which verify() accepts too.
class PasswordHasher
{
public:
    static QString hash(const QString& password);
    static bool verify(const QString& password, const QString& stored);

    static constexpr int kIterations = 100000;
    // The most iterations a stored text may ask for.
    static constexpr int kMaxIterations = 10000000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kKeyBytes = 32;
};
