#include "selling/shiftmanager.h"

#include "data/salejournal.h"
#include "data/salerepository.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

const QString kCashAccount = QStringLiteral("1000");

QString isoNow()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

bool paidInCash(const QString& method)
{
    return saleTenderAccount(method) == kCashAccount;
}

const char* const kSelectShift =
    "SELECT ShiftID, CashierName, OpeningFloat, ClosingFloat, TotalSales, TotalDiscounts, "
    "TransactionCount, OpenedAt, ClosedAt, Notes, CashSales FROM Shifts ";

// One row of kSelectShift. A shift is open exactly when its close time is
// missing or unreadable; the IsOpen column is not consulted here.
ShiftRecord readShift(const QSqlQuery& q)
{
    ShiftRecord r;
    r.shiftId = q.value(0).toInt();
    r.cashierName = q.value(1).toString();
    r.openingFloat = q.value(2).toDouble();
    r.closingFloat = q.value(3).toDouble();
    r.totalSales = q.value(4).toDouble();
    r.totalDiscounts = q.value(5).toDouble();
    r.transactionCount = q.value(6).toInt();
    r.openedAt = QDateTime::fromString(q.value(7).toString(), Qt::ISODate);
    r.closedAt = q.value(8).isNull() ? QDateTime() : QDateTime::fromString(q.value(8).toString(), Qt::ISODate);
    r.notes = q.value(9).toString();
    r.cashSales = q.value(10).toDouble();
    r.isOpen = !r.closedAt.isValid();
    return r;
}

// The shift's sums are added in hundredths, so a long shift never drifts
// away from the cents its sales hold.
double addHundredths(double sum, double amount)
{
    return moneyToMajor(moneyAdd(moneyFromMajor(sum), moneyFromMajor(amount)));
}

} // namespace

ShiftSale shiftSaleOf(Money total, Money discount, Money amountPaid, Money changeDue,
                      const QList<SalePayment>& payments, const QString& paymentMethod)
{
    Money nonCash = 0;
    if (payments.isEmpty()) {
        if (!paidInCash(paymentMethod))
            nonCash = amountPaid;
    } else {
        for (const SalePayment& p : payments) {
            if (!paidInCash(p.method))
                nonCash = moneyAdd(nonCash, p.amount);
        }
    }
    const Money drawer = moneySub(moneySub(amountPaid, nonCash), changeDue);
    return {moneyToMajor(total), moneyToMajor(discount), moneyToMajor(drawer)};
}

ShiftManager::ShiftManager(QSqlDatabase& db, QObject* parent)
    : QObject(parent)
    , m_db(db)
{
    createTableIfNotExist();
    loadActiveShift();
}

void ShiftManager::createTableIfNotExist()
{
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Shifts ("
                          "ShiftID INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "CashierName TEXT NOT NULL, "
                          "OpeningFloat REAL NOT NULL DEFAULT 0, "
                          "ClosingFloat REAL NOT NULL DEFAULT 0, "
                          "TotalSales REAL NOT NULL DEFAULT 0, "
                          "TotalDiscounts REAL NOT NULL DEFAULT 0, "
                          "TransactionCount INTEGER NOT NULL DEFAULT 0, "
                          "OpenedAt TEXT NOT NULL, "
                          "ClosedAt TEXT, "
                          "IsOpen INTEGER NOT NULL DEFAULT 1, "
                          "Notes TEXT, "
                          "CashSales REAL NOT NULL DEFAULT 0)"));
    // Files from before the drawer-cash figure lack its column.
    if (!m_db.record(QStringLiteral("Shifts")).contains(QStringLiteral("CashSales")))
        q.exec(QStringLiteral("ALTER TABLE Shifts ADD COLUMN CashSales REAL NOT NULL DEFAULT 0"));
}

void ShiftManager::loadActiveShift()
{
    QSqlQuery q(m_db);
    if (!q.exec(QString::fromLatin1(kSelectShift) + QStringLiteral("WHERE IsOpen = 1 ORDER BY ShiftID DESC LIMIT 1"))
        || !q.next())
        return;
    // The shift goes on with its stored totals; close figures start afresh.
    const ShiftRecord stored = readShift(q);
    ShiftRecord r;
    r.shiftId = stored.shiftId;
    r.cashierName = stored.cashierName;
    r.openingFloat = stored.openingFloat;
    r.totalSales = stored.totalSales;
    r.totalDiscounts = stored.totalDiscounts;
    r.transactionCount = stored.transactionCount;
    r.openedAt = stored.openedAt;
    r.cashSales = stored.cashSales;
    r.isOpen = true;
    m_current = r;
}

