// The till window's device launchers and the off-site copy after the daily
// backup.

#include "access/installationsettings.h"
#include "access/vendorservice.h"
#include "app/startup.h"
#include "app/tillfixture.h"
#include "app/toast.h"
#include "network/hubsyncagent.h"
#include "selling/checkoutservice.h"
#include "network/mobilescannerdialog.h"
#include "network/terminalpairingdialog.h"
#include "support/messageboxwatcher.h"
#include "support/scriptedhttpserver.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSettings>
#include <QtTest>

// The launcher slots are called directly on a real main window over a fresh till, and judged by
// the dialogs, message boxes and toasts they leave behind. The backup test needs no window: it
// calls the startup step itself and watches a scripted vendor server.
class TestDeviceLaunchers : public QObject
{
    Q_OBJECT

private slots:
    // The signed-in user lives in a process-wide instance, so without this one test's role would
    // carry over into the next.
    void cleanup() { UserManager::instance()->logout(); }

    void launchersAskForTheSettingsRight_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("Admin") << "Admin" << true;
        QTest::newRow("Manager") << "Manager" << false;
        QTest::newRow("Cashier") << "Cashier" << false;
        QTest::newRow("Viewer") << "Viewer" << false;
    }
    void launchersAskForTheSettingsRight()
    {
        QFETCH(QString, role);
        QFETCH(bool, allowed);
        auto t = TillFixture::freshTill();
        QVERIFY(TillFixture::signIn(role));
        MainWindow window(t->db());
        MessageBoxWatcher boxes;
        window.onShowMobileScanner();
        if (!allowed) {
            // Polled, because the box may be noticed only after the launcher has returned.
            QTRY_COMPARE(boxes.titles.size(), 1);
            QCOMPARE(boxes.titles.first(), QStringLiteral("Access Denied"));
            QVERIFY(window.findChildren<MobileScannerDialog*>().isEmpty());
            // The pairing window is refused the same way.
            window.onShowTerminalMode();
            QTRY_COMPARE(boxes.titles.size(), 2);
            return;
        }
        QCOMPARE(window.findChildren<MobileScannerDialog*>().size(), 1);
        window.onShowMobileScanner(); // raised, not opened twice
        QCOMPARE(window.findChildren<MobileScannerDialog*>().size(), 1);
        QVERIFY(boxes.titles.isEmpty());
    }

    void terminalModeReappliesThePairingWhenItCloses()
    {
        auto t = TillFixture::freshTill();
        QVERIFY(TillFixture::signIn(QStringLiteral("Admin")));
        MainWindow window(t->db());
        QVERIFY(!window.hubSync()->isPaired());
        // While the window is open another pairing is saved; closing it applies it.
        QTimer closer;
        // onShowTerminalMode does not return until its modal dialog closes, so the test acts from
        // a timer that ticks inside the dialog's own event loop. Ticks before the dialog is the
        // active modal widget do nothing.
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, this, [] {
            if (auto* dialog = qobject_cast<TerminalPairingDialog*>(QApplication::activeModalWidget())) {
                TerminalConfig c;
                c.enabled = true;
                c.hubHost = QStringLiteral("127.0.0.1");
                c.hubPort = 9;
                c.bearerToken = QStringLiteral("tok");
                c.terminalName = QStringLiteral("Till 2");
                // The pairing goes to the saved settings and is not handed to the window, so the
                // checks after closing hold only if the window loads it again.
                c.save();
                dialog->accept();
            }
        });
        closer.start();
        window.onShowTerminalMode();
        closer.stop();
        QVERIFY(window.hubSync()->isPaired());
        // Pairing has to reach two more places than the agent's configuration: checkout must start
        // marking sales for the hub, and the sync timer must run.
        QVERIFY(window.checkout()->markPendingSync);
        QVERIFY(window.hubSync()->isTimerActive());
    }

    void syncNowOnAnUnpairedTillOnlyWarns()
    {
        auto t = TillFixture::freshTill();
        QVERIFY(TillFixture::signIn(QStringLiteral("Cashier")));
        MainWindow window(t->db());
        QSignalSpy started(window.hubSync(), &HubSyncAgent::syncStarted);
        window.onSyncNow();
        // Checked first because the next line uses the toast through its pointer.
        QVERIFY(window.toastPresenter()->current());
        QCOMPARE(window.toastPresenter()->current()->text(),
                 QStringLiteral("Not paired to a hub — see Settings > Preferences > Hardware"));
        QCOMPARE(started.count(), 0);
    }

    void aNewDailyBackupIsCopiedOffSiteOnce()
    {
        auto t = TillFixture::freshTill();
        ScriptedHttpServer vendor;
        vendor.script(QStringLiteral("POST /backup/upload"), ScriptedHttpServer::Answer::json(200, "{\"ok\":true}"));
        QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), vendor.baseUrl());
        QVERIFY(VendorService::setAccessKey(QStringLiteral("till-key")));
        SettingsManager settings(QSqlDatabase::database());

        // Switched off: a new backup stays at home.
        QString path;
        // The path tells whether a copy was made: it is filled here, while the second call further
        // down also returns true but leaves its path empty.
        QVERIFY(t->db().backupIfDue(10, &path));
        QVERIFY(!path.isEmpty());
        Startup::uploadBackupOffSite(path);
        // That nothing arrives cannot be polled for, so a fixed wait gives a wrongly sent upload
        // time to show up.
        QTest::qWait(200);
        QCOMPARE(vendor.requests.size(), 0);

        settings.settings().cloudBackupEnabled = true;
        // The upload step is given only the path, so the switch reaches it through the saved
        // settings; changing the object without saving would not do.
        settings.save();
        Startup::uploadBackupOffSite(path);
        QTRY_COMPARE_WITH_TIMEOUT(vendor.requests.size(), 1, 20000);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The body must be the backup byte for byte. Comparing digests keeps a failure message to
        // two short values instead of two whole databases.
        QCOMPARE(QCryptographicHash::hash(vendor.requests.first().body, QCryptographicHash::Sha256),
                 QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));

        // A second start on the same day makes no copy, so nothing goes out.
        QString again;
        QVERIFY(t->db().backupIfDue(10, &again));
        QVERIFY(again.isEmpty());
    }
};

// The class is declared in a .cpp file, so the moc include after this line has to stay: it
// supplies the meta-object code for Q_OBJECT.
QUORVANE_TEST_MAIN(TestDeviceLaunchers)
#include "tst_devicelaunchers.moc"
