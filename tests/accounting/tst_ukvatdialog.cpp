/*
 * Tests the UK VAT window over one seeded quarter: changing the dates has to refill the boxes, and
 * an export has to match the dates shown. The window recomputes after a pause, so a test polls for
 * the new figures before it reads the labels. Labels and date fields are found by object name,
 * which makes those names part of what the window must keep.
 */
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "accounting/ukvatdialog.h"
#include "accounting/vat.h"
#include "quarterfixture.h"
#include "roles.h"
#include "support/goldenfile.h"
#include "support/messageboxwatcher.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QDateEdit>
#include <QLabel>
#include <QtTest>

#include <memory>

using namespace QuarterFixture;

class TestUkVatDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> t;

    static QString box(UkVatDialog& d, int n) { return d.findChild<QLabel*>(QStringLiteral("box%1").arg(n))->text(); }

private slots:
    void init()
    {
        t = std::make_unique<TestDatabase>(true, true);
        BusinessSettings pounds;
        pounds.currencySymbol = QStringLiteral("£");
        // The money format is shared state, so it is set before a dialog turns amounts into text.
        applyMoneyFormat(pounds);
        Vat vat(t->db().connection());
        QVERIFY(vat.initSchema());
        QVERIFY(seed(t->db()).ok);
        QVERIFY(signInAs(QStringLiteral("Admin")));
    }

    void cleanup()
    {
        UserManager::instance()->logout();
        t.reset();
    }

    void datesRecomputeTheBoxes()
    {
        UkVatDialog d(t->db());
        const QPair<QDate, QDate> quarter = previousQuarter(QDate::currentDate());
        QCOMPARE(d.findChild<QDateEdit*>(QStringLiteral("fromDate"))->date(), quarter.first);
        QCOMPARE(d.findChild<QDateEdit*>(QStringLiteral("toDate"))->date(), quarter.second);

        d.findChild<QDateEdit*>(QStringLiteral("fromDate"))->setDate(first());
        d.findChild<QDateEdit*>(QStringLiteral("toDate"))->setDate(last());
        // Waits on the computed return; the labels below are then read without further waiting.
        // Box 5 is 16640 - 9600 = 7040 pence.
        QTRY_COMPARE_WITH_TIMEOUT(d.lastReturn().box1, Money(16640), 10000);
        QCOMPARE(box(d, 1), formatMoney(16640));
        QCOMPARE(box(d, 4), formatMoney(9600));
        QCOMPARE(box(d, 5), formatMoney(7040) + QStringLiteral("  (to pay)"));
        QCOMPARE(box(d, 6), QStringLiteral("£ 1310"));
        QCOMPARE(box(d, 7), QStringLiteral("£ 600"));
        QCOMPARE(box(d, 8), QStringLiteral("£ 0"));
        auto* note = d.findChild<QLabel*>(QStringLiteral("note"));
        QCOMPARE(note->property("kind").toString(), QStringLiteral("secondary"));

        // February alone: PO1's input VAT is above the month's output VAT.
        d.findChild<QDateEdit*>(QStringLiteral("fromDate"))->setDate(QDate(2026, 2, 1));
        d.findChild<QDateEdit*>(QStringLiteral("toDate"))->setDate(QDate(2026, 2, 28));
        QTRY_VERIFY_WITH_TIMEOUT(d.lastReturn().reclaim, 10000);
        // Box 5 shows the size of the difference, here 6560, and the words after it tell the
        // direction.
        QCOMPARE(box(d, 5), formatMoney(8000 - 1440) + QStringLiteral("  (to reclaim)"));

        d.findChild<QDateEdit*>(QStringLiteral("fromDate"))->setDate(QDate(2026, 6, 1));
        d.findChild<QDateEdit*>(QStringLiteral("toDate"))->setDate(QDate(2026, 6, 30));
        // June has no recorded VAT split, so the note turns from plain information into a warning.
        QTRY_COMPARE_WITH_TIMEOUT(note->property("kind").toString(), QStringLiteral("warning"), 10000);
    }

    void exportWritesTheShownPeriod()
    {
        UkVatDialog d(t->db());
        d.findChild<QDateEdit*>(QStringLiteral("fromDate"))->setDate(first());
        d.findChild<QDateEdit*>(QStringLiteral("toDate"))->setDate(last());
        // Exported at once, before the pause: the file still matches the dates.
        const QString path = TestEnv::newFolder() + QStringLiteral("/VAT.csv");
        // No event loop runs between the date changes and this call, so exportTo() can't rely on
        // the delayed recompute and has to work from the date fields.
        QVERIFY(d.exportTo(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(matchesGolden(file.readAll(), QStringLiteral("uk_vat_quarter.csv")));

        MessageBoxWatcher answers;
        QVERIFY(!d.exportTo(TestEnv::newFolder() + QStringLiteral("/none/VAT.csv")));
        QCOMPARE(answers.titles, QStringList{QStringLiteral("Export")});
        QVERIFY(answers.texts[0].startsWith(QStringLiteral("Couldn't write ")));

        // The dialog was opened by an Admin and the path worked before, so the refusal shows that
        // the role is looked up at the time of the export.
        QVERIFY(signInAs(QStringLiteral("Cashier")));
        QVERIFY(!d.exportTo(path));
        QCOMPARE(answers.titles.last(), QStringLiteral("Access Denied"));
    }
};

QUORVANE_TEST_MAIN(TestUkVatDialog)
#include "tst_ukvatdialog.moc"
