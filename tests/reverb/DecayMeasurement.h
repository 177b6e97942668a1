#pragma once

// Decay measurements for reverb tests: octave-band filtering, the Schroeder energy-decay curve, the
// reverb time fitted to it, and windowed energies for watching a tail grow or hold.
// Header-only and independent of the engine: everything works on plain sample vectors.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace duvo::test
{

// Octave band around centreHz: two cascaded band-pass biquads (0 dB at the centre, Q = sqrt 2, so
// the band edges at centre / sqrt 2 and centre x sqrt 2 lie about 6 dB down). Runs in double precision.
inline std::vector<double> octaveBand(std::vector<float> const& x, double sampleRate, double centreHz)
{
    double const w0 = 2.0 * std::numbers::pi * centreHz / sampleRate;
    double const alpha = std::sin(w0) / (2.0 * std::numbers::sqrt2);
    double const a0 = 1.0 + alpha;
    double const b0 = alpha / a0;
    double const b2 = -alpha / a0;
    double const a1 = -2.0 * std::cos(w0) / a0;
    double const a2 = (1.0 - alpha) / a0;
    std::vector<double> y(x.begin(), x.end());
    for (int pass = 0; pass < 2; ++pass)
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (double& v : y)
        {
            double const in = v;
            double const out = b0 * in + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}

// Schroeder backward integration: remaining energy from each sample to the end, in dB relative to the
// total energy (0 dB at sample 0; -inf where nothing remains).
inline std::vector<double> energyDecayCurveDb(std::vector<double> const& x)
{
    std::vector<double> curve(x.size());
    double remaining = 0.0;
    for (std::size_t i = x.size(); i-- > 0;)
    {
        remaining += x[i] * x[i];
        curve[i] = remaining;
    }
    double const total = curve.empty() ? 0.0 : curve.front();
    for (double& v : curve)
        v = total > 0.0 && v > 0.0 ? 10.0 * std::log10(v / total) : -HUGE_VAL;
    return curve;
}

// Time for a 60 dB fall, from a least-squares line through the curve between its first crossings of
// fromDb and toDb (e.g. -5 and -25 dB: T20). Returns NaN when the curve never reaches toDb.
inline double reverbTimeFromCurve(std::vector<double> const& curveDb, double sampleRate, double fromDb = -5.0,
                                  double toDb = -25.0)
{
    auto const first = std::find_if(curveDb.begin(), curveDb.end(), [&](double v) { return v <= fromDb; });
    auto const last = std::find_if(first, curveDb.end(), [&](double v) { return v <= toDb; });
    if (last == curveDb.end() || last - first < 2)
        return std::nan("");
    double sumT = 0.0, sumD = 0.0, sumTT = 0.0, sumTD = 0.0;
    double count = 0.0;
    for (auto it = first; it != last; ++it)
    {
        double const t = static_cast<double>(it - curveDb.begin()) / sampleRate;
        sumT += t;
        sumD += *it;
        sumTT += t * t;
        sumTD += t * *it;
        count += 1.0;
    }
    double const slope = (count * sumTD - sumT * sumD) / (count * sumTT - sumT * sumT); // dB per second
    return -60.0 / slope;
}

// Reverb time of an impulse response in the octave band around centreHz.
inline double octaveBandReverbTime(std::vector<float> const& impulseResponse, double sampleRate,
                                   double centreHz, double fromDb = -5.0, double toDb = -25.0)
{
    return reverbTimeFromCurve(energyDecayCurveDb(octaveBand(impulseResponse, sampleRate, centreHz)),
                               sampleRate, fromDb, toDb);
}

// Energy of consecutive windows of `window` samples (a shorter last window is dropped), in dB
// (-inf for silence).
inline std::vector<double> windowEnergiesDb(std::vector<float> const& x, int window)
{
    std::vector<double> result;
    for (std::size_t start = 0; start + static_cast<std::size_t>(window) <= x.size();
         start += static_cast<std::size_t>(window))
    {
        double energy = 0.0;
        for (std::size_t i = start; i < start + static_cast<std::size_t>(window); ++i)
            energy += static_cast<double>(x[i]) * x[i];
        result.push_back(energy > 0.0 ? 10.0 * std::log10(energy) : -HUGE_VAL);
    }
    return result;
}

// Energy of all channels in a window of `window` samples sliding by `step`, in dB (-inf for silence):
// value k covers samples [k step, k step + window).
inline std::vector<double> slidingEnergiesDb(std::vector<std::vector<float>> const& channels, int window,
                                             int step)
{
    std::size_t const length = channels.empty() ? 0 : channels.front().size();
    std::vector<double> power(length, 0.0);
    for (auto const& channel : channels)
        for (std::size_t i = 0; i < length && i < channel.size(); ++i)
            power[i] += static_cast<double>(channel[i]) * channel[i];
    std::vector<double> result;
    for (std::size_t start = 0; start + static_cast<std::size_t>(window) <= length;
         start += static_cast<std::size_t>(step))
    {
        double energy = 0.0;
        for (std::size_t i = start; i < start + static_cast<std::size_t>(window); ++i)
            energy += power[i];
        result.push_back(energy > 0.0 ? 10.0 * std::log10(energy) : -HUGE_VAL);
    }
    return result;
}

// The deepest valley of an envelope (dB) between `from` and `to`: how far a value lies below both the
// loudest one before it and the loudest one after it (from `from` on), in dB; 0 for a curve that only
// rises or only falls.
inline double deepestValleyDb(std::vector<double> const& envelope, std::size_t from, std::size_t to)
{
    to = std::min(to, envelope.size());
    double deepest = 0.0;
    if (to <= from + 2)
        return deepest;
    // The loudest value at or after each point.
    std::vector<double> after(to - from, -HUGE_VAL);
    for (std::size_t k = to; k-- > from;)
        after[k - from] = std::max(envelope[k], k + 1 < to ? after[k + 1 - from] : -HUGE_VAL);
    double before = envelope[from];
    for (std::size_t k = from + 1; k + 1 < to; ++k)
    {
        double const floor = std::min(before, after[k + 1 - from]);
        if (std::isfinite(floor))
            deepest = std::max(deepest, floor - std::max(envelope[k], floor - 400.0));
        before = std::max(before, envelope[k]);
    }
    return deepest;
}

} // namespace duvo::test
