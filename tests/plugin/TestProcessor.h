#pragma once

#include "core/BaseAudioProcessor.h"
#include "core/BoolProcessorParameter.h"
#include "core/SignalQueue.h"
#include "core/TypedProcessorParameter.h"

#include <atomic>
#include <cstdint>
#include <deque>

namespace duvo::test
{

// A small processor of the core's interface for driving the plug-in frame.
//
// It passes its input through (channel i to channel i; output channels beyond the input are silent).
// With a latency L it behaves like a processor that works on a worker thread in chunks of L/2 frames: it
// queues the input, moves every full chunk into work and returns all finished chunks but the last one
// still in work, so the returned length varies (0, L/2, L, ...) and it never holds back L or more frames.
// A failure mode makes process throw or return results of the wrong shape.
//
// Parameters: 0 "Gain" (dB, -24..12, linear scale), 1 "Frequency" (Hz, 20..20000, logarithmic),
// 2 "Mute" (on/off), no parameter at 3, 4 "Mode" (15 choices, default 12).
// Test-only; one thread drives it at a time.
class TestProcessor : public duvo::audio::BaseAudioProcessor
{
public:
    enum class Failure
    {
        None,
        Throw,         // std::runtime_error("test processor failure")
        Empty,         // an empty signal
        Short,         // the first half of the block
        FewerChannels, // only the first output channel
        Longer,        // the block followed by 100 frames of 7.0
    };

    enum class Mode : std::int32_t
    {
        First = 0,
    };

    static constexpr int gainId = 0;
    static constexpr int frequencyId = 1;
    static constexpr int muteId = 2;
    static constexpr int modeId = 4;

    explicit TestProcessor(bool allowChannelCountChange = true);
    ~TestProcessor() override;

    duvo::audio::ProcessingInfo getProcessingInfo() const override;
    bool allowChannelCountChange() const override { return allowChange; }
    void reset() override;
    duvo::audio::Signal32 process(duvo::audio::Signal32 const& input, bool bypassed) override;
    std::string getName() const override { return "Test processor"; }

    std::atomic<int> latency{0};
    std::atomic<int> extraLatency{0};
    std::atomic<Failure> failure{Failure::None};
    std::atomic<int> resetCount{0};
    std::atomic<int> processCount{0};
    std::atomic<bool> lastBypassed{false};

    duvo::audio::TypedProcessorParameter<float> gain;
    duvo::audio::TypedProcessorParameter<float> frequency;
    duvo::audio::BoolProcessorParameter mute;
    duvo::audio::TypedProcessorParameter<Mode> mode;

private:
    bool allowChange;
    duvo::audio::SignalQueue<duvo::audio::Signal32> pending;
    std::deque<duvo::audio::Signal32> inWork;
};

} // namespace duvo::test
