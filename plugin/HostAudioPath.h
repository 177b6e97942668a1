#pragma once

#include "core/AudioFifo.h"
#include "core/BaseAudioProcessor.h"
#include "core/Signal.h"
#include "plugin/MessageThreadDoorbell.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace duvo
{

// The audio road of one plug-in instance: turns each host block into a Signal32 for the processor and
// back, reports the processor's latency to the host and hides its variable output length behind a primed
// output FIFO. Owned by the wrapper, which passes itself as host (for its buses and latency report).
//
// Threads: prepare on the host's preparing thread, process on the audio thread; process is the only user
// of the FIFO and the audio side of the latency bookkeeping. No locks.
// Latency reports: the framework's setLatencySamples takes its listener lock and has the host restart the
// plug-in, so the audio thread never calls it. A latency change seen at a block re-primes the FIFO there
// (without resetting the processor, whose own latency switch empties its pipeline) and leaves the new
// figure in an atomic and rings the wrapper's doorbell; the message thread tells the host shortly after (at
// once when the block runs on the message thread itself, or where there is no message manager).
// Allocation: prepare allocates; after it, blocks of up to the prepared length on one input bus allocate
// nothing here (the input signal is kept, results are copied out, and the FIFO is sized at prepare for
// the largest latency plus the largest results, so it never grows on the audio thread); a layout with
// several input buses allocates one signal per bus. A block whose processing throws is counted, never
// written to a stream on the audio thread.
class HostAudioPath
{
public:
    // The largest processing latency (samples) the processor offers; the FIFO has room for it at prepare.
    static constexpr int maxLatency = 2048;

    // Message thread. `doorbell` (may be null: no message manager) must outlive this object.
    HostAudioPath(juce::AudioProcessor& host, duvo::audio::BaseAudioProcessor& processor,
                  MessageThreadDoorbell* doorbell);

    HostAudioPath(HostAudioPath const&) = delete;
    HostAudioPath& operator=(HostAudioPath const&) = delete;

    // Tells the host the processor's current latency (plus extra latency). Not on the audio thread.
    void reportLatency();
    // Message thread: tells the host the latency the audio thread saw last, when the host has not been told
    // it yet. Returns whether it told. The doorbell's message calls this; tests may too.
    bool flushLatencyReport();
    // The host's prepareToPlay: formats from the bus layout, the processor's reset, the FIFO primed.
    void prepare(double sampleRate, int samplesPerBlock);
    // One host block of the buffer's length: latency bookkeeping, channel check, processing, output FIFO.
    void process(juce::AudioBuffer<float>& buffer, bool bypassed);

    // Blocks whose processing threw since construction (their output was silence).
    int getNumOfFailedBlocks() const { return failedBlocks.load(); }
    // Latency (samples) the output FIFO is currently primed for.
    int getQueueLatency() const { return queueLatency; }
    // Whether the calling thread is the one that played the latest block. Any thread; no lock.
    bool isAudioThread() const { return audioThread.load() == std::this_thread::get_id(); }

    // A new signal of the buffer's channel and sample counts holding a copy of every channel.
    static duvo::audio::Signal32 convertBufferToSignal(juce::AudioBuffer<float> const& buffer);

private:
    // Empties the FIFO and, for a latency of 1 or more, fills it with that many silent frames.
    void primeOutputQueue(int latency);
    void prepareOutputQueue(int numChannels, int capacity);

    juce::AudioProcessor& host;
    duvo::audio::BaseAudioProcessor& processor;
    MessageThreadDoorbell* const doorbell;
    std::int32_t queueLatency = 0;
    std::int32_t reportedLatency = 0;
    // Latency (plus extra latency) the audio thread saw last, and what the host was told last.
    std::atomic<int> latencyToReport{0};
    std::atomic<int> toldLatency{0};
    duvo::audio::AudioFifo outputQueue;
    // Frames the FIFO has room for without growing.
    int outputQueueCapacity = 0;
    // The host block as the processor's input, kept from block to block.
    duvo::audio::Signal32 inputSignal;
    std::atomic<int> failedBlocks{0};
    // The thread of the latest block.
    std::atomic<std::thread::id> audioThread{};
};

} // namespace duvo
