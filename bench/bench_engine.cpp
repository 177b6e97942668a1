// The whole reverb engine on steady noise, as the host would drive it.
//
// Arguments: channels (2 = stereo, 6 = 5.1, 12 = 7.1.4), block length, setting (0 spectral defaults,
// 1 delay-network defaults, 2 the heavy spectral factory preset "Endless Pad", 3 the heavy network
// preset "Bright Plate"; a preset is loaded after a warm-up on the other algorithm's defaults, so the
// measured stretch holds the first second after a preset load that switches the algorithm, and then the
// steady state), latency (0 or 1024). Counters:
//   cpu_percent      CPU time of the whole process (all engine threads) per second of audio, in percent
//                    of one core: the real-time factor. The per-block readings below cost CPU time of their
//                    own (reading a thread's CPU clock is a system call, 1-2 us on a virtual machine, which
//                    is 0.1-0.3 % of a core at 64-128-sample blocks); that cost, measured before the run
//                    (instrument_us per block), is taken out.
//   mean_block_us    mean wall time of one process() call on the calling (audio) thread
//   worst_block_us   the longest single process() call
//   worst_fraction   worst_block_us as a fraction of the block's duration
//   worst_cpu_fraction the largest CPU time of one call on the calling thread, as a fraction of the
//                    block's duration (free of preemption by other programs, but on a virtual machine not of
//                    the time the hypervisor takes: there a constant workload shows single blocks several
//                    times their usual cost; run with --benchmark_repetitions to see which spikes recur)
//   p999_cpu_fraction the same at the 99.9th percentile of the measured blocks: the steady state without
//                    the machine's one-off spikes (work that lands in one block of every few hundred,
//                    like a large transform, still shows)
//   load_cpu_fraction the largest CPU fraction within the first second of the measured stretch: the
//                    first second after a preset load in the preset cases
//   allocs_per_block heap allocations per block on the calling (audio) thread after warm-up
//   host_realtime    1 when the paced blocks ran on a real-time thread above the engine's workers, as a
//                    host's audio thread does (see HostPriority); 0 where the system refused it
//   worker_waits_per_block times per block the audio thread waited for the spectral reverb's worker to
//                    finish a due hop (a fallback; in real time the worker has a hop of slack)
//   inline_hops_per_block spectral hops per block the audio thread ran itself because the worker had not
//                    started them (the other fallback)
//   priming_fallbacks early-reflection rebuilds collected in the measured stretch that the audio thread
//                    had to prime itself (their priming on the update thread fell behind: the costly path)
//
// The measured blocks are paced at real time (the call starts when the host's next block would), so
// work that a worker thread does ahead of time has the slack a host gives it; the warm-up runs faster.
// With DUVO_BENCH_UNPACED=1 in the environment they run back to back, as an offline render does: the
// engine then stays in the caches and cpu_percent reads what the work itself costs (the block figures
// of the spectral reverb are then not a host's, as its worker gets no slack).
//
// Each case of BM_Engine and BM_MachineControl runs three times (10 s of paced audio each, after the
// warm-up): the report gives, per case and counter, the median, the best and the worst of the three runs, and
// the figures to read are p999_cpu_fraction_median (the engine's steady peaks), worst_cpu_fraction_best
// (the single worst block that recurs), load_cpu_fraction_best (the worst block of the first second after
// a preset load that recurs), cpu_percent_median and allocs_per_block_worst, each beside the control's.
//
// Run: build/bench/bench_engine (add --benchmark_filter=block:128 for the headline cases).
//
// BM_MachineControl: the machine's own share of the block figures. A constant workload of about 15 % of a
// core (arguments: block length, percent) runs in place of the engine, paced the same way, with the same
// block counters: whatever its worst block shows beyond its 99.9th percentile is the machine's, and the
// engine's single worst block can be no better than that.
//
// BM_EngineInput: what the kind of input costs, steady noise against denormal samples (a fading upstream
// plug-in or a dithered silence can hand those over; unguarded, every multiply on them can take a hundred
// times longer). Arguments: channels, algorithm, input (0 noise, 1 denormals); blocks of 128, latency 0.
// Both run after the same warm-up on noise, so the engines hold a full tail either way, and the measured
// stretch (5 s) ends before the silence gate would stop the engines. Counter: cpu_percent as above, on
// the calling thread's CPU clock.

#include "core/AudioFormat.h"
#include "core/RealtimeThread.h"
#include "core/Signal.h"
#include "reverb/RandomReverb.h"
#include "reverb/Reverberation.h"
#include "support/AllocationCounter.h"

