// How long the engine's process call takes per host callback when the callbacks come as a live host's audio
// thread makes them: one per block duration on absolute deadlines, on a real-time thread, and every 8th one
// late. A host's audio thread is not always on time (the sound card's interrupt, another plug-in, the
// machine), and the callback after a late one comes early against it, since the schedule does not move.
// The engine's workers pace themselves by the work they saw (the latency mode's chunks, the spectral
// reverb's 50 ms hops); a callback that needs a piece of that work before it can return waits for the
// worker's next look, and a late or early callback is where that look may be far off. This program shows
// those waits: the wall time of each process call, its CPU time on the calling thread and what is left of
// the wall time (the time the call was blocked: waiting for a worker, or preempted).
//
// Rows (stereo, 48 kHz, noise in, the engine driven directly on this program's thread):
//   a_<algorithm>   latency 1024, 1024-sample blocks, steady
//   b_<algorithm>   latency 1024, 1024-sample blocks, every 8th callback 20 ms late
//   c_<algorithm>   latency 512, 512-sample blocks, every 8th callback 8 ms late
//   d_spectral      latency 0, 4096-sample blocks, every 8th callback 20 ms late, "Reverb Time" moving
//                   every block (set from the calling thread before each process call, as host automation
//                   does: a triangle from 1 to 4 s, 0.1 s per block): the state update (every 0.1 s of
//                   audio) has every other hop redesign its responses, and the calling thread must leave
//                   such a hop to the hop worker, since it needs its output within the same block
//   d_steady        the same, steady
// <algorithm> is spectral (the factory default settings: "Algorithm" 0, "Vized Iviz", whose hops run on
// the hop worker) or network (the default settings with "Algorithm" 1, "Zozaro Zozi": no hops, so only the
// latency mode's chunk worker serves the blocks).
//
// "Late" means that the callback starts that much after its due time; the callbacks after it keep to the
// original schedule. Each case: a fresh engine, its blocks from the first one on the real-time thread (the
// workers follow the scheduling of the thread that plays, one step below it), a warm-up of 2 s of audio
// paced the same way (and until an early-reflection rebuild has landed), then 20 s of audio measured
// (--seconds). A callback that could not start within half a block of its time (the previous one, or the
// machine, held the thread) counts as behind; more than four blocks behind, the schedule starts afresh.
//
// Figures per row, for all callbacks, for the callbacks right after a late one ("after-late") and for the
// late ones: the wall time of the process call, mean, 50th, 90th, 99th percentile (nearest rank) and max,
// in ms and as a fraction of the block's duration; the blocked time (wall time less the calling thread's
// CPU time in the call, CLOCK_THREAD_CPUTIME_ID) mean, 99th percentile and max; the callbacks above half
// the block. The goal column says whether max <= 0.5 and p99 <= 0.25 of the block.
// Counters (fractions of the block's duration unless named otherwise): mean, p50, p90, p99, max,
// blocked_mean, blocked_p99, blocked_max, over_half (callbacks), after_late_p99, after_late_max,
// after_late_blocked_max, after_late_over_half, late_max, hop_waits and inline_hops (the spectral reverb's
// waits for its worker and hops run on the processing thread, over the measurement), behind,
// host_realtime (1 when the calling thread got SCHED_FIFO), workers_realtime (other threads of the process
// under a real-time policy at the end of the measurement). Google Benchmark's time is the mean wall time
// per callback. The table at the end lists every row of every repetition, the medians of the repetitions
// when there are several, and the threads' scheduling.
//
// Options (before Google Benchmark's own):
//   --seconds S         seconds of audio measured per case (default 20)
//   --warm-up S         seconds of audio before the measurement (default 2)
//   --trace FILE        appends every measured callback as a CSV line: row, repetition, index, kind,
//                       start after its time (us), wall (us), CPU (us)
//   --rows-out FILE     writes the table's figures for a comparison run (below)
//   --compare A B [--rounds K]
//                       runs the two programs A and B (this program built from two trees) in turn, A, B,
//                       A, B, ..., K rounds (default 3), with the same filter and options, and prints the
//                       median of each figure per row for both; the runs' own output goes to stderr
// DUVO_BENCH_HOST_PRIORITY sets the calling thread's priority (default SCHED_FIFO 60, see
// EngineBenchSupport.h); where the system refuses it, the blocks run at normal priority and so do the
// workers (host_realtime 0).
//
// Run: build/bench/bench_late_callbacks
//      build/bench/bench_late_callbacks --benchmark_filter=b_spectral
//      build/bench/bench_late_callbacks --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
//      build/bench/bench_late_callbacks --compare BEFORE NOW --rounds 3
//          (BEFORE and NOW: this program built from two trees, e.g. an older commit's worktree and this one)

