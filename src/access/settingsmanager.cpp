#include "access/settingsmanager.h"

#include "access/installationsettings.h"
#include "access/passwordhasher.h"
#include "access/secretstore.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <variant>

namespace {

using TextField = QString BusinessSettings::*;
using BoolField = bool BusinessSettings::*;
using IntField = int BusinessSettings::*;
using RealField = double BusinessSettings::*;

struct Field
{
    const char* key;
    std::variant<TextField, BoolField, IntField, RealField> member;
};

// Every stored field in save order; the key is the field's name.
// smtpPassword is handled apart: it is protected at rest.
const Field kFields[] = {
    {"businessName", &BusinessSettings::businessName},
    {"address", &BusinessSettings::address},
    {"phone", &BusinessSettings::phone},
    {"email", &BusinessSettings::email},
    {"website", &BusinessSettings::website},
    {"taxId", &BusinessSettings::taxId},
    {"receiptFooter", &BusinessSettings::receiptFooter},
    {"currencySymbol", &BusinessSettings::currencySymbol},
    {"currencyCode", &BusinessSettings::currencyCode},
    {"country", &BusinessSettings::country},
    {"currencyDecimals", &BusinessSettings::currencyDecimals},
    {"numberFormat", &BusinessSettings::numberFormat},
    {"currencySymbolAfter", &BusinessSettings::currencySymbolAfter},
    {"taxEnabled", &BusinessSettings::taxEnabled},
    {"taxRate", &BusinessSettings::taxRate},
    {"taxLabel", &BusinessSettings::taxLabel},
    {"taxInclusive", &BusinessSettings::taxInclusive},
    {"printReceipt", &BusinessSettings::printReceipt},
    {"cloudBackupEnabled", &BusinessSettings::cloudBackupEnabled},
    {"discountPin", &BusinessSettings::discountPin},
    {"requirePinForDiscount", &BusinessSettings::requirePinForDiscount},
    {"loyaltySpendPerPoint", &BusinessSettings::loyaltySpendPerPoint},
    {"loyaltyCentsPerPoint", &BusinessSettings::loyaltyCentsPerPoint},
    {"smtpHost", &BusinessSettings::smtpHost},
    {"smtpPort", &BusinessSettings::smtpPort},
    {"smtpSecurity", &BusinessSettings::smtpSecurity},
    {"smtpUsername", &BusinessSettings::smtpUsername},
};
const QString kSmtpPasswordKey = QStringLiteral("smtpPassword");
const QString kSmtpFromEmailKey = QStringLiteral("smtpFromEmail");
const QString kDiscountPinKey = QStringLiteral("discountPin");
const QString kHashPrefix = QStringLiteral("pbkdf2-sha256$");

struct Encoder
{
    const BusinessSettings& s;
    QString operator()(TextField m) const { return s.*m; }
    QString operator()(BoolField m) const { return s.*m ? QStringLiteral("1") : QStringLiteral("0"); }
    QString operator()(IntField m) const { return QString::number(s.*m); }
    // C's %g: six significant digits ("0.16", "0.166667", "1e-07").
    QString operator()(RealField m) const { return QString::number(s.*m, 'g', 6); }
};

struct Decoder
{
    BusinessSettings& s;
    const QString& text;
    void operator()(TextField m) const { s.*m = text; }
    void operator()(BoolField m) const { s.*m = text == QLatin1String("1"); }
    void operator()(IntField m) const
    {
        bool ok = false;
        const int v = text.toInt(&ok);
        s.*m = ok ? v : 0;
    }
    void operator()(RealField m) const
    {
        bool ok = false;
        const double v = text.toDouble(&ok);
        s.*m = ok && std::isfinite(v) ? v : 0.0;
    }
};

} // namespace

SettingsManager::SettingsManager(QSqlDatabase db, QObject* parent)
    : QObject(parent)
    , m_db(db)
{
    m_settings.discountPin = InstallationSettings::defaultDiscountPin();
    createTableIfNotExist();
    load();
}

