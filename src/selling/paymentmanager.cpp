/*
 * Stores the tenders of a transaction as PaymentRecords rows and reads them back as lists, sums
 * and totals per method. One lookup table turns a method into the name that is stored and the
 * stored name back into the method, so writer and readers agree only as long as both go through
 * it. recordPayment writes all rows inside a savepoint and signals once they are in. The readers
 * run their own queries on the same connection and answer a failed query with zero or an empty
 * result, which callers cannot tell from having no payments.
 */
#include "selling/paymentmanager.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

struct MethodInfo
{
    PaymentMethod method;
    const char* name;
    const char* color;
};

// The names are stored data as well as labels. After a rename, rows saved under the old name read
// back as Other and no longer match the query in getTotalByMethod.
constexpr MethodInfo kMethods[] = {
    {PaymentMethod::Cash, "Cash", "#4CAF50"},
    {PaymentMethod::Card, "Card", "#2196F3"},
    {PaymentMethod::MobileMoney, "Mobile Money", "#9C27B0"},
    {PaymentMethod::BankTransfer, "Bank Transfer", "#FF9800"},
    {PaymentMethod::Check, "Check", "#795548"},
    {PaymentMethod::GiftCard, "Gift Card", "#E91E63"},
    {PaymentMethod::StoreCredit, "Store Credit", "#00BCD4"},
};

// Kept out of kMethods because it is the fallback of both lookups: a method without a row above
// takes this name and colour.
constexpr MethodInfo kOther = {PaymentMethod::Other, "Other", "#9E9E9E"};

const MethodInfo& infoOf(PaymentMethod method)
{
    for (const MethodInfo& info : kMethods) {
        if (info.method == method)
            return info;
    }
    return kOther;
}

// Stored times are local wall-clock time, so DATE(Timestamp) is the local day.
QString isoText(const QDateTime& when)
{
    // Example: 22:30 UTC on 5 March, on a till three hours ahead, is stored as 01:30 on 6 March
    // and counts towards 6 March. The format drops milliseconds.
    return when.toLocalTime().toString(Qt::ISODate);
}

const QString kSavepoint = QStringLiteral("payment_records");

} // namespace

// The database is held by reference, so it must outlive the manager.
PaymentManager::PaymentManager(QSqlDatabase& database, QObject* parent)
    : QObject(parent)
    , m_db(database)
{
    createTablesIfNotExist();
}

void PaymentManager::createTablesIfNotExist()
{
    QSqlQuery q(m_db);
    // A table that already exists is left as it is, so a column added to this statement does not
    // reach databases created earlier.
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS PaymentRecords ("
                          "PaymentID INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "TransactionID INTEGER NOT NULL, "
                          "PaymentMethod TEXT NOT NULL, "
                          "Amount REAL NOT NULL, "
                          "Reference TEXT, "
                          "Notes TEXT, "
                          "Timestamp TEXT NOT NULL)"));
}

QString PaymentManager::paymentMethodName(PaymentMethod method)
{
    return QString::fromLatin1(infoOf(method).name);
}

QColor PaymentManager::paymentMethodColor(PaymentMethod method)
{
    return QColor(QString::fromLatin1(infoOf(method).color));
}

QString PaymentManager::paymentMethodIcon(PaymentMethod)
{
    return QString();
}

PaymentMethod PaymentManager::paymentMethodFromName(const QString& name)
{
    for (const MethodInfo& info : kMethods) {
        if (name == QLatin1String(info.name))
            return info.method;
    }
    return PaymentMethod::Other;
}

bool PaymentManager::recordPayment(int transactionId, const PaymentSummary& summary)
{
    // All tenders of one transaction land together or not at all, so a
    // retry after a failure cannot store the first tenders twice. A
    // savepoint also nests inside a transaction the caller may hold.
    QSqlQuery control(m_db);
    // Logs the error and returns false, so a caller can return its result directly. `undo` is
    // false only when the savepoint itself could not be opened and there is nothing to roll back.
    const auto fail = [&control](const QSqlError& error, bool undo) {
        qDebug() << "[PaymentManager] Error recording payment:" << error.text();
        if (undo) {
            // ROLLBACK TO removes the rows but leaves the savepoint open; the RELEASE after it
            // closes it. Without that, a savepoint that started the transaction would keep it
            // open.
            control.exec(QStringLiteral("ROLLBACK TO ") + kSavepoint);
            control.exec(QStringLiteral("RELEASE ") + kSavepoint);
        }
        return false;
    };
    if (!control.exec(QStringLiteral("SAVEPOINT ") + kSavepoint))
        return fail(control.lastError(), false);

    for (const PaymentRecord& record : summary.payments) {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("INSERT INTO PaymentRecords "
                                 "(TransactionID, PaymentMethod, Amount, Reference, Notes, Timestamp) "
                                 "VALUES (:tid, :method, :amount, :ref, :notes, :time)"));
        q.bindValue(QStringLiteral(":tid"), transactionId);
        q.bindValue(QStringLiteral(":method"), paymentMethodName(record.method));
        q.bindValue(QStringLiteral(":amount"), record.amount);
        q.bindValue(QStringLiteral(":ref"), record.reference);
        q.bindValue(QStringLiteral(":notes"), record.notes);
        q.bindValue(QStringLiteral(":time"), isoText(record.timestamp));
        if (!q.exec())
            return fail(q.lastError(), true);
    }
    // When no outer transaction is open, this release is the commit and can fail like one, so the
    // rows are then rolled back. Inside a caller's transaction the rows become permanent only when
    // the caller commits.
    if (!control.exec(QStringLiteral("RELEASE ") + kSavepoint))
        return fail(control.lastError(), true);

    // The total is the figure the caller put in the summary, not a sum over the rows just written.
    emit paymentRecorded(transactionId, summary.totalPaid);
    return true;
}