#include "core/AudioFormat.h"
#include "core/Signal.h"
#include "reverb/ReverbParameterTable.h"
#include "reverb/Reverberation.h"
#include "tests/support/NoiseSignal.h"

#include "CallbackFigures.h"
#include "ChildProgram.h"
#include "CpuClock.h"
#include "EngineBenchSupport.h"
#include "MonotonicClock.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using duvo::audio::Reverberation;
namespace ReverbParameterId = duvo::audio::ReverbParameterId;
using duvo::audio::Signal32;
using namespace duvo::bench; // the callbacks' figures and their table lines (CallbackFigures.h)
using duvo::bench::monotonicNs;
using duvo::bench::sampleRate;
using duvo::bench::threadCpuSeconds;

constexpr int channels = 2;
constexpr int lateEvery = 8;
constexpr int distinctBlocks = 16;
constexpr unsigned noiseSeed = 20261214;
// The goal for every row, after-late callbacks included: the 99th percentile and the largest call within
// these shares of the block's duration.
constexpr double goalP99 = 0.25;
constexpr double goalMax = 0.5;

struct Case
{
    char const* row;
    int latency;
    int blockSize;
    double lateMs; // 0: steady
    int algorithm; // 0 spectral, 1 delay network
    bool moveReverbTime;
};

constexpr std::array<Case, 8> cases{{
    {"a_spectral", 1024, 1024, 0.0, 0, false},
    {"a_network", 1024, 1024, 0.0, 1, false},
    {"b_spectral", 1024, 1024, 20.0, 0, false},
    {"b_network", 1024, 1024, 20.0, 1, false},
    {"c_spectral", 512, 512, 8.0, 0, false},
    {"c_network", 512, 512, 8.0, 1, false},
    {"d_spectral", 0, 4096, 20.0, 0, true},
    {"d_steady", 0, 4096, 0.0, 0, true},
}};

struct Settings
{
    double seconds = 20.0;
    double warmUpSeconds = 2.0;
    std::string trace;
    std::string rowsOut;
};

Settings settings;

// What one run of a row measured, for the table at the end.
struct RowResult
{
    std::string row;
    double blockMs = 0.0;
    std::array<Figures, 3> groups; // all, after-late, late
    std::string threads;
};

std::vector<RowResult> results;
std::map<std::string, int> repetitionsOfRow;

constexpr std::array<char const*, 3> groupNames{"all", "after-late", "late"};

// The scheduling of every thread of the process, by name: "[host]" for the calling thread, the others by
// the name the kernel keeps (an unnamed thread carries its starter's). Counts the other threads under a
// real-time policy into `otherRealtime`.
std::string threadScheduling(int& otherRealtime)
{
    otherRealtime = 0;
    std::map<std::string, int> seen;
    int const self = static_cast<int>(gettid());
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        int const tid = std::atoi(entry.path().filename().c_str());
        std::string name;
        std::ifstream comm(entry.path() / "comm");
        std::getline(comm, name);
        int const policy = sched_getscheduler(tid);
        sched_param parameters{};
        sched_getparam(tid, &parameters);
        bool const realtime = policy == SCHED_FIFO || policy == SCHED_RR;
        if (realtime && tid != self)
            ++otherRealtime;
        std::string label = (tid == self ? std::string("[host]") : name) + " ";
        label += realtime
                     ? (policy == SCHED_FIFO ? "FIFO " : "RR ") + std::to_string(parameters.sched_priority)
                     : std::string("normal");
        ++seen[label];
    }
    std::string text;
    for (auto const& [label, count] : seen)
        text += (text.empty() ? "" : ", ") + label + (count > 1 ? " x" + std::to_string(count) : "");
    return text;
}

