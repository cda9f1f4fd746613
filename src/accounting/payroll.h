#pragma once

#include "data/ledger.h"
#include "data/money.h"

#include <QDate>
#include <QList>
#include <QMetaType>
#include <QSqlDatabase>
#include <QString>

// The Kenyan statutory rate table; a default-made table holds the built-in
// figures. Money in hundredths, rates as fractions.
struct PayrollRates
{
    Money payeBand1 = 2400000;
    Money payeBand2 = 3233300;
    Money payeBand3 = 50000000;
    Money payeBand4 = 80000000;
    double payeRate1 = 0.10;
    double payeRate2 = 0.25;
    double payeRate3 = 0.30;
    double payeRate4 = 0.325;
    double payeTopRate = 0.35;
    Money personalRelief = 240000;
    double nssfRate = 0.06;
    Money nssfCap = 10800000;
    double shifRate = 0.0275;
    Money shifMin = 30000;
    double housingRate = 0.015;
    QString effectiveDate = QStringLiteral("2026-02-01");
    QString ratesNote = QStringLiteral("Finance Act 2023 PAYE bands; NSSF Year 4 limits (Feb 2026: ceiling 108,000); "
                                       "SHIF 2.75% (Oct 2024); Housing Levy 1.5%");

    bool operator==(const PayrollRates&) const = default;
};

// Whether a table can be used: band limits strictly rising, every rate
// between 0 and 1, the NSSF cap above 0, no negative amount and a real ISO
// date. False with *error naming the first figure that is wrong.
bool validatePayrollRates(const PayrollRates& rates, QString* error = nullptr);
// A real calendar date written exactly yyyy-MM-dd, nothing before or after.
bool isIsoDay(const QString& text);

struct Employee
{
    int id = 0;
    QString name;
    QString idNumber;
    QString kraPin;
    Money grossSalary = 0;
    bool active = true;
};

struct Payslip
{
    int employeeId = 0;
    QString name;
    Money gross = 0;
    Money nssf = 0;
    Money shif = 0;
    Money housing = 0;
    Money taxable = 0;
    Money paye = 0;
    Money net = 0;
};

struct PayRun
{
    int id = 0;
    QString period;
    QString runDate;
    bool posted = false;
    int glEntry = 0;
};

// Employees, pay runs with their payslips and the statutory rate table,
// and the run's ledger journal. Holds no state between calls; build one per
// action and call initSchema() first.
class Payroll
{
public:
    explicit Payroll(QSqlDatabase db = QSqlDatabase::database());

    bool initSchema();

    static Payslip computePayslip(Money gross, const PayrollRates& rates);

    // The stored table over the built-in one.
    PayrollRates rates() const;
    // Refuses a table that validatePayrollRates() refuses.
    bool saveRates(const PayrollRates& rates);

    int addEmployee(const Employee& employee);
    bool updateEmployee(const Employee& employee);
    bool deactivateEmployee(int id);
    QList<Employee> employees(bool activeOnly) const;

    // Pays every active employee for the period in one transaction, posting
    // the journal inside it when `post`; the run id or -1.
    int runPayroll(const QString& period, const QDate& date, bool post);
    QList<PayRun> payRuns() const;
    QList<Payslip> payslipsForRun(int runId) const;
    // Runs already stored for the period; -1 when the lookup fails.
    int runsForPeriod(const QString& period) const;

    QString lastError() const { return m_lastError; }

private:
    int failRun(const QString& error);

    QSqlDatabase m_db;
    QString m_lastError;
};

// "yyyy-MM" with a month of 01 to 12 (after trimming).
bool isValidPayPeriod(const QString& period);

struct PayslipTotals
{
    Money gross = 0, nssf = 0, shif = 0, housing = 0, paye = 0, net = 0;
};
PayslipTotals payslipTotals(const QList<Payslip>& slips);
// "Gross %1   NSSF %2   SHIF %3   Housing %4   PAYE %5   Net %6".
QString payslipTotalsText(const PayslipTotals& totals);
// "Statutory rates effective %1 — %2".
QString ratesCaption(const PayrollRates& rates);

// The balanced journal of a run's totals (6000 against 2300/2200/2210/2220/2230).
QList<GLLine> payrollJournal(const PayslipTotals& totals);
