#pragma once

// The SQLite C-API side of the benchmarks: the same rows the repositories
// write or read, with statements prepared once and reused.
#include "benchtiming.h"
#include "data/ledger.h"
#include "data/salerepository.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

class Raw
{
public:
    explicit Raw(const QString& file);
    ~Raw();
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    void exec(const char* sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    sqlite3_stmt* prepare(const char* sql);
    int pragmaValue(const char* sql);
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
};

void bindText(sqlite3_stmt* s, int i, const QByteArray& text);

// Records a sale with the same statements SaleRepository::recordSale runs,
// in one transaction.
class RawSaleWriter
{
public:
    explicit RawSaleWriter(Raw& raw);
    void record(const SaleRequest& r);
    // The sale, its journal entry ("Sale #id", source "sale") and one activity
    // row of the cashier, in one transaction: what a checkout commits.
    void recordWithJournal(const SaleRequest& r, const QList<GLLine>& journal, int userId,
                           const QByteArray& userName);

private:
    sqlite3_int64 writeSale(const SaleRequest& r);

    Raw& m_raw;
    sqlite3_stmt* m_stock;
    sqlite3_stmt* m_insertSale;
    sqlite3_stmt* m_insertLine;
    sqlite3_stmt* m_lowerStock;
    sqlite3_stmt* m_insertTax;
    sqlite3_stmt* m_updateCustomer;
    sqlite3_stmt* m_insertTender;
    sqlite3_stmt* m_insertEntry;
    sqlite3_stmt* m_insertEntryLine;
    sqlite3_stmt* m_insertActivity;
};

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double microsOf(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Runs both sides alternately, prints their medians and returns the ratio.
// A warning logged by the measured side (see BenchTiming::failOnWarnings)
// marks the line FAILED and fails the bench.
inline double compare(const char* name, int runs, const std::function<void(int)>& measured,
                      const std::function<void(int)>& baseline)
{
    std::vector<double> a, b;
    const int before = BenchTiming::warnings();
    for (int i = 0; i < runs; ++i) {
        a.push_back(microsOf([&] { measured(i); }));
        b.push_back(microsOf([&] { baseline(i); }));
    }
    const bool clean = BenchTiming::warnings() == before;
    const double ma = median(a), mb = median(b);
    const double ratio = mb > 0 ? ma / mb : 0.0;
    std::printf("%-30s median %10.1f us   baseline %10.1f us   ratio %5.2f%s\n", name, ma, mb, ratio,
                clean ? "" : "   FAILED");
    if (!clean)
        ++BenchTiming::failures();
    std::fflush(stdout);
    return ratio;
}
