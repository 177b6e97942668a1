#include "core/PropertyContainer.h"

#include <algorithm>
#include <vector>

namespace duvo
{

void PropertyContainer::setProperty(int id, Variant const& value, bool notify)
{
    // Keep our own copy: value may refer to a Variant that a callback replaces.
    Variant const stored = value;
    properties[id] = stored;
    onPropertyChanged(id, stored);
    if (notify)
        callListeners(id, stored);
}

Variant PropertyContainer::getVariant(int id) const
{
    auto const it = properties.find(id);
    return it != properties.end() ? it->second : Variant();
}

void PropertyContainer::notifyPropertyChange(int id)
{
    auto const it = properties.find(id);
    if (it == properties.end())
        return;
    Variant const value = it->second;
    onPropertyChanged(id, value);
    callListeners(id, value);
}

void PropertyContainer::addListener(Listener* listener)
{
    listeners.push_back(listener);
}

void PropertyContainer::removeListener(Listener* listener)
{
    listeners.remove(listener);
}

void PropertyContainer::callListeners(int id, Variant const& value)
{
    // A listener may remove itself or another listener from inside its callback: walk a snapshot and
    // skip entries that are no longer registered.
    std::vector<Listener*> const snapshot(listeners.begin(), listeners.end());
    for (Listener* listener : snapshot)
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->propertyChanged(id, value);
}

} // namespace duvo
