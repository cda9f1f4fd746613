/*
 * Takes the till from an existing application object to its exit code. run() deals with the
 * settings file, language and look, opens the database and hands it to runLoginLoop, which
 * alternates sign-in cycles with the main window until the user quits or a cycle ends without a
 * sign-in. The command-line helpers are separate from that path: they turn argument lists into
 * plain data or an exit code and leave ending the program to their caller. A failed backup or
 * upload is reported but does not stop the start, while a database that cannot be opened does.
 */
#include "app/startup.h"

#include "access/changepassworddialog.h"
#include "access/logindialog.h"
#include "access/recoverycodenotice.h"
#include "access/recoverycodestore.h"
#include "access/usermanager.h"
#include "app/appstyle.h"
#include "app/colorscheme.h"
#include "app/mainwindow.h"
#include "app/plainmessage.h"
#include "app/wheelguard.h"
#include "app/uilanguage.h"
#include "data/backupfailurenotice.h"
#include "data/dailybackup.h"
#include "data/database.h"
#include "selling/barcodereader.h"
#include "network/cloudbackupclient.h"
#include "preferences/uisnapshots.h"
#include "access/settingsmanager.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>

#include <cstdio>
#include <QDebug>
#include <QIcon>
#include <QMessageBox>
#include <QSettings>
#include <QTranslator>

#include <memory>

namespace {

// Remaining tries shown after a failed sign-in; the cycle ends at 0.
constexpr int kExtraSignInTries = 2;
constexpr int kBackupsKept = 10;

// How a cycle ended, which runLoginLoop turns into its next step: Accepted means a user is signed
// in with any forced password change done, Cancelled ends the program with 0 and Exhausted ends it
// with 1.
enum class SignIn { Accepted, Cancelled, Exhausted };

// One sign-in cycle with three tries.
SignIn runSignInCycle()
{
    // A code scanned into the sign-in windows tries no sign-in.
    BarcodeReader scans;
    // One reader spans the whole cycle, so the retries, the message boxes and the forced password
    // change are covered as well as the first window.
    Startup::ignoreEveryScan(scans);
    // Counts the tries left after the current one. The first failure shows 2, the second shows 1,
    // and the third finds 0 and ends the cycle, so a start value of 2 gives three tries.
    int remaining = kExtraSignInTries;
    QString lastName;
    for (;;) {
        // Each try gets a new dialog. It has to live until the end of the pass, because its
        // password is read again for the forced change after the login.
        LoginDialog dialog;
        // A retry keeps the name tried, selected: typing it again replaces it.
        if (!lastName.isEmpty())
            dialog.setUsername(lastName);
        if (dialog.exec() != QDialog::Accepted)
            return SignIn::Cancelled;
        if (UserManager::instance()->login(dialog.getUsername(), dialog.getPassword())) {
            // The forced change needs the password just typed.
            if (!UserManager::instance()->getCurrentUser().mustChangePassword)
                return SignIn::Accepted;
            ChangePasswordDialog change(ChangePasswordDialog::Forced);
            change.setKnownCurrentPassword(dialog.getPassword());
            // The same window runs again after a failed update, so the error appears in it.
            // Closing it without accepting leaves the loop.
            while (change.exec() == QDialog::Accepted) {
                if (UserManager::instance()->changeOwnPassword(dialog.getPassword(), change.newPassword()))
                    return SignIn::Accepted;
                change.showError(QStringLiteral("Failed to update the password. Please try again."));
            }
            // The login above has already taken effect, so giving up the forced change has to undo
            // it; otherwise the user would stay signed in with the old password.
            UserManager::instance()->logout();
            return SignIn::Cancelled;
        }
        lastName = dialog.getUsername();
        if (remaining == 0) {
            QMessageBox::critical(nullptr, QStringLiteral("Login Failed"),
                                  QStringLiteral("Maximum login attempts exceeded.\nApplication will now close."));
            return SignIn::Exhausted;
        }
        QMessageBox::warning(nullptr, QStringLiteral("Login Failed"),
                             QStringLiteral("Invalid username or password.\nRemaining attempts: %1").arg(remaining));
        --remaining;
    }
}

} // namespace