#include "CpuClock.h"
#include "EngineBenchSupport.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace
{

using duvo::audio::AudioFormat;
using duvo::audio::Reverberation;
using duvo::audio::testing::AllocationCounter;
using duvo::bench::processCpuSeconds;
using duvo::bench::threadCpuSeconds;
namespace ReverbParameterId = duvo::audio::ReverbParameterId;
using duvo::audio::Signal32;
using duvo::audio::SpeakerId;

using duvo::bench::factoryPreset;
using duvo::bench::HostPriority;
using duvo::bench::isPaced;
using duvo::bench::layout;
using duvo::bench::makeInputs;
using duvo::bench::sampleRate;
using duvo::bench::warmUp;

constexpr double measuredSeconds = 10.0;

// The wall and CPU times of every measured block, and the counters made of them.
class BlockTimes
{
public:
    BlockTimes(benchmark::IterationCount expectedBlocks, double blockSeconds) : blockSeconds(blockSeconds)
    {
        cpuFractions.reserve(static_cast<std::size_t>(expectedBlocks));
    }

    void add(double cpuSeconds, double wallSeconds)
    {
        worst = std::max(worst, wallSeconds);
        worstCpu = std::max(worstCpu, cpuSeconds);
        if (cpuFractions.size() < cpuFractions.capacity())
            cpuFractions.push_back(cpuSeconds / blockSeconds);
        total += wallSeconds;
        ++blocks;
    }

    long count() const { return blocks; }

    void report(benchmark::State& state)
    {
        if (blocks < 1)
            return;
        state.counters["mean_block_us"] = 1e6 * total / static_cast<double>(blocks);
        state.counters["worst_block_us"] = 1e6 * worst;
        state.counters["worst_fraction"] = worst / blockSeconds;
        // The same on the calling thread's CPU clock: what the block costs, without time the scheduler
        // gave to other programs (the latency mode's waits for the worker do not count here).
        state.counters["worst_cpu_fraction"] = worstCpu / blockSeconds;
        if (cpuFractions.empty())
            return;
        // The first second of the measured blocks.
        auto const firstSecond = std::min(cpuFractions.size(), static_cast<std::size_t>(1.0 / blockSeconds));
        state.counters["load_cpu_fraction"] = *std::max_element(
            cpuFractions.begin(), cpuFractions.begin() + static_cast<std::ptrdiff_t>(firstSecond));
        auto const percentile =
            static_cast<std::size_t>(0.999 * static_cast<double>(cpuFractions.size() - 1));
        std::nth_element(cpuFractions.begin(), cpuFractions.begin() + static_cast<std::ptrdiff_t>(percentile),
                         cpuFractions.end());
        state.counters["p999_cpu_fraction"] = cpuFractions[percentile];
    }

private:
    double blockSeconds;
    double worst = 0.0;
    double worstCpu = 0.0;
    double total = 0.0;
    long blocks = 0;
    std::vector<double> cpuFractions;
};

// The measured loop: work(k) for block k, each timed on the wall clock and the thread's CPU clock; with
// `paced`, block k + 1 starts when the host's next block would.
template <typename Work>
void runBlocks(benchmark::State& state, BlockTimes& times, std::chrono::steady_clock::time_point& next,
               std::chrono::steady_clock::duration blockDuration, bool paced, Work&& work)
{
    long k = 0;
    for (auto _ : state)
    {
        double const cpuBefore = threadCpuSeconds();
        auto const start = std::chrono::steady_clock::now();
        work(k++);
        auto const end = std::chrono::steady_clock::now();
        times.add(threadCpuSeconds() - cpuBefore, std::chrono::duration<double>(end - start).count());
        next += blockDuration;
        if (paced)
            std::this_thread::sleep_until(next);
    }
}

// CPU time of the readings the measured loop takes around every block (two of the thread's CPU clock,
// two of the wall clock), in seconds per block.
double instrumentSecondsPerBlock()
{
    constexpr int rounds = 2000;
    double sink = 0.0;
    double const start = processCpuSeconds();
    for (int i = 0; i < rounds; ++i)
    {
        sink += threadCpuSeconds();
        auto const a = std::chrono::steady_clock::now();
        auto const b = std::chrono::steady_clock::now();
        sink += threadCpuSeconds() + std::chrono::duration<double>(b - a).count();
    }
    benchmark::DoNotOptimize(sink);
    return (processCpuSeconds() - start) / rounds;
}

void BM_Engine(benchmark::State& state)
{
    int const channels = static_cast<int>(state.range(0));
    int const blockSize = static_cast<int>(state.range(1));
    int const setting = static_cast<int>(state.range(2));
    // The presets' own algorithm is the other one: their load switches it.
    int const algorithm = setting < 2 ? setting : 3 - setting;
    int const latency = static_cast<int>(state.range(3));

    Reverberation engine(true);
    engine.setParameterValue(ReverbParameterId::algorithm, static_cast<float>(algorithm), nullptr, false);
    engine.setEstimatedBlockSize(blockSize);
    AudioFormat const format = layout(channels);
    if (!engine.setFormat(format, format))
    {
        state.SkipWithError("setFormat refused the layout");
        return;
    }
    engine.setLatency(latency);

    std::vector<Signal32> const inputs = makeInputs(channels, blockSize, false);
    warmUp(engine, inputs, blockSize);
    bool const paced = isPaced();
    HostPriority const hostPriority(paced);
    // A quarter second at the host's pace lets worker threads catch up with the fast warm-up.
    auto const blockDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(blockSize / sampleRate));
    auto next = std::chrono::steady_clock::now();
    for (long k = 0; k < static_cast<long>(0.25 * sampleRate / blockSize); ++k)
    {
        benchmark::DoNotOptimize(engine.process(inputs[static_cast<std::size_t>(k % 8)], false));
        next += blockDuration;
        std::this_thread::sleep_until(next);
    }

    int const fallbacksBefore = engine.getNumOfPrimingFallbacks();
    // A heavy preset is loaded now: the measurement starts with the first second after the load.
    if (setting >= 2)
    {
        auto const values = factoryPreset(setting == 2 ? "Special Effects/Endless Pad.xml"
                                                       : "Chambers and Plates/Bright Plate.xml");
        if (values.empty())
        {
            state.SkipWithError("the factory preset was not found");
            return;
        }
        for (auto const& [id, value] : values)
            engine.setParameterValue(id, value, nullptr, false);
    }

    // The spectral reverb's fallbacks, counted from here (a preset switching to it finds it unused).
    auto const* spectralBefore = dynamic_cast<duvo::audio::RandomReverb const*>(engine.getLateReverb());
    long long const waitsBefore = spectralBefore ? spectralBefore->getNumOfWorkerWaits() : 0;
    long long const inlineBefore = spectralBefore ? spectralBefore->getNumOfInlineHops() : 0;

    // Each block's times, kept in a store made before the heap calls are counted.
    BlockTimes times(state.max_iterations, blockSize / sampleRate);
    double const instrumentSeconds = instrumentSecondsPerBlock();
    // Heap calls of this thread from here to the end of the measured blocks.
    std::optional<AllocationCounter::Scope> counting;
    counting.emplace();
    double const cpuStart = processCpuSeconds();
    runBlocks(state, times, next, blockDuration, paced,
              [&engine, &inputs](long k)
              {
                  Signal32 out = engine.process(inputs[static_cast<std::size_t>(k % 8)], false);
                  benchmark::DoNotOptimize(out);
              });
    long const blocks = times.count();
    double const cpu =
        std::max(0.0, processCpuSeconds() - cpuStart - instrumentSeconds * static_cast<double>(blocks));
    long const allocationCount = counting->count();
    counting.reset();

    state.counters["cpu_percent"] = 100.0 * cpu / (static_cast<double>(blocks) * blockSize / sampleRate);
    state.counters["instrument_us"] = 1e6 * instrumentSeconds;
    times.report(state);
    state.counters["allocs_per_block"] = static_cast<double>(allocationCount) / static_cast<double>(blocks);
    state.counters["host_realtime"] = hostPriority.isGranted() ? 1.0 : 0.0;
    state.counters["priming_fallbacks"] = engine.getNumOfPrimingFallbacks() - fallbacksBefore;
    if (auto const* spectral = dynamic_cast<duvo::audio::RandomReverb const*>(engine.getLateReverb()))
    {
        state.counters["worker_waits_per_block"] =
            static_cast<double>(spectral->getNumOfWorkerWaits() - waitsBefore) / static_cast<double>(blocks);
        state.counters["inline_hops_per_block"] =
            static_cast<double>(spectral->getNumOfInlineHops() - inlineBefore) / static_cast<double>(blocks);
    }
}

