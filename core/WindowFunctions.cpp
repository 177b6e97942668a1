#include "core/WindowFunctions.h"

#include "core/VectorOps.h"

#include <cmath>
#include <numbers>

namespace duvo::audio
{

namespace
{

// Computes channel 0 in double precision (mirrored, so the window is exactly symmetric) and copies it to
// the other channels.
Signal32 makeHann(int numChannels, int length, bool squareRoot)
{
    Signal32 window(numChannels, length);
    if (numChannels < 1 || length < 1)
        return window;

    float* w = window.getWriteChannelPtr(0);
    for (int i = 0; i < (length + 1) / 2; ++i)
    {
        double value = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / length);
        if (squareRoot)
            value = std::sqrt(value);
        w[i] = static_cast<float>(value);
        w[length - 1 - i] = static_cast<float>(value);
    }
    for (int c = 1; c < numChannels; ++c)
        vo::copy(w, window.getWriteChannelPtr(c), length);
    return window;
}

} // namespace

Signal32 WindowFunctions::generateHanningWindow(int numChannels, int length)
{
    return makeHann(numChannels, length, false);
}

Signal32 WindowFunctions::generateSqrtHanningWindow(int numChannels, int length)
{
    return makeHann(numChannels, length, true);
}

} // namespace duvo::audio
