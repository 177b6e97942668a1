#pragma once

#include <vector>

namespace duvo::audio
{

// Numerator and denominator of one recursive filter, plus the biquad designs the engine uses.
//
// b holds b0, b1, ... (feed-forward), a holds a0, a1, ... (feedback); a0 need not be 1, the filter
// normalises. The factories return unnormalised cookbook biquads; their corner frequency is capped
// at 0.45 of the sample rate.
//
// Threads: a plain value type; the factories are reentrant and allocate the two small vectors, the
// design functions reuse them.
class IirCoefficients
{
public:
    std::vector<double> b;
    std::vector<double> a;

    // Low shelf with the linear amplitude `gain` (> 0) at 0 Hz and 1 at half the sample rate.
    static IirCoefficients createLowShelf(double fc, double gain, double fs);
    // High shelf with 1 at 0 Hz and the linear amplitude `gain` (> 0) at half the sample rate.
    static IirCoefficients createHighShelf(double fc, double gain, double fs);
    // Second-order low pass with quality factor q (> 0); q = 1/sqrt(2) is the Butterworth low pass.
    // Note the argument order: frequency, sample rate, quality.
    static IirCoefficients createLowPass(double fc, double fs, double q);

    // The shelves written into `out`: once its vectors hold three values each, nothing is allocated (the
    // audio thread may redesign a shelf this way).
    static void designLowShelf(IirCoefficients& out, double fc, double gain, double fs);
    static void designHighShelf(IirCoefficients& out, double fc, double gain, double fs);
    // The low pass written into `out`, allocation-free in the same way.
    static void designLowPass(IirCoefficients& out, double fc, double fs, double q);
};

} // namespace duvo::audio