bool ShiftManager::openShift(const QString& cashierName, double openingFloat)
{
    if (m_current.isOpen) {
        qDebug() << "ShiftManager: A shift is already open for" << m_current.cashierName;
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO Shifts (CashierName, OpeningFloat, OpenedAt, IsOpen) "
                             "VALUES (:name, :float, :opened, 1)"));
    q.bindValue(QStringLiteral(":name"), cashierName.isNull() ? QStringLiteral("") : cashierName);
    q.bindValue(QStringLiteral(":float"), openingFloat);
    q.bindValue(QStringLiteral(":opened"), now.toString(Qt::ISODate));
    if (!q.exec()) {
        qDebug() << "ShiftManager: failed to open shift:" << q.lastError().text();
        return false;
    }
    ShiftRecord r;
    r.shiftId = q.lastInsertId().toInt();
    r.cashierName = cashierName;
    r.openingFloat = openingFloat;
    r.openedAt = QDateTime::fromString(now.toString(Qt::ISODate), Qt::ISODate);
    r.isOpen = true;
    m_current = r;
    emit shiftOpened(cashierName);
    return true;
}

bool ShiftManager::closeShift(double closingFloat, const QString& notes)
{
    if (!m_current.isOpen)
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE Shifts SET ClosingFloat = :cf, ClosedAt = :ca, IsOpen = 0, Notes = :notes "
                             "WHERE ShiftID = :id"));
    q.bindValue(QStringLiteral(":cf"), closingFloat);
    q.bindValue(QStringLiteral(":ca"), now.toString(Qt::ISODate));
    q.bindValue(QStringLiteral(":notes"), notes);
    q.bindValue(QStringLiteral(":id"), m_current.shiftId);
    if (!q.exec()) {
        qDebug() << "ShiftManager: failed to close shift:" << q.lastError().text();
        return false;
    }
    ShiftRecord closed = m_current;
    closed.closingFloat = closingFloat;
    closed.closedAt = QDateTime::fromString(now.toString(Qt::ISODate), Qt::ISODate);
    closed.notes = notes;
    closed.isOpen = false;
    m_current = ShiftRecord();
    emit shiftClosed(closed);
    return true;
}

void ShiftManager::recordSale(const ShiftSale& sale)
{
    if (!m_current.isOpen)
        return;
    m_current.transactionCount += 1;
    m_current.totalSales = addHundredths(m_current.totalSales, sale.amount);
    m_current.totalDiscounts = addHundredths(m_current.totalDiscounts, sale.discount);
    m_current.cashSales = addHundredths(m_current.cashSales, sale.cashIn);
    storeTotals();
}

void ShiftManager::recordVoid(double amount)
{
    if (!m_current.isOpen)
        return;
    m_current.totalSales = addHundredths(m_current.totalSales, -amount);
    storeTotals();
}

// Writes the full in-memory sums, so a failed write is made good by the next.
void ShiftManager::storeTotals()
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE Shifts SET TotalSales = :sales, TotalDiscounts = :disc, "
                             "TransactionCount = :tc, CashSales = :cash WHERE ShiftID = :id"));
    q.bindValue(QStringLiteral(":sales"), m_current.totalSales);
    q.bindValue(QStringLiteral(":disc"), m_current.totalDiscounts);
    q.bindValue(QStringLiteral(":tc"), m_current.transactionCount);
    q.bindValue(QStringLiteral(":cash"), m_current.cashSales);
    q.bindValue(QStringLiteral(":id"), m_current.shiftId);
    q.exec();
}

ShiftRecord ShiftManager::getShift(int shiftId) const
{
    QSqlQuery q(m_db);
    q.prepare(QString::fromLatin1(kSelectShift) + QStringLiteral("WHERE ShiftID = :id"));
    q.bindValue(QStringLiteral(":id"), shiftId);
    if (!q.exec() || !q.next())
        return ShiftRecord();
    return readShift(q);
}

QList<ShiftRecord> ShiftManager::getShiftHistory(int days) const
{
    QList<ShiftRecord> out;
    QSqlQuery q(m_db);
    q.prepare(QString::fromLatin1(kSelectShift) + QStringLiteral("WHERE OpenedAt >= :since ORDER BY ShiftID DESC"));
    q.bindValue(QStringLiteral(":since"), QDateTime::currentDateTime().addSecs(-qint64(days) * 24 * 3600).toString(Qt::ISODate));
    if (!q.exec())
        return out;
    while (q.next())
        out.append(readShift(q));
    return out;
}

QList<ShiftRecord> ShiftManager::getShiftsOn(const QDate& day) const
{
    // Times are stored as local ISO text, which orders as plain text.
    QList<ShiftRecord> out;
    QSqlQuery q(m_db);
    q.prepare(QString::fromLatin1(kSelectShift)
              + QStringLiteral("WHERE OpenedAt < :end AND (ClosedAt IS NULL OR ClosedAt = '' OR ClosedAt >= :start) "
                               "ORDER BY ShiftID DESC"));
    q.bindValue(QStringLiteral(":end"), day.addDays(1).startOfDay().toString(Qt::ISODate));
    q.bindValue(QStringLiteral(":start"), day.startOfDay().toString(Qt::ISODate));
    if (!q.exec())
        return out;
    while (q.next())
        out.append(readShift(q));
    return out;
}