// Distinct blocks of noise (the tests' uniform noise from a fixed seed, at a quarter of full scale as the
// other engine benchmarks play), so that no block is a copy of the one before.
std::vector<Signal32> noiseBlocks(int blockSize)
{
    Signal32 const noise = duvo::test::noiseSignal(channels, distinctBlocks * blockSize, noiseSeed);
    std::vector<Signal32> blocks;
    for (int k = 0; k < distinctBlocks; ++k)
    {
        Signal32 block(channels, blockSize);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.getWriteChannelPtr(c)[i] = 0.25f * noise.getReadChannelPtr(c)[k * blockSize + i];
        blocks.push_back(block);
    }
    return blocks;
}

// The host's schedule: callback n is due n block durations after the start, every lateEvery-th one
// (n % lateEvery == lateEvery - 1) that much later; the schedule itself never moves, except when the
// calls fall more than four blocks behind (as after a dropout), where it starts afresh.
class HostSchedule
{
public:
    HostSchedule(double blockSeconds, double lateSeconds)
        : periodNs(blockSeconds * 1e9), lateNs(std::llround(lateSeconds * 1e9)), anchor(monotonicNs())
    {
    }

    Kind kindOf(long n) const
    {
        if (lateNs == 0)
            return Kind::onTime;
        if (n % lateEvery == lateEvery - 1)
            return Kind::late;
        return n > 0 && n % lateEvery == 0 ? Kind::afterLate : Kind::onTime;
    }

    // Sleeps until callback n is to start; returns how long after that time it woke, in nanoseconds.
    std::int64_t waitFor(long n)
    {
        std::int64_t const due = anchor + std::llround(static_cast<double>(n - restartedAt) * periodNs) +
                                 (kindOf(n) == Kind::late ? lateNs : 0);
        duvo::bench::sleepUntilNs(due);
        std::int64_t const after = monotonicNs() - due;
        if (static_cast<double>(after) > 0.5 * periodNs)
            ++behind;
        if (static_cast<double>(after) > 4.0 * periodNs)
        {
            anchor = monotonicNs();
            restartedAt = n;
        }
        return after;
    }

    long getBehind() const { return behind; }

private:
    double const periodNs;
    std::int64_t const lateNs;
    std::int64_t anchor;
    long restartedAt = 0;
    long behind = 0;
};

// "Reverb Time" as automation moves it in the rows that ask for it: a triangle from 1 to 4 s, 0.1 s per
// block (the parameter shows one decimal: a smaller step is no change).
float reverbTimeAt(long n)
{
    long const step = n % 60;
    return 1.0f + 0.1f * static_cast<float>(step < 30 ? step : 60 - step);
}

