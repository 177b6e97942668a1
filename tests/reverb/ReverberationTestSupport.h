#pragma once

// Shared helpers of the engine tests: layouts, a processor whose rebuild job can be held at a known
// point, and block runners.

#include "core/AudioFormat.h"
#include "core/Signal.h"
#include "reverb/Reverberation.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace duvo::audio::testing
{

using S = SpeakerId;

inline AudioFormat makeFormat(std::vector<SpeakerId> speakers, double sampleRate = 48000.0)
{
    AudioFormat format;
    format.speakerIds = std::move(speakers);
    format.sampleRate = sampleRate;
    format.updateSpeakerDescriptions();
    return format;
}

inline std::vector<SpeakerId> monoLayout()
{
    return {S::Mono};
}
inline std::vector<SpeakerId> stereoLayout()
{
    return {S::Left, S::Right};
}
inline std::vector<SpeakerId> quadLayout()
{
    return {S::Left, S::Right, S::LeftSurround, S::RightSurround};
}
inline std::vector<SpeakerId> surround51Layout()
{
    return {S::Left, S::Right, S::Center, S::LowFrequencyEffects, S::LeftSurround, S::RightSurround};
}
inline std::vector<SpeakerId> surround714Layout()
{
    return {S::Left,         S::Right,         S::Center,      S::LowFrequencyEffects,
            S::LeftSurround, S::RightSurround, S::SideLeft,    S::SideRight,
            S::TopFrontLeft, S::TopFrontRight, S::TopRearLeft, S::TopRearRight};
}

// numChannels x numSamples, channel c holding the constant value values[c].
inline Signal32 constantSignal(std::vector<float> const& values, int numSamples)
{
    Signal32 s(static_cast<int>(values.size()), numSamples);
    for (int c = 0; c < s.getNumOfChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
            s.getWriteChannelPtr(c)[i] = values[static_cast<std::size_t>(c)];
    return s;
}

// channels x n of uniform noise in [-amplitude, amplitude), from a fixed seed.
inline Signal32 noiseSignal(int channels, int n, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
    Signal32 s(channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            s.getWriteChannelPtr(c)[i] = distribution(random);
    return s;
}

inline Signal32 silentSignal(int numChannels, int numSamples)
{
    return Signal32(numChannels, numSamples, 0.0f);
}

// Appends b's samples to a (same channel count; a may be empty).
inline void append(Signal32& a, Signal32 const& b)
{
    if (b.getNumOfSamples() == 0)
        return;
    a = a.getNumOfSamples() == 0 ? Signal32(b.extractSection(0, b.getNumOfSamples()))
                                 : Signal32(Signal32::concatenate(a, b));
}

// A processor whose rebuild job can be held: while holding is on, the job stops the first time it reads
// a parameter value on its own thread (or, with holdAt, the value of that id), until release() is called.
// Its destructor stops the engine's threads first, as a product processor does.
class HoldableReverberation : public Reverberation
{
public:
    explicit HoldableReverberation(bool full = true)
        : Reverberation(full), ownerThread(std::this_thread::get_id())
    {
    }
    ~HoldableReverberation() override
    {
        release();
        stopBackgroundThreads();
    }

    float getParameterValue(int id) const override
    {
        if (holding.load() && std::this_thread::get_id() != ownerThread && (holdId < 0 || id == holdId))
        {
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            condition.notify_all();
            condition.wait(lock, [this] { return !holding.load(); });
        }
        return Reverberation::getParameterValue(id);
    }

    void hold() { holding.store(true); }
    // Holds the job when it reads the value of `id`, after the values before it (set before holding).
    void holdAt(int id)
    {
        holdId = id;
        hold();
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        holding.store(false);
        condition.notify_all();
    }
    // True while another thread holds the queue lock (setFormat, setLatency or reset at work).
    bool isQueueLockedElsewhere()
    {
        std::unique_lock<std::recursive_mutex> const lock(queueMutex, std::try_to_lock);
        return !lock.owns_lock();
    }
    // Waits until a job is held (false after the timeout).
    bool waitUntilHeld(std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        std::unique_lock<std::mutex> lock(mutex);
        return condition.wait_for(lock, timeout, [this] { return held; });
    }

private:
    std::thread::id ownerThread;
    std::atomic<bool> holding{false};
    int holdId = -1;
    mutable bool held = false;
    mutable std::mutex mutex;
    mutable std::condition_variable condition;
};

// The largest difference between two sets of early-reflection responses, relative to the larger peak of
// the expected ones; 1 when their shapes differ.
inline double largestResponseDifference(std::vector<Signal32> const& actual,
                                        std::vector<Signal32> const& expected)
{
    if (actual.size() != expected.size())
        return 1.0;
    double peak = 0.0;
    double worst = 0.0;
    for (std::size_t o = 0; o < expected.size(); ++o)
    {
        Signal32 const& a = actual[o];
        Signal32 const& e = expected[o];
        if (a.getNumOfChannels() != e.getNumOfChannels() || a.getNumOfSamples() != e.getNumOfSamples())
            return 1.0;
        for (int c = 0; c < e.getNumOfChannels(); ++c)
            for (int i = 0; i < e.getNumOfSamples(); ++i)
            {
                peak = std::max(peak, static_cast<double>(std::abs(e.getReadChannelPtr(c)[i])));
                worst = std::max(worst, static_cast<double>(
                                            std::abs(a.getReadChannelPtr(c)[i] - e.getReadChannelPtr(c)[i])));
            }
    }
    return peak > 0.0 ? worst / peak : 1.0;
}

// Runs `count` blocks of `block` through processBlock; returns the concatenated output.
inline Signal32 runBlocks(Reverberation& engine, Signal32 const& block, int count, bool bypassed = false)
{
    Signal32 all;
    for (int k = 0; k < count; ++k)
        append(all, engine.process(block, bypassed));
    return all;
}

// The rate and the block length at which the sound tests render the engine.
constexpr double renderSampleRate = 48000.0;
constexpr int renderBlockSize = 256;

// The engine's answer to a unit impulse on each of its numInputs inputs, played from now on in blocks of
// blockSize for `seconds` at sampleRate; one vector per output channel.
inline std::vector<std::vector<float>> recordImpulseResponse(Reverberation& engine, int numInputs,
                                                             double seconds,
                                                             double sampleRate = renderSampleRate,
                                                             int blockSize = renderBlockSize)
{
    std::vector<std::vector<float>> out;
    int const total = static_cast<int>(seconds * sampleRate);
    for (int start = 0; start < total; start += blockSize)
    {
        Signal32 input = silentSignal(numInputs, blockSize);
        if (start == 0)
            for (int c = 0; c < numInputs; ++c)
                input.getWriteChannelPtr(c)[0] = 1.0f;
        Signal32 const y = engine.process(input, false);
        out.resize(static_cast<std::size_t>(y.getNumOfChannels()));
        for (int c = 0; c < y.getNumOfChannels(); ++c)
            out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(),
                                                    y.getReadChannelPtr(c),
                                                    y.getReadChannelPtr(c) + y.getNumOfSamples());
    }
    return out;
}

// Waits, processing nothing, until the predicate holds (support/WaitUntil.h).
using duvo::testing::waitUntil;

// Waits until every early-reflection rebuild posted so far has been built (at most `timeout`).
inline bool waitForRebuilds(Reverberation const& engine,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    return waitUntil(
        [&engine] { return engine.getNumOfRebuildsFinished() >= engine.getNumOfRebuildsPosted(); }, timeout);
}

// Calls process until the predicate holds, at most `timeout`; true when it held.
inline bool processUntil(Reverberation& engine, Signal32 const& block, std::function<bool()> const& predicate,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    auto const end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        engine.process(block, false);
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace duvo::audio::testing
