#include "plugin/HostAudioPath.h"

#include "core/VectorOps.h"
#include "plugin/BusLayoutPolicy.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace duvo
{

using duvo::audio::AudioFormat;
using duvo::audio::Signal32;
using duvo::audio::SpeakerId;

HostAudioPath::HostAudioPath(juce::AudioProcessor& hostProcessor,
                             duvo::audio::BaseAudioProcessor& processorToRun, MessageThreadDoorbell* bell)
    : host(hostProcessor), processor(processorToRun), doorbell(bell)
{
}

void HostAudioPath::reportLatency()
{
    auto const info = processor.getProcessingInfo();
    reportedLatency = info.latency + info.extraLatency;
    latencyToReport.store(reportedLatency);
    toldLatency.store(reportedLatency);
    host.setLatencySamples(reportedLatency);
}

bool HostAudioPath::flushLatencyReport()
{
    int const latency = latencyToReport.load();
    if (toldLatency.exchange(latency) == latency)
        return false;
    host.setLatencySamples(latency);
    return true;
}

void HostAudioPath::prepareOutputQueue(int numChannels, int capacity)
{
    outputQueue.prepare(numChannels, capacity);
    outputQueueCapacity = capacity;
}

void HostAudioPath::prepare(double sampleRate, int samplesPerBlock)
{
    processor.setEstimatedBlockSize(samplesPerBlock);
    // The FIFO holds the largest latency plus what one result may add (a latency chunk or two and a host
    // block), whatever latency the user picks while playing: it never grows on the audio thread.
    prepareOutputQueue(std::max(host.getTotalNumOutputChannels(), 1),
                       3 * maxLatency + 2 * std::max(samplesPerBlock, 1));
    inputSignal.ensureDimensions(std::max(host.getTotalNumInputChannels(), 1), std::max(samplesPerBlock, 1));

    auto const layout = host.getBusesLayout();
    AudioFormat const input =
        BusLayoutPolicy::getFormatFromChannelSet(layout.getMainInputChannelSet(), sampleRate);
    AudioFormat const output =
        BusLayoutPolicy::getFormatFromChannelSet(layout.getMainOutputChannelSet(), sampleRate);

    if (input.getNumChannels() > 0 && output.getNumChannels() > 0)
    {
        // Setting a format rebuilds the processor: only when something really changed.
        if (!(input == processor.inputFormat) || !(output == processor.outputFormat))
            processor.setFormat(input, output);
        processor.reset();

        reportLatency();

        // Primed for the latency the FIFO was last set up for; a changed processor latency is taken at the
        // first block.
        primeOutputQueue(queueLatency);
        return;
    }

    // A side without channels: give the processor one mono speaker each way so that it has a valid
    // format; the blocks are then silenced by the channel check.
    AudioFormat monoInput = input;
    AudioFormat monoOutput = output;
    for (AudioFormat* format : {&monoInput, &monoOutput})
    {
        format->createDefaultChannelMapping(1);
        format->setSpeakerId(0, SpeakerId::Mono);
        format->updateSpeakerDescriptions();
    }
    processor.setFormat(monoInput, monoOutput);
}

Signal32 HostAudioPath::convertBufferToSignal(juce::AudioBuffer<float> const& buffer)
{
    int const numChannels = buffer.getNumChannels();
    int const numFrames = buffer.getNumSamples();
    Signal32 signal(numChannels, numFrames);
    for (int c = 0; c < numChannels; ++c)
        vo::copy(buffer.getReadPointer(c), signal.getWriteChannelPtr(c), numFrames);
    return signal;
}

void HostAudioPath::primeOutputQueue(int latency)
{
    outputQueue.clear();
    int const numChannels = host.getTotalNumOutputChannels();
    if (numChannels >= 1 && outputQueue.getNumOfChannels() != numChannels)
        prepareOutputQueue(numChannels, std::max(outputQueueCapacity, latency + 8192)); // allocates once
    if (latency >= 1 && numChannels >= 1)
        outputQueue.pushSilence(latency);
}

void HostAudioPath::process(juce::AudioBuffer<float>& buffer, bool bypassed)
{
    audioThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    int const n = buffer.getNumSamples();
    if (n == 0)
        return;

    auto in = host.getBusBuffer(buffer, true, 0);

    // Latency bookkeeping: the host hears the processor's output delayed by exactly the reported latency,
    // because the FIFO starts with that many silent frames and the processor never holds back more.
    auto const info = processor.getProcessingInfo();
    int const totalLatency = info.latency + info.extraLatency;
    if (totalLatency != reportedLatency)
    {
        // The host hears of it from the message thread (the framework's report locks and restarts).
        reportedLatency = totalLatency;
        latencyToReport.store(totalLatency);
        auto* const messageManager = juce::MessageManager::getInstanceWithoutCreating();
        if (messageManager == nullptr || messageManager->isThisTheMessageThread())
            flushLatencyReport();
        else if (doorbell != nullptr)
            doorbell->ring();
    }
    if (info.latency != queueLatency)
    {
        // The processor emptied its own pipeline when its latency changed; only the FIFO starts again.
        queueLatency = info.latency;
        primeOutputQueue(queueLatency);
    }

    // A layout the processor was not prepared for (or no input at all) gives silence.
    if (in.getNumChannels() != processor.inputFormat.getNumChannels() || in.getNumChannels() == 0)
    {
        buffer.clear();
        return;
    }

    Signal32 result;
    try
    {
        if (host.getBusCount(true) < 2)
        {
            // The kept input signal: the processor copies what it holds on to, so this reuses its store.
            inputSignal.ensureDimensions(in.getNumChannels(), n);
            for (int c = 0; c < in.getNumChannels(); ++c)
                vo::copy(in.getReadPointer(c), inputSignal.getWriteChannelPtr(c), n);
            result = processor.process(inputSignal, bypassed);
        }
        else
        {
            std::vector<Signal32> inputs;
            inputs.reserve(static_cast<std::size_t>(host.getBusCount(true)));
            for (int b = 0; b < host.getBusCount(true); ++b)
                inputs.push_back(convertBufferToSignal(host.getBusBuffer(buffer, true, b)));
            std::vector<Signal32> outputs;
            processor.process(inputs, outputs, bypassed);
            if (!outputs.empty())
                result = outputs.front();
        }
    }
    catch (std::exception const&)
    {
        failedBlocks.fetch_add(1);
        buffer.clear();
        return;
    }

    // Every output has the output channel count: channels or frames the result lacks (an empty result
    // after a latency switch, say) are silent, so the copy never reads past it.
    int const outChannels = host.getTotalNumOutputChannels();
    auto out = host.getBusBuffer(buffer, false, 0);
    int const resultFrames = result.isEmpty() ? 0 : result.getNumOfSamples();
    int const resultChannels = resultFrames > 0 ? result.getNumOfChannels() : 0;
    if (queueLatency < 1)
    {
        int const frames = std::min(n, resultFrames);
        for (int c = 0; c < out.getNumChannels(); ++c)
        {
            if (c < std::min(resultChannels, outChannels))
            {
                out.copyFrom(c, 0, result.getReadChannelPtr(c), frames);
                if (frames < n)
                    out.clear(c, frames, n - frames);
            }
            else
            {
                out.clear(c, 0, n);
            }
        }
        return;
    }

    // The output bus changed width without a new prepareToPlay: start the FIFO again at the new width,
    // primed as usual, rather than letting the wider result empty it.
    if (outChannels >= 1 && outputQueue.getNumOfChannels() != outChannels)
        primeOutputQueue(queueLatency);
    if (outputQueue.size() + resultFrames > outputQueueCapacity)
    {
        // More than the FIFO was sized for (a host block far beyond the announced one): start again from
        // the primed state rather than let the FIFO grow here; a result that alone overfills it is lost.
        primeOutputQueue(queueLatency);
        if (outputQueue.size() + resultFrames > outputQueueCapacity)
        {
            out.clear();
            return;
        }
    }
    outputQueue.push(result);
    result = Signal32();
    if (outputQueue.size() < n)
    {
        out.clear(); // never a partial block
        return;
    }
    outputQueue.pop(out.getArrayOfWritePointers(), std::min(out.getNumChannels(), outChannels), n);
    for (int c = outChannels; c < out.getNumChannels(); ++c)
        out.clear(c, 0, n);
}

} // namespace duvo
