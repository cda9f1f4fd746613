// Start-up cost of preparing the schema: a fresh file (all migrations) and a
// current file (nothing due).
#include "benchtiming.h"

#include "data/database.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// A refused open fails the run: its time would measure nothing.
static void expectOpened(benchmark::State& state, bool opened)
{
    if (!BenchTiming::expect(opened, "the database did not open"))
        state.SkipWithError("the database did not open");
}

static void openFresh(benchmark::State& state)
{
    for (auto _ : state) {
        // Made anew on each pass so that the file never exists beforehand and every migration
        // runs. Declared before db, it is destroyed after it, so the folder goes only once the
        // Database object is gone. Creating and removing the folder counts in the measured time.
        QTemporaryDir dir;
        Database db;
        db.configureForTesting(dir.path() + QStringLiteral("/bench.db"));
        const bool opened = db.initialize(false);
        benchmark::DoNotOptimize(opened);
        expectOpened(state, opened);
    }
}
BENCHMARK(openFresh)->Unit(benchmark::kMillisecond);

static void reopenCurrent(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/bench.db");
    {
        // This untimed first open creates the file and brings its schema up to date; the block
        // ends the object's life before timing starts, so the loop below measures only reopening.
        Database db;
        db.configureForTesting(path);
        expectOpened(state, db.initialize(false));
    }
    for (auto _ : state) {
        Database db;
        db.configureForTesting(path);
        const bool opened = db.initialize(false);
        benchmark::DoNotOptimize(opened);
        expectOpened(state, opened);
    }
}
BENCHMARK(reopenCurrent)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Google Benchmark's run call returns a count of benchmarks, not their success, so the exit
    // code comes from BenchTiming.
    return BenchTiming::exitCode();
}