void BM_LateCallbacks(benchmark::State& state, Case const& measured)
{
    double const blockSeconds = measured.blockSize / sampleRate;
    Reverberation engine(true);
    engine.setParameterValue(ReverbParameterId::algorithm, static_cast<float>(measured.algorithm), nullptr,
                             false);
    engine.setEstimatedBlockSize(measured.blockSize);
    duvo::audio::AudioFormat const format = duvo::bench::layout(channels);
    if (!engine.setFormat(format, format))
    {
        state.SkipWithError("setFormat refused the layout");
        return;
    }
    engine.setLatency(measured.latency);
    engine.setNonRealtime(false);
    std::vector<Signal32> const inputs = noiseBlocks(measured.blockSize);

    // The thread takes a host audio thread's priority before its first block: the workers follow the
    // scheduling of the thread they first see playing.
    duvo::bench::HostPriority const hostPriority(true);
    HostSchedule schedule(blockSeconds, measured.lateMs * 1e-3);
    long n = 0;
    auto const playOne = [&]
    {
        if (measured.moveReverbTime)
            engine.setParameterValue(ReverbParameterId::reverbTime, reverbTimeAt(n), nullptr, true);
        Signal32 const out = engine.process(inputs[static_cast<std::size_t>(n % distinctBlocks)], false);
        benchmark::DoNotOptimize(out);
    };

    // Warm-up at the same pace and with the same late callbacks: the early-reflection rebuild of the
    // algorithm's setting lands, and the workers settle into the host's pace.
    auto const warmUpBlocks = static_cast<long>(settings.warmUpSeconds / blockSeconds);
    auto const longestWarmUp = warmUpBlocks + static_cast<long>(5.0 / blockSeconds);
    while (n < warmUpBlocks || (engine.isRebuildPending() && n < longestWarmUp))
    {
        schedule.waitFor(n);
        playOne();
        ++n;
    }
    // Start the measurement at the beginning of a late cycle, so that every row sees the same pattern.
    while (n % lateEvery != 0)
    {
        schedule.waitFor(n);
        playOne();
        ++n;
    }
    long const behindBefore = schedule.getBehind();
    long long const hopWaitsBefore = engine.getSpectralReverb().getNumOfWorkerWaits();
    long long const inlineHopsBefore = engine.getSpectralReverb().getNumOfInlineHops();

    std::vector<Callback> callbacks;
    callbacks.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state)
    {
        Callback callback;
        callback.kind = schedule.kindOf(n);
        callback.startAfterTime = 1e-9 * static_cast<double>(schedule.waitFor(n));
        if (measured.moveReverbTime)
            engine.setParameterValue(ReverbParameterId::reverbTime, reverbTimeAt(n), nullptr, true);
        // The wall clock outside, the thread's CPU clock inside: what is left is time the call did not run.
        std::int64_t const wallStart = monotonicNs();
        double const cpuStart = threadCpuSeconds();
        {
            Signal32 const out = engine.process(inputs[static_cast<std::size_t>(n % distinctBlocks)], false);
            benchmark::DoNotOptimize(out);
        }
        double const cpuEnd = threadCpuSeconds();
        std::int64_t const wallEnd = monotonicNs();
        callback.wall = 1e-9 * static_cast<double>(wallEnd - wallStart);
        callback.cpu = cpuEnd - cpuStart;
        state.SetIterationTime(callback.wall);
        if (callbacks.size() < callbacks.capacity())
            callbacks.push_back(callback);
        ++n;
    }

    RowResult result;
    result.row = measured.row;
    result.blockMs = 1e3 * blockSeconds;
    result.groups[0] = figuresOf(callbacks, blockSeconds, [](Callback const&) { return true; });
    result.groups[1] =
        figuresOf(callbacks, blockSeconds, [](Callback const& c) { return c.kind == Kind::afterLate; });
    result.groups[2] =
        figuresOf(callbacks, blockSeconds, [](Callback const& c) { return c.kind == Kind::late; });
    int workersRealtime = 0;
    result.threads = threadScheduling(workersRealtime);

    auto const fraction = [blockSeconds](double seconds) { return seconds / blockSeconds; };
    Figures const& all = result.groups[0];
    Figures const& afterLate = result.groups[1];
    state.counters["mean"] = fraction(all.mean);
    state.counters["p50"] = fraction(all.p50);
    state.counters["p90"] = fraction(all.p90);
    state.counters["p99"] = fraction(all.p99);
    state.counters["max"] = fraction(all.max);
    state.counters["blocked_mean"] = fraction(all.blockedMean);
    state.counters["blocked_p99"] = fraction(all.blockedP99);
    state.counters["blocked_max"] = fraction(all.blockedMax);
    state.counters["over_half"] = all.overHalf;
    if (afterLate.count > 0)
    {
        state.counters["after_late_p99"] = fraction(afterLate.p99);
        state.counters["after_late_max"] = fraction(afterLate.max);
        state.counters["after_late_blocked_max"] = fraction(afterLate.blockedMax);
        state.counters["after_late_over_half"] = afterLate.overHalf;
        state.counters["late_max"] = fraction(result.groups[2].max);
    }
    state.counters["hop_waits"] =
        static_cast<double>(engine.getSpectralReverb().getNumOfWorkerWaits() - hopWaitsBefore);
    state.counters["inline_hops"] =
        static_cast<double>(engine.getSpectralReverb().getNumOfInlineHops() - inlineHopsBefore);
    state.counters["behind"] = static_cast<double>(schedule.getBehind() - behindBefore);
    state.counters["host_realtime"] = hostPriority.isGranted() ? 1.0 : 0.0;
    state.counters["workers_realtime"] = workersRealtime;

    int const repetition = repetitionsOfRow[result.row]++;
    std::fprintf(stderr, "%s, repetition %d: threads %s\n", result.row.c_str(), repetition + 1,
                 result.threads.c_str());
    if (!settings.trace.empty())
    {
        std::ofstream trace(settings.trace, std::ios::app);
        for (std::size_t i = 0; i < callbacks.size(); ++i)
        {
            Callback const& c = callbacks[i];
            trace << result.row << ',' << repetition + 1 << ',' << i << ','
                  << (c.kind == Kind::late        ? "late"
                      : c.kind == Kind::afterLate ? "after-late"
                                                  : "on-time")
                  << ',' << std::lround(1e6 * c.startAfterTime) << ',' << std::lround(1e6 * c.wall) << ','
                  << std::lround(1e6 * c.cpu) << '\n';
        }
    }
    results.push_back(std::move(result));
}

