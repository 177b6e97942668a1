#pragma once

#include "core/TypedProcessorParameter.h"

namespace duvo::audio
{

// Pan and divergence of one source (dry, reverb or early reflections) on the three axes, in percent, at
// ids base + axis: pans -100..100 (left/right, back/front, bottom/top), then divergences 0..100.
//
// Threads: setUp allocates (owner's constructor only); the parameter values are atomics.
class PanningParameters
{
public:
    static constexpr int numParameters = 6;
    // Offsets of the parameters from the source's base id.
    static constexpr int panXOffset = 0;
    static constexpr int panYOffset = 1;
    static constexpr int panZOffset = 2;
    static constexpr int divergenceXOffset = 3;
    static constexpr int divergenceYOffset = 4;
    static constexpr int divergenceZOffset = 5;

    PanningParameters() = default;
    PanningParameters(PanningParameters const&) = delete;
    PanningParameters& operator=(PanningParameters const&) = delete;

    // Sets the six parameters up from the engine's table at ids baseId .. baseId + 5.
    void setUp(int baseId);

    // Calls fn(offset, parameter) for the six parameters in id order.
    template <typename Fn> void forEach(Fn&& fn)
    {
        fn(panXOffset, panX);
        fn(panYOffset, panY);
        fn(panZOffset, panZ);
        fn(divergenceXOffset, divergenceX);
        fn(divergenceYOffset, divergenceY);
        fn(divergenceZOffset, divergenceZ);
    }

    TypedProcessorParameter<float, void> panX;
    TypedProcessorParameter<float, void> panY;
    TypedProcessorParameter<float, void> panZ;
    TypedProcessorParameter<float, void> divergenceX;
    TypedProcessorParameter<float, void> divergenceY;
    TypedProcessorParameter<float, void> divergenceZ;
};

} // namespace duvo::audio
