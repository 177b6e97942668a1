// What instances of the plug-in cost a host process in each state of their life, loaded from the VST3
// bundle through the framework's VST3 hosting as a workstation hosts them: context switches per second
// and CPU time (percent of one core) of the whole process, and per thread name.
//
// One host audio thread, paced like a live host's (absolute deadlines on the monotonic clock, one period
// per 128 samples at 48 kHz, SCHED_FIFO 70 where the system grants it), calls every instance in turn each
// period. The main thread is the host's message thread: it only sleeps until the end of each window (it
// polls nothing, so every wake-up in a window is someone else's). Per set of instances, in order:
//   stopped      prepared, no block called
//   playing      noise at the input, paced
//   tail         silence at the input, the first second after the noise stops (the tail rings)
//   gate_closed  silence, once the instances' tail (their reported tail length) is over and the silence
//                gate has closed
//   released     releaseResources called, no blocks
// Each window follows a transition (1 s; none for the tail), in which workers may finish and go to sleep.
// The cases: no instance at all (the baseline, the same host doing the same with nothing loaded), and
// 1 and 8 instances at stereo and 7.1.4. The baseline runs first in each program run; per-instance
// figures are (case - baseline) / instances.
//
// Counters: cpu_pct and cs_per_s (voluntary and involuntary switches, vcs_per_s and ivcs_per_s) for the
// whole process, threads that ended during the window included (getrusage); cpu_pct_per_instance and
// cs_per_s_per_instance with the baseline subtracted; baseline_cpu_pct, baseline_cs_per_s; blocks_per_s
// and late_blocks of the host's audio thread; host_realtime (1 when SCHED_FIFO was granted). Each window's
// breakdown by thread name (/proc/self/task: comm, schedstat, status) goes to stderr. Threads the plug-in
// leaves unnamed carry the name of the thread that started them, usually the program's own name.
//
// Options (before Google Benchmark's own):
//   --window S          seconds per window (DUVO_IDLE_WINDOW; default 3)
//   --threads           also lists every thread that switched in the window: name, id, scheduling,
//                       figures and the kernel function it waits in at the window's end (/proc wchan);
//                       tells apart threads that carry no name of their own (DUVO_IDLE_THREADS=1)
//   --reverb-time S     sets "Reverb Time" before prepare, to shorten the wait for the gate
//                       (DUVO_IDLE_REVERB_TIME; default: the factory default)
//   --latency N         the plug-in's processing latency, 0, 512, 1024 or 2048 samples (a per-user
//                       setting, written for this run and put back afterwards; DUVO_IDLE_LATENCY;
//                       default 0)
//   --compare A.vst3 B.vst3 [--rounds K] [--compare-filter REGEX]
//                       runs this program once per bundle and round, interleaved A, B, A, B, ..., each run
//                       measuring the baseline and the cases REGEX selects (default '^BM_Idle/(baseline/0|
//                       stereo/1)/'), and prints the median of each counter per bundle side by side
// DUVO_IDLE_BUNDLE=<bundle.vst3> loads another bundle than the one this build makes.
//
// Run: build/bench/bench_idle_instances --benchmark_filter='stereo/8/'

#include "tools/BuiltBundle.h"
#include "tools/PluginHost.h"
#include "tools/ProcessorSettingsOverride.h"

#include "ChildProgram.h"
#include "PacedHost.h"
#include "ThreadUsage.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using duvo::bench::median;
using duvo::bench::PacedHost;
using duvo::bench::ProcessSample;
using duvo::bench::runChildProgram;
using duvo::bench::TemporaryOutput;
using duvo::bench::ThreadSnapshot;
using duvo::bench::ThreadUsage;
using duvo::host::PluginHost;
using duvo::host::ProcessorSettingsOverride;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr double transitionSeconds = 1.0;
constexpr double tailWindowSeconds = 1.0;
constexpr double gateMarginSeconds = 0.5;
constexpr double longestTailSeconds = 60.0;
constexpr int hostPriority = 70;

enum class InstanceState
{
    stopped,
    playing,
    tail,
    gateClosed,
    released
};
constexpr std::array<char const*, 5> stateNames{"stopped", "playing", "tail", "gate_closed", "released"};

struct Settings
{
    double windowSeconds = 3.0;
    juce::String reverbTime;
    int latency = 0;
    bool listThreads = false;
    juce::File bundle;
};
Settings settings;

