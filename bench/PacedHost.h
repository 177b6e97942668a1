#pragma once

// The audio thread of a live workstation, for benchmarks that host the plug-in's bundle.

#include "tools/PluginHost.h"

#include "MonotonicClock.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace duvo::bench
{

// A thread named "host audio" that calls processBlock on every instance in turn once per period (a block's
// duration), as a sound card's callback does: it sleeps to absolute deadlines on the monotonic clock, so the
// work of a block does not shift the next one. A block finished after the next one was due counts as late;
// more than four periods behind, the count of periods starts afresh (as after a dropout). Between plays it
// waits on a condition variable (no clock). Noise input is uniform in +-0.25, a different run per channel.
//
// Threads: play and the getters from one controlling thread (the host's message thread). Allocates only when
// made.
class PacedHost
{
public:
    enum class Input
    {
        none,
        noise,
        silence,
        quit
    };

    // The instances all have `channels` input and output channels and are prepared for the rate and block
    // size. The thread asks for SCHED_FIFO at `priority` and runs at normal priority where it is refused.
    PacedHost(std::vector<duvo::host::PluginHost*> instancesToPlay, int channels, double sampleRate,
              int blockSize, int priority)
        : instances(std::move(instancesToPlay)), blockSize(blockSize), priority(priority),
          periodNs(static_cast<double>(blockSize) * 1e9 / sampleRate)
    {
        std::mt19937 random(20261214);
        std::uniform_real_distribution<float> distribution(-0.25f, 0.25f);
        noise.setSize(std::max(channels, 1), noiseBlocks * blockSize);
        for (int c = 0; c < noise.getNumChannels(); ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample(c, i, distribution(random));
        for (std::size_t i = 0; i < instances.size(); ++i)
            buffers.emplace_back(channels, blockSize);
        thread = std::thread([this] { run(); });
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return threadId != 0; });
    }

    ~PacedHost()
    {
        {
            std::lock_guard lock(mutex);
            requested.store(Input::quit);
        }
        changed.notify_all();
        thread.join();
    }

    PacedHost(PacedHost const&) = delete;
    PacedHost& operator=(PacedHost const&) = delete;

    // Starts or changes the input; Input::none returns once no block runs any more.
    void play(Input input)
    {
        std::unique_lock lock(mutex);
        requested.store(input);
        changed.notify_all();
        if (input == Input::none)
            changed.wait(lock, [this] { return !running; });
    }

    int getThreadId() const { return threadId; }
    bool isRealtime() const { return realtime; }
    long long getBlocks() const { return blocks.load(); }
    long long getLateBlocks() const { return lateBlocks.load(); }

private:
    static constexpr int noiseBlocks = 64;

    void run()
    {
        pthread_setname_np(pthread_self(), "host audio");
        sched_param const fifo{priority};
        bool const granted = pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo) == 0;
        {
            std::lock_guard lock(mutex);
            realtime = granted;
            threadId = static_cast<int>(gettid());
        }
        changed.notify_all();
        std::int64_t anchor = 0;
        std::int64_t index = 0;
        int position = 0;
        for (;;)
        {
            Input const input = requested.load();
            if (input == Input::quit)
                return;
            if (input == Input::none)
            {
                std::unique_lock lock(mutex);
                running = false;
                changed.notify_all();
                changed.wait(lock, [this] { return requested.load() != Input::none; });
                running = true;
                anchor = monotonicNs();
                index = 0;
                continue;
            }
            for (std::size_t i = 0; i < instances.size(); ++i)
            {
                auto& buffer = buffers[i];
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    if (input == Input::noise)
                        buffer.copyFrom(c, 0, noise, c % noise.getNumChannels(), position, blockSize);
                    else
                        buffer.clear(c, 0, blockSize);
                instances[i]->processBlock(buffer);
            }
            position = (position + blockSize) % noise.getNumSamples();
            blocks.fetch_add(1);
            ++index;
            std::int64_t deadline = anchor + std::llround(static_cast<double>(index) * periodNs);
            std::int64_t const now = monotonicNs();
            if (now > deadline)
            {
                lateBlocks.fetch_add(1);
                if (static_cast<double>(now - deadline) > 4.0 * periodNs)
                {
                    anchor = deadline = now; // far behind: start counting periods afresh, as after an xrun
                    index = 0;
                }
            }
            sleepUntilNs(deadline);
        }
    }

    std::vector<duvo::host::PluginHost*> instances;
    int const blockSize;
    int const priority;
    double const periodNs;
    std::vector<juce::AudioBuffer<float>> buffers;
    juce::AudioBuffer<float> noise;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<Input> requested{Input::none};
    bool running = true;
    int threadId = 0;
    bool realtime = false;
    std::atomic<long long> blocks{0};
    std::atomic<long long> lateBlocks{0};
};

} // namespace duvo::bench
