// Where a paced engine's slow blocks come from. A preset runs through the engine as a live host plays it
// (one block per block duration), run after run; every block that takes more than half its duration, on
// the processing thread's CPU clock or on the wall clock, is taken apart: which stage took the time
// (BlockProfiler's stages: state update, late reverb with the hand-over of the spectral reverb's hops,
// early reflections, hand-over of rebuilt early reflections, pre-delays/spread/gains, dispersion,
// output), how much of the wall time the thread did not run (preempted), whether it moved to another
// processor, and what the spectral reverb's hop worker did meanwhile: which hops overlapped the block in
// time, who ran them and whether on the block's processor.
//
// Arguments: channels (6 = 5.1, 12 = 7.1.4, 2 = stereo), block length, setting (0 spectral defaults,
// 1 delay-network defaults, 2 "Endless Pad", 3 "Bright Plate", 4 "Large Hall"; a preset is set before
// the format, as a reopened project loads it). Each run: a fresh engine, the warm-up, a quarter second at
// the host's pace, then 6 s paced, of which the first second is left out. Runs per case: 20
// (DUVO_BENCH_RUNS in the environment sets another number).
//
// Counters, per run and over the runs (_median, _max, _min, _over_goal = runs above 0.3):
//   p999_cpu_fraction  the 99.9th-percentile block on the processing thread's CPU clock, as a fraction of
//                      the block's duration
//   worst_cpu_fraction the largest single block on that clock
//   engine_worst_fraction the largest block with every stage held to that stage's own 99.9th percentile:
//                      the engine's own worst block, free of the stalls of the thread inside one stage (the
//                      hypervisor's time counts on a virtual machine's thread clock)
//   slow_blocks        blocks above half their duration (CPU or wall)
//   slow_engine_blocks of those, blocks whose own CPU time (inside the engine) was above half: work the
//                      engine did; the others were the machine's (the thread waited to run)
//   slow_hop_overlap   slow blocks during which the hop worker ran a hop, and of those
//   slow_hop_same_cpu  the ones where it ran on the block's processor
//   hop_overlap_share  the share of all measured blocks during which the worker ran a hop: the chance
//                      that a slow block meets one by accident
//   p999_us_<stage>    each stage's own 99.9th percentile over the measured blocks, in microseconds: where
//                      the steady peaks come from
//   slow_us_<stage>    each stage's mean CPU time over the slow blocks, in microseconds
// A line per slow block (at most ten per run) goes to stderr: its CPU and wall fractions and the stage
// CPU times in microseconds.
// BM_MachineControl (arguments: block length, percent, working set in KiB) runs a constant workload of 10 %
// of the block in place of the engine, paced, measured and repeated the same way: the machine's share of
// the figures, for work that stays in the first cache and for work that streams a few MiB as the engine's
// convolvers do.
// BM_MachineCompanion (arguments: block length, companion) runs the 4 MiB control while a companion thread
// works 3 ms every 50 ms on another processor, as the hop worker does (0 none, 1 arithmetic only, 2
// streaming 16 MiB): whether slow blocks come with a second busy processor of the process, and whether
// memory traffic is needed for it.
// DUVO_BENCH_HOST_PRIORITY sets the host thread's scheduling (see EngineBenchSupport.h).
//
// Run: build/bench/bench_slow_blocks --benchmark_filter='channels:6/block:128/setting:2|Control'

#include "core/AudioFormat.h"
#include "core/Signal.h"
#include "reverb/BlockProfiler.h"
#include "reverb/RandomReverb.h"
#include "reverb/Reverberation.h"

#include "CpuClock.h"
#include "EngineBenchSupport.h"
#include "MonotonicClock.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using duvo::audio::BlockProfiler;
using duvo::audio::Reverberation;
using duvo::audio::Signal32;
using duvo::bench::monotonicNs;
using duvo::bench::sampleRate;
using duvo::bench::threadCpuSeconds;

constexpr double measuredSeconds = 6.0;
constexpr double leftOutSeconds = 1.0;
constexpr double goal = 0.3;

char const* stageName(int stage)
{
    static constexpr std::array<char const*, BlockProfiler::numStages> names{
        "update", "late", "early", "handover", "spatial", "dispersion", "output"};
    return names[static_cast<std::size_t>(stage)];
}

// Every block's stage times, kept in storage made before the run.
class StageRecorder final : public BlockProfiler
{
public:
    struct Block
    {
        std::int64_t startNs = 0;
        std::int64_t endNs = 0;
        std::array<double, numStages> cpu{}; // seconds
        double cpuTotal = 0.0;
        int processorAtStart = -1;
        int processorAtEnd = -1;
    };

