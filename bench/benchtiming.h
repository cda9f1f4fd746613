#pragma once

// Medians of alternating runs, printed beside their baseline.

#include <QtGlobal>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace BenchTiming {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

inline double timeMs(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Warnings logged so far, once failOnWarnings() is on.
inline int& warnings()
{
    static int count = 0;
    return count;
}

// From here on a warning of the code under measure counts as failed work:
// the repositories report failed reads only this way. Debug lines stay
// quiet unless BENCH_VERBOSE is set.
inline void failOnWarnings()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtDebugMsg || type == QtInfoMsg) {
            if (std::getenv("BENCH_VERBOSE"))
                std::fprintf(stderr, "%s\n", qPrintable(msg));
            return;
        }
        std::fprintf(stderr, "%s\n", qPrintable(msg));
        ++warnings();
    });
}

inline int& failures();

// Runs `work`; a warning logged meanwhile is a failure of `name`.
inline bool ranClean(const char* name, const std::function<void()>& work)
{
    const int before = warnings();
    work();
    if (warnings() == before)
        return true;
    std::printf("FAILED: %s logged a warning\n", name);
    ++failures();
    return false;
}

// Runs both sides alternately and prints their medians and ratio.
inline void compare(const char* name, int runs, double goal, const std::function<void()>& ours,
                    const std::function<void()>& baseline)
{
    std::vector<double> a, b;
    const int before = warnings();
    for (int i = 0; i < runs; ++i) {
        a.push_back(timeMs(ours));
        b.push_back(timeMs(baseline));
    }
    const bool clean = warnings() == before;
    const double ma = median(a), mb = median(b);
    const double ratio = mb > 0 ? ma / mb : 0.0;
    std::printf("%-34s median %10.2f ms   baseline %10.2f ms   ratio %5.2f (goal <= %.0fx) %s\n", name, ma, mb,
                ratio, goal, clean ? (ratio <= goal ? "ok" : "SLOW") : "FAILED");
    if (!clean)
        ++failures();
}

// Measured work that was refused or failed makes the whole bench fail: its
// timings then measure something else than they say.
inline int& failures()
{
    static int count = 0;
    return count;
}

// Prints "FAILED: what" and counts a failure when `done` is false.
inline bool expect(bool done, const char* what)
{
    if (!done) {
        std::printf("FAILED: %s\n", what);
        std::fflush(stdout);
        ++failures();
    }
    return done;
}

// The verdict word of one measured line: FAILED when its work failed, else
// ok or SLOW by its goal.
inline const char* verdict(bool workDone, bool goalMet)
{
    return !workDone ? "FAILED" : goalMet ? "ok" : "SLOW";
}

// The exit status: non-zero when any measured work failed or, when asked,
// a goal was missed.
inline int exitCode(bool goalsMet = true)
{
    if (failures() > 0) {
        std::printf("FAILED: %d measured step(s) were refused or failed\n", failures());
        return 1;
    }
    return goalsMet ? 0 : 1;
}

} // namespace BenchTiming
