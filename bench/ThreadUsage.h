#pragma once

// What the benchmark's own process and each of its threads have used so far: CPU time and context switches
// of the whole process, threads that have ended included (getrusage), and of each live thread with its
// name, scheduling and the kernel function it waits in (/proc/self/task). Linux only. Allocates: not for
// an audio thread.

#include "MonotonicClock.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace duvo::bench
{

struct ThreadSample
{
    std::string name;
    long long voluntary = 0;
    long long involuntary = 0;
    double cpuSeconds = 0.0;
    int policy = SCHED_OTHER;
    int priority = 0;
    std::string waitsIn;
};
using ThreadSnapshot = std::map<int, ThreadSample>;

inline std::string readText(std::string const& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::optional<ThreadSample> readThread(int tid)
{
    std::string const folder = "/proc/self/task/" + std::to_string(tid) + "/";
    std::string const stat = readText(folder + "stat");
    auto const close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fieldText(stat.substr(close + 1));
    std::vector<std::string> fields; // fields[0] is the stat file's third field (the state)
    for (std::string field; fieldText >> field;)
        fields.push_back(field);
    if (fields.size() < 39)
        return std::nullopt;
    ThreadSample sample;
    sample.name = readText(folder + "comm");
    while (!sample.name.empty() && sample.name.back() == '\n')
        sample.name.pop_back();
    sample.priority = std::stoi(fields[37]);
    sample.policy = std::stoi(fields[38]);
    // The scheduler's own run time in nanoseconds; the clock ticks of utime + stime where it is missing.
    std::string const schedstat = readText(folder + "schedstat");
    if (!schedstat.empty())
        sample.cpuSeconds = std::stod(schedstat.substr(0, schedstat.find(' '))) * 1e-9;
    else
        sample.cpuSeconds = static_cast<double>(std::stoll(fields[11]) + std::stoll(fields[12])) /
                            static_cast<double>(sysconf(_SC_CLK_TCK));
    sample.waitsIn = readText(folder + "wchan");
    std::istringstream status(readText(folder + "status"));
    for (std::string line; std::getline(status, line);)
    {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            sample.voluntary = std::stoll(line.substr(line.find(':') + 1));
        else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            sample.involuntary = std::stoll(line.substr(line.find(':') + 1));
    }
    return sample;
}

inline ThreadSnapshot snapshotThreads()
{
    ThreadSnapshot snapshot;
    DIR* const folder = opendir("/proc/self/task");
    if (folder == nullptr)
        return snapshot;
    while (dirent const* entry = readdir(folder))
    {
        int const tid = std::atoi(entry->d_name);
        if (tid <= 0)
            continue;
        if (auto sample = readThread(tid))
            snapshot.emplace(tid, std::move(*sample));
    }
    closedir(folder);
    return snapshot;
}

// The whole process, threads that have ended included.
struct ProcessSample
{
    std::int64_t timeNs = 0;
    double cpuSeconds = 0.0;
    long long voluntary = 0;
    long long involuntary = 0;
};

inline ProcessSample sampleProcess()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto const seconds = [](timeval const& t)
    { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return {monotonicNs(), seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw,
            usage.ru_nivcsw};
}

inline std::string describeScheduling(int policy, int priority)
{
    switch (policy)
    {
    case SCHED_FIFO:
        return "FIFO " + std::to_string(priority);
    case SCHED_RR:
        return "RR " + std::to_string(priority);
    case SCHED_OTHER:
        return "other";
    case SCHED_BATCH:
        return "batch";
    case SCHED_IDLE:
        return "idle";
    default:
        return "policy " + std::to_string(policy);
    }
}

// What one thread, or the threads of one name, used per second between two snapshots.
struct ThreadUsage
{
    std::string name;
    int threads = 0;
    std::string scheduling;
    double voluntaryPerSecond = 0.0;
    double involuntaryPerSecond = 0.0;
    double cpuPercent = 0.0;
    int threadId = 0;    // for one thread's row
    std::string waitsIn; // for one thread's row: the kernel function it sleeps in at the window's end

    double switchesPerSecond() const { return voluntaryPerSecond + involuntaryPerSecond; }
};

// What each thread alive at the end used between two snapshots `seconds` apart (a thread that started
// in between, all of its own), busiest first; threads with a role are shown by it instead of their name.
inline std::vector<ThreadUsage> usagePerThread(ThreadSnapshot const& before, ThreadSnapshot const& after,
                                               double seconds, std::map<int, std::string> const& roles)
{
    std::vector<ThreadUsage> rows;
    for (auto const& [tid, now] : after)
    {
        auto const found = before.find(tid);
        ThreadSample const start = found != before.end() ? found->second : ThreadSample{};
        ThreadUsage row;
        auto const role = roles.find(tid);
        row.name = role != roles.end() ? role->second : now.name;
        row.threads = 1;
        row.scheduling = describeScheduling(now.policy, now.priority);
        row.voluntaryPerSecond = static_cast<double>(now.voluntary - start.voluntary) / seconds;
        row.involuntaryPerSecond = static_cast<double>(now.involuntary - start.involuntary) / seconds;
        row.cpuPercent = 100.0 * (now.cpuSeconds - start.cpuSeconds) / seconds;
        row.threadId = tid;
        row.waitsIn = now.waitsIn;
        rows.push_back(row);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](ThreadUsage const& a, ThreadUsage const& b)
                     { return a.switchesPerSecond() > b.switchesPerSecond(); });
    return rows;
}

// The threads by name, busiest first; a last row holds what the whole process used (`total`) beyond the
// threads listed (threads that ended meanwhile; small differences between the kernel's two clocks).
inline std::vector<ThreadUsage> usagePerName(std::vector<ThreadUsage> const& threads,
                                             ThreadUsage const& total)
{
    std::map<std::string, ThreadUsage> groups;
    ThreadUsage sum;
    for (ThreadUsage const& thread : threads)
    {
        ThreadUsage& group = groups[thread.name];
        group.scheduling =
            group.threads == 0 || group.scheduling == thread.scheduling ? thread.scheduling : "mixed";
        group.name = thread.name;
        ++group.threads;
        for (ThreadUsage* into : {&group, &sum})
        {
            into->voluntaryPerSecond += thread.voluntaryPerSecond;
            into->involuntaryPerSecond += thread.involuntaryPerSecond;
            into->cpuPercent += thread.cpuPercent;
        }
    }
    std::vector<ThreadUsage> rows;
    for (auto& [name, group] : groups)
        rows.push_back(group);
    std::stable_sort(rows.begin(), rows.end(),
                     [](ThreadUsage const& a, ThreadUsage const& b)
                     { return a.switchesPerSecond() > b.switchesPerSecond(); });
    ThreadUsage rest;
    rest.name = "(ended threads, rest)";
    rest.voluntaryPerSecond = total.voluntaryPerSecond - sum.voluntaryPerSecond;
    rest.involuntaryPerSecond = total.involuntaryPerSecond - sum.involuntaryPerSecond;
    rest.cpuPercent = total.cpuPercent - sum.cpuPercent;
    rows.push_back(rest);
    return rows;
}

} // namespace duvo::bench
