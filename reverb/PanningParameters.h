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

    PanningParameters() = default;
    PanningParameters(PanningParameters const&) = delete;
    PanningParameters& operator=(PanningParameters const&) = delete;

    // Sets the six parameters up from the engine's table at ids baseId .. baseId + 5.
    void setUp(int baseId);

    // Slot numbers: the parameter of a slot has the id base + slot.
    struct Slot
    {
        static constexpr int panX = 0;
        static constexpr int panY = 1;
        static constexpr int panZ = 2;
        static constexpr int divergenceX = 3;
        static constexpr int divergenceY = 4;
        static constexpr int divergenceZ = 5;
    };

    // Calls fn(offset, parameter) for the six parameters in id order.
    template <typename Fn> void forEach(Fn&& fn)
    {
        fn(Slot::panX, panX);
        fn(Slot::panY, panY);
        fn(Slot::panZ, panZ);
        fn(Slot::divergenceX, divergenceX);
        fn(Slot::divergenceY, divergenceY);
        fn(Slot::divergenceZ, divergenceZ);
    }

    TypedProcessorParameter<float, void> panX;
    TypedProcessorParameter<float, void> panY;
    TypedProcessorParameter<float, void> panZ;
    TypedProcessorParameter<float, void> divergenceX;
    TypedProcessorParameter<float, void> divergenceY;
    TypedProcessorParameter<float, void> divergenceZ;
};

} // namespace duvo::audio
