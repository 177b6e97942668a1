#pragma once

// Holds back, as they start, the threads that give themselves a name: a thread the system schedules late.
// A thread names itself first thing (pthread_setname_np); the test program's own pthread_setname_np replaces
// the C library's for the whole process, the loaded bundle included, forwards every call and, while a hold
// for that name is on, keeps the calling thread there until the hold is released.

#include <chrono>
#include <string>

namespace duvo::testing
{

class ThreadStartHold
{
public:
    // From now on, threads that name themselves `name` (at most 15 characters) wait until release().
    explicit ThreadStartHold(std::string name);
    // Releases.
    ~ThreadStartHold();
    ThreadStartHold(ThreadStartHold const&) = delete;
    ThreadStartHold& operator=(ThreadStartHold const&) = delete;

    // Waits until `count` threads are held, or `limit` has passed; true when they are.
    bool waitUntilHeld(int count, std::chrono::milliseconds limit) const;
    // Lets every held thread go on; threads that name themselves later are not held.
    void release();
};

} // namespace duvo::testing
