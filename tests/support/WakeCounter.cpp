#include "support/WakeCounter.h"

#include <dlfcn.h>
#include <linux/futex.h>
#include <sys/syscall.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>

namespace
{

thread_local long wakes = 0;
thread_local int scopes = 0;

using SyscallFunction = long (*)(long, ...);

SyscallFunction realSyscall()
{
    static SyscallFunction const real = reinterpret_cast<SyscallFunction>(dlsym(RTLD_NEXT, "syscall"));
    return real;
}

} // namespace

// Every syscall() of the process comes here and goes on to the C library's; a futex wake made inside a
// scope is counted on the thread that makes it. A system call takes at most six arguments and the caller
// passes only those it needs, so the sixth is read from the caller's frame as the C library's own
// syscall() reads it; the address sanitizer is told that this read is meant.
extern "C" __attribute__((no_sanitize("address"), visibility("default"))) long syscall(long number, ...)
{
    va_list arguments;
    va_start(arguments, number);
    long a[6];
    for (long& argument : a)
        argument = va_arg(arguments, long);
    va_end(arguments);
    if (number == SYS_futex && scopes > 0)
    {
        int const operation = static_cast<int>(a[1]) & FUTEX_CMD_MASK;
        if (operation == FUTEX_WAKE || operation == FUTEX_WAKE_BITSET || operation == FUTEX_WAKE_OP)
            ++wakes;
    }
    return realSyscall()(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

namespace duvo::testing
{

WakeCounter::Scope::Scope() : CountingScope(wakes, scopes) {}

bool WakeCounter::isHooked()
{
    std::uint32_t word = 0;
    Scope scope;
    syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    return scope.count() == 1;
}

} // namespace duvo::testing
