/*
 * Drives the till's start, from opening the database to the end of the sign-in loop, and checks
 * exit codes, dialogs, log rows and files on disk. A case queues its answers in a TillScript,
 * calls a Startup function that blocks in modal dialogs until they are answered, then reads what
 * the script saw. Some cases call openDatabase and runLoginLoop themselves, others go through
 * Startup::run, and one starts the built program as a child process. The signed-in user, the
 * settings and the data folder outlive a single call, so init and cleanup reset them around the
 * cases. Cancelling or closing gives 0, failed sign-ins or an unopenable database 1, a command
 * line that is not understood 2.
 */
#include "access/recoverycodestore.h"
#include "access/usermanager.h"
#include "app/startup.h"
#include "app/uilanguage.h"
#include "data/backupfailurenotice.h"
#include "data/database.h"
#include "data/workclaim.h"
#include "selling/cartservice.h"
#include "support/busyworkers.h"
#include "support/testenv.h"
#include "support/testsql.h"
#include "tillscript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Several SQL statements below spell 'admin' out, so a change here has to be made there too.
const QString kAdmin = QStringLiteral("admin");
const QString kNewPassword = QStringLiteral("Counter-2024-pass");

// Converts the single value a query returns, so it also serves to read a flag such as
// must_change_password.
int countRows(const QString& sql)
{
    return TestSql::scalar(sql).toInt();
}

