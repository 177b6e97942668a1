#pragma once

#include "core/AudioFormat.h"
#include "core/Signal.h"
#include "reverb/ChannelConversion.h"
#include "reverb/GainRamp.h"
#include "reverb/OutputGains.h"
#include "reverb/StereoSpread.h"

namespace duvo::audio
{

// The engine's paths put together in the output layout: the dry path converted from the input layout,
// the stereo spread of the early reflections and the late reverb, and the ramped gains of the dry, reverb
// and early-reflection paths, into work signals reused from block to block.
//
// prepare and setFormats allocate (message thread). The mixing calls allocate nothing for blocks up to
// the prepared length once nobody holds a signal an earlier block returned (a shared store is cloned
// before it is written). One thread at a time: the processing thread, or another one while nothing
// processes.
class OutputMix
{
public:
    // Work signals of `channels` channels for blocks up to longestBlock samples, written once so that
    // their pages are mapped before the first block that uses them.
    void prepare(int channels, int longestBlock);
    // Speaker tables and dry conversion matrices of these formats (their speaker descriptions up to date).
    void setFormats(AudioFormat const& in, AudioFormat const& out) { channelConversion.update(in, out); }

    OutputGains& getGains() { return gains; }
    OutputGains const& getGains() const { return gains; }

    // The early reflections and the late reverb, spread by spreadPercent (100 leaves them) and scaled by
    // their gains, into the wet signal (getWet).
    void mixWet(Signal32 const& earlyReflections, Signal32 const& late, float spreadPercent, GainRamp& ramp);
    Signal32 const& getWet() const { return wetBuffer; }
    // `channels` channels of `wet` plus the input in the output layout scaled by the dry gains.
    Signal32 mixOutput(Signal32 const& wet, Signal32 const& input, int channels, bool legacyDry,
                       GainRamp& ramp);
    // The input in the output layout, unscaled (the input itself when the layouts are equal).
    Signal32 dryOutput(Signal32 const& input, bool legacyDry);
    // Zeros, `channels` x numSamples.
    Signal32 silence(int channels, int numSamples);

    // The input in the output layout as a signal of its own (the input itself when the layouts are equal).
    Signal32 convert(Signal32 const& input, bool legacyDry) const;
    // Narrows the full-range channels toward their mono sum, into a signal of its own.
    Signal32 spread(Signal32 const& signal, float amount);

private:
    ChannelConversion channelConversion;
    StereoSpread stereoSpread;
    OutputGains gains;

    Signal32 spreadEarly;
    Signal32 spreadLate;
    Signal32 dryBuffer;
    Signal32 wetBuffer;
    Signal32 outputBuffer;
    Signal32 silenceBuffer;
};

} // namespace duvo::audio
