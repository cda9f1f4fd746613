/*
 * Exercises the schedule list, the schedule editor and the recipient check against a real
 * ScheduleManager on a test database, with a fake provider that records messages in place of
 * sending them. Each test starts signed in as an Admin with an empty list. The form tests queue
 * answers for modal windows before triggering the action that opens them. The sending tests fix
 * the engine's clock and call onTick() themselves, so nothing depends on the time of day. One
 * further test measures the windows, the M-Pesa setup among them.
 */
#include "messaging/fakeprovider.h"
#include "messaging/mpesasetupdialog.h"

#include "access/accountfixture.h"
#include "access/modalscript.h"
#include "access/usermanager.h"
#include "messaging/scheduledialog.h"
#include "messaging/scheduleeditordialog.h"
#include "messaging/scheduleform.h"
#include "messaging/schedulemanager.h"
#include "data/workclaim.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimeEdit>

namespace {

// Logs the missing name before returning null, because the callers use the result directly and a
// crash alone would not tell which widget was absent.
template<class T>
T* child(QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

// Sets only the name and the recipients, one recipient per line; the other fields keep the values
// the editor opened with.
void fillEditor(ScheduleEditorDialog* d, const QString& name, const QString& recipients)
{
    child<QLineEdit>(d, "nameField")->setText(name);
    child<QTextEdit>(d, "recipientsField")->setPlainText(recipients);
}

} // namespace

class TestScheduleDialogs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<ScheduleManager> engine;
    // The engine is given a plain pointer to this provider and the test keeps ownership, so the
    // provider has to live until the engine is gone.
    std::unique_ptr<FakeProvider> provider;

    // Derives the login from the role: "Cashier" gives user-cashier with pw-cashier. A failed
    // QVERIFY here marks the test as failed but returns only from this helper, not from its
    // caller.
    void signInAs(const QString& role)
    {
        AccountFixture::Account a;
        a.role = role;
        a.username = QStringLiteral("user-") + role.toLower();
        a.password = QStringLiteral("pw-") + role.toLower();
        AccountFixture::insert(a);
        QVERIFY(UserManager::instance()->login(a.username, a.password));
    }

    // A daily 08:00 schedule made a month before the clock the tests set.
    int addOwnerDaily()
    {
        // Has a single recipient, so one round of sending adds exactly one entry to
        // provider->sent. The provider name is taken from the registered fake, so that the engine
        // can find it.
        MessageSchedule s;
        s.name = QStringLiteral("Owner daily");
        s.sendTime = QTime(8, 0);
        s.recipients = {QStringLiteral("+254700000001")};
        s.providerName = provider->providerName();
        s.createdDate = QDateTime(QDate(2026, 11, 1), QTime(10, 0));
        return engine->addSchedule(s);
    }

private slots:
    // The engine needs the open database, and its tables must be set up before a test adds
    // schedules. The sign-in comes last and also relies on the database.
    void init()
    {
        TestEnv::clearSettings();
        t = std::make_unique<TestDatabase>(true, true);
        engine = std::make_unique<ScheduleManager>(t->db());
        QVERIFY(engine->initDatabase());
        provider = std::make_unique<FakeProvider>(QStringLiteral("WhatsApp (Twilio)"));
        engine->registerProvider(provider.get());
        signInAs(QStringLiteral("Admin"));
    }
    // The engine goes first because it uses both the provider and the database; the database goes
    // last.
    void cleanup()
    {
        UserManager::instance()->logout();
        engine.reset();
        provider.reset();
        t.reset();
    }

    void recipients_data()
    {
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<bool>("valid");
        QTest::newRow("international") << "+254712345678" << true;
        QTest::newRow("local with spaces") << "0712 345 678" << true;
        QTest::newRow("e-mail") << "owner@shop.co.ke" << true;
        QTest::newRow("words") << "call the boss" << false;
        QTest::newRow("too short") << "12345" << false;
        // Digits around letters must not pass by having the letters skipped, although the spaces
        // in the row "local with spaces" are accepted.
        QTest::newRow("letters inside") << "07123abc45" << false;
        QTest::newRow("two pluses") << "++254712345678" << false;
    }
    void recipients()
    {
        QFETCH(QString, recipient);
        QFETCH(bool, valid);
        QCOMPARE(ScheduleForm::isValidRecipient(recipient), valid);
    }

