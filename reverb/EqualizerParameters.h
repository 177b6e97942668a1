#pragma once

#include "core/BoolProcessorParameter.h"
#include "core/TypedProcessorParameter.h"

namespace duvo::audio
{

// One five-band equaliser block of 19 parameters (low cut, low shelf, peak, high shelf, high cut), at
// ids base + slot. The engine and the late reverbs hold three of them: the decay equaliser (base 18),
// the output equaliser (37) and the input equaliser (56). In the decay block the three gain slots hold
// reverb times in percent and the slopes are in percent per octave.
//
// Threads: setUp allocates (owner's constructor only); the parameter values are atomics.
class EqualizerParameters
{
public:
    static constexpr int numParameters = 19;
    // The slots: offsets of the parameters from the block's base id.
    static constexpr int lowCutEnableSlot = 0;
    static constexpr int lowCutFrequencySlot = 1;
    static constexpr int lowCutSlopeSlot = 2;
    static constexpr int lowShelfEnableSlot = 3;
    static constexpr int lowShelfFrequencySlot = 4;
    static constexpr int lowShelfGainSlot = 5;
    static constexpr int lowShelfSlopeSlot = 6;
    static constexpr int peakEnableSlot = 7;
    static constexpr int peakFrequencySlot = 8;
    static constexpr int peakGainSlot = 9;
    static constexpr int peakBandwidthSlot = 10;
    static constexpr int peakSlopeSlot = 11;
    static constexpr int highShelfEnableSlot = 12;
    static constexpr int highShelfFrequencySlot = 13;
    static constexpr int highShelfGainSlot = 14;
    static constexpr int highShelfSlopeSlot = 15;
    static constexpr int highCutEnableSlot = 16;
    static constexpr int highCutFrequencySlot = 17;
    static constexpr int highCutSlopeSlot = 18;

    EqualizerParameters() = default;
    EqualizerParameters(EqualizerParameters const&) = delete;
    EqualizerParameters& operator=(EqualizerParameters const&) = delete;

    // Sets every slot up from the engine's table at ids baseId .. baseId + 18.
    void setUp(int baseId);

    // Calls fn(slot, parameter) for the 19 slots in slot order, with each parameter's own type.
    template <typename Fn> void forEach(Fn&& fn)
    {
        fn(lowCutEnableSlot, lowCutEnable);
        fn(lowCutFrequencySlot, lowCutFrequency);
        fn(lowCutSlopeSlot, lowCutSlope);
        fn(lowShelfEnableSlot, lowShelfEnable);
        fn(lowShelfFrequencySlot, lowShelfFrequency);
        fn(lowShelfGainSlot, lowShelfGain);
        fn(lowShelfSlopeSlot, lowShelfSlope);
        fn(peakEnableSlot, peakEnable);
        fn(peakFrequencySlot, peakFrequency);
        fn(peakGainSlot, peakGain);
        fn(peakBandwidthSlot, peakBandwidth);
        fn(peakSlopeSlot, peakSlope);
        fn(highShelfEnableSlot, highShelfEnable);
        fn(highShelfFrequencySlot, highShelfFrequency);
        fn(highShelfGainSlot, highShelfGain);
        fn(highShelfSlopeSlot, highShelfSlope);
        fn(highCutEnableSlot, highCutEnable);
        fn(highCutFrequencySlot, highCutFrequency);
        fn(highCutSlopeSlot, highCutSlope);
    }

    BoolProcessorParameter lowCutEnable;
    TypedProcessorParameter<float, void> lowCutFrequency; // Hz
    TypedProcessorParameter<float, void> lowCutSlope;     // dB (decay: %) per octave
    BoolProcessorParameter lowShelfEnable;
    TypedProcessorParameter<float, void> lowShelfFrequency;
    TypedProcessorParameter<float, void> lowShelfGain; // dB (decay: % of the reverb time)
    TypedProcessorParameter<float, void> lowShelfSlope;
    BoolProcessorParameter peakEnable;
    TypedProcessorParameter<float, void> peakFrequency;
    TypedProcessorParameter<float, void> peakGain;
    TypedProcessorParameter<float, void> peakBandwidth; // octaves
    TypedProcessorParameter<float, void> peakSlope;
    BoolProcessorParameter highShelfEnable;
    TypedProcessorParameter<float, void> highShelfFrequency;
    TypedProcessorParameter<float, void> highShelfGain;
    TypedProcessorParameter<float, void> highShelfSlope;
    BoolProcessorParameter highCutEnable;
    TypedProcessorParameter<float, void> highCutFrequency;
    TypedProcessorParameter<float, void> highCutSlope;
};

} // namespace duvo::audio
