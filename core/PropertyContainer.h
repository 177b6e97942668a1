#pragma once

#include "core/Variant.h"

#include <list>
#include <map>
#include <string>

namespace duvo
{

// Integer-keyed settings of any type, held as Variants, with change notification. Properties are
// only added or replaced, never removed.
//
// Threads: no locks. Every call on one container, and every listener and onPropertyChanged call it
// makes (inside the call, on the caller's thread), stays on one thread at a time (the message thread).
// Allocation: setProperty of a new id, the typed setters and listener registration allocate.
class PropertyContainer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void propertyChanged(int id, Variant const& value) = 0;
        // Never called by the container: properties are not removed.
        virtual void propertyRemoved(int /*id*/) {}
    };

    PropertyContainer() = default;
    virtual ~PropertyContainer() = default;

    // Stores the value under the id (sharing the caller's holder), then calls onPropertyChanged
    // always and, when notify is true, every listener in registration order. Equal values notify too.
    void setProperty(int id, Variant const& value, bool notify);

    // Wraps the value in a new Variant holding exactly T and stores it as above.
    template <typename T>
    requires(!std::is_same_v<std::decay_t<T>, Variant> &&
             !std::is_array_v<T>) void setProperty(int id, T const& value, bool notify)
    {
        setProperty(id, Variant(value), notify);
    }

    void setProperty(int id, char const* text, bool notify)
    {
        setProperty(id, Variant(std::string(text)), notify);
    }

    // The value stored under the id when it holds exactly T, otherwise the default. Never throws.
    template <typename T> T getProperty(int id, T const& defaultValue) const
    {
        try
        {
            auto const it = properties.find(id);
            if (it != properties.end())
                if (T const* value = it->second.tryGet<T>())
                    return *value;
        }
        catch (...)
        {
        }
        return defaultValue;
    }

    std::string getProperty(int id, char const* defaultValue) const
    {
        return getProperty<std::string>(id, std::string(defaultValue));
    }

    bool hasProperty(int id) const { return properties.find(id) != properties.end(); }

    // The Variant stored under the id (sharing its holder), or an empty Variant when absent.
    Variant getVariant(int id) const;

    std::map<int, Variant> const& getProperties() const { return properties; }

    // Tells onPropertyChanged and then every listener about the value stored under the id, for callers
    // that changed it in place through its holder. Does nothing for an id that is not present.
    void notifyPropertyChange(int id);

    // Appends the listener (no duplicate check: a listener added twice is called twice).
    void addListener(Listener* listener);
    // Removes every entry of the listener.
    void removeListener(Listener* listener);

protected:
    // Called for every stored value, with or without notification.
    virtual void onPropertyChanged(int /*id*/, Variant const& /*value*/) {}

private:
    void callListeners(int id, Variant const& value);

    std::list<Listener*> listeners;
    std::map<int, Variant> properties;
};

} // namespace duvo
