#include "support/ThreadStartHold.h"

#include <dlfcn.h>
#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace
{

struct HoldState
{
    std::mutex mutex;
    std::condition_variable changed;
    std::string name; // held while not empty
    int held = 0;
};

HoldState& holdState()
{
    static HoldState state;
    return state;
}

using SetNameFunction = int (*)(pthread_t, char const*);

SetNameFunction realSetName()
{
    static SetNameFunction const real =
        reinterpret_cast<SetNameFunction>(dlsym(RTLD_NEXT, "pthread_setname_np"));
    return real;
}

} // namespace

// Every pthread_setname_np of the process comes here and goes on to the C library's; a thread naming itself
// with the held name then waits until the hold is released.
extern "C" __attribute__((visibility("default"))) int pthread_setname_np(pthread_t thread,
                                                                         char const* name) noexcept
{
    int const result = realSetName()(thread, name);
    if (!pthread_equal(thread, pthread_self()))
        return result;
    HoldState& state = holdState();
    std::unique_lock<std::mutex> lock(state.mutex);
    if (state.name.empty() || state.name != name)
        return result;
    ++state.held;
    state.changed.notify_all();
    state.changed.wait(lock, [&state] { return state.name.empty(); });
    return result;
}

namespace duvo::testing
{

ThreadStartHold::ThreadStartHold(std::string name)
{
    HoldState& state = holdState();
    std::lock_guard<std::mutex> const lock(state.mutex);
    state.name = std::move(name);
    state.held = 0;
}

ThreadStartHold::~ThreadStartHold()
{
    release();
}

bool ThreadStartHold::waitUntilHeld(int count, std::chrono::milliseconds limit) const
{
    HoldState& state = holdState();
    std::unique_lock<std::mutex> lock(state.mutex);
    return state.changed.wait_for(lock, limit, [&state, count] { return state.held >= count; });
}

void ThreadStartHold::release()
{
    HoldState& state = holdState();
    std::lock_guard<std::mutex> const lock(state.mutex);
    state.name.clear();
    state.changed.notify_all();
}

} // namespace duvo::testing
