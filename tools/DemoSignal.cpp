#include "tools/DemoSignal.h"

#include <cmath>
#include <random>
#include <vector>

namespace duvo::host
{

namespace
{

// One plucked string (Karplus-Strong): a noise burst circulating in a delay line of one period, averaged
// once per pass so the high partials die first.
void addPluck(juce::AudioBuffer<float>& out, std::minstd_rand& random, double sampleRate, double startSeconds,
              double frequency, float gain, float pan)
{
    int const period = std::max(2, static_cast<int>(std::lround(sampleRate / frequency)));
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> line(static_cast<std::size_t>(period));
    for (auto& v : line)
        v = noise(random);

    int const start = static_cast<int>(startSeconds * sampleRate);
    int const length = static_cast<int>(1.6 * sampleRate);
    float const left = gain * std::cos(pan * juce::MathConstants<float>::halfPi);
    float const right = gain * std::sin(pan * juce::MathConstants<float>::halfPi);
    for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
    {
        auto const k = static_cast<std::size_t>(i % period);
        auto const next = static_cast<std::size_t>((i + 1) % period);
        float const sample = line[k];
        line[k] = 0.996f * 0.5f * (line[k] + line[next]);
        // A short fade-in avoids a click at the attack.
        float const attack = std::min(1.0f, static_cast<float>(i) / 32.0f);
        out.addSample(0, start + i, left * attack * sample);
        if (out.getNumChannels() > 1)
            out.addSample(1, start + i, right * attack * sample);
    }
}

// A percussive hit: a burst of noise with a fast exponential decay, plus a low thump.
void addHit(juce::AudioBuffer<float>& out, std::minstd_rand& random, double sampleRate, double startSeconds,
            float gain, float pan)
{
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    int const start = static_cast<int>(startSeconds * sampleRate);
    int const length = static_cast<int>(0.25 * sampleRate);
    float const left = gain * std::cos(pan * juce::MathConstants<float>::halfPi);
    float const right = gain * std::sin(pan * juce::MathConstants<float>::halfPi);
    for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
    {
        double const t = i / sampleRate;
        auto const envelope = static_cast<float>(std::exp(-t * 30.0));
        auto const thump = static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 90.0 * t) *
                                              std::exp(-t * 18.0));
        float const sample = envelope * 0.6f * noise(random) + 0.8f * thump;
        out.addSample(0, start + i, left * sample);
        if (out.getNumChannels() > 1)
            out.addSample(1, start + i, right * sample);
    }
}

} // namespace

juce::AudioBuffer<float> DemoSignal::create(int numChannels, double sampleRate)
{
    juce::AudioBuffer<float> out(std::max(1, numChannels), static_cast<int>(lengthSeconds * sampleRate));
    out.clear();
    std::minstd_rand random(20261214u);

    // An arpeggio in A minor, then a chord.
    struct Note
    {
        double time;
        double frequency;
        float pan;
    };
    Note const notes[] = {{0.00, 220.00, 0.2f}, {0.30, 261.63, 0.4f}, {0.60, 329.63, 0.6f},
                          {0.90, 440.00, 0.8f}, {1.20, 392.00, 0.7f}, {1.50, 329.63, 0.5f},
                          {1.80, 293.66, 0.3f}, {2.40, 220.00, 0.3f}, {2.40, 329.63, 0.5f},
                          {2.40, 523.25, 0.7f}};
    for (Note const& n : notes)
        addPluck(out, random, sampleRate, n.time, n.frequency, 0.35f, n.pan);

    for (double const t : {0.0, 0.6, 1.2, 1.8})
        addHit(out, random, sampleRate, t, 0.3f, 0.5f);
    addHit(out, random, sampleRate, 2.4, 0.45f, 0.5f);
    return out;
}

} // namespace duvo::host
