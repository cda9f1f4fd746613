/*
 * Moves preference values between the stored settings and a plain form, and decides whether a form
 * may be saved. load fills the form from the shop-wide record, the till's QSettings and the
 * printer and language passed in. check looks for refusals, apply returns an updated shop-wide
 * record, and saveMessagingKeys writes the till's messaging keys. Secrets take a separate path:
 * the form learns only that one is saved, and changes it through a replacement or a removal.
 */
#include "preferences/preferencesform.h"

#include "access/secretstore.h"
#include "messaging/providersetup.h"

#include <QSettings>

#include <cmath>

// Removal wins over a typed replacement, and with neither the stored value comes back unchanged.
QString SecretEntry::resolve(const QString& stored) const
{
    if (remove)
        return QString();
    if (!replacement.isEmpty())
        return replacement;
    return stored;
}

namespace Preferences {

namespace {

// A key that was never written reads as an empty string.
QString storedText(const QSettings& store, const char* key)
{
    return store.value(QLatin1String(key)).toString();
}

// Only the flag is carried over. Since replacement stays empty, saving an untouched entry keeps
// the stored secret.
SecretEntry secretFrom(const QString& stored)
{
    SecretEntry entry;
    entry.saved = !stored.isEmpty();
    return entry;
}

// Writes a value only when it differs; an empty value removes the key.
bool writeKey(QSettings& store, const char* key, const QString& value, QString* error)
{
    const QString name = QLatin1String(key);
    if (value.isEmpty()) {
        store.remove(name);
        return true;
    }
    if (store.value(name).toString() == value)
        return true;
    // setValue reports no failure itself; write errors show up later, in committed().
    store.setValue(name, value);
    Q_UNUSED(error);
    return true;
}

// A secret key: left as stored unless replaced or removed; a replacement
// is kept protected, never in the clear.
bool writeSecret(QSettings& store, const char* key, const SecretEntry& entry, QString* error)
{
    const QString name = QLatin1String(key);
    if (entry.remove) {
        store.remove(name);
        return true;
    }
    // A replacement of nothing but blanks counts as none, so it leaves the stored secret alone
    // instead of erasing it.
    const QString plain = entry.replacement.trimmed();
    if (plain.isEmpty())
        return true;
    bool ok = false;
    // Encryption comes before the store is touched, so when it fails the old secret is still in
    // place.
    const QString sealed = SecretStore::encrypt(plain, &ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("The secret could not be protected: %1").arg(SecretStore::getLastError());
        return false;
    }
    store.setValue(name, sealed);
    return true;
}

} // namespace

PreferencesForm load(const BusinessSettings& s, const QSettings& store, const PrinterConfig& printer,
                     const QString& language)
{
    PreferencesForm f;
    f.businessName = s.businessName;
    f.address = s.address;
    f.phone = s.phone;
    f.email = s.email;
    f.website = s.website;
    f.taxId = s.taxId;
    f.currencySymbol = s.currencySymbol;
    f.currencyCode = s.currencyCode;
    f.currencyDecimals = s.currencyDecimals;
    f.numberFormat = s.numberFormat;
    f.currencySymbolAfter = s.currencySymbolAfter;
    f.country = s.country;
    f.language = language;
    f.cloudBackupEnabled = s.cloudBackupEnabled;
    f.taxEnabled = s.taxEnabled;
    f.taxLabel = s.taxLabel;
    // The record keeps a fraction and the form a percent: 0.16 becomes 16.
    f.taxRatePercent = s.taxRate * 100.0;
    f.taxInclusive = s.taxInclusive;
    f.printReceipt = s.printReceipt;
    f.receiptFooter = s.receiptFooter;
    f.printer = printer;
    f.smtpHost = s.smtpHost;
    f.smtpPort = s.smtpPort;
    // Values outside 0 to 2 are pulled to the nearest end, so a stored 7 loads as 2.
    f.smtpSecurity = qBound(0, s.smtpSecurity, 2);
    f.smtpUsername = s.smtpUsername;
    f.smtpPassword = secretFrom(s.smtpPassword);
    f.smtpFromEmail = s.smtpFromEmail;
    f.twilioSid = storedText(store, MessagingKeys::kTwilioSid);
    f.twilioToken = secretFrom(storedText(store, MessagingKeys::kTwilioToken));
    f.twilioNumber = storedText(store, MessagingKeys::kTwilioNumber);
    f.africasTalkingKey = secretFrom(storedText(store, MessagingKeys::kAfricasTalkingKey));
    f.africasTalkingUsername = storedText(store, MessagingKeys::kAfricasTalkingUsername);
    f.africasTalkingSenderId = storedText(store, MessagingKeys::kAfricasTalkingSenderId);
    // The record counts hundredths, so 10000 loads as 100.0; apply multiplies back.
    f.spendPerPoint = s.loyaltySpendPerPoint / 100.0;
    f.centsPerPoint = s.loyaltyCentsPerPoint;
    f.requirePinForDiscount = s.requirePinForDiscount;
    return f;
}

Check check(const PreferencesForm& f)
{
    const QString pin = f.newPin.trimmed();
    const QString confirm = f.confirmPin.trimmed();
    // With both PIN boxes blank the PIN rules are skipped. Once either has text, both must match
    // after trimming, so filling in only one is a mismatch.
    if (!(pin.isEmpty() && confirm.isEmpty())) {
        if (pin.isEmpty() || confirm.isEmpty() || pin != confirm)
            return {false, QStringLiteral("PIN Mismatch"),
                    QStringLiteral("The PINs you entered do not match. Please try again."), Field::NewPin, true};
        if (pin.size() < 4)
            return {false, QStringLiteral("PIN Too Short"), QStringLiteral("PIN must be at least 4 digits."),
                    Field::NewPin, false};
    }
    if (f.businessName.trimmed().isEmpty())
        return {false, QStringLiteral("Required Field"), QStringLiteral("Business Name cannot be empty."),
                Field::BusinessName, false};
    return {};
}

// The record is taken by value, so the caller's copy is unchanged, and settings the form does not
// assign pass through as they were.
BusinessSettings apply(BusinessSettings s, const PreferencesForm& f)
{
    s.businessName = f.businessName.trimmed();
    s.address = f.address.trimmed();
    s.phone = f.phone.trimmed();
    s.email = f.email.trimmed();
    s.website = f.website.trimmed();
    s.taxId = f.taxId.trimmed();
    s.currencySymbol = f.currencySymbol.trimmed().isEmpty() ? QStringLiteral("KSh") : f.currencySymbol.trimmed();
    s.currencyCode = f.currencyCode.trimmed().toUpper();
    s.currencyDecimals = f.currencyDecimals;
    s.numberFormat = f.numberFormat;
    s.currencySymbolAfter = f.currencySymbolAfter;
    s.country = f.country;
    s.cloudBackupEnabled = f.cloudBackupEnabled;
    s.taxEnabled = f.taxEnabled;
    // The shown percent has two decimals; whole basis points keep the
    // stored fraction what it was when the field was not touched.
    const double storedPercent = s.taxRate * 100.0;
    // Compares both rates in hundredths of a percent. A stored 0.082512 shows as 8.25; both sides
    // round to 825, so the finer value survives. Typing 8.5 gives 850 and stores 0.085.
    if (std::llround(storedPercent * 100.0) != std::llround(f.taxRatePercent * 100.0))
        s.taxRate = double(std::llround(f.taxRatePercent * 100.0)) / 10000.0;
    s.taxLabel = f.taxLabel.trimmed().isEmpty() ? QStringLiteral("Tax") : f.taxLabel.trimmed();
    s.taxInclusive = f.taxInclusive;
    s.receiptFooter = f.receiptFooter.trimmed();
    s.printReceipt = f.printReceipt;
    s.smtpHost = f.smtpHost.trimmed();
    s.smtpPort = f.smtpPort;
    s.smtpSecurity = f.smtpSecurity;
    s.smtpUsername = f.smtpUsername.trimmed();
    // The current password is passed in so that an untouched entry resolves to it.
    s.smtpPassword = f.smtpPassword.resolve(s.smtpPassword);
    s.smtpFromEmail = f.smtpFromEmail.trimmed();
    s.requirePinForDiscount = f.requirePinForDiscount;
    // Rounding matters because 1.15 * 100.0 comes out just below 115 in a double, and a bare
    // conversion to int would give 114.
    s.loyaltySpendPerPoint = int(std::llround(f.spendPerPoint * 100.0));
    s.loyaltyCentsPerPoint = f.centsPerPoint;
    return s;
}

// The chain stops at the first failure, and keys handled before it may already be changed in the
// store. committed() comes last because it confirms everything set before it.
bool saveMessagingKeys(QSettings& store, const PreferencesForm& f, QString* error)
{
    return writeKey(store, MessagingKeys::kTwilioSid, f.twilioSid.trimmed(), error) &&
           writeSecret(store, MessagingKeys::kTwilioToken, f.twilioToken, error) &&
           writeKey(store, MessagingKeys::kTwilioNumber, f.twilioNumber.trimmed(), error) &&
           writeSecret(store, MessagingKeys::kAfricasTalkingKey, f.africasTalkingKey, error) &&
           writeKey(store, MessagingKeys::kAfricasTalkingUsername, f.africasTalkingUsername.trimmed(), error) &&
           writeKey(store, MessagingKeys::kAfricasTalkingSenderId, f.africasTalkingSenderId.trimmed(), error) &&
           committed(store, error);
}

// Encrypts each replacement as a trial and discards the result, so a caller can learn of a problem
// before writing anything.
bool secretsCanBeStored(const QList<SecretEntry>& secrets, QString* error)
{
    for (const SecretEntry& entry : secrets) {
        // Skips the same entries for which writeSecret needs no encryption: removals and blank
        // replacements.
        if (entry.remove || entry.replacement.trimmed().isEmpty())
            continue;
        bool ok = false;
        SecretStore::encrypt(entry.replacement.trimmed(), &ok);
        if (!ok) {
            if (error)
                *error = SecretStore::getLastError();
            return false;
        }
    }
    return true;
}

bool committed(QSettings& store, QString* error)
{
    // QSettings may hold changes in memory, so sync() has to run before status() can tell whether
    // they reached the file.
    store.sync();
    if (store.status() == QSettings::NoError)
        return true;
    // Besides NoError, QSettings knows only an access error and a format error, so the second text
    // covers the format error.
    if (error)
        *error = store.status() == QSettings::AccessError
                     ? QStringLiteral("the settings file of this till could not be written")
                     : QStringLiteral("the settings file of this till is damaged");
    return false;
}

} // namespace Preferences
