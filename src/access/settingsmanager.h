#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>

// The shop-wide settings, one record shared by every till on the database.
// A default-constructed record holds the built-in defaults; its discount PIN
// is empty (no PIN set). smtpPassword is plain text in memory only.
struct BusinessSettings
{
    QString businessName = QStringLiteral("My Business");
    QString address;
    QString phone;
    QString email;
    QString website;
    QString taxId;
    QString receiptFooter = QStringLiteral("Thank you for your business!");
    QString currencySymbol = QStringLiteral("KSh");
    QString currencyCode = QStringLiteral("KES");
    int currencyDecimals = 2;
    QString numberFormat = QStringLiteral("plain");
    bool currencySymbolAfter = false;
    QString country = QStringLiteral("KE");
    bool taxEnabled = false;
    double taxRate = 0.0;
    QString taxLabel = QStringLiteral("Tax");
    bool taxInclusive = false;
    bool printReceipt = true;
    bool cloudBackupEnabled = false;
    QString discountPin; // hash text (PasswordHasher) or empty
    bool requirePinForDiscount = true;
    int loyaltySpendPerPoint = 10000;
    int loyaltyCentsPerPoint = 10;
    QString smtpHost;
    int smtpPort = 587;
    int smtpSecurity = 1; // 0 none, 1 STARTTLS, 2 SSL/TLS
    QString smtpUsername;
    QString smtpPassword;
    QString smtpFromEmail;
};

// Keeps the BusinessSettings record in memory and stores it, one row per
// field, in the AppSettings table of the shop's database.
class SettingsManager : public QObject
{
    Q_OBJECT

public:
    explicit SettingsManager(QSqlDatabase db = QSqlDatabase::database(), QObject* parent = nullptr);

    BusinessSettings& settings() { return m_settings; }
    const BusinessSettings& settings() const { return m_settings; }

    // Writes every field in one transaction. On failure nothing is changed in
    // the table, getLastError() tells why and settingsChanged() is not sent.
    bool save();
    QString getLastError() const { return m_lastError; }

    // Replaces the PIN in memory by its salted hash; stored by save().
    // Refuses an empty PIN (last error set, nothing changed).
    bool setDiscountPin(const QString& pin);
    bool verifyDiscountPin(const QString& pin) const;

    double taxAmount(double amount) const;
    double applyTax(double amount) const;
    double extractTax(double amount) const;

    bool createTableIfNotExist();

    // The till's own settings file (terminal mode, theme, language ...),
    // checked at start before anything reads it. A file with a damaged line
    // is kept aside as a copy beside it ("<file>.damaged-<time>") and written
    // anew from what could be read, so the owner is told once; the notice
    // for the owner is returned then, an empty text otherwise.
    static QString keepDamagedTillSettings();

signals:
    void settingsChanged();

private:
    void load();
    QString getSetting(const QString& key, const QString& defaultValue) const;
    bool setSetting(const QString& key, const QString& value);

    QSqlDatabase m_db;
    BusinessSettings m_settings;
    QString m_lastError;
    // A stored mail password this user cannot open, written back as it is
    // until a new password is typed, so a save never wipes it.
    QString m_unreadableSmtpPassword;
    // The protected mail password as stored and what it holds, so that a save
    // of an unchanged password writes the same text again.
    QString m_storedSmtpCipher;
    QString m_storedSmtpPlain;
};
