/*
 * Keeps the message schedules in memory and in the message_schedules table, and sends a report
 * when a schedule's slot comes or its sales threshold is reached. initDatabase must succeed before
 * schedules can be added, changed or deleted; start then runs onTick at once and every minute. A
 * due schedule is claimed against other program copies and passed to fire, which hands the text to
 * a provider for each recipient. The answers come back through onProviderMessageSent, and
 * finalizeInFlight stamps last_sent after a success and gives the claim back. That stamp is what
 * marks a slot as done.
 */
#include "messaging/schedulemanager.h"

#include "access/moneyformat.h"
#include "data/database.h"
#include "data/salesanalyticsrepository.h"
#include "data/workclaim.h"
#include "messaging/messageprovider.h"
#include "reports/detailedreports.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

namespace {

// loadFromDb reads these columns by position and persistSchedule binds its values in the same
// order, so a column added or moved here must change in both, along with the placeholders. id
// stays first because the INSERT for a new schedule fills that place with a subquery.
const char kColumns[] = "id, name, type, report_type, send_time, day_of_week, day_of_month, sales_threshold, "
                        "recipients, provider_name, is_active, last_sent, notes, created_date, created_by";

// An invalid moment becomes a null string, so "never sent" is stored as NULL. ISODate text has
// whole seconds: 09:00:05.700 is stored as 09:00:05.
QVariant stampValue(const QDateTime& moment)
{
    return moment.isValid() ? QVariant(moment.toString(Qt::ISODate)) : QVariant(QMetaType(QMetaType::QString));
}

QDateTime atTime(const QDate& day, const QTime& time)
{
    return QDateTime(day, time);
}

} // namespace

// A number outside the enum matches no case and ends at the empty string.
QString scheduleTypeName(int type)
{
    switch (ScheduleType(type)) {
    case ScheduleType::Daily: return QStringLiteral("Daily");
    case ScheduleType::Weekly: return QStringLiteral("Weekly");
    case ScheduleType::Monthly: return QStringLiteral("Monthly");
    case ScheduleType::OnShiftClose: return QStringLiteral("On Shift Close");
    case ScheduleType::OnSalesThreshold: return QStringLiteral("On Sales Threshold");
    case ScheduleType::Custom: return QStringLiteral("Custom");
    }
    return QString();
}

QString reportTypeName(int type)
{
    switch (ReportType(type)) {
    case ReportType::ZReport: return QStringLiteral("Z-Report");
    case ReportType::XReport: return QStringLiteral("X-Report");
    case ReportType::InventoryAlert: return QStringLiteral("Inventory Alert");
    case ReportType::SalesSummary: return QStringLiteral("Sales Summary");
    case ReportType::CustomReport: return QStringLiteral("Custom Report");
    }
    return QString();
}

ScheduleManager::ScheduleManager(Database& db, QObject* parent)
    : QObject(parent)
    , database(db)
    , timer(new QTimer(this))
{
    // Slots are found by polling, so a report can leave up to a minute after its time. The timer
    // stays idle until start.
    timer->setInterval(60000);
    connect(timer, &QTimer::timeout, this, &ScheduleManager::onTick);
}

// Defined here, where WorkClaim is a complete type; the unique pointers in m_claims need that to
// destroy their claims.
ScheduleManager::~ScheduleManager() = default;

// Works on the default database connection, which must be open by now. On failure dbReady stays
// unset, and adding, updating and deleting are then refused with a message in m_lastError.
bool ScheduleManager::initDatabase()
{
    QSqlQuery query(QSqlDatabase::database());
    const bool created = query.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS message_schedules ("
        "id INTEGER PRIMARY KEY, name TEXT NOT NULL, type INTEGER NOT NULL DEFAULT 0, "
        "report_type INTEGER NOT NULL DEFAULT 0, send_time TEXT, day_of_week INTEGER DEFAULT 1, "
        "day_of_month INTEGER DEFAULT 1, sales_threshold REAL DEFAULT 0, recipients TEXT, provider_name TEXT, "
        "is_active INTEGER DEFAULT 1, last_sent TEXT, notes TEXT, created_date TEXT, created_by TEXT)"));
    if (!created) {
        m_lastError = query.lastError().text();
        qWarning() << "ScheduleManager: failed to create table:" << m_lastError;
        return false;
    }
    dbReady = true;
    loadFromDb();
    return true;
}

