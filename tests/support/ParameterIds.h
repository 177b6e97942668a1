#pragma once

// The product's parameter ids for tests: the main controls by name (ReverbParameterId), the equaliser
// blocks and panning sources as base + slot.
#include "reverb/EqualizerParameters.h"
#include "reverb/PanningParameters.h"
#include "reverb/ReverbParameterTable.h"

namespace duvo::test::ParameterId
{

using namespace duvo::audio::ReverbParameterId;
using Eq = duvo::audio::EqualizerParameters;
using Pan = duvo::audio::PanningParameters;
using duvo::audio::ReverbParameterTable;

// A block of ids: block(slot) is the id of a slot of the block.
struct IdBlock
{
    int base;
    constexpr int operator()(int slot) const { return base + slot; }
};

inline constexpr IdBlock decayEqualizer{ReverbParameterTable::decayEqualizerBase};
inline constexpr IdBlock outputEqualizer{ReverbParameterTable::outputEqualizerBase};
inline constexpr IdBlock inputEqualizer{ReverbParameterTable::inputEqualizerBase};
inline constexpr IdBlock dryPanning{ReverbParameterTable::dryPanningBase};
inline constexpr IdBlock reverbPanning{ReverbParameterTable::reverbPanningBase};
inline constexpr IdBlock earlyReflectionsPanning{ReverbParameterTable::earlyReflectionsPanningBase};

} // namespace duvo::test::ParameterId