double smallestOf(std::vector<double> const& readings)
{
    return *std::min_element(readings.begin(), readings.end());
}

double largestOf(std::vector<double> const& readings)
{
    return *std::max_element(readings.begin(), readings.end());
}

// Every paced case runs three times and reports the statistics of each counter over the three runs (the
// single runs are left out): `_median` (read p999_cpu_fraction and cpu_percent there), `_best` (the
// smallest reading: read worst_cpu_fraction and load_cpu_fraction there, as a peak of the engine's own
// comes back in every run and the machine's one-off spikes seldom hit the same case three times) and
// `_worst` (the largest: read allocs_per_block and the fallback counters there, which must be 0 in every
// run).
benchmark::internal::Benchmark* inThreeRuns(benchmark::internal::Benchmark* benchmark)
{
    return benchmark->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("best", smallestOf)
        ->ComputeStatistics("worst", largestOf);
}

// One registration per case: the iteration count is fixed to the same amount of audio for every block
// length, so the worst block comes from the same stretch of time everywhere.
int const registered = []
{
    for (int latency : {0, 1024})
        for (int setting : {0, 1, 2, 3})
            for (int block : {64, 128, 512})
                for (int channels : {2, 6, 12})
                    inThreeRuns(benchmark::RegisterBenchmark("BM_Engine", BM_Engine))
                        ->ArgNames({"channels", "block", "setting", "latency"})
                        ->Args({channels, block, setting, latency})
                        ->Iterations(
                            static_cast<benchmark::IterationCount>(measuredSeconds * sampleRate / block))
                        ->Unit(benchmark::kMicrosecond);
    return 0;
}();

