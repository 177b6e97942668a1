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

    // Slot numbers: the parameter of a slot has the id base + slot.
    struct Slot
    {
        static constexpr int lowCutEnable = 0;
        static constexpr int lowCutFrequency = 1;
        static constexpr int lowCutSlope = 2;
        static constexpr int lowShelfEnable = 3;
        static constexpr int lowShelfFrequency = 4;
        static constexpr int lowShelfGain = 5;
        static constexpr int lowShelfSlope = 6;
        static constexpr int peakEnable = 7;
        static constexpr int peakFrequency = 8;
        static constexpr int peakGain = 9;
        static constexpr int peakBandwidth = 10;
        static constexpr int peakSlope = 11;
        static constexpr int highShelfEnable = 12;
        static constexpr int highShelfFrequency = 13;
        static constexpr int highShelfGain = 14;
        static constexpr int highShelfSlope = 15;
        static constexpr int highCutEnable = 16;
        static constexpr int highCutFrequency = 17;
        static constexpr int highCutSlope = 18;
    };

    // Calls fn(slot, parameter) for the 19 slots in slot order, with each parameter's own type.
    template <typename Fn> void forEach(Fn&& fn)
    {
        fn(Slot::lowCutEnable, lowCutEnable);
        fn(Slot::lowCutFrequency, lowCutFrequency);
        fn(Slot::lowCutSlope, lowCutSlope);
        fn(Slot::lowShelfEnable, lowShelfEnable);
        fn(Slot::lowShelfFrequency, lowShelfFrequency);
        fn(Slot::lowShelfGain, lowShelfGain);
        fn(Slot::lowShelfSlope, lowShelfSlope);
        fn(Slot::peakEnable, peakEnable);
        fn(Slot::peakFrequency, peakFrequency);
        fn(Slot::peakGain, peakGain);
        fn(Slot::peakBandwidth, peakBandwidth);
        fn(Slot::peakSlope, peakSlope);
        fn(Slot::highShelfEnable, highShelfEnable);
        fn(Slot::highShelfFrequency, highShelfFrequency);
        fn(Slot::highShelfGain, highShelfGain);
        fn(Slot::highShelfSlope, highShelfSlope);
        fn(Slot::highCutEnable, highCutEnable);
        fn(Slot::highCutFrequency, highCutFrequency);
        fn(Slot::highCutSlope, highCutSlope);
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