std::string caseName(Case const& c)
{
    std::string name = std::string("BM_LateCallbacks/") + c.row + "/latency:" + std::to_string(c.latency) +
                       "/block:" + std::to_string(c.blockSize) +
                       "/late_ms:" + std::to_string(static_cast<int>(c.lateMs));
    if (c.moveReverbTime)
        name += "/reverb_time_moving";
    return name;
}

void registerBenchmarks()
{
    for (Case const& c : cases)
        benchmark::RegisterBenchmark(caseName(c).c_str(), BM_LateCallbacks, c)
            ->Iterations(static_cast<benchmark::IterationCount>(settings.seconds * sampleRate / c.blockSize))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
}

// ---- The table ----

std::string describe(std::string const& row)
{
    for (Case const& c : cases)
        if (row == c.row)
        {
            std::ostringstream out;
            out << "latency " << c.latency << ", " << c.blockSize << "-sample blocks ("
                << 1e3 * c.blockSize / sampleRate << " ms), "
                << (c.lateMs > 0.0
                        ? "every 8th callback " + std::to_string(static_cast<int>(c.lateMs)) + " ms late"
                        : std::string("steady"))
                << ", " << (c.algorithm == 0 ? "spectral defaults" : "network defaults")
                << (c.moveReverbTime ? ", \"Reverb Time\" moving every block" : "");
            return out.str();
        }
    return {};
}