// Replaces the list in memory with the table's rows. nextId ends one past the highest id: rows 1,
// 4 and 7 give 8, an empty table gives 1.
void ScheduleManager::loadFromDb()
{
    schedules.clear();
    nextId = 1;
    QSqlQuery query(QSqlDatabase::database());
    query.setForwardOnly(true);
    if (query.exec(QStringLiteral("SELECT %1 FROM message_schedules ORDER BY id").arg(QLatin1String(kColumns)))) {
        while (query.next()) {
            MessageSchedule s;
            s.id = query.value(0).toInt();
            s.name = query.value(1).toString();
            s.type = query.value(2).toInt();
            s.reportType = query.value(3).toInt();
            // A missing or unreadable time gives an invalid QTime, which persistSchedule writes
            // back as NULL.
            s.sendTime = QTime::fromString(query.value(4).toString(), QStringLiteral("HH:mm"));
            s.dayOfWeek = query.value(5).toInt();
            s.dayOfMonth = query.value(6).toInt();
            s.salesThreshold = query.value(7).toDouble();
            // SkipEmptyParts turns an empty column into an empty list, not a list of one empty
            // recipient; fire tests for the empty list before it sends.
            s.recipients = query.value(8).toString().split(u',', Qt::SkipEmptyParts);
            s.providerName = query.value(9).toString();
            s.isActive = query.value(10).toInt() == 1;
            s.lastSent = QDateTime::fromString(query.value(11).toString(), Qt::ISODate);
            s.notes = query.value(12).toString();
            s.createdDate = QDateTime::fromString(query.value(13).toString(), Qt::ISODate);
            s.createdBy = query.value(14).toString();
            schedules.append(s);
            if (s.id >= nextId)
                nextId = s.id + 1;
        }
    }
    qDebug() << "ScheduleManager: loaded" << schedules.size() << "schedules";
}