double PaymentManager::getTotalByMethod(PaymentMethod method, const QDate& date) const
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT SUM(Amount) FROM PaymentRecords "
                             "WHERE PaymentMethod = :method AND DATE(Timestamp) = :date"));
    q.bindValue(QStringLiteral(":method"), paymentMethodName(method));
    q.bindValue(QStringLiteral(":date"), date.toString(QStringLiteral("yyyy-MM-dd")));
    if (!q.exec() || !q.next())
        return 0.0;
    return q.value(0).toDouble();
}

QMap<PaymentMethod, double> PaymentManager::getDailySummary(const QDate& date) const
{
    QMap<PaymentMethod, double> totals;
    // Counts through the enum values, so they must stay contiguous with Cash first and Other last.
    // The map gets an entry for each method, zero included, at the price of one query per method.
    for (int value = static_cast<int>(PaymentMethod::Cash); value <= static_cast<int>(PaymentMethod::Other);
         ++value) {
        const auto method = static_cast<PaymentMethod>(value);
        totals.insert(method, getTotalByMethod(method, date));
    }
    return totals;
}

QMap<PaymentMethod, double> PaymentManager::getShiftSummary(int shiftId) const
{
    QMap<PaymentMethod, double> totals;
    QSqlQuery q(m_db);
    // The shift is known only through Transactions, so a payment whose transaction has no row
    // there is left out. Unlike the daily summary, methods without payments are absent from the
    // map.
    q.prepare(QStringLiteral("SELECT pr.PaymentMethod, SUM(pr.Amount) FROM PaymentRecords pr "
                             "JOIN Transactions t ON pr.TransactionID = t.TransactionID "
                             "WHERE t.ShiftID = :shiftId GROUP BY pr.PaymentMethod"));
    q.bindValue(QStringLiteral(":shiftId"), shiftId);
    if (!q.exec())
        return totals;
    // Several stored names can fall under Other; their sums add up rather
    // than the last one hiding the others.
    while (q.next())
        totals[paymentMethodFromName(q.value(0).toString())] += q.value(1).toDouble();
    return totals;
}

QList<PaymentRecord> PaymentManager::getPaymentHistory(int transactionId) const
{
    QList<PaymentRecord> records;
    QSqlQuery q(m_db);
    // Times are stored to the second, so tenders of one sale can tie; PaymentID then keeps them in
    // the order they were recorded.
    q.prepare(QStringLiteral("SELECT PaymentMethod, Amount, Reference, Notes, Timestamp FROM PaymentRecords "
                             "WHERE TransactionID = :tid ORDER BY Timestamp ASC, PaymentID ASC"));
    q.bindValue(QStringLiteral(":tid"), transactionId);
    if (!q.exec())
        return records;
    while (q.next()) {
        PaymentRecord record;
        record.method = paymentMethodFromName(q.value(0).toString());
        record.amount = q.value(1).toDouble();
        record.reference = q.value(2).toString();
        record.notes = q.value(3).toString();
        // The stored text carries no offset and is therefore read as local time, the counterpart
        // of isoText.
        record.timestamp = QDateTime::fromString(q.value(4).toString(), Qt::ISODate);
        records.append(record);
    }
    return records;
}

PaymentSummary PaymentManager::getPaymentSummary(int transactionId) const
{
    // The total is added up from the rows read, so a transaction without payments gives an empty
    // list and 0.0.
    PaymentSummary summary;
    summary.payments = getPaymentHistory(transactionId);
    for (const PaymentRecord& record : summary.payments)
        summary.totalPaid += record.amount;
    return summary;
}
