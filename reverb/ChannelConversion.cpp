/*
 * Builds the dry path's input-to-output mixing matrices from the two formats' speaker ids and
 * positions, then applies one of them to a block. update must run before convertInto, which reads
 * the channel counts and matrices it stores.
 */
#include "reverb/ChannelConversion.h"

#include "core/VectorOps.h"

#include <algorithm>
#include <cmath>

namespace duvo::audio
{

namespace
{

// A speaker counts as full range unless its maxFrequency is positive, so zero, negative and NaN
// all count as full range.
bool isFullRange(SpeakerDescription const& speaker)
{
    return !(speaker.maxFrequency > 0.0f);
}

} // namespace

void ChannelConversion::update(AudioFormat const& inputFormat, AudioFormat const& outputFormat)
{
    inCount = inputFormat.getNumChannels();
    outCount = outputFormat.getNumChannels();
    auto const& inSpeakers = inputFormat.speakerDescriptions;
    auto const& outSpeakers = outputFormat.speakerDescriptions;

    layoutsEqual = inputFormat == outputFormat;
    outputFullRange.assign(static_cast<std::size_t>(outCount), true);
    for (int o = 0; o < outCount; ++o)
        outputFullRange[static_cast<std::size_t>(o)] = isFullRange(*outSpeakers[static_cast<std::size_t>(o)]);

    // Matrices are row-major: output o, input i sits at o * inCount + i.
    auto const at = [this](int o, int i) { return static_cast<std::size_t>(o * inCount + i); };
    dryMatrix.assign(static_cast<std::size_t>(inCount * outCount), 0.0f);
    legacyDryMatrix.assign(dryMatrix.size(), 0.0f);

    auto const count = [&](SpeakerId id)
    { return std::count(inputFormat.speakerIds.begin(), inputFormat.speakerIds.end(), id); };
    bool const hasLeftRight = count(SpeakerId::Left) > 0 && count(SpeakerId::Right) > 0;
    // Position-based panning applies only to an L+R pair or an L+C+R trio.
    bool const front =
        (inCount == 2 && hasLeftRight) || (inCount == 3 && hasLeftRight && count(SpeakerId::Center) > 0);

    // Mono input feeds every full-range output at unity; other outputs stay zero in both matrices.
    if (inCount == 1)
    {
        for (int o = 0; o < outCount; ++o)
            if (outputFullRange[static_cast<std::size_t>(o)])
                dryMatrix[at(o, 0)] = 1.0f;
        legacyDryMatrix = dryMatrix;
    }
    else if (front)
    {
        // Triangular weight over distance: with width 2, xo = 0 and xi = -1 give 1 - 1/2 = 0.5;
        // distances of width or more give no feed.
        float const width = inCount == 2 ? 2.0f : 1.0f;
        for (int o = 0; o < outCount; ++o)
        {
            if (!outputFullRange[static_cast<std::size_t>(o)])
                continue;
            float const xo = outSpeakers[static_cast<std::size_t>(o)]->x;
            for (int i = 0; i < inCount; ++i)
            {
                float const xi = inSpeakers[static_cast<std::size_t>(i)]->x;
                float const weight = 1.0f - std::fabs(xo - xi) / width;
                if (weight > 0.0f)
                    dryMatrix[at(o, i)] = weight;
                // The legacy matrix ignores the triangle and feeds only exact position matches.
                if (xo == xi)
                    legacyDryMatrix[at(o, i)] = 1.0f;
            }
        }
    }
    else
    {
        // Other layouts connect channels with the same speaker id, without checking full range.
        for (int o = 0; o < outCount; ++o)
            for (int i = 0; i < inCount; ++i)
                if (outputFormat.speakerIds[static_cast<std::size_t>(o)] ==
                    inputFormat.speakerIds[static_cast<std::size_t>(i)])
                    dryMatrix[at(o, i)] = 1.0f;
        legacyDryMatrix = dryMatrix;
    }
}

bool ChannelConversion::convertInto(Signal32 const& input, Signal32& out, bool legacy) const
{
    if (layoutsEqual)
        return false;
    int const n = input.getNumOfSamples();
    std::vector<float> const& matrix = legacy ? legacyDryMatrix : dryMatrix;
    out.ensureDimensions(outCount, n);
    for (int o = 0; o < outCount; ++o)
    {
        float* destination = out.getWriteChannelPtr(o);
        vo::clear(destination, n);
        // Input channels beyond inCount are ignored, and missing ones leave their weight unused.
        for (int i = 0; i < inCount && i < input.getNumOfChannels(); ++i)
        {
            float const weight = matrix[static_cast<std::size_t>(o * inCount + i)];
            // Weight 1 is a plain add and zero is skipped; only fractional weights use the scaled
            // add.
            if (weight == 1.0f)
                vo::add(destination, input.getReadChannelPtr(i), destination, n);
            else if (weight > 0.0f)
                vo::sma(input.getReadChannelPtr(i), weight, destination, destination, n);
        }
    }
    return true;
}

} // namespace duvo::audio
