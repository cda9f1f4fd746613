#pragma once

// Medians of alternating runs, printed beside their baseline.

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// Runs both sides alternately and prints their medians and ratio.
inline void compare(const char* name, int runs, double goal, const std::function<void()>& ours,
                    const std::function<void()>& baseline)
{
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(timeMs(ours));
        b.push_back(timeMs(baseline));
    }
    const double ma = median(a), mb = median(b);
    const double ratio = mb > 0 ? ma / mb : 0.0;
    std::printf("%-34s median %10.2f ms   baseline %10.2f ms   ratio %5.2f (goal <= %.0fx) %s\n", name, ma, mb,
                ratio, goal, ratio <= goal ? "ok" : "SLOW");
}

} // namespace BenchTiming
