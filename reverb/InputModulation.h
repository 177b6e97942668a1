#pragma once

#include "core/FractionalDelay.h"
#include "core/Signal.h"
#include "reverb/ReverberationParameters.h"

namespace duvo::audio
{

// The slow random delay swing of the delay network's input, set by "Modulation Rate" and "Modulation
// Depth": every input channel moves alike.
//
// setFormat and prepare allocate (message thread); update and process allocate nothing for blocks up to
// the prepared length, whatever the two parameters do. One thread at a time.
class InputModulation
{
public:
    // The delay swing in seconds for a "Modulation Rate" in Hz and a "Modulation Depth" in percent: 3 ms
    // at 1 Hz and 100 %, shorter as the rate rises.
    static float depthSeconds(float rate, float depthPercent);

    void setFormat(int numChannels, double sampleRate) { delay.setFormat(numChannels, sampleRate); }
    // Room for blocks up to maxBlockSize samples and for the deepest modulation the parameters allow.
    void prepare(int maxBlockSize, ReverberationParameters const& parameters);
    // Follows the parameters' rate and depth.
    void update(ReverberationParameters const& parameters);
    // The next block starts from silence.
    void reset() { delay.reset(); }
    // The input delayed by the swing.
    Signal32 process(Signal32 const& input) { return delay.process(input); }

private:
    FractionalDelay delay;
};

} // namespace duvo::audio
