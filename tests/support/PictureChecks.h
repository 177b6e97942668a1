#pragma once

// Checks of what a painted picture holds, for the galleries: a picture written for people to look at must
// show something, not just exist.
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <set>

namespace duvo::test
{

// Number of different colours (ARGB) among the picture's pixels, counting at most `limit`.
inline int countColours(juce::Image const& image, int limit = 1000)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            colours.insert(image.getPixelAt(x, y).getARGB());
            if (static_cast<int>(colours.size()) >= limit)
                return limit;
        }
    return static_cast<int>(colours.size());
}

// Share (0 to 1) of the pixels inside `area` for which the predicate holds.
inline double shareOfPixels(juce::Image const& image, juce::Rectangle<int> area,
                            std::function<bool(juce::Colour)> const& predicate)
{
    area = area.getIntersection(image.getBounds());
    if (area.isEmpty())
        return 0.0;
    long hits = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            hits += predicate(image.getPixelAt(x, y)) ? 1 : 0;
    return static_cast<double>(hits) / static_cast<double>(area.getWidth() * area.getHeight());
}

// Number of pixels at which two pictures of the same size differ.
inline long countDifferingPixels(juce::Image const& a, juce::Image const& b)
{
    long n = 0;
    for (int y = 0; y < juce::jmin(a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin(a.getWidth(), b.getWidth()); ++x)
            n += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return n;
}

} // namespace duvo::test
