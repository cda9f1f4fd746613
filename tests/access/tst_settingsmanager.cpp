/*
 * Exercises SettingsManager against a test database: what a fresh database receives, how fields
 * are written as text and read back, and how the PIN and the mail password are protected. A
 * typical test changes the record through settings(), calls save(), then reads the AppSettings
 * rows with storedRows or builds a second manager on the same connection, since loading happens in
 * the constructor. Failure tests block one write or spoil the key file, then expect unchanged
 * rows, no signal and an error text. The last two tests work on the till's own settings file
 * instead of the database.
 */
#include "access/installationsettings.h"
#include "access/passwordhasher.h"
#include "access/secretstore.h"
#include "access/settingsmanager.h"
#include "platform/dataprotection.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Reads the table directly, past SettingsManager, so tests see the text that was really written. A
// failed query gives an empty map.
QMap<QString, QString> storedRows(QSqlDatabase db)
{
    QMap<QString, QString> rows;
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT Key, Value FROM AppSettings"));
    while (q.next())
        rows.insert(q.value(0).toString(), q.value(1).toString());
    return rows;
}

// Writes one row behind the manager's back, so a test builds a new manager afterwards to have it
// loaded. QVERIFY returns without a value, which is why helpers that use it must return void.
void store(QSqlDatabase db, const QString& key, const QString& value)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO AppSettings (Key, Value) VALUES (?, ?)"));
    q.addBindValue(key);
    q.addBindValue(value);
    QVERIFY(q.exec());
}

// Every field set away from its default, with the text each key must hold.
BusinessSettings changedRecord()
{
    // discountPin is not set here, so assigning this record to a manager also replaces its loaded
    // PIN hash; a test that needs a PIN must call setDiscountPin after the assignment.
    BusinessSettings s;
    s.businessName = QStringLiteral("Duka La Mama");
    s.address = QStringLiteral("Moi Avenue 12, Nairobi");
    s.phone = QStringLiteral("+254 700 000000");
    s.email = QStringLiteral("shop@example.com");
    s.website = QStringLiteral("https://shop.example.com");
    s.taxId = QStringLiteral("P051234567X");
    s.receiptFooter = QStringLiteral("Asante!");
    s.currencySymbol = QStringLiteral("£");
    s.currencyCode = QStringLiteral("GBP");
    s.currencyDecimals = 3;
    s.numberFormat = QStringLiteral("eu");
    s.currencySymbolAfter = true;
    s.country = QStringLiteral("GB");
    s.taxEnabled = true;
    s.taxRate = 0.16;
    s.taxLabel = QStringLiteral("VAT");
    s.taxInclusive = true;
    s.printReceipt = false;
    s.cloudBackupEnabled = true;
    s.requirePinForDiscount = false;
    s.loyaltySpendPerPoint = 25000;
    s.loyaltyCentsPerPoint = 50;
    s.smtpHost = QStringLiteral("smtp.example.com");
    s.smtpPort = 465;
    s.smtpSecurity = 2;
    s.smtpUsername = QStringLiteral("mailer");
    s.smtpPassword = QStringLiteral("mail-pässword");
    s.smtpFromEmail = QStringLiteral("receipts@example.com");
    return s;
}