void printTable()
{
    if (results.empty())
        return;
    std::printf(
        "\nWall time of the process call per host callback (percentiles nearest-rank; blocked = wall - the "
        "calling thread's CPU time; goal: p99 <= %.2f and max <= %.2f of the block)\n\n",
        goalP99, goalMax);
    printHeader("row / callbacks");
    std::map<std::string, int> seen;
    for (RowResult const& r : results)
    {
        int const repetition = ++seen[r.row];
        for (std::size_t g = 0; g < groupNames.size(); ++g)
            printFigures(r.row + (repetitionsOfRow[r.row] > 1 ? "#" + std::to_string(repetition) : "") + " " +
                             groupNames[g],
                         r.blockMs, r.groups[g], goalP99, goalMax);
    }
    bool const repeated = std::any_of(repetitionsOfRow.begin(), repetitionsOfRow.end(),
                                      [](auto const& entry) { return entry.second > 1; });
    std::vector<std::string> order;
    for (RowResult const& r : results)
        if (std::find(order.begin(), order.end(), r.row) == order.end())
            order.push_back(r.row);
    if (repeated)
    {
        std::printf("\nMedians of the repetitions, figure by figure\n\n");
        printHeader("row / callbacks");
        for (std::string const& row : order)
            for (std::size_t g = 0; g < groupNames.size(); ++g)
            {
                std::vector<Figures> runs;
                double blockMs = 0.0;
                for (RowResult const& r : results)
                    if (r.row == row)
                    {
                        runs.push_back(r.groups[g]);
                        blockMs = r.blockMs;
                    }
                printFigures(row + " " + groupNames[g], blockMs, medianOf(runs), goalP99, goalMax);
            }
    }
    std::printf("\nRows:\n");
    for (std::string const& row : order)
        std::printf("  %-11s %s\n", row.c_str(), describe(row).c_str());
    std::printf("Threads at the end of the last run of each row (scheduling policy and priority):\n");
    for (std::string const& row : order)
        for (auto it = results.rbegin(); it != results.rend(); ++it)
            if (it->row == row)
            {
                std::printf("  %-11s %s\n", row.c_str(), it->threads.c_str());
                break;
            }
}

// The figures of every row and group, one line each, for a comparison: row, group, block ms, then the
// figures in seconds. The threads go on a line of their own.
void writeRows(std::string const& path)
{
    std::ofstream out(path);
    for (RowResult const& r : results)
    {
        for (std::size_t g = 0; g < groupNames.size(); ++g)
        {
            Figures const& f = r.groups[g];
            out << "figures " << r.row << ' ' << groupNames[g] << ' ' << r.blockMs << ' ' << f.count << ' '
                << f.mean << ' ' << f.p50 << ' ' << f.p90 << ' ' << f.p99 << ' ' << f.max << ' '
                << f.blockedMean << ' ' << f.blockedP99 << ' ' << f.blockedMax << ' ' << f.overHalf << '\n';
        }
        out << "threads " << r.row << ' ' << r.threads << '\n';
    }
}

// ---- Two programs side by side ----

// The runs of a comparison get the filter and this program's options.
struct Options : duvo::bench::ComparisonOptions
{
};

struct Collected
{
    std::map<std::string, std::map<std::string, std::vector<Figures>>> figures; // row -> group -> runs
    std::map<std::string, double> blockMs;
    std::map<std::string, std::string> threads;
    std::vector<std::string> order;
};

// Runs one program with the rows file and adds what it measured; false when the run failed.
bool runChild(std::string const& program, Options const& options, Collected& collected)
{
    TemporaryOutput const rowsFile("bench_late_callbacks");
    if (!rowsFile.isValid())
        return false;
    std::vector<std::string> arguments{program, "--rows-out", rowsFile.path()};
    arguments.insert(arguments.end(), options.passedOn.begin(), options.passedOn.end());
    bool const succeeded = runChildProgram(arguments);
    std::ifstream rows(rowsFile.path());
    std::string line;
    bool any = false;
    while (std::getline(rows, line))
    {
        std::istringstream in(line);
        std::string kind, row;
        in >> kind >> row;
        if (kind == "threads")
        {
            std::string text;
            std::getline(in >> std::ws, text);
            collected.threads[row] = text;
            continue;
        }
        std::string group;
        double blockMs = 0.0;
        Figures f;
        in >> group >> blockMs >> f.count >> f.mean >> f.p50 >> f.p90 >> f.p99 >> f.max >> f.blockedMean >>
            f.blockedP99 >> f.blockedMax >> f.overHalf;
        if (!in)
            continue;
        if (std::find(collected.order.begin(), collected.order.end(), row) == collected.order.end())
            collected.order.push_back(row);
        collected.blockMs[row] = blockMs;
        collected.figures[row][group].push_back(f);
        any = true;
    }
    return succeeded && any;
}