// Joins title and text with " / ", so that one string comparison covers both parts of a box and a
// list comparison covers their order as well.
QStringList texts(const QList<ModalScript::Seen>& seen)
{
    QStringList out;
    for (const ModalScript::Seen& s : seen)
        out << s.title + QStringLiteral(" / ") + s.text;
    return out;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private:
    // Opens the database of a new till, answering the first-start recovery box.
    void openFreshTill(Database& db)
    {
        // Local to the helper: callers that need the recovery code itself must open the database
        // with a store of their own.
        RecoveryCodeStore store;
        TillScript script;
        // Queued before the call, because openDatabase does not return until the recovery box has
        // been answered.
        script.answerMessage(QMessageBox::Ok);
        QVERIFY(Startup::openDatabase(db, store));
        QVERIFY(script.allDone());
    }

    // The seeded administrator, without the first-login password change.
    void skipForcedChange()
    {
        // Needs the seeded users table, so call it after openFreshTill and before the sign-in
        // loop. Without it a sign-in with the starting password leads to the password change
        // dialog instead of the till window.
        TestSql::exec(QStringLiteral("UPDATE users SET must_change_password = 0 WHERE username = 'admin'"));
    }

private slots:
    // Qt Test runs this before each data row too, so the rows of displayLanguage do not see one
    // another's stored language or database.
    void init()
    {
        // Each case is a new machine: its own data folder and settings.
        qputenv("XDG_DATA_HOME", TestEnv::newFolder(QStringLiteral("data")).toLocal8Bit());
        // QSettings does not follow XDG_DATA_HOME, so the new data folder alone would leave a
        // language stored by an earlier case in force.
        TestEnv::clearSettings();
    }

    // The user manager is one object for the whole process. A case that ends signed in, as the
    // forced change case does with its last login, would otherwise pass its user on to the next.
    void cleanup() { UserManager::instance()->logout(); }

    void firstStartShowsRecoveryCodeOnceAndSeeds()
    {
        {
            // The inner scope destroys the first Database and its script before the same till is
            // opened a second time below.
            Database db;
            RecoveryCodeStore store;
            TillScript script;
            script.answerMessage(QMessageBox::Ok);
            // Cancelling the sign-in is what ends runLoginLoop with 0 here; no user was signed in
            // by then.
            script.cancelSignIn();
            QVERIFY(Startup::openDatabase(db, store));
            QCOMPARE(Startup::runLoginLoop(db), 0);

            QVERIFY(script.allDone());
            QCOMPARE(script.unexpectedCount(), 0);
            // The recovery box comes first in the list because openDatabase raises it before the
            // loop shows a sign-in.
            QCOMPARE(script.seen.first().title, QStringLiteral("Save Your Recovery Code"));
            QCOMPARE(script.seen.first().icon, QMessageBox::Warning);
            QVERIFY(!store.recoveryCode().isEmpty());
            // Compares with the code held by the store, so the box must show the very code that
            // was generated, not just some text.
            QVERIFY(script.seen.first().informative.contains(store.recoveryCode()));
            QVERIFY(countRows(QStringLiteral("SELECT COUNT(*) FROM products")) > 0);
            QVERIFY(!UserManager::instance()->isLoggedIn());
        }
        // The copy is made in the background and may still be unfinished when the loop returns,
        // hence the polling with a limit of 60 seconds. It has to be in place before the second
        // start, which is expected to find it and make no other.
        const QString backups =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/backups");
        // The copy's check runs beside the sign-in; it is placed once it passed.
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir(backups).entryList({QStringLiteral("pos_database_*.db")}, QDir::Files).size(), 1, 60000);

        // The next start of the same till: no code box, and no second copy today.
        Database db;
        // A new store object, so nothing held in memory from the first start can be the reason why
        // the code box stays away.
        RecoveryCodeStore nextStart;
        TillScript script;
        // No message answer is queued this time: a recovery box would show up in the unexpected
        // count, and seen must hold the sign-in alone.
        script.cancelSignIn();
        QVERIFY(Startup::openDatabase(db, nextStart));
        QCOMPARE(Startup::runLoginLoop(db), 0);
        QCOMPARE(script.unexpectedCount(), 0);
        QCOMPARE(script.seen.size(), 1);
        QCOMPARE(QDir(backups).entryList({QStringLiteral("pos_database_*.db")}, QDir::Files).size(), 1);
    }

    // The start goes on to the sign-in while the day's copy waits for a
    // worker (every worker is kept busy here); once one is free the copy is
    // made, checked and kept.
    void startUpDoesNotWaitForTheDaysBackup()
    {
        // Must come before openFreshTill: the workers have to be occupied by the time the start
        // hands over its backup. That openFreshTill returns at all while they are held shows the
        // start does not wait for the copy.
        BusyWorkers workers;
        Database db;
        openFreshTill(db);
        const QDir backups(db.backupDirectory());
        // Looks for files of any name, so a half-written copy would fail here as well as a
        // finished one.
        QVERIFY(backups.entryList(QDir::Files).isEmpty());

        // From here the queued backup can run; the checks below poll because it finishes at its
        // own pace.
        workers.release();
        QTRY_COMPARE_WITH_TIMEOUT(backups.entryList({QStringLiteral("pos_database_*.db")}, QDir::Files).size(), 1,
                                  60000);
        const QString copy = backups.absoluteFilePath(backups.entryList({QStringLiteral("pos_database_*.db")}).first());
        QVERIFY(db.verifyBackup(copy));
        // Polled too, since the finished copy can be visible a moment before the last working file
        // is gone.
        QTRY_VERIFY(backups.entryList({QStringLiteral("*.partial")}, QDir::Files).isEmpty());
    }

    void threeFailedSignInsEndWithOne()
    {
        Database db;
        openFreshTill(db);
        TillScript script;
        // A failed try takes two answers, the sign-in and then the box that reports it, so they
        // are queued in pairs: three tries make six steps.
        for (int i = 0; i < 3; ++i) {
            script.signIn(kAdmin, QStringLiteral("wrong-%1").arg(i));
            script.answerMessage(QMessageBox::Ok);
        }
        QCOMPARE(Startup::runLoginLoop(db), 1);

        QVERIFY(script.allDone());
        QCOMPARE(script.strayDialogs(), 0);
        // The script records sign-in dialogs and message boxes in one list. Keeping the message
        // boxes alone makes index 0 to 2 match the first to third failed try.
        const QList<ModalScript::Seen> boxes = [&] {
            QList<ModalScript::Seen> out;
            for (const ModalScript::Seen& s : script.seen)
                if (s.kind == QLatin1String("message"))
                    out << s;
            return out;
        }();
        // The first failure leaves 2 tries, the second 1. The third reports no "Remaining
        // attempts: 0" but the closing text, with the critical icon instead of the warning one.
        QCOMPARE(texts(boxes),
                 QStringList({QStringLiteral("Login Failed / Invalid username or password.\nRemaining attempts: 2"),
                              QStringLiteral("Login Failed / Invalid username or password.\nRemaining attempts: 1"),
                              QStringLiteral("Login Failed / Maximum login attempts exceeded.\nApplication will "
                                             "now close.")}));
        QCOMPARE(boxes.at(0).icon, QMessageBox::Warning);
        QCOMPARE(boxes.at(2).icon, QMessageBox::Critical);
        QCOMPARE(script.windowsShown(), 0);
        QVERIFY(!UserManager::instance()->isLoggedIn());
    }

    // Backing out of the forced change counts as a cancelled start, not a failure: the result is
    // 0, as for a cancelled sign-in.
    void cancelledForcedChangeSignsOutWithZero()
    {
        Database db;
        openFreshTill(db);
        TillScript script;
        script.signIn(kAdmin, Database::startingAdminPassword());
        script.cancelPasswordChange();
        QCOMPARE(Startup::runLoginLoop(db), 0);

        QVERIFY(script.allDone());
        // Entry 0 is the sign-in dialog, entry 1 the password change it led to.
        QCOMPARE(script.seen.at(1).title, QStringLiteral("Password Change Required"));
        QCOMPARE(script.windowsShown(), 0);
        QVERIFY(!UserManager::instance()->isLoggedIn());
        // The password was accepted before the change was cancelled, so a user was signed in and
        // exactly one logout has to be logged.
        QCOMPARE(countRows(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = 'Logout'")), 1);
        // The flag must survive the cancel, otherwise the next sign-in would let the starting
        // password through without a change.
        QCOMPARE(countRows(QStringLiteral("SELECT must_change_password FROM users WHERE username = 'admin'")), 1);
    }

    // A code scanned into the sign-in window (the name field, the password
    // typed already) signs nobody in and uses up no try: the field gets its
    // text back and its Return presses nothing.
    void scanIntoTheSignInWindowTriesNoSignIn()
    {
        Database db;
        openFreshTill(db);
        skipForcedChange();
        TillScript script;
        // A start value that differs from the expected empty text, so the comparison fails if the
        // dialog handler never ran.
        QString nameAfterScan = QStringLiteral("<not scanned>");
        bool openAfterScan = false;
        script.handleDialog<LoginDialog>([&](LoginDialog* d) {
            QList<QLineEdit*> edits = d->findChildren<QLineEdit*>();
            // Tells the two fields apart by echo mode instead of by child order: Normal sorts
            // before Password, so edits.at(0) is the name and edits.at(1) the password.
            std::sort(edits.begin(), edits.end(),
                      [](QLineEdit* a, QLineEdit* b) { return a->echoMode() < b->echoMode(); });
            // With the password filled in, a Return that reached the sign-in button would make a
            // real attempt with the name "W1L" and leave a failure behind.
            edits.at(1)->setText(Database::startingAdminPassword());
            edits.at(0)->setFocus();
            // Keys without a pause between them, closed by Return, are how a scanner types.
            QTest::keyClicks(edits.at(0), QStringLiteral("W1L"));
            QTest::keyClick(edits.at(0), Qt::Key_Return);
            nameAfterScan = edits.at(0)->text();
            // A QDialog's result is 0 until it is accepted, so visible together with 0 means the
            // Return neither closed nor accepted the window.
            openAfterScan = d->isVisible() && d->result() == 0;
            // The same dialog then takes a normal sign-in, which shows that the scan left it
            // usable.
            TillScript::typeSignIn(d, kAdmin, Database::startingAdminPassword());
        });
        // 3 is a value the loop does not return by itself in these cases, so getting it back
        // proves the till window opened and its exit code was passed on.
        script.onWindow([](MainWindow*) { QCoreApplication::exit(3); });
        QCOMPARE(Startup::runLoginLoop(db), 3);

        QVERIFY(script.allDone());
        QCOMPARE(nameAfterScan, QString());
        QVERIFY(openAfterScan);
        QCOMPARE(script.unexpectedCount(), 0);
        // A failed try would be in the activity log even if its message box had been missed.
        QCOMPARE(countRows(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action LIKE '%Fail%'")), 0);
    }

    void forcedChangeOpensTheTillAndTheLoopReturnsItsCode()
    {
        Database db;
        openFreshTill(db);
        TillScript script;
        script.signIn(kAdmin, Database::startingAdminPassword());
        script.changePassword(kNewPassword);
        // Recorded inside the window handler, because the loop signs the user out before it
        // returns and the state can no longer be seen afterwards.
        bool sawTill = false;
        script.onWindow([&sawTill](MainWindow* w) {
            sawTill = w->isReady() && UserManager::instance()->isLoggedIn();
            // As with 3 above, 7 stands apart from the loop's own 0 and 1.
            QCoreApplication::exit(7);
        });
        QCOMPARE(Startup::runLoginLoop(db), 7);

        QVERIFY(script.allDone());
        QVERIFY(sawTill);
        QCOMPARE(script.unexpectedCount(), 0);
        // Closing without a log out still signs the user out.
        QVERIFY(!UserManager::instance()->isLoggedIn());
        // The change cleared the flag, in contrast to the cancelled change, which leaves it at 1.
        QCOMPARE(countRows(QStringLiteral("SELECT must_change_password FROM users WHERE username = 'admin'")), 0);
        // Signing in again proves the new password was stored. It has to stay behind the
        // signed-out check above, which it would otherwise spoil.
        QVERIFY(UserManager::instance()->login(kAdmin, kNewPassword));
    }

    // One runLoginLoop call covers both cycles: sign in, fill the cart, log out, mistype once,
    // sign in again, close. The answers must be queued in just this order.
    void logoutStartsAFreshCycleWithFreshServices()
    {
        Database db;
        openFreshTill(db);
        skipForcedChange();
        const QString password = Database::startingAdminPassword();

        TillScript script;
        script.signIn(kAdmin, password);
        // -1 separates a handler that never ran from an empty cart, which is the expected result
        // of the second window.
        int firstCartLines = -1;
        script.onWindow([&firstCartLines](MainWindow* w) {
            CartItem item;
            item.productId = 1;
            item.productName = QStringLiteral("Held item");
            item.price = 500;
            // Quantity 2 of one product is still one cart line, so firstCartLines becomes 1 and
            // not 2.
            item.quantity = 2;
            w->carts()->addItem(item);
            firstCartLines = int(w->carts()->current()->items.size());
            // Asks for confirmation; the Yes queued next answers it while this handler is still
            // running.
            w->onLogout();
        });
        script.answerMessage(QMessageBox::Yes); // "Are you sure you want to logout?"
        // The new cycle has three tries again.
        script.signIn(kAdmin, QStringLiteral("typo"));
        script.answerMessage(QMessageBox::Ok);
        script.signIn(kAdmin, password);
        int secondCartLines = -1;
        script.onWindow([&secondCartLines](MainWindow* w) {
            secondCartLines = int(w->carts()->current()->items.size());
            // Closing the window, unlike logging out, ends the loop and gives the 0 checked below.
            w->close();
        });
        QCOMPARE(Startup::runLoginLoop(db), 0);

        QVERIFY(script.allDone());
        QCOMPARE(script.unexpectedCount(), 0);
        QCOMPARE(script.windowsShown(), 2);
        QCOMPARE(firstCartLines, 1);
        QCOMPARE(secondCartLines, 0);
        // One typo leaves 2 tries, so the count started at 3 in the second cycle.
        QVERIFY(texts(script.seen).contains(
            QStringLiteral("Login Failed / Invalid username or password.\nRemaining attempts: 2")));
        // The start is logged once per till window, not once per process: two cycles, two rows.
        QCOMPARE(countRows(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = 'Application "
                                          "Started'")),
                 2);
        QVERIFY(!UserManager::instance()->isLoggedIn());
    }

    void windowDatabaseFailureEndsWithOneBeforeShowing()
    {
        Database db;
        openFreshTill(db);
        skipForcedChange();
        // A folder cannot be opened as a database file, which makes the failure certain without
        // touching access rights.
        const QString unopenable = TestEnv::newFolder(QStringLiteral("not-a-file"));

        TillScript script;
        // The path is switched while the sign-in dialog is open. Done earlier, it would hit the
        // loop before any dialog; done later, the window would already have opened the good
        // database.
        script.handleDialog<LoginDialog>([&db, unopenable](LoginDialog* d) {
            // The till's database goes away between sign-in and the window.
            db.configureForTesting(unopenable);
            TillScript::typeSignIn(d, kAdmin, Database::startingAdminPassword());
        });
        script.answerMessage(QMessageBox::Ok);
        QCOMPARE(Startup::runLoginLoop(db), 1);

        QVERIFY(script.allDone());
        QCOMPARE(script.windowsShown(), 0);
        // The last thing seen must be the error box, after the sign-in and with no till window in
        // between.
        const ModalScript::Seen& box = script.seen.last();
        QCOMPARE(box.title, QStringLiteral("Database Error"));
        QVERIFY2(box.text.startsWith(QStringLiteral("Failed to initialize database: ")), qPrintable(box.text));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.format, Qt::PlainText); // the reason names files, whatever their names hold
    }

    // A day's backup that cannot run (a folder where its lock file goes) is
    // kept for the till window with the lock file's name, not only logged.
    void dailyBackupThatCannotRunIsKeptForTheWindow()
    {
        const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // The lock path is derived from the database path and the job name, so both must match
        // what the start uses, or the folder created below would block nothing.
        const QString lock = WorkClaim::lockPathFor(dataFolder + QStringLiteral("/pos_database.db"),
                                                    QStringLiteral("daily-backup"));
        QVERIFY(QDir().mkpath(lock));
        // The notice is shared by the whole process. Taking it here drops a reason left by an
        // earlier case, which could otherwise be mistaken for this one.
        BackupFailureNotice::instance()->takePending();
        Database db;
        openFreshTill(db);
        // Read without polling: the reason has to be there as soon as the database is open, since
        // the till window picks it up later.
        const QString reason = BackupFailureNotice::instance()->takePending();
        QVERIFY2(reason.contains(lock), qPrintable(reason));
        // Taking the notice also clears it, so the same failure is not told twice.
        QVERIFY(BackupFailureNotice::instance()->takePending().isEmpty());
    }

    void unopenableDatabaseEndsWithOneWithoutSignIn()
    {
        // A folder where the database file should be.
        const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // mkpath makes a folder under the database's own name and creates the data folder above it
        // on the way.
        QVERIFY(QDir().mkpath(dataFolder + QStringLiteral("/pos_database.db")));

        TillScript script;
        // The recovery box appears even though the database cannot be opened, so two boxes need an
        // answer and no sign-in is queued.
        script.answerMessage(QMessageBox::Ok); // recovery code (first start of this till)
        script.answerMessage(QMessageBox::Ok);
        // run expects the program name as the first argument, as in argv.
        QCOMPARE(Startup::run(*qApp, {QStringLiteral("quorvanepos")}), 1);

        QVERIFY(script.allDone());
        QCOMPARE(script.strayDialogs(), 0);
        const ModalScript::Seen& box = script.seen.last();
        QCOMPARE(box.title, QStringLiteral("Database Error"));
        QVERIFY2(box.text.startsWith(QStringLiteral("Failed to initialize database: ")), qPrintable(box.text));
        // The prefix alone is not enough; some reason has to follow it.
        QVERIFY(box.text.size() > QStringLiteral("Failed to initialize database: ").size());
        QCOMPARE(box.format, Qt::PlainText); // the reason names files, whatever their names hold
    }

    // A settings file with a damaged line: the start tells the owner once,
    // in plain text, where the copy was kept, and goes on to sign-in with
    // the settings it could read.
    void damagedSettingsFileIsToldOnceAtStart()
    {
        // A throwaway QSettings object tells where the file lives on this platform, so the path is
        // not spelled out here.
        const QString file = QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS")).fileName();
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The middle line has no "=" and is the damage; the sections before and after it are
            // well formed. The language stands before the damage, so it must still be read.
            f.write("[ui]\nlanguage=fr\nno equals sign on this line\n[theme]\nname=dark\n");
        }
        // Both starts answer a recovery box and cancel the sign-in. The first has one more box
        // ahead of these, so a second report of the damage would upset the script.
        for (int start = 1; start <= 2; ++start) {
            TillScript script;
            if (start == 1)
                script.answerMessage(QMessageBox::Ok); // the damaged file
            script.answerMessage(QMessageBox::Ok); // recovery code
            script.cancelSignIn();
            QCOMPARE(Startup::run(*qApp, {QStringLiteral("quorvanepos")}), 0);
            QVERIFY(script.allDone());
            QCOMPARE(script.strayDialogs(), 0);
            QStringList titles;
            for (const ModalScript::Seen& seen : script.seen)
                titles << seen.title;
            QCOMPARE(titles.count(QStringLiteral("Settings File Damaged")), start == 1 ? 1 : 0);
            if (start == 1) {
                const ModalScript::Seen& notice = script.seen.first();
                QCOMPARE(notice.format, Qt::PlainText);
                QVERIFY2(notice.text.contains(QStringLiteral(".damaged-")), qPrintable(notice.text));
            }
            // Checked on both starts: the language read from the damaged file must still be stored
            // after the first start dealt with it.
            QCOMPARE(script.seen.last().title, QStringLiteral("QUORVANE POS - Connexion")); // fr was read
        }
    }

    // Covers which language wins. A known code given as an option beats the stored one, and with
    // no usable option the stored one counts. An option value that is not exactly a carried code
    // gives English rather than the stored language: "de" with "fr" stored ends in English.
    void displayLanguage_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("title");

        const QString french = QStringLiteral("QUORVANE POS - Connexion");
        const QString english = QStringLiteral("QUORVANE POS - Login");
        QTest::newRow("fresh machine") << QStringList() << QString() << english;
        QTest::newRow("option fr") << QStringList({"--ui-lang", "fr"}) << "en" << french;
        QTest::newRow("stored fr") << QStringList() << "fr" << french;
        QTest::newRow("option en beats stored fr") << QStringList({"--ui-lang", "en"}) << "fr" << english;
        // No value follows, so the option counts as not given and the stored French stays. run
        // still reaches the sign-in with such a line.
        QTest::newRow("option as last argument") << QStringList({"--ui-lang"}) << "fr" << french;
        // Option names are case-sensitive: "--UI-LANG en" changes nothing, otherwise the title
        // would be English.
        QTest::newRow("option in other case") << QStringList({"--UI-LANG", "en"}) << "fr" << french;
        QTest::newRow("unknown code") << QStringList({"--ui-lang", "de"}) << "fr" << english;
        // Codes are compared whole and in their exact case. With "en" stored in this row and the
        // next two, a French title could come from nothing but a wrongly accepted option.
        QTest::newRow("region of a carried code") << QStringList({"--ui-lang", "fr_CA"}) << "en" << english;
        QTest::newRow("code in upper case") << QStringList({"--ui-lang", "FR"}) << "en" << english;
        QTest::newRow("path") << QStringList({"--ui-lang", "../i18n/quorvanepos_fr"}) << "en" << english;
        QTest::newRow("stored unknown code") << QStringList() << "xx" << english;
    }

    void displayLanguage()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, stored);
        QFETCH(QString, title);
        // An empty value means that nothing is saved at all, which is the state of a new machine,
        // not a stored empty language.
        if (!stored.isEmpty())
            UiLanguage::save(stored);

        TillScript script;
        script.answerMessage(QMessageBox::Ok); // recovery code
        script.cancelSignIn();
        QCOMPARE(Startup::run(*qApp, QStringList({QStringLiteral("quorvanepos")}) + options), 0);

        QVERIFY(script.allDone());
        // The title is read from the sign-in dialog, the last one shown, because it is the first
        // window of the till that uses the chosen language.
        QCOMPARE(script.seen.last().kind, QStringLiteral("LoginDialog"));
        QCOMPARE(script.seen.last().title, title);
        // The option is for this run only.
        QCOMPARE(UiLanguage::load(), stored.isEmpty() ? QStringLiteral("en") : stored);
        // Nothing stays installed once the run is over.
        QCOMPARE(QCoreApplication::translate("LoginDialog", "Login"), QStringLiteral("Login"));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        // The parsed values are optional; "-" lets a missing one travel through a plain string
        // column.
        QTest::addColumn<QString>("language"); // "-" when not given
        QTest::addColumn<QString>("instance"); // "-" when not given
        QTest::addColumn<QString>("snapshots"); // "-" when not given
        QTest::addColumn<QString>("error");     // empty when the line is understood
        QTest::newRow("nothing") << QStringList() << false << false << "-" << "-" << "-" << "";
        QTest::newRow("help") << QStringList({"--help"}) << true << false << "-" << "-" << "-" << "";
        QTest::newRow("short help") << QStringList({"-h"}) << true << false << "-" << "-" << "-" << "";
        QTest::newRow("version") << QStringList({"--version"}) << false << true << "-" << "-" << "-" << "";
        QTest::newRow("language") << QStringList({"--ui-lang", "fr"}) << false << false << "fr" << "-" << "-" << "";
        QTest::newRow("language with =") << QStringList({"--ui-lang=fr"}) << false << false << "fr" << "-" << "-"
                                         << "";
        QTest::newRow("instance") << QStringList({"--instance", "two"}) << false << false << "-" << "two" << "-"
                                  << "";
        QTest::newRow("instance with =") << QStringList({"--instance=two"}) << false << false << "-" << "two" << "-"
                                         << "";
        QTest::newRow("snapshots with =") << QStringList({"--ui-snapshots=/tmp/shots"}) << false << false << "-"
                                          << "-" << "/tmp/shots" << "";
        QTest::newRow("snapshots followed") << QStringList({"--ui-snapshots", "/tmp/shots"}) << false << false << "-"
                                            << "-" << "/tmp/shots" << "";
        // An error does not stop the parsing: the language after the unknown option is still read
        // as "fr". The message names the option without its dashes, while the one for a missing
        // value keeps them.
        QTest::newRow("unknown option") << QStringList({"--no-such", "--ui-lang", "fr"}) << false << false << "fr"
                                        << "-" << "-" << "Unknown option 'no-such'.";
        QTest::newRow("option in other case") << QStringList({"--INSTANCE", "two"}) << false << false << "-" << "-"
                                              << "-" << "Unknown option 'INSTANCE'.";
        QTest::newRow("value missing at the end") << QStringList({"--instance"}) << false << false << "-" << "-"
                                                  << "-" << "Missing value after '--instance'.";
    }

    void commandLine()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, help);
        QFETCH(bool, version);
        QFETCH(QString, language);
        QFETCH(QString, instance);
        QFETCH(QString, snapshots);
        QFETCH(QString, error);
        // The program name goes first because the parser, like run, takes the whole argument list.
        const Startup::CommandLine line = Startup::parseCommandLine(QStringList({"quorvanepos"}) + options);
        QCOMPARE(line.error, error);
        QCOMPARE(line.help, help);
        QCOMPARE(line.version, version);
        QCOMPARE(line.uiLanguage.value_or(QStringLiteral("-")), language);
        QCOMPARE(line.instance.value_or(QStringLiteral("-")), instance);
        QCOMPARE(line.uiSnapshots.value_or(QStringLiteral("-")), snapshots);
        // A value here is the exit code of a program that ends now; no value means the start goes
        // on. So it must be set for help, version or an error, and absent for a plain line or one
        // with just a language.
        QCOMPARE(Startup::answerInfoOptions(line).has_value(), help || version || !error.isEmpty());
        // The help text is filled in for all rows, also those with an error, since the usage is
        // printed along with a complaint.
        for (const char* option : {"--ui-lang", "--ui-snapshots", "--store-screenshots", "--instance", "--help",
                                   "--help-all", "--version"})
            QVERIFY2(line.helpText.contains(QLatin1String(option)), option);
    }

    // The program itself answers --help, --help-all and --version and ends,
    // without opening a window or the database, also where there is no
    // display (ssh, a packaging script) or no platform plugin at all; an
    // option it does not know ends it with the usage text. Qt's own options
    // are not its to refuse.
    void programAnswersHelpAndVersion_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("complaint");
        QTest::addColumn<QString>("screen"); // "offscreen", "none" or "no plugin"
        // Runs the same five questions without a display and without a platform plugin, where a Qt
        // GUI application object could not be created. The answer must therefore come before one
        // is.
        for (const QString screen : {QStringLiteral("none"), QStringLiteral("no plugin")}) {
            const QByteArray tag = screen.toLatin1();
            QTest::newRow(tag + ", help") << QStringList({"--help"}) << 0 << "--ui-lang <code>" << "" << screen;
            QTest::newRow(tag + ", help-all") << QStringList({"--help-all"}) << 0 << "-platform <name>" << ""
                                              << screen;
            QTest::newRow(tag + ", version") << QStringList({"--version"}) << 0 << "QuorvanePOS " << "" << screen;
            QTest::newRow(tag + ", short version") << QStringList({"-v"}) << 0 << "QuorvanePOS " << "" << screen;
            // Names a real platform although no display can be reached: Qt's options have to be
            // stepped over, together with their values, to find --version.
            QTest::newRow(tag + ", version after Qt options")
                << QStringList({"-platform", "xcb", "-style=fusion", "--reverse", "--version"}) << 0 << "QuorvanePOS "
                << "" << screen;
        }
        QTest::newRow("help") << QStringList({"--help"}) << 0 << "--ui-lang <code>" << "" << "offscreen";
        QTest::newRow("help-all") << QStringList({"--help-all"}) << 0 << "-platform <name>" << "" << "offscreen";
        QTest::newRow("version") << QStringList({"--version"}) << 0 << "QuorvanePOS " << "" << "offscreen";
        QTest::newRow("version after Qt options") << QStringList({"-platform", "offscreen", "-style", "fusion",
                                                                  "--version"})
                                                  << 0 << "QuorvanePOS " << "" << "offscreen";
        // Misspelt on purpose. A line that is not understood ends with 2, with the complaint on
        // standard error.
        QTest::newRow("unknown option") << QStringList({"--instanse=two"}) << 2 << ""
                                        << "Unknown option 'instanse'." << "offscreen";
        QTest::newRow("value missing") << QStringList({"--instance"}) << 2 << ""
                                       << "Missing value after '--instance'." << "offscreen";
    }

    void programAnswersHelpAndVersion()
    {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, printed);
        QFETCH(QString, complaint);
        QFETCH(QString, screen);
        QProcess program;
        // Includes the XDG_DATA_HOME set by init, so the child would write to this case's own
        // folder, where the last checks look.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Applies to "none" and "no plugin" alike; the other rows keep the platform the tests
        // themselves run on.
        if (screen != QLatin1String("offscreen")) {
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM_PLUGIN_PATH"})
                env.remove(QString::fromLatin1(name));
        }
        // An unknown platform name and an empty plugin folder leave Qt nothing to load, even if
        // plugins are installed on the machine.
        if (screen == QLatin1String("no plugin")) {
            const QString emptyFolder = TestEnv::newFolder(QStringLiteral("no-plugins"));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
            env.insert(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"), emptyFolder);
            env.insert(QStringLiteral("QT_PLUGIN_PATH"), emptyFolder);
        }
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUORVANE_PROGRAM), options);
        QVERIFY(program.waitForStarted(10000));
        // Kept in a variable so that a till that did start is killed before the failing check
        // leaves the function.
        const bool ended = program.waitForFinished(30000);
        if (!ended)
            program.kill();
        QVERIFY2(ended, "the till started instead of answering");
        // Comes before the exit code, which has no meaning for a process that crashed.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(out.contains(printed), qPrintable(out));
        if (options.contains(QStringLiteral("--help")) || options.contains(QStringLiteral("--help-all")))
            QVERIFY2(out.startsWith(QStringLiteral("Usage: " QUORVANE_PROGRAM " [options]")), qPrintable(out));
        if (!complaint.isEmpty()) {
            QVERIFY2(err.contains(complaint), qPrintable(err));
            QVERIFY2(err.contains(QStringLiteral("--ui-lang <code>")), qPrintable(err)); // the usage text
        }
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        // Answering must leave no trace on disk: no database, and no folder for the "two" taken
        // from the misspelt instance option.
        QVERIFY(!QFile::exists(data + QStringLiteral("/QuorvanePOS/QuorvanePOS/pos_database.db")));
        QVERIFY(!QFile::exists(data + QStringLiteral("/QuorvanePOS/QuorvanePOS-two")));
    }

    void lookGivesIconAndInterFont()
    {
        // Earlier cases in this process may have set an icon already; clearing it makes sure the
        // one found below comes from prepareLook.
        QApplication::setWindowIcon(QIcon());
        Startup::prepareLook(*qApp);
        QVERIFY(!QApplication::windowIcon().isNull());
        QCOMPARE(QApplication::font().family(), QStringLiteral("Inter"));
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// here, after the class.
QUORVANE_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