// A failing QCOMPARE returns from this helper only: the test is marked as failed, but the caller
// carries on with its next line. A new stored field needs a line here and a row in savedTexts, and
// it changes the expected count of 29 rows.
void compareRecords(const BusinessSettings& a, const BusinessSettings& b)
{
    QCOMPARE(a.businessName, b.businessName);
    QCOMPARE(a.address, b.address);
    QCOMPARE(a.phone, b.phone);
    QCOMPARE(a.email, b.email);
    QCOMPARE(a.website, b.website);
    QCOMPARE(a.taxId, b.taxId);
    QCOMPARE(a.receiptFooter, b.receiptFooter);
    QCOMPARE(a.currencySymbol, b.currencySymbol);
    QCOMPARE(a.currencyCode, b.currencyCode);
    QCOMPARE(a.currencyDecimals, b.currencyDecimals);
    QCOMPARE(a.numberFormat, b.numberFormat);
    QCOMPARE(a.currencySymbolAfter, b.currencySymbolAfter);
    QCOMPARE(a.country, b.country);
    QCOMPARE(a.taxEnabled, b.taxEnabled);
    QCOMPARE(a.taxRate, b.taxRate);
    QCOMPARE(a.taxLabel, b.taxLabel);
    QCOMPARE(a.taxInclusive, b.taxInclusive);
    QCOMPARE(a.printReceipt, b.printReceipt);
    QCOMPARE(a.cloudBackupEnabled, b.cloudBackupEnabled);
    QCOMPARE(a.discountPin, b.discountPin);
    QCOMPARE(a.requirePinForDiscount, b.requirePinForDiscount);
    QCOMPARE(a.loyaltySpendPerPoint, b.loyaltySpendPerPoint);
    QCOMPARE(a.loyaltyCentsPerPoint, b.loyaltyCentsPerPoint);
    QCOMPARE(a.smtpHost, b.smtpHost);
    QCOMPARE(a.smtpPort, b.smtpPort);
    QCOMPARE(a.smtpSecurity, b.smtpSecurity);
    QCOMPARE(a.smtpUsername, b.smtpUsername);
    QCOMPARE(a.smtpPassword, b.smtpPassword);
    QCOMPARE(a.smtpFromEmail, b.smtpFromEmail);
}

// Makes every later insert of `key` fail, as a full disk or a lock would.
void blockWritesOf(QSqlDatabase db, const QString& key)
{
    // SQLite fires BEFORE INSERT triggers for INSERT OR REPLACE as well. The key is pasted into
    // the text because a trigger body cannot hold bound parameters, so it must contain no quote.
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER block_key BEFORE INSERT ON AppSettings WHEN NEW.Key = '%1' "
                                  "BEGIN SELECT RAISE(ABORT, 'blocked'); END")
                       .arg(key)));
}

} // namespace

class TestSettingsManager : public QObject
{
    Q_OBJECT

private slots:
    void freshDatabaseHoldsDefaults()
    {
        TestDatabase t;
        SettingsManager m(t.db().connection());
        BusinessSettings expected;
        // The PIN hash is salted and cannot be predicted, so it is taken from the manager; the
        // remaining fields must equal a default BusinessSettings.
        expected.discountPin = m.settings().discountPin;
        compareRecords(m.settings(), expected);

        const QMap<QString, QString> rows = storedRows(t.db().connection());
        // Loading writes the hashed PIN only; the other defaults get no row until the first save.
        QCOMPARE(rows.keys(), QStringList{QStringLiteral("discountPin")});
        QVERIFY(rows.value("discountPin").startsWith(QStringLiteral("pbkdf2-sha256$")));
        QCOMPARE(m.settings().discountPin, rows.value("discountPin"));

        const QString startingPin = InstallationSettings::defaultDiscountPin();
        QCOMPARE(startingPin.size(), 4);
        QVERIFY(m.verifyDiscountPin(startingPin));
        QVERIFY(!m.verifyDiscountPin(startingPin + QLatin1Char('0')));

        SettingsManager second(t.db().connection());
        // The second manager must find the stored hash and keep it; hashing again would bring
        // another salt and so another text.
        QCOMPARE(storedRows(t.db().connection()).value("discountPin"), rows.value("discountPin"));
        QCOMPARE(second.settings().discountPin, rows.value("discountPin"));
    }

    void startingPinComesFromTheInstallation()
    {
        TestEnv::clearSettings();
        // The installation's PIN has to be in place before the manager is built, because the
        // constructor hashes it into the database.
        QSettings().setValue(QLatin1String(InstallationSettings::kDefaultDiscountPinKey), QStringLiteral("2468"));
        TestDatabase t;
        SettingsManager m(t.db().connection());
        // Cleared before the check, so 2468 can only match through the hash already taken, not
        // through the setting.
        TestEnv::clearSettings();
        QVERIFY(m.verifyDiscountPin(QStringLiteral("2468")));
        QVERIFY(storedRows(t.db().connection()).value("discountPin").startsWith(QStringLiteral("pbkdf2-sha256$")));
    }

