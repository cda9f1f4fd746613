#include "accounting/payroll.h"

#include "access/moneyformat.h"
#include "data/boundquery.h"
#include "data/ledger.h"
#include "data/writetransaction.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS employees ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "name TEXT NOT NULL, "
    "id_number TEXT, "
    "kra_pin TEXT, "
    "gross_salary INTEGER NOT NULL DEFAULT 0, "
    "active INTEGER NOT NULL DEFAULT 1)",

    "CREATE TABLE IF NOT EXISTS pay_runs ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "period TEXT NOT NULL, "
    "run_date TEXT NOT NULL, "
    "posted INTEGER NOT NULL DEFAULT 0, "
    "gl_entry INTEGER NOT NULL DEFAULT 0)",

    "CREATE TABLE IF NOT EXISTS payslips ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "run_id INTEGER NOT NULL, "
    "employee_id INTEGER NOT NULL, "
    "emp_name TEXT NOT NULL, "
    "gross INTEGER NOT NULL, "
    "nssf INTEGER NOT NULL, "
    "shif INTEGER NOT NULL, "
    "housing INTEGER NOT NULL, "
    "paye INTEGER NOT NULL, "
    "net INTEGER NOT NULL, "
    "FOREIGN KEY (run_id) REFERENCES pay_runs(id))",

    "CREATE TABLE IF NOT EXISTS payroll_config ("
    "id INTEGER PRIMARY KEY CHECK (id = 1), "
    "paye_band1 INTEGER, paye_band2 INTEGER, paye_band3 INTEGER, paye_band4 INTEGER, "
    "personal_relief INTEGER, "
    "nssf_rate REAL, nssf_cap INTEGER, "
    "shif_rate REAL, shif_min INTEGER, "
    "housing_rate REAL, "
    "effective_date TEXT, "
    "rates_note TEXT)",
};

// Columns added to rate rows made by earlier releases; the band rates were
// not kept at all before.
const char* const kAddedColumns[][2] = {
    {"effective_date", "TEXT"}, {"rates_note", "TEXT"},   {"paye_rate1", "REAL"},    {"paye_rate2", "REAL"},
    {"paye_rate3", "REAL"},     {"paye_rate4", "REAL"},   {"paye_top_rate", "REAL"},
};

Money roundProduct(Money amount, double rate)
{
    return moneyFraction(amount, rate);
}

bool rateOk(double rate)
{
    return rate >= 0.0 && rate <= 1.0;
}

} // namespace

