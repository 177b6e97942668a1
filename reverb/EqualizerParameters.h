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

    EqualizerParameters() = default;
    EqualizerParameters(EqualizerParameters const&) = delete;
    EqualizerParameters& operator=(EqualizerParameters const&) = delete;

    // Sets every slot up from the engine's table at ids baseId .. baseId + 18.
    void setUp(int baseId);

    // Calls fn(slot, parameter) for the 19 slots in slot order, with each parameter's own type.
    template <typename Fn> void forEach(Fn&& fn)
    {
        fn(0, lowCutEnable);
        fn(1, lowCutFrequency);
        fn(2, lowCutSlope);
        fn(3, lowShelfEnable);
        fn(4, lowShelfFrequency);
        fn(5, lowShelfGain);
        fn(6, lowShelfSlope);
        fn(7, peakEnable);
        fn(8, peakFrequency);
        fn(9, peakGain);
        fn(10, peakBandwidth);
        fn(11, peakSlope);
        fn(12, highShelfEnable);
        fn(13, highShelfFrequency);
        fn(14, highShelfGain);
        fn(15, highShelfSlope);
        fn(16, highCutEnable);
        fn(17, highCutFrequency);
        fn(18, highCutSlope);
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
