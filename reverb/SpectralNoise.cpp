#include "reverb/SpectralNoise.h"

#include "core/VectorOps.h"
#include "core/WindowFunctions.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace duvo::audio
{

void SpectralNoise::setFormat(int outputChannels, int transformSize, int hop, int frameSize)
{
    fftSize = transformSize;
    hopSize = hop;
    seed = static_cast<unsigned int>(std::rand());
    deviation = std::sqrt(1.0f / static_cast<float>(frameSize));
    generator.initializeGaussian(outputChannels, deviation, 0.0f, seed);
    window = WindowFunctions::generateSqrtHanningWindow(outputChannels, fftSize);
    frame = Signal32(outputChannels, fftSize);
    spectra.clear();
    spares.clear();
    // Enough stores for the chunks the queue holds at once (a frame of noise in hops), so the pool does
    // not move in the first hops.
    chunks.clear();
    chunks.reserve(static_cast<std::size_t>(fftSize / hopSize + 4));
}

void SpectralNoise::reserveStores(FourierTransform& transform)
{
    NoiseGenerator const start = generator;
    queue.clear();
    for (int i = 0; i < 8; ++i)
        generate(transform);
    generator = start;
}

void SpectralNoise::restart(FourierTransform& transform)
{
    // The stream starts again from the set-up's seed: what follows a reset does not depend on how much
    // was played before it, so that two renders of the same session are the same.
    generator.initializeGaussian(generator.getNumOfChannels(), deviation, 0.0f, seed);
    queue.clear();
    spares.splice(spares.end(), spectra);
    for (int i = 0; i < 3; ++i)
        generate(transform);
}

void SpectralNoise::generate(FourierTransform& transform)
{
    std::int64_t const queued = queue.getNumOfSamples();
    if (queued < fftSize)
    {
        Signal32& chunk =
            takeFreeChunk(chunks, generator.getNumOfChannels(), static_cast<int>(fftSize - queued));
        generator.generate(chunk);
        queue.add(chunk);
    }

    // Consecutive frames overlap by N - hop samples of one continuous noise stream.
    queue.peek(frame);
    queue.skip(hopSize);
    for (int c = 0; c < frame.getNumOfChannels(); ++c)
    {
        float* row = frame.getWriteChannelPtr(c);
        vo::mul(row, window.getReadChannelPtr(c), row, fftSize);
    }

    int const bins = fftSize / 2 + 1;
    if (!spares.empty() && spares.front().getNumOfChannels() == frame.getNumOfChannels() &&
        spares.front().getNumOfSamples() == bins)
        spectra.splice(spectra.end(), spares, spares.begin());
    else
        spectra.emplace_back(frame.getNumOfChannels(), bins);
    transform.forwardReal(frame, spectra.back());
}

Signal32& SpectralNoise::takeFreeChunk(std::vector<Signal32>& pool, int channels, int samples)
{
    for (Signal32& chunk : pool)
        if (chunk.getStorage() && chunk.getStorage().use_count() == 1)
        {
            chunk.ensureDimensions(channels, samples);
            return chunk;
        }
    return pool.emplace_back(channels, samples);
}

} // namespace duvo::audio