    explicit StageRecorder(std::size_t capacity) { blocks.reserve(capacity); }

    void blockStarted() override
    {
        if (blocks.size() == blocks.capacity())
            return;
        blocks.emplace_back();
        Block& block = blocks.back();
        block.startNs = monotonicNs();
        block.processorAtStart = sched_getcpu();
        lastCpu = startCpu = threadCpuSeconds();
        recording = true;
    }
    void stageEnded(Stage stage) override
    {
        if (!recording)
            return;
        double const cpu = threadCpuSeconds();
        blocks.back().cpu[static_cast<std::size_t>(stage)] += cpu - lastCpu;
        lastCpu = cpu;
    }
    void blockEnded() override
    {
        if (!recording)
            return;
        Block& block = blocks.back();
        block.cpuTotal = threadCpuSeconds() - startCpu;
        block.endNs = monotonicNs();
        block.processorAtEnd = sched_getcpu();
        recording = false;
    }

    std::vector<Block> const& getBlocks() const { return blocks; }

private:
    std::vector<Block> blocks;
    double startCpu = 0.0;
    double lastCpu = 0.0;
    bool recording = false;
};

// The preset of a setting, or none (the algorithm's defaults).
std::vector<std::pair<int, float>> settingValues(int setting)
{
    switch (setting)
    {
    case 2:
        return duvo::bench::factoryPreset("Special Effects/Endless Pad.xml");
    case 3:
        return duvo::bench::factoryPreset("Chambers and Plates/Bright Plate.xml");
    case 4:
        return duvo::bench::factoryPreset("Halls/Large Hall.xml");
    default:
        return {{duvo::audio::ReverbParameterId::algorithm, static_cast<float>(setting)}};
    }
}

// The `share` percentile of the readings (reordered).
double percentileOf(std::vector<double>& readings, double share)
{
    auto const at = static_cast<std::size_t>(share * static_cast<double>(readings.size() - 1));
    std::nth_element(readings.begin(), readings.begin() + static_cast<std::ptrdiff_t>(at), readings.end());
    return readings[at];
}

// One measured host block: the whole process call on the thread's CPU and wall clocks.
struct HostBlock
{
    double cpu = 0.0;
    double wall = 0.0;
};

