#pragma once

#include "core/BaseAudioProcessor.h"
#include "core/BoolProcessorParameter.h"
#include "core/TypedProcessorParameter.h"
#include "reverb/EarlyReflectionsType.h"
#include "reverb/ReverbAlgorithm.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace duvo::audio
{

// The ids of the main parameters (the table's rows 0-17). The equaliser and panning groups start at
// ReverbParameterTable's group bases, their slots in the order of EqualizerParameters::forEach and
// PanningParameters::forEach.
namespace ReverbParameterId
{
inline constexpr int dryLevel = 0;
inline constexpr int dryMute = 1;
inline constexpr int reverbLevel = 2;
inline constexpr int reverbMute = 3;
inline constexpr int earlyReflectionsBoost = 4;
inline constexpr int earlyReflectionsMute = 5;
inline constexpr int algorithm = 6;
inline constexpr int earlyReflectionsType = 7;
inline constexpr int reverbTime = 8;
inline constexpr int freeze = 9;
inline constexpr int roomSize = 10;
inline constexpr int preDelay = 11;
inline constexpr int spread = 12;
inline constexpr int dispersion = 13;
inline constexpr int swirl = 14;
inline constexpr int bloom = 15;
inline constexpr int modulationRate = 16;
inline constexpr int modulationDepth = 17;
} // namespace ReverbParameterId

// What kind of parameter object a row of the table describes.
enum class ReverbParameterKind : std::uint8_t
{
    Float,                // TypedProcessorParameter<float, void>
    Bool,                 // BoolProcessorParameter ("Off"/"On", translated)
    Algorithm,            // TypedProcessorParameter<ReverbAlgorithm, void>
    EarlyReflectionsType, // TypedProcessorParameter<EarlyReflectionsType, void>
};

// One row of the engine's parameter table. Choice texts stay in English; booleans carry no texts here
// (theirs are the translated "Off" and "On").
struct ReverbParameterDeclaration
{
    int id;
    std::string_view name;
    ReverbParameterKind kind;
    std::string_view unit;
    float minValue;
    float maxValue;
    float defaultValue;
    std::int32_t decimals;
    std::uint32_t scale; // 0 linear, 1 logarithmic
    std::span<std::string_view const> choices;
};

// The 93 parameters of the reverb engine, ids 0 to 92, and the set-up of parameter objects from them.
// Every object that keeps parameters under these ids (the engine, the late reverbs, the early
// reflections) sets them up here, so ranges, defaults, decimals and scales cannot drift apart; only the
// name may be overridden.
//
// Threads: the table is constant data, readable from any thread. setUp allocates (names, formatters):
// only from the owner's constructor.
class ReverbParameterTable
{
public:
    static constexpr int numParameters = 93;

    // First ids of the groups.
    static constexpr int decayEqualizerBase = 18;
    static constexpr int outputEqualizerBase = 37;
    static constexpr int inputEqualizerBase = 56;
    static constexpr int panningBase = 75;
    static constexpr int dryPanningBase = 75;
    static constexpr int reverbPanningBase = 81;
    static constexpr int earlyReflectionsPanningBase = 87;

    // All rows, index = id.
    static std::span<ReverbParameterDeclaration const> getDeclarations();
    // The row of id; throws std::out_of_range("Parameter index") outside 0..92.
    static ReverbParameterDeclaration const& getDeclaration(int id);

    // Set up p as the parameter id: name (the table's unless one is given), unit, range, default (also
    // the current value), decimals, scale and texts. A row whose kind does not fit the object's type
    // throws std::logic_error.
    static void setUp(TypedProcessorParameter<float, void>& p, int id, std::string_view name = {});
    static void setUp(BoolProcessorParameter& p, int id, std::string_view name = {});
    static void setUp(TypedProcessorParameter<ReverbAlgorithm, void>& p, int id, std::string_view name = {});
    static void setUp(TypedProcessorParameter<EarlyReflectionsType, void>& p, int id,
                      std::string_view name = {});

    // Every value of `from` under an id that `to` also has, as it stands now, set on `to` with `from` as
    // the sender and no notification: the engine handing its values to the objects that keep parameters
    // under its ids. Allocates nothing.
    static void forwardValues(BaseAudioProcessor& from, BaseAudioProcessor& to);
};

// The current value of a float parameter, read with acquire order so that it is seen after whatever its
// writer stored before it. One atomic load: any thread, the audio thread included.
inline float currentValue(TypedProcessorParameter<float, void> const& p)
{
    return p.value.load(std::memory_order_acquire);
}

} // namespace duvo::audio