bool SettingsManager::createTableIfNotExist()
{
    QSqlQuery q(m_db);
    if (q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS AppSettings (Key TEXT PRIMARY KEY, Value TEXT NOT NULL)")))
        return true;
    qWarning() << "[SettingsManager] cannot create AppSettings:" << q.lastError().text();
    return false;
}

QString SettingsManager::getSetting(const QString& key, const QString& defaultValue) const
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT Value FROM AppSettings WHERE Key = :key"));
    q.bindValue(QStringLiteral(":key"), key);
    if (q.exec() && q.next())
        return q.value(0).toString();
    return defaultValue;
}

bool SettingsManager::setSetting(const QString& key, const QString& value)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO AppSettings (Key, Value) VALUES (:key, :value)"));
    q.bindValue(QStringLiteral(":key"), key);
    // An empty text is stored as an empty value, never as NULL.
    q.bindValue(QStringLiteral(":value"), value.isNull() ? QStringLiteral("") : value);
    if (q.exec())
        return true;
    m_lastError = QStringLiteral("Failed to save setting %1: %2").arg(key, q.lastError().text());
    qDebug() << "SettingsManager: failed to save" << key << q.lastError().text();
    return false;
}

void SettingsManager::load()
{
    for (const Field& f : kFields) {
        const QString key = QString::fromLatin1(f.key);
        const QString stored = getSetting(key, std::visit(Encoder{m_settings}, f.member));
        std::visit(Decoder{m_settings, stored}, f.member);
    }
    m_settings.smtpFromEmail = getSetting(kSmtpFromEmailKey, m_settings.smtpFromEmail);

    // Older files hold the mail password in the clear: protect it now. When
    // protection is not possible the stored text is left as it was.
    const QString storedPassword = getSetting(kSmtpPasswordKey, QString());
    bool opened = false;
    m_settings.smtpPassword = SecretStore::decrypt(storedPassword, &opened);
    m_unreadableSmtpPassword = opened ? QString() : storedPassword;
    if (!opened)
        qWarning() << "[SettingsManager] the stored mail password cannot be read here; it reads as empty";
    m_storedSmtpCipher = opened && SecretStore::isEncrypted(storedPassword) ? storedPassword : QString();
    m_storedSmtpPlain = m_settings.smtpPassword;
    if (!storedPassword.isEmpty() && !SecretStore::isEncrypted(storedPassword)) {
        bool ok = false;
        const QString protectedText = SecretStore::encrypt(storedPassword, &ok);
        if (ok) {
            setSetting(kSmtpPasswordKey, protectedText);
            m_storedSmtpCipher = protectedText;
        } else {
            qWarning() << "[SettingsManager]" << SecretStore::getLastError();
        }
    }

    // A PIN stored as plain digits (older files, or the installation's
    // starting PIN on a fresh database) is replaced by its hash.
    if (!m_settings.discountPin.isEmpty() && !m_settings.discountPin.startsWith(kHashPrefix)) {
        m_settings.discountPin = PasswordHasher::hash(m_settings.discountPin);
        setSetting(kDiscountPinKey, m_settings.discountPin);
    }
}

bool SettingsManager::save()
{
    m_lastError.clear();
    const bool keepUnreadable = !m_unreadableSmtpPassword.isEmpty() && m_settings.smtpPassword.isEmpty();
    const bool unchanged = !m_storedSmtpCipher.isEmpty() && m_settings.smtpPassword == m_storedSmtpPlain;
    bool ok = keepUnreadable || unchanged;
    const QString protectedPassword = keepUnreadable ? m_unreadableSmtpPassword
                                      : unchanged    ? m_storedSmtpCipher
                                                     : SecretStore::encrypt(m_settings.smtpPassword, &ok);
    if (!ok) {
        // Never fall back to writing the password in the clear.
        m_lastError = QStringLiteral("Settings were not saved: %1").arg(SecretStore::getLastError());
        qWarning() << "[SettingsManager]" << m_lastError;
        return false;
    }

    if (!m_db.transaction()) {
        m_lastError = QStringLiteral("Settings were not saved: %1").arg(m_db.lastError().text());
        qWarning() << "[SettingsManager]" << m_lastError;
        return false;
    }
    bool written = true;
    for (const Field& f : kFields)
        written = written && setSetting(QString::fromLatin1(f.key), std::visit(Encoder{m_settings}, f.member));
    written = written && setSetting(kSmtpPasswordKey, protectedPassword);
    written = written && setSetting(kSmtpFromEmailKey, m_settings.smtpFromEmail);
    if (written && m_db.commit()) {
        if (!keepUnreadable) {
            m_unreadableSmtpPassword.clear();
            m_storedSmtpCipher = protectedPassword;
            m_storedSmtpPlain = m_settings.smtpPassword;
        }
        emit settingsChanged();
        return true;
    }
    if (written)
        m_lastError = QStringLiteral("Settings were not saved: %1").arg(m_db.lastError().text());
    m_db.rollback();
    qWarning() << "[SettingsManager]" << m_lastError;
    return false;
}

