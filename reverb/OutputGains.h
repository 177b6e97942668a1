#pragma once

#include "reverb/Panning.h"
#include "reverb/ParameterChanges.h"
#include "reverb/ReverberationParameters.h"

#include <array>
#include <vector>

namespace duvo::audio
{

// The per-speaker gains of the engine's three output paths (dry, late reverb, early reflections): the
// path's level (0 when muted) spread over the speakers by its panning, with the gains of the previous
// block kept beside them so that a change is ramped over one block.
//
// Threads: the processing thread, or the message thread while nothing processes. update allocates
// nothing once the vectors have the output count (Panning writes into them in place).
class OutputGains
{
public:
    enum Path
    {
        dry,
        reverb,
        earlyReflections,
        numPaths
    };

    // Recomputes one path from the parameters (the early reflections are silent while frozen and follow
    // the reverb's level and panning).
    void update(Path path, ReverberationParameters const& parameters, Panning const& panning);
    void updateAll(ReverberationParameters const& parameters, Panning const& panning);
    // Recomputes the paths that the changed parameters touch.
    void updateChanged(ParameterChanges const& changes, ReverberationParameters const& parameters,
                       Panning const& panning);
    // The gains in force become the previous block's: the next block ramps no more.
    void settle();

    std::vector<float> const& current(Path path) const { return gains[path]; }
    std::vector<float> const& previous(Path path) const { return previousGains[path]; }

private:
    std::array<std::vector<float>, numPaths> gains;
    std::array<std::vector<float>, numPaths> previousGains;
};

} // namespace duvo::audio
