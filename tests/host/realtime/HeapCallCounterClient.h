#pragma once

// The test's side of the heap-call counter preloaded into the host process (HeapCallCounter): its
// functions looked up in the preloaded library, and the kept call stacks described for a failure message.

#include "HeapCallCounter.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>

#include <dlfcn.h>

namespace duvo::host::testing
{

// The counter's functions, looked up in the preloaded library.
struct Counter
{
    decltype(&duvo_heap_counter_watch_this_thread) watchThisThread = nullptr;
    decltype(&duvo_heap_counter_watch_no_thread) watchNoThread = nullptr;
    decltype(&duvo_heap_counter_read) read = nullptr;
    decltype(&duvo_heap_counter_traces) traces = nullptr;
    decltype(&duvo_heap_counter_clear_traces) clearTraces = nullptr;

    static Counter const& get()
    {
        static Counter const counter = []
        {
            Counter c;
            c.watchThisThread = reinterpret_cast<decltype(c.watchThisThread)>(
                ::dlsym(RTLD_DEFAULT, "duvo_heap_counter_watch_this_thread"));
            c.watchNoThread = reinterpret_cast<decltype(c.watchNoThread)>(
                ::dlsym(RTLD_DEFAULT, "duvo_heap_counter_watch_no_thread"));
            c.read = reinterpret_cast<decltype(c.read)>(::dlsym(RTLD_DEFAULT, "duvo_heap_counter_read"));
            c.traces =
                reinterpret_cast<decltype(c.traces)>(::dlsym(RTLD_DEFAULT, "duvo_heap_counter_traces"));
            c.clearTraces = reinterpret_cast<decltype(c.clearTraces)>(
                ::dlsym(RTLD_DEFAULT, "duvo_heap_counter_clear_traces"));
            return c;
        }();
        return counter;
    }

    bool isLoaded() const
    {
        return watchThisThread != nullptr && watchNoThread != nullptr && read != nullptr &&
               traces != nullptr && clearTraces != nullptr;
    }

    // The kept call stacks, one line per frame: library and symbol where the dynamic symbols name one,
    // else library + offset (for addr2line).
    std::string describeTraces() const
    {
        constexpr int maxStacks = 6;
        constexpr int maxFrames = 32;
        std::array<void*, maxStacks * maxFrames> frames{};
        std::array<int, maxStacks> depths{};
        int const n = traces(frames.data(), depths.data(), maxStacks, maxFrames);
        std::ostringstream text;
        for (int k = 0; k < n; ++k)
        {
            text << "heap call " << k + 1 << ":\n";
            for (int f = 0; f < depths[static_cast<std::size_t>(k)]; ++f)
            {
                void* const address = frames[static_cast<std::size_t>(k * maxFrames + f)];
                Dl_info info{};
                text << "    ";
                if (::dladdr(address, &info) != 0 && info.dli_fname != nullptr)
                {
                    text << juce::File(info.dli_fname).getFileName() << " +0x" << std::hex
                         << (reinterpret_cast<std::uintptr_t>(address) -
                             reinterpret_cast<std::uintptr_t>(info.dli_fbase))
                         << std::dec;
                    if (info.dli_sname != nullptr)
                        text << " " << info.dli_sname;
                }
                else
                {
                    text << address;
                }
                text << "\n";
            }
        }
        return text.str();
    }
};

} // namespace duvo::host::testing
