// VAT, ledger and payroll figures over a large generated history:
//   bench_accounting FILE [RUNS]
// FILE is a till database filled by fill_sales_db (filled here when it does
// not exist). Each figure is timed next to a baseline run in the same
// process: the VAT-3 return of a quarter against its raw aggregate over the
// stored tax split, the product tax-code list of 5,000 products against
// reading the rows, and the trial balance of a year against its GROUP BY.
// Prints medians and ratios.
#include "accounting/payroll.h"
#include "accounting/producttaxcodemodel.h"
#include "accounting/vat.h"
#include "data/database.h"
#include "data/ledger.h"
#include "salesfill.h"

#include "benchtiming.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QHeaderView>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

// The shared timing, which marks a line FAILED when its measured side logged
// a warning (a failed read).
using BenchTiming::compare;
using BenchTiming::median;
using BenchTiming::timeMs;

// Gives the UTC text of the local midnight that opens a day. The year-first, fixed-width form
// sorts as text in time order, so it can bound a range on sale_date. In a zone three hours ahead
// of UTC, 2024-05-10 becomes "2024-05-09 21:00:00".
QString utcStamp(const QDate& localDay)
{
    return localDay.startOfDay().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Prepares, steps and finalizes the statement within the call, so a baseline timed through it also
// pays for compiling the SQL. The result is the sum of the first two columns over the rows
// returned; binds fill ?1, ?2 and so on in list order.
qint64 runRaw(sqlite3* db, const char* sql, const QStringList& binds)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    for (int i = 0; i < binds.size(); ++i) {
        const QByteArray text = binds.at(i).toUtf8();
        // SQLite numbers parameters from 1, the list from 0. SQLITE_TRANSIENT makes SQLite copy
        // the bytes, which is needed because text is destroyed at the end of this pass, before the
        // statement is stepped.
        sqlite3_bind_text(stmt, i + 1, text.constData(), text.size(), SQLITE_TRANSIENT);
    }
    qint64 sum = 0;
    // Stepping to the end makes SQLite produce the whole result. A NULL sum, as an aggregate over
    // no rows gives, reads as 0.
    while (sqlite3_step(stmt) == SQLITE_ROW)
        sum += sqlite3_column_int64(stmt, 0) + sqlite3_column_int64(stmt, 1);
    sqlite3_finalize(stmt);
    return sum;
}

// One sale journal a day-slot, so the year's trial balance has real volume.
bool ensureJournals(Database& db, int entries)
{
    Ledger ledger(db.connection());
    if (!ledger.initSchema())
        return false;
    // A file that already holds enough entries is left as it is, so repeated runs do not grow the
    // ledger. With fewer, the loop adds the full number, not the difference.
    QSqlQuery count(db.connection());
    if (count.exec(QStringLiteral("SELECT COUNT(*) FROM gl_entries")) && count.next()
        && count.value(0).toInt() >= entries)
        return true;
    const QDate today = QDate::currentDate();
    // One transaction around the loop saves a commit per entry and lets a failure undo the whole
    // fill.
    db.connection().transaction();
    // The entry dates step back from today by i % 365 days: entry 364 lies 364 days back and entry
    // 365 is today again. 100,000 entries thus give 273 or 274 a day, within the year measured
    // later.
    for (int i = 0; i < entries; ++i) {
        const Money total = 1000 + (i % 500) * 37;
        // The total includes 16% tax, so 16 of its 116 parts are tax: 1000 holds about 138. The
        // net line is taken as total - tax, so both sides of the entry agree however the division
        // rounds.
        const Money tax = total * 16 / 116;
        const QList<GLLine> lines{{QStringLiteral("1000"), total, 0, {}},
                                  {QStringLiteral("4000"), 0, total - tax, {}},
                                  {QStringLiteral("2100"), 0, tax, {}}};
        // Inside the one transaction of the fill, as the checkout posts.
        if (ledger.postEntryInTransaction(today.addDays(-(i % 365)), QStringLiteral("Sale #%1").arg(i + 1),
                                          QStringLiteral("sale"), lines)
            < 0) {
            // A negative result means the entry was not posted. Rolling back keeps a part-filled
            // ledger from being counted by the next run.
            db.connection().rollback();
            return false;
        }
    }
    return db.connection().commit();
}

} // namespace

