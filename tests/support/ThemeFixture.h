#pragma once

// Helpers of the theme tests: a fixture that makes a dark theme the framework's default look-and-feel (so
// text resolves to the theme's typefaces), and a check that a typeface draws real glyphs.
#include "ui/DarkTheme.h"

#include <gtest/gtest.h>

namespace duvo::test
{

class DarkThemeDefault : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&theme);
        juce::Typeface::clearTypefaceCache();
    }
    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    DarkTheme theme;
};

// True when every character of the text has a glyph with a non-empty outline in the typeface.
inline bool hasGlyphOutlines(juce::Typeface& typeface, juce::String const& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions(text, glyphs, offsets);
    if (glyphs.size() != text.length())
        return false;
    for (int glyph : glyphs)
    {
        juce::Path outline;
        if (!typeface.getOutlineForGlyph(glyph, outline) || outline.isEmpty())
            return false;
    }
    return true;
}

} // namespace duvo::test
