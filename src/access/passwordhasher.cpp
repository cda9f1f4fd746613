#include "access/passwordhasher.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {

const QString kSchemePrefix = QStringLiteral("pbkdf2-sha256$");

QByteArray deriveKey(const QString& password, const QByteArray& salt, int iterations, int length)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, quint64(length));
}

// Visits every byte whatever the first difference, so the time taken does not
// tell an attacker how much of a guess was right.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool verifyPbkdf2(const QString& password, const QString& stored)
{
    const QStringList pieces = stored.split(QLatin1Char('$'), Qt::KeepEmptyParts);
    if (pieces.size() != 4)
        return false;
    bool ok = false;
    const int iterations = pieces[1].toInt(&ok, 10);
    // A count far above what this program writes would hold the till for
    // minutes at every sign-in: such a text is refused, not run.
    if (!ok || iterations < 1 || iterations > PasswordHasher::kMaxIterations)
        return false;
    const QByteArray salt = QByteArray::fromHex(pieces[2].toLatin1());
    const QByteArray expected = QByteArray::fromHex(pieces[3].toLatin1());
    if (salt.isEmpty() || expected.isEmpty())
        return false;
    return equalInConstantTime(deriveKey(password, salt, iterations, int(expected.size())), expected);
}

bool verifyLegacy(const QString& password, const QString& stored)
{
    const QByteArray digest =
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex();
    return equalInConstantTime(digest, stored.toLower().toLatin1());
}

} // namespace

QString PasswordHasher::hash(const QString& password)
{
    quint32 words[kSaltBytes / 4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray salt(reinterpret_cast<const char*>(words), kSaltBytes);
    const QByteArray key = deriveKey(password, salt, kIterations, kKeyBytes);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(key.toHex()));
}

bool PasswordHasher::verify(const QString& password, const QString& stored)
{
    if (stored.isEmpty())
        return false;
    if (stored.startsWith(kSchemePrefix))
        return verifyPbkdf2(password, stored);
    return verifyLegacy(password, stored);
}