std::int64_t toNs(double seconds)
{
    return static_cast<std::int64_t>(seconds * 1e9);
}

// ---- One window ----

struct Window
{
    double seconds = 0.0;
    double cpuPercent = 0.0;
    double voluntaryPerSecond = 0.0;
    double involuntaryPerSecond = 0.0;
    double blocksPerSecond = 0.0;
    long long lateBlocks = 0;
    bool hostRealtime = false;
    std::vector<ThreadUsage> groups;  // per thread name, and a last row for what the threads do not hold
    std::vector<ThreadUsage> threads; // per thread

    double switchesPerSecond() const { return voluntaryPerSecond + involuntaryPerSecond; }
};

// The main thread sleeps through the window; nothing else of the measurement runs inside it.
Window measureWindow(double seconds, PacedHost const& host)
{
    ThreadSnapshot const before = duvo::bench::snapshotThreads();
    long long const blocksBefore = host.getBlocks();
    long long const lateBefore = host.getLateBlocks();
    ProcessSample const start = duvo::bench::sampleProcess();
    duvo::bench::sleepUntilNs(start.timeNs + toNs(seconds));
    ProcessSample const end = duvo::bench::sampleProcess();
    long long const blocksAfter = host.getBlocks();
    long long const lateAfter = host.getLateBlocks();
    ThreadSnapshot const after = duvo::bench::snapshotThreads();

    Window window;
    window.seconds = static_cast<double>(end.timeNs - start.timeNs) * 1e-9;
    window.cpuPercent = 100.0 * (end.cpuSeconds - start.cpuSeconds) / window.seconds;
    window.voluntaryPerSecond = static_cast<double>(end.voluntary - start.voluntary) / window.seconds;
    window.involuntaryPerSecond = static_cast<double>(end.involuntary - start.involuntary) / window.seconds;
    window.blocksPerSecond = static_cast<double>(blocksAfter - blocksBefore) / window.seconds;
    window.lateBlocks = lateAfter - lateBefore;
    window.hostRealtime = host.isRealtime();
    window.threads = duvo::bench::usagePerThread(
        before, after, window.seconds, {{getpid(), "[host main]"}, {host.getThreadId(), "[host audio]"}});
    ThreadUsage total;
    total.voluntaryPerSecond = window.voluntaryPerSecond;
    total.involuntaryPerSecond = window.involuntaryPerSecond;
    total.cpuPercent = window.cpuPercent;
    window.groups = duvo::bench::usagePerName(window.threads, total);
    return window;
}

void printWindow(std::string const& name, Window const& window, Window const* baseline, int instances)
{
    std::fprintf(stderr,
                 "\n%s: %.2f s, process %.3f %% of a core, %.1f switches/s (%.1f voluntary, %.1f "
                 "involuntary), host blocks %.1f/s, %lld late",
                 name.c_str(), window.seconds, window.cpuPercent, window.switchesPerSecond(),
                 window.voluntaryPerSecond, window.involuntaryPerSecond, window.blocksPerSecond,
                 window.lateBlocks);
    if (baseline != nullptr && instances > 0)
        std::fprintf(stderr, "; per instance over the baseline %.3f %%, %.1f switches/s",
                     (window.cpuPercent - baseline->cpuPercent) / instances,
                     (window.switchesPerSecond() - baseline->switchesPerSecond()) / instances);
    std::fprintf(stderr, "\n  %-24s %7s  %-8s %10s %10s %10s %9s\n", "thread", "threads", "sched", "cs/s",
                 "vol/s", "invol/s", "cpu %");
    for (ThreadUsage const& group : window.groups)
        std::fprintf(stderr, "  %-24s %7d  %-8s %10.1f %10.1f %10.1f %9.3f\n", group.name.c_str(),
                     group.threads, group.scheduling.c_str(),
                     group.voluntaryPerSecond + group.involuntaryPerSecond, group.voluntaryPerSecond,
                     group.involuntaryPerSecond, group.cpuPercent);
    if (!settings.listThreads)
        return;
    auto const quiet = std::count_if(window.threads.begin(), window.threads.end(),
                                     [](ThreadUsage const& t) { return t.switchesPerSecond() == 0.0; });
    std::fprintf(stderr, "  per thread (%d without a switch left out):\n", static_cast<int>(quiet));
    for (ThreadUsage const& thread : window.threads)
        if (thread.switchesPerSecond() > 0.0)
            std::fprintf(stderr, "  %-16s %7d  %-8s %10.1f %10.1f %10.1f %9.3f  %s\n", thread.name.c_str(),
                         thread.threadId, thread.scheduling.c_str(), thread.switchesPerSecond(),
                         thread.voluntaryPerSecond, thread.involuntaryPerSecond, thread.cpuPercent,
                         thread.waitsIn.c_str());
}

