#pragma once

#include "core/ProcessorParameter.h"
#include "reverb/ReverbParameterTable.h"

#include <array>
#include <cstddef>
#include <vector>

namespace duvo::audio
{

// Which of the engine's parameters changed since the last state update: the change flags, read and
// cleared in one step each, so that a change stored after the snapshot raises its flag again and is
// applied by the next update. Ids beyond the registered parameters (the reduced table) read as unchanged.
//
// Threads: take on the processing thread (allocates nothing); the snapshot is its own.
class ParameterChanges
{
public:
    // Takes and clears the flags of parameters[0 .. count) (null entries count as unchanged).
    void take(std::vector<ProcessorParameter*> const& parameters, int count);

    // Raises the taken flags again (for a later update).
    void restore(std::vector<ProcessorParameter*> const& parameters) const;

    bool operator[](int id) const { return changed[static_cast<std::size_t>(id)]; }
    // Any of the ids [first, first + count).
    bool any(int first, int count) const;
    // A change that shapes the early reflections, so that they must be built again.
    bool shapesEarlyReflections() const;

private:
    std::array<bool, ReverbParameterTable::numParameters> changed{};
};

} // namespace duvo::audio
