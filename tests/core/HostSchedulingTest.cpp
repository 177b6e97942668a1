/*
 * Tests HostScheduling, which derives a scheduling policy and priority for worker threads from
 * those of the host's calling thread, first as a pure function and then through real pthreads. In
 * the second test a SCHED_FIFO thread at priority 30 registers through noteCallingThread, and a
 * worker that calls followFromWorker must take FIFO 29. An ordinary thread then registers, and the
 * worker's next call must drop it to SCHED_OTHER. A getVersion of 0 after the first registration
 * means the real-time thread was never noted, and the test is skipped.
 */
#include "core/HostScheduling.h"
#include "core/RealtimeThread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <thread>

namespace host_scheduling_test
{
namespace
{

using duvo::HostScheduling;

// Workers run just below a real-time host thread and stay ordinary under an ordinary one.
TEST(HostScheduling, WorkersRunJustBelowTheHostThread)
{
    struct Case
    {
        int policy;
        int priority;
        bool realtime;
        int workerPriority;
    };
    // FIFO 70 gives 69 and RR 10 gives 9, but FIFO 1 gives 1, not 0. For SCHED_OTHER and
    // SCHED_BATCH only the non-real-time answer is checked, not the priority.
    for (Case const c :
         {Case{SCHED_FIFO, 70, true, 69}, Case{SCHED_RR, 10, true, 9}, Case{SCHED_FIFO, 1, true, 1},
          Case{SCHED_OTHER, 0, false, 0}, Case{SCHED_BATCH, 0, false, 0}})
    {
        auto const s = HostScheduling::workerSchedulingFor(c.policy, c.priority);
        EXPECT_EQ(s.realtime, c.realtime) << c.policy << " " << c.priority;
        if (c.realtime)
        {
            EXPECT_EQ(s.priority, c.workerPriority);
        }
    }
}

int policyOf(pthread_t thread, int& priority)
{
    // If pthread_getschedparam fails, SCHED_OTHER and priority 0 are reported.
    int policy = SCHED_OTHER;
    sched_param parameters{};
    pthread_getschedparam(thread, &policy, &parameters);
    priority = parameters.sched_priority;
    return policy;
}

// Through real threads: a worker follows a host thread at real-time priority 30 to 29, and back to the
// ordinary policy when an ordinary thread takes over.
TEST(HostScheduling, AWorkerFollowsTheThreadThatCallsIt)
{
    if (duvo::RealtimeThread::workersStayOrdinary())
        GTEST_SKIP() << "DUVO_WORKER_PRIORITY=normal keeps the workers ordinary";
    HostScheduling host;
    std::thread realtimeHost(
        [&]
        {
            sched_param parameters{};
            parameters.sched_priority = 30;
            // The thread is noted only if the system let it switch to FIFO; otherwise host stays
            // untouched and the test skips below.
            if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0)
                host.noteCallingThread();
        });
    realtimeHost.join();
    if (host.getVersion() == 0)
        GTEST_SKIP() << "real-time scheduling is not permitted here";

    std::atomic<int> step{0};
    int policies[2] = {};
    int priorities[2] = {};
    std::thread worker(
        [&]
        {
            // The same followed variable is passed to both calls, so the second call runs with
            // whatever the first one left in it.
            std::uint32_t followed = 0;
            host.followFromWorker(followed, "the test's worker");
            policies[0] = policyOf(pthread_self(), priorities[0]);
            step.store(1);
            step.notify_all();
            step.wait(1); // asleep, not spinning at a real-time priority
            host.followFromWorker(followed, "the test's worker");
            policies[1] = policyOf(pthread_self(), priorities[1]);
        });
    // The main thread waits here until the worker has taken the real-time setting, and only then
    // lets the ordinary thread take over.
    step.wait(0);
    std::thread ordinaryHost([&] { host.noteCallingThread(); });
    ordinaryHost.join();
    // Step 2 is stored only after the ordinary host has been joined, so the worker's second follow
    // sees that change.
    step.store(2);
    step.notify_all();
    worker.join();

    EXPECT_EQ(policies[0], SCHED_FIFO);
    EXPECT_EQ(priorities[0], 29);
    EXPECT_EQ(policies[1], SCHED_OTHER);
}

} // namespace
} // namespace host_scheduling_test
