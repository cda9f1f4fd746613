// The daily backup on the day's first start, over a large sales history:
//   bench_backup FILE [RUNS]
// FILE is a till database filled by fill_sales_db (filled here with the
// generator's defaults when it does not exist). Two figures, each beside its
// baseline:
// - the start-up path: opening the till and starting the day's backup (the
//   copy and its integrity check then run on a worker) against opening it
//   with no copy due (goal 1.2x);
// - the whole backup until the checked copy is in place, against the sqlite3
//   shell's ".backup" followed by "PRAGMA integrity_check" of the copy
//   (goal 1.3x).
// The per-till settings go to a scratch folder, not the user's own.
#include "benchtiming.h"
#include "data/dailybackup.h"
#include "data/database.h"
#include "salesfill.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Makes the day's backup due again: the day marker.
void forgetToday()
{
    QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS")).remove(QStringLiteral("backup/lastDate"));
}

void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/config")));
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietDebug);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_backup FILE [RUNS]\n");
        return 2;
    }
    const QString file = QFileInfo(args.at(1)).absoluteFilePath();
    const int runs = args.size() > 2 ? args.at(2).toInt() : 5;
    if (!QFileInfo::exists(file)) {
        Database fill;
        fill.configureForTesting(file);
        const SalesFillResult filled =
            fill.initialize(false) ? fillSalesDatabase(fill, SalesFillOptions()) : SalesFillResult{};
        if (!filled.ok) {
            std::fprintf(stderr, "fill failed: %s\n", qPrintable(filled.error));
            return 1;
        }
    }
    std::printf("database %s, %lld bytes\n", qPrintable(file), static_cast<long long>(QFileInfo(file).size()));

    std::vector<double> withCopy, without, whole, shell;
    for (int i = 0; i < runs; ++i) {
        forgetToday();
        {
            bool finished = false;
            bool ok = false;
            double checkedAt = 0;
            bool backupStarted = false;
            QObject context;
            QEventLoop wait;
            Database db;
            db.configureForTesting(file);
            const auto started = std::chrono::steady_clock::now();
            withCopy.push_back(BenchTiming::timeMs([&] {
                db.initialize(false);
                QString why;
                const bool copied = startDailyBackup(
                    db, 10, &context,
                    [&](bool passed, const QString&, const QString&) {
                        ok = passed;
                        finished = true;
                        checkedAt =
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                                .count();
                        wait.quit();
                    },
                    &backupStarted, &why);
                if (!copied || !backupStarted) {
                    BenchTiming::expect(false, qPrintable(QStringLiteral("backup not started: ") + why));
                    finished = true;
                }
            }));
            if (!finished)
                wait.exec();
            BenchTiming::expect(ok, "the day's copy did not verify");
            whole.push_back(checkedAt);
        }
        {
            Database db;
            db.configureForTesting(file);
            without.push_back(BenchTiming::timeMs([&] { db.initialize(false); }));
        }
        const QString target = scratch.path() + QStringLiteral("/shell%1.db").arg(i);
        shell.push_back(BenchTiming::timeMs([&] {
            QProcess::execute(QStringLiteral("sqlite3"), {file, QStringLiteral(".backup '%1'").arg(target)});
            QProcess::execute(QStringLiteral("sqlite3"), {target, QStringLiteral("PRAGMA integrity_check")});
        }));
        QFile::remove(target);
    }
    auto line = [](const char* name, double ours, double base, double goal) {
        const double ratio = base > 0 ? ours / base : 0.0;
        std::printf("%-44s median %10.2f ms   baseline %10.2f ms   ratio %5.2f (goal <= %.1fx) %s\n", name, ours,
                    base, ratio, goal, BenchTiming::verdict(BenchTiming::failures() == 0, ratio <= goal));
    };
    line("start-up path: open + the day's copy", BenchTiming::median(withCopy), BenchTiming::median(without), 1.2);
    line("whole backup until the checked copy stands", BenchTiming::median(whole), BenchTiming::median(shell), 1.3);
    return BenchTiming::exitCode();
}
