#pragma once

#include <cstdint>

namespace duvo::audio
{

// The reflection pattern chosen by the "EarlyReflectionsType" parameter, in choice order.
enum class EarlyReflectionsType : std::int32_t
{
    Room = 0,
    HallNear = 1,
    HallMiddle = 2,
    HallFar = 3,
    Chamber = 4,
    MonoPlate = 5,
    StereoPlate = 6,
    Outdoor = 7,
    DigitalShort = 8,
    DigitalLong = 9,
    Tiled = 10,
    WideShort = 11,
    WideMedium = 12,
    WideLong = 13,
    Reverse = 14,
};

} // namespace duvo::audio
