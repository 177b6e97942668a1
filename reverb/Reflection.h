#pragma once

#include <cstdint>

namespace duvo::audio
{

// One reflection of an early-reflection pattern.
struct Reflection
{
    float time;              // arrival time in ms before room scaling
    float level;             // dB
    float lateral;           // -1..1: 1 favours outputs close to the input speaker, -1 those far from it
    float length;            // burst length in burst units (3 ms times the room factor)
    std::int32_t hannWindow; // 0: exponential attack and decay; 1: Hann-shaped burst
};

// The 15 reflection patterns, one per EarlyReflectionsType value. Constant data: any thread.
extern Reflection const roomReflections1[10];
extern Reflection const frontHallReflections[10];
extern Reflection const centerHallReflections[10];
extern Reflection const rearHallReflections[12];
extern Reflection const chamberReflections[10];
extern Reflection const monoPlateReflections[11];
extern Reflection const stereoPlateReflections[11];
extern Reflection const outdoorReflections[8];
extern Reflection const digitalReflections1[12];
extern Reflection const digitalReflections2[20];
extern Reflection const tiledReflections1[12];
extern Reflection const wideReflections1[6];
extern Reflection const wideReflections2[6];
extern Reflection const wideReflections3[8];
extern Reflection const reverseReflections[10];

inline constexpr int numOfReflectionTables = 15;

// The patterns and their row counts, indexed by EarlyReflectionsType.
extern Reflection const* const reflectionTables[numOfReflectionTables];
extern std::int64_t const numOfReflections[numOfReflectionTables];

} // namespace duvo::audio