bool isIsoDay(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return shape.match(text).hasMatch() && QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

bool validatePayrollRates(const PayrollRates& r, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const Money bands[4] = {r.payeBand1, r.payeBand2, r.payeBand3, r.payeBand4};
    for (int i = 0; i < 4; ++i) {
        if (bands[i] < 0)
            return fail(QStringLiteral("PAYE band %1 upper limit cannot be negative.").arg(i + 1));
        if (i > 0 && bands[i] <= bands[i - 1])
            return fail(QStringLiteral("PAYE band %1 upper limit must be above band %2's.").arg(i + 1).arg(i));
    }
    const struct
    {
        double rate;
        const char* label;
    } rates[] = {{r.payeRate1, "PAYE rate, band 1"}, {r.payeRate2, "PAYE rate, band 2"},
                 {r.payeRate3, "PAYE rate, band 3"}, {r.payeRate4, "PAYE rate, band 4"},
                 {r.payeTopRate, "PAYE rate, top"},  {r.nssfRate, "NSSF rate"},
                 {r.shifRate, "SHIF rate"},          {r.housingRate, "Housing levy rate"}};
    for (const auto& rate : rates)
        if (!rateOk(rate.rate))
            return fail(QStringLiteral("%1 must be between 0% and 100%.").arg(QLatin1String(rate.label)));
    if (r.nssfCap <= 0)
        return fail(QStringLiteral("NSSF cap must be above 0."));
    if (r.personalRelief < 0)
        return fail(QStringLiteral("Personal relief cannot be negative."));
    if (r.shifMin < 0)
        return fail(QStringLiteral("SHIF minimum cannot be negative."));
    if (!isIsoDay(r.effectiveDate.trimmed()))
        return fail(QStringLiteral("Effective date must be a real date written yyyy-MM-dd."));
    return true;
}

Payroll::Payroll(QSqlDatabase db)
    : m_db(std::move(db))
{
}

bool Payroll::initSchema()
{
    for (const char* statement : kSchema) {
        QSqlQuery q(m_db);
        if (!q.exec(QString::fromLatin1(statement))) {
            m_lastError = q.lastError().text();
            return false;
        }
    }
    QStringList present;
    {
        QSqlQuery info(m_db);
        if (info.exec(QStringLiteral("PRAGMA table_info(payroll_config)")))
            while (info.next())
                present << info.value(1).toString();
    }
    for (const auto& column : kAddedColumns) {
        if (present.contains(QLatin1String(column[0])))
            continue;
        QSqlQuery alter(m_db);
        if (!alter.exec(QStringLiteral("ALTER TABLE payroll_config ADD COLUMN %1 %2")
                            .arg(QLatin1String(column[0]), QLatin1String(column[1])))) {
            m_lastError = alter.lastError().text();
            return false;
        }
    }
    // The NSSF ceiling of the previous year steps up with its date and note.
    const PayrollRates builtIn;
    QSqlQuery upgrade(m_db);
    execBound(upgrade,
              QStringLiteral("UPDATE payroll_config SET nssf_cap = ?, effective_date = ?, rates_note = ? "
                             "WHERE id = 1 AND nssf_cap = 3600000 "
                             "AND (effective_date IS NULL OR effective_date = '' OR effective_date = '2024-10-01')"),
              {builtIn.nssfCap, builtIn.effectiveDate, builtIn.ratesNote});
    return true;
}

Payslip Payroll::computePayslip(Money gross, const PayrollRates& r)
{
    Payslip p;
    p.gross = gross;
    p.nssf = roundProduct(std::min(gross, r.nssfCap), r.nssfRate);
    p.shif = roundProduct(gross, r.shifRate);
    if (p.shif < r.shifMin)
        p.shif = r.shifMin;
    p.housing = roundProduct(gross, r.housingRate);
    const Money remainder = moneySub(moneySub(moneySub(gross, p.nssf), p.shif), p.housing);
    p.taxable = std::max<Money>(0, remainder);

    Money tax = 0;
    if (remainder > 0) {
        const Money t = p.taxable;
        const Money full1 = roundProduct(r.payeBand1, r.payeRate1);
        const Money full2 = roundProduct(r.payeBand2 - r.payeBand1, r.payeRate2);
        const Money full3 = roundProduct(r.payeBand3 - r.payeBand2, r.payeRate3);
        const Money full4 = roundProduct(r.payeBand4 - r.payeBand3, r.payeRate4);
        if (t <= r.payeBand1)
            tax = roundProduct(t, r.payeRate1);
        else if (t <= r.payeBand2)
            tax = full1 + roundProduct(t - r.payeBand1, r.payeRate2);
        else if (t <= r.payeBand3)
            tax = full1 + full2 + roundProduct(t - r.payeBand2, r.payeRate3);
        else if (t <= r.payeBand4)
            tax = full1 + full2 + full3 + roundProduct(t - r.payeBand3, r.payeRate4);
        else
            tax = moneyAdd(full1 + full2 + full3 + full4, roundProduct(t - r.payeBand4, r.payeTopRate));
    }
    p.paye = std::max<Money>(0, moneySub(tax, r.personalRelief));
    p.net = moneySub(remainder, p.paye);
    return p;
}

PayrollRates Payroll::rates() const
{
    PayrollRates r;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT paye_band1, paye_band2, paye_band3, paye_band4, personal_relief, nssf_rate, "
                               "nssf_cap, shif_rate, shif_min, housing_rate, effective_date, rates_note, "
                               "paye_rate1, paye_rate2, paye_rate3, paye_rate4, paye_top_rate "
                               "FROM payroll_config WHERE id = 1"))
        || !q.next())
        return r;
    r.payeBand1 = q.value(0).toLongLong();
    r.payeBand2 = q.value(1).toLongLong();
    r.payeBand3 = q.value(2).toLongLong();
    r.payeBand4 = q.value(3).toLongLong();
    r.personalRelief = q.value(4).toLongLong();
    r.nssfRate = q.value(5).toDouble();
    r.nssfCap = q.value(6).toLongLong();
    r.shifRate = q.value(7).toDouble();
    r.shifMin = q.value(8).toLongLong();
    r.housingRate = q.value(9).toDouble();
    if (!q.value(10).toString().isEmpty())
        r.effectiveDate = q.value(10).toString();
    if (!q.value(11).toString().isEmpty())
        r.ratesNote = q.value(11).toString();
    // Rows saved before the band rates were kept read the built-in rates.
    double* bandRates[5] = {&r.payeRate1, &r.payeRate2, &r.payeRate3, &r.payeRate4, &r.payeTopRate};
    for (int i = 0; i < 5; ++i)
        if (!q.value(12 + i).isNull())
            *bandRates[i] = q.value(12 + i).toDouble();
    return r;
}

