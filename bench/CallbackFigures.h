#pragma once

// The figures of a group of paced host callbacks (bench_late_callbacks): wall time percentiles, the time
// the call was blocked (wall less the calling thread's CPU time), the callbacks above half the block, the
// table lines that show them against a goal, and the median of several runs figure by figure.

#include "ChildProgram.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace duvo::bench
{

enum class Kind : std::uint8_t
{
    onTime,
    late,
    afterLate
};

// One measured callback, in seconds.
struct Callback
{
    double wall = 0.0;
    double cpu = 0.0;
    double startAfterTime = 0.0; // how long after its time (late ones: after their late time) it started
    Kind kind = Kind::onTime;
};

// The figures of a group of callbacks, times in seconds.
struct Figures
{
    int count = 0;
    double mean = 0.0, p50 = 0.0, p90 = 0.0, p99 = 0.0, max = 0.0;
    double blockedMean = 0.0, blockedP99 = 0.0, blockedMax = 0.0;
    int overHalf = 0;
};

// The nearest-rank percentile of sorted readings: the smallest reading with at least `share` of all at or
// below it.
inline double percentileOfSorted(std::vector<double> const& sorted, double share)
{
    auto const rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

template <typename Select>
Figures figuresOf(std::vector<Callback> const& callbacks, double blockSeconds, Select select)
{
    std::vector<double> walls, blocked;
    for (Callback const& callback : callbacks)
        if (select(callback))
        {
            walls.push_back(callback.wall);
            blocked.push_back(std::max(0.0, callback.wall - callback.cpu));
        }
    Figures figures;
    if (walls.empty())
        return figures;
    std::sort(walls.begin(), walls.end());
    std::sort(blocked.begin(), blocked.end());
    auto const n = static_cast<double>(walls.size());
    figures.count = static_cast<int>(walls.size());
    for (double const wall : walls)
        figures.mean += wall / n;
    for (double const b : blocked)
        figures.blockedMean += b / n;
    figures.p50 = percentileOfSorted(walls, 0.50);
    figures.p90 = percentileOfSorted(walls, 0.90);
    figures.p99 = percentileOfSorted(walls, 0.99);
    figures.max = walls.back();
    figures.blockedP99 = percentileOfSorted(blocked, 0.99);
    figures.blockedMax = blocked.back();
    figures.overHalf = static_cast<int>(std::count_if(
        walls.begin(), walls.end(), [blockSeconds](double w) { return w > 0.5 * blockSeconds; }));
    return figures;
}

inline void printHeader(char const* first)
{
    std::printf("%-24s %5s | %-34s | %-34s | %-20s | %4s %s\n", first, "calls",
                "wall ms: mean p50 p90 p99 max", "fraction of block: mean p50 p90 p99 max",
                "blocked ms: mean p99 max", ">0.5", "goal");
}

inline void printFigures(std::string const& label, double blockMs, Figures const& f, double goalP99,
                         double goalMax)
{
    if (f.count == 0)
        return;
    double const b = 1e3 / blockMs; // seconds to fractions of the block
    bool const met = f.p99 * b <= goalP99 && f.max * b <= goalMax;
    std::printf("%-24s %5d | %6.2f %6.2f %6.2f %6.2f %6.2f | %6.3f %6.3f %6.3f %6.3f %6.3f | %6.2f %6.2f "
                "%6.2f | %4d %s\n",
                label.c_str(), f.count, 1e3 * f.mean, 1e3 * f.p50, 1e3 * f.p90, 1e3 * f.p99, 1e3 * f.max,
                f.mean * b, f.p50 * b, f.p90 * b, f.p99 * b, f.max * b, 1e3 * f.blockedMean,
                1e3 * f.blockedP99, 1e3 * f.blockedMax, f.overHalf, met ? "ok" : "MISSED");
}

// Each figure's median over the runs given.
inline Figures medianOf(std::vector<Figures> const& runs)
{
    auto const of = [&runs](auto member)
    {
        std::vector<double> values;
        for (Figures const& f : runs)
            values.push_back(static_cast<double>(f.*member));
        return median(values);
    };
    Figures m;
    m.count = static_cast<int>(std::lround(of(&Figures::count)));
    m.mean = of(&Figures::mean);
    m.p50 = of(&Figures::p50);
    m.p90 = of(&Figures::p90);
    m.p99 = of(&Figures::p99);
    m.max = of(&Figures::max);
    m.blockedMean = of(&Figures::blockedMean);
    m.blockedP99 = of(&Figures::blockedP99);
    m.blockedMax = of(&Figures::blockedMax);
    m.overHalf = static_cast<int>(std::lround(of(&Figures::overHalf)));
    return m;
}

} // namespace duvo::bench
