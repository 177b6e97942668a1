#pragma once

// Helpers of the editor tests: paint a component into an image and probe its pixels.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace duvo::test
{

// The component painted (with its children) over a background of the given colour.
inline juce::Image paintComponent(juce::Component& component, juce::Colour background = juce::Colours::black)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, component.getWidth()),
                      juce::jmax(1, component.getHeight()), true);
    juce::Graphics g(image);
    g.fillAll(background);
    component.paintEntireComponent(g, false);
    return image;
}

// Bounds of the pixels for which the predicate holds; empty when none does.
inline juce::Rectangle<int> findPixels(juce::Image const& image,
                                       std::function<bool(juce::Colour)> const& predicate)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (predicate(image.getPixelAt(x, y)))
            {
                left = juce::jmin(left, x);
                right = juce::jmax(right, x);
                top = juce::jmin(top, y);
                bottom = juce::jmax(bottom, y);
            }
    if (right < 0)
        return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

// True when the colours are within the tolerance on each of the red, green and blue channels.
inline bool near(juce::Colour a, juce::Colour b, int tolerance = 8)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// A predicate matching pixels near the colour.
inline std::function<bool(juce::Colour)> isNear(juce::Colour colour, int tolerance = 8)
{
    return [colour, tolerance](juce::Colour c) { return near(c, colour, tolerance); };
}

// A predicate matching pixels that differ from the colour by more than the tolerance.
inline std::function<bool(juce::Colour)> differsFrom(juce::Colour colour, int tolerance = 8)
{
    return [colour, tolerance](juce::Colour c) { return !near(c, colour, tolerance); };
}

} // namespace duvo::test
