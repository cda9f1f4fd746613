/*
 * Drives a real MainWindow over a fresh test database, without showing it. One test follows the
 * tax rate from the saved settings into the VAT tables; the other starts the finance windows by
 * slot name under different roles and records what opens. The signed-in user belongs to a shared
 * UserManager, so init() signs the admin in and cleanup() signs out before the database goes.
 */
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "accounting/vat.h"
#include "app/mainwindow.h"
#include "roles.h"
#include "support/messageboxwatcher.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QTimer>
#include <QtTest>

#include <memory>

// The finance side of the till window: the shop's rate reaching the VAT
// tables, and the finance launchers asking their rights.
class TestFinanceLaunchers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> t;

private slots:
    void init()
    {
        TestEnv::clearSettings();
        t = std::make_unique<TestDatabase>(true, true);
        QVERIFY(UserManager::instance()->login(QStringLiteral("admin"), Database::startingAdminPassword()));
        applyMoneyFormat(BusinessSettings{});
    }

    void cleanup()
    {
        UserManager::instance()->logout();
        t.reset();
    }

    void shopRateReachesTheVatTablesAtStartAndOnSave()
    {
        {
            // The rate has to be saved before the window is built, because the first check is
            // about what the window does on starting.
            SettingsManager before(t->db().connection());
            before.settings().taxEnabled = true;
            before.settings().taxRate = 0.16;
            QVERIFY(before.save());
        }
        Vat vat(t->db().connection());
        QVERIFY(vat.initSchema());
        // A rate other than the shop's 0.16, so the comparison below can pass only if the window
        // has overwritten it.
        QVERIFY(vat.setStandardRate(0.05));

        MainWindow w(t->db());
        QCOMPARE(vat.standardRate(), 0.16);

        w.businessSettings()->settings().taxRate = 0.2;
        QVERIFY(w.businessSettings()->save());
        QCOMPARE(vat.standardRate(), 0.2);
    }

    void launchersAskTheirRights_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("launcher");
        QTest::addColumn<QString>("opens"); // window title, or empty when refused
        QTest::newRow("cashier ledger") << "Cashier" << "ledger" << "";
        QTest::newRow("cashier vat") << "Cashier" << "vat" << "";
        QTest::newRow("cashier uk") << "Cashier" << "uk" << "";
        QTest::newRow("accountant ledger") << "Accountant" << "ledger" << "General Ledger";
        QTest::newRow("manager vat") << "Manager" << "vat" << "VAT";
        QTest::newRow("admin uk") << "Admin" << "uk" << "VAT Return (UK)";
        // Payroll doesn't follow the VAT right: the manager who may open VAT above is refused
        // here, while the accountant is let in.
        QTest::newRow("manager payroll") << "Manager" << "payroll" << "";
        QTest::newRow("accountant payroll") << "Accountant" << "payroll" << "Payroll";
    }

    void launchersAskTheirRights()
    {
        QFETCH(QString, role);
        QFETCH(QString, launcher);
        QFETCH(QString, opens);
        MainWindow w(t->db());
        // The window was built under the admin from init(). Changing user afterwards shows that
        // the rights of the current user decide.
        QVERIFY(signInAs(role));
        QString seen;
        // A launcher that opens a modal dialog doesn't return until it closes. The timer keeps
        // firing in the dialog's own event loop, notes the title and rejects it, which lets the
        // test go on. Message boxes are left to the watcher.
        QTimer closer;
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, this, [&seen] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && !qobject_cast<QMessageBox*>(modal)) {
                seen = modal->windowTitle();
                qobject_cast<QDialog*>(modal)->reject();
            }
        });
        closer.start();
        MessageBoxWatcher answers;
        // invokeMethod() finds the slots by name, so renaming one breaks this at run time and not
        // at compile time.
        if (launcher == QLatin1String("ledger"))
            QMetaObject::invokeMethod(&w, "onGeneralLedger");
        else if (launcher == QLatin1String("vat"))
            QMetaObject::invokeMethod(&w, "onVatReturn");
        else if (launcher == QLatin1String("uk"))
            QMetaObject::invokeMethod(&w, "onUkVatReturn");
        else
            QMetaObject::invokeMethod(&w, "onPayroll");
        QCOMPARE(seen, opens);
        if (opens.isEmpty()) {
            // A refusal must show exactly one box, and no window may have opened before it.
            QCOMPARE(answers.titles, QStringList{QStringLiteral("Access Denied")});
            QVERIFY(answers.texts[0].startsWith(QStringLiteral("You do not have permission to open ")));
        }
    }
};

QUORVANE_TEST_MAIN(TestFinanceLaunchers)
#include "tst_financelaunchers.moc"