// ---- One set of instances through its states ----

struct Case
{
    std::string layoutName;
    juce::AudioChannelSet layout;
    int instances = 0;

    std::string path() const { return layoutName + "/" + std::to_string(instances); }
};

// Loads and prepares the instances (none for the baseline), then passes through the states in order.
class CaseRun
{
public:
    explicit CaseRun(Case const& measuredCase) : instanceCount(measuredCase.instances)
    {
        for (int i = 0; i < measuredCase.instances; ++i)
        {
            auto host = std::make_unique<PluginHost>();
            juce::String error;
            if (!host->load(settings.bundle, sampleRate, blockSize, error) ||
                !host->setLayout(measuredCase.layout, error) ||
                (settings.reverbTime.isNotEmpty() &&
                 !host->setParameter("Reverb Time", settings.reverbTime, error)))
                throw std::runtime_error(error.toStdString());
            host->prepare();
            hosts.push_back(std::move(host));
        }
        std::vector<PluginHost*> playing;
        for (auto& host : hosts)
            playing.push_back(host.get());
        paced = std::make_unique<PacedHost>(playing, measuredCase.layout.size(), sampleRate, blockSize,
                                            hostPriority);
        if (!hosts.empty())
            std::fprintf(stderr, "\n%d x \"%s\" %s from %s, %s, latency %d samples\n", instanceCount,
                         hosts[0]->getDescription().name.toRawUTF8(),
                         hosts[0]->getDescription().version.toRawUTF8(),
                         settings.bundle.getFullPathName().toRawUTF8(),
                         measuredCase.layout.getDescription().toRawUTF8(),
                         hosts[0]->getInstance()->getLatencySamples());
    }

    ~CaseRun()
    {
        paced->play(PacedHost::Input::none);
        paced.reset();
        hosts.clear();
    }

    CaseRun(CaseRun const&) = delete;
    CaseRun& operator=(CaseRun const&) = delete;

    // The first state not measured yet.
    int getNextState() const { return nextState; }
    bool isHostRealtime() const { return paced->isRealtime(); }

    // Enters the state (passing unmeasured through the states before it that were skipped) and measures
    // its window.
    Window measure(InstanceState state)
    {
        enter(state);
        nextState = static_cast<int>(state) + 1;
        double const seconds = state == InstanceState::tail
                                   ? std::min(settings.windowSeconds, tailWindowSeconds)
                                   : settings.windowSeconds;
        return measureWindow(seconds, *paced);
    }

private:
    void enter(InstanceState state)
    {
        auto const after = [](double seconds)
        { duvo::bench::sleepUntilNs(duvo::bench::monotonicNs() + toNs(seconds)); };
        bool const needsSound = state >= InstanceState::playing && state != InstanceState::released;
        if (needsSound && !played)
        {
            paced->play(PacedHost::Input::noise);
            played = true;
            after(transitionSeconds);
        }
        else if (state == InstanceState::stopped)
            after(transitionSeconds);
        if ((state == InstanceState::tail || state == InstanceState::gateClosed) && silenceStart == 0)
            startSilence();
        if (state == InstanceState::gateClosed)
        {
            waitForGate();
            after(transitionSeconds);
        }
        if (state == InstanceState::released)
        {
            paced->play(PacedHost::Input::none);
            for (auto& host : hosts)
                host->getInstance()->releaseResources();
            after(transitionSeconds);
        }
    }

    // The input falls silent; the gate closes once the longest reported tail has passed.
    void startSilence()
    {
        tailSeconds = 0.0;
        for (auto& host : hosts)
            tailSeconds = std::max(tailSeconds, host->getInstance()->getTailLengthSeconds());
        if (!(tailSeconds <= longestTailSeconds))
        {
            std::fprintf(stderr, "The reported tail (%g s) is cut to %g s\n", tailSeconds,
                         longestTailSeconds);
            tailSeconds = longestTailSeconds;
        }
        if (!hosts.empty())
            std::fprintf(stderr, "Reported tail %.2f s: the gate closes by then\n", tailSeconds);
        paced->play(PacedHost::Input::silence);
        silenceStart = duvo::bench::monotonicNs();
        silenceStartBlock = paced->getBlocks();
    }