namespace Startup {

void ignoreEveryScan(BarcodeReader& reader)
{
    reader.setSuffix(QStringLiteral("\r"));
    // The scope answers false whatever object it is asked about, so no window counts as a place to
    // scan into.
    reader.setScanScope([](QObject*) { return false; });
    if (!scannerOnSerialPort())
        qApp->installEventFilter(&reader);
}

bool scannerOnSerialPort()
{
    // The store is opened on each call, so a changed setting is seen the next time. A key that was
    // never written does not equal "serial", and the scanner then counts as a keyboard.
    const QSettings store(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
    return store.value(QStringLiteral("barcode/inputMode")).toString() == QLatin1String("serial");
}

QString displayLanguage(const QStringList& arguments)
{
    // Parse errors are dropped here, since uiLanguage is the one field used. The stored choice is
    // loaded even when the option is given, because value_or evaluates its argument first.
    return parseCommandLine(arguments).uiLanguage.value_or(UiLanguage::load());
}

// Uses parse() rather than process(), which would print and exit by itself. Errors and help
// requests come back as fields, and answerInfoOptions decides what to print.
CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("QuorvanePOS: point of sale and back office for one till."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption uiLang(QStringLiteral("ui-lang"),
                                    QStringLiteral("Display language for this run (for example fr)."),
                                    QStringLiteral("code"));
    const QCommandLineOption snapshots(QStringLiteral("ui-snapshots"),
                                       QStringLiteral("Render every screen to image files in the folder and exit."),
                                       QStringLiteral("folder"));
    const QCommandLineOption storeShots(QStringLiteral("store-screenshots"),
                                        QStringLiteral("Render the store screenshots into the folder and exit."),
                                        QStringLiteral("folder"));
    const QCommandLineOption instance(QStringLiteral("instance"),
                                      QStringLiteral("Run a second till on this machine with its own data."),
                                      QStringLiteral("name"));
    parser.addOptions({uiLang, snapshots, storeShots, instance});
    // Qt's own options (-platform, -style ...) are taken out of the
    // arguments by the application object before they get here.
    CommandLine line;
    // A failed parse does not return early: the fields below are still filled, and the usage text
    // is needed to print along with the error.
    if (!parser.parse(arguments))
        line.error = parser.errorText();
    line.help = parser.isSet(help);
    // addHelpOption registers "help-all" too but returns just the plain help option, so this one
    // is looked up by name.
    line.helpAll = parser.isSet(QStringLiteral("help-all"));
    line.version = parser.isSet(version);
    // An option that ends the line has no value: it is not given.
    auto valueOf = [&parser, &arguments](const QCommandLineOption& option) -> std::optional<QString> {
        // With the arguments "till --ui-lang" the parser still counts the option as set, and the
        // comparison with the last argument turns that into no value. "--ui-lang=" does not match
        // the comparison and gives an empty string instead.
        if (!parser.isSet(option) || arguments.last() == QStringLiteral("--") + option.names().constFirst())
            return std::nullopt;
        // When an option is repeated, value() gives the last one.
        return parser.value(option);
    };
    line.uiLanguage = valueOf(uiLang);
    line.uiSnapshots = valueOf(snapshots);
    line.storeShots = valueOf(storeShots);
    line.instance = valueOf(instance);
    line.helpText = parser.helpText();
    // Before the application object exists the parser does not know the
    // program's name.
    if (!QCoreApplication::instance() && !arguments.isEmpty())
        line.helpText.replace(QLatin1String("<executable_name>"), arguments.constFirst());
    // Read at the time of the call, so a name or version set on the application later does not
    // show here.
    line.versionText = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
    return line;
}

// Walks the list once and copies what it does not recognise. "till -style fusion --ui-lang fr"
// becomes "till --ui-lang fr": "-style" skips itself and "fusion", and the rest is kept in order.
QStringList withoutQtOptions(const QStringList& arguments)
{
    static const QStringList withValue{
        QStringLiteral("platform"),   QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),     QStringLiteral("qwindowgeometry"),    QStringLiteral("geometry"),
        QStringLiteral("qwindowtitle"), QStringLiteral("title"),            QStringLiteral("qwindowicon"),
        QStringLiteral("icon"),       QStringLiteral("session"),            QStringLiteral("style"),
        QStringLiteral("stylesheet"), QStringLiteral("display"),            QStringLiteral("name")};
    static const QStringList flags{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                   QStringLiteral("testability"), QStringLiteral("nograb"), QStringLiteral("dograb"),
                                   QStringLiteral("sync")};
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // Everything from a bare "--" on is positional by convention, so it is copied whole, the
        // "--" included, even where it looks like a Qt option.
        if (arg == QLatin1String("--")) {
            out << arguments.mid(i);
            break;
        }
        // The first entry is the program's own name and is kept even if it starts with a dash.
        if (i == 0 || !arg.startsWith(u'-')) {
            out << arg;
            continue;
        }
        const QString bare = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        const QString name = bare.section(u'=', 0, 0);
        // Covers the joined form: "-style=fusion" has the name "style" and goes as one argument,
        // with no following value to skip.
        const bool valueJoined = bare.contains(u'=') && withValue.contains(name);
        if (flags.contains(bare) || name == QLatin1String("qmljsdebugger") || valueJoined)
            continue;
        // The extra step skips the value. An option that needs a value but ends the line has
        // nothing to skip and falls through to be kept.
        if (withValue.contains(bare) && i + 1 < arguments.size()) {
            ++i;
            continue;
        }
        out << arg;
    }
    return out;
}

