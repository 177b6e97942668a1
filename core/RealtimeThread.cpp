#include "core/RealtimeThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace duvo
{

namespace
{

// One notice per process: every worker meets the same refusal.
std::atomic<bool> processNoticeGiven{false};

} // namespace

// DUVO_WORKER_PRIORITY=normal keeps the workers at normal priority without asking. For machines where
// real-time threads must not run, such as a shared test machine that drives the engine faster than real
// time: there a busy real-time worker would starve the normal-priority update threads.
bool RealtimeThread::workersStayOrdinary()
{
    static bool const stayOrdinary = []
    {
        char const* const setting = std::getenv("DUVO_WORKER_PRIORITY");
        return setting != nullptr && std::strcmp(setting, "normal") == 0;
    }();
    return stayOrdinary;
}

bool RealtimeThread::promote(std::thread::native_handle_type thread, char const* role, int priority)
{
    return promote(thread, role, priority, std::cerr, processNoticeGiven);
}

void RealtimeThread::makeOrdinary(std::thread::native_handle_type thread)
{
    sched_param parameters{};
    parameters.sched_priority = 0;
    pthread_setschedparam(thread, SCHED_OTHER, &parameters);
}

bool RealtimeThread::promoteCurrentThread(char const* role)
{
    if (workersStayOrdinary())
        return false;
    return promote(pthread_self(), role, workerPriority, std::cerr, processNoticeGiven);
}

bool RealtimeThread::promote(std::thread::native_handle_type thread, char const* role, int priority,
                             std::ostream& log, std::atomic<bool>& noticeGiven)
{
    // An unprivileged process may go up to its RLIMIT_RTPRIO (a limit of 0 refuses, below).
    if (rlimit limit{}; getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                        limit.rlim_cur >= 1 && static_cast<rlim_t>(priority) > limit.rlim_cur)
        priority = static_cast<int>(limit.rlim_cur);

    sched_param parameters{};
    parameters.sched_priority = priority;
    int const error = pthread_setschedparam(thread, SCHED_FIFO, &parameters);
    if (error == 0)
        return true;
    if (!noticeGiven.exchange(true))
        log << "Real-time priority " << priority << " was not granted to " << role << " ("
            << std::strerror(error) << "); it runs at normal priority and may be late under load\n";
    return false;
}

bool RealtimeThread::isRealtime(std::thread::native_handle_type thread)
{
    int policy = SCHED_OTHER;
    sched_param parameters{};
    if (pthread_getschedparam(thread, &policy, &parameters) != 0)
        return false;
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

} // namespace duvo
