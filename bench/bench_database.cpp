// Start-up cost of preparing the schema: a fresh file (all migrations) and a
// current file (nothing due).
#include "data/database.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

static void openFresh(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        Database db;
        db.configureForTesting(dir.path() + QStringLiteral("/bench.db"));
        benchmark::DoNotOptimize(db.initialize(false));
    }
}
BENCHMARK(openFresh)->Unit(benchmark::kMillisecond);

static void reopenCurrent(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/bench.db");
    {
        Database db;
        db.configureForTesting(path);
        db.initialize(false);
    }
    for (auto _ : state) {
        Database db;
        db.configureForTesting(path);
        benchmark::DoNotOptimize(db.initialize(false));
    }
}
BENCHMARK(reopenCurrent)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
