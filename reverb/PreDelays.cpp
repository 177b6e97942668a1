#include "reverb/PreDelays.h"

#include <cmath>

namespace duvo::audio
{

void PreDelays::prepare(int numChannels, double rate, int longestBlock)
{
    int const maxDelay = static_cast<int>(std::ceil(rate * longestDelayMs / 1000.0)) + 1;
    lateLine.prepare(numChannels, maxDelay, longestBlock);
    earlyLine.prepare(numChannels, maxDelay, longestBlock);
}

void PreDelays::setDelay(double ms, double rate)
{
    auto const samples = static_cast<int>(rate * ms / 1000.0);
    lateLine.delay = samples;
    earlyLine.delay = samples;
}

void PreDelays::restart()
{
    lateLine.numChannels = 0;
    earlyLine.numChannels = 0;
}

void PreDelays::process(Signal32& late, Signal32& earlyReflections)
{
    late = lateLine.process(late);
    earlyReflections = earlyLine.process(earlyReflections);
}

} // namespace duvo::audio