std::optional<int> answerInfoOptions(const CommandLine& commandLine)
{
    // An error wins over a help or version request on the same line, so a mistyped option next to
    // "--help" still gives 2.
    if (!commandLine.error.isEmpty()) {
        const QString text = commandLine.error + QStringLiteral("\n\n") + commandLine.helpText;
        std::fputs(text.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        return 2;
    }
    if (!commandLine.help && !commandLine.helpAll && !commandLine.version)
        return std::nullopt;
    // Help replaces the version text when both are asked for.
    QString text = commandLine.versionText + QLatin1Char('\n');
    if (commandLine.help || commandLine.helpAll)
        text = commandLine.helpText;
    if (commandLine.helpAll)
        text += QStringLiteral("\nQt options (read before the ones above):\n"
                               "  -platform <name>          Window system plugin (xcb, wayland, offscreen ...).\n"
                               "  -style <style>            Widget style.\n"
                               "  -qwindowgeometry <geom>   Size and place of the first window.\n"
                               "  -reverse                  Right-to-left layout.\n");
    std::fputs(text.toLocal8Bit().constData(), stdout);
    // Flushed here so the text is out before the caller acts on the exit code.
    std::fflush(stdout);
    return 0;
}

bool installTranslation(QApplication& app, QTranslator& translator, const QString& language)
{
    // Only an exact carried code names a file: anything else (another
    // code, a path, a locale the loader would shorten to a carried one)
    // runs untranslated.
    if (language == QLatin1String("en") || !UiLanguage::isCarried(language))
        return false;
    if (!translator.load(UiLanguage::translationResource(language)))
        return false;
    // The application keeps a pointer and does not take ownership, so the translator has to
    // outlive the windows that use it.
    return app.installTranslator(&translator);
}

void prepareLook(QApplication& app)
{
    app.setWindowIcon(QIcon(QStringLiteral(":/app.png")));
    WheelGuard::install(&app);
    registerAppFonts();
    applyAppTheme(ThemeManager::instance()->theme());
}

void uploadBackupOffSite(const QString& path)
{
    if (!SettingsManager(QSqlDatabase::database()).settings().cloudBackupEnabled)
        return;
    // Runs on in the background while the sign-in window is up.
    auto* client = new CloudBackupClient(qApp);
    // The client is a child of qApp, so it is still there to report after this function has
    // returned.
    QObject::connect(client, &CloudBackupClient::uploadFinished, qApp, [](bool ok, const QString& error) {
        if (!ok)
            qDebug() << "Cloud backup skipped/failed:" << error;
    });
    client->uploadNow(path);
}

void showDamagedSettingsNotice(const QString& notice)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Settings File Damaged"), notice, QMessageBox::Ok);
    // The notice is shown literally; with automatic detection, text that resembles markup would be
    // rendered as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool openDatabase(Database& database, RecoveryCodeStore& recovery)
{
    // The code is made and shown before the database is opened, so the owner sees it even when
    // opening then fails.
    recovery.ensureRecoveryCode();
    showNewRecoveryCode(recovery);

    if (!database.initialize(true)) {
        plainMessage(nullptr, QMessageBox::Critical, QStringLiteral("Database Error"),
                     QStringLiteral("Failed to initialize database: %1").arg(database.getLastError()));
        return false;
    }

    // The copy and its check run beside the sign-in window; the off-site
    // copy starts once the check has passed, in the one program copy that
    // claimed the day's backup.
    QString why;
    // Two separate reports: the return value and `why` tell whether the backup got started, and
    // the callback tells how it ended. The callback captures nothing, as it can run after this
    // function's locals are gone.
    const bool copied = startDailyBackup(
        database, kBackupsKept, qApp,
        [](bool ok, const QString& path, const QString& error) {
            if (!ok) {
                qDebug() << "[Startup] Daily backup skipped:" << error;
                BackupFailureNotice::instance()->report(error);
                return;
            }
            uploadBackupOffSite(path);
        },
        nullptr, &why);
    if (!copied) {
        qDebug() << "[Startup] Daily backup skipped:" << why;
        BackupFailureNotice::instance()->report(why);
    }
    // A backup that did not start has been reported above and does not keep the till closed.
    return true;
}

int runLoginLoop(Database& database)
{
    for (;;) {
        switch (runSignInCycle()) {
        case SignIn::Cancelled:
            return 0;
        case SignIn::Exhausted:
            return 1;
        // Leaves the switch, not the loop: the code below opens the till window.
        case SignIn::Accepted:
            break;
        }

        // Declared before the window so that it outlives the connection, whose lambda writes to it
        // by reference.
        bool logoutRequested = false;
        auto window = std::make_unique<MainWindow>(database);
        // The user is already signed in at this point, so a window that cannot be used has to end
        // that sign-in before the program stops.
        if (!window->isReady()) {
            UserManager::instance()->logout();
            return 1;
        }
        QObject::connect(window.get(), &MainWindow::logoutRequested, window.get(),
                         [&logoutRequested] { logoutRequested = true; });
        window->show();
        const int code = QApplication::exec();
        // The window is destroyed before the logout below or the next sign-in cycle, so no old
        // till window stands behind the sign-in dialog.
        window.reset();

        // Without a logout request the event loop ended because the program is closing, and its
        // code is passed on. With one, the loop starts a new cycle with three new tries.
        if (!logoutRequested) {
            UserManager::instance()->logout();
            return code;
        }
    }
}

int run(QApplication& app, const QStringList& arguments)
{
    // Before anything reads the till's settings file or writes it again.
    const QString damagedSettings = SettingsManager::keepDamagedTillSettings();
    // Lives until run() returns, and so through each window opened below.
    QTranslator translator;
    installTranslation(app, translator, displayLanguage(arguments));
    prepareLook(app);
    if (!damagedSettings.isEmpty())
        showDamagedSettingsNotice(damagedSettings);
    // The screenshot mode works on a demo shop of its own and ends there.
    if (const auto snapshots = uiSnapshotRequest(arguments))
        return runUiSnapshots(snapshots->folder, snapshots->storeScreenshots);

    // Created after the screenshot branch, so that mode never opens this database. Each main
    // window gets a reference to it, so it has to outlive the login loop.
    Database database;
    if (!openDatabase(database, *RecoveryCodeStore::instance()))
        return 1;
    return runLoginLoop(database);
}

} // namespace Startup
