#pragma once

#include "core/BoolProcessorParameter.h"
#include "core/ProcessorParameter.h"
#include "core/TypedProcessorParameter.h"
#include "reverb/EarlyReflectionsType.h"
#include "reverb/EqualizerParameters.h"
#include "reverb/PanningParameters.h"
#include "reverb/ReverbAlgorithm.h"
#include "reverb/ReverbParameterTable.h"

#include <array>
#include <functional>

namespace duvo::audio
{

// The reverb engine's 93 parameter objects, set up from ReverbParameterTable, and their registration
// with the engine's processor table.
//
// The full set (the plug-in's) has every id 0 to 92. The reduced set names id 12 "Stereo Spread", leaves
// the input equaliser (56 to 74) as constructed (empty name, value 0) and unregistered, and sets up the
// pans and divergences (75 to 92) without registering them, so its table ends at id 55.
//
// Threads: construction and registerParameters allocate (owner's constructor); the members' values and
// changed flags are atomics that any thread may read and write.
class ReverberationParameters
{
public:
    explicit ReverberationParameters(bool fullParameterSet);
    ReverberationParameters(ReverberationParameters const&) = delete;
    ReverberationParameters& operator=(ReverberationParameters const&) = delete;

    bool isFullParameterSet() const { return fullParameterSet; }

    // Calls add(id, parameter) for every parameter of the set, in the engine's construction order:
    // 0, 2, 8, 9, 10, 12, 11, 16, 17, 4, 7, 1, 3, 5, 6, 14, 15, 13, then the input equaliser (full set
    // only), the output equaliser, the decay equaliser, then the pans and divergences (full set only).
    // A processor passes its addParameter here from its constructor.
    void registerParameters(std::function<void(int, ProcessorParameter*)> const& add);

    // The member of id, registered or not; std::out_of_range("Parameter index") outside 0..92.
    ProcessorParameter& getParameter(int id);

    // Calls fn(id, parameter) for all 93 members in id order, with each member's own type.
    template <typename Fn> void forEach(Fn&& fn)
    {
        fn(ReverbParameterId::dryLevel, dryLevel);
        fn(ReverbParameterId::dryMute, dryMute);
        fn(ReverbParameterId::reverbLevel, reverbLevel);
        fn(ReverbParameterId::reverbMute, reverbMute);
        fn(ReverbParameterId::earlyReflectionsBoost, erBoost);
        fn(ReverbParameterId::earlyReflectionsMute, erMute);
        fn(ReverbParameterId::algorithm, algorithm);
        fn(ReverbParameterId::earlyReflectionsType, earlyReflectionsType);
        fn(ReverbParameterId::reverbTime, reverbTime);
        fn(ReverbParameterId::freeze, freeze);
        fn(ReverbParameterId::roomSize, roomSize);
        fn(ReverbParameterId::preDelay, preDelay);
        fn(ReverbParameterId::spread, spread);
        fn(ReverbParameterId::dispersion, dispersion);
        fn(ReverbParameterId::swirl, swirl);
        fn(ReverbParameterId::bloom, bloom);
        fn(ReverbParameterId::modulationRate, modulationRate);
        fn(ReverbParameterId::modulationDepth, modulationDepth);
        decayEqualizer.forEach([&fn](int slot, auto& p)
                               { fn(ReverbParameterTable::decayEqualizerBase + slot, p); });
        equalizer.forEach([&fn](int slot, auto& p)
                          { fn(ReverbParameterTable::outputEqualizerBase + slot, p); });
        inputEqualizer.forEach([&fn](int slot, auto& p)
                               { fn(ReverbParameterTable::inputEqualizerBase + slot, p); });
        dryPanning.forEach([&fn](int offset, auto& p)
                           { fn(ReverbParameterTable::dryPanningBase + offset, p); });
        reverbPanning.forEach([&fn](int offset, auto& p)
                              { fn(ReverbParameterTable::reverbPanningBase + offset, p); });
        earlyReflectionsPanning.forEach(
            [&fn](int offset, auto& p)
            { fn(ReverbParameterTable::earlyReflectionsPanningBase + offset, p); });
    }

    TypedProcessorParameter<float, void> dryLevel; // dB
    BoolProcessorParameter dryMute;
    TypedProcessorParameter<float, void> reverbLevel; // dB
    BoolProcessorParameter reverbMute;
    TypedProcessorParameter<float, void> erBoost; // dB
    BoolProcessorParameter erMute;
    TypedProcessorParameter<ReverbAlgorithm, void> algorithm;
    TypedProcessorParameter<EarlyReflectionsType, void> earlyReflectionsType;
    TypedProcessorParameter<float, void> reverbTime; // s
    BoolProcessorParameter freeze;
    TypedProcessorParameter<float, void> roomSize;        // %
    TypedProcessorParameter<float, void> preDelay;        // ms
    TypedProcessorParameter<float, void> spread;          // %
    TypedProcessorParameter<float, void> dispersion;      // %
    TypedProcessorParameter<float, void> swirl;           // %
    TypedProcessorParameter<float, void> bloom;           // %
    TypedProcessorParameter<float, void> modulationRate;  // Hz
    TypedProcessorParameter<float, void> modulationDepth; // percent of the excursion, shown as "Hz"
    EqualizerParameters decayEqualizer;
    EqualizerParameters equalizer;      // output equaliser ("EQ")
    EqualizerParameters inputEqualizer; // "In-EQ"; full set only
    PanningParameters dryPanning;
    PanningParameters reverbPanning;
    PanningParameters earlyReflectionsPanning;

private:
    bool fullParameterSet;
    std::array<ProcessorParameter*, ReverbParameterTable::numParameters> byId{};
};

} // namespace duvo::audio