    // discountPin and smtpPassword are absent because they are stored as a salted hash and as
    // protected text, with no fixed wording to compare. Booleans are written as 1 or 0.
    void savedTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        const QList<QPair<const char*, QString>> rows = {
            {"businessName", "Duka La Mama"},
            {"address", "Moi Avenue 12, Nairobi"},
            {"phone", "+254 700 000000"},
            {"email", "shop@example.com"},
            {"website", "https://shop.example.com"},
            {"taxId", "P051234567X"},
            {"receiptFooter", "Asante!"},
            {"currencySymbol", QStringLiteral("£")},
            {"currencyCode", "GBP"},
            {"currencyDecimals", "3"},
            {"numberFormat", "eu"},
            {"currencySymbolAfter", "1"},
            {"country", "GB"},
            {"taxEnabled", "1"},
            {"taxRate", "0.16"},
            {"taxLabel", "VAT"},
            {"taxInclusive", "1"},
            {"printReceipt", "0"},
            {"cloudBackupEnabled", "1"},
            {"requirePinForDiscount", "0"},
            {"loyaltySpendPerPoint", "25000"},
            {"loyaltyCentsPerPoint", "50"},
            {"smtpHost", "smtp.example.com"},
            {"smtpPort", "465"},
            {"smtpSecurity", "2"},
            {"smtpUsername", "mailer"},
            {"smtpFromEmail", "receipts@example.com"},
        };
        for (const auto& [key, text] : rows)
            QTest::newRow(key) << QString::fromLatin1(key) << text;
    }

    void savedTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        TestDatabase t;
        SettingsManager m(t.db().connection());
        m.settings() = changedRecord();
        QVERIFY(m.save());
        QCOMPARE(storedRows(t.db().connection()).value(key), text);
    }

    void saveAndReloadRoundTrips()
    {
        TestDatabase t;
        SettingsManager m(t.db().connection());
        m.settings() = changedRecord();
        // This must follow the assignment above, which would otherwise overwrite the new hash with
        // the record's own discountPin.
        m.setDiscountPin(QStringLiteral("9876"));
        QSignalSpy changed(&m, &SettingsManager::settingsChanged);
        QVERIFY2(m.save(), qPrintable(m.getLastError()));
        QCOMPARE(changed.count(), 1);

        const QMap<QString, QString> rows = storedRows(t.db().connection());
        // The 29 rows are the 27 keys listed in savedTexts plus discountPin and smtpPassword.
        QCOMPARE(rows.size(), 29);
        QVERIFY(SecretStore::isEncrypted(rows.value("smtpPassword")));
        QVERIFY(!rows.value("smtpPassword").contains(QStringLiteral("mail-pässword")));
        QCOMPARE(rows.value("discountPin"), m.settings().discountPin);

        SettingsManager reloaded(t.db().connection());
        compareRecords(reloaded.settings(), m.settings());
        QVERIFY(reloaded.verifyDiscountPin(QStringLiteral("9876")));
        QCOMPARE(storedRows(t.db().connection()), rows); // loading rewrites nothing
    }

    void emptyTextsAreStoredEmpty()
    {
        TestDatabase t;
        SettingsManager m(t.db().connection());
        QVERIFY(m.save());
        const QMap<QString, QString> rows = storedRows(t.db().connection());
        QCOMPARE(rows.size(), 29);
        // The fallback text "missing" tells an absent row from one that holds an empty value.
        QCOMPARE(rows.value("address", "missing"), QString(""));
        QCOMPARE(rows.value("smtpPassword", "missing"), QString(""));
        QSqlQuery q(t.db().connection());
        // A null QString compares equal to an empty one, so the comparisons above cannot tell NULL
        // from empty text; the database itself has to be asked.
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM AppSettings WHERE Value IS NULL")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // The words true and yes do not switch a boolean on, only 1 does, and text that is no number
    // reads as 0.
    void readsOddStoredTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("bool true word") << "taxEnabled" << "true" << QVariant(false);
        QTest::newRow("bool yes") << "taxEnabled" << "yes" << QVariant(false);
        QTest::newRow("bool 1") << "taxEnabled" << "1" << QVariant(true);
        QTest::newRow("bool 0 turns a default off") << "printReceipt" << "0" << QVariant(false);
        QTest::newRow("int abc") << "currencyDecimals" << "abc" << QVariant(0);
        // 4294967296 is 2 to the power 32, too large even for an unsigned 32-bit integer, and must
        // read as 0.
        QTest::newRow("int beyond 32 bits") << "smtpPort" << "4294967296" << QVariant(0);
        QTest::newRow("int plain") << "smtpPort" << "2525" << QVariant(2525);
        QTest::newRow("rate abc") << "taxRate" << "abc" << QVariant(0.0);
        // A NaN rate would turn every amount calculated with it into NaN, so this text has to load
        // as 0.
        QTest::newRow("rate nan") << "taxRate" << "nan" << QVariant(0.0);
        QTest::newRow("rate exponent") << "taxRate" << "1e-07" << QVariant(1e-07);
        QTest::newRow("empty text kept") << "receiptFooter" << "" << QVariant(QString(""));
    }

    void readsOddStoredTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QVariant, expected);
        TestDatabase t;
        // This manager gives the fresh database its PIN row; the odd text is stored after it, and
        // m is the one that loads that text.
        SettingsManager first(t.db().connection());
        store(t.db().connection(), key, text);
        SettingsManager m(t.db().connection());
        const BusinessSettings& s = m.settings();
        // Holds just the fields named in the data rows. A row for another key needs an entry here,
        // or read.value gives an invalid QVariant and the comparison fails.
        const QMap<QString, QVariant> read = {
            {"taxEnabled", s.taxEnabled},      {"printReceipt", s.printReceipt},
            {"currencyDecimals", s.currencyDecimals}, {"smtpPort", s.smtpPort},
            {"taxRate", s.taxRate},            {"receiptFooter", s.receiptFooter},
        };
        QCOMPARE(read.value(key), expected);
    }

    // The rate is stored with six significant digits, so readBack can differ from rate: 1/3 is
    // written as 0.333333 and loads about 0.0000003 too low. QCOMPARE on doubles allows only a far
    // smaller relative difference, so the rounded value has to be given as its own column.
    void taxRateTexts_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("readBack");
        QTest::newRow("sixteen") << 0.16 << "0.16" << 0.16;
        QTest::newRow("six digits") << 0.1666666 << "0.166667" << 0.166667;
        QTest::newRow("one third") << 1.0 / 3.0 << "0.333333" << 0.333333;
        QTest::newRow("tiny") << 1e-7 << "1e-07" << 1e-7;
        QTest::newRow("zero") << 0.0 << "0" << 0.0;
    }

    void taxRateTexts()
    {
        QFETCH(double, rate);
        QFETCH(QString, text);
        QFETCH(double, readBack);
        TestDatabase t;
        SettingsManager m(t.db().connection());
        m.settings().taxRate = rate;
        QVERIFY(m.save());
        QCOMPARE(storedRows(t.db().connection()).value("taxRate"), text);
        QCOMPARE(SettingsManager(t.db().connection()).settings().taxRate, readBack);
    }

    // A PIN row without the hash marker is taken as plain text, hashed while loading and written
    // back, so 4321 is gone from its row once the constructor ends.
    void plainPinIsHashedOnLoad()
    {
        TestDatabase t;
        { SettingsManager first(t.db().connection()); }
        store(t.db().connection(), "discountPin", "4321");
        SettingsManager m(t.db().connection());
        const QString stored = storedRows(t.db().connection()).value("discountPin");
        QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$")));
        QCOMPARE(m.settings().discountPin, stored);
        QVERIFY(m.verifyDiscountPin(QStringLiteral("4321")));
    }

    // A stored empty PIN is not the same as a missing row: a missing one brings in the starting
    // PIN, while an empty one stays empty, and then neither an empty entry nor the starting PIN is
    // accepted.
    void emptyPinStaysEmptyAndAcceptsNothing()
    {
        TestDatabase t;
        { SettingsManager first(t.db().connection()); }
        store(t.db().connection(), "discountPin", "");
        SettingsManager m(t.db().connection());
        QCOMPARE(storedRows(t.db().connection()).value("discountPin", "missing"), QString(""));
        QVERIFY(!m.verifyDiscountPin(QString()));
        QVERIFY(!m.verifyDiscountPin(InstallationSettings::defaultDiscountPin()));
    }

    // An empty PIN is refused; the one in force stays, and an empty entry
    // still authorises nothing.
    void emptyPinIsRefused()
    {
        TestDatabase t;
        SettingsManager m(t.db().connection());
        QVERIFY(m.setDiscountPin(QStringLiteral("2468")));
        const QString before = m.settings().discountPin;
        QVERIFY(!m.setDiscountPin(QString()));
        QCOMPARE(m.getLastError(), QStringLiteral("The discount PIN cannot be empty"));
        // Hashes are salted, so an equal text means the refused call did not touch the PIN, not
        // even by hashing 2468 anew.
        QCOMPARE(m.settings().discountPin, before);
        QVERIFY(!m.verifyDiscountPin(QString()));
        QVERIFY(m.verifyDiscountPin(QStringLiteral("2468")));
    }

    void setDiscountPinSaltsEachTime()
    {
        TestDatabase t;
        SettingsManager m(t.db().connection());
        m.setDiscountPin(QStringLiteral("5555"));
        const QString first = m.settings().discountPin;
        m.setDiscountPin(QStringLiteral("5555"));
        QVERIFY(first != m.settings().discountPin);
        // The earlier hash still verifies by itself: verify receives just the PIN and the stored
        // text, so the salt has to travel inside that text.
        QVERIFY(PasswordHasher::verify(QStringLiteral("5555"), first));
        QVERIFY(m.verifyDiscountPin(QStringLiteral("5555")));
        QVERIFY(!m.verifyDiscountPin(QStringLiteral("5556")));
    }

    void plainMailPasswordIsProtectedOnLoad()
    {
        TestDatabase t;
        { SettingsManager first(t.db().connection()); }
        store(t.db().connection(), "smtpPassword", "old-plain");
        SettingsManager m(t.db().connection());
        // The record holds the plain password for use, while the row is rewritten in protected
        // form during loading.
        QCOMPARE(m.settings().smtpPassword, QStringLiteral("old-plain"));
        const QString stored = storedRows(t.db().connection()).value("smtpPassword");
        QVERIFY(SecretStore::isEncrypted(stored));
        QCOMPARE(SecretStore::decrypt(stored), QStringLiteral("old-plain"));
    }

    void unreadableMailPasswordReadsEmptyAndIsKept()
    {
        TestDatabase t;
        { SettingsManager first(t.db().connection()); }
        // The 64 letters decode to 48 zero bytes: valid base64 behind the right prefix, but
        // nothing this user's key produced, so it cannot be opened.
        const QString foreign = QStringLiteral("dpapi:v1:") + QString(64, QLatin1Char('A'));
        store(t.db().connection(), "smtpPassword", foreign);
        SettingsManager m(t.db().connection());
        QCOMPARE(m.settings().smtpPassword, QString());
        // Loading must leave the row alone, because writing back the empty password would destroy
        // a value that may still open under the right key.
        QCOMPARE(storedRows(t.db().connection()).value("smtpPassword"), foreign);

        // Saving other settings keeps it; a newly typed password replaces it.
        m.settings().receiptFooter = QStringLiteral("Karibu tena");
        QVERIFY(m.save());
        QCOMPARE(storedRows(t.db().connection()).value("smtpPassword"), foreign);
        m.settings().smtpPassword = QStringLiteral("n3w pass");
        QVERIFY(m.save());
        QVERIFY(storedRows(t.db().connection()).value("smtpPassword") != foreign);
        QCOMPARE(SettingsManager(t.db().connection()).settings().smtpPassword, QStringLiteral("n3w pass"));
    }

    void failedWriteChangesNothing()
    {
        TestDatabase t;
        SettingsManager m(t.db().connection());
        m.settings() = changedRecord();
        QVERIFY(m.save());
        const QMap<QString, QString> before = storedRows(t.db().connection());

        blockWritesOf(t.db().connection(), QStringLiteral("taxLabel"));
        // businessName stands before taxLabel in the record and smtpFromEmail after it, so the row
        // comparison would catch a save that kept its writes on either side of the blocked one.
        m.settings().businessName = QStringLiteral("Renamed");
        m.settings().smtpFromEmail = QStringLiteral("new@example.com");
        QSignalSpy changed(&m, &SettingsManager::settingsChanged);
        QVERIFY(!m.save());
        QCOMPARE(changed.count(), 0);
        QVERIFY(m.getLastError().contains(QStringLiteral("taxLabel")));
        // RAISE(ABORT) undoes just the failing statement, so unchanged rows mean that save also
        // takes back whatever it wrote before that statement.
        QCOMPARE(storedRows(t.db().connection()), before);
        QCOMPARE(m.settings().businessName, QStringLiteral("Renamed")); // the record keeps the edit
    }

    void failedProtectionKeepsTheStoredPassword()
    {
        TestDatabase t;
        SettingsManager m(t.db().connection());
        m.settings().smtpPassword = QStringLiteral("first");
        // Protecting this first password creates the key file that the permission change below
        // works on, and leaves a stored value that must survive.
        QVERIFY(m.save());
        const QMap<QString, QString> before = storedRows(t.db().connection());

        QFile::setPermissions(DataProtection::keyFilePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        m.settings().smtpPassword = QStringLiteral("second");
        m.settings().businessName = QStringLiteral("Renamed");
        QSignalSpy changed(&m, &SettingsManager::settingsChanged);
        QVERIFY(!m.save());
        QCOMPARE(changed.count(), 0);
        QVERIFY(m.getLastError().contains(QStringLiteral("could not be protected")));
        const QMap<QString, QString> after = storedRows(t.db().connection());
        // businessName needs no key to be written, yet it is held back too: a save stores the full
        // record or none of it.
        QCOMPARE(after, before);
        for (const QString& value : after)
            QVERIFY(!value.contains(QStringLiteral("second")));
    }

    // applyTax adds to a net amount, 100 + 100 × 0.16 = 116, while extractTax finds the part
    // already inside a gross one, 116 − 116 / 1.16 = 16; taking 16 per cent of 116 would give
    // 18.56. With tax off the rate is ignored, so 100 stays 100 and nothing is extracted.
    void taxHelpers_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("tax");       // of 100
        QTest::addColumn<double>("withTax");   // 100 plus tax
        QTest::addColumn<double>("extracted"); // tax inside 116
        QTest::newRow("on") << true << 0.16 << 16.0 << 116.0 << 16.0;
        QTest::newRow("off") << false << 0.16 << 0.0 << 100.0 << 0.0;
        QTest::newRow("on, zero rate") << true << 0.0 << 0.0 << 100.0 << 0.0;
    }

    void taxHelpers()
    {
        QFETCH(bool, enabled);
        QFETCH(double, rate);
        QFETCH(double, tax);
        QFETCH(double, withTax);
        QFETCH(double, extracted);
        TestDatabase t;
        SettingsManager m(t.db().connection());
        m.settings().taxEnabled = enabled;
        m.settings().taxRate = rate;
        QCOMPARE(m.taxAmount(100.0), tax);
        QCOMPARE(m.applyTax(100.0), withTax);
        QCOMPARE(m.extractTax(116.0), extracted);
    }

    void damagedTillSettingsFileIsKeptAsideAndToldOnce_data()
    {
        QTest::addColumn<QByteArray>("badLine");
        QTest::newRow("a line without a value") << QByteArray("this line lost its equals sign");
        QTest::newRow("a section that is never closed") << QByteArray("[terminal");
    }

    // A settings file with one damaged line: a copy of it stays beside it
    // byte for byte, the till goes on with what could be read (written back
    // whole), and the owner is told once.
    void damagedTillSettingsFileIsKeptAsideAndToldOnce()
    {
        QFETCH(QByteArray, badLine);
        TestEnv::clearSettings();
        const QString file = QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS")).fileName();
        const QString folder = QFileInfo(file).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        // Copies left by an earlier data row or run would spoil the count of exactly one further
        // down.
        for (const QString& old : QDir(folder).entryList({QFileInfo(file).fileName() + QStringLiteral(".damaged-*")}))
            QFile::remove(folder + QLatin1Char('/') + old);
        const QByteArray damaged = "[General]\nui/language=fr\n" + badLine + "\n[terminal]\nenabled=true\n"
                                   "hubHost=192.168.1.10\n[theme]\nname=dark\n";
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(damaged);
        }
        // What a store reads of the damaged text, parsed from a copy of its own.
        QMap<QString, QVariant> readable;
        {
            // Parsing happens on a copy, so no QSettings has read the damaged text at its real
            // path before keepDamagedTillSettings runs. What survives depends on the kind of
            // damage, so the expected keys are gathered here rather than written out.
            const QString probe = TestEnv::newFolder(QStringLiteral("probe")) + QStringLiteral("/damaged.conf");
            QVERIFY(QFile::copy(file, probe));
            QSettings before(probe, QSettings::IniFormat);
            for (const QString& key : before.allKeys())
                readable.insert(key, before.value(key));
            QCOMPARE(before.status(), QSettings::FormatError);
        }

        const QString notice = SettingsManager::keepDamagedTillSettings();
        QVERIFY2(notice.contains(QStringLiteral("had a damaged line")), qPrintable(notice));
        const QStringList kept = QDir(folder).entryList({QFileInfo(file).fileName() + QStringLiteral(".damaged-*")});
        QCOMPARE(kept.size(), 1);
        QFile copy(folder + QLatin1Char('/') + kept.first());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), damaged);
        QVERIFY2(notice.contains(QDir::toNativeSeparators(copy.fileName())), qPrintable(notice));

        QSettings after(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
        QFile rewritten(file);
        QVERIFY(rewritten.open(QIODevice::ReadOnly));
        // Whole lines are compared, so a proper [terminal] line is not mistaken for the unclosed
        // one.
        QVERIFY(!rewritten.readAll().split('\n').contains(badLine));
        for (auto it = readable.constBegin(); it != readable.constEnd(); ++it)
            QCOMPARE(after.value(it.key()), it.value());
        QCOMPARE(after.value(QStringLiteral("ui/language")).toString(), QStringLiteral("fr"));
        // The rewritten file is whole, so a second call has nothing to tell and adds no further
        // copy.
        QVERIFY(SettingsManager::keepDamagedTillSettings().isEmpty());
        QCOMPARE(QDir(folder).entryList({QFileInfo(file).fileName() + QStringLiteral(".damaged-*")}), kept);
    }

    // A damaged settings file the user made read-only is left as it is, mode
    // and bytes, with no copy beside it, however often the till starts.
    void aReadOnlyDamagedSettingsFileIsLeftAsItIs()
    {
        TestEnv::clearSettings();
        const QString file = QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS")).fileName();
        const QString folder = QFileInfo(file).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        const QStringList keptFilter{QFileInfo(file).fileName() + QStringLiteral(".damaged-*")};
        for (const QString& old : QDir(folder).entryList(keptFilter))
            QFile::remove(folder + QLatin1Char('/') + old);
        const QByteArray damaged = "[General]\nui/language=fr\nno equals sign\n[theme]\nname=dark\n";
        QFile::remove(file);
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(damaged);
        }
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(file, readOnly));

        // Two rounds stand for two starts of the till. Unlike the repaired file in the test above,
        // this one stays damaged, so the notice comes each time.
        for (int start = 0; start < 2; ++start) {
            const QString notice = SettingsManager::keepDamagedTillSettings();
            QVERIFY2(notice.contains(QStringLiteral("read-only")), qPrintable(notice));
            QVERIFY(QDir(folder).entryList(keptFilter).isEmpty());
            // permissions() also reports what the current user may do; those three user flags are
            // masked out because readOnly holds just owner, group and other bits.
            QCOMPARE(QFileInfo(file).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), readOnly);
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), damaged);
        }
        // Write access is given back so the file can be deleted even where the platform refuses to
        // delete read-only files, and so no such file is left for a later test.
        QVERIFY(QFile::setPermissions(file, readOnly | QFile::WriteOwner));
        QFile::remove(file);
    }
};

QUORVANE_TEST_MAIN(TestSettingsManager)
#include "tst_settingsmanager.moc"