    void editorChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank name") << "   " << "+254712345678" << "Please enter a schedule name.";
        // Empty lines count as no recipient at all, whereas the next row's lines of spaces count
        // as entered but invalid. The two cases get different messages.
        QTest::newRow("empty lines") << "Daily" << "\n\n" << "Please enter at least one recipient.";
        QTest::newRow("spaces only") << "Daily" << "   \n  " << "Please enter valid recipients.";
        // The first line is valid, so this shows that every line is checked and that the message
        // names the offending one.
        QTest::newRow("not a number") << "Daily" << "+254712345678\nboss" << "'boss' is not a phone number or an e-mail address.";
        // Both parts would be valid alone. The comma gets its own message, which tells the user
        // how to split the line.
        QTest::newRow("two on one line")
            << "Daily" << "owner@shop.co.ke,+254712345678"
            << "'owner@shop.co.ke,+254712345678' holds a comma. Put each recipient on a line of its own.";
    }
    void editorChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, recipients);
        QFETCH(QString, message);
        // An id of -1 opens the editor for a new schedule.
        ScheduleEditorDialog editor(engine.get(), -1);
        fillEditor(&editor, name, recipients);
        ModalScript script;
        // Queued before the click, because the message box is modal and must be answered while the
        // click is still being handled.
        script.answerMessage(QMessageBox::Ok);
        child<QPushButton>(&editor, "primaryButton")->click();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(script.seen.value(0).title, QStringLiteral("Validation Error"));
        QCOMPARE(script.seen.value(0).text, message);
        // Rejected is also the result a dialog starts with, so this shows that the editor was not
        // accepted, not that it was closed.
        QCOMPARE(editor.result(), int(QDialog::Rejected));
    }

    void newEditorDefaultsAndTypeRows()
    {
        ScheduleEditorDialog editor(engine.get(), -1);
        // Without show() the isVisible() checks below would be false for every field, whatever the
        // type.
        editor.show();
        QCOMPARE(editor.windowTitle(), QStringLiteral("Add Schedule"));
        QCOMPARE(child<QTimeEdit>(&editor, "sendTimeField")->time(), QTime(23, 0));
        QCOMPARE(child<QSpinBox>(&editor, "dayOfWeekField")->text(), QStringLiteral("Monday"));
        QVERIFY(child<QTimeEdit>(&editor, "sendTimeField")->isVisible());
        QVERIFY(!child<QSpinBox>(&editor, "dayOfWeekField")->isVisible());
        QComboBox* type = child<QComboBox>(&editor, "typeCombo");
        // Picks the entry by its stored enum value, so the test does not depend on the order or
        // wording of the list.
        type->setCurrentIndex(type->findData(int(ScheduleType::Weekly)));
        QVERIFY(child<QSpinBox>(&editor, "dayOfWeekField")->isVisible());
        QVERIFY(!child<QSpinBox>(&editor, "dayOfMonthField")->isVisible());
        type->setCurrentIndex(type->findData(int(ScheduleType::OnSalesThreshold)));
        QVERIFY(!child<QTimeEdit>(&editor, "sendTimeField")->isVisible());
        QVERIFY(child<QDoubleSpinBox>(&editor, "thresholdField")->isVisible());
    }

    // A kind the form does not offer and a provider not loaded now are kept
    // as stored when the schedule is saved.
    void editorKeepsStoredTypeAndProvider()
    {
        MessageSchedule s;
        s.name = QStringLiteral("At close");
        s.type = int(ScheduleType::OnShiftClose);
        s.recipients = {QStringLiteral("+254712345678")};
        s.providerName = QStringLiteral("Old SMS gateway");
        s.createdDate = QDateTime(QDate(2026, 1, 2), QTime(3, 4));
        s.lastSent = QDateTime(QDate(2026, 5, 6), QTime(7, 8));
        const int id = engine->addSchedule(s);
        ScheduleEditorDialog editor(engine.get(), id);
        QCOMPARE(editor.windowTitle(), QStringLiteral("Edit Schedule"));
        QVERIFY(!child<QComboBox>(&editor, "typeCombo")->isEnabled());
        QCOMPARE(child<QComboBox>(&editor, "typeCombo")->currentText(), QStringLiteral("On Shift Close"));
        QVERIFY(child<QComboBox>(&editor, "providerCombo")->currentText().contains(QStringLiteral("not loaded")));
        // No answer is scripted here: the save must go through without any message, even though
        // the type is not on offer and the provider is not loaded.
        child<QPushButton>(&editor, "primaryButton")->click();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        const MessageSchedule saved = editor.getSchedule();
        QCOMPARE(saved.type, int(ScheduleType::OnShiftClose));
        QCOMPARE(saved.providerName, QStringLiteral("Old SMS gateway"));
        // The form has to carry both dates over from the stored schedule; a result built from the
        // visible fields alone would lose them.
        QCOMPARE(saved.createdDate, s.createdDate);
        QCOMPARE(saved.lastSent, s.lastSent);
    }

    void listAddsEditsTogglesSendsAndDeletes()
    {
        ScheduleDialog dialog(engine.get());
        QTableWidget* table = dialog.table();
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(!child<QPushButton>(&dialog, "editButton")->isEnabled());

        ModalScript script;
        // Registered before onAdd(), which does not return until the editor has closed. The
        // handler fills in the editor and presses its button from inside.
        script.handleDialog<ScheduleEditorDialog>([](ScheduleEditorDialog* d) {
            // The name must come out trimmed. Of the three recipient lines the blank one is
            // dropped, which leaves the "2 recipient(s)" expected below.
            fillEditor(d, QStringLiteral("  Owner daily  "), QStringLiteral("0712 345 678\n\n owner@shop.co.ke "));
            d->findChild<QPushButton*>(QStringLiteral("primaryButton"))->click();
        });
        dialog.onAdd();
        QVERIFY(script.allAnswered());
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Owner daily"));
        QCOMPARE(table->item(0, 4)->text(), QStringLiteral("2 recipient(s)"));
        QCOMPARE(table->item(0, 5)->text(), QStringLiteral("Active"));
        // The row carries its schedule id as user data in the first column, which links the table
        // to the engine.
        const int id = table->item(0, 0)->data(Qt::UserRole).toInt();
        QCOMPARE(engine->getSchedule(id).createdBy, QStringLiteral("User"));

        table->selectRow(0);
        dialog.onToggleActive();
        QCOMPARE(table->item(0, 5)->text(), QStringLiteral("Paused"));
        // Edit is disabled again after the toggle, just as in the empty list, so the row is
        // selected anew before every action that follows.
        QVERIFY(!child<QPushButton>(&dialog, "editButton")->isEnabled());
        QVERIFY(!engine->getSchedule(id).isActive);

        table->selectRow(0);
        script.answerMessage(QMessageBox::Ok);
        // The schedule is paused at this point: sending by hand must work all the same, with one
        // message for each of the two recipients.
        dialog.onSendNow();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(script.seen.last().title, QStringLiteral("Sent"));
        QCOMPARE(provider->sent.size(), 2);

        table->selectRow(0);
        // Answering "No" must leave the row alone. The second round answers "Yes" and checks the
        // engine as well as the table.
        script.answerMessage(QMessageBox::No);
        dialog.onDelete();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(script.seen.last().text, QStringLiteral("Delete schedule 'Owner daily'?"));
        QCOMPARE(table->rowCount(), 1);
        table->selectRow(0);
        script.answerMessage(QMessageBox::Yes);
        dialog.onDelete();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(engine->getAllSchedules().isEmpty());
    }

    // A due schedule held back by an unusable lock file reads "Not sending"
    // with the reason, naming the file; the notice goes once it is mended.
    void listSaysWhyADueScheduleIsNotSending()
    {
        const int id = addOwnerDaily();
        QVERIFY(id > 0);
        // Half an hour past the 08:00 send time and a month after the creation date, so the
        // schedule is due.
        engine->setClock([] { return QDateTime(QDate(2026, 12, 1), QTime(8, 30)); });
        const QString lock = WorkClaim::lockPathFor(t->path(), QStringLiteral("schedule-%1").arg(id));
        // A directory in the place of the lock file makes it unusable, since it cannot be opened
        // as a file. The path is built from the database path and the schedule's id, and must
        // match the one the engine uses.
        QVERIFY(QDir().mkpath(lock));
        engine->onTick();

        ScheduleDialog dialog(engine.get());
        QCOMPARE(dialog.table()->item(0, 5)->text(), QStringLiteral("Not sending"));
        QVERIFY(dialog.table()->item(0, 5)->toolTip().contains(lock));
        QVERIFY(!dialog.notice()->isHidden());
        // Plain text keeps a schedule name or path containing markup characters from being
        // rendered as rich text.
        QCOMPARE(dialog.notice()->textFormat(), Qt::PlainText);
        QVERIFY2(dialog.notice()->text().startsWith(QStringLiteral("Owner daily: Not sending: ")),
                 qPrintable(dialog.notice()->text()));
        QVERIFY(dialog.notice()->text().contains(lock));

        QVERIFY(QDir(lock).removeRecursively());
        engine->onTick();
        // Waits for the message to be recorded before the list is read again, as sending may
        // finish after onTick() returns.
        QTRY_COMPARE(provider->sent.size(), 1);
        dialog.refresh();
        QCOMPARE(dialog.table()->item(0, 5)->text(), QStringLiteral("Active"));
        QVERIFY(dialog.notice()->isHidden());
    }

    // The list left open follows the engine: a lock file that becomes
    // unusable turns the row to "Not sending", and once it is mended and
    // the report went out the row reads "Active" again, the notice gone.
    void openListFollowsAnUnusableLockFile()
    {
        const int id = addOwnerDaily();
        QVERIFY(id > 0);
        engine->setClock([] { return QDateTime(QDate(2026, 12, 1), QTime(8, 30)); });
        // Opened before the lock becomes unusable, and refresh() is not called in this test. The
        // row and the notice must therefore change through the engine's own signal to the open
        // list.
        ScheduleDialog dialog(engine.get());
        QCOMPARE(dialog.table()->item(0, 5)->text(), QStringLiteral("Active"));

        const QString lock = WorkClaim::lockPathFor(t->path(), QStringLiteral("schedule-%1").arg(id));
        QVERIFY(QDir().mkpath(lock));
        engine->onTick();
        QCOMPARE(dialog.table()->item(0, 5)->text(), QStringLiteral("Not sending"));
        QVERIFY(!dialog.notice()->isHidden());
        QVERIFY(dialog.notice()->text().contains(lock));

        QVERIFY(QDir(lock).removeRecursively());
        engine->onTick();
        QTRY_COMPARE(provider->sent.size(), 1);
        QCOMPARE(dialog.table()->item(0, 5)->text(), QStringLiteral("Active"));
        QVERIFY(dialog.notice()->isHidden());
    }

    // Every messaging window fits a 1024x768 screen with its buttons on it.
    void windowsFitTheSmallestScreen()
    {
        ScheduleDialog list(engine.get());
        ScheduleEditorDialog editor(engine.get(), -1);
        MpesaSetupDialog mpesa;
        // Pictures are saved only when this variable is set. The folder must already exist, since
        // saving an image does not create it, and a failed save does not fail the test.
        const QString folder = qEnvironmentVariable("QUORVANE_SCREENSHOTS");
        for (QDialog* d : {static_cast<QDialog*>(&list), static_cast<QDialog*>(&editor), static_cast<QDialog*>(&mpesa)}) {
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d));
            // The height limit is 740 and not 768, which leaves 28 pixels of the screen free. The
            // failure message gives the title and the measured size.
            QVERIFY2(d->width() <= 1024 && d->height() <= 740,
                     qPrintable(QStringLiteral("%1 is %2x%3").arg(d->windowTitle()).arg(d->width()).arg(d->height())));
            QVERIFY(d->minimumSizeHint().height() <= 740);
            if (!folder.isEmpty())
                d->grab().save(folder + u'/' + QString::fromLatin1(d->metaObject()->className()) + QStringLiteral(".png"));
        }
    }

    void changesNeedAccessSettings()
    {
        MessageSchedule s;
        s.name = QStringLiteral("x");
        s.recipients = {QStringLiteral("+254712345678")};
        s.providerName = QStringLiteral("WhatsApp (Twilio)");
        // Added while the Admin is still signed in, so that the Cashier has a schedule to try to
        // change.
        engine->addSchedule(s);
        UserManager::instance()->logout();
        signInAs(QStringLiteral("Cashier"));
        ScheduleDialog dialog(engine.get());
        // A row is selected first, so the refusal comes from the missing right and not from an
        // empty selection. The last check makes sure that the schedule was not paused behind the
        // message.
        dialog.table()->selectRow(0);
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        dialog.onToggleActive();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(script.seen.value(0).title, QStringLiteral("Access Denied"));
        QVERIFY(engine->getAllSchedules().first().isActive);
    }
};

QUORVANE_TEST_MAIN(TestScheduleDialogs)
#include "tst_scheduledialogs.moc"
