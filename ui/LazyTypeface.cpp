#include "ui/LazyTypeface.h"

#include <juce_events/juce_events.h>

#include <map>
#include <mutex>

namespace duvo
{

namespace
{

std::mutex& storeMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Holds the typefaces made so far. Deleted with the framework's GUI side (shutdownJuce_GUI), which releases
// the typefaces while the font engine still exists; a later use makes a new store.
class TypefaceStore : public juce::DeletedAtShutdown
{
public:
    ~TypefaceStore() override
    {
        std::scoped_lock lock(storeMutex());
        if (instance == this)
            instance = nullptr;
    }

    static inline TypefaceStore* instance = nullptr;
    std::map<LazyTypeface const*, juce::Typeface::Ptr> typefaces;
};

} // namespace

juce::Typeface::Ptr LazyTypeface::get() const
{
    std::scoped_lock lock(storeMutex());
    if (TypefaceStore::instance == nullptr)
        TypefaceStore::instance = new TypefaceStore();
    auto& typeface = TypefaceStore::instance->typefaces[this];
    if (typeface == nullptr)
    {
        void const* data = nullptr;
        size_t size = 0;
        dataFunction(data, size);
        if (data != nullptr && size > 0)
            typeface = juce::Typeface::createSystemTypefaceFor(data, size);
    }
    return typeface;
}

void LazyTypeface::release() const
{
    std::scoped_lock lock(storeMutex());
    if (TypefaceStore::instance != nullptr)
        TypefaceStore::instance->typefaces.erase(this);
}

} // namespace duvo
