#include "core/IirCoefficients.h"

#include "core/MathEx.h"

#include <algorithm>
#include <cmath>

namespace duvo::audio
{

namespace
{

constexpr double sqrtTwo = 1.4142135623730951;
// Corners closer to Nyquist than this warp too strongly; they are held here.
constexpr double maxRelativeFrequency = 0.45;

struct Angle
{
    double c;
    double s;
};

Angle cornerAngle(double fc, double fs)
{
    double const w = MathEx::twoPi * std::min(fc / fs, maxRelativeFrequency);
    return {std::cos(w), std::sin(w)};
}

// The cookbook shelf of slope 1 with the linear amplitude `gain` at one end. mirror 1 gives the low shelf;
// -1 the high shelf, which is the low shelf mirrored about a quarter of the sample rate (z -> -z: the
// cosine and the middle coefficients change sign, exactly).
void designShelf(IirCoefficients& out, double fc, double gain, double fs, double mirror)
{
    auto const [cosine, s] = cornerAngle(fc, fs);
    double const c = mirror * cosine;
    double const A = std::sqrt(gain);
    double const alpha = s * sqrtTwo / 2.0; // shelf slope 1
    double const beta = 2.0 * std::sqrt(A) * alpha;
    out.b.assign({A * ((A + 1.0) - (A - 1.0) * c + beta), mirror * 2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                  A * ((A + 1.0) - (A - 1.0) * c - beta)});
    out.a.assign({(A + 1.0) + (A - 1.0) * c + beta, -mirror * 2.0 * ((A - 1.0) + (A + 1.0) * c),
                  (A + 1.0) + (A - 1.0) * c - beta});
}

} // namespace

IirCoefficients IirCoefficients::createLowShelf(double fc, double gain, double fs)
{
    IirCoefficients result;
    designLowShelf(result, fc, gain, fs);
    return result;
}

void IirCoefficients::designLowShelf(IirCoefficients& out, double fc, double gain, double fs)
{
    designShelf(out, fc, gain, fs, 1.0);
}

IirCoefficients IirCoefficients::createHighShelf(double fc, double gain, double fs)
{
    IirCoefficients result;
    designHighShelf(result, fc, gain, fs);
    return result;
}

void IirCoefficients::designHighShelf(IirCoefficients& out, double fc, double gain, double fs)
{
    designShelf(out, fc, gain, fs, -1.0);
}

IirCoefficients IirCoefficients::createLowPass(double fc, double fs, double q)
{
    IirCoefficients result;
    designLowPass(result, fc, fs, q);
    return result;
}

void IirCoefficients::designLowPass(IirCoefficients& out, double fc, double fs, double q)
{
    auto const [c, s] = cornerAngle(fc, fs);
    double const alpha = s / (2.0 * q);
    out.b.assign({(1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0});
    out.a.assign({1.0 + alpha, -2.0 * c, 1.0 - alpha});
}

} // namespace duvo::audio
