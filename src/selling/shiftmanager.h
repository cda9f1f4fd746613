#pragma once

#include "data/money.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

struct SalePayment;

// One cash shift. Money here is in major units (1500.5), as the Shifts table
// keeps it.
struct ShiftRecord
{
    int shiftId = -1; // -1: no shift
    QString cashierName;
    double openingFloat = 0.0;
    double closingFloat = 0.0;
    double totalSales = 0.0;
    double totalDiscounts = 0.0;
    int transactionCount = 0;
    QDateTime openedAt;
    QDateTime closedAt; // invalid while open
    bool isOpen = false;
    QString notes;
    // Cash that stayed in the drawer from the shift's sales: cash handed
    // over less the change given back. Card and mobile-money takings never
    // reach the drawer.
    double cashSales = 0.0;
};

Q_DECLARE_METATYPE(ShiftRecord)

// One completed sale as the shift counts it, in major units.
struct ShiftSale
{
    double amount = 0.0;   // the sale's total
    double discount = 0.0;
    double cashIn = 0.0;   // net cash into the drawer; negative when change left it
};

// The shift figures of a checkout: total and discount as hundredths / 100.0,
// and the drawer cash = money handed over less the non-cash tenders less the
// change. Without tenders the sale's method text decides whether the money
// handed over was cash.
ShiftSale shiftSaleOf(Money total, Money discount, Money amountPaid, Money changeDue,
                      const QList<SalePayment>& payments, const QString& paymentMethod);

// Keeps the till's cash shifts in the table Shifts: at most one shift is open
// in the file, and every manager over that file, in this copy of the
// program or another, works on that one.
class ShiftManager : public QObject
{
    Q_OBJECT

public:
    explicit ShiftManager(QSqlDatabase& db, QObject* parent = nullptr);

    // The shift open in the file now, which another copy of the program on
    // the same file may have opened, added to or closed.
    const ShiftRecord& currentShift() const;
    // Why the last open or close failed; empty after success.
    QString lastError() const { return m_lastError; }

    // Opens a shift unless one is open in the file already; then that one
    // becomes the current shift and false is returned.

    bool openShift(const QString& cashierName, double openingFloat);
    bool closeShift(double closingFloat, const QString& notes);
    void recordSale(const ShiftSale& sale);
    void recordVoid(double amount);

    ShiftRecord getShift(int shiftId) const;
    QList<ShiftRecord> getShiftHistory(int days) const;
    // The shifts that were open at some time on the local day, newest first.
    QList<ShiftRecord> getShiftsOn(const QDate& day) const;

    void createTableIfNotExist();
    void loadActiveShift();

signals:
    void shiftOpened(QString cashierName);
    void shiftClosed(ShiftRecord record);

private:
    ShiftRecord openShiftInFile() const;
    void addToOpenShift(int sales, double amount, double discount, double cash);

    QSqlDatabase& m_db;
    mutable ShiftRecord m_current;
    QString m_lastError;
};