// Writes one schedule in one of three ways: a new one gets its id inside the INSERT, a stored one
// is updated, and one whose row is not found is inserted again under the id it had. s.id changes
// only for a new schedule, after the write. The list in memory is left to the callers, which touch
// it only on true.
bool ScheduleManager::persistSchedule(MessageSchedule& s, bool asNew)
{
    if (!asNew && s.id < 0)
        return false;
    QSqlDatabase db = QSqlDatabase::database();
    bool exists = false;
    if (!asNew) {
        QSqlQuery count(db);
        count.prepare(QStringLiteral("SELECT COUNT(*) FROM message_schedules WHERE id = ?"));
        count.addBindValue(s.id);
        exists = count.exec() && count.next() && count.value(0).toInt() > 0;
    }

    QSqlQuery write(db);
    if (exists) {
        // created_date is not among these columns, so an edit keeps the one first stored. The id
        // for the WHERE has to be bound last.
        write.prepare(QStringLiteral(
            "UPDATE message_schedules SET name = ?, type = ?, report_type = ?, send_time = ?, day_of_week = ?, "
            "day_of_month = ?, sales_threshold = ?, recipients = ?, provider_name = ?, is_active = ?, "
            "last_sent = ?, notes = ?, created_by = ? WHERE id = ?"));
    } else if (asNew) {
        // The id is taken in the same statement that stores the row, so
        // another program copy adding at the same moment gets the next one;
        // never below this run's own next id, so a deleted id is not given
        // again while the program runs.
        write.prepare(QStringLiteral("INSERT INTO message_schedules (%1) VALUES ((SELECT MAX(IFNULL(MAX(id), 0) + 1, ?) "
                                     "FROM message_schedules), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                          .arg(QLatin1String(kColumns)));
        // Fills the placeholder inside the subquery, which comes before the other fourteen. With
        // nextId 10 and a highest stored id of 7 the row gets 10; if another copy has stored 12
        // meanwhile, it gets 13.
        write.addBindValue(nextId);
    } else {
        write.prepare(QStringLiteral("INSERT INTO message_schedules (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                          .arg(QLatin1String(kColumns)));
        write.addBindValue(s.id);
    }
    write.addBindValue(s.name);
    write.addBindValue(s.type);
    write.addBindValue(s.reportType);
    write.addBindValue(s.sendTime.isValid() ? QVariant(s.sendTime.toString(QStringLiteral("HH:mm")))
                                            : QVariant(QMetaType(QMetaType::QString)));
    write.addBindValue(s.dayOfWeek);
    write.addBindValue(s.dayOfMonth);
    write.addBindValue(s.salesThreshold);
    write.addBindValue(s.recipients.join(u','));
    write.addBindValue(s.providerName);
    write.addBindValue(s.isActive ? 1 : 0);
    write.addBindValue(stampValue(s.lastSent));
    write.addBindValue(s.notes);
    if (exists) {
        write.addBindValue(s.createdBy);
        write.addBindValue(s.id);
    } else {
        write.addBindValue(stampValue(s.createdDate));
        write.addBindValue(s.createdBy);
    }
    // An UPDATE that matches no row is no SQL error, so the row count is checked too. This catches
    // a row deleted between the count above and this write.
    if (!write.exec() || (exists && write.numRowsAffected() != 1)) {
        m_lastError = write.lastError().isValid() ? write.lastError().text()
                                                  : QStringLiteral("The schedule is no longer stored");
        qWarning() << "ScheduleManager: persist failed:" << m_lastError;
        return false;
    }
    if (asNew) {
        // The id column is the row id.
        bool ok = false;
        const int id = write.lastInsertId().toInt(&ok);
        if (!ok || id <= 0) {
            m_lastError = QStringLiteral("The new schedule's id could not be read");
            qWarning() << "ScheduleManager: persist failed:" << m_lastError;
            return false;
        }
        s.id = id;
    }
    return true;
}

qsizetype ScheduleManager::indexOf(int id) const
{
    for (qsizetype i = 0; i < schedules.size(); ++i)
        if (schedules.at(i).id == id)
            return i;
    return -1;
}

// Gives the list index for a change to a stored schedule, or -1 with m_lastError set when the id
// is unknown or the table could not be set up.
qsizetype ScheduleManager::writableIndex(int id)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        m_lastError = QStringLiteral("No such schedule");
    else if (!dbReady)
        m_lastError = QStringLiteral("The schedule table is not available");
    return dbReady ? index : -1;
}

bool ScheduleManager::recipientsStorable(const MessageSchedule& schedule)
{
    // The table keeps the list joined with commas; a comma inside one
    // recipient would come back as two after a restart.
    for (const QString& recipient : schedule.recipients) {
        if (recipient.contains(u',')) {
            m_lastError = QStringLiteral("A recipient cannot hold a comma: ") + recipient;
            return false;
        }
    }
    return true;
}

// Returns the new id, or -1 with nothing added. persistSchedule writes the id into the copy, so
// whatever id the argument carries is ignored.
int ScheduleManager::addSchedule(const MessageSchedule& schedule)
{
    if (!recipientsStorable(schedule))
        return -1;
    if (!dbReady) {
        m_lastError = QStringLiteral("The schedule table is not available");
        return -1;
    }
    MessageSchedule copy = schedule;
    if (!persistSchedule(copy, true))
        return -1;
    nextId = copy.id + 1;
    schedules.append(copy); // above every id held, so the list stays in id order
    return copy.id;
}

bool ScheduleManager::updateSchedule(const MessageSchedule& schedule)
{
    const qsizetype index = writableIndex(schedule.id);
    MessageSchedule stored = schedule;
    if (index < 0 || !recipientsStorable(schedule) || !persistSchedule(stored, false))
        return false;
    // Replaced only after the table has taken the change, so a failed write leaves memory as it
    // was.
    schedules[index] = stored;
    return true;
}

bool ScheduleManager::deleteSchedule(int id)
{
    const qsizetype index = writableIndex(id);
    if (index < 0)
        return false;
    QSqlQuery query(QSqlDatabase::database());
    query.prepare(QStringLiteral("DELETE FROM message_schedules WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        qWarning() << "ScheduleManager: delete failed:" << m_lastError;
        return false;
    }
    schedules.removeAt(index);
    return true;
}

// An unknown id gives a default-made schedule; fire takes a negative id as the sign of that.
MessageSchedule ScheduleManager::getSchedule(int id) const
{
    const qsizetype index = indexOf(id);
    return index < 0 ? MessageSchedule{} : schedules.at(index);
}

void ScheduleManager::start()
{
    timer->start();
    qDebug() << "ScheduleManager: started (1-min tick)";
    // A slot missed while the program was closed (or killed mid-send) goes
    // out now, not at the first tick a minute from now.
    onTick();
}

// The first provider under a name wins; null and a second one of the same name are ignored. Names
// must be unique because schedules and pending entries refer to a provider by name alone.
void ScheduleManager::registerProvider(MessageProvider* provider)
{
    if (!provider || getProvider(provider->providerName()))
        return;
    providers.append(provider);
    connect(provider, &MessageProvider::messageSent, this, &ScheduleManager::onProviderMessageSent,
            Qt::UniqueConnection);
    qDebug() << "ScheduleManager: registered provider" << provider->providerName();
}

MessageProvider* ScheduleManager::getProvider(const QString& name) const
{
    // A QPointer turns null when its provider is destroyed; such entries stay in the list and are
    // passed over.
    for (const QPointer<MessageProvider>& provider : providers)
        if (provider && provider->providerName() == name)
            return provider;
    return nullptr;
}

QStringList ScheduleManager::getAvailableProviders() const
{
    QStringList names;
    for (const QPointer<MessageProvider>& provider : providers)
        if (provider)
            names.append(provider->providerName());
    return names;
}

// Gives the latest slot at or before now, or an invalid time for types without a clock slot, which
// shouldFire then refuses. Looking backwards is what lets a missed slot be caught up: it stays the
// most recent one until the next slot comes.
QDateTime ScheduleManager::mostRecentDue(const MessageSchedule& s, const QDateTime& now)
{
    const QDate today = now.date();
    switch (ScheduleType(s.type)) {
    case ScheduleType::Daily: {
        QDateTime slot = atTime(today, s.sendTime);
        return slot > now ? atTime(today.addDays(-1), s.sendTime) : slot;
    }
    case ScheduleType::Weekly: {
        // Days back to the chosen weekday; the added 14 keeps the remainder from going negative
        // for days 1 to 7. On a Wednesday (3) with Friday (5) chosen, (3 - 5 + 14) % 7 = 5 leads
        // to last Friday. On the day itself it is 0, and before the send time the slot goes back a
        // full week.
        const int back = (today.dayOfWeek() - s.dayOfWeek + 7 * 2) % 7;
        QDateTime slot = atTime(today.addDays(-back), s.sendTime);
        return slot > now ? atTime(today.addDays(-back - 7), s.sendTime) : slot;
    }
    case ScheduleType::Monthly: {
        // The day is held within the month, so 31 means the last day of a shorter one. On 10 March
        // with day 31, the slot of 31 March is still ahead and the answer is 28 or 29 February.
        const QDate thisMonth(today.year(), today.month(), qBound(1, s.dayOfMonth, today.daysInMonth()));
        QDateTime slot = atTime(thisMonth, s.sendTime);
        if (slot <= now)
            return slot;
        const QDate previous = QDate(today.year(), today.month(), 1).addMonths(-1);
        return atTime(QDate(previous.year(), previous.month(), qBound(1, s.dayOfMonth, previous.daysInMonth())),
                      s.sendTime);
    }
    default:
        return QDateTime();
    }
}

bool ScheduleManager::shouldFire(const MessageSchedule& s) const
{
    const QDateTime current = now();
    const QDateTime due = mostRecentDue(s, current);
    if (!due.isValid())
        return false;
    // Until the first send the creation time stands in for it, so a daily schedule made at 10:00
    // for 09:00 waits for tomorrow instead of sending at once.
    const QDateTime reference = s.lastSent.isValid() ? s.lastSent : s.createdDate;
    if (reference.isValid() && reference >= due)
        return false;
    // The limits hold only for the slot they were counted for. A failing 09:00 slot is tried three
    // times, at least 300 seconds apart, for example at 09:00, 09:05 and 09:10, and then left
    // alone.
    if (attemptSlot.value(s.id) == due) {
        if (attemptCount.value(s.id) > 2)
            return false;
        const QDateTime last = lastAttempt.value(s.id);
        if (last.isValid() && last.secsTo(current) < 300)
            return false;
    }
    return true;
}

// A last_sent or creation time ahead of the clock, as after the clock was set back, would make
// shouldFire refuse slots until the clock had passed it. Such a schedule is counted as sent now,
// so its next slot goes out as usual. Both callers run this before they look at what is due.
void ScheduleManager::settleFutureStamps(const QDateTime& current)
{
    for (qsizetype i = 0; i < schedules.size(); ++i) {
        const MessageSchedule& s = schedules.at(i);
        // A firing in progress may hold this schedule's claim, and the release below would drop
        // it.
        if (inFlight.contains(s.id))
            continue;
        const bool sentAhead = s.lastSent.isValid() && s.lastSent > current;
        const bool madeAhead = !s.lastSent.isValid() && s.createdDate.isValid() && s.createdDate > current;
        if (!sentAhead && !madeAhead)
            continue;
        const int id = s.id;
        if (claimSchedule(i) != Claim::Taken)
            continue; // another program copy is firing it
        // claimSchedule has just read last_sent from the table again, so the test is repeated:
        // another copy may have corrected the stamp already.
        const MessageSchedule& stored = schedules.at(i);
        const bool stillAhead = stored.lastSent.isValid() ? stored.lastSent > current
                                                          : stored.createdDate.isValid() && stored.createdDate > current;
        if (stillAhead) {
            qDebug() << "ScheduleManager: schedule" << id << "was stamped ahead of the clock; counted as sent at"
                     << current.toString(Qt::ISODate);
            storeLastSent(i, current);
        }
        releaseSchedule(id);
    }
}

void ScheduleManager::onTick()
{
    const QDateTime current = now();
    settleFutureStamps(current);
    // The loop runs over a copy because claims and firings write into schedules meanwhile. The
    // values in s are therefore those from before the claim.
    const QList<MessageSchedule> snapshot = schedules;
    for (const MessageSchedule& s : snapshot) {
        if (!s.isActive || inFlight.contains(s.id) || !shouldFire(s))
            continue;
        const QDateTime due = mostRecentDue(s, current);
        if (!attemptSlot.contains(s.id) || attemptSlot.value(s.id) != due) {
            attemptSlot.insert(s.id, due);
            attemptCount.insert(s.id, 0);
        }
        // Tested before the claim, so an old slot takes no lock. A count of 3 is past the limit in
        // shouldFire, which then refuses this slot until a newer one is due.
        if (due.secsTo(current) > kCatchUpSeconds) {
            // Marked as tried out, so the drop is logged once.
            attemptCount.insert(s.id, 3);
            qInfo() << "ScheduleManager: dropped the" << due.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                    << "slot of schedule" << s.id << s.name << "- older than the catch-up window";
            continue;
        }
        const qsizetype index = indexOf(s.id);
        const Claim claim = claimSchedule(index);
        // A lock file that cannot be used is no attempt: the slot stays due
        // and is tried at every tick until the file can be locked.
        if (claim == Claim::Unusable)
            continue;
        // Counted even when another copy holds the claim, so this copy looks again after five
        // minutes and can still send if the other one failed.
        attemptCount[s.id] += 1;
        lastAttempt.insert(s.id, current);
        if (claim != Claim::Taken)
            continue; // another program copy on this file is sending it
        // Read from the list, not from s, to get the last_sent that claimSchedule has just
        // fetched. Without this test a report already sent by another copy would go out a second
        // time.
        const QDateTime sent = schedules.at(index).lastSent;
        if (sent.isValid() && sent >= due) {
            releaseSchedule(s.id); // another copy sent it meanwhile
            continue;
        }
        // The text is made for the slot, while the stamp will carry the current time: a 23:58 slot
        // sent at 00:01 reports on the day that has just ended.
        fire(s.id, buildReportBody(s, due), current);
    }
}

// Sends a threshold schedule at the first call that finds its amount reached, then not again that
// day once it was delivered. With a threshold of 500, calls with 480, 510 and 530 send at 510, and
// the last finds today's stamp. A threshold of 0 or less turns the schedule off. A failed firing
// leaves last_sent alone, so a later call tries again, without the attempt limits of onTick.
void ScheduleManager::notifySalesThreshold(double todaySales)
{
    const QDateTime current = now();
    const QDate today = current.date();
    settleFutureStamps(current);
    const QList<MessageSchedule> snapshot = schedules;
    for (const MessageSchedule& s : snapshot) {
        if (!s.isActive || s.type != int(ScheduleType::OnSalesThreshold))
            continue;
        if (s.salesThreshold <= 0 || todaySales < s.salesThreshold || inFlight.contains(s.id))
            continue;
        if (s.lastSent.isValid() && s.lastSent.date() == today)
            continue;
        const qsizetype index = indexOf(s.id);
        if (claimSchedule(index) != Claim::Taken)
            continue;
        const QDateTime sent = schedules.at(index).lastSent;
        if (sent.isValid() && sent.date() == today) {
            releaseSchedule(s.id);
            continue;
        }
        fire(s.id, buildReportBody(s, current), current);
    }
}

// Takes the lock for one schedule, so that among program copies on the same database file one at a
// time handles it. On Taken the claim moves into m_claims, and the caller must end it through
// releaseSchedule or fire. On Busy and Unusable nothing is kept, as the local claim is destroyed
// on return.
ScheduleManager::Claim ScheduleManager::claimSchedule(qsizetype index)
{
    const int id = schedules.at(index).id;
    auto claim = std::make_unique<WorkClaim>(database.databasePath(), QStringLiteral("schedule-%1").arg(id));
    switch (claim->take()) {
    case WorkClaim::Outcome::Taken:
        setNotSendingReason(id, QString());
        break;
    case WorkClaim::Outcome::HeldElsewhere:
        setNotSendingReason(id, QString());
        return Claim::Busy;
    case WorkClaim::Outcome::Failed: {
        const QString reason = WorkClaim::reasonInSentence(claim->lastError());
        const QString problem =
            QStringLiteral("Not sending: %1. The report goes out once the lock file %2 can be used: if a folder, or a "
                           "file of another user account, is in its place (left, for example, by starting the "
                           "program with sudo), remove it or give it back to the account the till runs as.")
                .arg(reason, claim->lockPath());
        // True only when the text has changed, so a lock file that stays unusable is reported once
        // and not at every tick.
        if (setNotSendingReason(id, problem)) {
            qWarning() << "ScheduleManager: schedule" << id << problem;
            emit messageError(id, problem);
        }
        return Claim::Unusable;
    }
    }
    if (dbReady) {
        QVariant stored;
        // Read only under the lock, since before that another copy could still change it. If the
        // row is gone or unreadable, nothing tells whether the slot was sent, so the schedule
        // counts as busy.
        if (!readLastSent(id, &stored))
            return Claim::Busy;
        schedules[index].lastSent = QDateTime::fromString(stored.toString(), Qt::ISODate);
    }
    m_claims[id] = std::move(claim);
    return Claim::Taken;
}

QString ScheduleManager::notSendingReason(int id) const
{
    return m_claimProblems.value(id);
}

// A missing entry reads as an empty reason, so clearing a schedule that had no problem emits
// nothing.
bool ScheduleManager::setNotSendingReason(int id, const QString& reason)
{
    if (m_claimProblems.value(id) == reason)
        return false;
    if (reason.isEmpty())
        m_claimProblems.remove(id);
    else
        m_claimProblems.insert(id, reason);
    emit notSendingChanged(id);
    return true;
}

// An id without a claim is no error; fire depends on this when it was started by sendNow, which
// takes no claim.
void ScheduleManager::releaseSchedule(int id)
{
    m_claims.erase(id);
}

bool ScheduleManager::storeLastSent(qsizetype index, const QDateTime& stamp)
{
    MessageSchedule& s = schedules[index];
    const QVariant text = stampValue(stamp);
    // Memory holds what the table holds (whole seconds), so the next read
    // of the table compares equal to it.
    s.lastSent = QDateTime::fromString(text.toString(), Qt::ISODate);
    if (!dbReady)
        return true;
    QSqlQuery query(QSqlDatabase::database());
    query.prepare(QStringLiteral("UPDATE message_schedules SET last_sent = ? WHERE id = ?"));
    query.addBindValue(text);
    query.addBindValue(s.id);
    // The list was stamped before this write, so when it fails shouldFire still sees the slot as
    // sent in this run.
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        qWarning() << "ScheduleManager: could not stamp schedule" << s.id << m_lastError;
        return false;
    }
    return true;
}

// False means no row or a failed query. A schedule never sent gives true with a null value, which
// the caller turns into an invalid time.
bool ScheduleManager::readLastSent(int id, QVariant* stored) const
{
    QSqlQuery query(QSqlDatabase::database());
    query.prepare(QStringLiteral("SELECT last_sent FROM message_schedules WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return false;
    *stored = query.value(0);
    return true;
}

// Sends without looking at the slot, the active flag or the attempt limits; an empty message means
// the schedule's own report. A delivery moves last_sent too: sent by hand at 08:00, a 09:00 slot
// still goes out, but at 09:30 it counts as that slot's send.
bool ScheduleManager::sendNow(int scheduleId, const QString& message)
{
    return fire(scheduleId, message, now());
}

// True means the provider accepted at least one recipient, not that anything was delivered; the
// outcome follows in scheduleFired. startedAt becomes last_sent if a delivery succeeds.
bool ScheduleManager::fire(int scheduleId, const QString& message, const QDateTime& startedAt)
{
    const MessageSchedule s = getSchedule(scheduleId);
    if (s.id < 0) {
        releaseSchedule(scheduleId);
        return false;
    }
    InFlight record;
    record.startedAt = startedAt;
    // The firing is settled through finalizeInFlight on every path, so its
    // claim is always given back.
    inFlight.insert(scheduleId, record);
    MessageProvider* provider = getProvider(s.providerName);
    if (!provider) {
        emit messageError(scheduleId, QStringLiteral("Provider not found: ") + s.providerName);
        finalizeInFlight(scheduleId);
        return false;
    }
    if (s.recipients.isEmpty()) {
        emit messageError(scheduleId, QStringLiteral("No recipients configured"));
        finalizeInFlight(scheduleId);
        return false;
    }
    const QString body = message.isEmpty() ? buildReportBody(s) : message;
    if (body.isEmpty()) {
        // Without the figures there is nothing true to send; the firing
        // counts as failed and the slot is tried again.
        emit messageError(scheduleId, QStringLiteral("Database unavailable: report not sent"));
        finalizeInFlight(scheduleId);
        return false;
    }

    // Each accepted recipient is a pending entry waiting for its answer and one more in
    // outstanding. With three recipients and one refused, two answers are awaited and the result
    // is true; with all refused the firing is settled below as failed.
    for (const QString& recipient : s.recipients) {
        pending.append(Pending{scheduleId, phoneKey(recipient), provider->providerName()});
        if (provider->sendMessage(recipient, body, QVariantMap())) {
            inFlight[scheduleId].outstanding += 1;
        } else {
            pending.removeLast();
            emit messageError(scheduleId, QStringLiteral("Send rejected for ") + recipient);
        }
    }
    if (inFlight.value(scheduleId).outstanding > 0)
        return true;
    finalizeInFlight(scheduleId);
    return false;
}

void ScheduleManager::onProviderMessageSent(bool success, QString messageId, QString recipient)
{
    auto* provider = qobject_cast<MessageProvider*>(sender());
    const QString name = provider ? provider->providerName() : QString();
    const QString key = phoneKey(recipient);
    qsizetype match = -1;
    // The first pass looks for the oldest entry with this provider and the same digits. The second
    // takes the provider's oldest entry whatever its number, because a provider may report a
    // number in another form than the one typed; otherwise the count would never reach zero.
    for (qsizetype i = 0; i < pending.size() && match < 0; ++i)
        if (pending.at(i).providerName == name && pending.at(i).recipientKey == key)
            match = i;
    for (qsizetype i = 0; i < pending.size() && match < 0; ++i)
        if (pending.at(i).providerName == name)
            match = i;
    if (match < 0)
        return;
    const int id = pending.takeAt(match).scheduleId;
    // An answer for a firing that is already settled ends here, with its pending entry removed so
    // that it cannot match a later answer.
    if (!inFlight.contains(id))
        return;
    InFlight& record = inFlight[id];
    if (record.outstanding > 0)
        record.outstanding -= 1;
    // One delivery is enough to make the firing a success. On failure messageId serves as the
    // error text, if it holds any.
    if (success) {
        record.anySuccess = true;
        emit messageDelivered(id, messageId);
    } else {
        emit messageError(id, messageId.isEmpty() ? QStringLiteral("Delivery failed") : messageId);
    }
    if (inFlight.value(id).outstanding == 0)
        finalizeInFlight(id);
}

// Takes the record out first, so the schedule is free to fire again. If it was deleted while
// answers were awaited there is nothing to stamp, but the claim is still given back and
// scheduleFired still emitted. One delivery out of three counts as success, so a slot is not tried
// again for the other two.
void ScheduleManager::finalizeInFlight(int scheduleId)
{
    const InFlight record = inFlight.take(scheduleId);
    const bool success = record.anySuccess;
    const qsizetype index = indexOf(scheduleId);
    if (index >= 0) {
        // Only a firing that reached someone moves last_sent, and only now
        // that it has. It counts from its start, so one that ends after
        // midnight still belongs to the day it was sent for.
        if (success)
            storeLastSent(index, record.startedAt);
    }
    releaseSchedule(scheduleId);
    emit scheduleFired(scheduleId, success);
}

// Reduces a number to its digits so that different spellings compare equal: "+1 555-0100" and "1
// (555) 0100" both give "15550100". Digits of other scripts are kept as they are, not turned into
// 0 to 9.
QString ScheduleManager::phoneKey(const QString& text)
{
    QString key;
    for (const QChar c : text)
        if ((c >= u'0' && c <= u'9') || (c.unicode() > 127 && c.category() == QChar::Number_DecimalDigit))
            key.append(c);
    return key;
}

QString ScheduleManager::buildReportBody(const MessageSchedule& s) const
{
    return buildReportBody(s, now());
}

// Builds the text for the day of the given slot, with that one day as both ends of the range for
// the sales figures. An empty result means the database is not open, and fire then sends nothing.
QString ScheduleManager::buildReportBody(const MessageSchedule& s, const QDateTime& slot) const
{
    if (!database.isOpen())
        return QString();
    const QString heading = s.name;
    const QString stamp = slot.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QDate day = slot.date();
    SalesAnalyticsRepository* analytics = database.salesAnalytics();
    switch (ReportType(s.reportType)) {
    case ReportType::ZReport:
        // All values go into a single arg call, which replaces the markers in one pass; with
        // chained calls a schedule name holding "%3" would have that part replaced by a figure.
        return QStringLiteral("📊 *%1*\n📅 %2\n\n💰 Total Sales: %3\n🧾 Transactions: %4\n📈 Gross Profit (ex VAT and discounts): %5")
            .arg(heading, stamp, formatMoney(analytics->getTotalSales(day, day)),
                 QString::number(analytics->getTotalTransactions(day, day)),
                 formatMoney(DetailedReports::profitLossTotals(database.connection(), day, day).grossProfit()));
    case ReportType::SalesSummary:
        return QStringLiteral("💵 *%1*\n📅 %2\n\nSales: %3  |  Transactions: %4")
            .arg(heading, stamp, formatMoney(analytics->getTotalSales(day, day)),
                 QString::number(analytics->getTotalTransactions(day, day)));
    case ReportType::InventoryAlert:
        return QStringLiteral("📦 *%1*\n📅 %2\n\nPlease review low-stock items in the POS system.").arg(heading, stamp);
    default:
        return QStringLiteral("📋 *%1*\n📅 %2").arg(heading, stamp);
    }
}