void BM_SlowBlocks(benchmark::State& state)
{
    int const channels = static_cast<int>(state.range(0));
    int const blockSize = static_cast<int>(state.range(1));
    int const setting = static_cast<int>(state.range(2));
    double const blockSeconds = blockSize / sampleRate;

    Reverberation engine(true);
    auto const values = settingValues(setting);
    if (values.empty())
    {
        state.SkipWithError("the factory preset was not found");
        return;
    }
    for (auto const& [id, value] : values)
        engine.setParameterValue(id, value, nullptr, false);
    engine.setEstimatedBlockSize(blockSize);
    if (!engine.setFormat(duvo::bench::layout(channels), duvo::bench::layout(channels)))
    {
        state.SkipWithError("setFormat refused the layout");
        return;
    }
    std::vector<Signal32> const inputs = duvo::bench::makeInputs(channels, blockSize, false);
    duvo::bench::warmUp(engine, inputs, blockSize);

    duvo::bench::HostPriority const hostPriority(true);
    auto const blockDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(blockSeconds));
    auto next = std::chrono::steady_clock::now();
    for (long k = 0; k < static_cast<long>(0.25 * sampleRate / blockSize); ++k)
    {
        benchmark::DoNotOptimize(engine.process(inputs[static_cast<std::size_t>(k % 8)], false));
        next += blockDuration;
        std::this_thread::sleep_until(next);
    }

    auto const expected = static_cast<std::size_t>(state.max_iterations);
    StageRecorder recorder(expected + 16);
    std::vector<HostBlock> host;
    host.reserve(expected);
    std::int64_t const firstHop = engine.getSpectralReverb().getNumOfPostedHops();
    engine.setBlockProfiler(&recorder);
    long k = 0;
    for (auto _ : state)
    {
        double const cpuBefore = threadCpuSeconds();
        auto const start = std::chrono::steady_clock::now();
        Signal32 out = engine.process(inputs[static_cast<std::size_t>(k++ % 8)], false);
        benchmark::DoNotOptimize(out);
        auto const end = std::chrono::steady_clock::now();
        if (host.size() < host.capacity())
            host.push_back(
                {threadCpuSeconds() - cpuBefore, std::chrono::duration<double>(end - start).count()});
        next += blockDuration;
        std::this_thread::sleep_until(next);
    }
    engine.setBlockProfiler(nullptr);
    std::int64_t const lastHop = engine.getSpectralReverb().getNumOfPostedHops();

    // The hops of the run, for the overlap with slow blocks.
    std::vector<duvo::audio::SpectralHopScheduler::HopRecord> hops;
    for (std::int64_t s = std::max(firstHop, lastHop - duvo::audio::SpectralHopScheduler::numHopRecords);
         s < lastHop; ++s)
        if (auto const record = engine.getSpectralReverb().getHopRecord(s); record.sequence == s)
            hops.push_back(record);

    auto const& blocks = recorder.getBlocks();
    std::size_t const from = static_cast<std::size_t>(leftOutSeconds / blockSeconds);
    std::vector<double> fractions;
    double worst = 0.0;
    int slow = 0, slowEngine = 0, slowHop = 0, slowSameCpu = 0, printed = 0;
    std::array<double, BlockProfiler::numStages> slowStages{};
    for (std::size_t i = from; i < host.size() && i < blocks.size(); ++i)
    {
        double const cpuFraction = host[i].cpu / blockSeconds;
        double const wallFraction = host[i].wall / blockSeconds;
        fractions.push_back(cpuFraction);
        worst = std::max(worst, cpuFraction);
        if (cpuFraction <= 0.5 && wallFraction <= 0.5)
            continue;
        ++slow;
        auto const& block = blocks[i];
        slowEngine += block.cpuTotal / blockSeconds > 0.5 ? 1 : 0;
        for (int s = 0; s < BlockProfiler::numStages; ++s)
            slowStages[static_cast<std::size_t>(s)] += block.cpu[static_cast<std::size_t>(s)];
        bool overlap = false, sameCpu = false;
        std::string hopText;
        for (auto const& hop : hops)
            if (hop.byWorker && hop.startNs < block.endNs && hop.endNs > block.startNs)
            {
                overlap = true;
                bool const same =
                    hop.processor == block.processorAtStart || hop.processor == block.processorAtEnd;
                sameCpu = sameCpu || same;
                hopText += " hop " + std::to_string(hop.sequence) + " on cpu " +
                           std::to_string(hop.processor) + (same ? " (same)" : "");
            }
        slowHop += overlap ? 1 : 0;
        slowSameCpu += sameCpu ? 1 : 0;
        if (printed++ < 10)
        {
            std::fprintf(stderr, "slow block %zu: cpu %.2f wall %.2f engine %.2f, cpu %d->%d;", i,
                         cpuFraction, wallFraction, block.cpuTotal / blockSeconds, block.processorAtStart,
                         block.processorAtEnd);
            for (int s = 0; s < BlockProfiler::numStages; ++s)
                std::fprintf(stderr, " %s %.0f", stageName(s), 1e6 * block.cpu[static_cast<std::size_t>(s)]);
            std::fprintf(stderr, " us;%s\n", hopText.empty() ? " no hop" : hopText.c_str());
        }
    }
    if (fractions.empty())
        return;
    // The share of all measured blocks during which the worker ran a hop: how often a slow block would
    // meet one by chance.
    int overlapping = 0;
    for (std::size_t i = from; i < blocks.size(); ++i)
        overlapping += std::any_of(hops.begin(), hops.end(),
                                   [&](auto const& hop) {
                                       return hop.byWorker && hop.startNs < blocks[i].endNs &&
                                              hop.endNs > blocks[i].startNs;
                                   })
                           ? 1
                           : 0;
    // Each stage's own 99.9th percentile over the measured blocks: where the steady peaks come from.
    std::array<double, BlockProfiler::numStages> stageP999{};
    for (int s = 0; s < BlockProfiler::numStages; ++s)
    {
        std::vector<double> stage;
        for (std::size_t i = from; i < blocks.size(); ++i)
            stage.push_back(blocks[i].cpu[static_cast<std::size_t>(s)]);
        stageP999[static_cast<std::size_t>(s)] = percentileOf(stage, 0.999);
        state.counters[std::string("p999_us_") + stageName(s)] = 1e6 * stageP999[static_cast<std::size_t>(s)];
    }
    // The engine's own worst block: every stage held to its own 99.9th percentile. A stage does the same
    // work on the same data block after block (a hop's hand-over, a chunk, comes every few blocks, far
    // more often than one block in a thousand), so a stage's rarer excursions are the thread stalled inside
    // it, not work.
    double engineWorst = 0.0;
    for (std::size_t i = from; i < blocks.size(); ++i)
    {
        double own = 0.0;
        for (std::size_t s = 0; s < stageP999.size(); ++s)
            own += std::min(blocks[i].cpu[s], stageP999[s]);
        engineWorst = std::max(engineWorst, own / blockSeconds);
    }
    state.counters["p999_cpu_fraction"] = percentileOf(fractions, 0.999);
    state.counters["worst_cpu_fraction"] = worst;
    state.counters["engine_worst_fraction"] = engineWorst;
    state.counters["slow_blocks"] = slow;
    state.counters["slow_engine_blocks"] = slowEngine;
    state.counters["slow_hop_overlap"] = slowHop;
    state.counters["slow_hop_same_cpu"] = slowSameCpu;
    state.counters["hop_overlap_share"] =
        blocks.size() > from ? static_cast<double>(overlapping) / static_cast<double>(blocks.size() - from)
                             : 0.0;
    state.counters["host_realtime"] = hostPriority.isGranted() ? 1.0 : 0.0;
    for (int s = 0; s < BlockProfiler::numStages; ++s)
        state.counters[std::string("slow_us_") + stageName(s)] =
            slow > 0 ? 1e6 * slowStages[static_cast<std::size_t>(s)] / slow : 0.0;
}