bool Payroll::saveRates(const PayrollRates& r)
{
    QString refusal;
    if (!validatePayrollRates(r, &refusal)) {
        m_lastError = refusal;
        return false;
    }
    QSqlQuery q(m_db);
    if (!execBound(q,
                   QStringLiteral("INSERT OR REPLACE INTO payroll_config (id, paye_band1, paye_band2, paye_band3, "
                                  "paye_band4, personal_relief, nssf_rate, nssf_cap, shif_rate, shif_min, "
                                  "housing_rate, effective_date, rates_note, paye_rate1, paye_rate2, paye_rate3, "
                                  "paye_rate4, paye_top_rate) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {r.payeBand1, r.payeBand2, r.payeBand3, r.payeBand4, r.personalRelief, r.nssfRate, r.nssfCap,
                    r.shifRate, r.shifMin, r.housingRate, r.effectiveDate.trimmed(), r.ratesNote, r.payeRate1,
                    r.payeRate2, r.payeRate3, r.payeRate4, r.payeTopRate})) {
        m_lastError = q.lastError().text();
        return false;
    }
    return true;
}

int Payroll::addEmployee(const Employee& e)
{
    QSqlQuery q(m_db);
    if (!execBound(q,
                   QStringLiteral("INSERT INTO employees (name, id_number, kra_pin, gross_salary, active) "
                                  "VALUES (?, ?, ?, ?, 1)"),
                   {e.name, e.idNumber, e.kraPin, e.grossSalary})) {
        m_lastError = q.lastError().text();
        return -1;
    }
    return q.lastInsertId().toInt();
}

bool Payroll::updateEmployee(const Employee& e)
{
    QSqlQuery q(m_db);
    if (!execBound(q,
                   QStringLiteral("UPDATE employees SET name = ?, id_number = ?, kra_pin = ?, gross_salary = ?, "
                                  "active = ? WHERE id = ?"),
                   {e.name, e.idNumber, e.kraPin, e.grossSalary, e.active ? 1 : 0, e.id})) {
        m_lastError = q.lastError().text();
        return false;
    }
    return true;
}

bool Payroll::deactivateEmployee(int id)
{
    QSqlQuery q(m_db);
    if (!execBound(q, QStringLiteral("UPDATE employees SET active = 0 WHERE id = ?"), {id})) {
        m_lastError = q.lastError().text();
        return false;
    }
    return true;
}

QList<Employee> Payroll::employees(bool activeOnly) const
{
    QList<Employee> list;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT id, name, id_number, kra_pin, gross_salary, active FROM employees ")
                + (activeOnly ? QStringLiteral("WHERE active = 1 ") : QString()) + QStringLiteral("ORDER BY name")))
        return list;
    while (q.next())
        list.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                     q.value(4).toLongLong(), q.value(5).toInt() == 1});
    return list;
}

int Payroll::failRun(const QString& error)
{
    m_lastError = error;
    m_db.rollback();
    return -1;
}

