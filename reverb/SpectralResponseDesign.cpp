/*
 * Designs the spectral reverb's per-band responses from the speaker layouts and the parameter
 * values. setFormat records which input and output channels are LFE and where each speaker sits.
 * onsetResponses then uses those positions to shape, for every output, a decaying noise response
 * per input that starts after a room-scaled delay. The static helpers build the log-frequency
 * interpolation maps, the synthesis window, the per-hop band factors of the feedback from the
 * equalizer, the swirl kernels and the cap on envelope lift when the band factors change.
 * setFormat must run before onsetResponses, which takes its channel counts from the vectors
 * setFormat fills.
 */
#include "reverb/SpectralResponseDesign.h"

#include "core/Butterworth.h"
#include "core/LogarithmicValueMapping.h"
#include "core/MathEx.h"
#include "core/VectorOps.h"
#include "core/WindowFunctions.h"
#include "reverb/BaseLateReverb.h"
#include "reverb/ReverbParameterTable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace duvo::audio
{

namespace
{

// A channel counts as LFE only when it has a speaker description that is not full range; a channel
// without a description is treated as full range.
bool isLfe(AudioFormat const& format, int channel)
{
    auto const& d = format.speakerDescriptions[static_cast<std::size_t>(channel)];
    return d && !d->isFullRange();
}

// How far the envelope of a band settles above a steady input when every hop multiplies it by the band
// factor f and a falling envelope relaxes with gain g: f (1 - g) / (1 - f g) for f > 1, else 1 (it then
// settles at or below the input).
float steadyLift(float f, float g)
{
    // With f = 1.2 and g = 0.5 the loop gain is 0.6 and the lift 1.2 × 0.5 / 0.4 = 1.5. A loop
    // gain of 1 or more never settles, so the largest float stands for an unbounded lift; because
    // the comparisons are negated, a NaN factor gives 1 and a NaN gain gives the largest float.
    float const loop = f * g;
    if (!(f > 1.0f))
        return 1.0f;
    if (!(loop < 1.0f))
        return std::numeric_limits<float>::max();
    return f * (1.0f - g) / (1.0f - loop);
}

} // namespace

void SpectralResponseDesign::setFormat(AudioFormat const& input, AudioFormat const& output)
{
    // Channels without a speaker description keep position (0, 0, 0) and x 0 and count as full
    // range; the vectors are sized by the channel counts, which onsetResponses later reads back as
    // inCh and outCh.
    int const inCh = input.getNumChannels();
    int const outCh = output.getNumChannels();
    inputIsLfe.assign(static_cast<std::size_t>(inCh), 0);
    inputPositions.assign(static_cast<std::size_t>(inCh), {0.0f, 0.0f, 0.0f});
    for (int c = 0; c < inCh; ++c)
    {
        inputIsLfe[static_cast<std::size_t>(c)] = isLfe(input, c);
        if (auto const& d = input.speakerDescriptions[static_cast<std::size_t>(c)])
            inputPositions[static_cast<std::size_t>(c)] = {d->x, d->y, d->z};
    }
    outputIsLfe.assign(static_cast<std::size_t>(outCh), 0);
    outputX.assign(static_cast<std::size_t>(outCh), 0.0f);
    outputPositions.assign(static_cast<std::size_t>(outCh), {0.0f, 0.0f, 0.0f});
    for (int c = 0; c < outCh; ++c)
    {
        outputIsLfe[static_cast<std::size_t>(c)] = isLfe(output, c);
        if (auto const& d = output.speakerDescriptions[static_cast<std::size_t>(c)])
        {
            // outputX keeps only the x coordinate of each output, beside the full position.
            outputX[static_cast<std::size_t>(c)] = d->x;
            outputPositions[static_cast<std::size_t>(c)] = {d->x, d->y, d->z};
        }
    }
}

void SpectralResponseDesign::createLogMaps(double fs, int bins, int cells, duvo::MapScale& linearToLogMap,
                                           duvo::MapScale& logToLinearMap)
{
    // Both lambdas work on [1, nyq] Hz, so position 0 stands for 1 Hz and position 1 for Nyquist,
    // and they share one mapping object; the two maps are built with the bin and cell counts
    // swapped, one for each direction.
    double const nyq = fs / 2.0;
    auto const mapping = std::make_shared<LogarithmicValueMapping>();
    double const logNyq = std::log10(nyq);
    auto toLinear = [mapping, logNyq, nyq](double x)
    {
        double const y = x * logNyq;                      // [0, 1] -> [0, log10(nyq)]
        return (mapping->inverse(y) - 1.0) / (nyq - 1.0); // [1, nyq] -> [0, 1]
    };
    auto toLog = [mapping, logNyq, nyq](double x)
    {
        double const v = 1.0 + x * (nyq - 1.0); // [0, 1] -> [1, nyq]
        return mapping->forward(v) / logNyq;    // [0, log10(nyq)] -> [0, 1]
    };
    linearToLogMap.createInterpolationMap(bins, cells, toLinear);
    logToLinearMap.createInterpolationMap(cells, bins, toLog);
}

Signal32 SpectralResponseDesign::synthesisWindow(int frameSize, int n, int channels)
{
    // Only the first frameSize / 2 samples are set: the square-root Hann of length n divided by a
    // Hann of length half, scaled by 1 / frameSize; the second half stays zero. vo::div reads half
    // samples of the square-root Hann, so n is expected to be at least frameSize / 2. The mono
    // result is then copied to every channel.
    int const half = frameSize / 2;
    Signal32 const h = WindowFunctions::generateHanningWindow(1, half);
    Signal32 const s = WindowFunctions::generateSqrtHanningWindow(1, n);
    Signal32 w(1, frameSize, 0.0f);
    float* out = w.getWriteChannelPtr(0);
    vo::div(s.getReadChannelPtr(0), h.getReadChannelPtr(0), out, half);
    vo::smul(out, 1.0f / static_cast<float>(frameSize), out, half);
    return w.createMultichannelSignal(channels);
}

Signal32 SpectralResponseDesign::feedbackMagnitudes(std::vector<float> const& frequencies,
                                                    float reverbTimeSeconds, EqualizerParameters const& d,
                                                    float hopSeconds)
{
    int const n = static_cast<int>(frequencies.size());
    // Each frequency starts at the broadband reverb time and every enabled filter's response
    // multiplies it, so the equalizer shapes the reverb time per band, not the level; with no
    // frequencies the filled one-channel, zero-length signal is returned as is.
    Signal32 rt(1, n, reverbTimeSeconds);
    if (n == 0)
        return rt;
    float* r = rt.getWriteChannelPtr(0);
    auto apply = [r, n](Signal32 const& band) { vo::mul(r, band.getReadChannelPtr(0), r, n); };
    // Slopes in % per octave become Butterworth orders (50 % per octave is first order); times in % of
    // the reverb time become gains.
    auto order = [](float slope) { return MathEx::toDecibel(1.0f - slope / 100.0f) / -6.0f; };
    auto gain = [](float time) { return MathEx::toDecibel(time / 100.0f); };
    // The enable flags are atomics and are read with acquire.
    auto isOn = [](BoolProcessorParameter const& p) { return p.value.load(std::memory_order_acquire); };

    if (isOn(d.lowCutEnable))
        apply(Butterworth::evaluateHighPassFilter(frequencies, currentValue(d.lowCutFrequency),
                                                  order(currentValue(d.lowCutSlope)), 0.0f));
    if (isOn(d.lowShelfEnable))
        apply(Butterworth::evaluateLowShelfFilter(frequencies, gain(currentValue(d.lowShelfGain)),
                                                  currentValue(d.lowShelfFrequency),
                                                  order(currentValue(d.lowShelfSlope)), 0.0f));
    if (isOn(d.peakEnable))
        apply(Butterworth::evaluatePeakFilter(frequencies, gain(currentValue(d.peakGain)),
                                              currentValue(d.peakFrequency), currentValue(d.peakBandwidth),
                                              order(currentValue(d.peakSlope))));
    if (isOn(d.highShelfEnable))
        apply(Butterworth::evaluateHighShelfFilter(frequencies, gain(currentValue(d.highShelfGain)),
                                                   currentValue(d.highShelfFrequency),
                                                   order(currentValue(d.highShelfSlope)), 0.0f));
    if (isOn(d.highCutEnable))
        apply(Butterworth::evaluateLowPassFilter(frequencies, currentValue(d.highCutFrequency),
                                                 order(currentValue(d.highCutSlope)), 0.0f));

    // Per-hop decay of every band relative to the broadband decay.
    float const t = hopSeconds;
    // Dividing by the broadband per-hop gain turns each band's per-hop gain into a factor relative
    // to the broadband decay: a band whose time the filters leave unchanged gets exactly 1.
    float const inverseBroadband = 1.0f / MathEx::reverbTimeToGain(reverbTimeSeconds, t);
    for (int k = 0; k < n; ++k)
        r[k] = inverseBroadband * MathEx::reverbTimeToGain(r[k], t);
    return rt;
}

std::pair<Signal32, Signal32> SpectralResponseDesign::swirlKernels(float s)
{
    if (s > 0.0f)
    {
        // Positive amounts give a smoothing kernel: s = 100 gives x = 1, w = 8 and halfLength 8,
        // so 17 raised-cosine taps run from 1 in the middle down to 0 at the ends, normalised to
        // sum 1, and the second kernel is the single-tap identity. s = 10 gives w = 1.07 and so a
        // three-tap kernel.
        double const x = static_cast<double>(s) / 100.0;
        float const w = static_cast<float>(7.0 * x * x + 1.0);
        int const halfLength = static_cast<int>(w);
        Signal32 kernel(1, 2 * halfLength + 1);
        float* k = kernel.getWriteChannelPtr(0);
        k[halfLength] = 1.0f;
        for (int j = 1; j <= halfLength; ++j)
        {
            float const tap =
                0.5f + 0.5f * static_cast<float>(std::cos(static_cast<double>(j) * std::numbers::pi / w));
            k[halfLength - j] = tap;
            k[halfLength + j] = tap;
        }
        vo::smul(k, 1.0f / vo::sum(k, 2 * halfLength + 1), k, 2 * halfLength + 1);
        return {kernel, Signal32(1, 1, 1.0f)};
    }
    // Zero or negative amounts give the three taps {s/100, 1 - s/50, s/100}, which always sum to
    // 1: s = 0 gives the identity {0, 1, 0}, and s = -50 gives {-0.5, 2, -0.5}, a sharpening
    // kernel; the first kernel is then the identity.
    Signal32 kernel(1, 3);
    float* k = kernel.getWriteChannelPtr(0);
    k[0] = s / 100.0f;
    k[1] = 1.0f - s / 50.0f;
    k[2] = s / 100.0f;
    return {Signal32(1, 1, 1.0f), kernel};
}

void SpectralResponseDesign::limitEnvelopeLift(Signal32& env, Signal32 const& previous,
                                               Signal32 const& current, float oldGain, float newGain)
{
    int const n = env.getNumOfSamples();
    // A multichannel envelope or mismatched lengths leave the envelope unchanged.
    if (env.getNumOfChannels() != 1 || previous.getNumOfSamples() != n || current.getNumOfSamples() != n)
        return;
    float const* oldF = previous.getReadChannelPtr(0);
    float const* newF = current.getReadChannelPtr(0);
    float* e = env.getWriteChannelPtr(0);
    for (int k = 0; k < n; ++k)
    {
        float const before = steadyLift(oldF[k], oldGain);
        float const after = steadyLift(newF[k], newGain);
        // The envelope is only ever lowered: when the new factors settle lower than the old, it is
        // scaled by their ratio, so a lift falling from 1.5 to 1 multiplies it by 2/3; a band
        // whose lift rises keeps its value.
        if (after < before)
            e[k] *= after / before;
    }
}

std::vector<Signal32> SpectralResponseDesign::onsetResponses(std::vector<Signal32> const& noise,
                                                             OnsetSettings const& s) const
{
    int const inCh = static_cast<int>(inputIsLfe.size());
    int const outCh = static_cast<int>(outputIsLfe.size());
    std::vector<Signal32> result;
    // With no noise there is nothing to shape and the result is empty; otherwise the first noise
    // signal's length sets the length of every response.
    if (noise.empty())
        return result;

    double const fs = s.sampleRate;
    int const hopSize = s.hopSize;
    int const frameSize = s.frameSize;
    int const length = noise.front().getNumOfSamples();
    float const t = static_cast<float>(static_cast<double>(hopSize) / fs);
    // A bloom of 50 % in a 100 % room gives 0.8 × 0.5 × 1 = 0.4 s, whose per-hop gain gb sets the
    // start level through 1 - gb.
    float const bloomTime = ((s.bloomPercent / 100.0f) * 0.8f) * (s.roomSizePercent / 100.0f);
    float const gb = MathEx::reverbTimeToGain(bloomTime, t);
    int const end = std::min(s.minimumLength, length); // the noise is meant to reach the minimum at least
    std::vector<float> const& gains = s.channelGains;
    float const r = BaseLateReverb::roomFactor(s.roomSizePercent);
    // g1 is the broadband decay per sample, applied once per sample from the onset on.
    float const g1 = MathEx::reverbTimeToGain(s.reverbTimeSeconds, static_cast<float>(1.0 / fs));
    // fadeIn is r × hopSize / 5 rounded, so 1024 samples at r = 5 and a hop of 1024; when it
    // rounds to 0 the fade-in is skipped.
    int const fadeIn = MathEx::roundToNearestInt(static_cast<double>(r * static_cast<float>(hopSize) / 5.0f));

    result.reserve(noise.size());
    for (int o = 0; o < static_cast<int>(noise.size()); ++o)
    {
        Signal32& out = result.emplace_back(inCh, length, 0.0f);
        Signal32 const& source = noise[static_cast<std::size_t>(o)];
        // Outputs past the layout, LFE outputs and noise shorter than the response keep an
        // all-zero response, so the result stays indexed like the noise; an output without a
        // channel gain gets gain 0.
        if (o >= outCh || outputIsLfe[static_cast<std::size_t>(o)] || source.getNumOfSamples() < length)
            continue;
        float const channelGain =
            o < static_cast<int>(gains.size()) ? gains[static_cast<std::size_t>(o)] : 0.0f;
        auto const& po = outputPositions[static_cast<std::size_t>(o)];
        // Only inputs present in both the layout and the noise signal are shaped; LFE inputs stay
        // silent.
        for (int i = 0; i < std::min(inCh, source.getNumOfChannels()); ++i)
        {
            if (inputIsLfe[static_cast<std::size_t>(i)])
                continue;
            auto const& pi = inputPositions[static_cast<std::size_t>(i)];
            float const dx = po[0] - pi[0];
            float const dy = po[1] - pi[1];
            float const dz = po[2] - pi[2];
            // For the onset below, a frame of 4096, fs = 48000 and a distance of 2 give 819.2 +
            // 1440 = 2259.2 samples before the room scaling by r / 5.
            float const dist = std::sqrt(dx * dx + dy * dy + dz * dz);
            // The late path's onset: part of the first frame, plus the travel between the speakers, both
            // scaled with the room.
            int const onset = MathEx::roundToNearestInt(
                (0.2 * frameSize + fs * static_cast<double>(0.015f * dist)) * static_cast<double>(r / 5.0f));
            // The fade-out below covers samples hopSize + frameSize / 2 up to hopSize + frameSize
            // and stops at end; the fade-in then rises from 0 at the onset to just under 1 after
            // fadeIn samples.
            float* row = out.getWriteChannelPtr(i);
            float const* in = source.getReadChannelPtr(i);

            // The start amplitude falls as the frame size and the number of inputs grow; it then
            // decays by g1 each sample, and samples from end on stay zero.
            double a = static_cast<double>(1.0f - gb) * 2.0 * static_cast<double>(channelGain) *
                       std::sqrt(1.0 / (static_cast<double>(frameSize) * inCh));
            for (int k = std::max(onset, 0); k < end; ++k)
            {
                row[k] = static_cast<float>(static_cast<double>(in[k]) * a);
                a *= static_cast<double>(g1);
            }
            // Fade out over the falling half of a Hann window of the frame length, ending at the minimum.
            for (int k = frameSize / 2; k < frameSize && hopSize + k < end; ++k)
                row[hopSize + k] *= static_cast<float>(
                    0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) / frameSize));
            // Fade in (square-root Hann rise) over fadeIn samples from the onset.
            for (int k = onset; fadeIn > 0 && k < onset + fadeIn && k < end; ++k)
                row[k] *= static_cast<float>(std::sqrt(
                    0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(k - onset) / fadeIn)));
        }
    }
    return result;
}

} // namespace duvo::audio
