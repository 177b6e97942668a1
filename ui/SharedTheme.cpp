/*
 * Keeps one process-wide DarkTheme under a plain reference count: the first acquire creates it,
 * the last release deletes it, and makeThemeDefault installs it as the framework's default
 * look-and-feel.
 */
#include "ui/SharedTheme.h"

namespace duvo::theme
{

std::unique_ptr<DarkTheme> themePtr;
int themeRefCount = 0;

void acquireTheme()
{
    if (themePtr == nullptr)
        themePtr = std::make_unique<DarkTheme>();
    ++themeRefCount;
}

void releaseTheme()
{
    if (themeRefCount <= 0)
        return;
    if (--themeRefCount > 0)
        return;
    // The theme is unset only while it is still the default and the message manager exists;
    // otherwise it is simply deleted.
    if (themePtr != nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr &&
        &juce::LookAndFeel::getDefaultLookAndFeel() == themePtr.get())
    {
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        juce::Typeface::clearTypefaceCache();
    }
    themePtr.reset();
}

void makeThemeDefault()
{
    if (themePtr == nullptr)
        return;
    juce::LookAndFeel::setDefaultLookAndFeel(themePtr.get());
    // Fonts already resolved were resolved by the previous default look-and-feel.
    juce::Typeface::clearTypefaceCache();
}

} // namespace duvo::theme
