#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <set>

namespace duvo
{

// Where a dockable panel may sit in a host window.
enum class DockPosition : std::int32_t
{
    left = 0,
    right = 1,
    top = 2,
    bottom = 3,
};

// A component with a title and dock settings, for panels a window may dock. The settings are kept for
// a docking host; nothing in this product reads them.
class DockableComponent : public juce::Component
{
public:
    DockableComponent() = default;
    ~DockableComponent() override = default;

    juce::String const& getDockableTitle() const { return dockableTitle; }
    void setDockableTitle(juce::String const& title) { dockableTitle = title; }
    std::set<DockPosition> const& getAllowedDockPositions() const { return allowedDockPositions; }
    std::int32_t getPreferredDockIndex() const { return preferredDockIndex; }
    std::int32_t getDockOrder() const { return dockOrder; }
    std::int32_t getDockSpan() const { return dockSpan; }

private:
    juce::String dockableTitle;
    std::int32_t preferredDockIndex = -1;
    std::int32_t dockOrder = 1;
    std::int32_t dockSpan = 4;
    std::set<DockPosition> allowedDockPositions{DockPosition::left, DockPosition::right, DockPosition::top,
                                                DockPosition::bottom};
};

} // namespace duvo
