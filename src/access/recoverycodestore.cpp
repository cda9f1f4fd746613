#include "access/recoverycodestore.h"

#include "access/vendorservice.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringList>

namespace {

const char kOrganisation[] = "QuorvaneSolutions";
const char kApplication[] = "QuorvanePOS";
const char kHashKey[] = "License/RecoveryCodeHash";
const char kSupportContactKey[] = "License/SupportContact";
const char kDefaultSupportContact[] = "support@quorvanesolutions.com";

QSettings tillSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(kOrganisation),
                     QLatin1String(kApplication));
}

QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

RecoveryCodeStore* RecoveryCodeStore::instance()
{
    static RecoveryCodeStore store;
    return &store;
}

QString RecoveryCodeStore::makeCode(const QString& deviceId, const QString& localTime, quint64 randomNumber)
{
    const QString digits = sha256Hex(deviceId + localTime + QString::number(randomNumber)).left(24).toUpper();
    QStringList groups;
    for (int i = 0; i < digits.size(); i += 4)
        groups << digits.mid(i, 4);
    return groups.join(QLatin1Char('-'));
}

void RecoveryCodeStore::ensureRecoveryCode()
{
    if (!readStoredRecoveryHash().isEmpty())
        return;
    const QString deviceId = QString::fromUtf8(VendorService::deviceId());
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODate);
    const QString code = makeCode(deviceId, now, QRandomGenerator::global()->generate64());
    // A code the owner is told to keep must be one the next start accepts.
    if (!writeRecoveryCode(code)) {
        m_saveFailed = true;
        qWarning() << "[RecoveryCodeStore] The owner recovery code could not be stored";
        return;
    }
    m_code = code;
    m_generated = true;
    qDebug() << "[RecoveryCodeStore] A new owner recovery code was made";
}

QString RecoveryCodeStore::readStoredRecoveryHash() const
{
    return tillSettings().value(QLatin1String(kHashKey)).toString();
}

bool RecoveryCodeStore::verifyRecoveryCode(const QString& typed) const
{
    const QString stored = readStoredRecoveryHash();
    if (stored.isEmpty())
        return false;
    return sha256Hex(typed.trimmed()) == stored;
}

bool RecoveryCodeStore::writeRecoveryCode(const QString& code)
{
    QSettings settings = tillSettings();
    settings.setValue(QLatin1String(kHashKey), sha256Hex(code));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString RecoveryCodeStore::supportContact()
{
    const QString configured = tillSettings().value(QLatin1String(kSupportContactKey)).toString().trimmed();
    return configured.isEmpty() ? QString::fromLatin1(kDefaultSupportContact) : configured;
}