// A companion thread for the control, standing in for the hop worker: every 50 ms it works for 3 ms on
// another processor, one real-time step below the host thread as the engine's workers run, either in
// registers (kind 1: arithmetic only) or streaming through 16 MiB (kind 2); kind 0 starts no thread. It
// records when it worked.
class Companion
{
public:
    Companion(int companionKind, int hostPriority) : kind(companionKind)
    {
        if (kind == 0)
            return;
        memory.assign(16 << 18, 1.0f);
        bursts.reserve(1024);
        thread = std::thread([this, hostPriority] { run(hostPriority); });
    }
    ~Companion() { finish(); }
    Companion(Companion const&) = delete;
    Companion& operator=(Companion const&) = delete;

    bool isRunning() const { return kind != 0; }
    // The bursts [start, end) in steady-clock nanoseconds; read after finish().
    std::vector<std::pair<std::int64_t, std::int64_t>> const& getBursts() const { return bursts; }
    void finish()
    {
        stop.store(true);
        if (thread.joinable())
            thread.join();
    }

private:
    void run(int hostPriority)
    {
        if (hostPriority > 1)
        {
            sched_param parameters{};
            parameters.sched_priority = hostPriority - 1;
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
        }
        auto next = std::chrono::steady_clock::now();
        std::size_t position = 0;
        float register_ = 1.0f;
        while (!stop.load())
        {
            next += std::chrono::milliseconds(50);
            std::this_thread::sleep_until(next);
            std::int64_t const start = monotonicNs();
            while (monotonicNs() - start < 3'000'000)
            {
                if (kind == 1)
                {
                    for (int i = 0; i < 10000; ++i)
                        register_ = register_ * 0.9999f + 0.0001f;
                    benchmark::DoNotOptimize(register_);
                    continue;
                }
                float* const x = memory.data() + position;
                for (std::size_t i = 0; i < 16384; ++i)
                    x[i] = x[i] * 0.999f + 0.001f;
                benchmark::DoNotOptimize(x);
                position = position + 2 * 16384 <= memory.size() ? position + 16384 : 0;
            }
            if (bursts.size() < bursts.capacity())
                bursts.push_back({start, monotonicNs()});
        }
    }