bool SettingsManager::setDiscountPin(const QString& pin)
{
    // The hash of an empty PIN would let an empty entry authorise every
    // discount; an empty stored PIN means none is set.
    if (pin.isEmpty()) {
        m_lastError = QStringLiteral("The discount PIN cannot be empty");
        return false;
    }
    m_settings.discountPin = PasswordHasher::hash(pin);
    return true;
}

bool SettingsManager::verifyDiscountPin(const QString& pin) const
{
    return PasswordHasher::verify(pin, m_settings.discountPin);
}

double SettingsManager::taxAmount(double amount) const
{
    return m_settings.taxEnabled ? amount * m_settings.taxRate : 0.0;
}

double SettingsManager::applyTax(double amount) const
{
    return m_settings.taxEnabled ? amount + amount * m_settings.taxRate : amount;
}

double SettingsManager::extractTax(double amount) const
{
    if (!m_settings.taxEnabled || m_settings.taxRate <= 0.0)
        return 0.0;
    return amount - amount / (1.0 + m_settings.taxRate);
}

QString SettingsManager::keepDamagedTillSettings()
{
    QSettings store(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
    const QString file = store.fileName();
    // The store reports a format error only when it parses the file, which
    // one process does once; a copy under a new name is parsed now. (A
    // store that is not a file has no lines to damage.)
    const QTemporaryDir scratch;
    const QString probe = scratch.filePath(QStringLiteral("settings.conf"));
    if (!scratch.isValid() || !QFileInfo(file).isFile() || !QFile::copy(file, probe))
        return QString();
    const QSettings readable(probe, QSettings::IniFormat);
    // Sections are parsed when first read: every key is read before the
    // status tells.
    const QStringList keys = readable.allKeys();
    if (readable.status() != QSettings::FormatError)
        return QString();

    // A file the owner made read-only is theirs to keep: neither copied nor
    // rewritten, so nothing piles up beside it start after start.
    if (!(QFileInfo(file).permissions() & QFile::WriteOwner))
        return QStringLiteral("The till's settings file %1 has a damaged line and is read-only, so it is left as it "
                              "is. The till goes on with the settings it could read.")
            .arg(QDir::toNativeSeparators(file));
    const QString kept = file + QStringLiteral(".damaged-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::copy(file, kept)) {
        // Without a copy the file is not rewritten: nothing of it is lost.
        qWarning() << "[SettingsManager] the damaged settings file could not be copied to" << kept;
        return QStringLiteral("The till's settings file %1 has a damaged line, and no copy of it could be kept. The "
                              "till goes on with the settings it could read; the file is left as it is.")
            .arg(QDir::toNativeSeparators(file));
    }
    // What could be read is written back whole, so the next start reads a
    // sound file.
    store.clear();
    for (const QString& key : keys)
        store.setValue(key, readable.value(key));
    store.sync();
    return QStringLiteral("The till's settings file %1 had a damaged line. A copy of it was kept as %2, and the "
                          "till goes on with the settings it could read: check the terminal mode, theme and "
                          "language in the preferences.")
        .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(kept));
}
