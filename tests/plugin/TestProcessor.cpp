#include "TestProcessor.h"

#include "core/VectorOps.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace duvo::test
{

using duvo::audio::Signal32;

TestProcessor::TestProcessor(bool allowChannelCountChange) : allowChange(allowChannelCountChange)
{
    gain.initialize("Gain", "dB", -24.0f, 12.0f, 0.0f, 0, 1);
    frequency.initialize("Frequency", "Hz", 20.0f, 20000.0f, 1000.0f, 1, 0);
    mute.initialize("Mute", "", false);
    std::vector<std::string> choices;
    for (int i = 0; i < 15; ++i)
        choices.push_back("Mode " + std::to_string(i));
    mode.initialize("Mode", "", choices, static_cast<Mode>(12));
    addParameter(gainId, &gain);
    addParameter(frequencyId, &frequency);
    addParameter(muteId, &mute);
    addParameter(modeId, &mode);
}

TestProcessor::~TestProcessor() = default;

duvo::audio::ProcessingInfo TestProcessor::getProcessingInfo() const
{
    duvo::audio::ProcessingInfo info;
    info.latency = latency.load();
    info.extraLatency = extraLatency.load();
    return info;
}

void TestProcessor::reset()
{
    pending.clear();
    inWork.clear();
    ++resetCount;
}

Signal32 TestProcessor::process(Signal32 const& input, bool bypassed)
{
    ++processCount;
    lastBypassed = bypassed;
    Failure const f = failure.load();
    if (f == Failure::Throw)
        throw std::runtime_error("test processor failure");
    if (f == Failure::Empty)
        return Signal32{};

    int const n = input.getNumOfSamples();
    int const outChannels =
        outputFormat.getNumChannels() > 0 ? outputFormat.getNumChannels() : input.getNumOfChannels();
    Signal32 processed(outChannels, n, 0.0f);
    for (int c = 0; c < std::min(outChannels, input.getNumOfChannels()); ++c)
        vo::copy(input.getReadChannelPtr(c), processed.getWriteChannelPtr(c), n);

    if (f == Failure::Short)
        return processed.extractSection(0, n / 2);
    if (f == Failure::FewerChannels)
        return processed.extractChannels(0, 1);
    if (f == Failure::Longer)
        return Signal32::concatenate(processed, Signal32(outChannels, 100, 7.0f));

    int const chunk = latency.load() / 2;
    if (chunk < 1)
        return processed;

    pending.add(processed);
    while (pending.getNumOfSamples() >= chunk)
        inWork.push_back(pending.get(chunk));
    Signal32 out;
    while (inWork.size() > 1)
    {
        out = out.isEmpty() ? inWork.front() : Signal32(Signal32::concatenate(out, inWork.front()));
        inWork.pop_front();
    }
    return out;
}

} // namespace duvo::test