    // The gate counts the audio it processes, not the time: an audio thread that cannot keep up plays the
    // tail slower than real time. Sleeps until the tail's blocks have run (again only when they have not).
    void waitForGate()
    {
        auto const tailBlocks =
            static_cast<long long>(std::ceil((tailSeconds + gateMarginSeconds) * sampleRate / blockSize));
        duvo::bench::sleepUntilNs(silenceStart + toNs(tailSeconds + gateMarginSeconds));
        for (long long missing; (missing = silenceStartBlock + tailBlocks - paced->getBlocks()) > 0;)
            duvo::bench::sleepUntilNs(
                duvo::bench::monotonicNs() +
                toNs(std::max(0.01, static_cast<double>(missing) * blockSize / sampleRate)));
    }

    int instanceCount = 0;
    std::vector<std::unique_ptr<PluginHost>> hosts;
    std::unique_ptr<PacedHost> paced;
    int nextState = 0;
    bool played = false;
    std::int64_t silenceStart = 0;
    long long silenceStartBlock = 0;
    double tailSeconds = 0.0;
};

// Keeps the live set of instances between the benchmarks of one case (they measure its states in order)
// and the baseline's windows for the whole program run.
class IdleRunner
{
public:
    Window const& baseline(InstanceState state)
    {
        if (!baselineWindows[static_cast<std::size_t>(state)])
            measureBaseline();
        return *baselineWindows[static_cast<std::size_t>(state)];
    }

    Window measure(Case const& measuredCase, InstanceState state)
    {
        if (!baselineWindows[0])
            measureBaseline();
        if (current == nullptr || currentPath != measuredCase.path() ||
            current->getNextState() > static_cast<int>(state))
        {
            current.reset();
            current = std::make_unique<CaseRun>(measuredCase);
            currentPath = measuredCase.path();
        }
        return current->measure(state);
    }

    void finish() { current.reset(); }

private:
    void measureBaseline()
    {
        current.reset();
        CaseRun run(Case{"baseline", juce::AudioChannelSet::stereo(), 0});
        if (run.isHostRealtime())
            std::fprintf(stderr, "Host audio thread: SCHED_FIFO %d\n", hostPriority);
        else
            std::fprintf(stderr, "Host audio thread: normal scheduling (SCHED_FIFO refused)\n");
        for (std::size_t s = 0; s < stateNames.size(); ++s)
        {
            baselineWindows[s] = run.measure(static_cast<InstanceState>(s));
            printWindow(std::string("BM_Idle/baseline/0/") + stateNames[s], *baselineWindows[s], nullptr, 0);
        }
    }

    std::array<std::optional<Window>, 5> baselineWindows;
    std::unique_ptr<CaseRun> current;
    std::string currentPath;
};

IdleRunner& runner()
{
    static IdleRunner instance;
    return instance;
}

void benchIdle(benchmark::State& state, std::string const& name, Case const& measuredCase,
               InstanceState instanceState)
{
    Window window;
    for (auto _ : state)
    {
        try
        {
            window = measuredCase.instances == 0 ? runner().baseline(instanceState)
                                                 : runner().measure(measuredCase, instanceState);
        }
        catch (std::exception const& failure)
        {
            state.SkipWithError(failure.what());
            return;
        }
        state.SetIterationTime(window.seconds);
    }
    state.counters["cpu_pct"] = window.cpuPercent;
    state.counters["cs_per_s"] = window.switchesPerSecond();
    state.counters["vcs_per_s"] = window.voluntaryPerSecond;
    state.counters["ivcs_per_s"] = window.involuntaryPerSecond;
    state.counters["blocks_per_s"] = window.blocksPerSecond;
    state.counters["late_blocks"] = static_cast<double>(window.lateBlocks);
    state.counters["host_realtime"] = window.hostRealtime ? 1.0 : 0.0;
    if (measuredCase.instances > 0)
    {
        Window const& base = runner().baseline(instanceState);
        double const n = measuredCase.instances;
        state.counters["baseline_cpu_pct"] = base.cpuPercent;
        state.counters["baseline_cs_per_s"] = base.switchesPerSecond();
        state.counters["cpu_pct_per_instance"] = (window.cpuPercent - base.cpuPercent) / n;
        state.counters["cs_per_s_per_instance"] = (window.switchesPerSecond() - base.switchesPerSecond()) / n;
        printWindow(name, window, &base, measuredCase.instances);
    }
}

