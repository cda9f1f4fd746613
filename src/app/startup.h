#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class BarcodeReader;
class Database;
class QApplication;
class QTranslator;
class RecoveryCodeStore;

// The program's start-up after the application object exists: language,
// look, recovery code, database, daily backup and the login loop.
namespace Startup {

// Makes `reader` take no code at all, for the windows shown while the till
// is not open yet (sign-in, the first-start questions): a code scanned
// there acts on nothing, its field gets its text back and its Return
// presses nothing. Installed only for a keyboard-wedge scanner; a serial
// one types no keys. The reader stops when it is destroyed.
void ignoreEveryScan(BarcodeReader& reader);

// Whether the shop set its scanner up on a serial port (the till's settings
// store, "barcode/inputMode"); otherwise it types as a keyboard.
bool scannerOnSerialPort();

// The display language of this run: the stored choice, replaced for this
// run by the value after "--ui-lang".
QString displayLanguage(const QStringList& arguments);

// What the command line asks for, both "--option value" and
// "--option=value" read by one parser. An unknown option or a missing value
// is an error that ends the program with the usage text.
struct CommandLine
{
    QString error; // empty when every argument was understood
    bool help = false;
    bool helpAll = false;
    bool version = false;
    std::optional<QString> uiLanguage;   // --ui-lang CODE
    std::optional<QString> uiSnapshots;  // --ui-snapshots FOLDER
    std::optional<QString> storeShots;   // --store-screenshots FOLDER
    std::optional<QString> instance;     // --instance NAME
    QString helpText;
    QString versionText;
};
CommandLine parseCommandLine(const QStringList& arguments);

// The arguments without the options Qt's application object takes for
// itself (-platform NAME, -style=NAME, -reverse ...), in one or two dashes:
// the command line as the program reads it once that object exists.
QStringList withoutQtOptions(const QStringList& arguments);

// For --help, --help-all or --version: prints the text to standard output
// and gives the exit code (0); for an error, the error and the usage text to
// standard error (2); nothing otherwise, and the till starts.
std::optional<int> answerInfoOptions(const CommandLine& commandLine);

// Installs the translation of the language when it is one the program
// carries and is not "en". Returns whether a translation was installed;
// otherwise the program runs untranslated.
bool installTranslation(QApplication& app, QTranslator& translator, const QString& language);

// Window icon, the two carried fonts and the till's stored theme.
void prepareLook(QApplication& app);

// Tells the owner, once, that the till's settings file was damaged and
// what became of it.
void showDamagedSettingsNotice(const QString& notice);

// Makes the owner recovery code on a till's first start and shows it that
// once, then opens the database ("Database Error" and false when it
// cannot) and makes the daily backup.
bool openDatabase(Database& database, RecoveryCodeStore& recovery);

// Copies a new daily backup to the vendor service when the shop switched
// the off-site copy on; a failure is only written to the debug channel.
void uploadBackupOffSite(const QString& path);

// Sign-in cycles, the forced password change and the till window, until
// the program ends; returns the exit code.
int runLoginLoop(Database& database);

// The whole start-up over the given arguments; returns the exit code.
int run(QApplication& app, const QStringList& arguments);

} // namespace Startup
