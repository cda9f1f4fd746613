/*
 * Keeps each cash shift as one row of the Shifts table and holds a copy of the open row in
 * m_current. Opening, closing and adding sales are each one SQL statement whose own condition
 * checks that a shift is or isn't open, and the open row is then read back, so the file decides
 * and not the memory copy. A checkout is first reduced by shiftSaleOf to three figures, which
 * recordSale adds to the running totals. The table must exist with its CashSales column before any
 * of the reads here can work, and the constructor sees to that.
 */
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

// A payment method counts as cash when the sale journal books it to the cash account, so the
// drawer figure follows the same mapping as the journal.
bool paidInCash(const QString& method)
{
    return saleTenderAccount(method) == kCashAccount;
}

// readShift takes these columns by position, so their order and its indexes must change together.
// The trailing space lets each caller append its own WHERE clause.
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

} // namespace

ShiftSale shiftSaleOf(Money total, Money discount, Money amountPaid, Money changeDue,
                      const QList<SalePayment>& payments, const QString& paymentMethod)
{
    Money nonCash = 0;
    if (payments.isEmpty()) {
        // Without a tender list the money handed over is treated as all of one kind: it is either
        // all cash, leaving nonCash at 0, or all non-cash.
        if (!paidInCash(paymentMethod))
            nonCash = amountPaid;
    } else {
        for (const SalePayment& p : payments) {
            if (!paidInCash(p.method))
                nonCash = moneyAdd(nonCash, p.amount);
        }
    }
    // Example: a sale of 1500.00 paid with 1000.00 non-cash and 1000.00 in cash, with 500.00
    // change, gives 2000.00 - 1000.00 - 500.00 = 500.00 into the drawer. If the whole 2000.00 were
    // non-cash, the result would be -500.00, the change that left the drawer.
    const Money drawer = moneySub(moneySub(amountPaid, nonCash), changeDue);
    return {moneyToMajor(total), moneyToMajor(discount), moneyToMajor(drawer)};
}

// The database is held by reference, so the caller's QSqlDatabase object must outlive the manager.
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
    // An existing table is left as it is by IF NOT EXISTS, which is why the newer column is
    // checked for separately below. Rows already present get 0 in it.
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
    m_current = openShiftInFile();
}

// Another copy of the program may sell, open or close on the same file, so
// the open shift is whatever the file holds now.
ShiftRecord ShiftManager::openShiftInFile() const
{
    QSqlQuery q(m_db);
    // A failed query keeps the last known shift, while a query that finds no row reports that none
    // is open. The highest ShiftID is taken, the same row that addToOpenShift updates.
    if (!q.exec(QString::fromLatin1(kSelectShift) + QStringLiteral("WHERE IsOpen = 1 ORDER BY ShiftID DESC LIMIT 1")))
        return m_current;
    if (!q.next())
        return ShiftRecord();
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
    // Set from the IsOpen column that the query matched, not from the close time as readShift does
    // it.
    r.isOpen = true;
    return r;
}

// Queries the file on each call. The reference points at m_current, which later calls overwrite,
// so a caller that needs the values for longer must copy them.
const ShiftRecord& ShiftManager::currentShift() const
{
    m_current = openShiftInFile();
    return m_current;
}

bool ShiftManager::openShift(const QString& cashierName, double openingFloat)
{
    m_lastError.clear();
    const QDateTime now = QDateTime::currentDateTime();
    // One statement, so two copies opening at once still leave one open
    // shift: the row is added only while no shift is open in the file.
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO Shifts (CashierName, OpeningFloat, OpenedAt, IsOpen) "
                             "SELECT :name, :float, :opened, 1 "
                             "WHERE NOT EXISTS (SELECT 1 FROM Shifts WHERE IsOpen = 1)"));
    // A null string would be bound as SQL NULL, which the NOT NULL column refuses.
    q.bindValue(QStringLiteral(":name"), cashierName.isNull() ? QStringLiteral("") : cashierName);
    q.bindValue(QStringLiteral(":float"), openingFloat);
    q.bindValue(QStringLiteral(":opened"), now.toString(Qt::ISODate));
    if (!q.exec()) {
        m_lastError = q.lastError().text();
        qDebug() << "ShiftManager: failed to open shift:" << m_lastError;
        return false;
    }
    // The statement ran without error but its NOT EXISTS condition held the row back.
    if (q.numRowsAffected() != 1) {
        // Open already, here or in another copy on this file: that shift
        // is the one this till goes on with.
        m_current = openShiftInFile();
        m_lastError = QStringLiteral("A shift is already open for %1.").arg(m_current.cashierName);
        qDebug() << "ShiftManager:" << m_lastError;
        return false;
    }
    const int id = q.lastInsertId().toInt();
    m_current = getShift(id);
    // getShift gives id -1 when it can't read the row. The shift is stored by then, so the record
    // is rebuilt from the arguments instead of reporting a failure.
    if (m_current.shiftId != id) {
        m_current = ShiftRecord();
        m_current.shiftId = id;
        m_current.cashierName = cashierName;
        m_current.openingFloat = openingFloat;
        // Passing the time through its ISO text drops the milliseconds, so it equals what a read
        // from the file would give.
        m_current.openedAt = QDateTime::fromString(now.toString(Qt::ISODate), Qt::ISODate);
    }
    m_current.isOpen = true;
    emit shiftOpened(cashierName);
    return true;
}