void registerBenchmarks()
{
    std::vector<Case> const cases{{"baseline", juce::AudioChannelSet::stereo(), 0},
                                  {"stereo", juce::AudioChannelSet::stereo(), 1},
                                  {"stereo", juce::AudioChannelSet::stereo(), 8},
                                  {"7.1.4", juce::AudioChannelSet::create7point1point4(), 1},
                                  {"7.1.4", juce::AudioChannelSet::create7point1point4(), 8}};
    for (Case const& measuredCase : cases)
        for (std::size_t s = 0; s < stateNames.size(); ++s)
        {
            std::string const name = "BM_Idle/" + measuredCase.path() + "/" + stateNames[s];
            benchmark::RegisterBenchmark(name.c_str(), benchIdle, name, measuredCase,
                                         static_cast<InstanceState>(s))
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
}

// ---- Two bundles side by side ----

struct Options : duvo::bench::ComparisonOptions
{
    std::string compareFilter = "^BM_Idle/(baseline/0|stereo/1)/";
};

using RunResults = std::vector<std::pair<std::string, std::map<std::string, double>>>;

// Runs this program on one bundle and returns its counters per benchmark, in the order run; empty when the
// run failed.
RunResults runChild(std::string const& bundle, Options const& options)
{
    TemporaryOutput const output("bench_idle_instances");
    if (!output.isValid())
        return {};
    std::vector<std::string> arguments{"/proc/self/exe", "--benchmark_filter=" + options.compareFilter,
                                       "--benchmark_out=" + output.path(), "--benchmark_out_format=json"};
    arguments.insert(arguments.end(), options.passedOn.begin(), options.passedOn.end());
    // The runs' own reports go with their thread tables.
    bool const succeeded = runChildProgram(arguments, "DUVO_IDLE_BUNDLE", bundle);
    RunResults results;
    juce::var const json = juce::JSON::parse(juce::File(output.path()));
    if (!succeeded)
        return {};
    if (auto const* benchmarks = json["benchmarks"].getArray())
        for (auto const& entry : *benchmarks)
            if (auto* object = entry.getDynamicObject())
            {
                // "BM_Idle/stereo/1/playing/iterations:1/manual_time" -> "BM_Idle/stereo/1/playing"
                juce::String const name =
                    entry["name"].toString().upToFirstOccurrenceOf("/iterations:", false, false);
                auto& counters =
                    results.emplace_back(name.toStdString(), std::map<std::string, double>{}).second;
                for (auto const& property : object->getProperties())
                    if (property.value.isDouble() || property.value.isInt() || property.value.isInt64())
                        counters[property.name.toString().toStdString()] =
                            static_cast<double>(property.value);
            }
    return results;
}

int runComparison(Options const& options)
{
    std::array<std::map<std::string, std::map<std::string, std::vector<double>>>, 2> collected;
    std::vector<std::string> order;
    for (int round = 0; round < options.rounds; ++round)
        for (std::size_t b = 0; b < 2; ++b)
        {
            std::fprintf(stderr, "\n==== round %d of %d, bundle %c: %s\n", round + 1, options.rounds,
                         'A' + int(b), options.compared[b].c_str());
            auto const results = runChild(options.compared[b], options);
            if (results.empty())
            {
                std::fprintf(stderr, "bench_idle_instances: the run on %s failed\n",
                             options.compared[b].c_str());
                return 1;
            }
            for (auto const& [name, counters] : results)
            {
                if (std::find(order.begin(), order.end(), name) == order.end())
                    order.push_back(name);
                for (auto const& [counter, value] : counters)
                    collected[b][name][counter].push_back(value);
            }
        }
    std::printf("\nMedians of %d rounds. A: %s\n                     B: %s\n\n", options.rounds,
                options.compared[0].c_str(), options.compared[1].c_str());
    std::printf("%-32s %19s %19s %19s %19s %13s\n", "", "cpu % (A, B)", "cs/s (A, B)", "cpu %/inst (A, B)",
                "cs/s/inst (A, B)", "late (A, B)");
    for (auto const& name : order)
    {
        std::printf("%-32s", name.c_str());
        for (char const* counter :
             {"cpu_pct", "cs_per_s", "cpu_pct_per_instance", "cs_per_s_per_instance", "late_blocks"})
        {
            bool const wide = std::strcmp(counter, "late_blocks") != 0;
            for (std::size_t b = 0; b < 2; ++b)
            {
                auto const found = collected[b][name].find(counter);
                if (found == collected[b][name].end())
                    std::printf(wide ? " %9s" : " %6s", "-");
                else
                    std::printf(wide ? " %9.3f" : " %6.0f", median(found->second));
            }
        }
        std::printf("\n");
    }
    std::printf("(- : not measured; the runs' own reports and errors are on stderr)\n");
    return 0;
}

// Takes this program's own options out of the command line (Google Benchmark reads the rest).
std::optional<Options> takeOptions(int& argc, char** argv)
{
    Options options;
    if (char const* window = std::getenv("DUVO_IDLE_WINDOW"))
        settings.windowSeconds = std::atof(window);
    if (char const* reverbTime = std::getenv("DUVO_IDLE_REVERB_TIME"))
        settings.reverbTime = reverbTime;
    if (char const* latency = std::getenv("DUVO_IDLE_LATENCY"))
        settings.latency = std::atoi(latency);
    if (char const* threads = std::getenv("DUVO_IDLE_THREADS"))
        settings.listThreads = std::strcmp(threads, "1") == 0;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        std::string const argument = argv[i];
        bool const hasValue = i + 1 < argc;
        if (argument == "--window" && hasValue)
        {
            settings.windowSeconds = std::atof(argv[++i]);
            options.passedOn.insert(options.passedOn.end(), {argument, argv[i]});
        }
        else if (argument == "--reverb-time" && hasValue)
        {
            settings.reverbTime = argv[++i];
            options.passedOn.insert(options.passedOn.end(), {argument, argv[i]});
        }
        else if (argument == "--latency" && hasValue)
        {
            settings.latency = std::atoi(argv[++i]);
            options.passedOn.insert(options.passedOn.end(), {argument, argv[i]});
        }
        else if (argument == "--threads")
        {
            settings.listThreads = true;
            options.passedOn.push_back(argument);
        }
        else if (duvo::bench::takeComparisonOption(argument, i, argc, argv, options))
            continue;
        else if (argument == "--compare-filter" && hasValue)
            options.compareFilter = argv[++i];
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (!(settings.windowSeconds >= 0.5 && settings.windowSeconds <= 600.0))
    {
        std::fprintf(stderr, "bench_idle_instances: the window must be 0.5 to 600 seconds\n");
        return std::nullopt;
    }
    if (settings.latency != 0 && settings.latency != 512 && settings.latency != 1024 &&
        settings.latency != 2048)
    {
        std::fprintf(stderr, "bench_idle_instances: the latency must be 0, 512, 1024 or 2048 samples\n");
        return std::nullopt;
    }
    return options;
}

} // namespace

