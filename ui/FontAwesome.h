#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/LazyTypeface.h"

// The embedded icon font (Font Awesome 4.7, TrueType) and its named glyphs.
//
// The typeface is created on first use, never during static initialisation: a plug-in module must load in a
// host without a display and without relying on the order in which static objects of the module come up.
// It is released when the framework shuts its GUI side down (the last editor host of the module goes).

// The icon typeface: juce::Font(FontAwesome_ptr).withHeight(h) draws the glyphs of FontAwesomeIcons.
extern duvo::LazyTypeface const FontAwesome_ptr;

namespace FontAwesomeIcons
{

// One glyph of the icon font: its character as a zero-terminated UTF-8 string (three bytes) and its code
// point. Converts to a juce::String wherever one is expected (button texts, drawText,
// setIconFromFontAwesome).
struct Glyph
{
    char const* utf8;
    juce::juce_wchar codePoint;

    operator juce::String() const { return juce::String::fromUTF8(utf8); }
    juce::String toString() const { return juce::String::fromUTF8(utf8); }
};

// Every icon name of the font, upper case with underscores for hyphens (a leading digit gets an underscore);
// aliases of one icon share its code point.
#include "ui/FontAwesomeGlyphs.inc"

} // namespace FontAwesomeIcons
