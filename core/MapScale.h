#pragma once

#include "core/Signal.h"

#include <functional>
#include <vector>

namespace duvo
{

// Resamples signals along their sample axis through a table built once from a mapping function:
// every output point is a linear interpolation between two neighbouring input points, or the average of
// an input range when the output is coarser than the input there. Used to move spectra between linear
// frequency bins and a warped (logarithmic) grid.
//
// Threads: createInterpolationMap allocates (set-up thread only); apply(in, out) neither allocates nor
// locks and may run on the audio thread while nobody rebuilds the table; apply(in) allocates its result.
class MapScale
{
public:
    struct LinearMapEntry
    {
        int start = 0;              // first input index used
        int end = 0;                // one past the last input index covered
        std::vector<float> weights; // one weight per input index from start on; none gives 0
    };

    MapScale() = default;
    virtual ~MapScale() = default;

    // mapping takes a position in [0, 1] of the output axis to a position in [0, 1] of the input axis;
    // it is evaluated at i / outputSize and (i + 1) / outputSize for every output point i.
    void createInterpolationMap(int inputSize, int outputSize, std::function<double(double)> mapping);

    // in's channels x one sample per entry; an input without storage or samples gives an empty signal.
    audio::Signal32 apply(audio::Signal32 const& in) const;
    // Writes the first getNumOfEntries() samples of each of in's channels into out (sized by the caller).
    void apply(audio::Signal32 const& in, audio::Signal32& out) const;

    int getNumOfEntries() const { return static_cast<int>(entries.size()); }
    std::vector<LinearMapEntry> const& getEntries() const { return entries; }

private:
    std::vector<LinearMapEntry> entries;
};

} // namespace duvo
