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

constexpr int decayEqualizer(int slot)
{
    return ReverbParameterTable::decayEqualizerBase + slot;
}
constexpr int outputEqualizer(int slot)
{
    return ReverbParameterTable::outputEqualizerBase + slot;
}
constexpr int inputEqualizer(int slot)
{
    return ReverbParameterTable::inputEqualizerBase + slot;
}
constexpr int dryPanning(int offset)
{
    return ReverbParameterTable::dryPanningBase + offset;
}
constexpr int reverbPanning(int offset)
{
    return ReverbParameterTable::reverbPanningBase + offset;
}
constexpr int earlyReflectionsPanning(int offset)
{
    return ReverbParameterTable::earlyReflectionsPanningBase + offset;
}

} // namespace duvo::test::ParameterId