bool ShiftManager::closeShift(double closingFloat, const QString& notes)
{
    m_lastError.clear();
    const ShiftRecord open = currentShift();
    if (!open.isOpen)
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    QSqlQuery q(m_db);
    // The IsOpen condition matters when another copy closes the shift after the read above: no row
    // matches, and the figures of the first close stay.
    q.prepare(QStringLiteral("UPDATE Shifts SET ClosingFloat = :cf, ClosedAt = :ca, IsOpen = 0, Notes = :notes "
                             "WHERE ShiftID = :id AND IsOpen = 1"));
    q.bindValue(QStringLiteral(":cf"), closingFloat);
    q.bindValue(QStringLiteral(":ca"), now.toString(Qt::ISODate));
    q.bindValue(QStringLiteral(":notes"), notes);
    q.bindValue(QStringLiteral(":id"), open.shiftId);
    if (!q.exec() || q.numRowsAffected() != 1) {
        // An update that matches no row is not an SQL error, so that case needs its own text.
        m_lastError = q.lastError().isValid() ? q.lastError().text() : QStringLiteral("The shift was closed meanwhile.");
        qDebug() << "ShiftManager: failed to close shift:" << m_lastError;
        m_current = openShiftInFile();
        return false;
    }
    // The figures as stored, with every copy's sales in them.
    ShiftRecord closed = getShift(open.shiftId);
    if (closed.shiftId != open.shiftId) {
        closed = open;
        closed.closingFloat = closingFloat;
        closed.closedAt = QDateTime::fromString(now.toString(Qt::ISODate), Qt::ISODate);
        closed.notes = notes;
    }
    closed.isOpen = false;
    m_current = openShiftInFile();
    emit shiftClosed(closed);
    return true;
}

void ShiftManager::recordSale(const ShiftSale& sale)
{
    addToOpenShift(1, sale.amount, sale.discount, sale.cashIn);
}

// Takes a positive amount and lowers TotalSales alone: 1500.50 less a void of 200.25 leaves
// 1300.25. The transaction count, discounts and CashSales stay as they were.
void ShiftManager::recordVoid(double amount)
{
    addToOpenShift(0, -amount, 0.0, 0.0);
}

// Adds to the sums in the file rather than writing sums held here, so sales
// made by another copy on the same file are kept. Sums are rounded to the
// cent as they are added, so a long shift never drifts off the cents its
// sales hold.
void ShiftManager::addToOpenShift(int sales, double amount, double discount, double cash)
{
    QSqlQuery q(m_db);
    // With no shift open, MAX yields NULL, no row matches and nothing is added or logged. ROUND
    // keeps binary fractions out of the sums: 0.1 + 0.2 is stored as 0.3, not 0.30000000000000004.
    q.prepare(QStringLiteral("UPDATE Shifts SET TotalSales = ROUND(TotalSales + :sales, 2), "
                             "TotalDiscounts = ROUND(TotalDiscounts + :disc, 2), "
                             "TransactionCount = TransactionCount + :count, "
                             "CashSales = ROUND(CashSales + :cash, 2) "
                             "WHERE ShiftID = (SELECT MAX(ShiftID) FROM Shifts WHERE IsOpen = 1)"));
    q.bindValue(QStringLiteral(":sales"), moneyToMajor(moneyFromMajor(amount)));
    q.bindValue(QStringLiteral(":disc"), moneyToMajor(moneyFromMajor(discount)));
    q.bindValue(QStringLiteral(":count"), sales);
    q.bindValue(QStringLiteral(":cash"), moneyToMajor(moneyFromMajor(cash)));
    if (!q.exec())
        qDebug() << "ShiftManager: failed to add to the shift:" << q.lastError().text();
    m_current = openShiftInFile();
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

// Counts back in whole 24-hour steps from the present moment, not from midnight. With days = 1 at
// 15:00, a shift opened yesterday at 09:00 is left out, even if it is still open. A failed query
// gives an empty list, as does a period without shifts.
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
    // A shift open from 22:00 on the 5th to 06:00 on the 6th is listed for both days. One opened
    // exactly at midnight belongs only to the day that begins, since the end bound is exclusive. A
    // shift without a close time matches its opening day and each later one.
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
