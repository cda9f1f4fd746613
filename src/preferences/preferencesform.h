#pragma once

#include "access/settingsmanager.h"
#include "output/receiptoutput.h"

#include <QString>

class QSettings;

// A stored secret as the preferences show it: never its value, only whether
// one is saved; a typed replacement, or Remove, changes it.
struct SecretEntry
{
    bool saved = false;
    QString replacement; // typed text, not trimmed
    bool remove = false;

    // The value to store, given the one stored now.
    QString resolve(const QString& stored) const;
};

// Every value of the preferences window as its fields show it, kept apart
// from the widgets so that loading, checking and saving can be tested
// without a screen.
struct PreferencesForm
{
    // Business
    QString businessName, address, phone, email, website, taxId;
    QString currencySymbol, currencyCode;
    int currencyDecimals = 2;
    QString numberFormat;
    bool currencySymbolAfter = false;
    QString country;
    QString language;
    bool cloudBackupEnabled = false;
    // Tax
    bool taxEnabled = false;
    QString taxLabel;
    double taxRatePercent = 0;
    bool taxInclusive = false;
    // Receipt
    bool printReceipt = true;
    QString receiptFooter;
    PrinterConfig printer;
    QString smtpHost;
    int smtpPort = 587;
    int smtpSecurity = 1;
    QString smtpUsername;
    SecretEntry smtpPassword;
    QString smtpFromEmail;
    // Messaging (this till)
    QString twilioSid;
    SecretEntry twilioToken;
    QString twilioNumber;
    SecretEntry africasTalkingKey;
    QString africasTalkingUsername;
    QString africasTalkingSenderId;
    // Loyalty: spend per point in major units (hundredths kept exactly)
    double spendPerPoint = 100;
    int centsPerPoint = 10;
    // Security
    bool requirePinForDiscount = true;
    QString newPin, confirmPin;
};

namespace Preferences {

// The form as the stores hold it now.
PreferencesForm load(const BusinessSettings& settings, const QSettings& tillStore, const PrinterConfig& printer,
                     const QString& language);

enum class Field { None, NewPin, BusinessName, Secret };

struct Check
{
    bool ok = true;
    QString title;
    QString message;
    Field focus = Field::None;
    bool clearPins = false;
};

// The refusals of a save, in order; nothing is written when one fails.
Check check(const PreferencesForm& form);

// The shop-wide record after the form's values are put over `base`.
BusinessSettings apply(BusinessSettings base, const PreferencesForm& form);

// Writes the till's messaging keys: a changed value is written, an emptied
// one removed, an unchanged one left alone. False with the reason when the
// store could not be written.
bool saveMessagingKeys(QSettings& tillStore, const PreferencesForm& form, QString* error);

// Whether every typed replacement among `secrets` can be stored protected;
// false with the secret store's reason when one cannot (a key file others
// can read, for example).
bool secretsCanBeStored(const QList<SecretEntry>& secrets, QString* error);

// Whether QSettings committed what was written to it.
bool committed(QSettings& store, QString* error);

} // namespace Preferences