int Payroll::runPayroll(const QString& period, const QDate& date, bool post)
{
    const QList<Employee> staff = employees(true);
    if (staff.isEmpty()) {
        m_lastError = QStringLiteral("No active employees to pay.");
        return -1;
    }
    const PayrollRates table = rates();
    QString error;
    if (!beginWriteTransaction(m_db, &error)) {
        m_lastError = error;
        return -1;
    }
    QSqlQuery run(m_db);
    if (!execBound(run, QStringLiteral("INSERT INTO pay_runs (period, run_date, posted) VALUES (?, ?, 0)"),
                   {period, date.toString(QStringLiteral("yyyy-MM-dd"))}))
        return failRun(run.lastError().text());
    const int runId = run.lastInsertId().toInt();

    QList<Payslip> slips;
    QSqlQuery slip(m_db);
    if (!slip.prepare(QStringLiteral("INSERT INTO payslips (run_id, employee_id, emp_name, gross, nssf, shif, "
                                     "housing, paye, net) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        return failRun(slip.lastError().text());
    for (const Employee& e : staff) {
        const Payslip p = computePayslip(e.grossSalary, table);
        const QVariantList values{runId, e.id, e.name, p.gross, p.nssf, p.shif, p.housing, p.paye, p.net};
        for (int i = 0; i < values.size(); ++i)
            slip.bindValue(i, values.at(i));
        if (!slip.exec())
            return failRun(slip.lastError().text());
        slips.append(p);
    }
    const PayslipTotals totals = payslipTotals(slips);

    if (post) {
        Ledger ledger(m_db);
        ledger.initSchema();
        const int entry = ledger.postEntryInTransaction(date, QStringLiteral("Payroll ") + period, QStringLiteral("payroll"),
                                           payrollJournal(totals));
        if (entry < 0)
            return failRun(QStringLiteral("GL posting failed: ") + ledger.getLastError());
        QSqlQuery mark(m_db);
        if (!execBound(mark, QStringLiteral("UPDATE pay_runs SET posted = 1, gl_entry = ? WHERE id = ?"),
                       {entry, runId}))
            return failRun(mark.lastError().text());
    }
    if (!m_db.commit())
        return failRun(m_db.lastError().text());
    return runId;
}

QList<PayRun> Payroll::payRuns() const
{
    QList<PayRun> list;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT id, period, run_date, posted, gl_entry FROM pay_runs ORDER BY id DESC")))
        return list;
    while (q.next())
        list.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt() == 1,
                     q.value(4).toInt()});
    return list;
}

QList<Payslip> Payroll::payslipsForRun(int runId) const
{
    QList<Payslip> list;
    QSqlQuery q(m_db);
    if (!execBound(q,
                   QStringLiteral("SELECT employee_id, emp_name, gross, nssf, shif, housing, paye, net FROM payslips "
                                  "WHERE run_id = ? ORDER BY emp_name"),
                   {runId}))
        return list;
    while (q.next()) {
        Payslip p;
        p.employeeId = q.value(0).toInt();
        p.name = q.value(1).toString();
        p.gross = q.value(2).toLongLong();
        p.nssf = q.value(3).toLongLong();
        p.shif = q.value(4).toLongLong();
        p.housing = q.value(5).toLongLong();
        p.paye = q.value(6).toLongLong();
        p.net = q.value(7).toLongLong();
        list.append(p);
    }
    return list;
}

int Payroll::runsForPeriod(const QString& period) const
{
    QSqlQuery q(m_db);
    if (!execBound(q, QStringLiteral("SELECT COUNT(*) FROM pay_runs WHERE period = ?"), {period}) || !q.next())
        return -1;
    return q.value(0).toInt();
}

bool isValidPayPeriod(const QString& period)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-(0[1-9]|1[0-2])$"));
    return shape.match(period.trimmed()).hasMatch();
}

PayslipTotals payslipTotals(const QList<Payslip>& slips)
{
    PayslipTotals t;
    for (const Payslip& p : slips) {
        t.gross = moneyAdd(t.gross, p.gross);
        t.nssf = moneyAdd(t.nssf, p.nssf);
        t.shif = moneyAdd(t.shif, p.shif);
        t.housing = moneyAdd(t.housing, p.housing);
        t.paye = moneyAdd(t.paye, p.paye);
        t.net = moneyAdd(t.net, p.net);
    }
    return t;
}

QString payslipTotalsText(const PayslipTotals& t)
{
    return QStringLiteral("Gross %1   NSSF %2   SHIF %3   Housing %4   PAYE %5   Net %6")
        .arg(formatMoney(t.gross), formatMoney(t.nssf), formatMoney(t.shif), formatMoney(t.housing),
             formatMoney(t.paye), formatMoney(t.net));
}

QString ratesCaption(const PayrollRates& rates)
{
    return QStringLiteral("Statutory rates effective %1 — %2").arg(rates.effectiveDate, rates.ratesNote);
}

QList<GLLine> payrollJournal(const PayslipTotals& t)
{
    QList<GLLine> lines{{QStringLiteral("6000"), t.gross, 0, QStringLiteral("Gross wages")}};
    const struct
    {
        const char* account;
        const char* memo;
        Money amount;
    } credits[] = {{"2300", "Net pay payable", t.net},
                   {"2200", "PAYE payable", t.paye},
                   {"2210", "SHIF payable", t.shif},
                   {"2220", "NSSF payable", t.nssf},
                   {"2230", "Housing levy payable", t.housing}};
    for (const auto& c : credits)
        if (c.amount > 0)
            lines.append({QLatin1String(c.account), 0, c.amount, QLatin1String(c.memo)});
    return lines;
}
