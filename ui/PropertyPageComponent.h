#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace duvo
{

// A settings page: a plain component, the common type under which editors hold their property pages.
// Message thread only.
class PropertyPageComponent : public juce::Component
{
public:
    using juce::Component::Component;
};

} // namespace duvo
