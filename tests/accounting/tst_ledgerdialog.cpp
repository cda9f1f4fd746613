#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "accounting/ledgerdialog.h"
#include "ledgerfixture.h"
#include "roles.h"
#include "support/messageboxwatcher.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace LedgerFixture;

class TestLedgerDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<Ledger> ledger;

    // Runs `fill` on the journal form once it is open, then presses Post Entry.
    void postThroughForm(LedgerDialog& d, const std::function<void(JournalEntryForm*)>& fill)
    {
        QTimer::singleShot(0, this, [fill] {
            auto* form = qobject_cast<JournalEntryForm*>(QApplication::activeModalWidget());
            QVERIFY(form);
            fill(form);
            form->post();
            if (form->isVisible())
                form->reject();
        });
        d.newEntry();
    }

private slots:
    void init()
    {
        t = std::make_unique<TestDatabase>(true, true);
        applyMoneyFormat(BusinessSettings{});
        ledger = std::make_unique<Ledger>(t->db().connection());
        QVERIFY(ledger->initSchema());
        QVERIFY(signInAs(QStringLiteral("Admin")));
    }

    void cleanup()
    {
        UserManager::instance()->logout();
        ledger.reset();
        t.reset();
    }

    void showsTheTrialBalanceOfThePeriod()
    {
        const QDate today = QDate::currentDate();
        QVERIFY(postSale(*ledger, 1, today, 23200, 3200, 12000) > 0);
        QVERIFY(postExpense(*ledger, today, QStringLiteral("Rent"), 50000) > 0);
        QVERIFY(postExpense(*ledger, today.addYears(-1), QStringLiteral("Rent"), 70000) > 0);
        LedgerDialog d(ledger.get());
        QCOMPARE(d.windowTitle(), QStringLiteral("General Ledger"));
        QCOMPARE(d.fromEdit()->date(), QDate(today.year(), today.month(), 1));
        QTableWidget* table = d.table();
        const QList<TrialRow> rows = ledger->trialBalance(d.fromEdit()->date(), today);
        QCOMPARE(table->rowCount(), rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(table->item(i, 0)->text(), rows[i].code);
            QCOMPARE(table->item(i, 2)->text(), Ledger::accountTypeName(rows[i].type));
            QCOMPARE(table->item(i, 3)->text(), rows[i].debit ? formatMoney(rows[i].debit) : QString());
            QCOMPARE(table->item(i, 4)->text(), rows[i].credit ? formatMoney(rows[i].credit) : QString());
        }
        QVERIFY(d.totalsLabel()->text().endsWith(QStringLiteral("     Balanced")));
        QCOMPARE(d.totalsLabel()->property("kind").toString(), QStringLiteral("success"));

        // Out of balance rows (written past the ledger's checks) turn the total red.
        QSqlQuery skew(t->db().connection());
        QVERIFY(skew.exec(QStringLiteral("UPDATE gl_lines SET debit = debit + 1 WHERE id = 1")));
        d.refresh();
        QVERIFY(d.totalsLabel()->text().endsWith(QStringLiteral("     OUT OF BALANCE")));
        QCOMPARE(d.totalsLabel()->property("kind").toString(), QStringLiteral("danger"));
    }

    void refusedEntryKeepsTheFormOpenWithTheLedgersText()
    {
        LedgerDialog d(ledger.get());
        MessageBoxWatcher answers(QMessageBox::Yes);
        bool stayedOpen = false;
        postThroughForm(d, [&stayedOpen](JournalEntryForm* form) {
            QCOMPARE(form->linesTable()->rowCount(), 4);
            form->fillLine(0, QStringLiteral("1000"), 100.0, 0.0);
            form->fillLine(1, QStringLiteral("3000"), 0.0, 90.0);
            form->post();
            stayedOpen = form->isVisible();
        });
        QVERIFY(stayedOpen);
        QVERIFY(answers.titles.contains(QStringLiteral("Entry Not Posted")));
        QVERIFY(answers.texts.contains(QStringLiteral("Entry is not balanced (debits 10000 != credits 9000 cents).")));
        QCOMPARE(ledger->journalLines(QDate(2000, 1, 1), QDate(2100, 1, 1)).size(), 0);
    }

    void postedEntryRefreshesTheBalance()
    {
        BusinessSettings whole;
        whole.currencyDecimals = 0;
        applyMoneyFormat(whole);
        LedgerDialog d(ledger.get());
        MessageBoxWatcher answers(QMessageBox::Yes);
        postThroughForm(d, [](JournalEntryForm* form) {
            form->addLine();
            QCOMPARE(form->linesTable()->rowCount(), 5);
            auto* spin = qobject_cast<QDoubleSpinBox*>(form->linesTable()->cellWidget(4, 1));
            QCOMPARE(spin->decimals(), 0);
            form->memoEdit()->setText(QStringLiteral("  Owner float  "));
            form->fillLine(0, QStringLiteral("1000"), 5.0, 0.0);
            form->fillLine(4, QStringLiteral("3000"), 0.0, 5.0);
        });
        QCOMPARE(answers.titles.first(), QStringLiteral("Post Journal Entry"));
        const QList<JournalLineRow> lines = ledger->journalLines(QDate::currentDate(), QDate::currentDate());
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].debit, Money(500));
        QCOMPARE(lines[0].memo, QStringLiteral("Owner float"));
        QCOMPARE(d.table()->rowCount(), 2);
    }

    void viewOnlyRoleCannotPost()
    {
        QVERIFY(signInAs(QStringLiteral("Accountant")));
        LedgerDialog d(ledger.get());
        QVERIFY(!d.newEntryButton()->isEnabled());
        QCOMPARE(d.newEntryButton()->toolTip(), QStringLiteral("Your role can view this but not change it."));
        MessageBoxWatcher answers;
        d.newEntry();
        QCOMPARE(answers.titles, QStringList{QStringLiteral("Access Denied")});
        // Viewing and export stay open to the role.
        QVERIFY(postExpense(*ledger, QDate::currentDate(), QStringLiteral("Water"), 1000) > 0);
        const QString path = TestEnv::newFolder() + QStringLiteral("/j.csv");
        QCOMPARE(d.exportJournalTo(path), 2);
        QCOMPARE(answers.titles.last(), QStringLiteral("Export Successful"));
        QCOMPARE(answers.texts.last(), QStringLiteral("Exported 2 journal line(s) to CSV."));
    }

    void exportNeedsTheExportRightAndLines()
    {
        LedgerDialog d(ledger.get());
        MessageBoxWatcher answers;
        QCOMPARE(d.exportJournalTo(TestEnv::newFolder() + QStringLiteral("/j.csv")), 0);
        QCOMPARE(answers.texts.last(), QStringLiteral("No posted journal lines in this date range."));
        QVERIFY(postExpense(*ledger, QDate::currentDate(), QStringLiteral("Water"), 1000) > 0);
        QCOMPARE(d.exportJournalTo(TestEnv::newFolder() + QStringLiteral("/gone/j.csv")), -1);
        QCOMPARE(answers.titles.last(), QStringLiteral("Export Failed"));

        QVERIFY(signInAs(QStringLiteral("Cashier"))); // no exports
        QCOMPARE(d.exportJournalTo(TestEnv::newFolder() + QStringLiteral("/j.csv")), -1);
        QCOMPARE(answers.titles.last(), QStringLiteral("Access Denied"));
    }
};

QUORVANE_TEST_MAIN(TestLedgerDialog)
#include "tst_ledgerdialog.moc"
