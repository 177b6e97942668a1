#pragma once

#include <cstdint>

namespace duvo::audio
{

// The speaker a channel feeds. Stored as a 32-bit integer; values outside 0..21 are possible
// (they come from hosts and old data) and describe themselves as Undefined. A plain value: any thread.
enum class SpeakerId : std::int32_t
{
    Undefined = 0,
    Mono = 1,
    Left = 2,
    Right = 3,
    Center = 4,
    LowFrequencyEffects = 5,
    LeftSurround = 6,
    RightSurround = 7,
    LeftOfCenter = 8,
    RightOfCenter = 9,
    Surround = 10,
    SideLeft = 11,
    SideRight = 12,
    TopMiddle = 13,
    TopFrontLeft = 14,
    TopFrontCenter = 15,
    TopFrontRight = 16,
    TopRearLeft = 17,
    TopRearCenter = 18,
    TopRearRight = 19,
    TopSideLeft = 20,
    TopSideRight = 21,
};

} // namespace duvo::audio