int runComparison(Options const& options)
{
    std::array<Collected, 2> collected;
    for (int round = 0; round < options.rounds; ++round)
        for (std::size_t p = 0; p < 2; ++p)
        {
            std::fprintf(stderr, "\n==== round %d of %d, program %c: %s\n", round + 1, options.rounds,
                         'A' + static_cast<int>(p), options.compared[p].c_str());
            if (!runChild(options.compared[p], options, collected[p]))
            {
                std::fprintf(stderr, "bench_late_callbacks: the run of %s failed\n",
                             options.compared[p].c_str());
                return 1;
            }
        }
    std::printf("\nMedians of %d rounds, figure by figure. A: %s\n%*sB: %s\n\n", options.rounds,
                options.compared[0].c_str(), 47, "", options.compared[1].c_str());
    printHeader("row / callbacks / program");
    for (std::string const& row : collected[1].order)
    {
        for (char const* group : groupNames)
            for (std::size_t p = 0; p < 2; ++p)
            {
                auto const& runs = collected[p].figures[row][group];
                if (!runs.empty())
                    printFigures(row + " " + group + " " + static_cast<char>('A' + p),
                                 collected[p].blockMs[row], medianOf(runs), goalP99, goalMax);
            }
    }
    std::printf("\nRows:\n");
    for (std::string const& row : collected[1].order)
        std::printf("  %-11s %s\n", row.c_str(), describe(row).c_str());
    std::printf("Threads at the end of each program's last run of a row:\n");
    for (std::string const& row : collected[1].order)
        for (std::size_t p = 0; p < 2; ++p)
            std::printf("  %-11s %c: %s\n", row.c_str(), static_cast<char>('A' + p),
                        collected[p].threads[row].c_str());
    return 0;
}

// Takes this program's own options out of the command line (Google Benchmark reads the rest).
std::optional<Options> takeOptions(int& argc, char** argv)
{
    Options options;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        std::string const argument = argv[i];
        bool const hasValue = i + 1 < argc;
        if ((argument == "--seconds" || argument == "--warm-up") && hasValue)
        {
            double const value = std::atof(argv[++i]);
            (argument == "--seconds" ? settings.seconds : settings.warmUpSeconds) = value;
            options.passedOn.insert(options.passedOn.end(), {argument, argv[i]});
        }
        else if (argument == "--trace" && hasValue)
        {
            settings.trace = argv[++i];
            options.passedOn.insert(options.passedOn.end(), {argument, argv[i]});
        }
        else if (argument == "--rows-out" && hasValue)
            settings.rowsOut = argv[++i];
        else if (duvo::bench::takeComparisonOption(argument, i, argc, argv, options))
            continue;
        else
        {
            // Google Benchmark's own options go to the runs of a comparison too.
            options.passedOn.push_back(argument);
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (!(settings.seconds >= 1.0 && settings.seconds <= 3600.0) ||
        !(settings.warmUpSeconds >= 0.0 && settings.warmUpSeconds <= 600.0))
    {
        std::fprintf(stderr, "bench_late_callbacks: --seconds must be 1 to 3600, --warm-up 0 to 600\n");
        return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    return duvo::bench::benchmarkMain<Options, int>(
        argc, argv, takeOptions, runComparison,
        []
        {
            registerBenchmarks();
            return 0;
        },
        []
        {
            printTable();
            if (!settings.rowsOut.empty())
                writeRows(settings.rowsOut);
        });
}
