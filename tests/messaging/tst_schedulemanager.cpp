/*
 * Drives ScheduleManager through its public calls and checks what it sends, what it stores and
 * what it reports. Time comes from a clock handed to the engine with setClock, so a test moves a
 * local variable forward and then calls onTick or notifySalesThreshold instead of waiting. A send
 * goes to a FakeProvider, which records it in `sent`; its answer arrives through the event loop,
 * so events have to run before scheduleFired or lastSent can be checked. Stored state is read back
 * with plain SQL or by a second engine on the same database file. Two tests go further and run
 * separate processes against a local HTTP relay.
 */
#include "messaging/fakeprovider.h"

#include "access/moneyformat.h"
#include "data/database.h"
#include "data/salesfixture.h"
#include "data/workclaim.h"
#include "messaging/schedulemanager.h"
#include "access/installationsettings.h"
#include "support/goldenfile.h"
#include "support/scriptedhttpserver.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>

namespace {

// Gives a schedule that can be sent as it stands: one recipient, and a provider name that matches
// the FakeProvider the tests register as "Fake". Tests that need another type change the fields
// afterwards. The created date matters, because a slot earlier than it is not owed: a daily 08:00
// schedule made on 1 December at 10:00 first fires on 2 December.
MessageSchedule daily(const QString& name, const QTime& at, const QDateTime& created)
{
    MessageSchedule s;
    s.name = name;
    s.type = int(ScheduleType::Daily);
    s.reportType = int(ReportType::XReport);
    s.sendTime = at;
    s.recipients = {QStringLiteral("+254700000001")};
    s.providerName = QStringLiteral("Fake");
    s.createdDate = created;
    s.createdBy = QStringLiteral("User");
    return s;
}

// Local time with zero seconds and milliseconds, so results can be compared for exact equality.
QDateTime at(int y, int m, int d, int h, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Runs the engine's one-minute tick from `from` to `to` on an injected
// clock, letting the provider's answers arrive after each tick.
void tickThrough(ScheduleManager& engine, QDateTime& clock, const QDateTime& to)
{
    // The end is inclusive and the clock is left one minute past it, so a following call carries
    // on without repeating or skipping a minute: a run to 07:59 leaves 08:00, which is the next
    // call's first tick.
    while (clock <= to) {
        engine.onTick();
        // Answers are handled while the clock still shows the minute of the tick that caused them,
        // which is why the clock moves last. The second pass gives events queued during the first
        // one their turn.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        clock = clock.addSecs(60);
    }
}

} // namespace

// Each test that needs storage makes its own TestDatabase and engine, so ids start afresh and no
// test leans on schedules left by another.
class TestScheduleManager : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a moment and the latest slot at or before it, for a send time of 08:00 that
    // dueSlots sets for every row. The day fields a type doesn't use are filled with 1.
    void dueSlots_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("dayOfWeek");
        QTest::addColumn<int>("dayOfMonth");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("due");
        const int d = int(ScheduleType::Daily), w = int(ScheduleType::Weekly), m = int(ScheduleType::Monthly);
        // 2026-12-01 is a Tuesday.
        QTest::newRow("daily before the time: yesterday") << d << 1 << 1 << at(2026, 12, 1, 7, 59) << at(2026, 11, 30, 8);
        // A slot counts as due at its exact minute, not only after it.
        QTest::newRow("daily at the time: today") << d << 1 << 1 << at(2026, 12, 1, 8) << at(2026, 12, 1, 8);
        // Weekdays run from 1 for Monday to 7 for Sunday, as in QDate. From Wednesday 2 December
        // the last Friday is 27 November.
        QTest::newRow("weekly Friday from Wednesday") << w << 5 << 1 << at(2026, 12, 2, 10) << at(2026, 11, 27, 8);
        QTest::newRow("weekly Sunday on Sunday") << w << 7 << 1 << at(2026, 12, 6, 9) << at(2026, 12, 6, 8);
        // The weekday matches, but 07:00 is before 08:00, so the answer goes back seven whole
        // days, from 1 December to 24 November.
        QTest::newRow("weekly today but later: a week back") << w << 2 << 1 << at(2026, 12, 1, 7) << at(2026, 11, 24, 8);
        // A day the month doesn't have falls back to its last day, so 31 means 30 in April.
        QTest::newRow("monthly 31 in April") << m << 1 << 31 << at(2026, 4, 30, 12) << at(2026, 4, 30, 8);
        // In mid March the slot of 31 March is still ahead, so the month before is used, and the
        // day is fitted again to that month: 28 in 2026, and 29 in the leap year of the next row.
        QTest::newRow("monthly 31 mid March: February") << m << 1 << 31 << at(2026, 3, 15, 10) << at(2026, 2, 28, 8);
        QTest::newRow("monthly 31 leap February") << m << 1 << 31 << at(2028, 3, 15, 10) << at(2028, 2, 29, 8);
        QTest::newRow("monthly 31 on 31 March") << m << 1 << 31 << at(2026, 3, 31, 8) << at(2026, 3, 31, 8);
        // Types that are not driven by the time of day have no slot, which is shown by an invalid
        // QDateTime.
        QTest::newRow("shift close: none") << int(ScheduleType::OnShiftClose) << 1 << 1 << at(2026, 3, 31, 8) << QDateTime();
        QTest::newRow("custom: none") << int(ScheduleType::Custom) << 1 << 1 << at(2026, 3, 31, 8) << QDateTime();
    }
    // mostRecentDue is static and takes the moment as an argument, so these cases need neither a
    // database nor a clock.
    void dueSlots()
    {
        QFETCH(int, type);
        QFETCH(int, dayOfWeek);
        QFETCH(int, dayOfMonth);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, due);
        MessageSchedule s;
        s.type = type;
        s.dayOfWeek = dayOfWeek;
        s.dayOfMonth = dayOfMonth;
        s.sendTime = QTime(8, 0);
        QCOMPARE(ScheduleManager::mostRecentDue(s, now), due);
    }

    // Covers the whole path between memory and table: add, load in a new engine, update, delete,
    // and the answers given for an id that doesn't exist.
    void storeRoundTripsAndNumbersFromTheTable()
    {
        TestDatabase db;
        QSqlDatabase sql = QSqlDatabase::database();
        {
            // This engine lives only in the inner block, so what the later one knows must have
            // been read from the table.
            ScheduleManager engine(db.db());
            QVERIFY(engine.initDatabase());
            QVERIFY(engine.getAllSchedules().isEmpty());
            MessageSchedule s = daily(QStringLiteral("Owner"), QTime(8, 0), at(2026, 12, 1, 10));
            s.recipients = {QStringLiteral("0700 000 001"), QStringLiteral("+44 7700 900001")};
            QCOMPARE(engine.addSchedule(s), 1);
        }
        // Recipients are kept in one column, joined by commas and otherwise unchanged; the spaces
        // inside a number stay.
        QCOMPARE(SalesFixture::scalar(sql, QStringLiteral("SELECT recipients FROM message_schedules")).toString(),
                 QStringLiteral("0700 000 001,+44 7700 900001"));
        // A schedule that was never sent holds NULL here rather than an empty text.
        QVERIFY(SalesFixture::scalar(sql, QStringLiteral("SELECT last_sent IS NULL FROM message_schedules")).toBool());
        // The two rows are written behind the engine's back, with ids out of order and a gap. The
        // is_active value of 2 is neither 0 nor 1, and the reload below has to read it as
        // inactive.
        SalesFixture::run(sql, QStringLiteral("INSERT INTO message_schedules (id, name, type, is_active) VALUES (7, 'x', 0, 2)"));
        SalesFixture::run(sql, QStringLiteral("INSERT INTO message_schedules (id, name, type) VALUES (3, 'y', 0)"));

        ScheduleManager engine(db.db());
        QVERIFY(engine.initDatabase());
        QCOMPARE(engine.getAllSchedules().size(), 3);
        QCOMPARE(engine.getSchedule(1).recipients.size(), 2);
        QCOMPARE(engine.getSchedule(1).createdDate, at(2026, 12, 1, 10));
        QVERIFY(!engine.getSchedule(7).isActive);
        // The new id follows the highest one in the table, not the number of rows: with 1, 3 and 7
        // present, a count would give 4, while the engine gives 8.
        QCOMPARE(engine.addSchedule(daily(QStringLiteral("n"), QTime(9, 0), at(2026, 12, 1, 10))), 8);

        MessageSchedule edited = engine.getSchedule(1);
        edited.name = QStringLiteral("Renamed");
        // The creation date can't be changed through an update. The other edits are saved, but the
        // column keeps the first value, as the query below shows.
        edited.createdDate = at(2030, 1, 1, 0);
        QVERIFY(engine.updateSchedule(edited));
        QCOMPARE(SalesFixture::scalar(sql, QStringLiteral("SELECT created_date FROM message_schedules WHERE id = 1")).toString(),
                 QStringLiteral("2026-12-01T10:00:00"));
        // An unknown id gives back a schedule with id -1, so callers have to check the id before
        // they use the result.
        QCOMPARE(engine.getSchedule(99).id, -1);
        MessageSchedule ghost;
        ghost.id = 99;
        QVERIFY(!engine.updateSchedule(ghost));
        QVERIFY(!engine.deleteSchedule(99));
        QVERIFY(engine.deleteSchedule(3));
        // Rows 1, 3, 7 and 8 existed and 3 was deleted, so the refused calls for 99 left the other
        // three alone.
        QCOMPARE(SalesFixture::rowCount(sql, QStringLiteral("message_schedules")), 3);

        // A recipient holding a comma would come back as two: refused.
        MessageSchedule comma = daily(QStringLiteral("c"), QTime(9, 0), at(2026, 12, 1, 10));
        comma.recipients = {QStringLiteral("owner@shop.co.ke,+254700000001")};
        QCOMPARE(engine.addSchedule(comma), -1);
        QVERIFY(engine.lastError().contains(QStringLiteral("comma")));
        // The same rule has to hold on update. The refused list must not reach memory either, so
        // schedule 1 still shows its two recipients afterwards.
        MessageSchedule stored = engine.getSchedule(1);
        stored.recipients = comma.recipients;
        QVERIFY(!engine.updateSchedule(stored));
        QCOMPARE(engine.getSchedule(1).recipients.size(), 2);
    }

    // A write that does not reach the file is reported, and memory keeps
    // what the file holds.
    void failedWritesAreReported()
    {
        TestDatabase db;
        ScheduleManager engine(db.db());
        QVERIFY(engine.initDatabase());
        // Stored before the triggers exist, so there is one good row for the failing update and
        // delete to work on.
        const int id = engine.addSchedule(daily(QStringLiteral("Kept"), QTime(8, 0), at(2026, 12, 1, 10)));
        QVERIFY(id > 0);
        // A trigger that raises ABORT makes SQLite refuse the statement with the given text. This
        // stands in for a failing disk on a database that is otherwise open and readable, and its
        // text can be looked for in lastError.
        SalesFixture::run(QSqlDatabase::database(),
                          QStringLiteral("CREATE TRIGGER no_writes BEFORE INSERT ON message_schedules "
                                         "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
        SalesFixture::run(QSqlDatabase::database(),
                          QStringLiteral("CREATE TRIGGER no_updates BEFORE UPDATE ON message_schedules "
                                         "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
        SalesFixture::run(QSqlDatabase::database(),
                          QStringLiteral("CREATE TRIGGER no_deletes BEFORE DELETE ON message_schedules "
                                         "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
        QCOMPARE(engine.addSchedule(daily(QStringLiteral("Lost"), QTime(8, 0), at(2026, 12, 1, 10))), -1);
        QVERIFY(engine.lastError().contains(QStringLiteral("disk says no")));
        // Only "Kept" is listed: the schedule whose insert failed must not stay in memory, or it
        // would be sent until the next restart and then vanish.
        QCOMPARE(engine.getAllSchedules().size(), 1);
        MessageSchedule renamed = engine.getSchedule(id);
        renamed.name = QStringLiteral("Other");
        QVERIFY(!engine.updateSchedule(renamed));
        // The copy was renamed, not the engine's own entry, so this shows that the engine didn't
        // take the new name before the write succeeded.
        QCOMPARE(engine.getSchedule(id).name, QStringLiteral("Kept"));
        QVERIFY(!engine.deleteSchedule(id));
        QCOMPARE(engine.getAllSchedules().size(), 1);
    }

    // Two program copies add schedules to one file, each engine loaded
    // before the other's additions: every schedule keeps its own row, and a
    // send stamps only the schedule that was sent.
    void twoEnginesAddingSchedulesNeverShareAnId()
    {
        TestDatabase db;
        QSqlDatabase sql = QSqlDatabase::database();
        ScheduleManager first(db.db());
        ScheduleManager second(db.db());
        QVERIFY(first.initDatabase());
        QVERIFY(second.initDatabase());
        QList<int> ids;
        // The engines take turns, so each one's loaded list is out of date by the time it adds
        // again. Eleven rounds with two engines make the 22 rows counted below.
        for (int i = 0; i < 11; ++i) {
            for (ScheduleManager* engine : {&first, &second}) {
                const QString name = (engine == &first ? QStringLiteral("A-") : QStringLiteral("B-")) + QString::number(i);
                const int id = engine->addSchedule(daily(name, QTime(8, 0), at(2026, 11, 1, 10)));
                QVERIFY2(id > 0, qPrintable(engine->lastError()));
                QVERIFY2(!ids.contains(id), qPrintable(QStringLiteral("id %1 given twice").arg(id)));
                ids.append(id);
                QCOMPARE(engine->getSchedule(id).name, name);
            }
        }
        QCOMPARE(SalesFixture::rowCount(sql, QStringLiteral("message_schedules")), 22);
        // Checks each engine's memory against the table by id. If one engine had written over a
        // row of the other, the name under that id would differ.
        for (ScheduleManager* engine : {&first, &second})
            for (const MessageSchedule& s : engine->getAllSchedules())
                QCOMPARE(SalesFixture::scalar(sql, QStringLiteral("SELECT name FROM message_schedules WHERE id = %1")
                                                       .arg(s.id))
                             .toString(),
                         s.name);

        // The second copy's schedule goes out: only its own row is stamped.
        FakeProvider provider(QStringLiteral("Fake"));
        second.registerProvider(&provider);
        second.setClock([] { return at(2026, 12, 1, 12); });
        // The second id handed out belongs to the second engine's first schedule, "B-0", the name
        // expected on the single stamped row.
        const int sentId = ids.at(1);
        QVERIFY(second.sendNow(sentId));
        // sendNow returns before the provider has answered, and lastSent is set only by the
        // answer, so the check has to wait for it.
        QTRY_VERIFY(second.getSchedule(sentId).lastSent.isValid());
        QCOMPARE(SalesFixture::scalar(sql, QStringLiteral("SELECT COUNT(*) FROM message_schedules "
                                                          "WHERE last_sent IS NOT NULL"))
                     .toInt(),
                 1);
        QCOMPARE(SalesFixture::scalar(sql, QStringLiteral("SELECT name FROM message_schedules "
                                                          "WHERE last_sent IS NOT NULL"))
                     .toString(),
                 QStringLiteral("B-0"));

        // Within one run an id is not given again, also after the newest
        // schedule was deleted.
        const int newest = first.addSchedule(daily(QStringLiteral("newest"), QTime(8, 0), at(2026, 11, 1, 10)));
        QVERIFY(first.deleteSchedule(newest));
        QVERIFY(first.addSchedule(daily(QStringLiteral("after"), QTime(8, 0), at(2026, 11, 1, 10))) > newest);
    }

    // The schedule is made at 10:00, after that day's 08:00 slot, so the first slot owed is 08:00
    // the next day.
    void dailyFiresAtItsNextSlotOnly()
    {
        TestDatabase db;
        ScheduleManager engine(db.db());
        QVERIFY(engine.initDatabase());
        FakeProvider provider(QStringLiteral("Fake"));
        engine.registerProvider(&provider);
        QDateTime clock = at(2026, 12, 1, 10);
        engine.setClock([&clock] { return clock; });
        const int id = engine.addSchedule(daily(QStringLiteral("Daily"), QTime(8, 0), clock));

        // Almost 22 hours of ticks without a slot. The run stops at 07:59 and leaves the clock at
        // 08:00, so the first tick of the next run falls exactly on the slot.
        tickThrough(engine, clock, at(2026, 12, 2, 7, 59));
        QVERIFY(provider.sent.isEmpty());
        tickThrough(engine, clock, at(2026, 12, 2, 12));
        // The ticks go on until noon, and the one send at 08:00 has to satisfy them all.
        QCOMPARE(provider.sent.size(), 1);
        QCOMPARE(engine.getSchedule(id).lastSent, at(2026, 12, 2, 8));
    }

    // A slot that passed while no engine was running is made up for once, and a stamp written in a
    // slightly different form is still understood.
    void missedSlotIsSentOnceAfterStart()
    {
        TestDatabase db;
        FakeProvider provider(QStringLiteral("Fake"));
        {
            ScheduleManager first(db.db());
            QVERIFY(first.initDatabase());
            MessageSchedule s = daily(QStringLiteral("Daily"), QTime(8, 0), at(2026, 11, 1, 10));
            // The slot of 30 November was served at 08:05, which leaves only the one of 1 December
            // open.
            s.lastSent = at(2026, 11, 30, 8, 5);
            first.addSchedule(s);
        }
        // Written by other means, in another ISO form of the same time.
        SalesFixture::run(QSqlDatabase::database(),
                          QStringLiteral("UPDATE message_schedules SET last_sent = '2026-11-30T08:05:00.000'"));
        // The till was closed over the 08:00 slot and starts at 09:30.
        ScheduleManager engine(db.db());
        QVERIFY(engine.initDatabase());
        engine.registerProvider(&provider);
        QDateTime clock = at(2026, 12, 1, 9, 31);
        engine.setClock([&clock] { return clock; });
        // The first tick at 09:31 sends and moves lastSent past the 08:00 slot, so the remaining
        // ticks of the day find nothing owed.
        tickThrough(engine, clock, at(2026, 12, 1, 23, 59));
        QCOMPARE(provider.sent.size(), 1);
    }

    // A program started again after the slot (a restart after a crash
    // included) sends the missed report as it starts, not a minute later
    // at its first tick.
    void missedSlotIsSentAsTheEngineStarts()
    {
        TestDatabase db;
        FakeProvider provider(QStringLiteral("Fake"));
        ScheduleManager engine(db.db());
        QVERIFY(engine.initDatabase());
        engine.registerProvider(&provider);
        QVERIFY(engine.addSchedule(daily(QStringLiteral("Daily"), QTime(8, 0), at(2026, 11, 1, 10))) > 0);
        // Forty seconds past the slot, and set before start, which reads the clock at once.
        engine.setClock([] { return at(2026, 12, 1, 8, 0).addSecs(40); });
        engine.start();
        // No events are processed between start and this check, so the message must have been
        // handed to the provider inside the call itself.
        QCOMPARE(provider.sent.size(), 1);
    }

    // A failed send is tried again, but with a pause and a limit, and the next day's slot begins
    // with a full set of tries.
    void failedSlotIsTriedThreeTimesFiveMinutesApart()
    {
        TestDatabase db;
        ScheduleManager engine(db.db());
        QVERIFY(engine.initDatabase());
        FakeProvider provider(QStringLiteral("Fake"));
        provider.answerSuccess = false;
        engine.registerProvider(&provider);
        QDateTime clock = at(2026, 12, 1, 7, 0);
        engine.setClock([&clock] { return clock; });
        engine.addSchedule(daily(QStringLiteral("Daily"), QTime(8, 0), at(2026, 11, 30, 9)));
        QList<QDateTime> attempts;
        // Every attempt ends in scheduleFired, and tickThrough hasn't moved the clock yet at that
        // point, so `clock` is the minute of the attempt.
        connect(&engine, &ScheduleManager::scheduleFired, this, [&](int, bool ok) {
            QVERIFY(!ok);
            attempts.append(clock);
        });
        // Ends at 08:30 on the second day to leave room for its third try, which can come at 08:10
        // at the earliest.
        tickThrough(engine, clock, at(2026, 12, 2, 8, 30));
        // Yesterday's slot came before the schedule was made; today's and
        // tomorrow's get three attempts each, then the slot is given up.
        QCOMPARE(attempts.size(), 6);
        // Compares neighbours within one day: 0 with 1, 1 with 2, 3 with 4 and 4 with 5. The step
        // from 2 to 3 is left out because it crosses from one day's slot to the next.
        for (int i : {1, 2, 4, 5})
            QVERIFY(attempts.at(i - 1).secsTo(attempts.at(i)) >= 300);
        QCOMPARE(attempts.at(0), at(2026, 12, 1, 8));
        QCOMPARE(attempts.at(3), at(2026, 12, 2, 8));
    }

    // A slot whose lock file cannot be used (a folder in its place, as
    // another account's file would be) is not used up by the tries: it stays
    // due, the reason is told once and kept for the schedule list, and the
    // report goes out at the first tick after the file was mended.
    void unusableLockFileKeepsTheSlotDue()
    {
        TestDatabase db;
        ScheduleManager engine(db.db());
        QVERIFY(engine.initDatabase());
        FakeProvider provider(QStringLiteral("Fake"));
        engine.registerProvider(&provider);
        QDateTime clock = at(2026, 12, 1, 7, 0);
        engine.setClock([&clock] { return clock; });
        const int id = engine.addSchedule(daily(QStringLiteral("Daily"), QTime(8, 0), at(2026, 11, 1, 10)));
        const QString lock = WorkClaim::lockPathFor(db.path(), QStringLiteral("schedule-%1").arg(id));
        // A directory at the lock's path can't be opened as a file, so the claim fails for a
        // reason that waiting won't cure. The path is built from the database path and the
        // schedule's id, so the schedule has to be added first.
        QVERIFY(QDir().mkpath(lock));
        QSignalSpy errors(&engine, &ScheduleManager::messageError);

        // From 08:00 to 09:00 there are 61 ticks, far beyond the three tries a failed send gets. A
        // slot that used up its tries on the lock would be lost by now.
        tickThrough(engine, clock, at(2026, 12, 1, 9, 0)); // an hour of ticks past the slot
        QVERIFY(provider.sent.isEmpty());
        QCOMPARE(errors.count(), 1);
        const QString reason = engine.notSendingReason(id);
        // The reason has to name the path and say what to do, since only a person can remove what
        // is in the way. The signal carries the same text as the stored reason.
        QVERIFY2(reason.contains(lock), qPrintable(reason));
        QVERIFY2(reason.contains(QStringLiteral("remove it")), qPrintable(reason));
        QCOMPARE(errors.first().at(1).toString(), reason);

        QVERIFY(QDir(lock).removeRecursively());
        // The clock already stands at 09:01, so this is exactly one tick.
        tickThrough(engine, clock, at(2026, 12, 1, 9, 1));
        QCOMPARE(provider.sent.size(), 1);
        // The body names the slot it belongs to, 08:00, while lastSent below holds the time it
        // really went out, 09:01.
        QVERIFY(provider.sent.first().second.contains(QStringLiteral("2026-12-01 08:00")));
        QCOMPARE(engine.getSchedule(id).lastSent, at(2026, 12, 1, 9, 1));
        // The stored reason is cleared by the send, so the schedule list stops showing a problem
        // that is over.
        QVERIFY(engine.notSendingReason(id).isEmpty());
    }

    // A send that never answers counts as a failed attempt once the
    // provider's own time limit ends it; here the provider never answers, so
    // the schedule stays in flight and is not sent twice at once.
    void unansweredSendIsNotRepeatedWhileInFlight()
    {
        TestDatabase db;
        ScheduleManager engine(db.db());
        QVERIFY(engine.initDatabase());
        FakeProvider provider(QStringLiteral("Fake"));
        provider.answers = false;
        engine.registerProvider(&provider);
        QDateTime clock = at(2026, 12, 1, 8, 0);
        engine.setClock([&clock] { return clock; });
        engine.addSchedule(daily(QStringLiteral("Daily"), QTime(8, 0), at(2026, 11, 30, 9)));
        // An hour holds many five-minute retry pauses, so an engine that took silence for failure
        // would have sent again long before the end.
        tickThrough(engine, clock, at(2026, 12, 1, 9, 0));
        QCOMPARE(provider.sent.size(), 1);
    }

    // A threshold schedule is driven by notifySalesThreshold rather than by ticks, and fires once
    // per calendar day however often the total is reported.
    void salesThresholdFiresOnceADay()
    {
        TestDatabase db;
        ScheduleManager engine(db.db());
        QVERIFY(engine.initDatabase());
        FakeProvider provider(QStringLiteral("Fake"));
        engine.registerProvider(&provider);
        QDateTime clock = at(2026, 12, 1, 12);
        engine.setClock([&clock] { return clock; });
        // It has no slot, so the send time is left null.
        MessageSchedule s = daily(QStringLiteral("Big day"), QTime(), clock);
        s.type = int(ScheduleType::OnSalesThreshold);
        s.salesThreshold = 5000.0;
        engine.addSchedule(s);
        // Any total reaches a threshold of 0, so 0 has to mean switched off; otherwise the first
        // call with 4999.99 would already send.
        MessageSchedule zero = s;
        zero.salesThreshold = 0;
        engine.addSchedule(zero);
        // Carries the same threshold of 5000 but another type, which shows that the type decides
        // and not the amount alone.
        MessageSchedule shiftClose = s;
        shiftClose.type = int(ScheduleType::OnShiftClose);
        engine.addSchedule(shiftClose);

        engine.notifySalesThreshold(4999.99);
        QCoreApplication::processEvents();
        QCOMPARE(provider.sent.size(), 0);
        // Reaching the amount exactly is enough. The count goes from 0 to 1 here and stays there
        // for 9000.
        engine.notifySalesThreshold(5000.0);
        QCoreApplication::processEvents();
        QCOMPARE(provider.sent.size(), 1);
        engine.notifySalesThreshold(9000.0);
        QCoreApplication::processEvents();
        QCOMPARE(provider.sent.size(), 1);
        // Ticks must not fire it either, even though it is active and has no valid send time.
        tickThrough(engine, clock, at(2026, 12, 1, 13));
        QCOMPARE(provider.sent.size(), 1);
        clock = at(2026, 12, 2, 9);
        engine.notifySalesThreshold(6000.0);
        QCoreApplication::processEvents();
        QCOMPARE(provider.sent.size(), 2);
    }

    // Sending to several people succeeds as a whole even if one of them is refused, while a
    // schedule whose provider isn't registered fails at once.
    void refusedRecipientAndMissingProvider()
    {
        TestDatabase db;
        ScheduleManager engine(db.db());
        QVERIFY(engine.initDatabase());
        FakeProvider provider(QStringLiteral("Fake"));
        provider.refused = {QStringLiteral("+254700000002")};
        engine.registerProvider(&provider);
        // A second provider with a name already taken isn't listed twice. The refusal expected
        // below can only come from the first one, as the twin refuses nobody, so the first stays
        // in use.
        FakeProvider twin(QStringLiteral("Fake"));
        engine.registerProvider(&twin);
        QCOMPARE(engine.getAvailableProviders(), QStringList{QStringLiteral("Fake")});
        QDateTime clock = at(2026, 12, 1, 12);
        engine.setClock([&clock] { return clock; });
        MessageSchedule s = daily(QStringLiteral("Three"), QTime(8, 0), clock);
        s.recipients = {QStringLiteral("+254700000001"), QStringLiteral("+254700000002"), QStringLiteral("+254700000003")};
        // An inactive schedule can still be sent by hand.
        s.isActive = false;
        const int id = engine.addSchedule(s);
        MessageSchedule orphan = s;
        orphan.providerName = QStringLiteral("Gone");
        const int orphanId = engine.addSchedule(orphan);

        QSignalSpy errors(&engine, &ScheduleManager::messageError);
        QSignalSpy fired(&engine, &ScheduleManager::scheduleFired);
        QVERIFY(engine.sendNow(id));
        QTRY_COMPARE(fired.size(), 1);
        // Two of the three recipients were accepted, so the firing counts as a success and
        // lastSent is set; the refused one is reported on its own through messageError.
        QCOMPARE(fired.at(0).at(1).toBool(), true);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("Send rejected for +254700000002"));
        QCOMPARE(engine.getSchedule(id).lastSent, clock);

        // Nothing was handed out, so there is no answer to wait for: the error and the failed
        // scheduleFired are both emitted before sendNow returns.
        QVERIFY(!engine.sendNow(orphanId));
        QCOMPARE(errors.last().at(1).toString(), QStringLiteral("Provider not found: Gone"));
        QCOMPARE(fired.last().at(1).toBool(), false);
    }

    // A slot sent late (the till was signed out over it, or its first try
    // failed before midnight) carries the figures and the name of the day
    // it belongs to; one older than the catch-up window is dropped.
    void lateSlotReportsItsOwnDay_data()
    {
        QTest::addColumn<QDateTime>("lastSent");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<bool>("firstTryFails");
        // Last sent on 30 November and started at 08:00 on 2 December, so the slot of 1 December
        // at 23:58 is about eight hours late.
        QTest::newRow("till closed over the slot")
            << at(2026, 11, 30, 23, 58) << at(2026, 12, 2, 8, 0) << false;
        // The first try is at 23:58 and fails. The retry waits at least five minutes, so it falls
        // at 00:03 or later, on the next date.
        QTest::newRow("retry after midnight")
            << at(2026, 11, 30, 23, 58) << at(2026, 12, 1, 23, 57) << true;
    }
    // Runs both ways of being late through the same checks; only the number of sends differs.
    void lateSlotReportsItsOwnDay()
    {
        QFETCH(QDateTime, lastSent);
        QFETCH(QDateTime, start);
        QFETCH(bool, firstTryFails);
        TestDatabase db;
        QSqlDatabase sql = QSqlDatabase::database();
        const int product = SalesFixture::addProduct(sql, QStringLiteral("Milk"), 12000, 9000, 50);
        // One sale on the slot's day and one on the morning after. The right report shows 36000
        // and one transaction, while one that took in both days would show 48000 and two.
        SalesFixture::addSale(sql, SalesFixture::utcStamp(at(2026, 12, 1, 12)), 36000, QStringLiteral("Cash"),
                              {{product, QStringLiteral("Milk"), 3, 12000, 9000}});
        SalesFixture::addSale(sql, SalesFixture::utcStamp(at(2026, 12, 2, 7, 30)), 12000, QStringLiteral("Cash"),
                              {{product, QStringLiteral("Milk"), 1, 12000, 9000}});
        ScheduleManager engine(db.db());
        QVERIFY(engine.initDatabase());
        FakeProvider provider(QStringLiteral("Fake"));
        provider.answerSuccess = !firstTryFails;
        engine.registerProvider(&provider);
        MessageSchedule s = daily(QStringLiteral("Z"), QTime(23, 58), at(2026, 11, 1, 10));
        s.reportType = int(ReportType::ZReport);
        s.lastSent = lastSent;
        const int id = engine.addSchedule(s);
        QDateTime clock = start;
        engine.setClock([&clock] { return clock; });
        // Runs when the first attempt has been answered and lets the next one succeed, so exactly
        // one try fails. In the row without a failure it changes nothing.
        connect(&engine, &ScheduleManager::scheduleFired, &provider, [&provider] { provider.answerSuccess = true; });

        // Fifteen minutes from 23:57 reach 00:12, which covers the retry due from 00:03.
        tickThrough(engine, clock, start.addSecs(15 * 60));
        const qsizetype sends = firstTryFails ? 2 : 1;
        QCOMPARE(provider.sent.size(), sends);
        // The last message is the one that counts, since after a failed try the list also holds
        // the first attempt.
        const QString body = provider.sent.last().second;
        QVERIFY2(body.contains(QStringLiteral("📅 2026-12-01 23:58")), qPrintable(body));
        QVERIFY2(body.contains(QStringLiteral("Total Sales: ") + formatMoney(36000)), qPrintable(body));
        QVERIFY2(body.contains(QStringLiteral("Transactions: 1")), qPrintable(body));
        QVERIFY(engine.getSchedule(id).lastSent > at(2026, 12, 1, 23, 58));
    }

    // The slot is Monday 30 November at 09:00 and the engine first ticks on Thursday at 10:00,
    // three days and an hour later.
    void slotOlderThanTheCatchUpWindowIsDropped()
    {
        TestDatabase db;
        ScheduleManager engine(db.db());
        QVERIFY(engine.initDatabase());
        FakeProvider provider(QStringLiteral("Fake"));
        engine.registerProvider(&provider);
        MessageSchedule s = daily(QStringLiteral("Weekly"), QTime(9, 0), at(2026, 11, 1, 10));
        s.type = int(ScheduleType::Weekly);
        s.dayOfWeek = 1; // Monday 30 November
        s.lastSent = at(2026, 11, 23, 9, 0);
        engine.addSchedule(s);
        QDateTime clock = at(2026, 12, 3, 10, 0); // Thursday
        engine.setClock([&clock] { return clock; });
        // Has to be set up before the ticks. It also checks that the drop is logged, because
        // QtTest fails a test whose expected message never appears.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("dropped the \"2026-11-30 09:00\" slot")));
        tickThrough(engine, clock, at(2026, 12, 3, 11, 0));
        QVERIFY(provider.sent.isEmpty());
        // The next Monday's slot is sent as usual.
        clock = at(2026, 12, 7, 9, 0);
        tickThrough(engine, clock, at(2026, 12, 7, 9, 2));
        QCOMPARE(provider.sent.size(), 1);
    }

    // The clock ran ahead and was put back: the stamps written meanwhile
    // count as sent at the correction, and the next slots go out.
    void clockPutBackDoesNotSilenceSchedules()
    {
        TestDatabase db;
        ScheduleManager engine(db.db());
        QVERIFY(engine.initDatabase());
        FakeProvider provider(QStringLiteral("Fake"));
        engine.registerProvider(&provider);
        // Three schedules, each with a date from June 2027 in a different role: a send, a
        // creation, and a threshold send. Taken at face value, each would keep its schedule quiet
        // until then.
        MessageSchedule sent = daily(QStringLiteral("Sent ahead"), QTime(8, 0), at(2026, 11, 1, 10));
        sent.lastSent = at(2027, 6, 1, 8, 0);
        const int sentId = engine.addSchedule(sent);
        engine.addSchedule(daily(QStringLiteral("Made ahead"), QTime(8, 0), at(2027, 6, 1, 7, 0)));
        MessageSchedule threshold = daily(QStringLiteral("Big day"), QTime(), at(2026, 11, 1, 10));
        threshold.type = int(ScheduleType::OnSalesThreshold);
        threshold.salesThreshold = 100.0;
        threshold.lastSent = at(2027, 6, 1, 12, 0);
        engine.addSchedule(threshold);

        QDateTime clock = at(2026, 12, 1, 7, 0);
        engine.setClock([&clock] { return clock; });
        tickThrough(engine, clock, at(2026, 12, 1, 7, 5));
        QVERIFY(provider.sent.isEmpty());
        // The future stamp was replaced in the table by the time of the first tick, 07:00, and not
        // merely ignored in memory. That also keeps yesterday's 08:00 slot from being sent as a
        // late one.
        QCOMPARE(SalesFixture::scalar(QSqlDatabase::database(),
                                      QStringLiteral("SELECT last_sent FROM message_schedules WHERE id = %1").arg(sentId))
                     .toString(),
                 QStringLiteral("2026-12-01T07:00:00"));
        // Goes on from 07:06 and passes 08:00, where both daily schedules fire.
        tickThrough(engine, clock, at(2026, 12, 1, 8, 1));
        QCOMPARE(provider.sent.size(), 2);
        // Counted as sent today at the correction; tomorrow it fires again.
        engine.notifySalesThreshold(500.0);
        QCoreApplication::processEvents();
        QCOMPARE(provider.sent.size(), 2);
        // No tick runs at this hour, so the third message is the threshold schedule's alone; the
        // daily ones, due since 08:00, would need onTick.
        clock = at(2026, 12, 2, 9, 0);
        engine.notifySalesThreshold(500.0);
        QCoreApplication::processEvents();
        QCOMPARE(provider.sent.size(), 3);
    }

    // A threshold message whose answer comes after midnight belongs to the
    // day it was sent on.
    void thresholdAnsweredAfterMidnightDoesNotBlockTheNextDay()
    {
        TestDatabase db;
        ScheduleManager engine(db.db());
        QVERIFY(engine.initDatabase());
        FakeProvider provider(QStringLiteral("Fake"));
        engine.registerProvider(&provider);
        QDateTime clock = at(2026, 12, 1, 23, 59);
        engine.setClock([&clock] { return clock; });
        MessageSchedule s = daily(QStringLiteral("Big day"), QTime(), at(2026, 11, 1, 10));
        s.type = int(ScheduleType::OnSalesThreshold);
        s.salesThreshold = 100.0;
        const int id = engine.addSchedule(s);
        QSignalSpy fired(&engine, &ScheduleManager::scheduleFired);
        // The message goes out at 23:59, but its answer waits for the event loop, which doesn't
        // run until the clock has been moved past midnight.
        engine.notifySalesThreshold(500.0);
        clock = at(2026, 12, 2, 0, 1); // the answer arrives after midnight
        QTRY_COMPARE(fired.size(), 1);
        // Stamped with the answer's time, it would count as sent on 2 December and the
        // notification at 10:00 that day would be held back.
        QCOMPARE(engine.getSchedule(id).lastSent.date(), QDate(2026, 12, 1));
        clock = at(2026, 12, 2, 10, 0);
        engine.notifySalesThreshold(500.0);
        QTRY_COMPARE(fired.size(), 2);
        QCOMPARE(provider.sent.size(), 2);
    }

    // Two engines over one file (as two program copies) send a slot once:
    // the one holding the claim sends, the other learns of it.
    void twoEnginesOnOneFileSendOnce()
    {
        TestDatabase db;
        FakeProvider provider(QStringLiteral("Fake"));
        QDateTime clock = at(2026, 12, 1, 8, 0);
        ScheduleManager first(db.db());
        ScheduleManager second(db.db());
        QVERIFY(first.initDatabase());
        const int id = first.addSchedule(daily(QStringLiteral("Daily"), QTime(8, 0), at(2026, 11, 1, 10)));
        MessageSchedule threshold = daily(QStringLiteral("Big day"), QTime(), at(2026, 11, 1, 10));
        threshold.type = int(ScheduleType::OnSalesThreshold);
        threshold.salesThreshold = 100.0;
        first.addSchedule(threshold);
        // Loaded only after both schedules were added, so the second engine knows them from the
        // start.
        QVERIFY(second.initDatabase());
        // Both engines share one provider and one clock, so `sent` counts the messages of the two
        // together.
        for (ScheduleManager* engine : {&first, &second}) {
            engine->registerProvider(&provider);
            engine->setClock([&clock] { return clock; });
        }
        // No events run between these four calls, so the first engine's sends are still unanswered
        // when the second one tries. Two messages are right: one daily and one threshold.
        first.onTick();
        second.onTick();
        first.notifySalesThreshold(500.0);
        second.notifySalesThreshold(500.0);
        QTRY_COMPARE(provider.sent.size(), 2);
        // Gives a second copy of a message time to turn up; the count above would already be met
        // before it came.
        QTest::qWait(50);
        QCOMPARE(provider.sent.size(), 2);
        // The second engine's next try reads the first one's send and sends
        // nothing.
        const QDateTime sent = clock;
        // One second more than the five-minute retry pause, so the second engine is free to try
        // again and has to find out from the file that the slot was served.
        clock = clock.addSecs(301);
        second.onTick();
        QTest::qWait(50);
        QCOMPARE(provider.sent.size(), 2);
        // The second engine sent nothing itself, yet its lastSent is the first one's time.
        QCOMPARE(second.getSchedule(id).lastSent, sent);
    }

    // Two program copies on one database file, each with its own engine,
    // tick over the same slot: the SMS relay on 127.0.0.1 gets one message.
    void twoProgramCopiesSendEachReportOnce()
    {
        ScriptedHttpServer relay;
        relay.script(QStringLiteral("POST /version1/messaging"),
                     ScriptedHttpServer::Answer::json(
                         201, R"({"SMSMessageData":{"Recipients":[{"status":"Success","messageId":"ATX1",)"
                              R"("statusCode":101,"cost":"KES 0.80"}]}})"));
        // The copies are processes of their own, so the relay's address reaches them through the
        // stored settings, which must be written before they start.
        QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"))
            .setValue(QLatin1String(InstallationSettings::kAfricasTalkingApiUrlKey), relay.baseUrl());
        TestDatabase db;
        {
            // Only stores the schedule. It has no provider and never ticks, so each request at the
            // relay comes from one of the copies.
            ScheduleManager engine(db.db());
            QVERIFY(engine.initDatabase());
            MessageSchedule s = daily(QStringLiteral("Daily"), QTime(8, 0), at(2026, 11, 1, 10));
            s.providerName = QStringLiteral("Africa's Talking SMS");
            QVERIFY(engine.addSchedule(s) > 0);
        }

        QList<QProcess*> copies;
        for (int i = 0; i < 2; ++i) {
            auto* copy = new QProcess(this);
            copies.append(copy);
            copy->start(QStringLiteral(SCHEDULEPEER_PATH), {db.path(), QStringLiteral("2026-12-01T08:00:30")});
            QVERIFY(copy->waitForStarted(30000));
        }
        // Both copies must have reported READY before either gets GO. Without this the first could
        // finish before the second had loaded, and the two would never compete for the slot.
        for (QProcess* copy : copies)
            QVERIFY2(copy->waitForReadyRead(60000) && copy->readLine().startsWith("READY"),
                     qPrintable(QString::fromUtf8(copy->readAllStandardError())));
        for (QProcess* copy : copies)
            copy->write("GO\n");
        // Waiting has to keep this process's event loop running, because the relay lives in it; a
        // blocking wait would leave the copies without an answer.
        for (QProcess* copy : copies)
            QTRY_VERIFY_WITH_TIMEOUT(copy->state() == QProcess::NotRunning, 60000);
        QByteArray output;
        for (QProcess* copy : copies)
            output += copy->readAllStandardOutput();
        QCOMPARE(relay.requests.size(), 1);
        // The output of both copies is joined, since either one may win the claim; the line has to
        // appear once in total.
        QCOMPARE(output.count("FIRED 1 1"), 1);
        QCOMPARE(SalesFixture::scalar(QSqlDatabase::database(), QStringLiteral("SELECT last_sent FROM message_schedules"))
                     .toString(),
                 QStringLiteral("2026-12-01T08:00:30"));
        qDeleteAll(copies);
    }

    // The engine's own stored stamp (whole seconds) and its clock (with
    // milliseconds) never make it mistake its own send for another copy's:
    // each day's report goes out at its first tick, day after day.
    void ownStampNeverBlocksTheNextSlot_data()
    {
        // The second column is the millisecond part of the clock, the part that is lost when a
        // stamp is stored.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("millisecond");
        QTest::newRow("daily, clock with milliseconds") << int(ScheduleType::Daily) << 500;
        QTest::newRow("daily, whole seconds") << int(ScheduleType::Daily) << 0;
        QTest::newRow("threshold, clock with milliseconds") << int(ScheduleType::OnSalesThreshold) << 750;
    }

    // With a clock of 08:00:30.500 the table holds 08:00:30. An engine that compared the two as
    // they stand would see a stamp it didn't write and skip the next report.
    void ownStampNeverBlocksTheNextSlot()
    {
        QFETCH(int, type);
        QFETCH(int, millisecond);
        TestDatabase db;
        ScheduleManager engine(db.db());
        QVERIFY(engine.initDatabase());
        FakeProvider provider(QStringLiteral("Fake"));
        engine.registerProvider(&provider);
        QDateTime clock;
        engine.setClock([&clock] { return clock; });
        MessageSchedule s = daily(QStringLiteral("Daily"), QTime(8, 0), at(2026, 11, 1, 10));
        s.type = type;
        s.salesThreshold = 100.0;
        const int id = engine.addSchedule(s);
        QSignalSpy fired(&engine, &ScheduleManager::scheduleFired);
        // Four days in a row, because the trouble could only show from the second day on, when
        // there is a stamp of its own to compare with.
        for (int day = 1; day <= 4; ++day) {
            clock = QDateTime(QDate(2026, 12, day), QTime(8, 0, 30, millisecond));
            if (type == int(ScheduleType::OnSalesThreshold))
                engine.notifySalesThreshold(500.0);
            else
                engine.onTick();
            // The answer has to be in before the next day begins, or the schedule would still be
            // in flight and wouldn't fire.
            QTRY_COMPARE(fired.size(), day);
            QVERIFY(fired.last().at(1).toBool());
            QCOMPARE(provider.sent.size(), day);
            // The engine's memory holds the stamp without milliseconds as well, equal to what a
            // reload would give.
            QCOMPARE(engine.getSchedule(id).lastSent, QDateTime(QDate(2026, 12, day), QTime(8, 0, 30)));
        }
    }

    // A program copy killed while its report was out (the SMS relay had not
    // answered yet) leaves the slot unserved: the copy started again at once
    // sends it, and only then is last_sent moved.
    void reportOfAKilledCopyIsSentAfterTheRestart()
    {
        ScriptedHttpServer relay;
        const auto delivered = ScriptedHttpServer::Answer::json(
            201, R"({"SMSMessageData":{"Recipients":[{"status":"Success","messageId":"ATX1",)"
                 R"("statusCode":101,"cost":"KES 0.80"}]}})");
        // Answers are used in order: the first request is left hanging and the second is
        // delivered.
        relay.script(QStringLiteral("POST /version1/messaging"), {ScriptedHttpServer::Answer::stall(), delivered});
        QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"))
            .setValue(QLatin1String(InstallationSettings::kAfricasTalkingApiUrlKey), relay.baseUrl());
        TestDatabase db;
        {
            ScheduleManager engine(db.db());
            QVERIFY(engine.initDatabase());
            MessageSchedule s = daily(QStringLiteral("Daily"), QTime(8, 0), at(2026, 11, 1, 10));
            s.providerName = QStringLiteral("Africa's Talking SMS");
            QVERIFY(engine.addSchedule(s) > 0);
        }
        // Reads the column directly, as the other processes left it; a NULL gives an empty text.
        auto lastSent = [] {
            return SalesFixture::scalar(QSqlDatabase::database(), QStringLiteral("SELECT last_sent FROM message_schedules"))
                .toString();
        };
        auto startCopy = [this, &db](const QString& clock) {
            auto* copy = new QProcess(this);
            copy->start(QStringLiteral(SCHEDULEPEER_PATH), {db.path(), clock});
            return copy;
        };

        QProcess* killed = startCopy(QStringLiteral("2026-12-01T08:00:30"));
        QVERIFY(killed->waitForStarted(30000));
        QVERIFY(killed->waitForReadyRead(60000) && killed->readLine().startsWith("READY"));
        killed->write("GO\n");
        QTRY_COMPARE_WITH_TIMEOUT(relay.requests.size(), 1, 60000); // the report is out, unanswered
        // The message is out but unconfirmed, and the stamp must not be there yet: with it, the
        // restarted copy would take the slot for served.
        QVERIFY(lastSent().isEmpty());
        // Kills the process outright, so none of its own code gets to give the claim back.
        killed->kill();
        QVERIFY(killed->waitForFinished(30000));

        // Ten seconds later on the clock, well inside the five-minute retry pause. Neither the
        // dead copy's claim nor its unfinished try may hold the slot back.
        QProcess* restarted = startCopy(QStringLiteral("2026-12-01T08:00:40"));
        QVERIFY(restarted->waitForStarted(30000));
        QVERIFY(restarted->waitForReadyRead(60000) && restarted->readLine().startsWith("READY"));
        restarted->write("GO\n");
        // The relay answers on this test's event loop.
        QTRY_VERIFY_WITH_TIMEOUT(restarted->state() == QProcess::NotRunning, 60000);
        QCOMPARE(restarted->readAllStandardOutput().count("FIRED 1 1"), 1);
        // One request from the killed copy and one from the restarted one.
        QCOMPARE(relay.requests.size(), 2);
        QCOMPARE(lastSent(), QStringLiteral("2026-12-01T08:00:40"));
        relay.releaseStalled();
        delete killed;
        delete restarted;
    }

    // The daily Z message's gross profit is the Profit & Loss figure of
    // its local day: net of VAT and discounts, after the day's refunds.
    void zReportProfitIsTheDaysProfitAndLoss_data()
    {
        QTest::addColumn<bool>("refundYesterdaysSale");
        QTest::addColumn<Money>("grossProfit");
        // 324.00 charged after 10 % off 360.00, VAT 44.69 inside: 279.31 less
        // cost 270.00; the noon sale refunded the same day nets to nothing.
        QTest::newRow("discounted sale and a same-day refund") << false << Money(931);
        // Refunding the 23:50 sale of the day before takes its 103.45 net
        // and 90.00 cost off this day.
        QTest::newRow("refund of the day before's sale") << true << Money(-414);
    }
    // The sales lie close to midnight on purpose, so that a day cut at UTC midnight instead of
    // local midnight would give other figures wherever the two differ.
    void zReportProfitIsTheDaysProfitAndLoss()
    {
        QFETCH(bool, refundYesterdaysSale);
        QFETCH(Money, grossProfit);
        TestDatabase db;
        QSqlDatabase sql = QSqlDatabase::database();
        const int milk = SalesFixture::addProduct(sql, QStringLiteral("Milk"), 12000, 9000, 50);
        const auto sale = [&](const QDateTime& local, int quantity, Money total, Money tax) {
            const int id = SalesFixture::addSale(sql, SalesFixture::utcStamp(local), total, QStringLiteral("Cash"),
                                                 {{milk, QStringLiteral("Milk"), quantity, 12000, 9000}});
            QSqlQuery q(sql);
            // Tax and discount are filled in afterwards. The discount is the list price less what
            // was charged: for three at 12000 and a total of 32400 that is 3600.
            q.prepare(QStringLiteral("UPDATE sales SET tax = ?, discount = ? WHERE id = ?"));
            q.addBindValue(tax);
            q.addBindValue(moneySub(12000 * quantity, total));
            q.addBindValue(id);
            if (!q.exec())
                qWarning() << q.lastError().text();
            return id;
        };
        const auto refund = [&](int saleId, const QDateTime& local, Money amount) {
            QSqlQuery q(sql);
            q.prepare(QStringLiteral("INSERT INTO refunds (sale_id, refund_date, total_refunded) VALUES (?, ?, ?)"));
            q.addBindValue(saleId);
            q.addBindValue(SalesFixture::utcStamp(local));
            q.addBindValue(amount);
            // Inside a lambda a failed QVERIFY2 leaves only the lambda; the test is marked as
            // failed but goes on.
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        };
        // Belongs to the day before, so it affects the report only if it is refunded on the day
        // itself.
        const int yesterday = sale(at(2026, 11, 30, 23, 50), 1, 12000, 1655);
        sale(at(2026, 12, 1, 0, 30), 3, 32400, 4469);
        refund(sale(at(2026, 12, 1, 12), 1, 12000, 1655), at(2026, 12, 1, 15), 12000);
        if (refundYesterdaysSale)
            refund(yesterday, at(2026, 12, 1, 9), 12000);

        ScheduleManager engine(db.db());
        QVERIFY(engine.initDatabase());
        engine.setClock([] { return at(2026, 12, 1, 23, 58); });
        // Never stored: buildReportBody works from the fields it is given and takes the day from
        // the clock.
        MessageSchedule s;
        s.name = QStringLiteral("Z");
        s.reportType = int(ReportType::ZReport);
        const QString body = engine.buildReportBody(s);
        // Gross profit has to be the last line, with nothing after the amount; a contains check
        // would also accept an amount with further digits.
        QVERIFY2(body.endsWith(QStringLiteral("Gross Profit (ex VAT and discounts): ") + formatMoney(grossProfit)), qPrintable(body));
    }

    // Compares the full text of each report type with a stored file, then checks what happens once
    // the database is closed.
    void reportBodies()
    {
        TestDatabase db;
        QSqlDatabase sql = QSqlDatabase::database();
        const int product = SalesFixture::addProduct(sql, QStringLiteral("Milk"), 12000, 9000, 50);
        const QDateTime noon(QDate(2026, 12, 1), QTime(12, 0));
        SalesFixture::addSale(sql, SalesFixture::utcStamp(noon), 36000, QStringLiteral("Cash"),
                              {{product, QStringLiteral("Milk"), 3, 12000, 9000}});
        SalesFixture::addSale(sql, SalesFixture::utcStamp(noon.addSecs(60)), 12000, QStringLiteral("Card"),
                              {{product, QStringLiteral("Milk"), 1, 12000, 9000}});
        ScheduleManager engine(db.db());
        QVERIFY(engine.initDatabase());
        // A fixed time keeps the dates in the texts the same on every run, as the comparison
        // needs.
        engine.setClock([] { return QDateTime(QDate(2026, 12, 1), QTime(18, 30)); });
        QByteArray all;
        // The report types are given by number, and a separator line shows in the stored file
        // where one body ends.
        for (int report : {0, 1, 2, 3, 4}) {
            MessageSchedule s;
            s.name = QStringLiteral("Shop %1").arg(report);
            s.reportType = report;
            all += engine.buildReportBody(s).toUtf8() + "\n----\n";
        }
        QVERIFY(matchesGolden(all, QStringLiteral("report_bodies.txt")));

        // Without the database nothing is sent and the firing fails.
        FakeProvider provider(QStringLiteral("Fake"));
        engine.registerProvider(&provider);
        const int id = engine.addSchedule(daily(QStringLiteral("Daily"), QTime(8, 0), QDateTime()));
        QSignalSpy fired(&engine, &ScheduleManager::scheduleFired);
        // Closed only after the schedule was added, so the engine still knows it and fails at
        // building the report rather than at finding the schedule.
        db->connection().close();
        QVERIFY(!engine.sendNow(id));
        QVERIFY(provider.sent.isEmpty());
        // The failed firing is already there when sendNow returns, without any events having run.
        QCOMPARE(fired.size(), 1);
        QCOMPARE(fired.at(0).at(1).toBool(), false);
    }
};

// Supplies the program's main. The class carries Q_OBJECT inside a .cpp file, so its generated moc
// code is included after it; without that the test would not link.
QUORVANE_TEST_MAIN(TestScheduleManager)
#include "tst_schedulemanager.moc"
