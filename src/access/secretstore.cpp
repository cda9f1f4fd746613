#include "access/secretstore.h"

#include "platform/dataprotection.h"

#include <QByteArray>

namespace {

thread_local QString lastError;

bool report(bool* ok, bool value, const QString& error = QString())
{
    if (ok)
        *ok = value;
    if (!value)
        lastError = error;
    return value;
}

} // namespace

const QString& SecretStore::prefix()
{
    static const QString text = QStringLiteral("dpapi:v1:");
    return text;
}

bool SecretStore::isEncrypted(const QString& value)
{
    return value.startsWith(prefix(), Qt::CaseSensitive);
}

QString SecretStore::encrypt(const QString& plain, bool* ok)
{
    if (plain.isEmpty()) {
        report(ok, true);
        return QString();
    }
    QByteArray blob;
    QString error;
    if (!DataProtection::protect(plain.toUtf8(), &blob, &error)) {
        report(ok, false, QStringLiteral("The secret could not be protected: %1").arg(error));
        return QString();
    }
    report(ok, true);
    return prefix() + QString::fromLatin1(blob.toBase64());
}

QString SecretStore::decrypt(const QString& stored, bool* ok)
{
    if (!isEncrypted(stored)) {
        report(ok, true);
        return stored;
    }
    // fromBase64 skips characters outside the alphabet.
    const QByteArray blob = QByteArray::fromBase64(stored.mid(prefix().size()).toLatin1());
    QByteArray plain;
    QString error;
    if (!DataProtection::unprotect(blob, &plain, &error)) {
        report(ok, false, QStringLiteral("The secret could not be read: %1").arg(error));
        return QString();
    }
    report(ok, true);
    return QString::fromUtf8(plain);
}

QString SecretStore::getLastError()
{
    return lastError;
}
