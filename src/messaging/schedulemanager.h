#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>

class Database;
class MessageProvider;
class QTimer;
class WorkClaim;

enum class ScheduleType { Daily = 0, Weekly = 1, Monthly = 2, OnShiftClose = 3, OnSalesThreshold = 4, Custom = 5 };
enum class ReportType { ZReport = 0, XReport = 1, InventoryAlert = 2, SalesSummary = 3, CustomReport = 4 };

QString scheduleTypeName(int type);
QString reportTypeName(int type);

// When a report message goes out, which report, through which provider and
// to whom. Kept in message_schedules.
struct MessageSchedule
{
    int id = -1;
    QString name;
    int type = int(ScheduleType::Daily);
    int reportType = int(ReportType::ZReport);
    QTime sendTime;
    int dayOfWeek = 1;  // 1 Monday .. 7 Sunday
    int dayOfMonth = 1; // 1..31, clamped to the month
    QStringList recipients;
    QString providerName;
    bool isActive = true;
    QDateTime lastSent;       // local; end of the last firing that reached someone
    double salesThreshold = 0.0; // major units of the currency
    QDateTime createdDate;    // local
    QString createdBy;
    QString notes;
};

// The schedules and their engine: a one-minute tick fires daily, weekly
// and monthly schedules at their slot (three tries per slot, at least
// 300 s apart), the till calls notifySalesThreshold after each sale, and
// Send Now fires one at once. Each firing builds the report text from
// today's figures and hands one message per recipient to the schedule's
// provider; the firing ends when every accepted send has answered.
class ScheduleManager : public QObject
{
    Q_OBJECT

public:
    struct Pending
    {
        int scheduleId = -1;
        QString recipientKey;
        QString providerName;
    };
    struct InFlight
    {
        int outstanding = 0;
        bool anySuccess = false;
        QDateTime startedAt;   // stamped as lastSent when someone was reached
    };

    // How late a timed slot may still be sent after it came due; an older
    // one (the till was closed for long) is dropped.
    static constexpr qint64 kCatchUpSeconds = 18 * 3600;

    explicit ScheduleManager(Database& database, QObject* parent = nullptr);
    ~ScheduleManager() override;

    // Store: every change is written at once; a write that fails changes
    // nothing in memory either and is reported (-1 / false, lastError()).
    bool initDatabase();
    int addSchedule(const MessageSchedule& schedule);
    bool updateSchedule(const MessageSchedule& schedule);
    bool deleteSchedule(int id);
    MessageSchedule getSchedule(int id) const;
    QList<MessageSchedule> getAllSchedules() const { return schedules; }
    QString lastError() const { return m_lastError; }
    // Why the schedule is not being sent although due (its lock file beside
    // the database cannot be used), naming the file and what to do; empty
    // when nothing stops it.
    QString notSendingReason(int id) const;

    // Engine.
    void start();
    void registerProvider(MessageProvider* provider);
    MessageProvider* getProvider(const QString& name) const;
    QStringList getAvailableProviders() const;
    bool sendNow(int scheduleId, const QString& message = QString());
    void notifySalesThreshold(double todaySales);

    // The local time the engine runs on (the system clock unless replaced).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    static QDateTime mostRecentDue(const MessageSchedule& schedule, const QDateTime& now);
    static QString phoneKey(const QString& text);
    // The report text for the engine's current day, or empty when the
    // database is not available.
    QString buildReportBody(const MessageSchedule& schedule) const;
    // The report of the day `slot` belongs to, stamped with that slot.
    QString buildReportBody(const MessageSchedule& schedule, const QDateTime& slot) const;

signals:
    void scheduleFired(int scheduleId, bool success);
    void messageDelivered(int scheduleId, QString messageId);
    void messageError(int scheduleId, QString error);
    // notSendingReason(scheduleId) changed: set, changed or cleared.
    void notSendingChanged(int scheduleId);

public slots:
    void onTick();

private slots:
    void onProviderMessageSent(bool success, QString messageId, QString recipient);

private:
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }
    void loadFromDb();
    // Writes the schedule over its row (or as a row of its id); asNew
    // stores it under an id the database hands out and sets schedule.id.
    bool persistSchedule(MessageSchedule& schedule, bool asNew);
    bool recipientsStorable(const MessageSchedule& schedule);
    bool shouldFire(const MessageSchedule& schedule) const;
    bool fire(int scheduleId, const QString& message, const QDateTime& startedAt);
    // Takes the schedule's claim for this program copy (kept until its
    // firing ends, or until the process ends) and reads the stored last_sent
    // into memory, so what is decided next sees every other copy's sends.
    // Busy when another copy holds it or the table cannot be read; Unusable
    // when its lock file cannot be used at all (the reason kept for
    // notSendingReason and told once through messageError).
    enum class Claim { Taken, Busy, Unusable };
    Claim claimSchedule(qsizetype index);
    void releaseSchedule(int id);
    // Keeps (or, when empty, drops) why the schedule cannot be claimed;
    // true, with notSendingChanged, when that changed.
    bool setNotSendingReason(int id, const QString& reason);
    // Stores last_sent and keeps in memory exactly what was stored.
    bool storeLastSent(qsizetype index, const QDateTime& stamp);
    bool readLastSent(int id, QVariant* stored) const;
    // A last-sent (or creation) stamp ahead of the clock, after the clock
    // was put back, counts as sent now.
    void settleFutureStamps(const QDateTime& current);
    void finalizeInFlight(int scheduleId);
    qsizetype indexOf(int id) const;
    // The schedule's index when it exists and can be written, else -1 with
    // the reason kept.
    qsizetype writableIndex(int id);

    Database& database;
    QTimer* timer = nullptr;
    QList<MessageSchedule> schedules;
    QList<QPointer<MessageProvider>> providers;
    int nextId = 1;
    bool dbReady = false;
    QList<Pending> pending;
    QHash<int, InFlight> inFlight;
    QHash<int, QDateTime> lastAttempt;
    QHash<int, QDateTime> attemptSlot;
    QHash<int, int> attemptCount;
    std::function<QDateTime()> m_clock;
    QString m_lastError;
    std::map<int, std::unique_ptr<WorkClaim>> m_claims; // held while a firing runs
    QHash<int, QString> m_claimProblems;                 // schedule id -> why it cannot be claimed
};