// What lives while the benchmarks run: the framework, and the processing latency in the user's settings
// file, which the instances read when they are created.
struct Session
{
    std::shared_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::shared_ptr<ProcessorSettingsOverride> latencySetting;
};

int main(int argc, char** argv)
{
    return duvo::bench::benchmarkMain<Options, Session>(
        argc, argv, takeOptions, runComparison,
        []
        {
            char const* const chosen = std::getenv("DUVO_IDLE_BUNDLE");
            settings.bundle = juce::File::getCurrentWorkingDirectory().getChildFile(
                chosen != nullptr && *chosen != '\0' ? juce::String(chosen)
                                                     : juce::String(DUVO_BUILT_BUNDLE));
            PluginHost::ignoreBrokenPipes();
            Session session{std::make_shared<juce::ScopedJuceInitialiser_GUI>(),
                            std::make_shared<ProcessorSettingsOverride>(settings.latency, 0)};
            registerBenchmarks();
            std::fprintf(
                stderr, "Bundle: %s\nWindows of %.1f s after %.1f s of transition; tail window %.1f s%s%s\n",
                settings.bundle.getFullPathName().toRawUTF8(), settings.windowSeconds, transitionSeconds,
                std::min(settings.windowSeconds, tailWindowSeconds),
                settings.reverbTime.isNotEmpty() ? "; Reverb Time " : "", settings.reverbTime.toRawUTF8());
            return session;
        },
        [] { runner().finish(); });
}