// Works on two databases in turn: a scratch catalogue for the tax-code tab, then FILE for the VAT,
// ledger and payroll figures. Returns 2 for missing arguments and 1 when set-up fails; otherwise
// the timing helper decides the exit code.
int main(int argc, char** argv)
{
    // Has to be set before QApplication is built, since Qt picks its platform plugin there. The
    // table view can then be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchTiming::failOnWarnings();
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_accounting FILE [RUNS]\n");
        return 2;
    }
    const QString file = QFileInfo(args.at(1)).absoluteFilePath();
    const int runs = args.size() > 2 ? args.at(2).toInt() : 9;

    // The product tax-code tab over a catalogue of 5,000 products.
    QTemporaryDir scratch;
    const QString small = scratch.filePath(QStringLiteral("codes.db"));
    {
    // Declared after scratch and inside this block, so the catalogue is closed before its folder
    // is removed and before FILE is opened.
    Database catalogue;
    catalogue.configureForTesting(small);
    if (!catalogue.initialize(false)) {
        std::fprintf(stderr, "catalogue open failed\n");
        return 1;
    }
    SalesFillOptions few;
    few.products = 5000;
    few.sales = 10;
    few.customers = 1;
    fillSalesDatabase(catalogue, few);
    Vat codes(catalogue.connection());
    codes.initSchema();
    sqlite3* rawSmall = nullptr;
    sqlite3_open_v2(QFile::encodeName(small).constData(), &rawSmall, SQLITE_OPEN_READWRITE, nullptr);
    {
        // Loads the list once outside the timing, to show how many rows the figure covers.
        ProductTaxCodeModel probe(&codes);
        probe.reload();
        std::printf("tax-code tab lists %d products\n", probe.rowCount());
    }
    compare("tax-code tab (5,000 products)", runs, 3,
            [&] {
                ProductTaxCodeModel model(&codes);
                QTableView* view = makeProductTaxCodeView(&model);
                view->resize(740, 420);
                model.reload();
                view->show();
                // Delivers the pending show and paint events here, so that layout and drawing fall
                // inside the timed span.
                QApplication::processEvents();
                // The view must go before the model, which is a local of this lambda and is
                // destroyed when it returns.
                delete view;
            },
            [&] {
                // Reading the same rows through the program's SQL layer.
                QSqlQuery q(catalogue.connection());
                q.setForwardOnly(true);
                q.exec(QStringLiteral("SELECT id, name, COALESCE(tax_code, 'standard') FROM products "
                                      "WHERE is_active = 1 ORDER BY name"));
                std::vector<std::pair<int, QString>> rows;
                while (q.next())
                    rows.emplace_back(q.value(0).toInt(), q.value(1).toString() + q.value(2).toString());
            });
    sqlite3_close(rawSmall);
    }

    // Must be asked before the database is opened: SQLite creates a missing file, and the check
    // would then find it.
    const bool fresh = !QFileInfo::exists(file);
    Database db;
    db.configureForTesting(file);
    if (!db.initialize(false)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(db.getLastError()));
        return 1;
    }
    if (fresh) {
        const SalesFillResult filled = fillSalesDatabase(db, SalesFillOptions());
        if (!filled.ok) {
            std::fprintf(stderr, "fill failed: %s\n", qPrintable(filled.error));
            return 1;
        }
    }
    Vat vat(db.connection());
    if (!vat.initSchema() || !ensureJournals(db, 100000)) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(vat.lastError()));
        return 1;
    }

    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    // Two connections share the file. This one waits up to five seconds for a lock instead of
    // failing at once.
    sqlite3_exec(raw, "PRAGMA busy_timeout = 5000", nullptr, nullptr, nullptr);

    const QDate today = QDate::currentDate();
    const QDate quarterStart = today.addMonths(-3);
    // The upper bound is the start of tomorrow and is compared with <, so today's sales count,
    // matching the inclusive end day given to computeVat3.
    const QStringList quarter = {utcStamp(quarterStart), utcStamp(today.addDays(1))};
    std::printf("database %s, %lld bytes\n", qPrintable(file), static_cast<long long>(QFileInfo(file).size()));

    compare("VAT-3 return (quarter)", runs, 3, [&] { vat.computeVat3(quarterStart, today); },
            [&] {
                // INDEXED BY is a demand, not a hint: SQLite refuses the statement if that index
                // cannot serve it, so the baseline cannot turn into a table scan.
                runRaw(raw,
                       "SELECT SUM(t.net), SUM(t.tax) FROM sales s INDEXED BY idx_sales_date "
                       "JOIN sale_tax t ON t.sale_id = s.id WHERE s.sale_date >= ?1 AND s.sale_date < ?2",
                       quarter);
            });

    const QDate yearStart = today.addYears(-1);
    Ledger ledger(db.connection());
    // Entry dates are compared as plain local days, without the UTC shift used for sales, and
    // BETWEEN includes both ends.
    const QStringList year = {yearStart.toString(Qt::ISODate), today.toString(Qt::ISODate)};
    compare("trial balance (year)", runs, 3, [&] { ledger.trialBalance(yearStart, today); },
            [&] {
                runRaw(raw,
                       "SELECT SUM(l.debit), SUM(l.credit) FROM gl_lines l JOIN gl_entries e ON e.id = l.entry_id "
                       "WHERE e.entry_date BETWEEN ?1 AND ?2 GROUP BY l.account_code",
                       year);
            });
    // Closing works because runRaw has finalized its statements; SQLite refuses to close a
    // connection that still has open ones.
    sqlite3_close(raw);

    // A month's pay run of 500 employees, posted, against inserting the
    // same payslip rows alone.
    Payroll payroll(db.connection());
    payroll.initSchema();
    if (payroll.employees(true).size() < 500) {
        for (int i = 0; i < 500; ++i) {
            Employee e;
            e.name = QStringLiteral("Employee %1").arg(i, 3, 10, QLatin1Char('0'));
            // Gross pay rises from 1,500,000 to 13,975,000, so the employees do not share one
            // figure. The baseline inserts the same amounts.
            e.grossSalary = 1500000 + i * 25000;
            payroll.addEmployee(e);
        }
    }
    // Raised before use, so the calls ask for 2099-02, 2099-03 and on to 2099-12, then 2099-01.
    // Twelve calls in a row get different months; the thirteenth repeats the first.
    int period = 0;
    compare("pay run (500, no goal)", runs, 1000,
            [&] { payroll.runPayroll(QStringLiteral("2099-%1").arg(++period % 12 + 1, 2, 10, QLatin1Char('0')),
                                     today, true); },
            [&] {
                db.connection().transaction();
                QSqlQuery ins(db.connection());
                ins.prepare(QStringLiteral("INSERT INTO payslips (run_id, employee_id, emp_name, gross, nssf, shif, "
                                           "housing, paye, net) VALUES (0, ?, 'x', ?, 0, 0, 0, 0, 0)"));
                for (int i = 0; i < 500; ++i) {
                    ins.bindValue(0, i);
                    ins.bindValue(1, 1500000 + i * 25000);
                    ins.exec();
                }
                // Undoes the 500 rows, so the baseline's payslips with run_id 0 do not stay in the
                // file or pile up between runs.
                db.connection().rollback();
            });
    return BenchTiming::exitCode();
}
