#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "accounting/vat.h"
#include "app/mainwindow.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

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
            SettingsManager before(t->db().connection());
            before.settings().taxEnabled = true;
            before.settings().taxRate = 0.16;
            QVERIFY(before.save());
        }
        Vat vat(t->db().connection());
        QVERIFY(vat.initSchema());
        QVERIFY(vat.setStandardRate(0.05));

        MainWindow w(t->db());
        QCOMPARE(vat.standardRate(), 0.16);

        w.businessSettings()->settings().taxRate = 0.2;
        QVERIFY(w.businessSettings()->save());
        QCOMPARE(vat.standardRate(), 0.2);
    }
};

QUORVANE_TEST_MAIN(TestFinanceLaunchers)
#include "tst_financelaunchers.moc"
