#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace duvo
{

// Small numeric helpers shared by the DSP code, the engine and the editors' displays.
// Everything is static, allocation-free and reentrant: any thread, the audio thread included.
class MathEx
{
public:
    MathEx() = delete;

    // 2 pi, the radians of a full turn.
    static constexpr double twoPi = 2.0 * std::numbers::pi;

    // 20 log10(x) in single precision: 0 gives -infinity, a negative x gives NaN.
    static float toDecibel(float x);
    // 20 log10(x), but never below floor: 0 and negative x (NaN) give floor as well.
    static float toDecibel(float x, float floor);
    // 10^(dB / 20)
    static float fromDecibel(float dB);

    // The power of two closest to n; a tie goes to the smaller power. 0 for n <= 0, 1 for n = 1.
    // Requires n <= 2^30.
    static int findNearestPowerOfTwo(int n);
    // The smallest power of two >= n; 1 for n <= 1. Requires n <= 2^30.
    static int findLargerPowerOfTwo(int n);
    // floor(log2 n) for n >= 1, 0 for n = 0. Requires n >= 0.
    static int log2(int n);

    // Rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
    static std::int64_t roundToInt64(double x);
    // The nearest integer in the current rounding mode: halves to even in the default one (2.5 gives 2).
    // Requires the result to fit in int.
    static int roundToNearestInt(double x) { return static_cast<int>(std::nearbyint(x)); }

    // Amplitude left after `timeSeconds` of a decay that falls by 60 dB in `reverbTimeSeconds`:
    // 1000^(-time / reverbTime).
    static float reverbTimeToGain(float reverbTimeSeconds, float timeSeconds);
};

} // namespace duvo