// The control: in place of the engine a constant workload (the same arithmetic on the same 16 KB of
// data in every block), costing about `percent` % of the block on this machine, paced the same way.
// Its single worst block against its 99.9th percentile shows what the machine adds to single blocks of
// its own accord (another program, or on a virtual machine the hypervisor, which the thread's CPU clock
// cannot tell apart from our work): an engine block figure within that spread says nothing about the
// engine.
void BM_MachineControl(benchmark::State& state)
{
    int const blockSize = static_cast<int>(state.range(0));
    double const percent = static_cast<double>(state.range(1));
    double const blockSeconds = blockSize / sampleRate;

    duvo::bench::ConstantWorkload workload(percent / 100.0, blockSeconds);

    BlockTimes times(state.max_iterations, blockSeconds);
    auto const blockDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(blockSeconds));
    bool const paced = isPaced();
    HostPriority const hostPriority(paced);
    auto next = std::chrono::steady_clock::now();
    runBlocks(state, times, next, blockDuration, paced,
              [&workload](long) { workload.runBlock(); });
    times.report(state);
    state.counters["host_realtime"] = hostPriority.isGranted() ? 1.0 : 0.0;
}

int const registeredControls = []
{
    for (int block : {64, 128, 512})
        inThreeRuns(benchmark::RegisterBenchmark("BM_MachineControl", BM_MachineControl))
            ->ArgNames({"block", "percent"})
            ->Args({block, 15})
            ->Iterations(static_cast<benchmark::IterationCount>(measuredSeconds * sampleRate / block))
            ->Unit(benchmark::kMicrosecond);
    return 0;
}();

constexpr int inputBenchBlockSize = 128;
constexpr double inputBenchSeconds = 5.0;

void BM_EngineInput(benchmark::State& state)
{
    int const channels = static_cast<int>(state.range(0));
    int const algorithm = static_cast<int>(state.range(1));
    bool const denormal = state.range(2) != 0;
    int const blockSize = inputBenchBlockSize;

    Reverberation engine(true);
    engine.setParameterValue(ReverbParameterId::algorithm, static_cast<float>(algorithm), nullptr, false);
    AudioFormat const format = layout(channels);
    if (!engine.setFormat(format, format))
    {
        state.SkipWithError("setFormat refused the layout");
        return;
    }
    engine.setEstimatedBlockSize(blockSize);

    warmUp(engine, makeInputs(channels, blockSize, false), blockSize);
    std::vector<Signal32> const inputs = makeInputs(channels, blockSize, denormal);

    long blocks = 0;
    double const cpuStart = threadCpuSeconds();
    for (auto _ : state)
    {
        Signal32 out = engine.process(inputs[static_cast<std::size_t>(blocks % 8)], false);
        benchmark::DoNotOptimize(out);
        ++blocks;
    }
    double const cpu = threadCpuSeconds() - cpuStart;
    state.counters["cpu_percent"] = 100.0 * cpu / (static_cast<double>(blocks) * blockSize / sampleRate);
}

int const registeredInputCases = []
{
    for (int algorithm : {0, 1})
        for (int channels : {2, 12})
            for (int denormal : {0, 1})
                benchmark::RegisterBenchmark("BM_EngineInput", BM_EngineInput)
                    ->ArgNames({"channels", "algorithm", "denormal"})
                    ->Args({channels, algorithm, denormal})
                    ->Iterations(static_cast<benchmark::IterationCount>(inputBenchSeconds * sampleRate /
                                                                        inputBenchBlockSize))
                    ->Unit(benchmark::kMicrosecond);
    return 0;
}();

} // namespace
