#include "reverb/ParameterChanges.h"

#include <algorithm>

namespace duvo::audio
{

namespace
{

namespace Id = ReverbParameterId;
constexpr int numIds = ReverbParameterTable::numParameters;

// Ids whose change shapes the early reflections and so asks for a rebuild.
bool isRebuildId(int id)
{
    switch (id)
    {
    case Id::reverbTime:
    case Id::roomSize:
    case Id::bloom:
    case Id::earlyReflectionsBoost:
    case Id::earlyReflectionsType:
    case Id::algorithm:
        return true;
    default:
        break;
    }
    return (id >= ReverbParameterTable::inputEqualizerBase && id < ReverbParameterTable::panningBase) ||
           (id >= ReverbParameterTable::outputEqualizerBase &&
            id < ReverbParameterTable::inputEqualizerBase) ||
           (id >= ReverbParameterTable::reverbPanningBase && id < numIds);
}

} // namespace

void ParameterChanges::take(std::vector<ProcessorParameter*> const& parameters, int count)
{
    changed.fill(false);
    int const numParameters = std::min({count, numIds, static_cast<int>(parameters.size())});
    for (int id = 0; id < numParameters; ++id)
        if (ProcessorParameter* parameter = parameters[static_cast<std::size_t>(id)])
            changed[static_cast<std::size_t>(id)] =
                parameter->changed.exchange(false, std::memory_order_acq_rel);
}

void ParameterChanges::restore(std::vector<ProcessorParameter*> const& parameters) const
{
    int const numParameters = std::min(numIds, static_cast<int>(parameters.size()));
    for (int id = 0; id < numParameters; ++id)
        if (changed[static_cast<std::size_t>(id)])
            if (ProcessorParameter* parameter = parameters[static_cast<std::size_t>(id)])
                parameter->changed.store(true, std::memory_order_release);
}

bool ParameterChanges::any(int first, int count) const
{
    for (int id = first; id < first + count; ++id)
        if ((*this)[id])
            return true;
    return false;
}

bool ParameterChanges::shapesEarlyReflections() const
{
    for (int id = 0; id < numIds; ++id)
        if ((*this)[id] && isRebuildId(id))
            return true;
    return false;
}

} // namespace duvo::audio
