#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace duvo
{

// A typeface made from embedded font data on first use and shared until the framework shuts down.
// Constant-initialised, so a global of this type holds nothing before it is first used. Thread-safe.
class LazyTypeface
{
public:
    using DataFunction = void (*)(void const*& data, size_t& size);

    constexpr explicit LazyTypeface(DataFunction dataFunction) : dataFunction(dataFunction) {}
    LazyTypeface(LazyTypeface const&) = delete;
    LazyTypeface& operator=(LazyTypeface const&) = delete;

    // The typeface; created now when it does not exist yet. Null only when the data cannot be read as a font.
    juce::Typeface::Ptr get() const;
    operator juce::Typeface::Ptr() const { return get(); }
    juce::Typeface* operator->() const { return get().get(); }

    // Drops this holder's reference; the next get() creates the typeface again.
    void release() const;

private:
    DataFunction dataFunction;
};

} // namespace duvo
