#pragma once

#include "core/Delay.h"
#include "core/Signal.h"

namespace duvo::audio
{

// The "Pre-Delay" of the wet paths: one delay line for the late reverb and one for the early
// reflections, both at the same delay, re-timed with crossfades when it changes.
//
// Threads: prepare on the message thread (allocates); the rest on the processing thread (allocates
// nothing for delays and blocks within what prepare was given).
class PreDelays
{
public:
    // The longest pre-delay the lines are prepared for, in milliseconds.
    static constexpr double longestDelayMs = 500.0;

    // Sizes both lines for the longest pre-delay at `rate` and blocks up to longestBlock.
    void prepare(int numChannels, double rate, int longestBlock);
    // The delay for `ms` milliseconds at `rate` (whole samples, rounded down).
    void setDelay(double ms, double rate);
    // Both lines start again from silence at the next block.
    void restart();
    // Delays both signals (each replaced by its line's output).
    void process(Signal32& late, Signal32& earlyReflections);

    int getDelaySamples() const { return lateLine.delay; }

private:
    Delay<float> lateLine;
    Delay<float> earlyLine;
};

} // namespace duvo::audio
