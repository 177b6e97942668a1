#pragma once

#include "core/Signal.h"

namespace duvo::audio
{

// Hann windows for weighted overlap-add. Both are sampled at half-sample offsets, so they are symmetric
// (sample i equals sample length - 1 - i) and have no zero end points; the square-root window times itself
// is the Hann window. Each call allocates its result: not for the audio thread. Reentrant.
class WindowFunctions
{
public:
    WindowFunctions() = delete;

    // numChannels x length, every channel 0.5 - 0.5 cos(2 pi (i + 0.5) / length)
    static Signal32 generateHanningWindow(int numChannels, int length);
    // numChannels x length, every channel the square root of the Hann window above
    static Signal32 generateSqrtHanningWindow(int numChannels, int length);
};

} // namespace duvo::audio