    int kind;
    std::vector<float> memory;
    std::vector<std::pair<std::int64_t, std::int64_t>> bursts;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// The machine's control: a constant workload of `shareOfBlock` of the block over `workingSetBytes` in
// place of the engine, paced and measured the same way, with a companion thread of `companionKind`
// meanwhile. Counters: the engine's p999_cpu_fraction, worst_cpu_fraction, host_realtime and slow_blocks
// (above half the block); with a companion also slow_companion_overlap (slow blocks during a burst) and
// companion_overlap_share (the share of all blocks during a burst: the chance of meeting one).
void runControl(benchmark::State& state, double shareOfBlock, std::size_t workingSetBytes, int companionKind)
{
    int const blockSize = static_cast<int>(state.range(0));
    double const blockSeconds = blockSize / sampleRate;
    duvo::bench::ConstantWorkload workload(shareOfBlock, blockSeconds, workingSetBytes);
    duvo::bench::HostPriority const hostPriority(true);
    int policy = SCHED_OTHER;
    sched_param host{};
    pthread_getschedparam(pthread_self(), &policy, &host);
    Companion companion(companionKind, policy == SCHED_FIFO ? host.sched_priority : 0);
    auto const blockDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(blockSeconds));
    struct Block
    {
        double cpu;
        std::int64_t startNs, endNs;
    };
    std::vector<Block> blocks;
    blocks.reserve(static_cast<std::size_t>(state.max_iterations));
    auto const from = static_cast<std::size_t>(leftOutSeconds / blockSeconds);
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        double const cpuBefore = threadCpuSeconds();
        std::int64_t const start = monotonicNs();
        workload.runBlock();
        if (blocks.size() < blocks.capacity())
            blocks.push_back({(threadCpuSeconds() - cpuBefore) / blockSeconds, start, monotonicNs()});
        next += blockDuration;
        std::this_thread::sleep_until(next);
    }
    companion.finish();
    if (blocks.size() <= from)
        return;
    std::vector<double> fractions;
    int slow = 0, slowOverlap = 0, overlapping = 0;
    for (std::size_t i = from; i < blocks.size(); ++i)
    {
        auto const& block = blocks[i];
        bool const overlap = std::any_of(
            companion.getBursts().begin(), companion.getBursts().end(),
            [&](auto const& burst) { return burst.first < block.endNs && burst.second > block.startNs; });
        overlapping += overlap ? 1 : 0;
        fractions.push_back(block.cpu);
        if (block.cpu > 0.5)
        {
            ++slow;
            slowOverlap += overlap ? 1 : 0;
        }
    }
    state.counters["worst_cpu_fraction"] = *std::max_element(fractions.begin(), fractions.end());
    state.counters["p999_cpu_fraction"] = percentileOf(fractions, 0.999);
    state.counters["host_realtime"] = hostPriority.isGranted() ? 1.0 : 0.0;
    state.counters["slow_blocks"] = slow;
    if (!companion.isRunning())
        return;
    state.counters["slow_companion_overlap"] = slowOverlap;
    state.counters["companion_overlap_share"] =
        static_cast<double>(overlapping) / static_cast<double>(fractions.size());
}

// The control alone (arguments: block length, percent, working set in KiB: 16 stays in the first cache,
// 4096 streams through the outer caches as the engine's convolvers do), run after run; what its blocks
// show is the machine's.
void BM_MachineControl(benchmark::State& state)
{
    runControl(state, static_cast<double>(state.range(1)) / 100.0,
               static_cast<std::size_t>(state.range(2)) * 1024, 0);
}

// The 4 MiB control with a companion (arguments: block length, companion kind: 0 none, 1 arithmetic, 2
// memory): whether a busy second processor of the process slows the first, with or without memory traffic
// of its own, tells a machine's stall from the engine's.
void BM_MachineCompanion(benchmark::State& state)
{
    runControl(state, 0.10, 4096 * 1024, static_cast<int>(state.range(1)));
}

double largestOf(std::vector<double> const& readings)
{
    return *std::max_element(readings.begin(), readings.end());
}

double smallestOf(std::vector<double> const& readings)
{
    return *std::min_element(readings.begin(), readings.end());
}

double overGoal(std::vector<double> const& readings)
{
    return static_cast<double>(
        std::count_if(readings.begin(), readings.end(), [](double r) { return r > goal; }));
}

int runsPerCase()
{
    char const* const chosen = std::getenv("DUVO_BENCH_RUNS");
    int const runs = chosen != nullptr ? std::atoi(chosen) : 20;
    return std::max(runs, 1);
}

// Both kinds of case, run after run, with the statistics over the runs.
benchmark::internal::Benchmark* overRuns(benchmark::internal::Benchmark* b, int block)
{
    return b->Iterations(static_cast<benchmark::IterationCount>(measuredSeconds * sampleRate / block))
        ->Repetitions(runsPerCase())
        ->ComputeStatistics("max", largestOf)
        ->ComputeStatistics("min", smallestOf)
        ->ComputeStatistics("over_goal", overGoal)
        ->Unit(benchmark::kMicrosecond);
}

int const registered = []
{
    for (int block : {64, 128})
        for (int kib : {16, 4096})
            overRuns(benchmark::RegisterBenchmark("BM_MachineControl", BM_MachineControl), block)
                ->ArgNames({"block", "percent", "kib"})
                ->Args({block, 10, kib});
    for (int kind : {0, 1, 2})
        overRuns(benchmark::RegisterBenchmark("BM_MachineCompanion", BM_MachineCompanion), 128)
            ->ArgNames({"block", "companion"})
            ->Args({128, kind});
    for (int setting : {0, 1, 2, 3, 4})
        for (int block : {64, 128})
            for (int channels : {6, 12})
                overRuns(benchmark::RegisterBenchmark("BM_SlowBlocks", BM_SlowBlocks), block)
                    ->ArgNames({"channels", "block", "setting"})
                    ->Args({channels, block, setting});
    return 0;
}();

} // namespace
